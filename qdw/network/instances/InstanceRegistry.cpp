#include "qdw/network/instances/InstanceRegistry.h"

// First, before Qt defines its "slots" keyword: the table engine has a field of that name.
#include "qdw/foundation/tables/BaseFileObj.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <charconv>
#include <memory>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

int32_t InstanceLinkMode = 0;
int32_t OwnThreadId = int32_t(::getpid());
int32_t RegistryLockTimeoutMs = 4320;

namespace {

constexpr const char* kInstanceTopic = "QdWInstance";
constexpr const char* kMessageItem = "MSG";
constexpr int kUpdateTableWord = 27, kReopenTableWord = 28;

std::unique_ptr<BaseFileObj> registry;
std::vector<InstanceEntry> entries;
int lockFd = -1;   // our own descriptor of the registry file, for the lock
bool lockHeld = false;
std::unique_ptr<platform::LinkServer> messages;

std::string InstanceService(int32_t id) { return platform::LocalLinkName("QdW-instance-" + std::to_string(id)); }

// The decimal number at the start of a cell, blanks skipped; 0 for none.
int32_t LeadingNumber(std::string_view cell) {
  while (!cell.empty() && cell.front() == ' ') cell.remove_prefix(1);
  int32_t v = 0;
  std::from_chars(cell.data(), cell.data() + cell.size(), v);
  return v;
}

bool ProcessRuns(int32_t id) { return id > 0 && (::kill(pid_t(id), 0) == 0 || errno == EPERM); }

std::string FullUpperName(const std::string& file) { return UpcaseCyrText(ExpandFileName(file)); }

bool ReadRow(int32_t n, std::array<char, kRecordBufferSize>& rec) {
  return registry && ReadTableRecord(*registry, n, rec.data());
}

std::array<char, kRecordBufferSize> BlankRecord() {
  std::array<char, kRecordBufferSize> r;
  r.fill(' ');
  return r;
}

std::string Cell(const std::array<char, kRecordBufferSize>& rec, int32_t column) {
  if (!registry || !registry->format || column > registry->format->columnCount) return {};
  return GetRecordField(*registry, rec.data(), column);
}

void Put(std::array<char, kRecordBufferSize>& rec, int32_t column, const std::string& text) {
  if (registry && registry->format && column <= registry->format->columnCount)
    PutRecordField(*registry, rec.data(), column, text);
}

// A row is ours when its id reads as ours, as every instance reading the registry sees it.
bool IsOwnRow(const std::array<char, kRecordBufferSize>& rec) { return LeadingNumber(Cell(rec, 1)) == OwnThreadId; }

std::array<char, kRecordBufferSize> OwnRow() {
  auto rec = BlankRecord();
  UpdateTodayVariables();
  const platform::LocalDateTime t = platform::ToLocal(platform::Now());
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  Put(rec, 1, std::to_string(OwnThreadId));
  Put(rec, 2, TodayText);
  Put(rec, 3, time);
  const std::string table = InstanceWindow().currentTable ? InstanceWindow().currentTable() : std::string();
  Put(rec, 4, table.empty() ? std::string() : FullUpperName(table));
  return rec;
}

void RefreshRowCount() {
  if (!registry) return;
  const int64_t n = registry->file.Size();
  registry->rowCount = n > 0 ? int32_t(n - 1) : 0;
}

// The lock of the registry is the operating system's lock on the file: it ends with its
// holder, so an instance that dies never leaves the others locked out.
bool TryLock() {
  if (lockHeld) return true;
  if (lockFd < 0) return false;
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) return false;
  lockHeld = true;
  return true;
}

void Unlock() {
  if (lockHeld && lockFd >= 0) ::flock(lockFd, LOCK_UN);
  lockHeld = false;
}

// Another instance holds the lock only for a moment: it is tried again every few
// milliseconds while events run on, so the window answers meanwhile. A join or leave
// started from those events tries once and does not wait inside this wait.
bool WaitForLock() {
  static bool waiting = false;
  if (AcquireRegistryLock()) return true;
  bool got = false;
  if (!waiting && QCoreApplication::instance()) {
    waiting = true;
    QEventLoop loop;
    QTimer retry, deadline;
    QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
      if ((got = AcquireRegistryLock()) || !registry) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.setSingleShot(true);
    retry.start(10);
    deadline.start(RegistryLockTimeoutMs);
    loop.exec();
    waiting = false;
  }
  if (!got) ReportErrorText(LanguageSays("DDE access time out", "изтече времето за достъп до регистъра на копията"));
  return got;
}

void Received(const std::string& data) {
  int32_t kind = 0, w = 0, l = 0;
  if (!ParseInstanceMessage(data, kind, w, l)) return;
  if (kind < 1 || kind > 255) return;
  const int32_t saved = InstanceLinkMode;
  InstanceLinkMode = 0;  // re-reading a table on a notice must not notify again
  if (kind <= 5 && InstanceWindow().message) InstanceWindow().message(kind, w, l);
  InstanceLinkMode = saved;
}

}  // namespace

InstanceWindowHooks& InstanceWindow() {
  static InstanceWindowHooks h;
  return h;
}

const std::vector<InstanceEntry>& InstanceEntries() { return entries; }

std::string InstanceMessageText(int32_t kind, int32_t w, int32_t l) {
  return std::to_string(kind) + " " + std::to_string(w) + " " + std::to_string(l);
}

bool ParseInstanceMessage(const std::string& text, int32_t& kind, int32_t& w, int32_t& l) {
  int32_t v[3] = {};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    while (p < end && *p == ' ') ++p;
    const auto r = std::from_chars(p, end, v[i]);
    if (r.ec != std::errc()) return false;
    p = r.ptr;
  }
  if (p != end) return false;
  kind = v[0];
  w = v[1];
  l = v[2];
  return true;
}

void OpenInstanceRegistry() {
  CloseInstanceRegistry();
  const std::string name = SystemPaths().instanceRegistry;
  if (name.empty() || !IsFilePresent(name)) return;
  auto t = std::make_unique<BaseFileObj>();
  OpenTableFile(*t, name);
  // Column 1 must hold our id whole, or our row would never be found again.
  const bool fits = t->format && t->format->columnCount >= 4 &&
                    t->format->columns[1].width >= std::to_string(OwnThreadId).size();
  if (IsRunErrorSet() || !t->open || !fits) {
    if (!IsRunErrorSet())
      SetRunError(LanguageSays("The registry of instances needs four columns, the first as wide as an id: ", "Регистърът на копията иска четири колони, първата широка колкото номер: ") + name);
    if (t->open) CloseTableFile(*t);
    return;
  }
  const std::string native = platform::ResolvePath(name);
  lockFd = ::open(native.c_str(), O_RDWR | O_CLOEXEC);
  if (lockFd < 0) {
    CloseTableFile(*t);
    SetRunError(LanguageSays("Cannot open the registry of instances: ", "Регистърът на копията не може да се отвори: ") + name);
    return;
  }
  registry = std::move(t);
  LoadInstanceEntries();
}

void CloseInstanceRegistry() {
  Unlock();
  if (lockFd >= 0) ::close(lockFd);
  lockFd = -1;
  if (registry && registry->open) CloseTableFile(*registry);
  registry.reset();
  entries.clear();
}

bool IsInstanceRegistryOpen() { return registry != nullptr; }

void EnsureMessageQueue() {
  if (messages) return;
  messages = std::make_unique<platform::LinkServer>();
  messages->onPoke = [](const std::string& item, const std::string& data) {
    if (item != kMessageItem) return false;
    Received(data);
    return true;
  };
  if (!messages->Listen(InstanceService(OwnThreadId), kInstanceTopic)) messages.reset();
}

void CloseMessageQueue() { messages.reset(); }

int GetRegistryLockState() {
  if (!registry || IsRunErrorSet()) return 1;
  if (lockHeld) return 3;
  std::array<char, kRecordBufferSize> rec;
  if (!ReadRow(1, rec)) return 1;
  const std::string holder = TrimBlanksLong(Cell(rec, 1));
  if (holder.empty()) return 2;
  const int32_t id = LeadingNumber(holder);
  if (id == OwnThreadId) return 2;  // our own row left from before: we hold no lock
  // A holder that no longer runs has lost its lock with its process.
  return ProcessRuns(id) ? 4 : 2;
}

bool AcquireRegistryLock() {
  if (!registry || IsRunErrorSet()) return false;
  if (lockHeld) return true;
  if (!TryLock()) return false;
  auto rec = OwnRow();
  if (!WriteTableRecord(*registry, 1, rec.data())) {
    Unlock();
    return false;
  }
  return true;
}

bool ReleaseRegistryLock(const std::string* file) {
  if (!registry || !lockHeld) return false;
  auto rec = BlankRecord();
  if (file && !file->empty()) Put(rec, 4, FullUpperName(*file));
  const bool ok = WriteTableRecord(*registry, 1, rec.data());
  Unlock();
  return ok;
}

void LoadInstanceEntries() {
  entries.clear();
  if (!registry) return;
  RefreshRowCount();
  std::array<char, kRecordBufferSize> rec;
  for (int32_t n = 1; n <= registry->rowCount; ++n) {
    if (!ReadRow(n, rec)) break;
    entries.push_back({LeadingNumber(Cell(rec, 1)), TrimBlanksLong(Cell(rec, 2)), TrimBlanksLong(Cell(rec, 3)),
                       TrimBlanksLong(Cell(rec, 4))});
  }
}

void JoinInstanceRegistry() {
  if (!registry) return;  // no registry file: joining changes nothing
  if (!WaitForLock()) return;
  RefreshRowCount();
  std::array<char, kRecordBufferSize> rec;
  int32_t own = 0;
  for (int32_t n = 2; n <= registry->rowCount && own == 0; ++n)
    if (ReadRow(n, rec) && IsOwnRow(rec)) own = n;
  if (own == 0) own = registry->rowCount + 1;
  auto row = OwnRow();
  if (WriteTableRecord(*registry, own, row.data())) {
    RefreshRowCount();
    EnsureMessageQueue();
    InstanceLinkMode = 1;
  }
  if (IsRunErrorSet()) ReportRunError();
  const std::string table = InstanceWindow().currentTable ? InstanceWindow().currentTable() : std::string();
  ReleaseRegistryLock(&table);
}

void LeaveInstanceRegistry() {
  if (!registry) {
    ReportErrorText(LanguageSays("DDE access time out", "изтече времето за достъп до регистъра на копията"));
    return;
  }
  if (!WaitForLock()) return;
  RefreshRowCount();
  // Every row that reads as ours goes (a damaged file may hold several); the others move
  // up and the file is shortened, as one operation: ended or failed part way, the registry
  // is as it was, never with another instance's row twice.
  bool ok = true;
  {
    const TableWriteHold hold(*registry);
    ok = static_cast<bool>(hold);
    std::array<char, kRecordBufferSize> rec;
    int32_t kept = 1;
    for (int32_t n = 2; n <= registry->rowCount && ok; ++n) {
      ok = ReadRow(n, rec);
      if (!ok || IsOwnRow(rec)) continue;
      if (++kept != n) ok = WriteTableRecord(*registry, kept, rec.data());
    }
    if (ok && kept < registry->rowCount) ok = registry->file.Seek(kept + 1) && registry->file.Truncate();
  }
  if (!ok) ReportErrorText(LanguageSays("Cannot remove this instance from the registry: ", "Това копие не може да се махне от регистъра: ") + registry->dataFileName);
  RefreshRowCount();
  ReleaseRegistryLock();
  InstanceLinkMode = 0;
}

void ResetInstanceRegistry() {
  ReleaseRegistryLock();
  InstanceLinkMode = 0;
  if (!registry) return;
  auto rec = BlankRecord();
  if (registry->file.Seek(2)) registry->file.Truncate();
  WriteTableRecord(*registry, 1, rec.data());
  RefreshRowCount();
  LoadInstanceEntries();
}

void QueryRegisteredInstances() {
  if (!registry) return;
  const bool locked = InstanceLinkMode == 1;
  if (locked && !AcquireRegistryLock()) return;
  RefreshRowCount();
  std::array<char, kRecordBufferSize> rec;
  for (int32_t n = 1; n <= registry->rowCount; ++n) {
    if (!ReadRow(n, rec)) break;
    const int32_t id = LeadingNumber(Cell(rec, 1));
    if (id != OwnThreadId) {
      EnsureMessageQueue();
      PostInstanceMessage(id, 3, OwnThreadId, n);
    }
  }
  if (locked) ReleaseRegistryLock();
}

void NotifyTableChanged(int32_t kind, const std::string& file) {
  if (InstanceLinkMode == 1) {
    if (!AcquireRegistryLock()) return;
    LoadInstanceEntries();
    ReleaseRegistryLock(&file);
    for (size_t i = 1; i < entries.size(); ++i)
      if (entries[i].threadId != OwnThreadId) PostInstanceMessage(entries[i].threadId, kind, 0, 0);
  } else if (InstanceLinkMode == 2) {
    const int word = kind == 1 ? kUpdateTableWord : kind == 2 ? kReopenTableWord : 0;
    if (word == 0 || !Hooks().SendTableNotice) return;
    std::string name = FullUpperName(file);
    if (name.size() > 255) name.resize(255);
    Hooks().SendTableNotice(word, name);
  }
}

bool PostInstanceMessage(int32_t threadId, int32_t kind, int32_t w, int32_t l) {
  if (threadId <= 0) return false;
  const std::string service = InstanceService(threadId);
  if (!platform::IsOwnLocalSocket(service)) return false;
  // A local connection is made at once or not at all; the frames go out behind it and
  // the socket frees itself once they are written.
  auto* s = new QLocalSocket;
  s->connectToServer(QString::fromStdString(service));
  if (s->state() != QLocalSocket::ConnectedState && !s->waitForConnected(200)) {
    delete s;
    return false;
  }
  const std::string frames = platform::EncodeLinkFrame(platform::kLinkConnect, kInstanceTopic) +
                             platform::EncodeLinkFrame(platform::kLinkPoke, kMessageItem,
                                                       InstanceMessageText(kind, w, l));
  s->write(frames.data(), qint64(frames.size()));
  s->flush();
  QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
  QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
    s->readAll();
    s->disconnectFromServer();  // the poke's answer came: done
  });
  return true;
}

std::string ChangedTableName() {
  std::array<char, kRecordBufferSize> rec;
  if (!ReadRow(1, rec)) return {};
  return UpcaseCyrText(TrimBlanksLong(Cell(rec, 4)));
}

void MarkInstanceAnswered(int32_t row) {
  if (!registry || row < 1 || row > registry->rowCount) return;
  std::array<char, kRecordBufferSize> rec;
  if (!ReadRow(row, rec)) return;
  Put(rec, 4, "YES");
  WriteTableRecord(*registry, row, rec.data());
}

}  // namespace qdw
