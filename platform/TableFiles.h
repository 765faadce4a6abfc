#pragma once
// What Kv's bases and QdW's tables share: NAME.BSF of fixed-width records, record 0 a
// header and the rows after it, and the lines of its column format NAME.FMT. Each
// program keeps its own objects, error numbers and number rules; the bytes on disk and
// the walk over blocks of records are done once, here.
#include <time.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/RecordFile.h"

namespace platform {

constexpr int32_t kTableMaxColumns = 180;
constexpr int32_t kTableMaxRecordSize = 2000;

// One trimmed, non-empty line of a format file, taken apart by its first character.
struct FormatLine {
  enum class Kind { Width, Key, Name, Value, Bad };
  Kind kind = Kind::Bad;
  std::string widthWord;     // Width: the first blank-separated word, read by the caller
  std::string text;          // Width: the trimmed title; Name: the name; Value: the value
  std::string keyParts[4];   // Key: first row, first column, last row, last column, trimmed
  bool keyEmpty = false;     // Key: nothing after the letter
};
FormatLine ReadFormatLine(std::string_view line);

// The lines of a format file's text, as both programs read them: a line ends at CR LF, LF
// or CR, so a format saved on any system or by any editor reads the same; one Ctrl-Z at
// the end is no line; each line is cut to 255 bytes and trimmed of blanks, and empty lines
// are passed over. `take` returns false to stop.
constexpr size_t kFormatLineMax = 255;
template <class Take>
void ForEachFormatLine(std::string_view text, Take take) {
  if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at).substr(0, kFormatLineMax);
    at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    if (!line.empty() && !take(line)) return;
  }
}

// True when a column of `width` may follow `columns` columns of `recordSize` bytes in all:
// both programs refuse a format past these before anything is stored.
bool FormatColumnFits(int32_t columns, int32_t recordSize, int32_t width);

// The lines as the programs write them, each with its CR LF.
// `padTo`: the width is padded with blanks to this many characters (at least one blank)
// before the title; 0 puts one blank. An empty title writes the width alone.
std::string WidthLineText(int32_t width, std::string_view title, int padTo);
std::string KeyLineText(int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn);
// The reader drops one colon after the letter, so a name that begins with one gets another.
std::string NameLineText(std::string_view name);

// Opens a table's record file with its record size, read-write or else read-only (a
// table on read-only media still opens; its writes fail with their own error). A file
// without its header record, or of more rows than an int32 counts, is no table.
bool OpenTableRecords(RecordFile& file, std::string_view name, int32_t recordSize, int32_t& rowCount);
// A file cut off inside a record (a write broken off, a copy that stopped) keeps those
// bytes: blanks make them a whole last row, so that nothing appended later lands over
// them. Completed: `rowCount` counts that row. Partial: the file could not be written;
// the whole rows are read and the rest stays as it is. Each program says so its own way.
// Only a table opened to be worked on is completed so: one opened only to be read is never
// written (it may be a copy another program is still writing), and its rows are its
// whole records.
enum class LastRecord { Whole, Completed, Partial };
LastRecord CompleteLastRecord(RecordFile& file, int32_t& rowCount);
enum class TableOpening : uint8_t { ToWork, ToRead };
// A new record file of two blank records: the header and one blank row. Returns the I/O
// result; the file is written beside its target and renamed when whole.
int CreateBlankTableRecords(std::string_view name, int32_t recordSize);

// What a holder of a table (a base or table object, a grid) last saw of its files, so
// that it sees whatever another program did to them since: the data file's identity and
// stamp, the format file's stamp and change mark (the data file's mark is its record
// file's), both as whole native paths that a later change of the working folder leaves
// valid; and when it last asked the system about them.
struct TableFilesSeen {
  FileIdentity data;
  mutable FileStamp dataStamp;
  mutable uint64_t dataStampMark = 0;  // the data file's mark when its stamp was taken
  FileStamp format;
  FileMark formatMark;
  std::string dataPath, formatPath;
  mutable uint64_t askedTurn = 0;
  mutable int64_t askedTick = 0;
};
// Notes the files of a table just opened: `records` its open record file, `formatName` its
// format file's name (through ResolvePath).
void NoteTableFiles(TableFilesSeen& seen, const RecordFile& records, std::string_view formatName);
// A program outside the suite (a shell's mv, cp or truncate) moves no mark: the files' stamps
// show what it did (the data file's size, names and time of change through its handle, the
// format file's identity, size and times through its path); a new time of change with the
// data file's mark moved since is the suite's own writes'. They are asked for (two system
// calls) once the process has looked
// outside itself since (OutsideLooks: a file opened or looked for, an event of a window or a
// peer, by which it may have learnt of such a change), and once every CoarseTick; true when
// they are not what was seen.
bool StampsMoved(const TableFilesSeen& seen, const RecordFile& records);
// A quarter of a second, as the windows look: what the process learnt of meanwhile is
// looked at at once (OutsideLooks), so this only bounds how long a change nothing told of
// goes unseen, and a program reading hundreds of bases in turn asks of each no more often.
inline int64_t CoarseTick() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return (static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec) / 250000000;
}
// Whether anything of the files may have changed since they were noted or looked at: two
// loads from memory, cheap enough for every read, and now and then the stamps.
inline bool TableFilesMoved(const TableFilesSeen& seen, const RecordFile& records) {
  if (records.MarkMoved() || seen.formatMark.Moved()) return true;
  if (seen.askedTurn == OutsideLooks() && seen.askedTick == CoarseTick()) [[likely]]
    return false;
  return StampsMoved(seen, records);
}
// Looks at the files once they moved, the marks caught first. InPlace: the same files,
// written, grown or cut where they stand (the rows are the file's whole records now).
// Replaced: another data file or another format under the names, or none: the holder
// opens the table again.
enum class TableLook { InPlace, Replaced };
TableLook LookAtTableFiles(TableFilesSeen& seen, RecordFile& records);

// A holder that finds another file put in place of its table's (rows inserted or deleted
// by a program that writes the table anew) follows it and tries again; a program that does
// so again and again is followed for as long as a hold is waited for (kHoldWaitMs).
class ReplacedTries {
 public:
  // True while another try may be made; the first call starts the time.
  bool Again();

 private:
  int tries_ = 0;
  int64_t untilMs_ = 0;
};

// Holds a table's record file for writes (RecordFile::HoldWrites) with the holder up to
// its files: when they moved, `follow` brings the holder up to them (false: it must not
// go on) under the hold, so that a program writing without pause cannot move them again
// in between; when the file was replaced, the holder opens the new one and the hold is
// taken on it. 0 when held; the I/O result of a hold that could not be had (kIoFileReplaced
// when the files kept being replaced); -1 when `follow` refused.
template <class Follow>
int HoldTableWrites(RecordFile& file, const TableFilesSeen& seen, Follow follow) {
  ReplacedTries tries;
  while (file.IsOpen()) {
    if (!tries.Again()) return kIoFileReplaced;
    if (!file.HoldWrites()) {
      const int io = file.TakeIoResult();
      if (io != kIoFileReplaced) return io;
      if (!follow()) return -1;
      continue;
    }
    if (!TableFilesMoved(seen, file)) return 0;
    const bool followed = follow();
    // A holder that opened its table again holds nothing on the new file yet.
    if (!file.HoldsWrites()) {
      if (!followed) return -1;
      continue;
    }
    if (followed && !TableFilesMoved(seen, file)) return 0;
    file.ReleaseWrites();
    if (!followed) return -1;
  }
  return -1;
}

// Holds a table's record file for a read of many rows (RecordFile::HoldReads: a total, a
// search, a copy, an export, a screen of a grid, a block pass that only reads), with the
// holder up to its files: once held, `follow` brings it up to them when they moved; when
// another file stands under the name now (rows inserted by a program that writes the
// table anew), the holder opens it and the hold is taken on that one. 0 when held; the
// I/O result of a hold that could not be had; -1 when the holder's files no longer open.
template <class Follow>
int HoldTableReads(RecordFile& file, const TableFilesSeen& seen, Follow follow) {
  ReplacedTries tries;
  while (file.IsOpen()) {
    if (!file.HoldReads()) return file.TakeIoResult();
    if (!TableFilesMoved(seen, file)) return 0;
    follow();
    // A holder that opened its table again holds nothing on the new file yet.
    if (file.HoldsReads()) return 0;
    if (!tries.Again()) return file.IsOpen() && file.HoldReads() ? 0 : file.TakeIoResult();
  }
  return -1;
}

// The read hold of HoldTableReads for as long as it lives.
class TableReadHold {
 public:
  TableReadHold() = default;
  ~TableReadHold() { Release(); }
  TableReadHold(const TableReadHold&) = delete;
  TableReadHold& operator=(const TableReadHold&) = delete;
  template <class Follow>
  int Take(RecordFile& file, const TableFilesSeen& seen, Follow follow) {
    Release();
    const int io = HoldTableReads(file, seen, follow);
    if (io == 0) file_ = &file;
    return io;
  }
  void Release() {
    // A holder that closed its file meanwhile dropped the hold with it.
    if (file_ && file_->IsOpen()) file_->ReleaseReads();
    file_ = nullptr;
  }

 private:
  RecordFile* file_ = nullptr;
};

// A walk over rows first..first+count-1 of a record file in blocks of whole records,
// forward or backward (the last block first), one transfer per block. The caller owns
// the buffer (bufferSize bytes).
struct RecordBlockWalk {
  int32_t bufferSize = 0;
  char* buffer = nullptr;
  int32_t recordSize = 0;
  int32_t blockCount = 0;  // records in the current block
  int32_t blockStart = 0;  // its first row
  int32_t remaining = 0;   // rows still to go, the current block's included
  int32_t firstRow = 0;
  uint8_t direction = 1;   // 1 forward, 2 backward
  uint8_t done = 0;
  // The current block as it was read (WriteBlockWalk writes only what the walk changed).
  std::vector<char> asRead;
  int32_t readStart = 0, readCount = -1;  // -1: the current block was not read
};

void StartBlockWalk(RecordBlockWalk& w, int32_t recordSize, int32_t firstRow, int32_t count, uint8_t direction);
// min(records the buffer holds, n), never below 0.
int32_t BlockWalkFit(const RecordBlockWalk& w, int32_t n);
// Moves past the current block and sizes the next one.
void AdvanceBlockWalk(RecordBlockWalk& w);
// Advances and reads the next block; an empty block sets done instead. Returns the I/O
// result (a file of another record size is a read error, never a transfer).
int ReadBlockWalk(RecordBlockWalk& w, RecordFile& file);
// Writes the current block back where it was read; an empty block sets done. A block the
// walk read puts back only the bytes the walk changed, and only where the file still
// holds what was read: what another program wrote into the block's rows meanwhile stays
// (as if it came after), rows it cut stay cut, and the file is held while the block is
// looked at and written. A block the walk did not read (new rows) is written whole.
int WriteBlockWalk(RecordBlockWalk& w, RecordFile& file);
// Record i (0-based) of the current block; null outside the buffer.
char* BlockWalkRecord(RecordBlockWalk& w, int32_t i);

}  // namespace platform
