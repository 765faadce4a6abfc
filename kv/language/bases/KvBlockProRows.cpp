// Rows, columns, block moves, copies between bases and sorting of the current base.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "kv/foundation/BaseOperation.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPass.h"
#include "kv/language/bases/KvBlockPro.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

uint64_t SortMemoryBudget = 512ull << 20;

namespace {

constexpr int32_t kMaxInsertedColumnWidth = 150;

bool RowErrorSet() { return CurrentError.flag != 0; }

// The stop of the running script, or the person's stop of a program (the monitor's
// Cancel, the keys), ends long work on a base; looking also lets the windows in while it
// runs. The stop code of a script that ended before stays until the next script starts:
// it is no stop of this work.
bool PassStopWanted() { return (ScriptRunning && ScriptStopCode != kScriptRun) || StopWanted(); }

// Blank rows go to the file in writes of this many bytes at most: between them the windows
// paint and a stop is seen.
constexpr int32_t kGrowthWriteBytes = 4 << 20;

void ShowRowStatus(int32_t message, std::string_view detail) {
  if (StatusTextHook) StatusTextHook(GetSystemMessage(message) + " " + std::string(detail));
}

bool HaveCurrentBase() {
  if (CurrentBase) SeeBaseFiles(*CurrentBase);
  if (CurrentBase && CurrentBase->open) return true;
  SetCurrentErrorNumber(76);
  return false;
}

void RefreshRowCount(BaseFileObj& base) {
  const int64_t records = base.file.Size();
  if (records >= 1) base.rowCount = static_cast<int32_t>(std::min<int64_t>(records - 1, INT32_MAX));
}

// Rows first..first+count-1 move `by` records (down when positive), a block at a time,
// in the direction that never overwrites a row before it is read. False with the base's
// read or write error when one failed; `putBack`: a write failed, and the rows moved under
// the hold went back where they were (platform/RecordFile.h, the rewrite journal).
bool MoveRecords(BaseFileObj& base, int32_t first, int32_t count, int32_t by, int32_t statusMessage,
                 bool* putBack = nullptr) {
  StartBasePass(base, first, count, by > 0 ? 2 : 1);
  if (!base.blockBuffer) return true;
  TFileBufObj& buf = *base.blockBuffer;
  bool written = true;
  for (;;) {
    ReadFileBufBlock(buf, base.file);
    if (buf.done || IoErrorCode != 0) break;
    ShowRowStatus(statusMessage, std::to_string(buf.blockStart));
    // A move stopped halfway would leave rows twice and others lost: it runs to its end,
    // with the windows painting, and a stop asked meanwhile ends the program after it.
    PassStopWanted();
    written = base.file.Seek(static_cast<int64_t>(buf.blockStart) + by) &&
              base.file.Write(buf.buffer, static_cast<size_t>(buf.blockCount));
    IoErrorCode = base.file.TakeIoResult();
    if (IoErrorCode != 0) break;
  }
  EndBasePass(base);
  if (IoErrorCode == 0) return true;
  if (written) SetBaseReadError(base.dataFileName, IoErrorCode);
  else SetBaseWriteError(base.dataFileName, IoErrorCode);
  if (putBack) *putBack = !written;
  IoErrorCode = 0;
  return false;
}

// A cell into another column: a number too wide for it is fitted or marked, never cut; a
// text (a phone number 0888123456 too) is cut to the column. True when a text was cut.
bool CopyCell(const BaseFileObj& from, const char* source, int32_t c, const BaseFileObj& to, char* target, int32_t tc,
              int32_t row) {
  const BaseColumn& s = from.format->columns[static_cast<size_t>(c)];
  return SetRecordCell(to, target, tc, std::string_view(source + s.offset, s.width), row);
}

}  // namespace

void TruncateBase(BaseFileObj*& cell, int32_t n) {
  if (!cell || !cell->open) return SetCurrentErrorNumber(76);
  const BaseWriteHold hold(*cell);
  if (!hold) return;
  BaseFileObj& base = *cell;
  if (n < 1 || n > base.rowCount) return SetCurrentErrorNumber(72);
  if (!base.file.Seek(static_cast<int64_t>(n) + 1) || !base.file.Truncate()) {
    const int io = base.file.TakeIoResult();
    const std::string reason = platform::IoResultReason(io);
    SetCurrentErrorNumberText(115, platform::OnDiskName(base.dataFileName) + " (" + reason + ")");
  }
  RefreshRowCount(base);
  ClampBaseStatus(base);
}

void AppendBaseRows(BaseFileObj*& cell, int32_t k) {
  if (!cell || !cell->open) return SetCurrentErrorNumber(76);
  // The new rows go after the last row the file has once no one else can add any.
  const BaseWriteHold hold(*cell);
  if (!hold) return;
  BaseFileObj& base = *cell;
  if (static_cast<int64_t>(base.rowCount) + k < 0 || static_cast<int64_t>(base.rowCount) + k > INT32_MAX - 1)
    return SetCurrentErrorNumber(72);
  if (k < 0) return TruncateBase(cell, base.rowCount + k);
  if (k == 0) return;
  const int32_t before = base.rowCount;
  const int32_t length = BaseRecordLength(base);
  // A growth the disk or the file-size limit cannot hold is refused before a byte is written.
  int why = 0;
  if (const int64_t room = base.file.RoomToGrow(&why); !DiskRoomFor(base.dataFileName, static_cast<int64_t>(k) * length, room, why))
    return;
  ShowRowStatus(255, std::to_string(base.rowCount + 1));
  const int32_t per = std::max(1, kGrowthWriteBytes / length);
  const std::vector<char> blank(static_cast<size_t>(std::min(k, per)) * static_cast<size_t>(length), ' ');
  bool written = base.file.Seek(static_cast<int64_t>(before) + 1), stopped = false;
  for (int32_t left = k; written && left > 0 && !stopped;) {
    const int32_t n = std::min(left, per);
    written = base.file.Write(blank.data(), static_cast<size_t>(n));
    left -= n;
    if (written && left > 0) {
      ReportBaseProgress(k - left, k);
      stopped = PassStopWanted();
    }
  }
  if (!written || stopped) {
    const int io = base.file.TakeIoResult();
    if (!written) SetBaseWriteError(base.dataFileName, io);
    // No row of a growth that did not end stays behind, and no record is left cut short.
    if (base.file.Seek(static_cast<int64_t>(before) + 1)) base.file.Truncate();
    base.file.TakeIoResult();
  }
  RefreshRowCount(base);
}

void InsertBaseRows(int32_t row, int32_t n) {
  if (!HaveCurrentBase()) return;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& base = *CurrentBase;
  if (row < 1 || row > base.rowCount + 1) return SetCurrentErrorNumber(72);
  if (n < 1) return;
  if (row == base.rowCount + 1) return AppendBaseRows(CurrentBase, n);
  const int32_t old = base.rowCount;
  AppendBaseRows(CurrentBase, n);
  if (RowErrorSet() || base.rowCount != old + n) return;
  // Stopped before the rows move: the base goes back to what it was.
  if (PassStopWanted()) {
    if (base.file.Seek(static_cast<int64_t>(old) + 1)) base.file.Truncate();
    base.file.TakeIoResult();
    return RefreshRowCount(base);
  }
  bool putBack = false;
  if (MoveRecords(base, row, old - row + 1, n, 257, &putBack)) {
    FillBlock("", row, 1, row + n - 1, BaseColumnCount(base));
  } else if (putBack) {
    // The rows are where they were: the ones added for them go too.
    if (base.file.Seek(static_cast<int64_t>(old) + 1)) base.file.Truncate();
    base.file.TakeIoResult();
  }
  RefreshRowCount(base);
}

void DeleteBaseRows(int32_t row, int32_t n) {
  if (!HaveCurrentBase()) return;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& base = *CurrentBase;
  if (row < 1 || row > base.rowCount + 1) return SetCurrentErrorNumber(72);
  if (n < 1) return;
  const int64_t e = static_cast<int64_t>(row) + n;
  if (e <= base.rowCount) {
    if (!MoveRecords(base, static_cast<int32_t>(e), base.rowCount - static_cast<int32_t>(e) + 1, -n, 258)) return;
    TruncateBase(CurrentBase, base.rowCount - n);
  } else {
    TruncateBase(CurrentBase, row - 1);
    ClampBaseStatus(base);
  }
}

// The new base is written beside the current one under unique names and takes its
// place only when whole: a failure at any step leaves the base as it was.
void ChangeBaseColumns(int32_t kind, int32_t p, int32_t q) {
  if (!HaveCurrentBase()) return;
  BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& base = *CurrentBase;
  const BaseFormatObj& f = *base.format;
  if (kind == 1) {
    ShowRowStatus(251, std::to_string(p) + " " + std::to_string(q));
    if (f.columnCount >= kBaseMaxColumns) return SetCurrentErrorNumber(104);
    if (static_cast<int64_t>(f.recordLength) + q > kBaseMaxRecordLength)
      return SetCurrentErrorNumberText(105, RealToText(static_cast<double>(f.recordLength) + q));
    if (q > kMaxInsertedColumnWidth || q < 1) return SetCurrentErrorNumberText(106, std::to_string(q));
    if (p < 1) return SetCurrentErrorNumberText(73, std::to_string(p) + " .. " + std::to_string(q));
  } else if (kind == 2) {
    ShowRowStatus(252, std::to_string(p) + ".." + std::to_string(q));
    if (!IsFormatColumnRange(f, p, q)) return SetCurrentErrorNumberText(73, std::to_string(p) + " .. " + std::to_string(q));
    if (q - p + 1 >= f.columnCount) return SetCurrentErrorNumber(107);
  } else {
    return;
  }

  BaseFileObj temp;
  temp.format = std::make_unique<BaseFormatObj>();
  CopyBaseFormat(*temp.format, f);
  size_t from = 0, to = 0;
  if (kind == 1) {
    from = p > f.columnCount ? static_cast<size_t>(f.recordLength) : f.columns[static_cast<size_t>(p)].offset;
    InsertFormatColumn(*temp.format, std::min(p, f.columnCount + 1), q);
  } else {
    from = f.columns[static_cast<size_t>(p)].offset;
    to = static_cast<size_t>(f.columns[static_cast<size_t>(q)].offset) + f.columns[static_cast<size_t>(q)].width;
    DeleteFormatColumns(*temp.format, p, q);
  }
  const auto oldLength = static_cast<size_t>(f.recordLength);
  const auto newLength = static_cast<size_t>(temp.format->recordLength);
  // The new data file stands beside the old one until it is whole.
  int why = 0;
  const int64_t room = platform::RoomForNewFile(base.dataFileName, &why);
  if (!DiskRoomFor(base.dataFileName, (static_cast<int64_t>(base.rowCount) + 1) * static_cast<int64_t>(newLength), room, why)) {
    FreeKeyRects(*temp.format);
    return;
  }

  platform::ReplaceFile dataOut, formatOut;
  dataOut.AsTableRewrite();
  formatOut.AsTableRewrite();
  const std::string fmtName = ApplyFileExtension(base.dataFileName, "FMT", true);
  std::string oldFormat;
  // The file whose write failed, said with the system's reason.
  std::string failedFile;
  const auto failed = [&](const platform::ReplaceFile& out, const std::string& name) {
    IoErrorCode = out.IoResult();
    failedFile = name;
  };
  IoErrorCode = 0;
  if (!dataOut.Begin(base.dataFileName)) failed(dataOut, base.dataFileName);
  if (IoErrorCode == 0 && !formatOut.Begin(fmtName)) failed(formatOut, fmtName);
  std::string unreadFile;
  if (IoErrorCode == 0 && (IoErrorCode = platform::ReadWholeFile(fmtName, oldFormat)) != 0) unreadFile = fmtName;
  std::string chunk;
  bool stopped = false, read = true;
  if (IoErrorCode == 0 && !dataOut.Write(std::string(newLength, ' '))) failed(dataOut, base.dataFileName);
  if (IoErrorCode == 0) {
    read = RunBasePass(base, 1, base.rowCount, false,
                [&](char* rec, int32_t row) {
                  // Stopped, the new files are dropped and the base stays as it was.
                  if (row == base.blockBuffer->blockStart && row > 1 && (stopped = PassStopWanted())) return false;
                  if (kind == 1) {
                    chunk.append(rec, from);
                    chunk.append(static_cast<size_t>(q), ' ');
                    chunk.append(rec + from, oldLength - from);
                  } else {
                    chunk.append(rec, from);
                    chunk.append(rec + to, oldLength - to);
                  }
                  // One write per block of the source keeps the transfers large.
                  if (row == base.blockBuffer->blockStart + base.blockBuffer->blockCount - 1) {
                    if (!dataOut.Write(chunk)) {
                      failed(dataOut, base.dataFileName);
                      return false;
                    }
                    chunk.clear();
                  }
                  return true;
                });
  }
  // Stopped, or the base could not be read whole (said by the pass): the new files are
  // dropped and the base stays as it was.
  if (stopped || !read) {
    dataOut.Abort();
    formatOut.Abort();
    FreeKeyRects(*temp.format);
    return;
  }
  if (IoErrorCode == 0 && !formatOut.Write(BaseFormatText(*temp.format))) failed(formatOut, fmtName);
  // Format and records go in place as one step: a kill between leaves neither half.
  if (IoErrorCode == 0) {
    std::string failedTarget;
    if ((IoErrorCode = platform::CommitPair(formatOut, dataOut, failedTarget)) != 0)
      failedFile = failedTarget == formatOut.Target() ? fmtName : base.dataFileName;
  }
  dataOut.Abort();
  formatOut.Abort();
  FreeKeyRects(*temp.format);
  if (IoErrorCode != 0) {
    if (!failedFile.empty()) SetBaseWriteError(failedFile, IoErrorCode);
    else SetBaseReadError(unreadFile, IoErrorCode);
    IoErrorCode = 0;
  }
  hold.Release();
  ReopenBase(base);
  if (!base.open) PopCurrentBase();
}

void SplitBaseColumn(int32_t column, int32_t width) {
  if (!HaveCurrentBase()) return;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& base = *CurrentBase;
  BaseFormatObj& f = *base.format;
  if (column < 1 || column > f.columnCount) return SetCurrentErrorNumber(73);
  if (width < 1 || width >= f.columns[static_cast<size_t>(column)].width) return SetCurrentErrorNumber(123);
  if (f.columnCount >= kBaseMaxColumns) return SetCurrentErrorNumber(104);
  SplitFormatColumn(f, column, width, base.dataFileName);
}

void JoinBaseColumns(int32_t column) {
  if (!HaveCurrentBase()) return;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& base = *CurrentBase;
  BaseFormatObj& f = *base.format;
  if (column < 1 || column + 1 > f.columnCount) return SetCurrentErrorNumber(73);
  if (f.columns[static_cast<size_t>(column)].width + f.columns[static_cast<size_t>(column) + 1].width >
      kMaxInsertedColumnWidth)
    return SetCurrentErrorNumber(123);
  JoinFormatColumns(f, column, base.dataFileName);
}

void ShiftBlockColumns(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t k) {
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  BaseFileObj& b = *CurrentBase;
  const int32_t columns = BaseColumnCount(b);
  int64_t cutFields = 0;
  RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
    auto move = [&](int32_t c) {
      if (c + k >= 1 && c + k <= columns) cutFields += CopyCell(b, rec, c, b, rec, c + k, row);
    };
    if (k >= 0)
      for (int32_t c = c2; c >= c1; --c) move(c);
    else
      for (int32_t c = c1; c <= c2; ++c) move(c);
    return true;
  });
  SayMarkedNumbers();
  SayCutFields(cutFields);
}

void MoveBlockRows(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t dr, int32_t dc) {
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  BaseFileObj& b = *CurrentBase;
  const BaseWriteHold hold(b);
  if (!hold) return;
  const int32_t columns = BaseColumnCount(b);
  if (r1 + dr < 0 || c1 + dc < 1 || c2 + dc > columns) return SetCurrentErrorNumber(77);
  const uint8_t direction = dr < 0 ? 1 : 2;
  const int32_t count = r2 - r1 + 1;
  if (c1 == 1 && c2 == columns && dc == 0) {
    MoveRecords(b, r1, count, dr, 254);
  } else {
    TFileBufObj target;
    InitFileBuf(target, BaseRecordLength(b), r1 + dr, count, direction);
    StartBasePass(b, r1, count, direction);
    TFileBufObj& source = *b.blockBuffer;
    const BaseFormatObj& f = *b.format;
    bool writing = false;
    int64_t cutFields = 0;
    for (;;) {
      ReadFileBufBlock(source, b.file);
      if (source.done || IoErrorCode != 0) break;
      ReadFileBufBlock(target, b.file);
      if (target.done || IoErrorCode != 0) break;
      ShowRowStatus(254, std::to_string(target.blockStart));
      for (int32_t i = 0; i < source.blockCount; ++i) {
        const char* s = FileBufRecord(source, i);
        char* t = FileBufRecord(target, i);
        if (dc == 0) {
          const size_t from = f.columns[static_cast<size_t>(c1)].offset;
          const size_t to = static_cast<size_t>(f.columns[static_cast<size_t>(c2)].offset) + f.columns[static_cast<size_t>(c2)].width;
          std::memcpy(t + from, s + from, to - from);
        } else {
          for (int32_t c = c1; c <= c2; ++c) cutFields += CopyCell(b, s, c, b, t, c + dc, target.blockStart + i);
        }
      }
      WriteFileBufBlock(target, b.file);
      if ((writing = IoErrorCode != 0)) break;
    }
    EndBasePass(b);
    if (IoErrorCode != 0) {
      if (writing) SetBaseWriteError(b.dataFileName, IoErrorCode);
      else SetBaseReadError(b.dataFileName, IoErrorCode);
      IoErrorCode = 0;
    }
    SayMarkedNumbers();
    SayCutFields(cutFields);
  }
  RefreshRowCount(b);
}

void CopyBlockWithin(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t dr, int32_t dc) {
  if (!HaveCurrentBase()) return;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  BaseFileObj& b = *CurrentBase;
  // Every failed check adds its error to the list.
  bool bad = false;
  auto check = [&](bool fails, int32_t n) {
    if (fails) PushErrorNumber(n);
    bad = bad || fails;
  };
  check(static_cast<int64_t>(r1) + dr < 0, 108);
  check(static_cast<int64_t>(r2) + dr > b.rowCount, 109);
  check(static_cast<int64_t>(c1) + dc < 1, 110);
  check(static_cast<int64_t>(c2) + dc > BaseColumnCount(b), 111);
  if (bad || RowErrorSet() || (dr == 0 && dc == 0)) return;
  if (dr == 0)
    ShiftBlockColumns(r1, c1, r2, c2, dc);
  else
    MoveBlockRows(r1, c1, r2, c2, dr, dc);
}

void CopyBlock(std::string_view sourceName, std::string_view targetName, int32_t r1, int32_t c1, int32_t r2,
               int32_t c2, int32_t dr, int32_t dc) {
  if (!HaveCurrentBase()) return;
  // A new target base and the rows copied into it come together, or neither.
  const BaseOperation whole;
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  const std::string source = CutText(sourceName, 80);
  const std::string target = CutText(targetName, 80);
  if (r2 < r1 || c2 < c1) return SetCurrentErrorNumber(112);
  auto isCurrent = [](const std::string& n) {
    return n == "." || TextToUpper(EnsureBsfExtension(n)) == TextToUpper(CurrentBase->dataFileName);
  };
  const bool sourceCurrent = isCurrent(source), targetCurrent = isCurrent(target);
  if (sourceCurrent && targetCurrent) return CopyBlockWithin(r1, c1, r2, c2, dr, dc);

  BaseFileObj sourceOwn, targetOwn;
  BaseFileObj* s = CurrentBase;
  if (!sourceCurrent) {
    s = &sourceOwn;
    OpenBase(sourceOwn, EnsureBsfExtension(source), platform::TableOpening::ToRead);
    if (!sourceOwn.open) return;
  }
  if (!IsBaseBlock(*s, r1, c1, r2, c2)) return SetCurrentErrorNumber(77);
  BaseFileObj* t = CurrentBase;
  if (!targetCurrent) {
    t = &targetOwn;
    const std::string file = EnsureBsfExtension(target);
    if (!platform::FileExists(file)) {
      dr = 1 - r1;
      dc = 1 - c1;
      CreateBaseFromColumns(*s, file, c1, c2);
      if (RowErrorSet()) return;
    }
    OpenBase(targetOwn, file);
    if (!targetOwn.open) return;
  }
  bool bad = false;
  auto check = [&](bool fails, int32_t n, const std::string& detail) {
    if (fails) detail.empty() ? PushErrorNumber(n) : PushErrorNumberText(n, detail);
    bad = bad || fails;
  };
  check(static_cast<int64_t>(r1) + dr < 0, 108, "");
  check(static_cast<int64_t>(r1) + dr > static_cast<int64_t>(t->rowCount) + 1, 109,
        std::to_string(static_cast<int64_t>(r1) + dr));
  check(static_cast<int64_t>(c1) + dc < 1, 110, "");
  check(static_cast<int64_t>(c2) + dc > BaseColumnCount(*t), 111, "");
  if (bad || RowErrorSet()) return;
  // Target rows are read and written back with the block's columns in them.
  const BaseWriteHold targetHold(*t);
  if (!targetHold) return;

  const auto targetLength = static_cast<size_t>(BaseRecordLength(*t));
  const int32_t total = r2 - r1 + 1;
  // Rows past the target's end make it longer: refused before writing when its disk
  // cannot hold them.
  const int64_t newRows = static_cast<int64_t>(r2) + dr - t->rowCount;
  int why = 0;
  if (const int64_t room = t->file.RoomToGrow(&why);
      newRows > 0 && !DiskRoomFor(t->dataFileName, newRows * static_cast<int64_t>(targetLength), room, why))
    return;
  const int32_t chunkRows = std::max<int32_t>(1, kFileBufSize / static_cast<int32_t>(targetLength));
  std::vector<char> chunk;
  int32_t copied = 0;
  int64_t cutFields = 0;
  // The target's failed read (34) or write (42), with its result.
  int32_t targetFailed = 0;
  int targetIo = 0;
  IoErrorCode = 0;
  RunBasePass(
      *s, r1, r2, false,
      [&](char* rec, int32_t row) {
        const int32_t index = (row - r1) % chunkRows;
        if (index == 0) {
          // Stopped between chunks, every row written is whole; the rest stay as they were.
          if (copied > 0 && PassStopWanted()) return false;
          // Target rows that exist keep their other columns; rows past its end start blank.
          const int32_t first = row + dr;
          const int32_t rows = std::min(chunkRows, r2 - row + 1);
          chunk.assign(static_cast<size_t>(rows) * targetLength, ' ');
          const int32_t existing = std::max(0, std::min(rows, t->rowCount - first + 1));
          if (existing > 0 && !(t->file.Seek(first) && t->file.Read(chunk.data(), static_cast<size_t>(existing)))) {
            targetIo = t->file.TakeIoResult();
            targetFailed = 34;
            return false;
          }
        }
        for (int32_t c = c1; c <= c2; ++c)
          cutFields +=
              CopyCell(*s, rec, c, *t, chunk.data() + static_cast<size_t>(index) * targetLength, c + dc, row + dr);
        if (index + 1 == static_cast<int32_t>(chunk.size() / targetLength)) {
          const int32_t first = row - index + dr;
          if (!(t->file.Seek(first) && t->file.Write(chunk.data(), static_cast<size_t>(index) + 1))) {
            targetIo = t->file.TakeIoResult();
            targetFailed = 42;
            return false;
          }
        }
        ++copied;
        return true;
      },
      [&](int32_t) { ReportBaseProgress(copied, total); });
  RefreshRowCount(*t);
  if (targetFailed == 42) SetBaseWriteError(t->dataFileName, targetIo);
  if (targetFailed == 34) SetBaseReadError(t->dataFileName, targetIo);
  SayMarkedNumbers();
  SayCutFields(cutFields);
}

// ---- sorting ----

namespace {

struct SortKeys {
  char order = '+';
  size_t textLength = 0;
  std::vector<char> text;       // rows × textLength
  std::vector<double> numbers;  // ">" "<" "/" "\"
};

int64_t DateKey(std::string_view cell) {
  const std::string t = TrimText(CutText(cell, 30));
  const TextSplit a = SplitTextAtChar(t, '.');
  const TextSplit b = SplitTextAtChar(a.tail, '.');
  auto whole = [](std::string_view s) -> int64_t {
    double v;
    if (!ReadDecimalReal(TrimText(s), v) || std::abs(v) > 1e9 || v != std::trunc(v)) return 0;
    return static_cast<int64_t>(v);
  };
  const int64_t day = whole(a.head), month = whole(b.head), year = whole(b.tail);
  if (day == 0 && month == 0) return 0;
  return day + month * 100 + year * 10000;
}

// Row i of the block takes the block bytes of row perm[i], one cycle of the permutation
// at a time, holding only one row's bytes aside.
void ApplyRowOrder(BaseFileObj& b, int32_t r1, size_t from, size_t span, const std::vector<int32_t>& perm) {
  std::vector<bool> done(perm.size());
  std::vector<char> held(span), record(static_cast<size_t>(BaseRecordLength(b)));
  platform::RecordFile& file = b.file;
  bool writing = false;
  auto read = [&](size_t i, char* into) {
    if (file.Seek(r1 + static_cast<int64_t>(i))) file.Read(into, 1);
    return (IoErrorCode = file.TakeIoResult()) == 0;
  };
  // Row j gets `bytes` in the block's columns; its other columns stay.
  auto put = [&](size_t j, const char* bytes) {
    if (!read(j, record.data())) return false;
    std::memcpy(record.data() + from, bytes, span);
    if (file.Seek(r1 + static_cast<int64_t>(j))) file.Write(record.data(), 1);
    writing = (IoErrorCode = file.TakeIoResult()) != 0;
    return !writing;
  };
  // The failure, said with the base's file and the reason, once the walk has ended.
  struct Say {
    BaseFileObj& b;
    const bool& writing;
    ~Say() {
      if (IoErrorCode == 0) return;
      if (writing) SetBaseWriteError(b.dataFileName, IoErrorCode);
      else SetBaseReadError(b.dataFileName, IoErrorCode);
      IoErrorCode = 0;
    }
  } say{b, writing};
  std::vector<char> next(record.size());
  for (size_t start = 0; start < perm.size() && IoErrorCode == 0; ++start) {
    if (done[start] || perm[start] == static_cast<int32_t>(start)) continue;
    if (!read(start, record.data())) return;
    std::memcpy(held.data(), record.data() + from, span);
    size_t j = start;
    for (;;) {
      done[j] = true;
      const auto k = static_cast<size_t>(perm[j]);
      if (k == start) {
        put(j, held.data());
        break;
      }
      if (!read(k, next.data()) || !put(j, next.data() + from)) return;
      j = k;
    }
  }
}

}  // namespace

void SortBlock(char order, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key1, int32_t key2, int32_t key3) {
  if (std::string("+-></\\").find(order) == std::string::npos || order == 0)
    return SetCurrentErrorNumberText(116, std::string(1, order));
  const bool text = order == '+' || order == '-';
  if (!text && (key2 != 0 || key3 != 0)) return SetCurrentErrorNumber(117);
  if (!CheckBlockToWrite(r1, c1, r2, c2)) return;
  // From the first row read to the last written no one else writes the base.
  const BaseWriteHold hold(*CurrentBase);
  if (!hold) return;
  auto inBlock = [&](int32_t k) { return k >= c1 && k <= c2; };
  if (!inBlock(key1) || (text && ((key2 != 0 && !inBlock(key2)) || (key3 != 0 && !inBlock(key3)))))
    return SetCurrentErrorNumber(118);
  BaseFileObj& b = *CurrentBase;
  const BaseFormatObj& f = *b.format;
  const int32_t rows = r2 - r1 + 1;
  const size_t from = f.columns[static_cast<size_t>(c1)].offset;
  const size_t span = static_cast<size_t>(f.columns[static_cast<size_t>(c2)].offset) + f.columns[static_cast<size_t>(c2)].width - from;

  // The block's bytes and keys are read once; the partition below is the one the rows
  // would go through on disk, so equal keys end where they always did.
  SortKeys keys;
  keys.order = order;
  int32_t keyColumns[3] = {key1, text ? key2 : 0, text ? key3 : 0};
  if (text) {
    // The key cells whole: rows whose keys differ only far to the right still sort apart.
    for (int32_t k : keyColumns)
      if (k) keys.textLength += f.columns[static_cast<size_t>(k)].width;
  }
  // Blocks too large to hold are put in order on disk, row by row.
  const bool inMemory = static_cast<uint64_t>(rows) * span <= SortMemoryBudget;
  std::vector<char> data;
  std::vector<int32_t> perm;
  try {
    if (text)
      keys.text.resize(static_cast<size_t>(rows) * keys.textLength);
    else
      keys.numbers.resize(static_cast<size_t>(rows));
    if (inMemory) data.resize(static_cast<size_t>(rows) * span);
    perm.resize(static_cast<size_t>(rows));
  } catch (const std::bad_alloc&) {
    // Not the key-column error: the block is fine, the memory for its keys is not there.
    return SetCurrentError(ConfigurationSays("Not enough memory to sort rows ", "Няма достатъчно памет за сортиране на редовете ") +
                           std::to_string(r1) + ".." + std::to_string(r2));
  }
  IoErrorCode = 0;
  bool stopped = false, marked = false;
  const bool read = RunBasePass(b, r1, r2, false, [&](char* rec, int32_t row) {
    if ((stopped = PassStopWanted())) return false;
    const auto i = static_cast<size_t>(row - r1);
    if (inMemory) std::memcpy(data.data() + i * span, rec + from, span);
    if (text) {
      char* k = keys.text.data() + i * keys.textLength;
      size_t used = 0;
      for (int32_t c : keyColumns) {
        if (!c) continue;
        const BaseColumn& col = f.columns[static_cast<size_t>(c)];
        std::memcpy(k + used, rec + col.offset, col.width);
        used += col.width;
      }
    } else if (order == '>' || order == '<') {
      const std::string cell = GetRecordCell(b, rec, key1);
      double v;
      keys.numbers[i] = CellNumber(cell, v) ? v : 0;
      // A number that did not fit has no place among the others: no row moves.
      if (IsMarkedNumberCell(cell)) {
        SayMarkedCellRead(b.dataFileName, row, key1);
        marked = true;
        return false;
      }
    } else {
      keys.numbers[i] = static_cast<double>(DateKey(GetRecordCell(b, rec, key1)));
    }
    return true;
  });
  // Stopped, or a row could not be read (said by the pass), before any row moved: the
  // base stays as it was.
  if (!read || stopped || marked) return;

  for (int32_t i = 0; i < rows; ++i) perm[static_cast<size_t>(i)] = i;
  const bool descending = order == '-' || order == '<' || order == '\\';
  // Negative: row a's key comes before row b's in the chosen order.
  auto compare = [&](int32_t a, int32_t bRow) -> int {
    int c;
    if (text) {
      c = std::memcmp(keys.text.data() + static_cast<size_t>(a) * keys.textLength,
                      keys.text.data() + static_cast<size_t>(bRow) * keys.textLength, keys.textLength);
    } else {
      const double x = keys.numbers[static_cast<size_t>(a)], y = keys.numbers[static_cast<size_t>(bRow)];
      c = x < y ? -1 : (x > y ? 1 : 0);
    }
    return descending ? -c : c;
  };
  int64_t calls = 0;
  const int64_t expected = (static_cast<int64_t>(r2) - r1) / 2 + 1;
  // Hoare partition; the smaller part is sorted by recursion and the larger by the loop,
  // so the stack stays within log2(rows) frames.
  auto sort = [&](auto&& self, int32_t lo, int32_t hi) -> void {
    while (lo < hi && !stopped) {
      ++calls;
      if (calls % 100 == 0) ReportBaseProgress(calls, expected);
      if (PassStopWanted()) {
        stopped = true;
        return;
      }
      const int32_t pivot = perm[static_cast<size_t>(lo + (hi - lo) / 2)];
      int32_t i = lo, j = hi;
      do {
        while (compare(perm[static_cast<size_t>(i)], pivot) < 0) ++i;
        while (compare(perm[static_cast<size_t>(j)], pivot) > 0) --j;
        if (i <= j) {
          if (i < j) std::swap(perm[static_cast<size_t>(i)], perm[static_cast<size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - lo < hi - i) {
        if (lo < j) self(self, lo, j);
        lo = i;
      } else {
        if (i < hi) self(self, i, hi);
        hi = j;
      }
    }
  };
  sort(sort, 0, rows - 1);

  // A stopped sort still writes the order it reached, whole: every row of the block moves
  // to its place in one pass that is never stopped halfway, so no row is lost or doubled.

  if (inMemory) {
    RunBasePass(b, r1, r2, true, [&](char* rec, int32_t row) {
      std::memcpy(rec + from, data.data() + static_cast<size_t>(perm[static_cast<size_t>(row - r1)]) * span, span);
      return true;
    });
  } else {
    ApplyRowOrder(b, r1, from, span, perm);
  }
}

void CreateBaseFromColumns(BaseFileObj& source, std::string_view name, int32_t c1, int32_t c2) {
  if (!source.format || !IsFormatColumnRange(*source.format, c1, c2))
    return SetCurrentErrorNumberText(73, "\"" + source.dataFileName + "\"");
  IArrayObj widths;
  InitIArray(widths, c2 - c1 + 1);
  for (int32_t c = c1; c <= c2; ++c) PushIArray(widths, source.format->columns[static_cast<size_t>(c)].width);
  BaseFileObj created;
  CreateBase(created, name, "", widths);
  DoneIArray(widths);
  CollectErrors(name);
}

void CreateBaseFromList(std::string_view name, std::string_view formatName, const IArrayObj& widths) {
  BaseFileObj created;
  CreateBase(created, name, formatName, widths);
  CollectErrors(name);
}

void RenameBase(std::string_view oldName, std::string_view newName) {
  const std::string from = EnsureBsfExtension(oldName);
  const std::string to = EnsureBsfExtension(newName);
  BaseFileObj* closed = nullptr;
  StatusRecord status{};
  if (CurrentBase && CurrentBase->open && TextToUpper(from) == TextToUpper(CurrentBase->dataFileName)) {
    closed = CurrentBase;
    if (closed->status) status = GetStatusRecord(*closed->status);
    CloseBase(*closed);
  }
  IoErrorCode = 0;
  std::string failure = RenameDiskFile(from, to);
  const bool renamed = failure.empty();
  IoErrorCode = 0;
  FlushCurrentError();
  if (renamed) {
    // The format goes first, so that the base can open under its new name.
    const std::string fmtFrom = ApplyFileExtension(from, "FMT", true);
    if (platform::FileExists(fmtFrom)) failure = RenameDiskFile(fmtFrom, ApplyFileExtension(to, "FMT", true));
    IoErrorCode = 0;
  }
  if (closed) {
    OpenBase(*closed, renamed ? to : from);
    if (closed->status) SetStatusRecord(*closed->status, status);
    if (closed->open) ClampBaseStatus(*closed);
  }
  if (!failure.empty()) PushErrorText(failure);
  CollectErrors("");
}

}  // namespace kv
