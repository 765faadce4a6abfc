/*
 * Keeps a ring log in a file of fixed-size records: record 0 is a header with the line count and
 * the current index, and records 1 to lineCount hold the lines. OpenLogFile creates and fills the
 * file or takes both counts from an existing header, and must succeed before lines are written.
 * WriteLogLine advances currentIndex, then writes the record and the header, or collects the
 * record in held while a hold is active. WriteHeld puts the collected run into the file at
 * release, wrap or close. The reading side turns the records back into times and texts, which
 * LogToTable merges into a table.
 */
#include "qdw/network/protocol/LogFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TablesInUse.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

constexpr int32_t kTimeWidth = 30;
// Both readings of a record fill it exactly: 30 + 107 = 137 for a line, and 30 + 12 + 15 + 80 =
// 137 for the four fields. The last three fields together are the line's text.
constexpr int32_t kFieldWidths[4] = {30, 12, 15, 80};

std::string Two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

std::string Three(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%03d", v);
  return b;
}

// The resizes fix both parts at their columns whatever the length of the input, so the result is
// exactly one record. A shorter or longer one would shift every record after it in a block.
std::string Record(std::string_view a, std::string_view b) {
  std::string r = PadWithBlanks(a, kTimeWidth);
  r.resize(kTimeWidth, ' ');
  r.append(b.substr(0, kLogRecordSize - kTimeWidth));
  r.resize(kLogRecordSize, ' ');
  return r;
}

std::string LineRecord(double time, std::string_view text) { return Record(LogTimeText(time), text); }

// The count and the index stand in the first two field columns, where SplitRecord looks for them.
std::string HeaderRecord(int32_t lines, int32_t index) {
  std::string r = PadWithBlanks(std::to_string(lines), kFieldWidths[0]);
  r += PadWithBlanks(std::to_string(index), kFieldWidths[1]);
  r.resize(kLogRecordSize, ' ');
  return r;
}

// The four fields of a record, each trimmed.
void SplitRecord(std::string_view rec, std::string fields[4]) {
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // The start is held to the record's size because substr throws beyond it; fields past the end
    // of a short record come out empty.
    fields[i] = TrimBlanksLong(rec.substr(std::min(at, rec.size()), static_cast<size_t>(kFieldWidths[i])));
    at += static_cast<size_t>(kFieldWidths[i]);
  }
}

bool ReadWholeNumber(const std::string& text, int32_t& v) { return !text.empty() && ReadIntegerText(text, v); }

// The whole text must be a finite number, otherwise the time is 0; a damaged time does not reject
// its line.
double ReadTime(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return (end && *end == '\0' && std::isfinite(v)) ? v : 0.0;
}

bool WriteHeader(LogFileObj& log) {
  const std::string h = HeaderRecord(log.lineCount, log.currentIndex);
  return log.file.Seek(0) && log.file.Write(h.data(), 1);
}

}  // namespace

// Bytes 0 to 2 are the flags, byte 3 the name length, the name starts at 4 and the maximum stands
// at 260, lowest byte first: 1000 gives E8 03 00 00. A name is cut to 255 bytes so that its length
// fits one byte and it ends before the maximum.
std::string LogSettingsBytes(const LogSettings& s) {
  std::string out(kLogSettingsBytes, '\0');
  out[0] = static_cast<char>(s.active);
  out[1] = static_cast<char>(s.timeStamped);
  out[2] = static_cast<char>(s.rewrite);
  const size_t n = std::min<size_t>(s.fileName.size(), 255);
  out[3] = static_cast<char>(n);
  std::memcpy(out.data() + 4, s.fileName.data(), n);
  for (int b = 0; b < 4; ++b) out[260 + b] = static_cast<char>((static_cast<uint32_t>(s.maxLines) >> (8 * b)) & 0xFF);
  return out;
}

// Needs 264 readable bytes. The maximum is taken as it stands, even negative; OpenLogFile brings
// it into range when it creates a file.
void LogSettingsFromBytes(LogSettings& s, const unsigned char* bytes) {
  s.active = bytes[0] != 0;
  s.timeStamped = bytes[1] != 0;
  s.rewrite = bytes[2] != 0;
  s.fileName.assign(reinterpret_cast<const char*>(bytes + 4), bytes[3]);
  uint32_t v = 0;
  for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(bytes[260 + b]) << (8 * b);
  s.maxLines = static_cast<int32_t>(v);
}

std::string TimeStampedLogName(std::string_view name, double dateTime) {
  const size_t dot = name.rfind('.');
  std::string base(dot == std::string_view::npos ? name : name.substr(0, dot));
  const platform::LocalDateTime t = platform::SplitDateTime(dateTime);
  return base + "_" + std::to_string(t.year) + "_" + Two(t.month) + "_" + Two(t.day) + "_" + Two(t.hour) + "_" +
         Two(t.minute) + "_" + Two(t.second) + "_" + Three(t.millisecond) + ".log";
}

// Rewrites the exponent with four digits so the text has a fixed width: 45000.5 prints as
// 4.50005000000000E+04 and becomes " 4.50005000000000E+0004". A value that is not finite is
// written as 0, since its text would have no exponent to find.
std::string LogTimeText(double dateTime) {
  if (!std::isfinite(dateTime)) dateTime = 0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.14E", dateTime);  // d.ddddddddddddddE+xx
  std::string s = buf;
  const size_t e = s.find('E');
  const std::string mantissa = s.substr(0, e);
  const char sign = s[e + 1];
  const int exponent = std::atoi(s.c_str() + e + 2);
  char exp[8];
  std::snprintf(exp, sizeof exp, "%04d", exponent);
  return (mantissa[0] == '-' ? "" : " ") + mantissa + "E" + sign + exp;
}

std::string LogTableTimeText(double dateTime) {
  const platform::LocalDateTime t = platform::SplitDateTime(dateTime);
  return std::to_string(t.year) + "." + Two(t.month) + "." + Two(t.day) + " " + Two(t.hour) + "." + Two(t.minute) +
         "." + Two(t.second) + "." + Three(t.millisecond);
}

bool OpenLogFile(LogFileObj& log, const LogSettings& settings) {
  // Lines still held for the previous file are written there before its name and counts are
  // replaced.
  CloseLogFile(log);
  log.settings = settings;
  const double now = platform::DateTimeNow();
  log.fileName = settings.timeStamped ? TimeStampedLogName(settings.fileName, now) : settings.fileName;
  // WriteLogLine advances before it writes, so the first line of a new log with several records
  // goes to record 2, and record 1 is filled after the first wrap.
  log.currentIndex = 1;
  // Every line is written into the file in place: a table in use would be overwritten.
  log.openElsewhere = platform::TableOpenElsewhere(platform::ResolvePath(log.fileName));
  if (!log.openElsewhere.empty()) return false;
  if (settings.rewrite || !platform::FileExists(log.fileName)) {
    // A maximum below 1 would make every line grow the file.
    log.lineCount = std::clamp<int32_t>(settings.maxLines, 1, kLogMaxLines);
    if (!log.file.Open(log.fileName, platform::RecordFile::Mode::Create, kLogRecordSize)) return false;
    const std::string line = LineRecord(now, "");
    std::string block;
    block.reserve(static_cast<size_t>(kLogRecordSize) * 1024);
    // One record more than the lines, for the header, which is written over the first one at the
    // end. A maximum of 3000 gives 3001 records, in writes of 1024, 1024 and 953.
    int32_t left = log.lineCount + 1;
    while (left > 0) {
      const int32_t n = std::min<int32_t>(left, 1024);
      block.clear();
      for (int32_t i = 0; i < n; ++i) block += line;
      if (!log.file.Write(block.data(), static_cast<size_t>(n))) return false;
      left -= n;
    }
    return WriteHeader(log);
  }
  if (!log.file.Open(log.fileName, platform::RecordFile::Mode::ReadWrite, kLogRecordSize)) return false;
  std::string header(kLogRecordSize, ' ');
  if (!log.file.Seek(0) || !log.file.Read(header.data(), 1)) return false;
  std::string f[4];
  SplitRecord(header, f);
  int32_t lines = 0, index = 0;
  // The check below treats this as a number of records, the header included: a size of 1001 admits
  // a count of at most 1000.
  const int64_t size = log.file.Size();
  // The header is outside input: its counts must agree with the file.
  if (!ReadWholeNumber(f[0], lines) || lines < 1 || size < 2 || lines > size - 1) {
    log.file.Close();
    log.file.TakeIoResult();
    return false;
  }
  // A bad index does not reject the file, because it decides only where the next line goes.
  if (!ReadWholeNumber(f[1], index) || index < 1 || index > lines) index = 1;
  log.lineCount = lines;
  log.currentIndex = index;
  return true;
}

namespace {

// The held records are one run of the ring; the header follows them.
bool WriteHeld(LogFileObj& log) {
  if (log.held.empty()) return true;
  const size_t count = log.held.size() / kLogRecordSize;
  const bool ok = log.file.Seek(log.heldFrom) && log.file.Write(log.held.data(), count);
  // Cleared even after a failed write, so those lines are dropped and the next run starts empty.
  log.held.clear();
  return ok && WriteHeader(log);
}

}  // namespace

bool WriteLogLine(LogFileObj& log, std::string_view text) {
  if (!log.file.IsOpen() || log.lineCount < 1) return false;
  const std::string rec = log.holding > 0 ? Record(log.heldTime, text.substr(0, kLogTextWidth))
                                          : LineRecord(platform::DateTimeNow(), text.substr(0, kLogTextWidth));
  // The index moves before the write, so the header names the record written last. With 1000
  // lines, 1000 is followed by 1, never by the header's record 0.
  ++log.currentIndex;
  if (log.currentIndex > log.lineCount) log.currentIndex = 1;
  if (log.holding > 0) {
    // A wrap of the ring starts a new run.
    if (log.currentIndex == 1 && !WriteHeld(log)) return false;
    // With 5 lines and the index at 3, three held lines get records 4, 5 and 1: the first sets
    // heldFrom to 4, and the third writes out 4 and 5, then starts a run at 1.
    if (log.held.empty()) log.heldFrom = log.currentIndex;
    log.held += rec;
    return true;
  }
  if (!log.file.Seek(log.currentIndex)) return false;  // dropped without a report
  if (!log.file.Write(rec.data(), 1)) return false;
  return WriteHeader(log);
}

void HoldLogLines(LogFileObj& log) {
  // Only the outermost hold takes the time; nested ones keep it.
  if (log.holding++ == 0) log.heldTime = LogTimeText(platform::DateTimeNow());
}

bool ReleaseLogLines(LogFileObj& log) {
  // An inner release only lowers the count. A release without a hold falls through and finds
  // nothing held.
  if (log.holding > 0 && --log.holding > 0) return true;
  return !log.file.IsOpen() || WriteHeld(log);
}

void CloseLogFile(LogFileObj& log) {
  if (log.file.IsOpen()) {
    WriteHeld(log);
    log.file.Close();
  }
  log.held.clear();
  // Open holds end with the file, so a release that comes later does nothing.
  log.holding = 0;
}

// Lines come in record order, not time order: after a wrap the oldest one follows the current
// index. On failure the list is empty and currentIndex keeps its value. An incomplete record at
// the end is not counted.
bool ReadLogBytes(std::string_view bytes, int32_t& currentIndex, std::vector<LogLine>& lines) {
  lines.clear();
  const size_t records = bytes.size() / kLogRecordSize;
  if (records < 2) return false;
  std::string f[4];
  SplitRecord(bytes.substr(0, kLogRecordSize), f);
  int32_t count = 0, index = 0;
  if (!ReadWholeNumber(f[0], count) || count < 1 || static_cast<size_t>(count) > records - 1) return false;
  if (!ReadWholeNumber(f[1], index) || index < 1 || index > count) index = 1;
  currentIndex = index;
  lines.reserve(static_cast<size_t>(count));
  for (int32_t i = 1; i <= count; ++i) {
    SplitRecord(bytes.substr(static_cast<size_t>(i) * kLogRecordSize, kLogRecordSize), f);
    lines.push_back({ReadTime(f[0]), f[1] + f[2] + f[3]});
  }
  return true;
}

// Reads the file only, so lines still held in memory are not among the result.
bool ReadLogLines(LogFileObj& log, std::vector<LogLine>& lines) {
  lines.clear();
  if (!log.file.IsOpen() || log.lineCount < 1) return false;
  std::string bytes(static_cast<size_t>(log.lineCount + 1) * kLogRecordSize, ' ');
  if (!log.file.Seek(0) || !log.file.Read(bytes.data(), static_cast<size_t>(log.lineCount + 1))) {
    log.file.TakeIoResult();
    return false;
  }
  int32_t index = 0;
  return ReadLogBytes(bytes, index, lines);
}

// Works on all rows in memory and then rewrites the table from row 1, so a row that cannot be read
// ends the call before anything is written.
bool LogToTable(LogFileObj& log, std::string_view tableFileName) {
  std::vector<LogLine> lines;
  if (!ReadLogLines(log, lines)) {
    ReportErrorWithText(34, log.fileName);
    return false;
  }
  BaseFileObj t;
  OpenTableFile(t, tableFileName);
  if (!t.open || !t.format || IsErrorPending()) {
    if (t.open) CloseTableFile(t);
    return false;
  }
  const BaseFormatObj& f = *t.format;
  const size_t recSize = static_cast<size_t>(f.recordSize);
  std::vector<std::string> rows;
  rows.reserve(static_cast<size_t>(t.rowCount) + lines.size());
  std::string rec(recSize, ' ');
  for (int32_t r = 1; r <= t.rowCount; ++r) {
    if (!ReadTableRecord(t, r, rec.data())) {
      CloseTableFile(t);
      return false;
    }
    rows.push_back(rec);
  }
  for (const LogLine& l : lines) {
    std::string row(recSize, ' ');
    PutRecordField(t, row.data(), 1, LogTableTimeText(l.time));
    if (f.columnCount > 1) PutRecordField(t, row.data(), 2, l.text);
    rows.push_back(std::move(row));
  }
  // The key is the first two columns read as one text: time first, then the line.
  const size_t keyFrom = f.columns[1].offset;
  // A table with a single column is keyed by the time alone.
  const size_t keyTo = f.columnCount > 1 ? f.columns[2].offset + f.columns[2].width : f.columns[1].offset + f.columns[1].width;
  auto key = [&](const std::string& r) { return std::string_view(r).substr(keyFrom, keyTo - keyFrom); };
  auto byKey = [&](const std::string& a, const std::string& b) { return key(a) < key(b); };
  // The table's own rows were added first and the sort is stable, so of equal keys the row already
  // in the table stays and the log's repeat is blanked.
  std::stable_sort(rows.begin(), rows.end(), byKey);
  std::string last;
  for (std::string& r : rows) {
    if (key(r) == last) {
      // Only the key columns are blanked, and last stays as it is, so a third copy is caught as
      // well. A row with text in other columns is not blank for the trimming below.
      std::fill(r.begin() + static_cast<std::ptrdiff_t>(keyFrom), r.begin() + static_cast<std::ptrdiff_t>(keyTo), ' ');
    } else {
      last = std::string(key(r));
    }
  }
  // The blanked keys now sort to the front, where the trimming can drop their rows.
  std::stable_sort(rows.begin(), rows.end(), byKey);
  auto blank = [](const std::string& r) { return r.find_first_not_of(' ') == std::string::npos; };
  size_t first = 0, end = rows.size();
  while (first < end && blank(rows[first])) ++first;
  while (end > first && blank(rows[end - 1])) --end;
  int32_t n = 0;
  bool ok = true;
  for (size_t i = first; i < end && ok; ++i) ok = WriteTableRecord(t, ++n, rows[i].data());
  if (ok) {
    // The table may have become shorter, and its old rows would remain behind row n. If all rows
    // were blank, n is 0 and every row is cut off.
    if (t.file.Seek(n + 1) && t.file.Truncate()) {
      t.rowCount = n;
    } else {
      ReportErrorText(WriteErrorText(t.dataFileName, t.file.TakeIoResult()));
      ok = false;
    }
  }
  CloseTableFile(t);
  return ok && !IsErrorPending();
}

}  // namespace qdw
