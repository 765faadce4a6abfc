// BMFast against outside readers and writers (Qt, ImageMagick) and its Qt drawing.
#include "kv/graphics/ui/BMFastQt.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// A picture with a colour per column and row, so that every pixel differs.
void FillPattern(BMFast& b) {
  // The low byte is red, the next green, the third blue. Column 2 of row 1 gives 74, 53 and 33,
  // that is 0x21354A, so swapped channels, columns or rows all show up as a mismatch.
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) SetBMFastPixel(b, x, y, (x * 37) | (y * 53) << 8 | ((x + y) * 11) << 16);
}

// ImageMagick's pixels of a file, through a PNG it writes.
QImage MagickPixels(const QString& file) {
  // convert writes the PNG to its standard output, so no second file is needed. If it fails or
  // writes nothing, the image stays null with height 0, and SamePixels then reports a difference
  // instead of the helper failing here.
  QProcess p;
  p.start("convert", {file, "png:-"});
  p.waitForFinished(testsupport::kWaitMs);
  QImage img;
  img.loadFromData(p.readAllStandardOutput(), "PNG");
  return img.convertToFormat(QImage::Format_RGB32);
}

// findExecutable searches the PATH and gives an empty string when there is no such program.
bool HaveMagick() { return !QStandardPaths::findExecutable("convert").isEmpty(); }

// The heights must agree exactly, but the image may be wider than asked: only its first `width`
// columns are compared. The top byte is masked off on both sides, so this says nothing about
// transparency.
bool SamePixels(const BMFast& b, const QImage& img, int width) {
  if (img.height() != b.height || img.width() < width) return false;
  const QImage mine = MakeBMFastPicture(b);
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((img.pixel(x, y) & 0xFFFFFF) != (mine.pixel(x, y) & 0xFFFFFF)) return false;
    }
  }
  return true;
}

}  // namespace

TEST(BMFastQt, BmpsWrittenHereOpenInQtAndImageMagick) {
  testsupport::TempDir dir;
  for (int32_t depth : {3, 4}) {
    // BMP rows are filled up to a multiple of 4 bytes: 18 becomes 20 for width 6 at depth 3, while
    // 8 x 3 = 24 and all rows of depth 4 need no fill. A reader or writer that forgot the fill
    // would shear the picture from the second row on.
    for (int32_t width : {6, 8}) {  // 6 x 3 bytes needs row fill in the file
      SCOPED_TRACE(depth * 100 + width);
      BMFast b;
      InitBMFast(b, width, 5, depth);
      FillPattern(b);
      const std::string name = dir.file("out.bmp");
      SaveBMFastBmp(b, name);
      QImage qt(QString::fromStdString(name));
      ASSERT_FALSE(qt.isNull());
      EXPECT_TRUE(SamePixels(b, qt.convertToFormat(QImage::Format_RGB32), width));
      // Qt's reading is checked on every machine, ImageMagick's only where it is installed.
      if (HaveMagick()) {
        EXPECT_TRUE(SamePixels(b, MagickPixels(QString::fromStdString(name)), width));
      }
    }
  }
}

TEST(BMFastQt, JpegsWrittenHereOpenInQt) {
  testsupport::TempDir dir;
  BMFast b;
  InitBMFast(b, 32, 16, 4);
  // Red above and blue below: a writer that swapped the two channels would fail both colour
  // checks.
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) SetBMFastPixel(b, x, y, y < 8 ? 0x0000FF : 0xFF0000);
  SaveBMFastJpeg(b, dir.file("out.jpg"));
  const QImage img(QString::fromStdString(dir.file("out.jpg")));
  ASSERT_EQ(img.size(), QSize(32, 16));
  // JPEG is lossy, so the colours are held to a bound and not to equality, and they are read well
  // away from the border between the halves at row 8.
  EXPECT_GT(qRed(img.pixel(16, 2)), 200);
  EXPECT_GT(qBlue(img.pixel(16, 13)), 200);
  // A file that cannot be created must be reported by an exception, not passed over silently.
  EXPECT_THROW(SaveBMFastJpeg(b, dir.file("no/such/folder/out.jpg")), BMFastFileError);
}

TEST(BMFastQt, BmpsWrittenByImageMagickReadHere) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  testsupport::TempDir dir;
  const QString src = QString::fromStdString(dir.file("src.png"));
  {
    // The 40 x 6 pixels have 240 different colours, which still fit the 256 entries of an 8-bit
    // palette. The factors keep each channel within a byte: 39 * 6 = 234 and 5 * 40 = 200.
    QImage img(40, 6, QImage::Format_RGB32);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; ++x) img.setPixel(x, y, qRgb(x * 6, y * 40, 255 - x * 6));
    ASSERT_TRUE(img.save(src));
  }
  // `bits` and `compression` are what the file's header must say. The last of `args` is not an
  // option but the format prefix of the output name.
  struct Kind {
    const char* name;
    int bits;
    QStringList args;
    int compression = 0;
  };
  const Kind kinds[] = {
      {"1", 1, {"-monochrome", "-compress", "none", "BMP3:"}},
      {"4", 4, {"-type", "palette", "-colors", "12", "-compress", "none", "BMP3:"}},
      {"8", 8, {"-type", "palette", "-compress", "none", "BMP3:"}},
      {"8 run-length", 8, {"-type", "palette", "-compress", "RLE", "BMP3:"}, 1},
      {"24", 24, {"-type", "truecolor", "BMP3:"}},
      {"32", 32, {"-alpha", "on", "-type", "truecolormatte", "BMP:"}, 3},  // bit fields
  };
  int n = 0;
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const QString out = QString::fromStdString(dir.file("im" + std::to_string(n++) + ".bmp"));
    QStringList a{src};
    // All but the last argument are passed as they are; the last is joined to the path, as in
    // BMP3:im0.bmp with its folder, which is how convert is told the output format.
    a += k.args.mid(0, k.args.size() - 1);
    a += k.args.last() + out;
    ASSERT_EQ(QProcess::execute("convert", a), 0);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // In a BMP the depth is at byte 28 and the compression at byte 30, after the 14-byte file
    // header. Without these checks convert could choose another layout and the case would pass
    // without testing the one it names.
    EXPECT_EQ(static_cast<uint8_t>(bytes[28]), k.bits);  // ImageMagick wrote that depth
    EXPECT_EQ(static_cast<uint8_t>(bytes[30]), k.compression);
    BMFast b;
    DecodeBMFastBmp(b, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    EXPECT_EQ(b.width, 40);
    // The reference is ImageMagick's own reading of the BMP, not the source PNG, because reducing
    // to 2 or 12 colours has already changed the pixels.
    EXPECT_TRUE(SamePixels(b, MagickPixels(out), 40));
  }
}

// Plain 32-bit files as other programs write them (the fourth byte 255, or 0 throughout):
// their pixels and their opacity are what ImageMagick reads.
TEST(BMFastQt, PlainThirtyTwoBitBmpsFromOtherProgramsAreOpaque) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  testsupport::TempDir dir;
  for (const uint8_t fourth : {uint8_t{255}, uint8_t{0}}) {
    SCOPED_TRACE(fourth);
    BMFast src;
    InitBMFast(src, 4, 2, 4);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 4; ++x) SetBMFastPixel(src, x, y, static_cast<int32_t>(uint32_t(x * 60) << 8 | uint32_t(y * 200)));
    std::string plain = EncodeBMFastBmp(src);  // opaque, so the plain layout
    // 54 bytes are the two headers (14 + 40), and 32 are 4 x 2 pixels of 4 bytes. The patching
    // below relies on this layout.
    ASSERT_EQ(plain.size(), 54u + 32);
    // The first pixel's fourth byte is at 57, and each further one lies 4 bytes on, so the three
    // colour bytes stay untouched.
    for (size_t i = 54 + 3; i < plain.size(); i += 4) plain[i] = static_cast<char>(fourth);
    const std::string name = dir.file("plain" + std::to_string(fourth) + ".bmp");
    {
      // The enclosing block closes the file, so that its bytes are on disk before convert opens
      // it.
      QFile f(QString::fromStdString(name));
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(plain.data(), static_cast<qint64>(plain.size()));
    }
    QProcess p;
    p.start("convert", {QString::fromStdString(name), "-depth", "8", "rgba:-"});
    ASSERT_TRUE(p.waitForFinished(testsupport::kWaitMs));
    const QByteArray magick = p.readAllStandardOutput();
    // The raw output has no header, just four bytes a pixel. Its size is checked before the
    // pointer arithmetic below, which would otherwise read past a short answer.
    ASSERT_EQ(magick.size(), 4 * 2 * 4);
    BMFast back;
    LoadBMFastBmp(back, name);
    for (int32_t y = 0; y < 2; ++y) {
      for (int32_t x = 0; x < 4; ++x) {
        const uint32_t c = static_cast<uint32_t>(GetBMFastPixel(back, x, y));
        const auto* m = reinterpret_cast<const uint8_t*>(magick.constData()) + (y * 4 + x) * 4;
        EXPECT_EQ(c & 0xFF, m[0]);
        EXPECT_EQ((c >> 8) & 0xFF, m[1]);
        EXPECT_EQ((c >> 16) & 0xFF, m[2]);
        // Our high byte is transparency and theirs is opacity, so 0 here must meet 255 there, for
        // both values of the fourth byte.
        EXPECT_EQ(255 - (c >> 24), m[3]) << "the opacity too, at " << x << "," << y;
      }
    }
  }
}

// Transparent pixels in our file are ImageMagick's alpha: 255 less the high byte.
TEST(BMFastQt, TransparencyWrittenHereIsOtherProgramsAlpha) {
  if (!HaveMagick()) GTEST_SKIP() << "ImageMagick's convert is not installed";
  testsupport::TempDir dir;
  BMFast src;
  InitBMFast(src, 4, 2, 4);
  // The high bytes 0x00, 0x80, 0xFF and 0x01 should come out as alpha 255, 127, 0 and 254: both
  // ends, the middle and the smallest step from opaque.
  const uint32_t colours[4] = {0x00102030u, 0x80102030u, 0xFF000000u, 0x01FFFFFFu};
  for (int32_t x = 0; x < 4; ++x) {
    SetBMFastPixel(src, x, 0, static_cast<int32_t>(colours[x]));
    // The second row is the first one reversed, so a file written upside down would not match.
    SetBMFastPixel(src, x, 1, static_cast<int32_t>(colours[3 - x]));
  }
  const std::string name = dir.file("alpha.bmp");
  SaveBMFastBmp(src, name);
  QProcess p;
  p.start("convert", {QString::fromStdString(name), "-depth", "8", "rgba:-"});
  ASSERT_TRUE(p.waitForFinished(testsupport::kWaitMs));
  const QByteArray magick = p.readAllStandardOutput();
  ASSERT_EQ(magick.size(), 4 * 2 * 4);
  for (int32_t y = 0; y < 2; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      const uint32_t c = static_cast<uint32_t>(GetBMFastPixel(src, x, y));
      const auto* m = reinterpret_cast<const uint8_t*>(magick.constData()) + (y * 4 + x) * 4;
      EXPECT_EQ(m[0], c & 0xFF);
      EXPECT_EQ(m[1], (c >> 8) & 0xFF);
      EXPECT_EQ(m[2], (c >> 16) & 0xFF);
      EXPECT_EQ(m[3], 255 - (c >> 24)) << x << "," << y;
    }
  }
}

TEST(BMFastQt, PicturesTextAndBlits) {
  BMFast b;
  InitBMFast(b, 40, 20, 4);
  // The corners are inclusive: 39 and 19 are the last column and row of a 40 x 20 bitmap.
  FillBMFastRect(b, 0, 0, 39, 19, 0xFFFFFF);
  SetBMFastPixel(b, 3, 2, static_cast<int32_t>(0x7F0000FFu));
  const QImage pic = MakeBMFastPicture(b);
  EXPECT_EQ(pic.pixel(3, 2) & 0xFFFFFF, 0xFF0000u);  // red; the transparency byte dropped
  DrawBMFastText(b, 2, 2, "Kv", 0, 0xFFFFFF, false, false, 14);
  EXPECT_GT(LastTextHeight, 0);
  // Each comparison adds 1 for a pixel that is no longer white, whatever its shade, so smoothed
  // letter edges count too.
  int dark = 0;
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) dark += (GetBMFastPixel(b, x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(dark, 6);  // the red pixel and the text
  QImage screen(50, 30, QImage::Format_RGB32);
  screen.fill(Qt::black);
  {
    QPainter p(&screen);
    // The source starts at column 30 of 40, so columns 30 to 39 land on 0 to 9. Column 10 must
    // keep the black of the screen although 20 columns were asked for.
    BlitBMFastRectTo(b, p, 30, 0, 20, 5, 0, 0);  // only 10 columns exist
  }
  EXPECT_EQ(screen.pixel(9, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(screen.pixel(10, 0) & 0xFFFFFF, 0u);
}

// The longest run of text pixels along one row: a line under or through the text spans
// the word, the letters alone do not.
int32_t LongestTextRow(const BMFast& b) {
  int32_t longest = 0;
  for (int32_t y = 0; y < b.height; ++y) {
    int32_t run = 0;
    for (int32_t x = 0; x < b.width; ++x) {
      // A background pixel ends the run. The test must therefore fill the bitmap with white first
      // and draw the text on white.
      run = (GetBMFastPixel(b, x, y) & 0xFFFFFF) != 0xFFFFFF ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(BMFastQt, TextTakesUnderlineAndStrikeOut) {
  struct Case {
    bool underline, strikeOut;
  };
  for (const Case c : {Case{true, false}, Case{false, true}}) {
    BMFast plain, lined;
    for (BMFast* b : {&plain, &lined}) {
      InitBMFast(*b, 80, 30, 4);
      FillBMFastRect(*b, 0, 0, 79, 29, 0xFFFFFF);
    }
    // Narrow letters with spaces between them keep every plain run short, while a line through or
    // under them also crosses the gaps. That leaves a wide margin between the bounds 8 and 20.
    DrawBMFastText(plain, 2, 2, "i i i i", 0, 0xFFFFFF, false, false, 16);
    DrawBMFastText(lined, 2, 2, "i i i i", 0, 0xFFFFFF, false, false, 16, c.underline, c.strikeOut);
    EXPECT_LT(LongestTextRow(plain), 8);
    EXPECT_GT(LongestTextRow(lined), 20) << c.underline;
  }
}

TEST(BMFastQt, RulersPaintAndCursorsMove) {
  InitChartScope();
  // The view is as wide as the horizontal ruler and as high as the vertical one; the origin mark
  // is then looked for at 200, the middle of the 400.
  SetChartViewRect({0, 0, 400, 300});
  TPaintBox box, side;
  box.resize(400, RulerThickness);
  side.resize(RulerThickness, 300);
  PaintHorizontalRuler(box, true);
  PaintVerticalRuler(side, false);
  const QImage& img = box.Canvas();
  int ticks = 0;
  for (int x = 0; x < 400; ++x) ticks += (img.pixel(x, RulerThickness - 1) & 0xFFFFFF) == 0;
  EXPECT_GT(ticks, 20);
  EXPECT_EQ(img.pixel(200, 0) & 0xFFFFFF, 0xFFFF00u);  // the origin mark, yellow
  EXPECT_EQ(side.Canvas().pixel(0, 10) & 0xFFFFFF, 0xA0A0A0u);
  // copy() makes a separate image, so the cursor drawing below cannot change it.
  const QImage before = side.Canvas().copy();
  // DrawRulerCursors keeps the last positions in these two, and the next call needs them to take
  // the old lines away. Mind the argument order: x, then lastY, then lastX, then y.
  int32_t lastX = -1, lastY = -1;
  DrawRulerCursors(box, side, 50, lastY, lastX, 60);
  EXPECT_NE(side.Canvas().pixel(5, 60), before.pixel(5, 60));
  DrawRulerCursors(box, side, 70, lastY, lastX, 80);  // the old lines are taken away
  EXPECT_EQ(side.Canvas().pixel(5, 60), before.pixel(5, 60));
  EXPECT_EQ(lastX, 70);
  EXPECT_EQ(lastY, 80);
}

TEST(BMFastQt, ClipboardRoundTrip) {
  BMFast b;
  InitBMFast(b, 8, 4, 4);
  FillPattern(b);
  // This takes columns 1 to 3 of rows 1 and 2. Pasted at column 6, source column 1 goes to 6 and
  // column 2 to 7, while column 3 would go to 8, outside the width of 8.
  CopyBMFastToClipboard(b, 1, 1, 3, 2);
  BMFast t;
  InitBMFast(t, 8, 4, 4);
  PasteBMFastFromClipboard(t, 6, 0);  // pixels past the right edge are dropped
  EXPECT_EQ(GetBMFastPixel(t, 6, 0), GetBMFastPixel(b, 1, 1));
  EXPECT_EQ(GetBMFastPixel(t, 7, 1), GetBMFastPixel(b, 2, 2));
  // The column left of the paste still has the 0 of a new bitmap.
  EXPECT_EQ(GetBMFastPixel(t, 5, 0), 0);
}

TEST(BMFastQt, CollectionStripsAndPictures) {
  CreateGlobalStacks();
  CreatePicGridMarks(0, 0);
  PixCollObj coll;
  InitPicCollection(coll, 8, 8, 4);
  TPaintBox box;
  box.resize(130, 40);
  QAbstractButton* none[4] = {nullptr, nullptr, nullptr, nullptr};
  AttachPicCollectionStrip(coll, none, &box);
  for (int i = 0; i < 4; ++i) {
    InsertPicCollectionFrame(coll, i);
    // Every byte of a frame gets one value, so the frames are the greys 0x00, 0x40, 0x80 and 0xC0,
    // and a single pixel tells which one was drawn.
    std::memset(GetHardStackItemPtr(*coll.frames, i), 0x40 * i, 8 * 8 * 4);
  }
  SelectPicCollectionFrame(coll, 2);
  PaintPicCollectionStrip(coll);
  // Four frames exist, but the 130-pixel strip has room for three cells.
  EXPECT_EQ(coll.visibleCells, 3);
  EXPECT_EQ(coll.lastShown, 3);
  EXPECT_EQ(box.Canvas().pixel(40, 10) & 0xFFFFFF, 0xFFFF00u);  // frame 2, current: highlighted
  EXPECT_EQ(box.Canvas().pixel(0, 10) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(box.Canvas().pixel(45, 3) & 0xFFFFFF, 0x404040u);   // its thumbnail
  QImage pic;
  // Pictures are numbered from 1 here, unlike the insert positions above: number 3 is the frame at
  // index 2, grey 0x80. With four frames, number 5 gives false.
  EXPECT_TRUE(GetPicCollectionPicture(3, &coll, pic));
  EXPECT_EQ(pic.pixel(0, 0) & 0xFFFFFF, 0x808080u);
  EXPECT_FALSE(GetPicCollectionPicture(5, &coll, pic));
  // The hook is global and would outlive this test's collection and paint box, so it is cleared
  // before they go.
  PicCollectionRepaintHook = nullptr;
  FreePicGridMarks();
  FreeGlobalStacks();
}
