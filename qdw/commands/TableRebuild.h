#pragma once
// Table rebuilds over a table's rows: reading them in chunks and copying them into a
// `TableRebuild`, and opening the current table again on its replaced files.
#include <cstdint>

#include "qdw/foundation/tables/TableReplace.h"

namespace qdw {

struct BaseFileObj;

// Reads records first..last of a table in large chunks, one read per chunk. False when
// a read failed.
class RecordChunks {
 public:
  RecordChunks(BaseFileObj& t, int32_t first, int32_t last);
  ~RecordChunks();
  RecordChunks(const RecordChunks&) = delete;
  RecordChunks& operator=(const RecordChunks&) = delete;
  bool Next();
  bool Failed() const { return failed_; }
  int32_t Count() const { return count_; }
  int32_t StartRow() const { return start_; }
  const char* Record(int32_t i) const { return buffer_ + static_cast<size_t>(i) * size_; }

 private:
  BaseFileObj& table_;
  char* buffer_ = nullptr;
  int32_t size_, capacity_, next_, last_, start_ = 0, count_ = 0;
  bool failed_ = false;
};

// Copies records first..last of the table unchanged into the rebuild.
bool CopyRecords(BaseFileObj& t, int32_t first, int32_t last, TableRebuild& out);

// A rebuild that failed at a write sets the run error: the file and the system's reason
// (WriteErrorText). False when it failed otherwise (a read, a stop), which the caller says.
bool SetRebuildWriteError(const TableRebuild& out);

// The current table opened again on its (replaced) files, its cursor, visible corner and
// block kept as far as they still lie in it.
void ReloadCurrentTable();

}  // namespace qdw
