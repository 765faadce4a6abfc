// The GIF item tree and its extensions: what is read from a file, what is written back,
// and what damaged files give.
#include <gtest/gtest.h>

#include "tests/kv/graphics/GIFFixture.h"
#include "tests/kv/graphics/HostileGifs.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::FrameSpec;
using gifsupport::WarningLog;

// Bytes written by hand.
struct Bytes {
  // The bytes so far. Tests also cut, erase and overwrite them directly, at offsets counted from
  // the layout that Header and Frame produce.
  std::string s;
  // Appends the low byte of each value and returns the object itself, so calls can be chained, as
  // in b({0x2C}).Word(0)({0}).
  Bytes& operator()(std::initializer_list<int> bytes) {
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return *this;
  }
  Bytes& Text(std::string_view t) {
    s += t;
    return *this;
  }
  // Low byte first, as GIF stores its 16-bit numbers: 260 becomes 4, 1. Values above 65535 lose
  // their upper bits.
  Bytes& Word(int w) { return (*this)({w & 0xFF, w >> 8}); }
};

// "GIF89a", a 4 x 2 screen with a 2-colour global table (black, white).
Bytes Header(std::string_view version = "89a") {
  // The result is 13 header bytes and 6 table bytes, so whatever a test appends starts at offset
  // 19. In the flags, 0x80 announces a global table and size field 0 means two entries.
  Bytes b;
  b.Text("GIF").Text(version).Word(4).Word(2)({0x80, 0, 0});
  b({0, 0, 0, 255, 255, 255});
  return b;
}

// A 2 x 1 frame at (left, top) whose pixels are 1, 0: codes clear, 1, 0, end at 3 bits.
Bytes Frame(Bytes b, int left = 0, int top = 0, int width = 2, int height = 1) {
  // Works on its own copy of b, so the caller's bytes stay as they were. The last 0 of the
  // descriptor means no local table and no interlace. A frame adds 15 bytes: 10 for the descriptor
  // and 5 for the code size, one sub-block of two bytes and the terminator.
  b({0x2C}).Word(left).Word(top).Word(width).Word(height)({0});
  // 4 | 1 << 3 | 0 << 6 | 5 << 9 = 0x0A0C
  b({2, 2, 0x0C, 0x0A, 0});
  return b;
}

// Loads the bytes and keeps what a test wants to see afterwards: the picture, the warnings and the
// error text, which stays empty on success. After a failure the image can still be examined. The
// image's warning handler points to the log in this same object, so a Loaded has to stay where it
// was built.
struct Loaded {
  TGIFImage image;
  WarningLog log;
  std::string error;
  explicit Loaded(const std::string& bytes) {
    // Has to come before the load, or its warnings would be lost.
    log.Attach(image);
    try {
      image.LoadFromBytes(bytes);
    } catch (const GIFException& e) {
      error = e.what();
    }
  }
};

// Oddities the reader accepts without error or warning. The first case also lacks a trailer, which
// passes silently too.
TEST(GIFTree, HeadersThatStillLoad) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"four bytes in front", "JUNK" + Frame(Header()).s},
      {"any version letters", Frame(Header("x7q"))({';'}).s},
      {"lower-case signature", [] {
         Bytes b = Header();
         b.s[0] = 'g';
         return Frame(b)({';'}).s;
       }()},
      {"zero bytes between blocks", [] {
         Bytes b = Header();
         // Zero bytes are put after the colour table, between the two frames and before the
         // trailer, the places where a block introducer is expected.
         b({0, 0});
         b = Frame(b)({0, 0, 0});
         return Frame(b)({0, ';'}).s;
       }()},
  };
  for (const auto& c : cases) {
    Loaded l(c.bytes);
    EXPECT_EQ(l.error, "") << c.name;
    EXPECT_EQ(l.log.text, "") << c.name;
    ASSERT_GE(l.image.Images().Count(), 1) << c.name;
    EXPECT_EQ(l.image.Images().Item(0).Data(), (std::vector<uint8_t>{1, 0})) << c.name;
  }
}

TEST(GIFTree, DamagedFilesFailWithTheirMessage) {
  Bytes twoFrames = Header();
  twoFrames = Frame(Frame(twoFrames, 0, 0), 2, 1);
  // Drops the second frame's two code bytes and its terminator. The descriptor, the code size and
  // the sub-block's length byte remain, so the length promises data that never comes.
  const std::string truncated = twoFrames.s.substr(0, twoFrames.s.size() - 3);
  // The cuts fall at chosen places: 9 bytes end inside the 13-byte header, and 16 bytes leave 3 of
  // the 6 table bytes. Flags 0x87 announce a local table of 256 colours, 768 bytes, of which 3 are
  // there. No case gets a first frame finished, so none is kept.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
    int framesKept;
  } cases[] = {
      {"no signature", "PNG\x0D\x0A\x1A\x0A and more bytes here", "Invalid GIF signature", 0},
      {"short header", Header().s.substr(0, 9), "Premature end of data", 0},
      {"short colour table", Header().s.substr(0, 16), "Premature end of data", 0},
      {"short frame descriptor", Header()({0x2C, 0, 0}).s, "Premature end of data", 0},
      {"unknown extension", Header()({'!', 0x77, 0}).s, "Unknown extension type", 0},
      {"oversized frame", Header()({0x2C}).Word(0).Word(0).Word(65535).Word(65535)({0, 2, 0}).s,
       "Invalid image dimensions", 0},
      {"truncated second frame's table", Header()({0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 1, 2, 3}).s,
       "Premature end of data", 0},
  };
  for (const auto& c : cases) {
    Loaded l(c.bytes);
    EXPECT_EQ(l.error, c.error) << c.name;
    EXPECT_EQ(l.image.Images().Count(), c.framesKept) << c.name;
  }
  // A frame cut short decodes what is there; the stream position goes back on failure.
  Loaded cut(truncated);
  EXPECT_EQ(cut.error, "");
  EXPECT_EQ(cut.image.Images().Count(), 2);
  // Long enough to get past header and colour table before it fails, so a position of 0 afterwards
  // shows that the stream was really set back.
  const std::string shortFrame = Header()({0x2C, 0, 0}).s;
  GIFInput in(shortFrame);
  TGIFImage image;
  EXPECT_THROW(image.LoadFromStream(in), GIFException);
  EXPECT_EQ(in.Position(), 0);
}

TEST(GIFTree, WarningsOfFilesThatLoad) {
  // An unknown block ends the reading: the 0x2C after 'x' is not taken for another frame. In the
  // last case the empty comment is followed by 'q' where an introducer or a frame should start;
  // the reader warns, then reads a 2 x 1 frame from there, whose data is empty.
  const struct {
    const char* name;
    std::string bytes;
    const char* warnings;
    int frames;
  } cases[] = {
      {"no trailer", Frame(Header()).s, "", 1},
      {"stray byte for the trailer", Frame(Header())({'x'}).s, "Unknown GIF block type\nInvalid Image trailer\n", 1},
      {"unknown block", Frame(Header())({'x', 0x2C}).s, "Unknown GIF block type\nInvalid Image trailer\n", 1},
      {"bad extension introducer", Header()({'!', 0xFE, 0, 'q', 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 0, 0, ';'}).s,
       "Invalid extension introducer\nDecoder bit buffer under-run\nImage data missing\n", 1},
  };
  for (const auto& c : cases) {
    Loaded l(c.bytes);
    EXPECT_EQ(l.error, "") << c.name;
    EXPECT_EQ(l.log.text, c.warnings) << c.name;
    EXPECT_EQ(l.image.Images().Count(), c.frames) << c.name;
  }
}

TEST(GIFTree, FrameReadBehindABadIntroducerIsSavedReadable) {
  // The frame's descriptor starts with 'q', not ','; what we write starts with ','.
  Loaded l(Frame(Header()({'!', 0xFE, 0, 'q'})).s.erase(23, 1) + ";");
  // The header ends at offset 19 and the comment with 'q' takes 19 to 22, so erasing offset 23
  // removed the frame's own comma and left 'q' in its place.
  ASSERT_EQ(l.image.Images().Count(), 1);
  EXPECT_EQ(l.image.Images().Item(0).separator, 'q');
  // The odd separator is kept in the frame but not written. Reading the saved bytes without a
  // warning proves it.
  Loaded back(l.image.SaveToBytes());
  EXPECT_EQ(back.log.text, "");
  ASSERT_EQ(back.image.Images().Count(), 1);
  EXPECT_EQ(back.image.Images().Item(0).Data(), (std::vector<uint8_t>{1, 0}));
}

// Width 0 makes the frame take both sizes from the 4 x 2 screen, so its height of 5 is replaced as
// well. With empty data, all 4 * 2 = 8 pixels count as missing.
TEST(GIFTree, FrameOfWidthZeroTakesTheScreenSize) {
  Bytes b = Header();
  b({0x2C}).Word(0).Word(0).Word(0).Word(5)({0, 2, 0, ';'});
  Loaded l(b.s);
  EXPECT_EQ(l.log.text, "Image exceeds Logical Screen size\nDecoder bit buffer under-run\nImage data missing\n");
  EXPECT_EQ(l.image.missingPixels, 8) << "no pixel came";
  ASSERT_EQ(l.image.Images().Count(), 1);
  EXPECT_EQ(l.image.Images().Item(0).Width(), 4);
  EXPECT_EQ(l.image.Images().Item(0).Height(), 2);
}

TEST(GIFTree, FramesBeyondTheScreenEnlargeIt) {
  Bytes b = Header();
  // The first frame reaches column 7 + 2 = 9 and the second row 9 + 1 = 10, so the 4 x 2 screen
  // grows to 9 x 10.
  b = Frame(Frame(b, 7, 0), 0, 9, 2, 1)({';'});
  Loaded l(b.s);
  EXPECT_EQ(l.log.text, "");
  EXPECT_EQ(l.image.Width(), 9);
  EXPECT_EQ(l.image.Height(), 10);
}

TEST(GIFTree, ExtensionsOnlyFrameStaysAndSavesOnlyItsExtensions) {
  // The graphic control comes after the last frame and has no descriptor behind it. It is held by
  // a second frame without a picture, so saving does not lose it.
  Bytes b = Frame(Header())({'!', 0xF9, 4, 0, 10, 0, 0, 0, ';'});
  Loaded l(b.s);
  ASSERT_EQ(l.image.Images().Count(), 2);
  TGIFSubImage& empty = l.image.Images().Item(1);
  EXPECT_TRUE(empty.Empty());
  ASSERT_NE(empty.GraphicControl(), nullptr);
  EXPECT_EQ(empty.GraphicControl()->Delay(), 10);
  const std::string saved = l.image.SaveToBytes();
  // Eight bytes of extension and the trailer, with no descriptor in between. The length is given
  // because the text contains zero bytes, which would otherwise end it early.
  EXPECT_EQ(saved.substr(saved.size() - 9), std::string("!\xF9\x04\x00\x0A\x00\x00\x00;", 9));
}

TEST(GIFTree, VersionAndHeaderFlagsOnSave) {
  TGIFImage none;
  EXPECT_THROW(
      try { none.SaveToBytes(); } catch (const GIFException& e) {
        // The message is checked inside, then the exception is thrown again, because the
        // surrounding EXPECT_THROW must still see it.
        EXPECT_STREQ(e.what(), "Unsupported GIF version");
        throw;
      },
      GIFException);

  TGIFImage plain;
  for (TColor c : gifsupport::SpreadColors(5)) plain.Header().ColorMap().Add(c);
  FrameSpec f;
  f.width = 3;
  f.height = 2;
  f.pixels = {0, 1, 2, 3, 4, 0};
  AddFrame(plain, f);
  const std::string bytes = plain.SaveToBytes();
  EXPECT_EQ(bytes.substr(0, 6), "GIF87a");
  // Five colours: size field 2 (8 entries), resolution 2, the last three entries black.
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 0x80 | 0x20 | 0x02);
  // The header takes 13 bytes and five colours take 15, so the three filler entries are the next 9
  // bytes. The frame follows the full table of 8 * 3 = 24 bytes.
  EXPECT_EQ(bytes.substr(13 + 15, 9), std::string(9, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(bytes[13 + 24]), 0x2C);
}

// Pixels must come back top-down in both cases. Interlaced, three rows are stored in the order 0,
// 2, 1; rows 1 and 2 differ here, so a missing reorder would be noticed.
TEST(GIFTree, InterlaceIsDroppedOnlyWithALocalTable) {
  for (bool local : {false, true}) {
    TGIFImage image;
    image.Header().ColorMap().Add(0);
    image.Header().ColorMap().Add(0xFFFFFF);
    FrameSpec f;
    f.width = 2;
    f.height = 3;
    f.pixels = {0, 1, 1, 0, 0, 0};
    f.interlaced = true;
    if (local) f.localColors = {0x0000FF, 0x00FF00};
    AddFrame(image, f);
    Loaded back(image.SaveToBytes());
    ASSERT_EQ(back.image.Images().Count(), 1);
    EXPECT_EQ(back.image.Images().Item(0).Interlaced(), !local);
    EXPECT_EQ(back.image.Images().Item(0).Data(), f.pixels);
  }
}

TEST(GIFTree, FilesAreReplacedWholeAndMissingOnesSaySo) {
  testsupport::TempDir dir(true);
  Loaded original(Frame(Frame(Header()), 2, 1)({';'}).s);
  dir.write("PIC.GIF", "old contents");
  // The name differs from the existing file only in case, and the save must still end up in
  // PIC.GIF with none of the old contents left.
  original.image.SaveToFile("pic.gif");
  TGIFImage back;
  back.LoadFromFile("PIC.GIF");
  ASSERT_EQ(back.Images().Count(), 2);
  EXPECT_EQ(back.Images().Item(1).Left(), 2);
  EXPECT_EQ(dir.read("PIC.GIF"), original.image.SaveToBytes());
  std::string error;
  try {
    back.LoadFromFile("NONE.GIF");
  } catch (const GIFException& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Cannot open file NONE.GIF");
  // A file that cannot be opened leaves the picture loaded before untouched.
  EXPECT_EQ(back.Images().Count(), 2);
}

TEST(GIFExtensions, ApplicationBlocksOfOddSizes) {
  // Size 10: the identifier takes the 10 bytes and the next one, and the data starts
  // right after the 10.
  Bytes ten = Header();
  // The byte 2 plays two parts: it is the eleventh byte of the identifier and also the length of
  // the sub-block "xy".
  ten({'!', 0xFF, 10}).Text("ABCDEFGHIJ")({2, 'x', 'y', 0});
  ten = Frame(ten)({';'});
  Loaded l10(ten.s);
  EXPECT_EQ(l10.error, "");
  ASSERT_EQ(l10.image.Images().Count(), 1);
  auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(&l10.image.Images().Item(0).Extensions().Item(0));
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->identifier, std::string("ABCDEFGHIJ\x02", 11));
  EXPECT_EQ(unknown->blocks, (std::vector<std::string>{"xy"}));

  // Size 12: the extra byte is skipped before the data.
  Bytes twelve = Header();
  // '#' is the twelfth byte. If it were not skipped, it would be taken for a sub-block length;
  // after it comes a 3-byte sub-block with id 1 and count 9.
  twelve({'!', 0xFF, 12}).Text("NETSCAPE2.0")({'#', 3, 1, 9, 0, 0});
  twelve = Frame(twelve)({';'});
  Loaded l12(twelve.s);
  EXPECT_EQ(l12.error, "");
  auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&l12.image.Images().Item(0).Extensions().Item(0));
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->loops, 9);

  Bytes tiny = Header();
  tiny({'!', 0xFF, 3, 'a', 'b', 'c', 0});
  EXPECT_EQ(Loaded(tiny.s).error, "Unsupported Application Extension block size");
}

// The first byte of a sub-block is its id: 1 carries a 16-bit loop count, 2 a 32-bit buffer size,
// both low byte first, so 4, 1 is 4 + 256 = 260. Other ids are passed over and reading goes on. A
// sub-block too short for its value is an error, as with id 2 and only three more bytes.
TEST(GIFExtensions, LoopingBlocks) {
  const struct {
    const char* name;
    std::string id;
    std::initializer_list<int> data;
    const char* error;
    int loops;
    uint32_t buffer;
  } cases[] = {
      {"loop count", "NETSCAPE2.0", {3, 1, 4, 1, 0}, "", 260, 0},
      {"buffer size too", "NETSCAPE2.0", {3, 1, 0, 0, 5, 2, 1, 2, 3, 4, 0}, "", 0, 0x04030201},
      {"unknown id skipped", "NETSCAPE2.0", {4, 3, 9, 9, 9, 3, 1, 2, 0, 0}, "", 2, 0},
      {"short loop sub-block", "NETSCAPE2.0", {2, 1, 4, 0}, "Invalid GIF data", 0, 0},
      {"short buffer sub-block", "NETSCAPE2.0", {4, 2, 1, 2, 3, 0}, "Invalid GIF data", 0, 0},
      {"ANIMEXTS", "ANIMEXTS1.0", {3, 1, 6, 0, 0}, "", 6, 0},
  };
  for (const auto& c : cases) {
    Bytes b = Header();
    b({'!', 0xFF, 11}).Text(c.id)(c.data);
    b = Frame(b)({';'});
    Loaded l(b.s);
    EXPECT_EQ(l.error, c.error) << c.name;
    if (*c.error) continue;
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&l.image.Images().Item(0).Extensions().Item(0));
    ASSERT_NE(loop, nullptr) << c.name;
    EXPECT_EQ(loop->loops, c.loops) << c.name;
    EXPECT_EQ(loop->bufferSize, c.buffer) << c.name;
    // Saved with the identifier it was read with.
    EXPECT_NE(l.image.SaveToBytes().find(c.id), std::string::npos) << c.name;
  }
}

TEST(GIFExtensions, CommentLinesAreSubBlocks) {
  TGIFImage image;
  image.Header().ColorMap().Add(0);
  FrameSpec f;
  f.width = f.height = 1;
  f.pixels = {0};
  TGIFSubImage& frame = AddFrame(image, f);
  auto comment = std::make_unique<TGIFCommentExtension>(frame);
  // 600 characters are split into sub-blocks of 255, 255 and 90. The empty line writes nothing,
  // since a sub-block of length 0 would end the comment before "end".
  comment->lines = {std::string(600, 'c'), "", "end"};
  frame.Extensions().Add(std::move(comment));
  const std::string bytes = image.SaveToBytes();
  const size_t at = bytes.find("!\xFE");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 2]), 255);
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 2 + 256]), 255);
  EXPECT_EQ(static_cast<uint8_t>(bytes[at + 2 + 512]), 90);
  // Each full sub-block takes 256 bytes with its length byte and the third takes 91, so "end"
  // starts at 512 + 91 = 603. The literal is split because \x03 would otherwise swallow the hex
  // digit e.
  EXPECT_EQ(bytes.substr(at + 2 + 603, 5), std::string("\x03" "end\x00", 5));
  Loaded back(bytes);
  auto& read = dynamic_cast<TGIFCommentExtension&>(back.image.Images().Item(0).Extensions().Item(0));
  // The split is not undone on reading: one long line comes back as three, and the empty one is
  // gone.
  EXPECT_EQ(read.lines, (std::vector<std::string>{std::string(255, 'c'), std::string(255, 'c'), std::string(90, 'c'), "end"}));
}

TEST(GIFExtensions, GraphicControl) {
  // Two in one frame: the first stays the frame's; a transparent one marks the frame.
  Bytes b = Header();
  // Flag 1 marks transparency, the delay is 5 and the transparent index 1. The second control
  // differs in all three, so the checks can tell which one the frame uses.
  b({'!', 0xF9, 4, 1, 5, 0, 1, 0});
  b({'!', 0xF9, 4, 0, 9, 0, 0, 0});
  b = Frame(b)({';'});
  Loaded l(b.s);
  TGIFSubImage& frame = l.image.Images().Item(0);
  ASSERT_EQ(frame.Extensions().Count(), 2);
  EXPECT_EQ(frame.GraphicControl(), &frame.Extensions().Item(0));
  EXPECT_TRUE(frame.Transparent());
  EXPECT_EQ(frame.TransparentIndex(), 1);
  // The pixels the decoder did not reach keep the transparent index: here none.
  EXPECT_EQ(frame.Data(), (std::vector<uint8_t>{1, 0}));

  // An index outside the two-colour table warns and becomes 0.
  frame.GraphicControl()->SetTransparentColorIndex(2);
  EXPECT_EQ(l.log.text, "Invalid color index\n");
  EXPECT_EQ(frame.GraphicControl()->TransparentColorIndex(), 0);
  frame.GraphicControl()->SetDisposal(11);
  // Three bits hold the disposal, so 11 is cut to 11 & 7 = 3. They sit above the two lowest flag
  // bits: 3 << 2 together with the transparent bit 1 gives 0x0D.
  EXPECT_EQ(frame.GraphicControl()->Disposal(), 3);
  EXPECT_EQ(frame.GraphicControl()->flags, 0x0D);

  frame.Extensions().Delete(0);
  EXPECT_FALSE(frame.Transparent());
  // The second control is still in the list but does not move up to take the deleted one's place.
  EXPECT_EQ(frame.GraphicControl(), nullptr);

  // A short body warns; extensions at the end of the stream stay.
  Loaded shortBody(Header()({'!', 0xFE, 2, 'h', 'i', 0, '!', 0xF9, 4, 0}).s);
  EXPECT_EQ(shortBody.error, "");
  EXPECT_EQ(shortBody.log.text, "Premature end of data\n");
  ASSERT_EQ(shortBody.image.Images().Count(), 1);
  EXPECT_EQ(shortBody.image.Images().Item(0).Extensions().Count(), 2);
}

TEST(GIFExtensions, PlainTextRoundTrip) {
  Bytes b = Header();
  b({'!', 0x01, 12}).Word(1).Word(2).Word(30).Word(8)({6, 8, 1, 0, 5}).Text("Hello")({0});
  b = Frame(b)({';'});
  Loaded l(b.s);
  auto& text = dynamic_cast<TGIFTextExtension&>(l.image.Images().Item(0).Extensions().Item(0));
  EXPECT_EQ(text.width, 30);
  EXPECT_EQ(text.cellHeight, 8);
  EXPECT_EQ(text.lines, std::vector<std::string>{"Hello"});
  EXPECT_EQ(l.image.SaveToBytes().substr(0, 6), "GIF89a");
  // The extension starts right after the 19 bytes of the header. 21 bytes cover introducer, label,
  // size, the 12-byte body and the sub-block "Hello", leaving out only the terminator.
  EXPECT_NE(l.image.SaveToBytes().find(b.s.substr(19, 21)), std::string::npos);
}

// Files that once cost without bound: a screen or frames no bitmap could hold are refused,
// frames whose data holds no pixel take no memory, and long lists clear in one go.
TEST(GIFTree, HostileFilesCostNoMoreThanTheyHold) {
  {
    Loaded l(hostilegif::EmptyFrames(40, 9999));
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.image.Images().Count(), 40);
    // A frame without a decoded pixel keeps its data empty, and then there is no bitmap to hand
    // out either, so callers must expect null.
    for (int i = 0; i < 40; ++i) {
      EXPECT_TRUE(l.image.Images().Item(i).Data().empty()) << i;
      EXPECT_EQ(l.image.Images().Item(i).FrameBitmap(), nullptr) << i;
    }
  }
  for (const auto& [name, bytes] : {std::pair{"a 65535 x 65535 screen", hostilegif::HugeScreen()},
                                    std::pair{"a frame at 60000, 60000", hostilegif::FarFrame()}}) {
    Loaded l(bytes);
    EXPECT_EQ(l.error, "Invalid image dimensions") << name;
  }
  {
    // Each comment block is one item of the frame's list; the list is cleared with the picture.
    Loaded l(hostilegif::ManyComments(400000));
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.image.Images().Count(), 1);
    EXPECT_EQ(l.image.Images().Item(0).Extensions().Count(), 400000);
    l.image.Clear();
    EXPECT_EQ(l.image.Images().Count(), 0);
  }
}

// The pixels of all frames together stay within the picture's budget.
TEST(GIFTree, FramesPastThePicturesBudgetAreRefused) {
  // The limit is a global shared by all loads, so it is put back before the first check. Loaded
  // catches the GIFException of the refused file, so the line that restores it is reached.
  const int64_t saved = MaxGIFPicturePixels;
  // Room for exactly ten frames of 10 x 10 pixels. Reaching the limit is allowed; the eleventh
  // frame would make 1100 pixels and is refused.
  MaxGIFPicturePixels = 10 * 100;
  Loaded fits(hostilegif::NearlyEmptyFrames(10, 10));
  Loaded over(hostilegif::NearlyEmptyFrames(11, 10));
  MaxGIFPicturePixels = saved;
  EXPECT_EQ(fits.error, "");
  EXPECT_EQ(fits.image.Images().Count(), 10);
  EXPECT_EQ(fits.image.Images().Item(9).Data().size(), 100u);
  EXPECT_EQ(over.error, "Image data too large");
  EXPECT_EQ(over.image.Images().Count(), 10) << "the frames before the budget ran out stay";
}

}  // namespace
}  // namespace kv
