#pragma once
// GIF pixel coding: the variable-length-code LZW stream (a minimum code size byte, codes
// packed low bit first into sub-blocks of at most 255 bytes, a zero-length block).
// One decoder; two encoders, the table-driven LZW one and a run-length one that writes
// a valid LZW stream without a string table.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

#include "kv/graphics/GIFBase.h"

namespace kv {

using TGIFWarn = std::function<void(const std::string& message)>;

// Fills width x height bytes of `data` (row order; interlaced streams are put in their
// rows) from the coded stream at `in`. Pixels the stream does not reach keep what
// `data` held. The stream is left after the frame's zero-length block. Damage that
// can be lived with is warned; a corrupt string table throws GIFException. Returns the
// pixels the stream ended before (cut short or ended early): 0 for a whole frame, and for
// one whose stream holds no pixel and says so with its end code.
int64_t DecodeGIFPixels(GIFInput& in, uint8_t* data, int32_t width, int32_t height, bool interlaced,
                        const TGIFWarn& warn);
// The same, with the width x height bytes asked for only when the stream gives its first
// pixel: a frame whose stream holds none costs no memory. `allocate` may throw.
using TGIFPixelAllocator = std::function<uint8_t*()>;
int64_t DecodeGIFPixels(GIFInput& in, const TGIFPixelAllocator& allocate, int32_t width, int32_t height,
                        bool interlaced, const TGIFWarn& warn);

// Packs codes into sub-blocks: 255 data bytes make one block; the rest is written when
// the writer finishes.
class TGIFWriter {
 public:
  explicit TGIFWriter(GIFOutput& out) : out_(out) {}
  ~TGIFWriter() { Flush(); }
  TGIFWriter(const TGIFWriter&) = delete;
  TGIFWriter& operator=(const TGIFWriter&) = delete;
  void WriteByte(uint8_t b) {
    buffer_[count_++] = b;
    if (count_ == 256) Flush();
  }
  void Flush();

 private:
  GIFOutput& out_;
  uint8_t buffer_[256];
  int count_ = 1;  // byte 0 is the block length
};

class TGIFEncoder {
 public:
  virtual ~TGIFEncoder() = default;
  // Writes the minimum code size, the coded pixels (in interlace order when asked),
  // the end code and the zero-length block. A pixel not below `colors` throws
  // "Color not in color table".
  void RunEncoder(GIFOutput& out, int bitsPerPixel, int colors, const uint8_t* data, bool interlaced, int32_t height,
                  int32_t width);

 protected:
  virtual void PutCode(int code);
  virtual void ResetCodes();
  virtual void EncodeBody() = 0;
  // The next pixel in position order; false after the last.
  bool NextPixel(int& pixel);

  TGIFWriter* writer_ = nullptr;
  const uint8_t* data_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool interlaced_ = false;
  int colors_ = 0;
  int bitsPerCode_ = 0;
  int initialBits_ = 0;
  int maxCode_ = 0;
  int clearCode_ = 0;
  int endCode_ = 0;
  int baseCode_ = 0;
  uint32_t bucket_ = 0;
  int bucketBits_ = 0;
  bool clearFlag_ = false;
  // Positions: pixels left in the current run of them, the row and the interlace pass.
  int64_t runLeft_ = 0;
  int32_t row_ = 0;
  int pass_ = 0;
  const uint8_t* next_ = nullptr;
};

// The LZW string table: (prefix code << 8 | pixel) -> code, open addressing in 16384
// slots (at most 3838 strings live at once). A clear empties only the slots it used.
class THashTable {
 public:
  THashTable() { std::fill_n(slots_, kSize, kEmpty); }
  void Empty() {
    for (int i = 0; i < used_; ++i) slots_[taken_[i]] = kEmpty;
    used_ = 0;
  }
  // The code of `key`, or -1; `slot` is where the key goes when it is put.
  int Find(uint32_t key, uint32_t& slot) const {
    uint32_t h = (key * 2654435761u) >> (32 - kBits);
    for (;;) {
      const uint32_t s = slots_[h];
      if (s == kEmpty) break;
      if (s >> 12 == key) return static_cast<int>(s & 0xFFF);
      h = (h + 1) & (kSize - 1);
    }
    slot = h;
    return -1;
  }
  void Put(uint32_t slot, uint32_t key, int code) {
    slots_[slot] = key << 12 | static_cast<uint32_t>(code);
    taken_[used_++] = static_cast<uint16_t>(slot);
  }

 private:
  static constexpr int kBits = 14;
  static constexpr uint32_t kSize = 1u << kBits;
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  uint32_t slots_[kSize];
  uint16_t taken_[4096];
  int used_ = 0;
};

class TLZWEncoder : public TGIFEncoder {
 protected:
  void PutCode(int code) override;
  void ResetCodes() override;
  void EncodeBody() override;

 private:
  THashTable* table_ = nullptr;
  int nextFree_ = 0;
};

// Gives each pixel marked in `either` (one byte a pixel, non-zero where the pixel may
// hold its own value or `alternative`) the value that lets TLZWEncoder's current string
// go on longest, so the encoder, coding `data` afterwards, writes the fewest codes this
// greedy choice can. Unmarked pixels stay as they are.
void ChooseLZWPixels(uint8_t* data, const uint8_t* either, uint8_t alternative, int bitsPerPixel, int32_t width,
                     int32_t height, bool interlaced);

class TRLEEncoder : public TGIFEncoder {
 protected:
  void ResetCodes() override;
  void EncodeBody() override;

 private:
  void Plain(int code);
  void FlushFromClear(int count);
  void FlushRepeatOrClear(int count);
  void FlushWithTable(int count);
  void Flush(int count);
  int outBump_ = 0;
  int outBumpInit_ = 0;
  int outClear_ = 0;
  int outClearInit_ = 0;
  int outCount_ = 0;
  int runTableMax_ = 0;
  int runTablePixel_ = -1;
  int maxCodes_ = 0;
  int prefix_ = -1;
};

}  // namespace kv
