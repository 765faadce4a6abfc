#pragma once
// Rewriting a table whole. The new records, and the new format when it changes, are
// written beside the table's files and take their names only when both are complete:
// a failed write (a full disk included) leaves the table and its format as they were.
#include <cstdint>
#include <string>

#include "platform/ReplaceFile.h"

namespace qdw {

struct BaseFileObj;
struct BaseFormatObj;

class TableRebuild {
 public:
  // `format` null keeps the table's format file; records then keep their size.
  bool Begin(const std::string& dataFileName, int32_t recordSize, const BaseFormatObj* format);
  bool Write(const char* records, int32_t count);
  bool WriteBlank(int32_t count);
  // The record file first; the format's old text is put back when the records fail.
  bool Commit();
  int IoResult() const { return io_; }
  int32_t RecordSize() const { return recordSize_; }

 private:
  platform::ReplaceFile data_, format_;
  std::string fmtName_, oldFormatText_;
  bool newFormat_ = false;
  int32_t recordSize_ = 0;
  int io_ = 0;
};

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

// The current table opened again on its (replaced) files, its cursor, visible corner and
// block kept as far as they still lie in it.
void ReloadCurrentTable();

}  // namespace qdw
