#pragma once
// Rewriting a table whole. The new records, and the new format when it changes, are
// written beside the table's files and take their names only when both are complete:
// a failed write (a full disk, a read-only folder) leaves the table and its format as
// they were. From Begin until the new files stand, no other program writes the old
// ones (a write there would be lost with them); whoever holds the table learns of the
// new files by their change marks.
#include <cstdint>
#include <string>

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace qdw {

struct BaseFormatObj;

class TableRebuild {
 public:
  // `format` null keeps the table's format file; records then keep their size.
  // `rewriting`: the table's own open file when the rebuild carries its rows over (rows
  // inserted or deleted, columns changed, rows added after its own). Only such a rewrite,
  // of the table under the very name it was opened by, replaces a table another program
  // holds too (that holder follows it); a new table over the name never does.
  bool Begin(const std::string& dataFileName, int32_t recordSize, const BaseFormatObj* format,
             const platform::RecordFile* rewriting = nullptr);
  bool Write(const char* records, int32_t count);
  bool WriteBlank(int32_t count);
  // Records first.. (counted from 0) of an open record file of the same record size,
  // copied without passing through here where the file system can.
  bool CopyRecords(const platform::RecordFile& file, int64_t first, int32_t count);
  // A new format and the records take their names as one step (platform::CommitPair).
  bool Commit();
  int IoResult() const { return io_; }
  // The file whose write failed, the format or the records, once IoResult is set.
  const std::string& FailedFile() const { return failedFile_; }
  int32_t RecordSize() const { return recordSize_; }

 private:
  platform::ReplaceFile data_, format_;
  platform::RecordFile held_;  // the table's file as it stands, held while it is rewritten
  bool Fail(const platform::ReplaceFile& file, const std::string& name);
  void NameHeldTable();
  std::string fmtName_, dataName_, failedFile_;
  bool newFormat_ = false;
  int32_t recordSize_ = 0;
  int io_ = 0;
};

}  // namespace qdw
