#pragma once
// The pass that every block operation runs: rows r1..r2 of a base, a block of records at
// a time through its block buffer, each block written back once when the work changed it.
// Internal to the block operations.
#include <cmath>
#include <cstdint>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/bases/KvBaseFile.h"

namespace kv {

inline void ReportBaseProgress(int64_t done, int64_t total) {
  if (BaseProgressHook && total > 0)
    BaseProgressHook(static_cast<int32_t>(std::nearbyint(static_cast<double>(done) * 100.0 / static_cast<double>(total))));
}

// `work(record, row)` returns false to end the pass early; `before(firstRow)` runs before
// each block. Stops at the first I/O failure, which stays in IoErrorCode.
// A block written back puts back only what the work changed in it (WriteBlockWalk,
// platform/TableFiles.h): what another program wrote into the same rows meanwhile stays.
template <class Work, class Before>
void RunBasePass(BaseFileObj& base, int32_t r1, int32_t r2, bool writes, Work&& work, Before&& before,
                 uint8_t direction = 1) {
  StartBasePass(base, r1, r2 - r1 + 1, direction);
  if (!base.blockBuffer) return;
  TFileBufObj& buf = *base.blockBuffer;
  bool going = true;
  while (going) {
    ReadFileBufBlock(buf, base.file);
    if (buf.done || IoErrorCode != 0) break;
    before(buf.blockStart);
    for (int32_t i = 0; i < buf.blockCount; ++i) {
      if (!work(FileBufRecord(buf, i), buf.blockStart + i)) {
        going = false;
        break;
      }
    }
    if (writes) {
      WriteFileBufBlock(buf, base.file);
      if (IoErrorCode != 0) break;
    }
  }
  EndBasePass(base);
  SayMarkedNumbers();
}

template <class Work>
void RunBasePass(BaseFileObj& base, int32_t r1, int32_t r2, bool writes, Work&& work) {
  RunBasePass(base, r1, r2, writes, work,
              [&](int32_t first) { ReportBaseProgress(first - r1, static_cast<int64_t>(r2) - r1 + 1); });
}

// Errors 76 (no current base) and 77 (not a block of it); true when the block is good.
bool CheckCurrentBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// The same before cells are written, and error 161 when the base's files are no longer
// the ones it opened (BaseStillOurs, KvBaseFile.h).
bool CheckBlockToWrite(int32_t r1, int32_t c1, int32_t r2, int32_t c2);

}  // namespace kv
