// Our GIFs must read back the same in giflib and ImageMagick, and theirs here.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>

#include "tests/kv/graphics/GIFFixture.h"
#include "tests/kv/graphics/GiflibFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::AddLoop;
using gifsupport::FrameSpec;
using gifsupport::MixedPixels;
using gifsupport::SpreadColors;

// Hands back the tool's output and overwrites status on each call, so a caller that reuses one
// variable must test it before running the next command.
std::string RunCommand(const std::string& command, int& status) {
  const testsupport::ToolRun r = testsupport::RunTool(command);
  status = r.status;
  return r.out;
}

// ImageMagick itself, not whatever else is called convert on the path.
const char* kConvert = "/usr/bin/convert";
const char* kIdentify = "/usr/bin/identify";

// A null map gives an empty list, which is how giflib marks a missing table. ColorCount is the
// size of the table as stored, a power of two, so unused entries at its end are returned as well.
std::vector<TColor> GiflibColors(const ColorMapObject* map) {
  std::vector<TColor> out;
  if (!map) return out;
  for (int i = 0; i < map->ColorCount; ++i)
    out.push_back(MakeTColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
  return out;
}

// Pads with colour value 0 up to padTo, because a GIF stores tables only in powers of two: 3
// colours padded to 4 get one extra 0. The max keeps a padTo below the count from cutting colours
// off, so padTo 0 means no padding at all.
std::vector<TColor> OurColors(TGIFColorMap& map, int padTo) {
  std::vector<TColor> out;
  for (int i = 0; i < map.Count(); ++i) out.push_back(map.ColorAt(i));
  out.resize(static_cast<size_t>(std::max(padTo, map.Count())), 0);
  return out;
}

// giflib keeps the sub-blocks of one extension as consecutive entries, so the loop data sits in
// the entry after the name. That is why the search stops one short of the end. The count is
// little-endian after an id byte of 1: bytes 1, 5, 0 give 5. Without a loop extension the result
// is -1, which no stored count can equal.
int GiflibLoops(const SavedImage& image) {
  for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
    const ExtensionBlock& b = image.ExtensionBlocks[i];
    if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& d = image.ExtensionBlocks[i + 1];
      if (d.ByteCount >= 3 && d.Bytes[0] == 1) return d.Bytes[1] | d.Bytes[2] << 8;
    }
  }
  return -1;
}

// Two frames: one on the global table (interlaced when asked), one on its own table,
// moved into the screen and transparent.
struct OurCase {
  const char* name;
  // Sizes the global table and the second frame's own table alike, and bounds the pixel values of
  // both frames.
  int colors;
  int coding;  // 0 LZW, 1 run-length
  bool interlaced;
};

// The first frame fills the 61 x 37 screen and the tests count on these exact numbers: sizes,
// offsets, delays and disposals reappear as literals in the giflib and ImageMagick checks, so
// change them together.
std::unique_ptr<TGIFImage> MakeOurs(const OurCase& c) {
  auto image = std::make_unique<TGIFImage>();
  image->PixelCoding = static_cast<uint8_t>(c.coding);
  for (TColor col : SpreadColors(c.colors, 3)) image->Header().ColorMap().Add(col);
  FrameSpec a;
  a.width = 61;
  a.height = 37;
  a.pixels = MixedPixels(a.width, a.height, c.colors, 4);
  a.interlaced = c.interlaced;
  a.delay = 12;
  a.disposal = 1;
  // The loop extension hangs on the first frame, where GiflibLoops is later pointed.
  AddLoop(AddFrame(*image, a), 5);
  FrameSpec b;
  // Offset plus size stays inside the screen: 9 + 30 = 39 of 61 across, 4 + 21 = 25 of 37 down.
  b.left = 9;
  b.top = 4;
  b.width = 30;
  b.height = 21;
  b.localColors = SpreadColors(c.colors, 5);
  b.pixels = MixedPixels(b.width, b.height, c.colors, 6);
  // The last index of the table. With one colour this is index 0, the same index that is the
  // table's only entry.
  b.transparent = c.colors - 1;
  b.delay = 250;
  b.disposal = 2;
  AddFrame(*image, b);
  return image;
}

// The counts sit on and just past powers of two, where the code size and the padded table size
// change: 16 needs 4 bits, 17 needs 5 and a table of 32. One colour is the lower limit, since a
// GIF table still holds at least two entries.
const OurCase kOurCases[] = {
    {"2 colours", 2, 0, false},    {"3 colours", 3, 0, true},      {"5 colours", 5, 0, false},
    {"16 colours", 16, 0, true},   {"17 colours", 17, 0, false},   {"100 colours", 100, 0, false},
    {"129 colours", 129, 0, true}, {"256 colours", 256, 0, false}, {"2 colours RLE", 2, 1, false},
    {"16 colours RLE", 16, 1, true}, {"256 colours RLE", 256, 1, false}, {"1 colour", 1, 0, false},
    {"1 colour RLE", 1, 1, true}};

TEST(GIFInterop, OurGIFsReadTheSameInGiflib) {
  for (const OurCase& c : kOurCases) {
    auto image = MakeOurs(c);
    const std::string bytes = image->SaveToBytes();
    GiflibFile file(bytes);
    ASSERT_NE(file.gif, nullptr) << c.name;
    GifFileType* g = file.gif;
    EXPECT_EQ(g->SWidth, 61) << c.name;
    EXPECT_EQ(g->SHeight, 37) << c.name;
    // giflib returns the table at its stored size, so ours is padded to the same power of two
    // before comparing.
    EXPECT_EQ(GiflibColors(g->SColorMap), OurColors(image->Header().ColorMap(), 1 << image->Header().BitsPerPixel()))
        << c.name;
    ASSERT_EQ(g->ImageCount, 2) << c.name;
    for (int i = 0; i < 2; ++i) {
      TGIFSubImage& ours = image->Images().Item(i);
      const SavedImage& theirs = g->SavedImages[i];
      EXPECT_EQ(theirs.ImageDesc.Left, ours.Left()) << c.name;
      EXPECT_EQ(theirs.ImageDesc.Top, ours.Top()) << c.name;
      // Fatal on purpose of bounds: the memcmp below reads as many bytes as our frame has, and
      // would run past giflib's raster if that were smaller.
      ASSERT_EQ(theirs.ImageDesc.Width * theirs.ImageDesc.Height, static_cast<int>(ours.Data().size())) << c.name;
      // Both sides hold rows from top to bottom here, also for interlaced frames, because giflib
      // puts the passes back in order when it reads a whole file.
      EXPECT_EQ(0, std::memcmp(theirs.RasterBits, ours.Data().data(), ours.Data().size())) << c.name << " frame " << i;
      if (ours.ColorMap().Count() > 0) {
        EXPECT_EQ(GiflibColors(theirs.ImageDesc.ColorMap), OurColors(ours.ColorMap(), 1 << ours.ColorMap().IndexBits()))
            << c.name;
      }
      GraphicsControlBlock gcb;
      // Fails when the frame has no graphic control extension. The block is not initialised, so
      // its fields may be read only after this has succeeded.
      ASSERT_EQ(DGifSavedExtensionToGCB(g, i, &gcb), GIF_OK) << c.name;
      EXPECT_EQ(gcb.DelayTime, ours.GraphicControl()->Delay()) << c.name;
      EXPECT_EQ(gcb.DisposalMode, ours.GraphicControl()->Disposal()) << c.name;
      // giflib reports an opaque frame with NO_TRANSPARENT_COLOR, not an index, so our flag has to
      // be folded into the same form. The first frame takes that path, the second the index.
      EXPECT_EQ(gcb.TransparentColor, ours.Transparent() ? ours.TransparentIndex() : NO_TRANSPARENT_COLOR) << c.name;
    }
    EXPECT_EQ(GiflibLoops(g->SavedImages[0]), 5) << c.name;
  }
}

// What ImageMagick reports of a GIF: per frame "delay dispose w h x y", the loop count
// and the frames' RGBA pixels.
struct MagickView {
  std::string frames;
  // Stays -1 when identify prints no iteration count.
  int iterations = -1;
  std::vector<std::string> rgba;
};

// Does not report failure itself: status is overwritten by each command and dropped. A command
// that fails shows up as text or pixels that do not match in the caller's comparison.
MagickView ReadWithMagick(const std::string& path, int frameCount) {
  MagickView v;
  int status = 0;
  // Error output is merged in, so a warning about the file also breaks the caller's exact
  // comparison of this text.
  v.frames = RunCommand(std::string(kIdentify) + " -format '%T %D %w %h %X %Y\\n' '" + path + "' 2>&1", status);
  const std::string verbose = RunCommand(std::string(kIdentify) + " -verbose '" + path + "' 2>/dev/null", status);
  const size_t at = verbose.find("Iterations: ");
  // 12 is the length of "Iterations: ", so parsing starts at the first digit.
  if (at != std::string::npos) v.iterations = std::atoi(verbose.c_str() + at + 12);
  // The index in brackets picks a single frame, which comes out at its own size, not composed onto
  // the screen. Each pixel takes four bytes at depth 8, the layout OurRGBA builds.
  for (int i = 0; i < frameCount; ++i)
    v.rgba.push_back(RunCommand(std::string(kConvert) + " '" + path + "[" + std::to_string(i) + "]' -depth 8 rgba:- 2>/dev/null",
                         status));
  return v;
}

// Our frame as RGBA, transparent pixels with alpha 0 (their colour is not compared).
std::string OurRGBA(TGIFSubImage& frame, const std::string& theirs) {
  std::string out;
  TGIFColorMap& map = frame.ActiveColorMap();
  for (size_t i = 0; i < frame.Data().size(); ++i) {
    const uint8_t p = frame.Data()[i];
    if (frame.Transparent() && p == frame.TransparentIndex()) {
      // Copying their three colour bytes lets the caller compare whole strings while only alpha
      // counts for this pixel. Pixel 2 takes bytes 8 to 10 and needs at least 12 bytes in theirs;
      // if theirs is too short, filler goes in and the differing lengths fail the comparison.
      out.append(theirs.size() >= 4 * i + 4 ? theirs.substr(4 * i, 3) : std::string(3, '?'));
      out.push_back('\0');
      continue;
    }
    const TColor c = map.ColorAt(p);
    out += {static_cast<char>(TColorRed(c)), static_cast<char>(TColorGreen(c)), static_cast<char>(TColorBlue(c)),
            static_cast<char>(0xFF)};
  }
  return out;
}

TEST(GIFInterop, OurGIFsReadTheSameInImageMagick) {
  ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
  testsupport::TempDir dir;
  for (const OurCase& c : kOurCases) {
    auto image = MakeOurs(c);
    const std::string path = dir.write("OURS.GIF", image->SaveToBytes());
    const MagickView v = ReadWithMagick(path, 2);
    // Disposal 1 is printed as None and 2 as Background. Sizes and offsets are those MakeOurs
    // sets, one line per frame.
    EXPECT_EQ(v.frames, "12 None 61 37 +0 +0\n250 Background 30 21 +9 +4\n") << c.name;
    // ImageMagick counts the first pass too: a file's 5 repeats are 6 iterations to it.
    EXPECT_EQ(v.iterations, 6) << c.name;
    // Comparing inside EXPECT_TRUE keeps a failure readable: it prints the case and frame, not the
    // 61 x 37 x 4 = 9028 raw bytes of the first picture.
    for (int i = 0; i < 2; ++i)
      EXPECT_TRUE(v.rgba[static_cast<size_t>(i)] == OurRGBA(image->Images().Item(i), v.rgba[static_cast<size_t>(i)]))
          << c.name << " frame " << i;
  }
}

// giflib writes; we read.
struct GiflibWriter {
  std::string bytes;
  // giflib's output callback. UserData is the pointer given to EGifOpen, so that must be a
  // GiflibWriter. Returning n tells giflib that all bytes were taken; a smaller number would count
  // as a write error.
  static int Write(GifFileType* gif, const GifByteType* buf, int n) {
    static_cast<GiflibWriter*>(gif->UserData)->bytes.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    return n;
  }
};

// GifMakeMapObject copies the entries, so the local vector may go afterwards. It accepts only
// power-of-two counts and returns null for others; the caller passes 2 to 256.
ColorMapObject* GiflibMap(const std::vector<TColor>& colors) {
  std::vector<GifColorType> entries;
  for (TColor c : colors) entries.push_back(GifColorType{TColorRed(c), TColorGreen(c), TColorBlue(c)});
  return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

TEST(GIFInterop, GiflibGIFsReadTheSameHere) {
  for (int bits = 1; bits <= 8; ++bits) {
    const int colors = 1 << bits;
    const bool interlaced = bits % 2 == 0;
    // Must outlive the EGifSpew call, which writes into it through the callback.
    GiflibWriter sink;
    int error = 0;
    GifFileType* g = EGifOpen(&sink, &GiflibWriter::Write, &error);
    ASSERT_NE(g, nullptr);
    g->SWidth = 53;
    g->SHeight = 29;
    g->SColorResolution = 8;
    g->SBackGroundColor = 0;
    g->SColorMap = GiflibMap(SpreadColors(colors, 7));
    const int widths[2] = {53, 20}, heights[2] = {29, 11};
    std::vector<uint8_t> expected[2];
    std::vector<TColor> local = SpreadColors(colors, 8);
    for (int i = 0; i < 2; ++i) {
      // Appends a frame to g and returns a pointer into its array. The array may move when the
      // next frame is added, so s is good for this round of the loop only.
      SavedImage* s = GifMakeSavedImage(g, nullptr);
      s->ImageDesc = GifImageDesc{i * 7, i * 3, widths[i], heights[i], i == 0 && interlaced, nullptr};
      if (i == 1) s->ImageDesc.ColorMap = GiflibMap(local);
      expected[i] = MixedPixels(widths[i], heights[i], colors, 9 + static_cast<unsigned>(i));
      // EGifSpew stores the rows of an interlaced image in their passes itself.
      const std::vector<uint8_t>& raster = expected[i];
      // giflib manages rasters with the C allocator, so this is malloc and not new. Copying leaves
      // expected[i] intact for the comparison after reading.
      s->RasterBits = static_cast<GifByteType*>(malloc(raster.size()));
      std::memcpy(s->RasterBits, raster.data(), raster.size());
      if (i == 0) {
        const unsigned char loop[3] = {1, 7, 0};
        // The name block and its data block must be added back to back, the second as a
        // continuation, to form one extension. Adding them before the graphic control makes the
        // loop the first extension, which the check at the end relies on.
        GifAddExtensionBlock(&s->ExtensionBlockCount, &s->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
                             reinterpret_cast<unsigned char*>(const_cast<char*>("NETSCAPE2.0")));
        GifAddExtensionBlock(&s->ExtensionBlockCount, &s->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE, 3,
                             const_cast<unsigned char*>(loop));
      }
      GraphicsControlBlock gcb{i == 0 ? DISPOSE_DO_NOT : DISPOSE_PREVIOUS, false, 30 + i,
                               i == 1 ? colors - 1 : NO_TRANSPARENT_COLOR};
      GifByteType gcbBytes[4];
      EGifGCBToExtension(&gcb, gcbBytes);
      GifAddExtensionBlock(&s->ExtensionBlockCount, &s->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE, 4, gcbBytes);
    }
    // Writes everything and closes g on success, so g must not be touched from here on; the
    // finished file is in sink.bytes.
    ASSERT_EQ(EGifSpew(g), GIF_OK) << bits;

    TGIFImage image;
    gifsupport::WarningLog log;
    // Attached before loading, or warnings raised while reading would be missed.
    log.Attach(image);
    image.LoadFromBytes(sink.bytes);
    EXPECT_EQ(log.text, "") << bits;
    ASSERT_EQ(image.Images().Count(), 2) << bits;
    EXPECT_EQ(image.Width(), 53);
    EXPECT_EQ(image.Height(), 29);
    // No padding is needed, as the table sizes here are powers of two already.
    EXPECT_EQ(OurColors(image.Header().ColorMap(), 0), SpreadColors(colors, 7)) << bits;
    for (int i = 0; i < 2; ++i) {
      TGIFSubImage& f = image.Images().Item(i);
      EXPECT_EQ(f.Data(), expected[i]) << bits << " frame " << i;
      EXPECT_EQ(f.Left(), i * 7);
      ASSERT_NE(f.GraphicControl(), nullptr);
      EXPECT_EQ(f.GraphicControl()->Delay(), 30 + i);
      // 1 and 3 are the stored values of DISPOSE_DO_NOT and DISPOSE_PREVIOUS.
      EXPECT_EQ(f.GraphicControl()->Disposal(), i == 0 ? 1 : 3);
      EXPECT_EQ(f.Transparent(), i == 1);
    }
    EXPECT_EQ(OurColors(image.Images().Item(1).ColorMap(), 0), local) << bits;
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&image.Images().Item(0).Extensions().Item(0));
    ASSERT_NE(loop, nullptr) << bits;
    EXPECT_EQ(loop->loops, 7);
  }
}

// A picture with some photo in it: smooth gradients and noise.
std::string PhotoRGB(int width, int height, unsigned seed) {
  // A fixed seed gives the same picture on each run.
  std::mt19937 rng(seed);
  std::string rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mask wraps bright values round to dark ones: at x = 96 of 97 the ramp is 252, and
      // noise of 23 makes 275, stored as 19. That adds a few hard edges to the smooth ramp.
      rgb.push_back(static_cast<char>((x * 255 / width + rng() % 24) & 0xFF));
      rgb.push_back(static_cast<char>((y * 255 / height + rng() % 24) & 0xFF));
      rgb.push_back(static_cast<char>(((x + y) * 2 + rng() % 16) & 0xFF));
    }
  return rgb;
}

TEST(GIFInterop, ImageMagickGIFsReadTheSameHere) {
  ASSERT_EQ(std::system("test -x /usr/bin/convert"), 0) << "ImageMagick is not installed";
  testsupport::TempDir dir;
  const std::string raw = dir.write("PHOTO.RGB", PhotoRGB(97, 45, 11));
  const std::string raw2 = dir.write("PHOTO2.RGB", PhotoRGB(97, 45, 12));
  // Raw RGB has no header, so size and depth must stand before the file name for ImageMagick to
  // know how to read it. They must match the 97 x 45 given to PhotoRGB.
  const std::string in = " -size 97x45 -depth 8 rgb:'" + raw + "'";
  const std::string in2 = " -size 97x45 -depth 8 rgb:'" + raw2 + "'";
  // Arguments go through the shell, hence the quotes and escaped parentheses. In the moved frame,
  // -crop keeps the offset, so the second picture is smaller than the screen and sits at 10, 5.
  const struct {
    const char* name;
    std::string arguments;
    int frames;
  } cases[] = {
      {"2 colours", in + " -colors 2", 1},
      {"4 colours interlaced", in + " -colors 4 -interlace GIF", 1},
      {"8 colours", in + " -colors 8", 1},
      {"32 colours", in + " -colors 32", 1},
      {"64 colours interlaced", in + " -colors 64 -interlace GIF", 1},
      {"256 colours", in + " -colors 256", 1},
      {"transparent", in + " -colors 16 -fuzz 20% -transparent 'rgb(0,0,0)'", 1},
      {"animation with local tables", " -delay 20" + in + in2 + " -colors 128 -loop 4", 2},
      {"moved frame", in + " -colors 64 \\( " + in2 + " -crop 30x20+10+5 -colors 32 \\) -loop 0", 2},
  };
  int status = 0;
  for (const auto& c : cases) {
    const std::string path = dir.file("MAGICK.GIF");
    RunCommand(std::string(kConvert) + c.arguments + " '" + path + "' 2>&1", status);
    ASSERT_EQ(status, 0) << c.name;
    TGIFImage image;
    image.LoadFromFile(path);
    // Fatal, because the loop below indexes our frames and theirs up to this count.
    ASSERT_EQ(image.Images().Count(), c.frames) << c.name;
    const MagickView v = ReadWithMagick(path, c.frames);
    for (int i = 0; i < c.frames; ++i) {
      const std::string& theirs = v.rgba[static_cast<size_t>(i)];
      EXPECT_TRUE(theirs == OurRGBA(image.Images().Item(i), theirs)) << c.name << " frame " << i;
    }
  }
}

// A GIF cut anywhere inside its frames' image data is damaged where gifsicle says pixels
// of its image data are missing, interlaced or not, in one frame or the second of two: the
// picture counts them, whatever the decoder could still show. In the last bytes of a
// frame gifsicle decodes what its buffer held before and says nothing; there ImageMagick
// calls the picture corrupt.
TEST(GIFInterop, PicturesCutInTheirImageDataAreDamagedWhereGifsicleSaysSo) {
  ASSERT_EQ(std::system("test -x /usr/bin/convert && test -x /usr/bin/gifsicle"), 0);
  testsupport::TempDir dir;
  const std::string raw = dir.write("PHOTO.RGB", PhotoRGB(61, 37, 5));
  const std::string in = " -size 61x37 -depth 8 rgb:'" + raw + "'";
  int status = 0;
  // One plain picture, one interlaced, and one with a mirrored copy as second frame, so cuts fall
  // in either frame.
  for (const char* arguments : {" -colors 64", " -colors 16 -interlace GIF", " -colors 32 -delay 10 \\( +clone -flop \\)"}) {
    SCOPED_TRACE(arguments);
    const std::string whole = dir.file("WHOLE.GIF");
    RunCommand(std::string(kConvert) + in + arguments + " '" + whole + "' 2>&1", status);
    ASSERT_EQ(status, 0);
    const std::string bytes = dir.read("WHOLE.GIF");
    int damaged = 0;
    // Cuts from the end of the global colour table to the trailer; where gifsicle finds
    // other faults than missing pixels (a cut descriptor) the two need not agree.
    const size_t flags = static_cast<unsigned char>(bytes[10]);
    // 13 bytes are the 6-byte signature and the 7-byte screen descriptor, whose flags are byte 10.
    // Bit 7 says a global table follows, with 3 bytes for each of 2^(n+1) colours: n = 5 gives 3
    // << 6 = 192, so the first cut is at 205. The step of 47 samples positions without trying them
    // all.
    for (size_t cut = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0); cut < bytes.size(); cut += 47) {
      const std::string part = dir.write("CUT.GIF", bytes.substr(0, cut));
      const std::string said = RunCommand("gifsicle '" + part + "' -o /dev/null 2>&1", status);
      const bool missing = said.find("missing") != std::string::npos;
      if (!missing && status != 0) continue;
      TGIFImage image;
      try {
        image.LoadFromBytes(bytes.substr(0, cut));
      } catch (const GIFException&) {
        continue;  // a cut in the second frame's descriptor
      }
      // Three outcomes: if gifsicle reports missing pixels we must count some too; if only we
      // count some, ImageMagick has to call the file corrupt; if neither does, the cut is accepted
      // without a check.
      if (missing) {
        EXPECT_GT(image.missingPixels, 0) << "cut at " << cut << " of " << bytes.size() << ": " << said;
        ++damaged;
      } else if (image.missingPixels > 0) {
        EXPECT_NE(RunCommand(std::string(kIdentify) + " '" + part + "' 2>&1", status).find("corrupt image"),
                  std::string::npos)
            << "cut at " << cut << " of " << bytes.size();
      }
    }
    // Guards against a loop that skips nearly all its cuts and so passes without testing anything.
    EXPECT_GT(damaged, 10);
    // The uncut file must count none, or a counter that is simply never zero would pass the checks
    // above.
    TGIFImage image;
    image.LoadFromBytes(bytes);
    EXPECT_EQ(image.missingPixels, 0);
  }
}

}  // namespace
}  // namespace kv
