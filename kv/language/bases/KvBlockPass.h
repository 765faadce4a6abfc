#pragma once
// The pass that every block operation runs: rows r1..r2 of a base, a block of records at
// a time through its block buffer, each block written back once when the work changed it.
// Internal to the block operations.
#include <cmath>
#include <cstdint>
#include <optional>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/bases/KvBaseFile.h"
#include "platform/TableFiles.h"

namespace kv {

inline void ReportBaseProgress(int64_t done, int64_t total) {
  if (BaseProgressHook && total > 0)
    BaseProgressHook(static_cast<int32_t>(std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total))));
}

// `work(record, row)` returns false to end the pass early; `before(firstRow)` runs before
// each block. A read or write of the base's file that fails ends the pass with error 34
// or 42, naming the file and the system's reason (IoErrorCode cleared), and false.
// A pass that writes holds the base from its first block to its last: a kill or a failed
// write leaves every row as it was before the pass.
template <class Work, class Before>
bool RunBasePass(BaseFileObj& base, int32_t r1, int32_t r2, bool writes, Work&& work, Before&& before,
                 uint8_t direction = 1) {
  std::optional<BaseWriteHold> hold;
  if (writes && !hold.emplace(base)) return false;
  // A pass that only reads reads the base at one moment.
  platform::TableReadHold reads;
  if (!writes && !HoldBaseReads(base, reads)) return false;
  StartBasePass(base, r1, r2 - r1 + 1, direction);
  if (!base.blockBuffer) return true;
  TFileBufObj& buf = *base.blockBuffer;
  bool going = true;
  int failed = 0;
  while (going) {
    ReadFileBufBlock(buf, base.file);
    if (IoErrorCode != 0) {
      failed = 34;
      break;
    }
    if (buf.done) break;
    before(buf.blockStart);
    for (int32_t i = 0; i < buf.blockCount; ++i) {
      if (!work(FileBufRecord(buf, i), buf.blockStart + i)) {
        going = false;
        break;
      }
    }
    if (writes) {
      WriteFileBufBlock(buf, base.file);
      if (IoErrorCode != 0) {
        failed = 42;
        break;
      }
    }
  }
  EndBasePass(base);
  if (failed != 0) {
    if (failed == 42) SetBaseWriteError(base.dataFileName, IoErrorCode);
    else SetBaseReadError(base.dataFileName, IoErrorCode);
    IoErrorCode = 0;
  }
  // Cells marked on the way are said unless the failure was (it stays the error).
  SayMarkedNumbers();
  return failed == 0;
}

template <class Work>
bool RunBasePass(BaseFileObj& base, int32_t r1, int32_t r2, bool writes, Work&& work) {
  return RunBasePass(base, r1, r2, writes, work,
              [&](int32_t first) { ReportBaseProgress(first - r1, static_cast<int64_t>(r2) - r1 + 1); });
}

// Errors 76 (no current base) and 77 (not a block of it); true when the block is good.
bool CheckCurrentBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// The same before cells are written, and error 161 when the base's files are no longer
// the ones it opened (BaseStillOurs, KvBaseFile.h).
bool CheckBlockToWrite(int32_t r1, int32_t c1, int32_t r2, int32_t c2);

}  // namespace kv
