/*
 * Turns a mask row into a list of conditions and copies the rows that meet them into another
 * table. BuildMaskList makes the list once, MatchMaskRecord tests it against one record after
 * another, and SelectByMask and ExtractColumns read the current table in chunks and write through
 * a TableRebuild. Commit is reached only when the reads and writes before it succeeded. If the
 * output is the current table itself, it is reloaded at the end.
 */
#include "qdw/commands/MaskSelect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableRebuild.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

std::string UpperTrimmed(std::string_view s) { return UpcaseCyrText(std::string(TrimView(s))); }

// The buffer gets its full record size first, because the read fills it through a bare pointer. A
// failure has become the run error by the time false is returned.
bool ReadRow(BaseFileObj& t, int32_t row, std::vector<char>& record) {
  record.assign(static_cast<size_t>(t.format->recordSize), ' ');
  if (ReadTableRecord(t, row, record.data())) return true;
  MoveErrorsToRunError("");
  return false;
}

}  // namespace

// Blank cells set no condition. Texts are copied to their own column's place in `storage`, so they
// cannot overlap and the mask record may go afterwards; `storage` must stay alive and unchanged as
// long as the list is used.
void BuildMaskList(std::vector<MaskItem>& list, std::vector<char>& storage, const BaseFileObj& t, const char* mask) {
  list.clear();
  storage.assign(static_cast<size_t>(t.format->recordSize), ' ');
  for (int32_t c = 1; c <= t.format->columnCount; ++c) {
    const std::string_view cell = RecordFieldView(t, mask, c);
    const std::string_view text = TrimView(cell);
    if (text.empty()) continue;
    MaskItem item;
    item.column = c;
    // Cells that begin with one of these three pairs set no condition.
    if (text.size() >= 2 && (text.substr(0, 2) == "==" || text.substr(0, 2) == "=>" || text.substr(0, 2) == ">>"))
      continue;
    // Tried in this order, the longer operators first: otherwise ">=10" would be taken as ">"
    // followed by "=10", and "<>5" as "<" followed by ">5".
    static constexpr struct {
      const char* op;
      int32_t kind;
    } kOperators[] = {{">=", kMaskAtLeast}, {"<=", kMaskAtMost}, {"<>", kMaskNotEqual},
                      {"<", kMaskBelow},    {"=", kMaskEqual},    {">", kMaskAbove}};
    bool comparison = false;
    // A single character, even "<", is searched for as text.
    if (text.size() >= 2) {
      for (const auto& o : kOperators) {
        const std::string_view op = o.op;
        if (text.substr(0, op.size()) != op) continue;
        comparison = true;
        // An operator without a number after it, as in "=abc", yields no condition; `comparison`
        // keeps it from being taken as a text to search for.
        if (CellNumber(text.substr(op.size()), item.number)) {
          item.kind = o.kind;
          list.push_back(item);
        }
        break;
      }
    }
    if (comparison) continue;
    const ColumnEntry& e = t.format->columns[static_cast<size_t>(c)];
    char* place = storage.data() + e.offset;
    // The whole cell is kept, with its blanks and its case, since a pattern is compared place by
    // place. In a column of width 5, "A@1" matches "AB1" but not "AB12", because the blank in the
    // fourth place must match too.
    if (text.find('@') != std::string_view::npos) {
      std::memcpy(place, cell.data(), cell.size());
      item.kind = kMaskPattern;
      item.text = std::string_view(place, cell.size());
    } else {
      const std::string up = UpperTrimmed(text);
      std::memcpy(place, up.data(), up.size());
      item.kind = kMaskContains;
      item.text = std::string_view(place, up.size());
    }
    list.push_back(item);
  }
}

// Stops at the first item that decides the result. An empty list, from a blank mask row, matches
// each record under AND and none under OR; a type other than kMaskOr counts as AND.
bool MatchMaskRecord(const std::vector<MaskItem>& list, const BaseFileObj& t, const char* record, int type) {
  const bool isAnd = type != kMaskOr;
  for (const MaskItem& item : list) {
    const std::string_view cell = RecordFieldView(t, record, item.column);
    bool holds = false;
    if (item.kind == kMaskContains) {
      holds = UpperTrimmed(cell).find(item.text) != std::string::npos;
    } else if (item.kind == kMaskPattern) {
      holds = true;
      // Both texts are whole cells of the same column, so the index stays inside the cell.
      for (size_t i = 0; i < item.text.size() && holds; ++i)
        if (item.text[i] != '@' && item.text[i] != cell[i]) holds = false;
    } else {
      double x = 0;
      // A cell that is no number fails every comparison, "<>" included.
      if (CellNumber(cell, x)) {
        switch (item.kind) {
          case kMaskAtLeast: holds = x >= item.number; break;
          case kMaskAtMost: holds = x <= item.number; break;
          case kMaskNotEqual: holds = x != item.number; break;
          case kMaskBelow: holds = x < item.number; break;
          case kMaskEqual: holds = x == item.number; break;
          default: holds = x > item.number; break;
        }
      }
    }
    if (isAnd && !holds) return false;
    if (!isAnd && holds) return true;
  }
  return isAnd;
}

void SelectByMask(std::string_view output, int32_t invert, int32_t twoMasks, int type, int32_t maskRow) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  if (maskRow < 1 || maskRow > t->rowCount) return SetRunErrorNumber(25);
  if (twoMasks && maskRow + 1 > t->rowCount) return SetRunErrorWithText(25, "2 mask");
  std::vector<char> row1, row2, store1, store2;
  std::vector<MaskItem> mask1, mask2;
  if (!ReadRow(*t, maskRow, row1)) return;
  BuildMaskList(mask1, store1, *t, row1.data());
  if (twoMasks) {
    if (!ReadRow(*t, maskRow + 1, row2)) return;
    BuildMaskList(mask2, store2, *t, row2.data());
  }
  const std::string outName = AddBsfExtension(TrimBlanks(output));
  const int32_t size = t->format->recordSize;
  IArrayObj widths;
  IArrayObjInit(widths, kMaxColumns + 1);
  for (int32_t c = 1; c <= t->format->columnCount; ++c) IArrayObjPush(widths, t->format->columns[static_cast<size_t>(c)].width);
  BaseFormatObj format;
  BuildFormatFromWidths(format, widths, "");
  IArrayObjDone(widths);

  TableRebuild out;
  // The blank record is record 0, which stands ahead of row 1.
  bool ok = out.Begin(outName, size, &format) && out.WriteBlank(1);
  FreeFormatRects(format);
  std::vector<char> selected;
  int64_t count = 0;
  {
    RecordChunks in(*t, 1, t->rowCount);
    while (ok && in.Next()) {
      selected.clear();
      for (int32_t i = 0; i < in.Count(); ++i) {
        const int32_t row = in.StartRow() + i;
        const char* r = in.Record(i);
        bool take;
        // Mask rows are copied without a test, at their own place among the others, so the output
        // can be selected from again.
        if (row == maskRow || (twoMasks && row == maskRow + 1)) {
          take = true;
        } else if (!twoMasks) {
          // Comparing with `invert` turns the answer round when it is set.
          take = MatchMaskRecord(mask1, *t, r, type) != (invert != 0);
        } else if (!invert) {
          take = MatchMaskRecord(mask1, *t, r, type) && MatchMaskRecord(mask2, *t, r, type);
        } else {
          // The first mask picks the rows to drop and the second names the exceptions that stay.
          // This is not the opposite of the case above: a row matching both masks is taken either
          // way.
          take = !MatchMaskRecord(mask1, *t, r, type) || MatchMaskRecord(mask2, *t, r, type);
        }
        if (take) {
          selected.insert(selected.end(), r, r + size);
          ++count;
        }
      }
      ReportWindowCaption(CaptionText(20) + " " + std::to_string(in.StartRow()) + " " + CaptionText(1) + " " +
                          std::to_string(count));
      // Multiplied in 64 bits, since a start row from 21474837 on would overflow 32 bits. The
      // divisor is at least 1, as the mask row was found inside the table.
      ReportWindowProgressMain(static_cast<int>(int64_t{in.StartRow()} * 100 / t->rowCount));
      ok = out.Write(selected.data(), static_cast<int32_t>(selected.size() / static_cast<size_t>(size)));
    }
    ok = ok && !in.Failed() && out.Commit();
  }
  if (!ok) {
    if (SetRebuildWriteError(out)) return;
    RecordedIoError = 0;
    return SetRunErrorWithText(8, CaptionText(20));
  }
  if (IsSameFileName(t->dataFileName, outName)) ReloadCurrentTable();
}

// Copies columns under the numbers that the map row gives them. The output may exist already, in
// which case its own format decides the widths and the number of columns.
void ExtractColumns(std::string_view output, int32_t filter, int32_t mapRow) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  if (mapRow < 1 || mapRow > t->rowCount) return SetRunErrorNumber(25);
  if (filter && mapRow + 1 > t->rowCount) return SetRunErrorWithText(25, " 2");
  std::vector<char> mapRecord, maskRecord, store;
  std::vector<MaskItem> mask;
  if (!ReadRow(*t, mapRow, mapRecord)) return;
  if (filter) {
    if (!ReadRow(*t, mapRow + 1, maskRecord)) return;
    BuildMaskList(mask, store, *t, maskRecord.data());
  }
  std::vector<std::pair<int32_t, int32_t>> pairs;  // source column, output column
  int32_t widest = 0;
  for (int32_t c = 1; c <= t->format->columnCount; ++c) {
    double x = 0;
    // Only whole numbers from 1 to kMaxColumns count; a blank, a text or 2.5 leaves the column
    // out. The range is tested before the casts, so these cannot overflow.
    if (CellNumber(RecordFieldView(*t, mapRecord.data(), c), x) && x >= 1 && x <= kMaxColumns && x == static_cast<int32_t>(x)) {
      pairs.emplace_back(c, static_cast<int32_t>(x));
      widest = std::max(widest, static_cast<int32_t>(x));
    }
  }
  const std::string outName = AddBsfExtension(TrimBlanks(output));

  BaseFileObj existing;
  BaseFormatObj format;
  const bool exists = IsFilePresent(outName);
  if (exists) {
    OpenTableFile(existing, outName);
    MoveErrorsToRunError(outName);
    if (IsRunErrorSet()) return;
    CopyFormat(format, *existing.format);
  } else {
    // Output columns that no source names get width 3. If column 1 maps to 2 and column 4 to 5,
    // the output has five columns: 2 and 5 take their sources' widths, and 1, 3 and 4 are 3 wide.
    std::vector<int32_t> w(static_cast<size_t>(std::max(widest, 1)), 3);
    for (auto [a, n] : pairs) w[static_cast<size_t>(n - 1)] = t->format->columns[static_cast<size_t>(a)].width;
    IArrayObj widths;
    IArrayObjInit(widths, kMaxColumns + 1);
    for (int32_t x : w) IArrayObjPush(widths, x);
    BuildFormatFromWidths(format, widths, "");
    IArrayObjDone(widths);
    MoveErrorsToRunError(outName);
    if (IsRunErrorSet()) return FreeFormatRects(format);
  }
  const int32_t size = format.recordSize;
  TableRebuild out;
  // An existing output keeps its rows and format; the new rows follow its last row.
  bool ok = out.Begin(outName, size, exists ? nullptr : &format, exists ? &existing.file : nullptr);
  // Copying from record 0 brings along the record ahead of row 1, which a new table gets as a
  // blank.
  ok = ok && (exists ? CopyRecords(existing, 0, existing.rowCount, out) : out.WriteBlank(1));
  std::vector<char> chunk;
  int64_t written = 0;
  {
    RecordChunks in(*t, 1, t->rowCount);
    while (ok && in.Next()) {
      chunk.clear();
      for (int32_t i = 0; i < in.Count(); ++i) {
        const char* r = in.Record(i);
        // Each row is treated alike, the map row and mask row included: without a filter they are
        // copied as well.
        if (filter && !MatchMaskRecord(mask, *t, r, kMaskAnd)) continue;
        const size_t at = chunk.size();
        // Filled with blanks, so output columns without a source stay empty.
        chunk.resize(at + static_cast<size_t>(size), ' ');
        for (auto [a, n] : pairs) {
          // An existing output may have fewer columns than the map asks for: number 9 goes to
          // column 6 of a table of six.
          const int32_t target = std::clamp(n, 1, format.columnCount);
          const ColumnEntry& from = t->format->columns[static_cast<size_t>(a)];
          const ColumnEntry& to = format.columns[static_cast<size_t>(target)];
          // Cleared first, so that when two sources share a target, the later one leaves no rest
          // of the earlier. The copy is by characters from the left: a cell 8 wide keeps its first
          // 5 in a column 5 wide.
          std::memset(chunk.data() + at + to.offset, ' ', to.width);
          std::memcpy(chunk.data() + at + to.offset, r + from.offset, std::min(from.width, to.width));
        }
        ++written;
      }
      ok = out.Write(chunk.data(), static_cast<int32_t>(chunk.size() / static_cast<size_t>(size)));
    }
    if (in.Failed()) ok = false;
  }
  // A new table in which no row was selected gets one blank row.
  if (ok && !exists && written == 0) ok = out.WriteBlank(1);
  ok = ok && out.Commit();
  FreeFormatRects(format);
  // Closed only after Commit, because the rebuild was given its file in Begin; success and failure
  // both pass here.
  if (existing.open) CloseTableFile(existing);
  if (!ok) {
    if (SetRebuildWriteError(out)) return;
    RecordedIoError = 0;
    return SetRunErrorNumber(8);
  }
  // The current table as its own output: its rows now follow it once more.
  if (IsSameFileName(outName, t->dataFileName)) ReloadCurrentTable();
}

}  // namespace qdw
