// Line and fill styles: their records, stream form, texts and canvas set-up; and the
// metafile import state.
#include "kv/graphics/LineFillStyle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/MetafileState.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

using namespace kv;

namespace {

// Takes only the bytes up to the write position; the buffer itself is larger than what was
// written.
std::string Written(const TFillObj& fill) {
  TKvStream s;
  InitKvStream(s, 256);
  WriteLineFillStyle(fill, s);
  return std::string(reinterpret_cast<const char*>(s.buffer.data()), size_t(s.position));
}

// Leaves the stream at its start with the limit at the end of the data, so reading past the given
// bytes is noticed. The empty case skips memcpy, whose pointers must be valid even for length 0.
void Load(TKvStream& s, const std::string& bytes) {
  InitKvStream(s, int32_t(bytes.size()));
  if (!bytes.empty()) std::memcpy(s.buffer.data(), bytes.data(), bytes.size());
  s.limit = int32_t(bytes.size());
}

// Fills fields from several places of the record with values other than the defaults, so a field
// lost or moved on the way through the stream changes the bytes.
GradientRec Gradient(uint8_t kind, int32_t c1, int32_t c2) {
  GradientRec g;
  g.kind = kind;
  g.color1 = c1;
  g.color2 = c2;
  g.angle = 0.5;
  g.profile[0] = 9;
  g.centreX = 40;
  g.reserved4 = 77;  // reserved bytes travel with the record
  return g;
}

}  // namespace

TEST(LineFillStyle, DefaultStyleIsAWhitePixelLineOverGrey) {
  TFillObj fill;
  InitDefaultFill(fill);
  int32_t width = 0, color = 0;
  ASSERT_TRUE(GetPixelLine(fill, width, color));
  EXPECT_EQ(width, 1);
  EXPECT_EQ(color, 0xFFFFFF);
  ASSERT_TRUE(GetSolidFill(fill, color));
  EXPECT_EQ(color, 0x808080);
  // One byte of line kind, width and colour of the line, four bytes of fill kind, then the fill
  // colour: 1 + 4 + 4 + 4 + 4 = 17, with the integers low byte first. The length is given because
  // the text contains zero bytes.
  EXPECT_EQ(Written(fill), std::string("\x01\x01\0\0\0\xFF\xFF\xFF\0\x02\0\0\0\x80\x80\x80\0", 17));
}

TEST(LineFillStyle, StoredStylesHaveTheirFileSizesAndReadBackByteForByte) {
  // The styles own counted memory. The inner block ends their life before the counter is compared,
  // so a record not released would show.
  const int64_t memoryBefore = MemoryCounter;
  {
    std::vector<std::unique_ptr<TFillObj>> styles;
    // The vector holds pointers to the styles, so the address returned here stays valid when later
    // additions make the vector grow.
    auto add = [&] { return styles.emplace_back(std::make_unique<TFillObj>()).get(); };
    add();  // no line, no fill
    InitDefaultFill(*add());
    TFillObj* styled = add();
    SetStyledLine(*styled, {0x112233, 5, 4});
    SetGradientFill(*styled, Gradient(1, 0, 0xFF));
    ChanelLineRec chanel;
    InitChanelLineRec(chanel);
    chanel.second.width = 9;
    SetChanelLine(*add(), chanel);
    // An empty style is the line kind byte and the four-byte fill kind, 5 in all. A pixel line
    // adds 8 and a solid colour 4, giving 17; a styled line adds 12 and a gradient 64, giving 81;
    // a chanel line adds 24, giving 29.
    const size_t sizes[] = {5, 17, 81, 29};
    for (size_t i = 0; i < styles.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string bytes = Written(*styles[i]);
      EXPECT_EQ(bytes.size(), sizes[i]);
      TKvStream s;
      Load(s, bytes);
      TFillObj back;
      InitDefaultFill(back);  // whatever it held is replaced
      ReadLineFillStyle(back, s);
      EXPECT_EQ(s.flag, 0);
      EXPECT_EQ(back.lineKind, styles[i]->lineKind);
      EXPECT_EQ(back.fillKind, styles[i]->fillKind);
      // Writing the copy again compares every stored byte, reserved ones included, without naming
      // the fields.
      EXPECT_EQ(Written(back), bytes);
    }
  }
  EXPECT_EQ(MemoryCounter, memoryBefore);
}

TEST(LineFillStyle, DamagedStreamsStopCleanly) {
  TFillObj model;
  SetStyledLine(model, {1, 2, 3});
  SetGradientFill(model, Gradient(2, 1, 2));
  const std::string whole = Written(model);
  // Tries every shorter length of the 81 bytes, so the stream ends once inside or before each
  // field. Each time the reader must set the flag instead of throwing.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    TKvStream s;
    Load(s, whole.substr(0, cut));
    TFillObj back;
    ReadLineFillStyle(back, s);
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(back.lineKind, cut >= 1 ? 3 : 0);  // the kind read is kept
    // The fill kind is complete after 1 + 12 + 4 = 17 bytes. Gradient kinds 1 to 3 are stored as
    // fill kinds 4 to 6, so kind 2 appears as 5.
    EXPECT_EQ(back.fillKind, cut >= 17 ? 5 : 0);
  }
  struct Case {
    std::string bytes;
    bool throws;
    int32_t fillKind;
  };
  // The fill kind takes four bytes in the stream but has to fit in 0 to 255. 255 is accepted as a
  // kind without data, while 256 (bytes 00 01 00 00) and -1 throw and leave the style's kind at 0.
  // An unknown line kind such as 7 is taken as having no data.
  for (const Case& c : std::vector<Case>{{std::string("\x07\x03\0\0\0", 5), false, 3},  // no data for either
                                         {std::string("\0\xFF\0\0\0", 5), false, 255},
                                         {std::string("\0\0\x01\0\0", 5), true, 0},
                                         {std::string("\0\xFF\xFF\xFF\xFF", 5), true, 0}}) {
    TKvStream s;
    Load(s, c.bytes);
    TFillObj back;
    if (c.throws) {
      EXPECT_THROW(ReadLineFillStyle(back, s), RangeError);
    } else {
      ReadLineFillStyle(back, s);
      EXPECT_EQ(s.flag, 0);
      EXPECT_EQ(back.lineData, nullptr);
      EXPECT_EQ(back.fillData, nullptr);
    }
    EXPECT_EQ(back.fillKind, c.fillKind);
  }
}

// A getter answers false when the style is of another kind. The exception is GetPixelLine, which
// answers true for a style with no line and sets width and colour to 0.
TEST(LineFillStyle, GettersAnswerOnlyForTheirKind) {
  TFillObj fill;
  int32_t width = 7, color = 7;
  EXPECT_TRUE(GetPixelLine(fill, width, color));  // no line: an invisible pixel line
  EXPECT_EQ(width, 0);
  EXPECT_EQ(color, 0);
  StyledLineRec styled;
  ChanelLineRec chanel;
  EXPECT_FALSE(GetStyledLine(fill, styled));
  SetStyledLine(fill, {1, 2, 3});
  EXPECT_FALSE(GetPixelLine(fill, width, color));
  EXPECT_FALSE(GetChanelLine(fill, chanel));
  ASSERT_TRUE(GetStyledLine(fill, styled));
  EXPECT_EQ(styled.dash, 3);
  GradientRec g;
  EXPECT_FALSE(GetGradientFill(fill, g));
  SetGradientFill(fill, Gradient(3, 0, 0));
  EXPECT_EQ(fill.fillKind, 6);
  ASSERT_TRUE(GetGradientFill(fill, g));
  const GradientRec original = Gradient(3, 0, 0);
  // Compares all 64 bytes, so the reserved ones must survive being set and fetched too.
  EXPECT_EQ(std::memcmp(&g, &original, 64), 0);
  SetGradientFill(fill, Gradient(4, 0, 0));  // not a gradient kind: ignored
  EXPECT_EQ(fill.fillKind, 6);
  EXPECT_FALSE(GetSolidFill(fill, color));
  TFillObj copy;
  CopyLineFillStyle(copy, fill);
  EXPECT_EQ(Written(copy), Written(fill));
  ClearLineStyle(copy);
  ClearFillStyle(copy);
  // With both parts cleared only the kinds remain, all zero: one byte for the line and four for
  // the fill.
  EXPECT_EQ(Written(copy), std::string(5, '\0'));
}

TEST(LineFillStyle, ShowColourAndBrush) {
  BMFast b;
  InitBMFast(b, 2, 2, 4);
  BMFastCanvas canvas(b);
  TFillObj fill;
  EXPECT_EQ(GetFillShowColor(fill), 0xFFFFFF);
  // Set to solid first, so that the clear style below can only come from applying the empty fill.
  canvas.brush.style = bsSolid;
  ApplyFillToBrush(fill, canvas);
  EXPECT_EQ(canvas.brush.style, bsClear);
  SetGradientFill(fill, Gradient(1, 0, 0xFF));
  // A gradient is shown by one colour, the one halfway between its two ends.
  EXPECT_EQ(GetFillShowColor(fill), InterpolateColor(0, 0xFF, 0.5));
  SetSolidFill(fill, int32_t(0x80123456));
  EXPECT_EQ(GetFillShowColor(fill), int32_t(0x80123456));
  ApplyFillToBrush(fill, canvas);
  EXPECT_EQ(canvas.brush.style, bsSolid);
  // The brush gets the colour without its high byte, whereas the show colour above keeps it.
  EXPECT_EQ(canvas.brush.color, 0x123456);
}

TEST(LineFillStyle, PensFollowTheLineKindAndTheZoom) {
  // The zoom and the plot context are globals that the test changes, so both are put back at its
  // end.
  const double savedZoom = ViewZoom;
  BMFast b;
  InitBMFast(b, 2, 2, 4);
  BMFastCanvas canvas(b);
  TLineObj line;
  ViewZoom = 0.5;
  struct Case {
    int32_t width, dash;
    int32_t penWidth;
    TPenStyle style;
  };
  // The width is multiplied by the zoom of 0.5 and halves go to the even number. A dash shows at
  // the scaled width 0 but not at 1, where the pen is solid, and a styled line of width 0 gives a
  // clear pen.
  for (const Case& c : std::vector<Case>{{5, -1, 2, psSolid},  // 2.5 rounds to 2
                                         {3, -1, 2, psSolid},  // 1.5 rounds to 2
                                         {1, 4, 0, psDash},
                                         {2, 4, 1, psSolid},
                                         {0, -1, 0, psClear}}) {
    SCOPED_TRACE(c.width);
    // Starts each case from XOR, so the copy mode found afterwards was set by ApplyLineToPen.
    canvas.pen.mode = pmXor;
    SetStyledLine(line, {int32_t(0xFF00FF00), c.width, c.dash});
    ApplyLineToPen(line, canvas);
    EXPECT_EQ(canvas.pen.width, c.penWidth);
    EXPECT_EQ(canvas.pen.style, c.style);
    EXPECT_EQ(canvas.pen.mode, pmCopy);
  }
  // A styled line loses only the top bit of its colour, 0xFF00FF00 becoming 0x7F00FF00, while the
  // pixel line further down loses the whole high byte.
  EXPECT_EQ(canvas.pen.color, int32_t(0xFF00FF00) & 0x7FFFFFFF);
  ViewZoom = std::nan("");
  SetStyledLine(line, {0, 5, -1});
  ApplyLineToPen(line, canvas);  // no number to scale by: the thinnest pen, no exception
  EXPECT_EQ(canvas.pen.width, 0);

  SetPixelLine(line, 0, int32_t(0x40ABCDEF));
  ApplyLineToPen(line, canvas);
  EXPECT_EQ(canvas.pen.style, psClear);
  EXPECT_EQ(canvas.pen.color, 0xABCDEF);
  // The pen cannot hold the transparency, but the plotter's colour is set at the same time and
  // keeps it.
  EXPECT_EQ(PlotContext.color, int32_t(0x40ABCDEF));
  SetPixelLine(line, 3, 0xFF);
  ApplyLineToPen(line, canvas);
  EXPECT_EQ(canvas.pen.style, psSolid);
  // The zoom is still not a number here, so the width of 3 shows that pixel lines are not scaled.
  EXPECT_EQ(canvas.pen.width, 3);
  // A width that no line here would produce, so it can only still be there if the pen was left
  // alone.
  canvas.pen.width = 9;
  SetChanelLine(line, {});
  ApplyLineToPen(line, canvas);  // chanel lines leave the pen alone
  EXPECT_EQ(canvas.pen.width, 9);
  ClearLineStyle(line);
  ApplyLineToPen(line, canvas);
  EXPECT_EQ(canvas.pen.style, psClear);
  ViewZoom = savedZoom;
  PlotContext = PlotContextRec{};
}

// The texts come from a table that the test fills itself, so it does not depend on any language
// file. The names of styled and chanel lines are fixed and need no entry.
TEST(LineFillStyle, InterfaceTextsNameTheStyle) {
  SetInterfaceText(37, "Thin line");
  SetInterfaceText(111, "No fill");
  SetInterfaceText(112, "Solid");
  SetInterfaceText(106, "Linear");
  SetInterfaceText(107, "Radial");
  SetInterfaceText(110, "Shape");
  TFillObj fill;
  EXPECT_EQ(DescribeLineStyle(fill), "");
  EXPECT_EQ(DescribeFillStyle(fill), "No fill");
  SetPixelLine(fill, 1, 0);
  EXPECT_EQ(DescribeLineStyle(fill), "Thin line");
  SetPixelLine(fill, 2, 0);
  // Only a pixel line of width 1 has a text; other widths give an empty one.
  EXPECT_EQ(DescribeLineStyle(fill), "");
  SetChanelLine(fill, {});
  EXPECT_EQ(DescribeLineStyle(fill), "Chanel Line");
  SetStyledLine(fill, {});
  EXPECT_EQ(DescribeLineStyle(fill), "Styled Line");
  const char* names[] = {"Linear", "Radial", "Shape"};
  for (uint8_t kind = 1; kind <= 3; ++kind) {
    SetGradientFill(fill, Gradient(kind, 0, 0));
    EXPECT_EQ(DescribeFillStyle(fill), names[kind - 1]);
  }
  SetSolidFill(fill, 0);
  EXPECT_EQ(DescribeFillStyle(fill), "Solid");
  // The table is shared by the whole program, so it is emptied for the tests that follow.
  ClearInterfaceTexts();
}

TEST(MetafileState, TheNewestEntryOfAHandleIsSelected) {
  const int64_t memoryBefore = MemoryCounter;
  MetafileImportState& s = MetafileState;
  ResetMetafileState(s);
  // Starts from a value that is no answer, so the 0 below must have been written by the call.
  uint8_t kind = 9;
  SelectMetafileObject(s, 1, kind);  // no table yet
  EXPECT_EQ(kind, 0);
  // The mark fills the data of the entry, so one byte is enough to tell which entry was selected.
  auto entry = [](uint8_t k, int32_t handle, uint8_t mark) {
    MetafileObjectEntry e;
    e.kind = k;
    e.handle = handle;
    e.data.fill(mark);
    return e;
  };
  ASSERT_TRUE(AddMetafileObject(s, entry(1, 3, 0xA1)));
  ASSERT_TRUE(AddMetafileObject(s, entry(2, 4, 0xB1)));
  // Handle 3 is used a second time. The older entry stays in the table, and the search must find
  // this newer one with mark A2.
  ASSERT_TRUE(AddMetafileObject(s, entry(1, 3, 0xA2)));
  // Gives FreeMetafileState an array to release besides the objects; the memory counter at the end
  // covers both.
  AppendMetafileInt(s.firstArray, 5);
  SelectMetafileObject(s, 3, kind);
  EXPECT_EQ(kind, 1);
  ASSERT_NE(CurrentMetafilePen(s), nullptr);
  EXPECT_EQ(CurrentMetafilePen(s)[0], 0xA2);
  EXPECT_EQ(s.penHandle, 3);
  SelectMetafileObject(s, 4, kind);
  EXPECT_EQ(kind, 2);
  // Pen and brush are selected separately: choosing the brush leaves the pen as it is, as the
  // check after handle 99 also shows.
  EXPECT_EQ(CurrentMetafileBrush(s)[0], 0xB1);
  EXPECT_EQ(s.lastSelected, 4);
  SelectMetafileObject(s, 99, kind);  // not in the table: nothing changes
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(CurrentMetafilePen(s)[0], 0xA2);
  EXPECT_EQ(s.lastSelected, 4);
  FreeMetafileState(s);
  EXPECT_EQ(CurrentMetafilePen(s), nullptr);
  EXPECT_TRUE(s.objects.empty());
  EXPECT_EQ(MemoryCounter, memoryBefore);
}

// Fills the table to its limit with equal entries, as repeated handles are allowed; the next one
// is refused with false and without an exception.
TEST(MetafileState, TheObjectTableHoldsAtMost16000Entries) {
  MetafileImportState s;
  for (int32_t i = 0; i < kMetafileObjectLimit; ++i) ASSERT_TRUE(AddMetafileObject(s, {}));
  EXPECT_FALSE(AddMetafileObject(s, {}));
  FreeMetafileState(s);
}
