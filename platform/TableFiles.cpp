#include "platform/TableFiles.h"

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

namespace platform {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A title or a name is one line of the format whatever it holds: a line break inside it
// would make a column or a key of its rest. Other bytes read back as they were written.
std::string FormatLineOnly(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

}  // namespace

FormatLine ReadFormatLine(std::string_view line) {
  FormatLine r;
  line = Trim(line);
  if (line.empty()) return r;
  const char c = line[0];
  std::string_view rest = line.substr(1);
  if (c >= '0' && c <= '9') {
    r.kind = FormatLine::Kind::Width;
    const size_t blank = line.find(' ');
    r.widthWord = std::string(line.substr(0, blank));
    if (blank != std::string_view::npos) r.text = std::string(Trim(line.substr(blank + 1)));
  } else if (c == 'K' || c == 'k') {
    r.kind = FormatLine::Kind::Key;
    rest = Trim(rest);
    r.keyEmpty = rest.empty();
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
      const size_t comma = rest.find(',');
      r.keyParts[i] = std::string(Trim(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
  } else if (c == 'N' || c == 'n') {
    r.kind = FormatLine::Kind::Name;
    rest = Trim(rest);
    if (!rest.empty() && rest[0] == ':') rest = Trim(rest.substr(1));
    r.text = std::string(rest);
  } else if (c == 'W' || c == 'w') {
    r.kind = FormatLine::Kind::Value;
    r.text = std::string(Trim(rest));
  }
  return r;
}

bool FormatColumnFits(int32_t columns, int32_t recordSize, int32_t width) {
  return width >= 1 && columns >= 0 && columns < kTableMaxColumns && recordSize >= 0 &&
         width <= kTableMaxRecordSize - recordSize;
}

std::string WidthLineText(int32_t width, std::string_view title, int padTo) {
  std::string line = std::to_string(width);
  if (!title.empty()) {
    line += ' ';
    while (line.size() < static_cast<size_t>(padTo)) line += ' ';
    line += FormatLineOnly(title);
  }
  return line + "\r\n";
}

std::string KeyLineText(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn) {
  return "k" + std::to_string(firstRow) + "," + std::to_string(firstColumn) + "," + std::to_string(lastRow) + "," +
         std::to_string(lastColumn) + "\r\n";
}

std::string NameLineText(std::string_view name) {
  return (!name.empty() && name[0] == ':' ? "N:" : "N") + FormatLineOnly(name) + "\r\n";
}

namespace {

std::string WholeNativePath(const std::string& native);

// What a dead writer of a table (or of another in its folder) left half made goes: a folder
// is looked through when it changed since this process last did (its temporaries came with
// a change of it), so that a program opening its bases again and again lists no folder.
void SweepTableFolder(const std::string& path) {
  static std::mutex& lock = *new std::mutex;
  static auto& swept = *new std::map<std::string, std::pair<int64_t, int64_t>>;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const auto stamp = [&](std::pair<int64_t, int64_t>& now) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return false;
    now = {static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, static_cast<int64_t>(st.st_ino)};
    return true;
  };
  std::pair<int64_t, int64_t> before;
  const bool known = stamp(before);
  {
    const std::lock_guard<std::mutex> guard(lock);
    if (known) {
      const auto it = swept.find(WholeNativePath(folder));
      if (it != swept.end() && it->second == before) return;
    }
  }
  RemoveDeadTemporaries(path, true);
  std::pair<int64_t, int64_t> after;
  if (!stamp(after)) return;
  const std::lock_guard<std::mutex> guard(lock);
  if (swept.size() > 4096) swept.clear();
  swept[WholeNativePath(folder)] = after;
}

}  // namespace

bool OpenTableRecords(RecordFile& file, std::string_view name, int32_t recordSize, int32_t& rowCount) {
  rowCount = 0;
  if (recordSize < 1) return false;
  const auto size = static_cast<uint32_t>(recordSize);
  if (!file.Open(name, RecordFile::Mode::ReadWriteOrRead, size)) return false;
  SweepTableFolder(file.NativePath());
  file.ShareWrites();
  const int64_t records = file.Size();
  if (records < 1 || records - 1 > std::numeric_limits<int32_t>::max()) {
    file.Close();
    return false;
  }
  rowCount = static_cast<int32_t>(records - 1);
  file.ShowOpen();
  return true;
}

LastRecord CompleteLastRecord(RecordFile& file, int32_t& rowCount) {
  struct stat st;
  const uint32_t size = file.RecordSize();
  if (file.NativeHandle() < 0 || ::fstat(file.NativeHandle(), &st) != 0 || size == 0 ||
      static_cast<uint64_t>(st.st_size) % size == 0)
    return LastRecord::Whole;
  // Through a handle of its own: the table may be open for reading only. Another program
  // may be adding rows this moment: the end is looked at again once none can.
  RecordFile tail;
  if (!tail.OpenNative(file.NativePath(), RecordFile::Mode::ReadWrite) || !tail.HoldWrites())
    return LastRecord::Partial;
  if (::fstat(tail.NativeHandle(), &st) != 0) return LastRecord::Partial;
  const auto bytes = static_cast<uint64_t>(st.st_size);
  const bool whole = bytes % size == 0;
  bool kept = true;
  if (!whole) {
    const std::string blanks(size - bytes % size, ' ');
    kept = tail.Seek(static_cast<int64_t>(bytes)) && tail.Write(blanks.data(), blanks.size());
  }
  tail.ReleaseWrites();
  if (!kept || !tail.Close()) return LastRecord::Partial;
  const int64_t records = file.Size();
  if (records > 0 && records - 1 <= std::numeric_limits<int32_t>::max()) rowCount = static_cast<int32_t>(records - 1);
  return whole ? LastRecord::Whole : LastRecord::Completed;
}

int CreateBlankTableRecords(std::string_view name, int32_t recordSize) {
  if (recordSize < 1 || recordSize > kTableMaxRecordSize) return kIoDiskFull;
  return WriteFileReplacing(name, std::string(static_cast<size_t>(recordSize) * 2, ' '));
}

namespace {

// Paths stay valid when a program changes the working folder.
std::string WholeNativePath(const std::string& native) {
  if (native.empty() || native[0] == '/') return native;
  return WorkingFolderForNames() + "/" + native;
}

}  // namespace

bool ReplacedTries::Again() {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count();
  if (tries_++ == 0) untilMs_ = now + RecordFile::kHoldWaitMs;
  // The first few without a look at the time: most writers are followed once.
  return tries_ <= 3 || now < untilMs_;
}

namespace {

bool HandleStamp(const RecordFile& records, FileStamp& stamp) {
  struct stat st;
  if (records.NativeHandle() < 0 || ::fstat(records.NativeHandle(), &st) != 0) return false;
  stamp.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // The rows (the size), the names the file has (one taken away, moved over or removed, it is
  // no longer the table's) and the time its bytes last changed.
  stamp.size = st.st_size;
  stamp.statusNs = static_cast<int64_t>(st.st_nlink);
  stamp.changedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

void NoteAsked(const TableFilesSeen& seen) {
  seen.askedTurn = OutsideLooks();
  seen.askedTick = CoarseTick();
}

}  // namespace

void NoteTableFiles(TableFilesSeen& seen, const RecordFile& records, std::string_view formatName) {
  NoteAsked(seen);
  seen.dataPath = WholeNativePath(records.NativePath());
  seen.formatPath = WholeNativePath(ResolvePath(formatName));
  seen.data = {};
  records.Identity(seen.data);
  seen.dataStamp = {};
  seen.dataStampMark = records.MarkNow();
  HandleStamp(records, seen.dataStamp);
  seen.format = {};
  seen.formatMark.Forget();
  if (NativeFileStamp(seen.formatPath, seen.format)) seen.formatMark.Watch(seen.format.id, &seen.format.owner);
}

bool StampsMoved(const TableFilesSeen& seen, const RecordFile& records) {
  NoteAsked(seen);
  FileStamp data, format;
  if (!HandleStamp(records, data)) return true;
  if (!(data == seen.dataStamp)) {
    // Only its time moved, and the suite's writes (this holder's own among them) moved the
    // mark meanwhile: they are what changed it, and a holder follows those by the mark.
    const int64_t changed = std::exchange(data.changedNs, seen.dataStamp.changedNs);
    if (!(data == seen.dataStamp) || records.MarkNow() == seen.dataStampMark) return true;
    seen.dataStamp.changedNs = changed;
    seen.dataStampMark = records.MarkNow();
  }
  return !NativeFileStamp(seen.formatPath, format) || !(format == seen.format);
}

TableLook LookAtTableFiles(TableFilesSeen& seen, RecordFile& records) {
  // What another program did is news from outside: a holder of another table that saw its
  // files before asks what they are at its next access.
  NoteOutsideLook();
  // Caught before looking: what changes while this looks is news the next time.
  records.CatchMark();
  seen.formatMark.Catch();
  NoteAsked(seen);
  seen.dataStampMark = records.MarkNow();
  HandleStamp(records, seen.dataStamp);
  // A writer killed in the middle of a rewrite moved the mark first: its old bytes go back.
  RestoreRewrite(seen.dataPath);
  FileIdentity data;
  FileStamp format;
  if (NativeFileIdentity(seen.dataPath, data) && data == seen.data && NativeFileStamp(seen.formatPath, format) &&
      format == seen.format)
    return TableLook::InPlace;
  return TableLook::Replaced;
}

void StartBlockWalk(RecordBlockWalk& w, int32_t recordSize, int32_t firstRow, int32_t count, uint8_t direction) {
  w.recordSize = recordSize < 1 ? 1 : recordSize;
  w.firstRow = firstRow;
  w.blockCount = 0;
  w.blockStart = firstRow;
  w.remaining = count < 0 ? 0 : count;
  w.done = count <= 0;
  w.direction = direction == 2 ? 2 : 1;
  // Backward, the first block read holds the last rows of the range.
  if (w.direction == 2) w.blockStart = firstRow + w.remaining - BlockWalkFit(w, w.remaining);
}

int32_t BlockWalkFit(const RecordBlockWalk& w, int32_t n) {
  const int32_t fit = w.bufferSize / (w.recordSize < 1 ? 1 : w.recordSize);
  return n < fit ? (n < 0 ? 0 : n) : fit;
}

void AdvanceBlockWalk(RecordBlockWalk& w) {
  w.remaining -= w.blockCount;
  if (w.remaining < 0) w.remaining = 0;
  if (w.direction == 2) {
    // Blocks before the last one read are full, so the next starts one block earlier;
    // the first rows of the range may be fewer.
    w.blockStart -= w.blockCount;
    if (w.blockStart < w.firstRow) w.blockStart = w.firstRow;
  } else {
    w.blockStart += w.blockCount;
  }
  w.blockCount = BlockWalkFit(w, w.remaining);
  w.readCount = -1;
}
int ReadBlockWalk(RecordBlockWalk& w, RecordFile& file) {
  AdvanceBlockWalk(w);
  if (w.blockCount == 0 || !w.buffer) {
    w.done = 1;
    return kIoOk;
  }
  if (file.RecordSize() != static_cast<uint32_t>(w.recordSize)) return kIoReadError;
  if (file.Seek(w.blockStart)) file.Read(w.buffer, static_cast<size_t>(w.blockCount));
  const int io = file.TakeIoResult();
  if (io == kIoOk) {
    w.asRead.assign(w.buffer, w.buffer + static_cast<size_t>(w.blockCount) * static_cast<size_t>(w.recordSize));
    w.readStart = w.blockStart;
    w.readCount = w.blockCount;
  }
  return io;
}

int WriteBlockWalk(RecordBlockWalk& w, RecordFile& file) {
  if (w.blockCount == 0 || !w.buffer) {
    w.done = 1;
    return kIoOk;
  }
  if (file.RecordSize() != static_cast<uint32_t>(w.recordSize)) return kIoDiskFull;
  const size_t size = static_cast<size_t>(w.recordSize);
  if (w.readCount != w.blockCount || w.readStart != w.blockStart || w.asRead.size() != static_cast<size_t>(w.blockCount) * size) {
    if (file.Seek(w.blockStart)) file.Write(w.buffer, static_cast<size_t>(w.blockCount));
    return file.TakeIoResult();
  }
  if (!file.HoldWrites()) return file.TakeIoResult();
  std::vector<char> now(w.asRead.size());
  size_t rows = 0;
  if (file.Seek(w.blockStart) && file.ReadSome(now.data(), static_cast<size_t>(w.blockCount), rows)) {
    const size_t bytes = rows * size;
    const char* read = w.asRead.data();
    if (std::memcmp(now.data(), read, bytes) == 0) {
      std::memcpy(now.data(), w.buffer, bytes);
    } else {
      for (size_t i = 0; i < bytes; ++i)
        if (w.buffer[i] != read[i] && now[i] == read[i]) now[i] = w.buffer[i];
    }
    if (rows > 0 && file.Seek(w.blockStart)) file.Write(now.data(), rows);
  }
  const int io = file.TakeIoResult();
  file.ReleaseWrites();
  return io;
}

char* BlockWalkRecord(RecordBlockWalk& w, int32_t i) {
  if (!w.buffer || i < 0 || i >= BlockWalkFit(w, w.bufferSize)) return nullptr;
  return w.buffer + static_cast<size_t>(i) * static_cast<size_t>(w.recordSize);
}

}  // namespace platform
