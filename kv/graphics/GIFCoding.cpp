/*
 * Turns GIF LZW streams into colour indices and back. DecodeGIFPixels takes codes from CodeReader,
 * unwinds each string on a stack and pours it into the rows. Encoding starts at RunEncoder, which
 * writes the code size, lets the subclass's EncodeBody code the pixels and closes the stream. The
 * stream never states its code width, so the encoders must widen after exactly the code at which a
 * decoder does; much of the counting here serves that. ChooseLZWPixels replays TLZWEncoder's
 * table, so a change to that encoder's numbering or clearing must be made in ChooseLinear too.
 */
#include "kv/graphics/GIFCoding.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kv {

namespace {

constexpr int kNoCode = -1;
constexpr int kTableSize = 4096;
// Pass k starts at row kInterlaceStart[k] and moves on by kInterlaceStep[k]: ten rows go 0 8, then
// 4, then 2 6, then 1 3 5 7 9.
constexpr int kInterlaceStart[4] = {0, 4, 2, 1};
constexpr int kInterlaceStep[4] = {8, 8, 4, 2};

// Codes are read low bit first from the sub-blocks. Unlike a fixed two-byte carry, the
// accumulator keeps every unread bit, so sub-blocks of any length decode.
class CodeReader {
 public:
  CodeReader(GIFInput& in, const TGIFWarn& warn, int clear) : in_(in), warn_(warn), clear_(clear) {}

  int Read(int n) {
    // The first call answers with a clear code and reads nothing, so the decoder's clear branch
    // runs before any real code.
    if (firstCall_) {
      firstCall_ = false;
      return clear_;
    }
    while (bits_ < n)
      if (!Fill()) return kNoCode;
    const int code = static_cast<int>(acc_ & ((1u << n) - 1));
    acc_ >>= n;
    bits_ -= n;
    return code;
  }
  bool EndBlock() const { return endBlock_; }

  // Leaves the stream after the zero-length block that ends the frame's data.
  void SkipRest() {
    in_.Skip(blockLeft_);
    blockLeft_ = 0;
    uint8_t len;
    while (!endBlock_ && in_.ReadByte(len)) {
      if (len == 0) break;
      in_.Skip(len);
    }
    endBlock_ = true;
  }

 private:
  // True means progress, even if only a block length was read, so Read may call several times for
  // one code.
  bool Fill() {
    if (blockLeft_ > 0) {
      // Read fills only while it holds fewer than the 12 bits a code can need, so at least six
      // bytes have room and the shift stays below 64.
      const int room = (64 - bits_) / 8;
      const int k = std::min(blockLeft_, room);
      const uint8_t* p = in_.Cursor();
      for (int i = 0; i < k; ++i, bits_ += 8) acc_ |= uint64_t{p[i]} << bits_;
      in_.Skip(k);
      blockLeft_ -= k;
      return true;
    }
    if (endBlock_) {
      warn_("Decoder bit buffer under-run");
      return false;
    }
    uint8_t len;
    if (!in_.ReadByte(len)) return false;
    if (len == 0) {
      endBlock_ = true;
      return Fill();
    }
    // A block cut off by the end of the input shrinks to the bytes present, and the codes in them
    // still decode.
    if (in_.Left() < len) {
      warn_(kGIFPrematureEnd);
      len = static_cast<uint8_t>(in_.Left());
      if (len == 0) return false;
    }
    blockLeft_ = len;
    return true;
  }

  GIFInput& in_;
  const TGIFWarn& warn_;
  int clear_;
  uint64_t acc_ = 0;
  int bits_ = 0;
  int blockLeft_ = 0;
  bool endBlock_ = false;
  bool firstCall_ = true;
};

}  // namespace

int64_t DecodeGIFPixels(GIFInput& in, uint8_t* data, int32_t width, int32_t height, bool interlaced,
                        const TGIFWarn& warn) {
  return DecodeGIFPixels(in, [data] { return data; }, width, height, interlaced, warn);
}

int64_t DecodeGIFPixels(GIFInput& in, const TGIFPixelAllocator& allocate, int32_t width, int32_t height,
                        bool interlaced, const TGIFWarn& warn) {
  const int64_t pixels = width > 0 && height > 0 ? int64_t{width} * height : 0;
  uint8_t minimum;
  if (!in.ReadByte(minimum)) return pixels;
  if (minimum > 8) minimum = 8;
  const int clear = 1 << minimum;
  const int end = clear + 1;
  int codeSize = minimum + 1;
  // Reaching threshold widens the next code: with minimum 8, codes have 9 bits until nextFree is
  // 512, then 10 until it is 1024.
  int threshold = 2 * clear;
  int nextFree = clear + 2;
  int firstCode = 0;
  int oldCode = 0;
  // A stream that does not begin with a clear code reads the table as a clear leaves it.
  uint16_t prefix[kTableSize] = {};
  uint16_t suffix[kTableSize] = {};
  for (int i = 0; i < clear; ++i) suffix[i] = static_cast<uint16_t>(i);
  // A prefix chain yields its string last pixel first, so it is stacked and popped. The extra
  // place takes the first pixel, pushed after the chain loop may have let sp reach kTableSize.
  uint16_t stack[kTableSize + 1];
  int sp = 0;
  CodeReader reader(in, warn, clear);

  if (width <= 0 || height <= 0) {
    reader.SkipRest();
    return 0;
  }
  // Rows in file order: one long row when not interlaced.
  int pass = 0;
  int32_t y = 0;
  const size_t rowLength = interlaced ? static_cast<size_t>(width) : static_cast<size_t>(width) * height;
  uint8_t* data = nullptr;
  uint8_t* out = nullptr;
  uint8_t* rowEnd = nullptr;
  // Moves to the next row in file order, false after the last. Five interlaced rows come as 0, 4,
  // 2, 1, 3: after row 0, y is 8, past the picture, so the next pass starts. The loop also passes
  // over passes that have no row in a low picture.
  auto nextRow = [&]() -> bool {
    if (!interlaced) return false;
    y += kInterlaceStep[pass];
    while (y >= height) {
      if (++pass > 3) return false;
      y = kInterlaceStart[pass];
    }
    out = data + static_cast<size_t>(y) * width;
    rowEnd = out + width;
    return true;
  };

  int64_t written = 0;
  bool whole = false, ended = false;
  for (;;) {
    if (sp > 0 && !data) {
      data = out = allocate();
      rowEnd = data + rowLength;
    }
    const uint8_t* from = out;
    while (sp > 0 && out < rowEnd) *out++ = static_cast<uint8_t>(stack[--sp]);
    written += out - from;
    // A full row is dealt with before another code is read, so a string that crosses the row's end
    // stays on the stack and goes on in the next row. After the last row the rest of it is
    // dropped.
    if (data && out == rowEnd) {
      if (!nextRow()) {
        whole = true;
        break;
      }
      continue;
    }
    int code = reader.Read(codeSize);
    if (code == kNoCode) break;
    if (code == clear) {
      for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<uint16_t>(i);
      }
      std::memset(prefix + clear, 0, sizeof(uint16_t) * static_cast<size_t>(kTableSize - clear));
      std::memset(suffix + clear, 0, sizeof(uint16_t) * static_cast<size_t>(kTableSize - clear));
      codeSize = minimum + 1;
      threshold = 2 * clear;
      nextFree = clear + 2;
      sp = 0;
      do code = reader.Read(codeSize);
      while (code == clear);
      // A clear code right before the end code is an empty image, not a pixel.
      if (code == kNoCode) break;
      if (code == end) {
        ended = true;
        break;
      }
      // The first code after a clear goes out as a pixel and adds no entry, as there is no earlier
      // string to extend.
      firstCode = oldCode = code;
      stack[sp++] = static_cast<uint16_t>(code);
      continue;
    }
    if (code == end) {
      ended = true;
      break;
    }
    const int incoming = code;
    int c = code;
    // The code is not in the table yet: it names the entry this step adds, the previous string
    // plus its own first pixel. With minimum 8, codes 5 and 258 after a clear give 5, then 5 5.
    if (c >= nextFree) {
      stack[sp++] = static_cast<uint16_t>(firstCode);
      c = oldCode;
    }
    while (c >= clear) {
      // A chain longer than the table can only be a loop in a damaged table.
      if (prefix[c] == c || sp >= kTableSize) throw GIFException("Circular decoder table entry");
      stack[sp++] = suffix[c];
      c = prefix[c];
    }
    firstCode = suffix[c];
    stack[sp++] = static_cast<uint16_t>(firstCode);
    // A full table takes no more entries, and codes stay 12 bits wide until a clear.
    if (nextFree < kTableSize) {
      prefix[nextFree] = static_cast<uint16_t>(oldCode);
      suffix[nextFree] = static_cast<uint16_t>(firstCode);
      ++nextFree;
      if (nextFree >= threshold && threshold < kTableSize) {
        threshold *= 2;
        ++codeSize;
      }
    }
    // The code as read, not c, which the chain walk has brought down to a single pixel.
    oldCode = incoming;
  }
  reader.SkipRest();
  if (whole || (!data && ended)) return 0;
  return pixels - written;
}

void TGIFWriter::Flush() {
  // Nothing is written for an empty buffer: a zero length byte would end the frame's data.
  if (count_ <= 1) return;
  buffer_[0] = static_cast<uint8_t>(count_ - 1);
  PutGIFBytes(out_, buffer_, static_cast<size_t>(count_));
  count_ = 1;
}

void TGIFEncoder::RunEncoder(GIFOutput& out, int bitsPerPixel, int colors, const uint8_t* data, bool interlaced,
                             int32_t height, int32_t width) {
  // Even two colours are coded with 2 bits, which gives clear 4, end 5, first string 6 and 3-bit
  // codes.
  bitsPerPixel = std::clamp(bitsPerPixel, 2, 8);
  PutGIFByte(out, static_cast<uint8_t>(bitsPerPixel));
  initialBits_ = bitsPerPixel + 1;
  clearCode_ = 1 << bitsPerPixel;
  endCode_ = clearCode_ + 1;
  baseCode_ = clearCode_ + 2;
  bitsPerCode_ = initialBits_;
  maxCode_ = (1 << bitsPerCode_) - 1;
  bucket_ = 0;
  bucketBits_ = 0;
  colors_ = colors;
  data_ = data;
  width_ = width;
  height_ = height;
  interlaced_ = interlaced;
  runLeft_ = interlaced ? int64_t{width} : int64_t{width} * height;
  row_ = 0;
  pass_ = 0;
  next_ = data;
  {
    // The writer's destructor flushes the last partial block, so this scope must close before the
    // final zero byte goes out.
    TGIFWriter writer(out);
    writer_ = &writer;
    if (data && width > 0 && height > 0) EncodeBody();
    PutCode(endCode_);
    writer_ = nullptr;
  }
  PutGIFByte(out, 0);
}

// next_ is moved on before returning; it turns null with the last pixel, and the call after that
// answers false.
bool TGIFEncoder::NextPixel(int& pixel) {
  if (!next_) return false;
  pixel = *next_++;
  if (pixel >= colors_) throw GIFException("Color not in color table");
  if (--runLeft_ > 0) return true;
  if (!interlaced_) {
    next_ = nullptr;
    return true;
  }
  runLeft_ = width_;
  row_ += kInterlaceStep[pass_];
  while (row_ >= height_ && pass_ < 3) row_ = kInterlaceStart[++pass_];
  next_ = row_ >= height_ ? nullptr : data_ + static_cast<size_t>(row_) * width_;
  return true;
}

void TGIFEncoder::PutCode(int code) {
  bucket_ |= static_cast<uint32_t>(code) << bucketBits_;
  bucketBits_ += bitsPerCode_;
  while (bucketBits_ > 7) {
    writer_->WriteByte(static_cast<uint8_t>(bucket_));
    bucket_ >>= 8;
    bucketBits_ -= 8;
  }
  // No code follows the end code, so the leftover bits go out in a last byte padded with zeros.
  if (code == endCode_)
    while (bucketBits_ > 0) {
      writer_->WriteByte(static_cast<uint8_t>(bucket_));
      bucket_ >>= 8;
      bucketBits_ -= 8;
    }
}

void TGIFEncoder::ResetCodes() {
  // Set before the virtual PutCode: TLZWEncoder's override writes the clear code at the old width,
  // then sees the flag and returns to the initial one.
  clearFlag_ = true;
  PutCode(clearCode_);
}

void TLZWEncoder::PutCode(int code) {
  TGIFEncoder::PutCode(code);
  if (nextFree_ > maxCode_ || clearFlag_) {
    if (clearFlag_) {
      bitsPerCode_ = initialBits_;
      clearFlag_ = false;
    } else {
      ++bitsPerCode_;
    }
    // At 12 bits the limit is 4096, which nextFree_ does not reach, so codes do not grow to 13
    // bits.
    maxCode_ = bitsPerCode_ == 12 ? 4096 : (1 << bitsPerCode_) - 1;
  }
}

void TLZWEncoder::ResetCodes() {
  TGIFEncoder::ResetCodes();
  table_->Empty();
  nextFree_ = clearCode_ + 2;
}

void TLZWEncoder::EncodeBody() {
  auto table = std::make_unique<THashTable>();
  table_ = table.get();
  nextFree_ = clearCode_ + 2;
  ResetCodes();
  // The loop below is the whole cost of writing a picture, so it keeps the coder's state
  // in locals and packs its codes itself; the codes are those PutCode would write.
  THashTable& t = *table;
  TGIFWriter& w = *writer_;
  uint64_t bucket = bucket_;
  int bucketBits = bucketBits_;
  int bits = bitsPerCode_;
  int maxCode = maxCode_;
  int nextFree = nextFree_;
  const int clear = clearCode_;
  const int colors = colors_;
  const auto put = [&](int code) {
    bucket |= uint64_t{static_cast<uint32_t>(code)} << bucketBits;
    bucketBits += bits;
    while (bucketBits >= 8) {
      w.WriteByte(static_cast<uint8_t>(bucket));
      bucket >>= 8;
      bucketBits -= 8;
    }
  };
  int prefix = -1;
  // prefix lives outside, so a string runs on from one interlaced row into the next. The range
  // must not be empty, which RunEncoder's size check ensures.
  const auto run = [&](const uint8_t* p, const uint8_t* end) {
    if (colors < 256 && *std::max_element(p, end) >= colors) throw GIFException("Color not in color table");
    if (prefix < 0) prefix = *p++;
    for (; p < end; ++p) {
      const uint32_t key = static_cast<uint32_t>(prefix) << 8 | *p;
      uint32_t slot;
      const int code = t.Find(key, slot);
      if (code >= 0) {
        prefix = code;
        continue;
      }
      put(prefix);
      // Tested before the new string is entered, because the decoder enters it one code later.
      // With clear 256, both sides stand at nextFree 512 here, and the next code has 10 bits.
      if (nextFree > maxCode) {
        ++bits;
        maxCode = bits == 12 ? 4096 : (1 << bits) - 1;
      }
      prefix = *p;
      // The clear goes out at the current width, and only then do width and table start over. The
      // pixel that found no match begins the first new string.
      if (nextFree > 4094) {
        put(clear);
        bits = initialBits_;
        maxCode = (1 << bits) - 1;
        t.Empty();
        nextFree = clear + 2;
      } else {
        t.Put(slot, key, nextFree++);
      }
    }
  };
  if (!interlaced_) {
    run(data_, data_ + static_cast<size_t>(width_) * height_);
  } else {
    for (int pass = 0; pass < 4; ++pass)
      for (int32_t y = kInterlaceStart[pass]; y < height_; y += kInterlaceStep[pass]) {
        const uint8_t* row = data_ + static_cast<size_t>(y) * width_;
        run(row, row + width_);
      }
  }
  // No further pixel pushes the last string out. The width test still follows, since RunEncoder's
  // end code must have the width the decoder expects.
  put(prefix);
  if (nextFree > maxCode) {
    ++bits;
    maxCode = bits == 12 ? 4096 : (1 << bits) - 1;
  }
  // put leaves fewer than 8 bits waiting, so narrowing loses nothing.
  bucket_ = static_cast<uint32_t>(bucket);
  bucketBits_ = bucketBits;
  bitsPerCode_ = bits;
  maxCode_ = maxCode;
  nextFree_ = nextFree;
  table_ = nullptr;
}

namespace {

// Follows every string the table holds that the marked pixels can spell, from both
// values a string's first pixel may take, and keeps the longest. Strings are unique, so
// each path ends in its own code; their number is capped, which keeps the cost a few
// table probes a pixel on any picture.
void ChooseLinear(uint8_t* d, const uint8_t* e, uint8_t alt, int bitsPerPixel, size_t n) {
  constexpr size_t kPaths = 32;
  const int clear = 1 << std::clamp(bitsPerPixel, 2, 8);
  auto table = std::make_unique<THashTable>();
  int nextFree = clear + 2;
  // One pixel of a candidate path: the code of the string so far, the index of the node before it
  // (-1 at the start), the pixel, and the path's first pixel.
  struct Node {
    int code;
    int parent;
    uint8_t pixel;
    uint8_t root;
  };
  std::vector<Node> nodes;
  std::vector<int> level, next;
  int pending = -1;  // the code just written: the table takes it with this string's first pixel
  size_t i = 0;
  while (i < n) {
    // TLZWEncoder clears at this same point instead of entering the pending string.
    if (pending >= 0 && nextFree > 4094) {
      table->Empty();
      nextFree = clear + 2;
      pending = -1;
    }
    const auto find = [&](const Node& from, uint8_t pixel) {
      // The pending entry is not in the table, but the encoder will have added it as nextFree if
      // this string starts with that pixel. In a run of one value this lets the strings grow 1, 2,
      // 3 pixels long.
      if (from.code == pending && pixel == from.root) return nextFree;
      uint32_t slot;
      return table->Find(static_cast<uint32_t>(from.code) << 8 | pixel, slot);
    };
    nodes.clear();
    level.clear();
    const auto start = [&](uint8_t v) {
      nodes.push_back({v, -1, v, v});
      level.push_back(static_cast<int>(nodes.size()) - 1);
    };
    if (e[i] && alt != d[i]) start(alt);
    start(d[i]);
    size_t j = i + 1;
    for (; j < n; ++j) {
      next.clear();
      for (const int k : level) {
        for (int choice = 0; choice < 2 && next.size() < kPaths; ++choice) {
          const bool free = e[j] && alt != d[j];
          if (choice == 1 && !free) break;
          const uint8_t v = choice == 0 && free ? alt : d[j];
          // A copy, because the push below may move the nodes.
          const Node from = nodes[static_cast<size_t>(k)];
          const int code = find(from, v);
          if (code < 0) continue;
          nodes.push_back({code, k, v, from.root});
          next.push_back(static_cast<int>(nodes.size()) - 1);
        }
      }
      if (next.empty()) break;
      level.swap(next);
    }
    // The paths in level are equally long. The front one is taken, and as alt is tried first, ties
    // lean towards it.
    const Node& end = nodes[static_cast<size_t>(level.front())];
    const int code = end.code;
    size_t at = j;
    for (int k = level.front(); k >= 0; k = nodes[static_cast<size_t>(k)].parent) d[--at] = nodes[static_cast<size_t>(k)].pixel;
    if (pending >= 0) {
      uint32_t slot = 0;
      // d[i] is settled only now, so the pending string can be entered. Find is called for the
      // slot; the key is absent, or the previous string would have gone on.
      const uint32_t key = static_cast<uint32_t>(pending) << 8 | d[i];
      table->Find(key, slot);
      table->Put(slot, key, nextFree++);
    }
    pending = code;
    i = j;
  }
}

}  // namespace

void ChooseLZWPixels(uint8_t* data, const uint8_t* either, uint8_t alternative, int bitsPerPixel, int32_t width,
                     int32_t height, bool interlaced) {
  if (!data || width <= 0 || height <= 0) return;
  const size_t n = static_cast<size_t>(width) * height;
  if (!interlaced) return ChooseLinear(data, either, alternative, bitsPerPixel, n);
  // Interlaced rows go to the coder in pass order.
  std::vector<uint8_t> d(n), e(n);
  size_t at = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kInterlaceStart[pass]; y < height; y += kInterlaceStep[pass], at += static_cast<size_t>(width)) {
      std::memcpy(&d[at], data + static_cast<size_t>(y) * width, static_cast<size_t>(width));
      std::memcpy(&e[at], either + static_cast<size_t>(y) * width, static_cast<size_t>(width));
    }
  ChooseLinear(d.data(), e.data(), alternative, bitsPerPixel, n);
  at = 0;
  for (int pass = 0; pass < 4; ++pass)
    for (int32_t y = kInterlaceStart[pass]; y < height; y += kInterlaceStep[pass], at += static_cast<size_t>(width))
      std::memcpy(data + static_cast<size_t>(y) * width, &d[at], static_cast<size_t>(width));
}

namespace {

// Newton's steps fall from x / 2 to the rounded-down root: 10 gives 5, 3, 3. Values up to 1 return
// early, as 1 / 2 would make r zero and the division fail.
int IntegerSquareRoot(int x) {
  if (x <= 1) return x;
  int r = x / 2;
  for (;;) {
    const int n = (r + x / r) / 2;
    if (n >= r) return r;
    r = n;
  }
}

// How many codes a run of `count` pixels takes when the table is built from a clear.
int TriangleCost(int count, int codes) {
  // After a clear, strings of 1, 2, 3 and more pixels come into being in turn, so k codes cover
  // k(k+1)/2 pixels: 10 pixels cost 4 codes, and so do 7. One table gives at most `codes` of them,
  // then the count starts over.
  const int per = codes * (codes + 1) / 2;
  int cost = 0;
  while (count >= per) {
    cost += codes;
    count -= per;
  }
  if (count > 0) {
    int k = IntegerSquareRoot(count);
    while (k * (k + 1) >= 2 * count) --k;
    while (k * (k + 1) < 2 * count) ++k;
    cost += k;
  }
  return cost;
}

}  // namespace

void TRLEEncoder::ResetCodes() {
  outBump_ = outBumpInit_;
  outClear_ = outClearInit_;
  outCount_ = 0;
  runTableMax_ = 0;
  TGIFEncoder::ResetCodes();
  // Lowered only after the clear code went out at the old width. clearFlag_ stays set until Plain
  // writes a code, which tells Flush that the table is empty.
  bitsPerCode_ = initialBits_;
}

void TRLEEncoder::Plain(int code) {
  clearFlag_ = false;
  PutCode(code);
  ++outCount_;
  // After outCount_ codes the decoder's next free entry is baseCode_ + outCount_ - 1. With clear
  // 256 that is 512 at 255 codes, and 1024 after 512 more, the 1 << 9 added here.
  if (outCount_ >= outBump_) {
    outBump_ += 1 << bitsPerCode_;
    ++bitsPerCode_;
  }
  if (outCount_ >= outClear_) ResetCodes();
}

// Writes a run just after a clear as strings of 1, 2, 3 and more pixels, where n pixels have code
// baseCode_ + n - 2, the entry the decoder is about to make. A run of 12 goes 1, 2, 3, 4, then
// baseCode_ for the last 2.
void TRLEEncoder::FlushFromClear(int count) {
  outClear_ = maxCodes_;
  runTablePixel_ = prefix_;
  int n = 1;
  while (count > 0) {
    if (n == 1) {
      // Set before Plain, which may clear the table and zero it.
      runTableMax_ = 1;
      Plain(prefix_);
      --count;
    } else if (count >= n) {
      runTableMax_ = n;
      Plain(baseCode_ + n - 2);
      count -= n;
    } else if (count == 1) {
      // The remainder reuses a known string, yet the decoder still enters the one before it plus a
      // pixel, so the longest grows by one.
      ++runTableMax_;
      Plain(prefix_);
      count = 0;
    } else {
      ++runTableMax_;
      Plain(baseCode_ + count - 2);
      count = 0;
    }
    // A count of 0 means Plain has just cleared the table, so lengths start again at 1.
    n = outCount_ == 0 ? 1 : n + 1;
  }
  outClear_ = outClearInit_;
  if (outCount_ >= outClear_) ResetCodes();
}

void TRLEEncoder::FlushRepeatOrClear(int count) {
  // Weighs a clear and growing strings against one code a pixel: 5 pixels cost 1 + 3, worth a
  // clear; 4 also cost 1 + 3, which saves nothing.
  if (1 + TriangleCost(count, maxCodes_) < count) {
    ResetCodes();
    FlushFromClear(count);
  } else {
    for (; count > 0; --count) Plain(prefix_);
  }
}

// Repeats the longest string of this pixel and adds one code for the rest: with runTableMax_ 4, 10
// pixels are baseCode_ + 2 twice, then baseCode_.
void TRLEEncoder::FlushWithTable(int count) {
  int repeats = count / runTableMax_;
  int left = count % runTableMax_;
  int extra = left > 0 ? 1 : 0;
  // Too few codes are left in this table, so repeats fill it and the rest is priced as a run after
  // a clear.
  if (outCount_ + repeats + extra > maxCodes_) {
    repeats = maxCodes_ - outCount_;
    left = count - repeats * runTableMax_;
    extra = 1 + TriangleCost(left, maxCodes_);
  }
  if (1 + TriangleCost(count, maxCodes_) < repeats + extra) {
    ResetCodes();
    FlushFromClear(count);
    return;
  }
  outClear_ = maxCodes_;
  for (; repeats > 0; --repeats) Plain(baseCode_ + runTableMax_ - 2);
  if (left > 0) {
    // The repeats may have used up the table and made Plain clear it; the old strings are then
    // gone.
    if (clearFlag_)
      FlushFromClear(left);
    else if (left == 1)
      Plain(prefix_);
    else
      Plain(baseCode_ + left - 2);
  }
  outClear_ = outClearInit_;
  if (outCount_ >= outClear_) ResetCodes();
}

void TRLEEncoder::Flush(int count) {
  if (count == 1)
    Plain(prefix_);
  else if (clearFlag_)
    FlushFromClear(count);
  else if (runTableMax_ > 1 && runTablePixel_ == prefix_)
    FlushWithTable(count);
  else
    FlushRepeatOrClear(count);
}

void TRLEEncoder::EncodeBody() {
  // ResetCodes copies these limits, so they come first. With 8 bits a clear follows 254 codes, one
  // short of the widening at 255, which keeps codes at 9 bits; the run methods raise the limit to
  // maxCodes_, here 3837.
  outBumpInit_ = clearCode_ - 1;
  outClearInit_ = initialBits_ - 1 > 3 ? clearCode_ - 2 : 9;
  maxCodes_ = 4095 - baseCode_;
  ResetCodes();
  prefix_ = -1;
  int run = 0;
  int p;
  while (NextPixel(p)) {
    // Flush reads prefix_, so the finished run goes out before the new pixel replaces it.
    if (run > 0 && p != prefix_) {
      Flush(run);
      run = 0;
    }
    if (p == prefix_) {
      ++run;
    } else {
      prefix_ = p;
      run = 1;
    }
  }
  if (run > 0) Flush(run);
}

}  // namespace kv
