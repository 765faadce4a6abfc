// The fast bitmap: pixel model, stream form, BMP and JPEG files, block copies.
#include "kv/graphics/BMFast.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"
#include "platform/Paths.h"
#include "tests/kv/graphics/BitmapFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

uint32_t U32At(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

}  // namespace

TEST(BMFast, WidthsAreEvenAndStartBlack) {
  BMFast b;
  InitBMFast(b, 7, 3, 4);
  EXPECT_EQ(b.width, 6);
  EXPECT_EQ(b.dataSize, 72);
  EXPECT_EQ(GetBMFastPixel(b, 5, 2), 0);
  EXPECT_EQ(GetBMFastPixel(b, -1, 0), -1);
  EXPECT_EQ(GetBMFastPixel(b, 6, 0), -1);
  SetBMFastPixel(b, 6, 0, 0xFFFFFF);  // dropped
  EXPECT_EQ(GetBMFastPixel(b, 0, 1), 0);
  InitBMFast(b, 1, 3, 4);
  EXPECT_EQ(b.width, 0);
  EXPECT_EQ(b.dataSize, 0);
  EXPECT_THROW(InitBMFast(b, 30000, 30000, 4), RangeError);
}

TEST(BMFast, PixelModel) {
  BMFast b;
  InitBMFast(b, 2, 2, 4);
  const int32_t c = static_cast<int32_t>(0x80102030u);  // high 128, blue 16, green 32, red 48
  SetBMFastPixel(b, 0, 0, c);
  // Pixel (0, 0) is the first of the last stored row.
  EXPECT_EQ(std::vector<uint8_t>(b.pixels + 8, b.pixels + 12), (std::vector<uint8_t>{16, 32, 48, 128}));
  EXPECT_EQ(GetBMFastPixel(b, 0, 0), c);
  BMFast t;
  InitBMFast(t, 2, 2, 3);
  SetBMFastPixel(t, 0, 0, c);
  EXPECT_EQ(std::vector<uint8_t>(t.pixels + 6, t.pixels + 9), (std::vector<uint8_t>{16, 32, 48}));
  EXPECT_EQ(GetBMFastPixel(t, 0, 0), 0x102030);
  BMFast one;
  InitBMFast(one, 2, 1, 1);
  SetBMFastPixel(one, 1, 0, 0x1234);
  EXPECT_EQ(GetBMFastPixel(one, 1, 0), 0x34);
}

TEST(BMFast, RowsReadRawAndInsideTheRow) {
  BMFast b;
  kvtest::BitmapFromText(b, "#r\nb.\n");
  uint8_t row[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  ReadBMFastRow(b, 0, 1, row, 5);  // only the one pixel left in the row is copied
  EXPECT_EQ(std::vector<uint8_t>(row, row + 8), (std::vector<uint8_t>{0, 0, 255, 0, 9, 9, 9, 9}));
  ReadBMFastRow(b, 2, 0, row, 2);  // no such row: nothing
  EXPECT_EQ(row[0], 0);
}

TEST(BMFast, StreamRoundTripAndDamage) {
  BMFast b;
  InitBMFast(b, 4, 3, 4);
  for (int32_t i = 0; i < b.dataSize; ++i) b.pixels[i] = static_cast<uint8_t>(i * 7);
  TKvStream s;
  InitKvStream(s, 1000);
  WriteBMFast(b, s);
  s.position = 0;
  BMFast back;
  ReadBMFast(back, s);
  EXPECT_EQ(s.flag, 0);
  ASSERT_EQ(back.dataSize, b.dataSize);
  EXPECT_EQ(std::memcmp(back.pixels, b.pixels, static_cast<size_t>(b.dataSize)), 0);
  // A header that claims more than the stream holds is refused before allocation.
  const int32_t huge[3] = {20000, 20000, 4};
  s.position = 0;
  WriteStreamBytes(s, huge, sizeof huge);
  s.position = 0;
  ReadBMFast(back, s);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(back.dataSize, 0);
}

TEST(BMFast, CopiesNeedTheSameDepth) {
  BMFast a, b;
  InitBMFast(a, 2, 2, 4);
  InitBMFast(b, 2, 2, 3);
  SetBMFastPixel(a, 0, 0, 0xFF);
  CopyBMFastPixels(b, a);
  EXPECT_EQ(GetBMFastPixel(b, 0, 0), 0);
  CloneBMFast(b, a);
  EXPECT_EQ(GetBMFastPixel(b, 0, 0), 0xFF);
}

TEST(BMFast, BmpLayout) {
  BMFast b;
  InitBMFast(b, 4, 2, 4);
  const std::string s = EncodeBMFastBmp(b);
  ASSERT_EQ(s.size(), 86u);
  EXPECT_EQ(s.substr(0, 2), "BM");
  EXPECT_EQ(U32At(s, 2), 86u);
  EXPECT_EQ(U32At(s, 10), 54u);
  EXPECT_EQ(U32At(s, 22), 2u);
  EXPECT_EQ(U32At(s, 34), 32u);
  EXPECT_EQ(U32At(s, 38), 13780u);
  testsupport::TempDir dir;
  BMFast one;
  InitBMFast(one, 4, 2, 1);
  SaveBMFastBmp(one, dir.file("one.bmp"));
  EXPECT_FALSE(platform::FileExists(dir.file("one.bmp")));
}

TEST(BMFast, BmpRoundTripOfBothDepths) {
  for (int32_t depth : {3, 4}) {
    SCOPED_TRACE(depth);
    BMFast b;
    kvtest::BitmapFromText(b, "#r.b\n.b#r\nrr..\n", depth);  // 3-byte rows of 12 bytes
    BMFast narrow;
    kvtest::BitmapFromText(narrow, "#r\nb.\n", depth);  // 6-byte rows get fill bytes
    for (const BMFast* src : {&b, &narrow}) {
      BMFast back;
      DecodeBMFastBmp(back, EncodeBMFastBmp(*src));
      EXPECT_EQ(kvtest::BitmapText(back), kvtest::BitmapText(*src));
    }
  }
}

// A transparent pixel (the odd column of a narrow picture, a file's alpha channel) comes
// back from our own file; without one the file keeps the plain layout.
TEST(BMFast, TransparencySurvivesOurOwnBmp) {
  BMFast b;
  InitBMFast(b, 4, 2, 4);
  SetBMFastPixel(b, 0, 0, 0x123456);
  SetBMFastPixel(b, 1, 0, static_cast<int32_t>(0x80654321u));
  SetBMFastPixel(b, 3, 1, static_cast<int32_t>(0xFF000000u));
  const std::string s = EncodeBMFastBmp(b);
  EXPECT_EQ(U32At(s, 14), 108u);  // a header with masks
  EXPECT_EQ(U32At(s, 30), 3u);
  EXPECT_EQ(s.size(), 14u + 108 + 32);
  BMFast back;
  DecodeBMFastBmp(back, s);
  EXPECT_EQ(back.dataSize, b.dataSize);
  EXPECT_EQ(std::memcmp(back.pixels, b.pixels, static_cast<size_t>(b.dataSize)), 0);
}

// Files the fuzzer found: each is refused, or what it gives comes back unchanged from
// a file of our writer.
TEST(BMFast, BmpsFoundByTheFuzzer) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(testsupport::TestSourceDir() + "/kv/graphics/fuzz-finds")) {
    if (e.path().extension() != ".bmp") continue;
    SCOPED_TRACE(e.path().filename().string());
    ++n;
    std::ifstream f(e.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    BMFast b;
    try {
      DecodeBMFastBmp(b, bytes);
    } catch (const BMFastFileError&) {
      EXPECT_EQ(b.dataSize, 0);
      continue;
    }
    BMFast again;
    DecodeBMFastBmp(again, EncodeBMFastBmp(b));
    ASSERT_EQ(again.dataSize, b.dataSize);
    EXPECT_EQ(kvtest::BitmapText(again), kvtest::BitmapText(b));
    EXPECT_EQ(std::memcmp(again.pixels, b.pixels, static_cast<size_t>(b.dataSize)), 0);
  }
  EXPECT_GT(n, 0);
}

TEST(BMFast, DamagedBmpsAreRefused) {
  BMFast b;
  kvtest::BitmapFromText(b, "#r\nb.\n");
  const std::string good = EncodeBMFastBmp(b);
  auto withInt = [&](size_t at, uint32_t v) {
    std::string s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  const std::string cases[] = {
      good.substr(0, 60),            // truncated pixels
      good.substr(0, 20),            // truncated header
      withInt(18, 0x7FFFFFFF),       // huge width
      withInt(22, 0x80000000),       // huge top-down height
      withInt(10, 0xFFFFFFF0),       // pixels past the end
      withInt(10, 20),               // pixels inside the headers
      withInt(10, static_cast<uint32_t>(good.size())),  // pixels at the very end
      withInt(14, 7),                // unknown header
      "GIF89a",
  };
  BMFast target;
  InitBMFast(target, 2, 2, 4);
  for (const auto& c : cases) {
    EXPECT_THROW(DecodeBMFastBmp(target, c), BMFastFileError);
    EXPECT_EQ(target.width, 2);  // left as it was
  }
}

namespace {

// A 4 x 2 BMP of the given depth and compression over a palette of red, blue and
// white, with `data` as its pixel part.
std::string PaletteBmp(int bits, int compression, const std::string& data) {
  std::string s = "BM";
  auto put32 = [&s](uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&s](uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); };
  put32(static_cast<uint32_t>(54 + 12 + data.size()));
  put32(0);
  put32(54 + 12);
  put32(40);
  put32(4);
  put32(2);
  put16(1);
  put16(static_cast<uint16_t>(bits));
  put32(static_cast<uint32_t>(compression));
  put32(static_cast<uint32_t>(data.size()));
  put32(0);
  put32(0);
  put32(3);
  put32(0);
  s += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00\xFF\xFF\xFF\x00", 12);  // red, blue, white
  return s + data;
}

}  // namespace

namespace {

// The largest single allocation made while `work` runs; the sanitizers' allocator tells
// each one (without it there is nothing to observe and the test is skipped).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));
bool gWatching = false;
size_t gLargest = 0;
void OnMalloc(const volatile void*, size_t size) {
  if (gWatching && size > gLargest) gLargest = size;
}
void OnFree(const volatile void*) {}

template <typename Work>
size_t LargestAllocation(Work&& work) {
  static const bool installed =
      __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  if (!installed) return SIZE_MAX;
  gLargest = 0;
  gWatching = true;
  work();
  gWatching = false;
  return gLargest;
}

}  // namespace

// Files that claim far more pixels than they hold are refused before room is made for
// the pixels: rows against the file's size, coded pictures against a cap on pixels per byte.
TEST(BMFast, HugeClaimsOfSmallFilesAreRefusedBeforeAnyRoomIsMade) {
  BMFast tiny;
  kvtest::BitmapFromText(tiny, "#r\nb.\n", 3);
  const std::string bmp = EncodeBMFastBmp(tiny);
  const auto patch = [](std::string s, size_t at, uint32_t v) {
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  std::string rows = patch(patch(bmp, 18, 32768), 22, 4000);
  rows.resize(2600, '\0');
  // RLE8 claiming the same 32768 x 4000, its runs behind a palette of 256 colours.
  const std::string runs = patch(patch(patch(rows, 28, 8), 30, 1), 10, 54 + 1024);
  BMFast small;
  InitBMFast(small, 16, 8, 4);
  std::string jpeg = EncodeBMFastJpeg(small);
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = '\x27';  // 10000 x 10000
  jpeg[sof + 6] = '\x10';
  jpeg[sof + 7] = '\x27';
  jpeg[sof + 8] = '\x10';
  struct Case {
    const char* what;
    std::string bytes;
    void (*decode)(BMFast&, std::string_view);
  };
  const Case cases[] = {
      {"rows", rows, DecodeBMFastBmp},
      {"runs", runs, DecodeBMFastBmp},
      {"jpeg", jpeg, DecodeBMFastJpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BMFast target;
    const size_t largest = LargestAllocation([&] { EXPECT_THROW(c.decode(target, c.bytes), BMFastFileError); });
    if (largest == SIZE_MAX) GTEST_SKIP() << "no allocator hooks in this build";
    EXPECT_LT(largest, size_t{16} << 20);
  }
}

// A header past the size limit is said as such, with the size: not as damage.
TEST(BMFast, PicturesPastTheLimitAreSaidWithTheirSize) {
  BMFast small;
  InitBMFast(small, 16, 8, 4);
  const std::string jpeg = EncodeBMFastJpeg(small);
  const size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  const auto sized = [&](uint16_t w, uint16_t h) {
    std::string s = jpeg;
    s[sof + 5] = char(h >> 8), s[sof + 6] = char(h & 0xFF), s[sof + 7] = char(w >> 8), s[sof + 8] = char(w & 0xFF);
    return s;
  };
  const std::string bmp = EncodeBMFastBmp(small);
  const auto bmpSized = [&](uint32_t w, uint32_t h) {
    std::string s = bmp;
    std::memcpy(s.data() + 18, &w, 4);
    std::memcpy(s.data() + 22, &h, 4);
    return s;
  };
  const struct {
    std::string bytes;
    void (*decode)(BMFast&, std::string_view);
    const char* said;
  } cases[] = {
      {sized(12000, 12000), DecodeBMFastJpeg, "JPEG: picture is too big: 12000 x 12000"},
      {sized(40000, 2), DecodeBMFastJpeg, "JPEG: picture is too big: 40000 x 2"},
      {bmpSized(12000, 12000), DecodeBMFastBmp, "BMP: picture is too big: 12000 x 12000"},
      {bmpSized(40000, 2), DecodeBMFastBmp, "BMP: picture is too big: 40000 x 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    BMFast target;
    try {
      c.decode(target, c.bytes);
      ADD_FAILURE() << "read";
    } catch (const BMFastFileError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, std::string(c.said).size()), c.said);
    }
  }
}

TEST(BMFast, RunLengthCodedBmps) {
  BMFast b;
  // RLE8: bottom row a run of 3 blue and one white; end of line; the top row as it
  // stands (4 pixels: red white red white); end of picture.
  DecodeBMFastBmp(b, PaletteBmp(8, 1, std::string("\x03\x01\x01\x02\x00\x00\x00\x04\x00\x02\x00\x02\x00\x01", 14)));
  EXPECT_EQ(kvtest::BitmapText(b), "r#r#\nbbb#\n");
  // RLE4: on the bottom row a run of 4 alternating blue and white nibbles, end of
  // line, a move by nothing, then the data ends the picture early: the top row keeps
  // colour 0 (red).
  DecodeBMFastBmp(b, PaletteBmp(4, 2, std::string("\x04\x12\x00\x00\x00\x02\x00\x00\x00\x01", 10)));
  EXPECT_EQ(kvtest::BitmapText(b), "rrrr\nb#b#\n");
  // Cut short before its end, a coded picture is refused.
  EXPECT_THROW(DecodeBMFastBmp(b, PaletteBmp(8, 1, std::string("\x03\x01\x00", 3))), BMFastFileError);
}

TEST(BMFast, JpegRoundTripKeepsSizeAndRoughColours) {
  BMFast b;
  InitBMFast(b, 16, 8, 4);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) SetBMFastPixel(b, x, y, x < 8 ? 0x0000FF : 0xFF0000);
  BMFast back;
  DecodeBMFastJpeg(back, EncodeBMFastJpeg(b));
  ASSERT_EQ(back.width, 16);
  ASSERT_EQ(back.height, 8);
  EXPECT_GT(GetBMFastPixel(back, 2, 4) & 0xFF, 200);
  EXPECT_GT((GetBMFastPixel(back, 13, 4) >> 16) & 0xFF, 200);
  EXPECT_THROW(DecodeBMFastJpeg(back, "\xFF\xD8\xFF\xE0 not a jpeg"), BMFastFileError);
  EXPECT_EQ(back.width, 16);
}

TEST(MemSquare, OffsetsOnlyAreChecked) {
  TMemSquare q;
  InitMemSquare(q, 3, 2, 4);
  SetMemSquarePixel(q, 3, 0, 0x11223344);  // row 0 ends at x 2: this is (0, 1)
  EXPECT_EQ(GetMemSquarePixel(q, 0, 1), 0x11223344);
  EXPECT_EQ(q.pixels[12], 0x44);  // red first
  EXPECT_EQ(GetMemSquarePixel(q, 0, 2), -1);
  BMFast b;
  kvtest::BitmapFromText(b, "#r..\n.b..\n");
  CopyBMFastToMemSquare(b, 0, 0, 1, 1, q);
  BMFast t;
  InitBMFast(t, 4, 2, 4);
  CopyMemSquareToBMFast(t, 2, 0, q);
  EXPECT_EQ(kvtest::BitmapText(t), "..#r\n...b\n");
}
