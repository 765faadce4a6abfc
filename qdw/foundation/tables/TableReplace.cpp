#include "qdw/foundation/tables/TableReplace.h"

#include <algorithm>
#include <vector>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {
constexpr int64_t kChunkBytes = 4 << 20;
}

bool TableRebuild::Begin(const std::string& dataFileName, int32_t recordSize, const BaseFormatObj* format,
                         const platform::RecordFile* rewriting) {
  recordSize_ = recordSize;
  newFormat_ = format != nullptr;
  // Held while it is written (held_): another program's holder follows the new files.
  // The same file open under another name (a second link) is no leave to replace it.
  if (rewriting && rewriting->IsOpen() && rewriting->NativePath() == platform::ResolvePath(dataFileName)) {
    data_.AsTableRewrite();
    format_.AsTableRewrite();
  }
  if (newFormat_) {
    fmtName_ = MakeFmtName(dataFileName);
    if (!format_.Begin(fmtName_) || !format_.Write(FormatFileText(*format))) return Fail(format_, fmtName_);
  }
  dataName_ = dataFileName;
  if (!data_.Begin(dataFileName)) return Fail(data_, dataName_);
  if (held_.Open(dataFileName, platform::RecordFile::Mode::ReadWrite) && !held_.HoldWrites()) {
    io_ = held_.TakeIoResult();
    failedFile_ = dataName_;
    data_.Abort();
    format_.Abort();
    return false;
  }
  return true;
}

bool TableRebuild::Fail(const platform::ReplaceFile& file, const std::string& name) {
  io_ = file.IoResult();
  failedFile_ = name;
  NameHeldTable();
  return false;
}

void TableRebuild::NameHeldTable() {
  // A format refused for records of another name (NAME.DAT) names the file held.
  // Asked of the error behind the result, which making one would overwrite.
  if (platform::IoResultErrno(io_) != platform::kErrOpenElsewhere) return;
  if (const std::string held = platform::TableOpenElsewhere(platform::ResolvePath(failedFile_)); !held.empty())
    failedFile_ = platform::NativeToSuiteName(held);
}

bool TableRebuild::Write(const char* records, int32_t count) {
  if (io_ != 0) return false;
  if (count > 0 && !data_.Write(records, static_cast<size_t>(count) * static_cast<size_t>(recordSize_)))
    return Fail(data_, dataName_);
  return true;
}

bool TableRebuild::CopyRecords(const platform::RecordFile& file, int64_t first, int32_t count) {
  if (io_ != 0) return false;
  const int64_t size = recordSize_;
  if (count > 0 && !data_.CopyFrom(file.NativeHandle(), first * size, count * size)) return Fail(data_, dataName_);
  return true;
}

bool TableRebuild::WriteBlank(int32_t count) {
  const int32_t per = static_cast<int32_t>(kChunkBytes / recordSize_) + 1;
  std::vector<char> blank(static_cast<size_t>(std::min(count, per)) * static_cast<size_t>(recordSize_), ' ');
  while (count > 0 && io_ == 0) {
    const int32_t n = std::min(count, per);
    Write(blank.data(), n);
    count -= n;
  }
  return io_ == 0;
}

bool TableRebuild::Commit() {
  if (io_ != 0) return false;
  if (newFormat_) {
    // Format and records go in place as one step: a kill between leaves neither half.
    std::string failed;
    if ((io_ = platform::CommitPair(format_, data_, failed)) != 0) {
      failedFile_ = failed == format_.Target() ? fmtName_ : dataName_;
      NameHeldTable();
      return false;
    }
  } else if (!data_.Commit()) {
    return Fail(data_, dataName_);
  }
  // The writers that waited find the new file in the old one's place.
  if (held_.IsOpen()) held_.Close();
  return true;
}

}  // namespace qdw
