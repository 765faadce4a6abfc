/*
 * Moves the records of a table into a rebuild and puts the rebuilt table back in use. Callers that
 * alter records loop over RecordChunks and write their own output, while unchanged ranges go
 * through CopyRecords. A stop or a failure ends both ways with false, and SetRebuildWriteError
 * then tells a failed write from the other causes. ReloadCurrentTable comes last, once the rebuild
 * is committed.
 */
#include "qdw/commands/TableRebuild.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/RecordFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/StatusObjects.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {
constexpr int64_t kRebuildChunkBytes = 4 << 20;
}

RecordChunks::RecordChunks(BaseFileObj& t, int32_t first, int32_t last)
    : table_(t), size_(t.format ? t.format->recordSize : 1), next_(first), last_(last) {
  // With 100-byte records a chunk holds 4194304 / 100 = 41943 of them; a record larger than the
  // chunk size still gets room for one.
  capacity_ = static_cast<int32_t>(std::max<int64_t>(1, kRebuildChunkBytes / size_));
  if (last_ - first + 1 < capacity_) capacity_ = std::max(1, last_ - first + 1);
  buffer_ = new char[static_cast<size_t>(capacity_) * static_cast<size_t>(size_)];
}

RecordChunks::~RecordChunks() { delete[] buffer_; }

// False means finished, stopped or failed alike, so a caller must ask Failed() before it commits
// what it wrote.
bool RecordChunks::Next() {
  if (failed_ || next_ > last_) return false;
  if (StoppedByUser()) {
    failed_ = true;
    return false;
  }
  start_ = next_;
  count_ = std::min(capacity_, last_ - next_ + 1);
  if (!table_.file.Seek(next_) || !table_.file.Read(buffer_, static_cast<size_t>(count_))) {
    RecordedIoError = table_.file.TakeIoResult();
    if (RecordedIoError == 0) RecordedIoError = platform::kIoReadError;
    failed_ = true;
    return false;
  }
  next_ += count_;
  return true;
}

bool CopyRecords(BaseFileObj& t, int32_t first, int32_t last, TableRebuild& out) {
  if (t.format && t.file.IsOpen() && out.RecordSize() == t.format->recordSize) {
    // Records of the same size need not pass through here: the kernel copies them, in
    // runs between which the user can stop.
    const int32_t run = static_cast<int32_t>(std::max<int64_t>(1, (kRebuildChunkBytes * 16) / out.RecordSize()));
    // An empty range (first above last) copies nothing and succeeds.
    for (int64_t at = first; at <= last;) {
      if (StoppedByUser()) return false;
      const auto n = static_cast<int32_t>(std::min<int64_t>(run, last - at + 1));
      if (!out.CopyRecords(t.file, at, n)) return false;
      at += n;
    }
    return true;
  }
  RecordChunks in(t, first, last);
  while (in.Next())
    if (!out.Write(in.Record(0), in.Count())) return false;
  return !in.Failed();
}

bool SetRebuildWriteError(const TableRebuild& out) {
  // A copy whose source ran short failed at reading, not at writing.
  if (out.IoResult() == 0 || out.IoResult() == platform::kIoReadError) return false;
  RecordedIoError = 0;
  if (!IsRunErrorSet()) SetRunWriteError(out.FailedFile(), out.IoResult());
  return true;
}

void ReloadCurrentTable() {
  if (!CurrentTable) return;
  BaseFileObj& t = *CurrentTable;
  qdFileStatusObj saved{};
  const bool hadStatus = t.status != nullptr;
  if (hadStatus) saved = *t.status;
  // Name and status are copied out first because reopening may replace the object that t refers
  // to.
  const std::string name = t.dataFileName;
  ReopenCurrentTable(name);
  if (hadStatus && CurrentTable && CurrentTable->status) {
    *CurrentTable->status = saved;
    ClampFileStatus(*CurrentTable);
  }
}

}  // namespace qdw
