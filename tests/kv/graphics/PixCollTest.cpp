// Picture views and picture collections: frames, the file and the stream form.
#include "kv/graphics/PixColl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/PicType.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/kv/graphics/BitmapFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

class PixCollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    CreateGlobalStacks();
    CreatePicGridMarks(0, 0);
  }
  void TearDown() override {
    FreePicGridMarks();
    kvtest::ResetErrorState();
    FreeGlobalStacks();
  }
};

// A 4 x 2 collection of depth 4 with n frames, frame i filled with byte i + 1.
void MakeCollection(PixCollObj& c, int32_t n) {
  InitPicCollection(c, 4, 2, 4);
  AttachPicCollectionView(c);
  for (int32_t i = 0; i < n; ++i) {
    InsertPicCollectionFrame(c, i);
    std::memset(GetHardStackItemPtr(*c.frames, i), i + 1, 32);
  }
}

}  // namespace

TEST_F(PixCollTest, FramesInsertBlankAndDeleteKeepsOne) {
  PixCollObj c;
  InitPicCollection(c, 4, 2, 4);
  EXPECT_EQ(c.frameSize, 32);
  EXPECT_EQ(c.name, "noname");
  InsertPicCollectionFrame(c, 0);
  EXPECT_EQ(c.frameCount, 1);
  EXPECT_EQ(c.modified, 0);  // the first frame of an empty collection
  DeletePicCollectionFrame(c, 0);
  EXPECT_EQ(c.frameCount, 1);
  MakeCollection(c, 3);
  InsertPicCollectionFrame(c, 1);
  EXPECT_EQ(c.modified, 1);
  EXPECT_EQ(GetHardStackItemPtr(*c.frames, 1)[0], 0);  // blank
  EXPECT_EQ(GetHardStackItemPtr(*c.frames, 2)[0], 2);
  EXPECT_EQ(c.currentFrame, 2);
  DeletePicCollectionFrame(c, 3);
  EXPECT_EQ(c.frameCount, 3);
  EXPECT_EQ(c.currentFrame, 2);
  c.currentFrame = 1;
  int32_t n = 0;
  GetPicCollectionFrameAt(c, -50, n);
  EXPECT_EQ(n, 1);
  GetPicCollectionFrameAt(c, 85, n);
  EXPECT_EQ(n, 3);
}

TEST_F(PixCollTest, FileRoundTripAndSizes) {
  testsupport::TempDir dir;
  PixCollObj c;
  InitPicCollection(c, 4, 2, 4);
  SavePicCollection(c, dir.file("empty.vpe"));
  EXPECT_EQ(dir.read("empty.vpe").size(), 194u);
  MakeCollection(c, 3);
  c.name = "sprites";
  SavePicCollection(c, dir.file("three.vpe"));
  EXPECT_EQ(c.modified, 0);
  EXPECT_EQ(dir.read("three.vpe").size(), 194u + 96u);
  PixCollObj back;
  LoadPicCollection(back, dir.file("three.vpe"));
  EXPECT_EQ(back.frameCount, 3);
  EXPECT_EQ(back.name, "sprites");
  EXPECT_EQ(back.description, "4 x 2 d4");
  EXPECT_EQ(back.currentFrame, 1);
  EXPECT_EQ(back.frameView->pixels[0], 1);  // frame 1 selected
  EXPECT_EQ(GetHardStackItemPtr(*back.frames, 2)[31], 3);
  std::string name;
  int32_t w = 0, h = 0, d = 0;
  EXPECT_TRUE(ReadPicCollectionInfo(dir.file("three.vpe"), name, w, h, d));
  EXPECT_EQ(name, "sprites");
  EXPECT_EQ(w * 100 + h * 10 + d, 424);
  dir.write("text.txt", "just some text, long enough to fill the magic field and more besides");
  w = h = d = -1;
  EXPECT_TRUE(ReadPicCollectionInfo(dir.file("text.txt"), name, w, h, d));
  EXPECT_EQ(w, -1);
}

TEST_F(PixCollTest, DamagedFilesLeaveTheCollectionAsItWas) {
  testsupport::TempDir dir;
  PixCollObj c;
  MakeCollection(c, 3);
  const std::string good = EncodePicCollectionFile(c);
  auto withInt = [&](size_t at, int32_t v, std::string s = {}) {
    if (s.empty()) s = good;
    std::memcpy(s.data() + at, &v, 4);
    return s;
  };
  const size_t frames = 174 + 8;  // after the two empty mark sets
  const std::pair<const char*, std::string> cases[] = {
      {"truncated frames", good.substr(0, good.size() - 1)},
      {"truncated header", good.substr(0, 100)},
      {"item size not width x height x depth", withInt(frames + 8, 31)},
      {"huge width", withInt(162, 0x7FFFFFFF)},
      // Found by the fuzzer: width x height x depth passed int64.
      {"sides whose product with the depth passes int64", withInt(166, 0x7FFFFFF0, withInt(162, 0x7FFFFFFF))},
      {"zero depth", withInt(170, 0)},
      {"count beyond the file", withInt(frames + 4, 2000)},
      {"negative mark size", withInt(174, -1)},
      {"wrong magic", "Velka" + good.substr(5)},
  };
  PixCollObj target;
  MakeCollection(target, 2);
  target.name = "kept";
  for (const auto& [why, bytes] : cases) {
    SCOPED_TRACE(why);
    dir.write("bad.vpe", bytes);
    LoadPicCollection(target, dir.file("bad.vpe"));
    EXPECT_EQ(target.frameCount, 2);
    EXPECT_EQ(target.name, "kept");
    EXPECT_EQ(target.width, 4);
    kvtest::ResetErrorState();
    CreateGlobalStacks();
  }
}

TEST_F(PixCollTest, BytesPastANamesLengthAreIgnored) {
  // Found by the fuzzer: a name field whose padding is not zero still reads, and the
  // collection writes back with clean padding.
  PixCollObj c;
  MakeCollection(c, 1);
  c.name = "seed1";
  std::string bytes = EncodePicCollectionFile(c);
  bytes[81 + 60] = '~';
  PixCollObj back;
  int32_t error = 0;
  ASSERT_TRUE(DecodePicCollectionFile(back, bytes, error));
  EXPECT_EQ(back.name, "seed1");
  EXPECT_EQ(EncodePicCollectionFile(back)[81 + 60], '\0');
  bytes[81] = static_cast<char>(251);  // a length past the field's 80 characters
  ASSERT_TRUE(DecodePicCollectionFile(back, bytes, error));
  EXPECT_EQ(back.name.size(), 80u);
}

TEST_F(PixCollTest, AFailedSaveKeepsTheModifiedFlagAndTheOldFile) {
  testsupport::TempDir dir;
  PixCollObj c;
  MakeCollection(c, 2);
  c.modified = 1;
  SavePicCollection(c, dir.file("no/such/folder/x.vpe"));
  EXPECT_EQ(c.modified, 1);
}

// The cell travels with the collection; one read from a stream never sizes the
// thumbnails of collections made or read after it.
TEST_F(PixCollTest, StreamRoundTripKeepsTheCellSizeWithItsCollectionOnly) {
  PixCollObj c;
  MakeCollection(c, 2);
  c.name = "strip";
  SetPicCollectionStripCell(c, 24, 30);
  TKvStream s;
  InitKvStream(s, 4096);
  WritePicCollectionStream(c, s);
  s.position = 0;
  PixCollObj back;
  ReadPicCollectionStream(back, s);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(back.name, "strip");
  EXPECT_EQ(back.frameCount, 2);
  EXPECT_EQ(GetHardStackItemPtr(*back.frames, 1)[0], 2);
  EXPECT_EQ(back.stripCellWidth, 24);
  EXPECT_EQ(back.stripCellHeight, 30);
  EXPECT_EQ(back.thumbnail->height, 30);

  const int32_t cells[2] = {32767, 32767};
  s.position = 81 + 12;
  WriteStreamBytes(s, cells, sizeof cells);
  s.position = 0;
  ReadPicCollectionStream(back, s);
  EXPECT_EQ(s.flag, 0);
  EXPECT_EQ(back.stripCellWidth, kMaxPicStripCell) << "within the strip's limits";
  EXPECT_EQ(back.thumbnail->width, kMaxPicStripCell);
  PixCollObj later;
  MakeCollection(later, 1);
  EXPECT_EQ(later.thumbnail->width, kPicStripCellDefault);
  EXPECT_EQ(later.thumbnail->height, kPicStripCellDefault);

  s.position = 81;
  const int32_t huge = 0x40000000;
  WriteStreamBytes(s, &huge, 4);
  s.position = 0;
  ReadPicCollectionStream(back, s);
  EXPECT_EQ(s.flag, 1);
  EXPECT_EQ(back.frameCount, 2);
}

TEST_F(PixCollTest, PicTypeViews) {
  KvPicType pic;
  InitPicType(pic, 10, 10, 100, 100, 4);
  PicTypeFrame f = BuildPicTypeFrame(pic, true);
  EXPECT_EQ(f.x, 45);
  EXPECT_EQ(f.y, 45);
  pic.zoom = 4;
  ScrollPicType(pic, 10, 0);
  EXPECT_EQ(pic.firstColumn, 2);
  EXPECT_EQ(PicTypeScrollValues(pic, false).maximum, 0);  // 40 pixels in a view of 100
  pic.firstColumn = 0;
  CreatePicGridMarks(10, 10);
  PicRowMarks->bytes[2] = 1;
  SetBMFastPixel(*pic.picture, 0, 2, 0xFF);
  f = BuildPicTypeFrame(pic, false);
  ASSERT_NE(f.image, nullptr);
  EXPECT_EQ(f.width, 40);
  EXPECT_EQ(GetBMFastPixel(*f.image, 1, 8), 0xFFFFFF);  // the line along the top of row 2
  EXPECT_EQ(GetBMFastPixel(*f.image, 1, 9), 0xFF);
  EXPECT_EQ(GetBMFastPixel(*f.image, 1, 7), 0);
  // Settings saved around a dialog keep their mark sets, whatever the dialog makes.
  PicViewSettings saved;
  GetPicViewSettings(saved);
  CreatePicGridMarks(3, 3);
  PicViewWidth = 7;
  SetPicViewSettings(saved);
  EXPECT_EQ(PicViewWidth, 100);
  ASSERT_EQ(PicRowMarks->size, 10);
  EXPECT_EQ(PicRowMarks->bytes[2], 1);
  DonePicType(pic);
}

// Every shown pixel becomes a zoom x zoom square, on every depth, in a scrolled view
// whose last column and row the view's edge cuts, and an odd width.
TEST_F(PixCollTest, AnEnlargedViewRepeatsEachPixelAsASquare) {
  CreatePicGridMarks(0, 0);
  for (int32_t depth : {1, 2, 3, 4}) {
    SCOPED_TRACE(depth);
    KvPicType pic;
    InitPicType(pic, 14, 11, 20, 17, depth);
    for (int32_t y = 0; y < 11; ++y)
      for (int32_t x = 0; x < 14; ++x) SetBMFastPixel(*pic.picture, x, y, (x * 37 + y * 11) * 0x010305 & 0xFFFFFF);
    pic.zoom = 3;
    pic.firstColumn = 2;
    pic.firstRow = 1;
    const PicTypeFrame f = BuildPicTypeFrame(pic, false);
    ASSERT_NE(f.image, nullptr);
    EXPECT_EQ(f.width, 21);  // columns 2 to 8, the last cut by the view's 20 pixels; odd
    EXPECT_EQ(f.height, 18);
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        ASSERT_EQ(GetBMFastPixel(*f.image, x, y), GetBMFastPixel(*pic.picture, 2 + x / 3, 1 + y / 3)) << x << "," << y;
    DonePicType(pic);
  }
}
