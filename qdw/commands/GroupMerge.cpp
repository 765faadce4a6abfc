/*
 * Folds runs of equal keys into single rows with sums, and merges several key-ordered tables into
 * one. Both commands read records in chunks and build the result through a TableRebuild, which
 * takes the old table's place only on Commit, so a return before that keeps the old table. Single
 * records pass through OutputChunk, which must be flushed before anything else is written to the
 * same rebuild, or rows land out of order. Failures end up as the run error, and neither command
 * starts while one is set.
 */
#include "qdw/commands/GroupMerge.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/DecimalText.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableRebuild.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

constexpr int32_t kMaxMergeInputs = 10;

// Output records gathered into large writes.
class OutputChunk {
 public:
  // A buffer holds about 1 MB: records of 100 bytes give 10485 slots, and a record longer than 1
  // MB still gets one. Nothing is written on destruction, so the last records need a Flush by the
  // owner.
  OutputChunk(TableRebuild& out, int32_t size) : out_(out), size_(size) {
    capacity_ = std::max(1, (1 << 20) / size);
    buffer_.resize(static_cast<size_t>(capacity_) * static_cast<size_t>(size));
  }
  // The slot may still hold an older record, so the caller has to fill all of its bytes, and must
  // do so before a later call writes the buffer out.
  char* Next() {
    if (count_ == capacity_) Flush();
    return buffer_.data() + static_cast<size_t>(count_++) * static_cast<size_t>(size_);
  }
  bool Flush() {
    const bool ok = out_.Write(buffer_.data(), count_);
    count_ = 0;
    return ok;
  }

 private:
  TableRebuild& out_;
  int32_t size_, capacity_, count_ = 0;
  std::vector<char> buffer_;
};

}  // namespace

void GroupRows(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key, int32_t s1, int32_t s2, int32_t truncate) {
  if (IsRunErrorSet()) return;
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  // The pair 1, 0 stands for no summed columns. It is also chosen when the key lies inside s1..s2,
  // since a sum written there would overwrite the key.
  if (s1 == 0 || s2 < s1 || (key >= s1 && key <= s2)) s1 = 1, s2 = 0;
  s2 = std::min(s2, t->format->columnCount);
  s1 = std::max(s1, 1);
  if (key < 1 || key > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(key));
  const int32_t size = t->format->recordSize;
  const size_t sums = static_cast<size_t>(std::max(0, s2 - s1 + 1));
  std::vector<platform::DecimalTotal> sum(sums);
  std::vector<char> last(static_cast<size_t>(size));
  std::string previous;
  bool haveRun = false;
  int32_t produced = 0;

  // Taken before the cells are read and compared again before Commit; a changed count means that
  // the result is dropped.
  const int64_t reads = MarkedCellReads();
  TableRebuild out;
  bool ok = out.Begin(t->dataFileName, size, nullptr, &t->file) && CopyRecords(*t, 0, r1 - 1, out);
  OutputChunk chunk(out, size);
  // Writes one result: the run's last row with the totals put over its summed columns. With r1 = 5
  // the first result is row 5 and the second row 6, which is the row number passed to
  // PutNumberField.
  auto emit = [&]() {
    char* r = chunk.Next();
    std::memcpy(r, last.data(), static_cast<size_t>(size));
    PutRecordField(*t, r, key, previous);
    ++produced;
    for (size_t i = 0; i < sums; ++i) PutNumberField(*t, r, s1 + static_cast<int32_t>(i), sum[i].Value(), r1 + produced - 1);
  };
  {
    RecordChunks in(*t, r1, r2);
    while (ok && in.Next()) {
      ReportWindowProgressMain(static_cast<int>(int64_t{in.StartRow() - r1} * 100 / (r2 - r1 + 1)));
      for (int32_t i = 0; i < in.Count(); ++i) {
        const char* rec = in.Record(i);
        // The whole cell: keys that differ only far to the right are still two keys.
        const std::string_view k = RecordFieldView(*t, rec, key);
        // A changed key closes the run before the present row is added to the totals. Rows A 1, A
        // 2, B 5 give A 3 here when B is reached, and B 5 comes from the emit after the loop.
        if (haveRun && k != previous) {
          emit();
          for (platform::DecimalTotal& x : sum) x.Clear();
        }
        for (size_t j = 0; j < sums; ++j) {
          double x = 0;
          if (CellNumber(RecordFieldView(*t, rec, s1 + static_cast<int32_t>(j)), x)) sum[j].Add(x);
        }
        std::memcpy(last.data(), rec, static_cast<size_t>(size));
        if (!haveRun || k != previous) previous.assign(k);
        haveRun = true;
      }
    }
    if (in.Failed()) {
      ok = false;
      RecordedIoError = 0;
      SetRunErrorWithText(34, "\"" + t->dataFileName + "\"");
    }
  }
  if (ok && haveRun) emit();
  ok = ok && chunk.Flush();
  // With truncate set nothing more is copied, so the rows below r2 go as well as the freed ones.
  if (ok && !truncate) {
    // The rows freed inside the block keep their other columns.
    RecordChunks in(*t, r1 + produced, r2);
    while (ok && in.Next()) {
      for (int32_t i = 0; i < in.Count(); ++i) {
        char* r = chunk.Next();
        std::memcpy(r, in.Record(i), static_cast<size_t>(size));
        for (int32_t c = c1; c <= c2; ++c) PutRecordField(*t, r, c, "");
      }
    }
    // The chunk is flushed before CopyRecords writes straight to out, so that the rows below r2
    // follow the blanked ones.
    ok = !in.Failed() && chunk.Flush() && CopyRecords(*t, r2 + 1, t->rowCount, out);
  }
  // Sums of "*" cells are none: the table stays, and the line says why.
  if (ok && MarkedCellReads() != reads) return;
  ok = ok && out.Commit();
  if (!ok) {
    if (!SetRebuildWriteError(out) && !IsRunErrorSet())
      SetRunErrorWithText(8, CaptionText(15) + " \"" + t->dataFileName + "\"");
    RecordedIoError = 0;
    return;
  }
  ReloadCurrentTable();
}

void MergeTables(std::string_view list, int32_t key, int32_t nameColumn, int32_t lastRow, int32_t firstRow) {
  if (IsRunErrorSet()) return;
  const std::string listName = AddBsfExtension(TrimBlanks(list));
  std::vector<std::string> names;
  {
    BaseFileObj l;
    OpenTableFile(l, listName, platform::TableOpening::ToRead);
    MoveErrorsToRunError(listName);
    if (IsRunErrorSet()) return;
    // The count is made in 64 bits so that extreme row numbers cannot overflow. Rows 3 to 12 make
    // 10 and pass; 3 to 13 make 11 and stop with error 35.
    if (int64_t{lastRow} - firstRow + 1 > kMaxMergeInputs) {
      CloseTableFile(l);
      return SetRunErrorNumber(35);
    }
    char record[kRecordBufferSize];
    for (int32_t r = firstRow; r <= lastRow; ++r) {
      if (r < 1 || r > l.rowCount || !ReadTableRecord(l, r, record)) {
        ClearErrorState();
        SetRunErrorWithText(34, "\"" + listName + "\"");
        // Leaves only the loop, so that the list table is still closed before the error ends the
        // command.
        break;
      }
      names.push_back(AddBsfExtension(TrimBlanks(GetRecordField(l, record, nameColumn))));
    }
    CloseTableFile(l);
    if (IsRunErrorSet()) return;
  }
  if (names.empty()) return SetRunErrorWithText(35, "0");

  struct Input {
    BaseFileObj table;
    std::unique_ptr<RecordChunks> chunks;
    int32_t index = 0;
    bool done = true;
  };
  std::vector<std::unique_ptr<Input>> inputs;
  int64_t total = 0;
  for (const std::string& n : names) {
    auto in = std::make_unique<Input>();
    OpenTableFile(in->table, n, platform::TableOpening::ToRead);
    MoveErrorsToRunError(n + " zip");
    if (IsRunErrorSet()) return;
    // One record size serves for copying rows from every input, so a differing format has to stop
    // the merge here.
    if (!inputs.empty() && !SameTableFormat(*in->table.format, *inputs[0]->table.format))
      return SetRunErrorWithText(33, "\"" + n + "\"");
    in->chunks = std::make_unique<RecordChunks>(in->table, 1, in->table.rowCount);
    // Loads the first chunk; a table without rows is done at once and takes no part in the choice
    // below.
    in->done = !in->chunks->Next();
    if (in->chunks->Failed()) return SetRunErrorWithText(34, "\"" + n + "\"");
    total += in->table.rowCount;
    inputs.push_back(std::move(in));
  }
  const BaseFileObj& first = inputs[0]->table;
  if (key < 1 || key > first.format->columnCount) return SetRunErrorWithText(30, std::to_string(key));
  IArrayObj widths;
  IArrayObjInit(widths, kMaxColumns + 1);
  for (int32_t c = 1; c <= first.format->columnCount; ++c) IArrayObjPush(widths, first.format->columns[static_cast<size_t>(c)].width);
  BaseFormatObj format;
  BuildFormatFromWidths(format, widths, "");
  IArrayObjDone(widths);
  const int32_t size = format.recordSize;

  // The result replaces the list table only when it is complete.
  TableRebuild out;
  // The blank written here is record 0, which stands before row 1.
  bool ok = out.Begin(listName, size, &format) && out.WriteBlank(1);
  FreeFormatRects(format);
  OutputChunk chunk(out, size);
  for (int64_t placed = 0; ok && placed < total; ++placed) {
    Input* best = nullptr;
    std::string_view bestKey;
    for (auto& in : inputs) {
      if (in->done) continue;
      const std::string_view k = RecordFieldView(in->table, in->chunks->Record(in->index), key);
      // The strict comparison lets the table named earlier in the list win equal keys. With the
      // keys B, A, A waiting, the second table gives the next row.
      if (!best || CompareTexts(k, bestKey) < 0) best = in.get(), bestKey = k;
    }
    if (!best) {
      SetRunErrorWithText(8, CaptionText(14));
      ok = false;
      break;
    }
    // The row is copied before the input moves on, because reading the next chunk may replace the
    // memory the record lies in.
    std::memcpy(chunk.Next(), best->chunks->Record(best->index), static_cast<size_t>(size));
    if (++best->index == best->chunks->Count()) {
      best->index = 0;
      best->done = !best->chunks->Next();
      if (best->chunks->Failed()) {
        SetRunErrorWithText(34, "\"" + best->table.dataFileName + "\"");
        ok = false;
      }
    }
    if (placed % 100000 == 0) ReportWindowCaption(CaptionText(14) + ".." + std::to_string(placed + 1));
  }
  // When no input has rows, the result still gets one blank row after record 0.
  if (ok && total == 0) ok = out.WriteBlank(1);
  ok = ok && chunk.Flush() && out.Commit();
  for (auto& in : inputs) {
    in->chunks.reset();
    CloseTableFile(in->table);
  }
  ClearErrorState();
  if (!ok) {
    if (!SetRebuildWriteError(out) && !IsRunErrorSet())
      SetRunErrorWithText(8, CaptionText(14) + " " + std::to_string(out.IoResult()));
    RecordedIoError = 0;
    return;
  }
  if (CurrentTable && CurrentTable->open && IsSameFileName(CurrentTable->dataFileName, listName)) ReloadCurrentTable();
}

}  // namespace qdw
