// GIF pixel coding: code streams written by hand, damaged ones, and the encoders'
// output read back.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "kv/graphics/GIFCoding.h"
#include "tests/kv/graphics/GIFFixture.h"

namespace kv {
namespace {

// Codes packed low bit first, in the widths given.
std::string Pack(const std::vector<std::pair<int, int>>& codes) {
  // Each code goes in above the bits still waiting, and full bytes leave from the low end. The
  // codes 4, 1, 2 at 3 bits each give 4 + (1 << 3) + (2 << 6) = 140, so byte 0x8C goes out and one
  // zero bit waits.
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  // The last byte is filled up with zero bits, and a decoder can read these as codes if enough of
  // them are left.
  if (bits > 0) out.push_back(static_cast<char>(acc & 0xFF));
  return out;
}

// The minimum code size byte, the data in sub-blocks of `block` bytes, and the
// zero-length block when asked.
std::string Stream(int minimum, const std::string& data, bool terminated = true, size_t block = 255) {
  std::string s(1, static_cast<char>(minimum));
  // A sub-block is a length byte and then that many bytes, so `block` must be from 1 to 255. Two
  // data bytes with `block` 1 become 1, x, 1, y; empty data gives no sub-block at all.
  for (size_t at = 0; at < data.size(); at += block) {
    const size_t n = std::min(block, data.size() - at);
    s.push_back(static_cast<char>(n));
    s += data.substr(at, n);
  }
  if (terminated) s.push_back('\0');
  return s;
}

// What one decoding left behind. `missing` stays -1 when the decoder throws, because its result is
// then never assigned; a finished run sets it to the decoder's count.
struct Decoded {
  std::vector<uint8_t> pixels;
  std::string warnings;
  std::string error;
  int64_t endPosition = 0;
  int64_t missing = -1;
};

Decoded Decode(const std::string& stream, int width, int height, bool interlaced = false, uint8_t fill = 0) {
  Decoded d;
  // Pixels the decoder doesn't write keep `fill`, so a value no code yields shows where the stream
  // stopped.
  d.pixels.assign(static_cast<size_t>(width) * height, fill);
  GIFInput in(stream);
  try {
    d.missing = DecodeGIFPixels(in, d.pixels.data(), width, height, interlaced,
                                [&](const std::string& m) { d.warnings += m + "\n"; });
  } catch (const GIFException& e) {
    d.error = e.what();
  }
  // Read outside the try block, so the position is known for a refused stream too.
  d.endPosition = in.Position();
  return d;
}

std::string Encode(TGIFEncoder&& encoder, int bits, int colors, const std::vector<uint8_t>& pixels, int width,
                   int height, bool interlaced = false) {
  GIFOutput out;
  // The encoder takes height before width, the other way round from this helper's own parameters.
  encoder.RunEncoder(out, bits, colors, pixels.data(), interlaced, height, width);
  return out;
}

// With minimum code size 2, code 4 clears the table, 5 ends the image and 6 is the first free
// entry. In the repeat case code 6 arrives before it is defined, so it means the last string plus
// its own first pixel: 1, then 1 1. After 4, 1, 2 the seven padding bits make a 3-bit zero and, as
// the table has reached 8, a 4-bit zero.
TEST(GIFCoding, HandWrittenStreams) {
  const struct {
    const char* name;
    std::string stream;
    int width;
    std::vector<uint8_t> pixels;
    const char* warnings;
  } cases[] = {
      {"minimum code size 11 reads as 8", Stream(11, Pack({{256, 9}, {65, 9}, {66, 9}, {257, 9}})), 2, {65, 66}, ""},
      {"clear after clear", Stream(2, Pack({{4, 3}, {4, 3}, {4, 3}, {1, 3}, {4, 3}, {2, 3}, {5, 3}})), 2, {1, 2}, ""},
      {"repeat of the last string", Stream(2, Pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}})), 3, {1, 1, 1}, ""},
      {"clear then end is an empty image", Stream(2, Pack({{4, 3}, {5, 3}})), 3, {9, 9, 9}, ""},
      // The padding bits of the last byte read as two more zeros.
      {"block cut short", std::string("\x02\x05", 2) + Pack({{4, 3}, {1, 3}, {2, 3}}), 6,
       {1, 2, 0, 0, 9, 9}, "Premature end of data\n"},
      {"codes run out before the end block", Stream(2, Pack({{4, 3}, {1, 3}})), 4, {1, 9, 9, 9},
       "Decoder bit buffer under-run\n"},
      {"no end block at all", Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}}), false), 6, {1, 2, 0, 0, 9, 9}, ""},
      {"one-byte sub-blocks", Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}, {6, 3}, {3, 4}, {5, 4}}), true, 1), 5,
       {1, 2, 1, 2, 3}, ""},
  };
  for (const auto& c : cases) {
    // The fill of 9 lies outside the four colours of the streams with code size 2, so a 9 in the
    // result is a pixel that was never written.
    const Decoded d = Decode(c.stream, c.width, 1, false, 9);
    EXPECT_EQ(d.error, "") << c.name;
    EXPECT_EQ(d.pixels, c.pixels) << c.name;
    EXPECT_EQ(d.warnings, c.warnings) << c.name;
  }
}

// The pixels a frame's stream ends before are counted, whatever ended it (the file, its
// codes, an early end code); a frame given whole, also without its end block, and one
// that says it holds no pixel, count none.
TEST(GIFCoding, PixelsTheStreamEndsBeforeAreCounted) {
  const struct {
    const char* name;
    std::string stream;
    int width, height;
    bool interlaced;
    int64_t missing;
  } cases[] = {
      {"whole", Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}, {5, 3}})), 2, 1, false, 0},
      {"whole without its end block", Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}}), false), 2, 1, false, 0},
      {"clear then end holds no pixel", Stream(2, Pack({{4, 3}, {5, 3}})), 3, 1, false, 0},
      {"end code after one of four", Stream(2, Pack({{4, 3}, {1, 3}, {5, 3}})), 4, 1, false, 3},
      {"codes run out", Stream(2, Pack({{4, 3}, {1, 3}})), 4, 1, false, 3},
      {"file cut after the code size", std::string(1, '\x02'), 4, 2, false, 8},
      {"file cut at a block's end", Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}}), false, 1).substr(0, 3), 5, 1, false, 4},
      {"interlaced, four rows of eight", Stream(2, Pack({{4, 3}, {1, 3}, {6, 3}, {5, 3}})), 1, 8, true, 5},
  };
  for (const auto& c : cases) {
    // The count is over the whole frame, not one row: a 4 x 2 frame with no data lacks 8 pixels,
    // and the interlaced one lacks 8 - 3 = 5, since code 6 repeats the first pixel twice.
    const Decoded d = Decode(c.stream, c.width, c.height, c.interlaced, 9);
    EXPECT_EQ(d.error, "") << c.name;
    EXPECT_EQ(d.missing, c.missing) << c.name;
  }
}

TEST(GIFCoding, StreamIsLeftAfterTheEndBlock) {
  // Extra codes after the last pixel: the rest of the data is skipped, not read as blocks.
  const std::string stream = Stream(2, Pack({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}, {5, 4}}) + "garbage") + ";";
  const Decoded d = Decode(stream, 2, 1);
  EXPECT_EQ(d.pixels, (std::vector<uint8_t>{1, 2}));
  // The position must be that of the ';'. Here 19 bits of codes make 3 bytes, with "garbage" 10,
  // all in one sub-block; the stream is 14 bytes long and the decoder stops at 13.
  EXPECT_EQ(d.endPosition, static_cast<int64_t>(stream.size()) - 1);
}

TEST(GIFCoding, DamagedTablesThrow) {
  const struct {
    const char* name;
    std::string stream;
  } cases[] = {
      {"entry that is its own prefix", Stream(2, Pack({{4, 3}, {7, 3}, {7, 3}, {6, 3}, {0, 3}, {7, 4}}))},
      // Entries 6 and 7 end up as each other's prefix.
      {"loop of two entries", Stream(2, Pack({{4, 3}, {7, 3}, {6, 3}, {0, 3}, {6, 4}}))},
  };
  // Decode turns the exception into text, so a stream decoded without complaint would show here as
  // an empty error.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.stream, 100, 1).error, "Circular decoder table entry") << c.name;
}

// Literal codes only, from one clear: the table fills up and stays full.
std::string LiteralStream(const std::vector<uint8_t>& pixels) {
  // With 8-bit pixels 256 clears, 257 ends and 258 is the first free entry. The clear code itself
  // is 9 bits wide.
  std::vector<std::pair<int, int>> codes{{256, 9}};
  int size = 9, next = 258, threshold = 512;
  for (size_t i = 0; i < pixels.size(); ++i) {
    codes.push_back({pixels[i], size});
    // The first literal adds no entry, as there is no string before it to extend. Each later one
    // adds one until the table holds 4096. Entry count 512 is reached at i = 254, still written in
    // 9 bits; the literal after it takes 10. The width stops at 12.
    if (i == 0 || next >= 4096) continue;
    if (++next >= threshold && threshold < 4096) {
      threshold *= 2;
      ++size;
    }
  }
  codes.push_back({257, size});
  return Stream(8, Pack(codes));
}

// The table fills at pixel index 3838, so of the 5000 pixels the last 1161 are read with a full
// table and no clear code.
TEST(GIFCoding, FullTableKeepsDecodingTwelveBitCodes) {
  const std::vector<uint8_t> pixels = gifsupport::MixedPixels(100, 50, 256, 3);
  const Decoded d = Decode(LiteralStream(pixels), 100, 50);
  EXPECT_EQ(d.warnings, "");
  EXPECT_EQ(d.pixels, pixels);
}

// Interlacing starts its passes at rows 0, 4, 2 and 1. With three rows the second pass starts past
// the end and must be skipped without losing or shifting a row.
TEST(GIFCoding, InterlacedRowsOfAShortFrame) {
  const std::vector<uint8_t> rows{0, 0, 1, 1, 2, 2};  // rows 0, 1, 2
  const std::string stream = Encode(TLZWEncoder(), 2, 4, rows, 2, 3, true);
  EXPECT_EQ(Decode(stream, 2, 3, true).pixels, rows);
  // In the file the rows stand as 0, 2, 1.
  EXPECT_EQ(Decode(stream, 2, 3, false).pixels, (std::vector<uint8_t>{0, 0, 2, 2, 1, 1}));
}

TEST(GIFCoding, EncodersRoundTrip) {
  const struct {
    const char* name;
    int width, height, colors;
    std::vector<uint8_t> pixels;
  } cases[] = {
      {"noise and runs", 300, 200, 256, gifsupport::MixedPixels(300, 200, 256, 5)},
      {"two colours", 97, 31, 2, gifsupport::MixedPixels(97, 31, 2, 6)},
      {"one colour", 640, 480, 1, std::vector<uint8_t>(640 * 480, 0)},
      {"long runs", 1000, 40, 16, [] {
         std::vector<uint8_t> p(40000);
         // Runs of 3001 pixels span three rows of 1000 and end one pixel further along each time,
         // so they don't line up with the rows.
         for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>(i / 3001 % 16);
         return p;
       }()},
      {"one pixel", 1, 1, 4, {3}},
  };
  for (const auto& c : cases) {
    int bits = 0;
    while ((1 << bits) < c.colors) ++bits;
    for (int coding = 0; coding < 2; ++coding)
      for (bool interlaced : {false, true}) {
        const std::string stream =
            coding == 0 ? Encode(TLZWEncoder(), bits, c.colors, c.pixels, c.width, c.height, interlaced)
                        : Encode(TRLEEncoder(), bits, c.colors, c.pixels, c.width, c.height, interlaced);
        // One or two colours need 0 or 1 bits, but the code size byte never goes below 2.
        EXPECT_EQ(static_cast<int>(stream[0]), std::max(bits, 2)) << c.name;
        const Decoded d = Decode(stream, c.width, c.height, interlaced, 0xEE);
        EXPECT_EQ(d.warnings, "") << c.name << " coding " << coding;
        EXPECT_TRUE(d.pixels == c.pixels) << c.name << " coding " << coding << " interlaced " << interlaced;
        // The decoder must have used up the closing zero-length block as well, leaving nothing of
        // the encoder's output unread.
        EXPECT_EQ(d.endPosition, static_cast<int64_t>(stream.size())) << c.name;
      }
  }
}

// giflib codes the same strings with the same table resets: its pixel stream (after the
// image descriptor) must be ours byte for byte, through many resets and every code size.
TEST(GIFCoding, LZWStreamIsGiflibs) {
  // Collects giflib's output in memory. giflib hands back the pointer given to EGifOpen as
  // UserData, and takes a returned count other than n as a failed write.
  struct Writer {
    std::string bytes;
    static int Write(GifFileType* gif, const GifByteType* buf, int n) {
      static_cast<Writer*>(gif->UserData)->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
      return n;
    }
  };
  const struct {
    int width, height, bits;
    bool interlaced;
  } cases[] = {{700, 500, 8, false}, {301, 211, 8, true}, {640, 480, 1, false}, {257, 93, 4, true}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> pixels = gifsupport::MixedPixels(c.width, c.height, 1 << c.bits, 9);
    const std::string ours = Encode(TLZWEncoder(), c.bits, 1 << c.bits, pixels, c.width, c.height, c.interlaced);
    Writer w;
    int error = 0;
    GifFileType* gif = EGifOpen(&w, &Writer::Write, &error);
    ColorMapObject* map = GifMakeMapObject(1 << std::max(c.bits, 1), nullptr);
    EGifPutScreenDesc(gif, c.width, c.height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, c.width, c.height, c.interlaced, nullptr);
    const size_t start = w.bytes.size() - 1;  // giflib has written the code size byte
    std::vector<GifByteType> row(static_cast<size_t>(c.width));
    // EGifPutLine codes rows in the order it gets them, even for an interlaced image, so the four
    // passes are walked here.
    constexpr int kFirst[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (c.interlaced ? 4 : 1); ++pass) {
      const int first = c.interlaced ? kFirst[pass] : 0, step = c.interlaced ? kStep[pass] : 1;
      for (int y = first; y < c.height; y += step) {
        // giflib takes a row it may change, so it gets a copy and `pixels` stays as our encoder
        // saw it.
        std::memcpy(row.data(), pixels.data() + static_cast<size_t>(y) * c.width, row.size());
        ASSERT_EQ(EGifPutLine(gif, row.data(), c.width), GIF_OK);
      }
    }
    // Closing writes the end of the stream and the trailer, so the bytes can be compared only
    // after it.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    // giflib wrote the trailer after the stream.
    // The stream (from its code size byte) ends giflib's file, before the trailer.
    EXPECT_EQ(w.bytes.size(), start + ours.size() + 1) << c.width;
    EXPECT_TRUE(w.bytes.compare(w.bytes.size() - 1 - ours.size(), ours.size(), ours) == 0) << c.width;
  }
}

// The value 3 fits in 2 bits but the table has only entries 0 to 2, so the check must go by the
// number of colours, not by the bit width.
TEST(GIFCoding, PixelOutsideTheTableIsRefused) {
  for (int coding = 0; coding < 2; ++coding) {
    std::string error;
    try {
      if (coding == 0)
        Encode(TLZWEncoder(), 2, 3, {0, 1, 3}, 3, 1);
      else
        Encode(TRLEEncoder(), 2, 3, {0, 1, 3}, 3, 1);
    } catch (const GIFException& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Color not in color table") << coding;
  }
}

TEST(GIFCoding, SubBlocksHoldAtMost255Bytes) {
  for (int n : {255, 256, 600}) {
    GIFOutput out;
    {
      // The inner scope ends the writer before `out` is looked at: bytes it still holds for an
      // unfinished sub-block must be out by then.
      TGIFWriter writer(out);
      for (int i = 0; i < n; ++i) writer.WriteByte(static_cast<uint8_t>(i));
    }
    std::vector<int> lengths;
    // Hops from length byte to length byte. For 256 bytes the lengths stand at 0 and 256, and the
    // next hop lands on the size, 258.
    for (size_t at = 0; at < out.size(); at += static_cast<uint8_t>(out[at]) + 1u)
      lengths.push_back(static_cast<uint8_t>(out[at]));
    const std::vector<int> expected = n == 255 ? std::vector<int>{255} : n == 256 ? std::vector<int>{255, 1}
                                                                                 : std::vector<int>{255, 255, 90};
    EXPECT_EQ(lengths, expected) << n;
  }
}

TEST(GIFCoding, EmptyFrameWritesOnlyTheEndCode) {
  // The four bytes are code size 2, a sub-block of length 1, the end code 5 and the closing zero
  // block; no clear code comes first. The explicit length keeps the final zero in the expected
  // string.
  const std::string stream = Encode(TLZWEncoder(), 0, 1, {}, 0, 0);
  EXPECT_EQ(stream, std::string("\x02\x01\x05\x00", 4));
}

}  // namespace
}  // namespace kv
