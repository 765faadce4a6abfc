// Operations over several files (TableOperation.h): the note of each change, going back on
// a failure, the end, and the settling of an operation whose writer is gone.
#include "platform/TableOperation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"
#include "platform/ReplaceFile.h"

namespace platform {
namespace operation {

// One change of an operation, as its note holds it.
struct Change {
  // 'j' written in place, 'c' a new file put in place, 'd' a file removed, 'w' a folder new
  // files are written in (its writers' leftovers go with the operation)
  char kind = 0;
  FileIdentity id;   // the file written, put in place or removed
  FileIdentity old;  // 'c': the file it replaced (none: a new name)
  std::string path;  // the file's name ('c': the target)
  std::string temp;  // 'c': the new file's name before
  std::string kept;  // 'c': the hidden name of the file it replaced; 'd': the removed file's
};

namespace {

constexpr std::string_view kNoteMagic = "KVSOPER1 ";
constexpr std::string_view kNotePrefix = ".op";
constexpr std::string_view kNoteSuffix = ".grp";
constexpr std::string_view kEndLine = "!\n";
constexpr size_t kMostNote = size_t{1} << 24;

std::string ChangeText(const Change& c) {
  return std::string(1, c.kind) + " " + std::to_string(c.id.device) + " " + std::to_string(c.id.inode) + " " +
         std::to_string(c.old.device) + " " + std::to_string(c.old.inode) + "\n" + c.path + "\n" + c.temp + "\n" +
         c.kept + "\n.\n";
}

bool IsNone(const FileIdentity& id) { return id == FileIdentity{}; }
bool Same(const FileIdentity& a, const FileIdentity& b) { return !IsNone(a) && a == b; }

// What stands under a name (a link is itself).
FileIdentity NameIdentity(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name in its folder's real path (links and ".." resolved), so that the note means the
// same to an opener in any working folder.
std::string InRealFolder(const std::string& path) {
  const std::string folder = FolderOfPath(path);
  return FileRealPath(folder.empty() ? "." : folder) + "/" + path.substr(folder.size());
}

// A free hidden name beside `path` for a file kept for going back; empty when none can be had.
std::string KeepName(const std::string& path) {
  std::string pattern = FolderOfPath(path) + "." + path.substr(FolderOfPath(path).size()) + ".keepXXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {};
  ::close(fd);
  ::unlink(pattern.c_str());
  return pattern;
}

uint64_t NewToken() {
  std::random_device device;
  uint64_t token = 0;
  while (token == 0) token = (uint64_t{device()} << 32) ^ device() ^ static_cast<uint64_t>(::getpid());
  return token;
}

}  // namespace

struct Operation {
  int depth = 0;
  int noteFd = -1;
  std::string notePath;
  uint64_t token = 0;
  int64_t noteEnd = 0;
  std::vector<Change> changes;
  std::string first;  // the first file changed, which a failure of the end is said of
  // The tables it writes in place, held from their first write to its end.
  std::vector<std::pair<FileIdentity, std::unique_ptr<RecordFile>>> holders;
  bool joining = false;
  int failed = 0;
};

thread_local constinit Operation* current = nullptr;

namespace {

// The note, made in the working folder, where the next program that opens a table there
// meets it whatever files the operation changed, else beside the first file it changes;
// 0 or the I/O result.
int EnsureNote(Operation& op, const std::string& near) {
  if (op.noteFd >= 0) return kIoOk;
  const std::string name = std::string(kNotePrefix) + "XXXXXX" + std::string(kNoteSuffix);
  std::string pattern = FileRealPath(WorkingFolderForNames()) + "/" + name;
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = pattern;
    const int fd = ::mkostemps(path.data(), static_cast<int>(kNoteSuffix.size()), O_CLOEXEC);
    if (fd < 0 && pattern != FolderOfPath(near) + name && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      pattern = FolderOfPath(near) + name;
      continue;
    }
    if (fd < 0) {
      const int io = IoResultOfErrno(errno, true);
      NoteFileInTheWay(pattern);
      return io;
    }
    struct stat st;
    // One a sweep took before the lock was had is made anew.
    if (LockNoteWhole(fd) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
      const uint64_t token = NewToken();
      const std::string head = std::string(kNoteMagic) + std::to_string(token) + "\n";
      if (const int io = recordio::PwriteAll(fd, head.data(), head.size(), 0)) {
        ::unlink(path.c_str());
        ::close(fd);
        NoteFileInTheWay(path);
        return io;
      }
      op.noteFd = fd;
      op.notePath = std::move(path);
      op.token = token;
      op.noteEnd = static_cast<int64_t>(head.size());
      return kIoOk;
    }
    ::close(fd);
  }
  return IoResultOfErrno(EBUSY, true);
}

void FailOperation(Operation& op, int io);

// Notes a change before it is made; 0 or the I/O result (the operation then fails).
int AddChange(Operation& op, const Change& c) {
  if (op.failed) return op.failed;
  int io = kIoOk;
  for (const std::string* p : {&c.path, &c.temp, &c.kept})
    if (p->find('\n') != std::string::npos) io = ResultWithReason(kIoAccessDenied, EINVAL);
  if (io == kIoOk) io = EnsureNote(op, c.path);
  const std::string text = ChangeText(c);
  if (io == kIoOk && (io = recordio::PwriteAll(op.noteFd, text.data(), text.size(), op.noteEnd)) != kIoOk)
    NoteFileInTheWay(op.notePath);
  if (io != kIoOk) {
    const int err = IoResultErrno(io);
    FailOperation(op, io);
    if (err != 0) {
      IoResultOfErrno(err, true);
      NoteFileInTheWay(op.notePath.empty() ? c.path : op.notePath);
    }
    return io;
  }
  op.noteEnd += static_cast<int64_t>(text.size());
  // A folder noted is no file a failure could be said of.
  if (op.first.empty() && c.kind != 'w') op.first = c.path;
  op.changes.push_back(c);
  return kIoOk;
}

// Takes back a change that put a file in place or removed one, as far as it was made, so
// that doing it twice does no harm; false when some of it stays.
bool UndoRename(const Change& c, uint64_t token) {
  bool done = true;
  if (c.kind == 'c') {
    FileIdentity now = NameIdentity(c.path);
    if (Same(now, c.id)) {
      if (::unlink(c.path.c_str()) == 0) {
        MoveFileMark(c.id);
        now = {};
      } else {
        done = false;
      }
    }
    if (!c.kept.empty() && Same(NameIdentity(c.kept), c.old)) {
      if (IsNone(now))
        done = ::rename(c.kept.c_str(), c.path.c_str()) == 0 && done;
      else if (Same(now, c.old))
        done = ::unlink(c.kept.c_str()) == 0 && done;
      MoveFileMark(c.old);
    }
    if (Same(NameIdentity(c.temp), c.id)) ::unlink(c.temp.c_str());
    DropOperationJournal(c.temp, c.id, token);
  } else if (c.kind == 'd' && Same(NameIdentity(c.kept), c.id) && IsNone(NameIdentity(c.path))) {
    done = ::rename(c.kept.c_str(), c.path.c_str()) == 0;
    MoveFileMark(c.id);
  }
  return done;
}

// What a change kept for going back goes, the operation ended; false when some of it stays.
bool TidyRename(const Change& c, uint64_t token) {
  bool done = true;
  if (c.kind == 'c') {
    if (!c.kept.empty() && Same(NameIdentity(c.kept), c.old) && !Same(NameIdentity(c.path), c.old))
      done = FaultBefore(FaultStep::Remove) == 0 && ::unlink(c.kept.c_str()) == 0;
    DropOperationJournal(c.path, c.id, token);
    done = done && IsNone(NameIdentity(RewriteJournalPath(c.path, c.id)));
  } else if (c.kind == 'd' && Same(NameIdentity(c.kept), c.id)) {
    done = FaultBefore(FaultStep::Remove) == 0 && ::unlink(c.kept.c_str()) == 0;
  }
  return done;
}

RecordFile* HolderOf(Operation& op, const FileIdentity& id) {
  for (auto& [held, file] : op.holders)
    if (held == id) return file.get();
  return nullptr;
}

void CloseNote(Operation& op, bool remove) {
  if (op.noteFd < 0) return;
  if (remove) RemoveNote(op.notePath);
  ::close(op.noteFd);
  op.noteFd = -1;
}

// Every change goes back, last first; the files written in place through the holds the
// operation has on them.
void UndoInProcess(Operation& op, int io) {
  bool done = true;
  for (auto c = op.changes.rbegin(); c != op.changes.rend(); ++c) {
    if (c->kind != 'j') {
      done = UndoRename(*c, op.token) && done;
    } else if (RecordFile* held = HolderOf(op, c->id)) {
      PutHeldFileBack(c->id, held->NativeHandle(), held->NativePath(), io);
      done = !JournalLeftFor(held->NativePath()) && done;
    }
  }
  op.changes.clear();
  // What could not go back now stays for whoever meets the note once this program has ended.
  CloseNote(op, done);
}

void FailOperation(Operation& op, int io) {
  if (op.failed) return;
  op.failed = io != 0 ? io : kIoDiskFull;
  UndoInProcess(op, op.failed);
}

// The operation's end: marked in its note, after which nothing of it goes back; then what
// was kept for going back goes, and the note last. 0 or the I/O result of the mark.
int EndOperation(Operation& op) {
  if (op.noteFd < 0) return kIoOk;
  if (const int io = recordio::PwriteAll(op.noteFd, kEndLine.data(), kEndLine.size(), op.noteEnd)) {
    const int err = IoResultErrno(io);
    FailOperation(op, io);
    if (err != 0) {
      IoResultOfErrno(err, true);
      NoteFileInTheWay(op.notePath);
    }
    return io;
  }
  bool done = true;
  for (const Change& c : op.changes) {
    if (c.kind == 'j') {
      EndHeldJournal(c.id);
      if (RecordFile* held = HolderOf(op, c.id)) done = done && !JournalLeftFor(held->NativePath());
    } else {
      done = TidyRename(c, op.token) && done;
    }
  }
  // Left whole for a later sweep when something kept could not go.
  CloseNote(op, done);
  return kIoOk;
}

struct ParsedNote {
  uint64_t token = 0;
  std::vector<Change> changes;
  bool ended = false;
};

bool ParseIdentities(const std::string& line, Change& c) {
  const char* p = line.c_str() + 1;
  uint64_t v[4];
  for (uint64_t& x : v) {
    char* end = nullptr;
    x = std::strtoull(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  c.id = {v[0], v[1]};
  c.old = {v[2], v[3]};
  return true;
}

// False when the note holds no whole head (its writer ended before it named anything).
bool ParseNote(const std::string& text, ParsedNote& n) {
  if (!text.starts_with(kNoteMagic)) return false;
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (lines.empty()) return false;
  char* end = nullptr;
  n.token = std::strtoull(lines[0].c_str() + kNoteMagic.size(), &end, 10);
  if (n.token == 0) return false;
  // A change cut short, and what follows it, was never made.
  for (size_t i = 1; i < lines.size();) {
    if (lines[i] == "!") {
      n.ended = true;
      break;
    }
    if (i + 4 >= lines.size() || lines[i + 4] != "." || lines[i].size() < 2 || lines[i][1] != ' ' ||
        std::string_view("jcdw").find(lines[i][0]) == std::string_view::npos)
      break;
    Change c;
    c.kind = lines[i][0];
    if (!ParseIdentities(lines[i], c)) break;
    c.path = lines[i + 1];
    c.temp = lines[i + 2];
    c.kept = lines[i + 3];
    if (c.path.empty() || c.path[0] != '/') break;
    n.changes.push_back(std::move(c));
    i += 5;
  }
  return true;
}

bool ReadNote(int fd, std::string& text) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0 || text.size() > kMostNote) return true;
    text.append(buffer, static_cast<size_t>(got));
  }
}

// The files of a settled operation that are written in place, each opened and locked whole
// (the caller's own through its handle), kept until the settling ends.
class HeldMembers {
 public:
  HeldMembers(int heldFd, const FileIdentity& heldId) : heldFd_(heldFd), heldId_(heldId) {}
  ~HeldMembers() {
    for (const auto& [id, fd] : own_) ::close(fd);
  }
  HeldMembers(const HeldMembers&) = delete;
  HeldMembers& operator=(const HeldMembers&) = delete;
  // The member's handle; -1 when its file is gone (nothing of it to put back), -2 when
  // another program holds it.
  int Of(const Change& c) {
    if (heldFd_ >= 0 && c.id == heldId_) return heldFd_;
    for (const auto& [id, fd] : own_)
      if (id == c.id) return fd;
    const int fd = ::open(c.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !(FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == c.id)) {
      ::close(fd);
      return -1;
    }
    if (!LockWholeForRestore(fd, c.id)) {
      ::close(fd);
      return -2;
    }
    own_.emplace_back(c.id, fd);
    return fd;
  }

 private:
  int heldFd_;
  FileIdentity heldId_;
  std::vector<std::pair<FileIdentity, int>> own_;
};

// What killed writers of the operation's new files left in the folders it wrote in goes.
void SweepWrittenFolders(const std::vector<Change>& changes) {
  for (const Change& c : changes)
    if (c.kind == 'w') RemoveDeadTemporaries(c.path + "/.", true);
}

// Puts every change back, last first (the operation never ended), or drops what was kept
// for going back (it ended); false when something of it stays.
bool SettleChanges(const ParsedNote& n, HeldMembers& members) {
  const auto journal = [&](const Change& c, JournalUse use) {
    const int fd = members.Of(c);
    if (fd == -1) return true;
    if (fd == -2) return false;
    std::string inTheWay;
    const bool left = PutJournalBack(fd, c.path, use, inTheWay) != 0 || JournalLeftFor(c.path);
    MoveFileMark(c.id);
    return !left;
  };
  if (!n.ended) {
    // Every file written in place is had before anything goes back.
    for (const Change& c : n.changes)
      if (c.kind == 'j' && members.Of(c) == -2) return false;
    for (auto c = n.changes.rbegin(); c != n.changes.rend(); ++c)
      if (!(c->kind == 'j' ? journal(*c, JournalUse::Member) : UndoRename(*c, n.token))) return false;
    SweepWrittenFolders(n.changes);
    return true;
  }
  bool done = true;
  for (const Change& c : n.changes) done = (c.kind == 'j' ? journal(c, JournalUse::Discard) : TidyRename(c, n.token)) && done;
  SweepWrittenFolders(n.changes);
  return done;
}

}  // namespace

int Failed() { return current ? current->failed : 0; }
bool Joining() { return current && current->joining; }
const std::string& NotePath() { return current->notePath; }
uint64_t Token() { return current->token; }

int Join(const std::string& nativePath, const FileIdentity& id) {
  Operation& op = *current;
  auto held = std::make_unique<RecordFile>();
  int io = kIoOk;
  if (!held->OpenNative(nativePath, RecordFile::Mode::ReadWrite)) io = held->IoResult() != 0 ? held->IoResult() : kIoAccessDenied;
  FileIdentity now;
  // Another file under the name: the holder follows it and comes again.
  if (io == kIoOk && !(held->Identity(now) && now == id)) return kIoFileReplaced;
  if (io == kIoOk) {
    held->ShareWrites();
    op.joining = true;
    if (!held->HoldWrites()) io = held->IoResult() != 0 ? held->IoResult() : kIoAccessDenied;
    op.joining = false;
  }
  if (io == kIoFileReplaced) return io;
  if (io != kIoOk) {
    const int err = IoResultErrno(io);
    FailOperation(op, io);
    if (err != 0) IoResultOfErrno(err, true);
    return io;
  }
  op.holders.emplace_back(id, std::move(held));
  return kIoOk;
}

int NoteWritten(const FileIdentity& id, const std::string& nativePath) {
  Operation& op = *current;
  for (const Change& c : op.changes)
    if (c.kind == 'j' && c.id == id) return kIoOk;
  Change c;
  c.kind = 'j';
  c.id = id;
  c.path = InRealFolder(nativePath);
  return AddChange(op, c);
}

void Fail(int io) {
  if (current) FailOperation(*current, io);
}

int NoteFolder(const std::string& nativePath) {
  Operation& op = *current;
  Change c;
  c.kind = 'w';
  c.path = FileRealPath(FolderOfPath(nativePath).empty() ? "." : FolderOfPath(nativePath));
  for (const Change& noted : op.changes)
    if (noted.kind == 'w' && noted.path == c.path) return kIoOk;
  return AddChange(op, c);
}

int PutInPlace(int fd, const std::string& temp, const std::string& target) {
  Operation& op = *current;
  if (op.failed) return op.failed;
  struct stat st;
  if (::fstat(fd, &st) != 0) return IoResultOfErrno(errno, true);
  Change c;
  c.kind = 'c';
  c.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  c.path = InRealFolder(target);
  c.temp = InRealFolder(temp);
  c.old = NameIdentity(c.path);
  if (!IsNone(c.old) && (c.kept = KeepName(c.path)).empty()) return IoResultOfErrno(errno != 0 ? errno : EIO, true);
  if (const int io = AddChange(op, c)) return io;
  // An opener of the new file finds the operation through a journal of it.
  if (const int io = WriteOperationJournal(c.temp, c.id)) return io;
  if (!c.kept.empty()) {
    if (const int err = FaultBefore(FaultStep::Rename)) return IoResultOfErrno(err, true);
    if (::link(c.path.c_str(), c.kept.c_str()) != 0) {
      const int err = errno;
      // A file system without hard links: the old file steps aside under its hidden name.
      if ((err != EPERM && err != EOPNOTSUPP && err != EMLINK) || ::rename(c.path.c_str(), c.kept.c_str()) != 0)
        return IoResultOfErrno(err, true);
    }
  }
  if (const int err = FaultBefore(FaultStep::Rename)) return IoResultOfErrno(err, true);
  if (::rename(c.temp.c_str(), c.path.c_str()) != 0) return IoResultOfErrno(errno, true);
  if (!IsNone(c.old)) MoveFileMark(c.old);
  return kIoOk;
}

int Remove(const std::string& nativePath) {
  Operation& op = *current;
  if (op.failed) return IoResultErrno(op.failed) != 0 ? IoResultErrno(op.failed) : EIO;
  Change c;
  c.kind = 'd';
  c.path = InRealFolder(nativePath);
  c.id = NameIdentity(c.path);
  if (IsNone(c.id)) return ENOENT;
  c.kept = KeepName(c.path);
  int err = c.kept.empty() ? (errno != 0 ? errno : EIO) : 0;
  if (err == 0)
    if (const int io = AddChange(op, c)) return IoResultErrno(io) != 0 ? IoResultErrno(io) : EIO;
  if (err == 0 && (err = FaultBefore(FaultStep::Remove)) == 0 && ::rename(c.path.c_str(), c.kept.c_str()) != 0) err = errno;
  if (err != 0) {
    FailOperation(op, IoResultOfErrno(err, true));
    errno = err;
    return err;
  }
  MoveFileMark(c.id);
  return 0;
}

Settled Settle(const std::string& note, uint64_t token, int heldFd, const FileIdentity& heldId) {
  if (current && current->noteFd >= 0 && current->notePath == note) return Settled::Alive;
  const int fd = ::open(note.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? Settled::Gone : Settled::Refused;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Settled::Refused;
  }
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  // Its writer holds it while it lives.
  if (::fcntl(fd, F_OFD_SETLK, &l) != 0 && (errno == EAGAIN || errno == EACCES)) {
    ::close(fd);
    return Settled::Alive;
  }
  std::string text;
  ParsedNote n;
  Settled result = Settled::Done;
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0 || !ReadNote(fd, text)) {
    result = Settled::Gone;  // settled by another meanwhile
  } else if (!ParseNote(text, n)) {
    RemoveNote(note);
    result = token == 0 ? Settled::Done : Settled::Gone;
  } else if (token != 0 && n.token != token) {
    result = Settled::Gone;
  } else {
    HeldMembers members(heldFd, heldId);
    if (SettleChanges(n, members))
      RemoveNote(note);
    else
      result = Settled::Refused;
  }
  ::close(fd);
  return result;
}

bool IsNoteName(std::string_view name) {
  return name.size() == kNotePrefix.size() + 6 + kNoteSuffix.size() && name.starts_with(kNotePrefix) &&
         name.ends_with(kNoteSuffix);
}

}  // namespace operation

TableOperation::TableOperation() {
  if (!operation::current) operation::current = new operation::Operation;
  ++operation::current->depth;
}

TableOperation::~TableOperation() { End(true); }

int TableOperation::End(bool keep, std::string* file) {
  if (ended_) return 0;
  ended_ = true;
  operation::Operation* op = operation::current;
  if (!op || --op->depth > 0) return 0;
  int io = op->failed;
  if (io == 0 && !keep) operation::UndoInProcess(*op, 0);
  else if (io == 0) io = operation::EndOperation(*op);
  operation::CloseNote(*op, false);
  if (file) *file = op->first;
  // The holds end: other programs may have the tables again.
  op->holders.clear();
  operation::current = nullptr;
  delete op;
  return io;
}

}  // namespace platform
