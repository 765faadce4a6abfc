// Enhanced metafiles through IMPORTEMF, written record by record in the test (there is
// no metafile writer here): figures from polygon records with the current pen and brush,
// the repeat of an outline, stops, stock objects, damaged records and bitmaps as plates.
#include "kv/editors/exchange/MetafileImport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kv/chart/objects/Plate.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "platform/Cp1251.h"
#include "tests/kv/editors/ExchangeFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Records of an enhanced metafile, little-endian as the format stores them.
class Emf {
 public:
  Emf() {
    std::vector<uint32_t> h(20, 0);
    h[8] = 0x464D4520;  // signature, at byte 40 of the record
    h[9] = 0x10000;
    Record(1, h);
  }
  Emf& Record(uint32_t type, const std::vector<uint32_t>& words) {
    Put(type);
    Put(uint32_t(8 + words.size() * 4));
    for (uint32_t w : words) Put(w);
    return *this;
  }
  Emf& Raw(const std::string& bytes) {
    data_ += bytes;
    return *this;
  }
  Emf& Pen(uint32_t handle, uint32_t width, uint32_t color, uint32_t style = 0) {
    return Record(38, {handle, style, width, 0, color});
  }
  Emf& Brush(uint32_t handle, uint32_t color, uint32_t style = 0) { return Record(39, {handle, style, color, 0}); }
  Emf& Select(uint32_t handle) { return Record(37, {handle}); }
  Emf& Delete(uint32_t handle) { return Record(40, {handle}); }
  // Type 86 polygon or 87 polyline.
  Emf& Poly(uint32_t type, const std::vector<std::pair<int16_t, int16_t>>& points) {
    std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(points.size())};
    for (auto [x, y] : points) w.push_back(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
    return Record(type, w);
  }
  Emf& PolyPolygon(const std::vector<std::vector<std::pair<int16_t, int16_t>>>& polys) {
    std::vector<uint32_t> w = {0, 0, 0, 0, uint32_t(polys.size()), 0};
    for (const auto& p : polys) {
      w.push_back(uint32_t(p.size()));
      w[5] += uint32_t(p.size());
    }
    for (const auto& p : polys)
      for (auto [x, y] : p) w.push_back(uint32_t(uint16_t(x)) | uint32_t(uint16_t(y)) << 16);
    return Record(91, w);
  }
  // A stretched bitmap of a BITMAPINFO and bits placed at (x, y).
  Emf& StretchBlt(int32_t x, int32_t y, uint32_t background, const std::string& bmi, const std::string& bits) {
    std::vector<uint32_t> w(25, 0);
    w[4] = uint32_t(x);
    w[5] = uint32_t(y);
    w[17] = background;
    w[19] = 108;
    w[20] = uint32_t(bmi.size());
    w[21] = uint32_t(108 + bmi.size());
    w[22] = uint32_t(bits.size());
    std::string body = bmi + bits;
    while (body.size() % 4) body += '\0';
    for (size_t i = 0; i < body.size(); i += 4) {
      uint32_t v;
      std::memcpy(&v, body.data() + i, 4);
      w.push_back(v);
    }
    return Record(77, w);
  }
  std::string bytes() const { return data_; }

 private:
  void Put(uint32_t v) { data_.append(reinterpret_cast<const char*>(&v), 4); }
  std::string data_;
};

std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A bottom-up BITMAPINFOHEADER of w x h at `bits` per pixel, with `palette` entries.
std::string Bmi(int32_t w, int32_t h, uint16_t bits, const std::vector<uint32_t>& palette) {
  std::string s = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + std::string("\x01\x00", 2);
  s += std::string(reinterpret_cast<const char*>(&bits), 2);
  s += Le32(0) + Le32(0) + Le32(0) + Le32(0) + Le32(uint32_t(palette.size())) + Le32(0);
  for (uint32_t c : palette) s += Le32(c);
  return s;
}

const std::vector<std::pair<int16_t, int16_t>> kSquare = {{10, 10}, {50, 10}, {50, 40}, {10, 40}};

class Metafile : public ExchangeTest {
 protected:
  void Import(const Emf& emf) {
    ObjSetClear(Set());
    messages_.clear();
    WriteFile("in.emf", emf.bytes());
    Run("IMPORTEMF", "in");
  }
  // "fill <colour>|none, line <width> <colour>|none" of figure n.
  static std::string Style(int32_t n) {
    const TPolyObj& f = *Set().at(n).poly;
    int32_t color = 0;
    std::string s = GetSolidFill(f, color) ? "fill " + FormatHex6(uint32_t(color)) : "fill none";
    StyledLineRec line;
    s += GetStyledLine(f, line) ? ", line " + std::to_string(line.width) + " " + FormatHex6(uint32_t(line.color))
                                : ", line none";
    return s;
  }
  static std::string Styles() {
    std::string s;
    for (int32_t i = 1; i <= Set().count; ++i) s += (i > 1 ? " / " : "") + Style(i);
    return s;
  }
};

// The pens and brushes a file makes are counted one block each while it is read, and
// each is released again: once the figure it made and the undo copy the import took are
// gone, the counters the editors show are where they were.
TEST_F(Metafile, AnImportLeavesTheMemoryCountersWhereTheyWere) {
  ObjSetClear(Set());
  FreeUndo();
  const int64_t bytes = MemoryCounter, blocks = AllocationCounter;
  Import(Emf().Brush(1, 0x0000FF).Pen(2, 0, 0xFFFFFF, 5).Poly(86, kSquare).Pen(3, 3, 0x00FF00).Poly(86, kSquare));
  ASSERT_EQ(Set().count, 1);
  EXPECT_TRUE(ChartEdit.undoFlag) << "one undo takes the import back";
  ObjSetClear(Set());
  FreeUndo();
  EXPECT_EQ(MemoryCounter, bytes);
  EXPECT_EQ(AllocationCounter, blocks);
}

TEST_F(Metafile, PolygonsTakeTheCurrentPenAndBrush) {
  const struct {
    const char* name;
    Emf emf;
    const char* styles;
  } cases[] = {
      {"a filled polygon, then its outline with a pen",
       Emf().Brush(1, 0x0000FF).Pen(2, 0, 0xFFFFFF, 5).Poly(86, kSquare).Pen(3, 3, 0x00FF00).Poly(86, kSquare),
       "fill 0000FF, line 3 00FF00"},
      {"the same repeat without a line stays two figures",
       Emf().Brush(1, 0x0000FF).Pen(2, 1, 0, 5).Poly(86, kSquare).Poly(86, kSquare),
       "fill 0000FF, line none / fill 0000FF, line none"},
      {"a pen wider than 500 draws no line", Emf().Pen(1, 501, 0xFF).Poly(86, kSquare), "fill FFFFFF, line none"},
      {"a deleted pen and brush draw nothing until another is made",
       Emf().Pen(1, 4, 0x10).Brush(2, 0x20).Delete(1).Delete(2).Poly(86, kSquare).Pen(3, 2, 0x30).Poly(86, {{0, 0}, {5, 5}}),
       "fill none, line none / fill none, line 2 000030"},
      {"transparent background mode takes the fill away",
       Emf().Brush(1, 0x20).Record(18, {1}).Poly(86, kSquare), "fill none, line 1 000000"},
      {"stock objects change nothing",
       Emf().Brush(1, 0x20).Pen(2, 7, 0x40).Select(0x80000005).Select(10000).Poly(86, kSquare),
       "fill 000020, line 7 000040"},
      {"a window extent stops the import", Emf().Record(9, {100, 100}).Poly(86, kSquare), ""},
      {"the end record stops it too", Emf().Poly(86, kSquare).Record(14, {0, 0, 20}).Poly(86, kSquare),
       "fill FFFFFF, line 1 000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Import(c.emf);
    EXPECT_EQ(Styles(), c.styles);
    if (*c.styles) {
      EXPECT_TRUE(messages_.empty()) << messages_.front();
    } else {
      // Nothing brought in is said, not left to be guessed from an unchanged chart.
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_NE(messages_[0].find(": the metafile holds no polygons, lines or pictures to bring in"), std::string::npos);
    }
    EXPECT_EQ(shown_, "");
  }
  EXPECT_EQ(dialogs_.front(), "20 open ");
}

TEST_F(Metafile, PointsAreViewPixelsAndContoursTurnClockwise) {
  ViewZoom = 0.5;
  ViewOrigin = {1000, 1000};
  SetEditorViewRect();
  IPoint corner;
  MapScreenToWorld({10, 10}, corner);
  Import(Emf().PolyPolygon({{{10, 10}, {10, 40}, {50, 40}, {50, 10}, {10, 10}}, {{20, 20}, {30, 20}, {30, 30}}}));
  ASSERT_EQ(Set().count, 1);
  const TPolyObj& f = *Set().at(1).poly;
  ASSERT_EQ(f.count(), 2);
  EXPECT_EQ(f.contour(1).start.x, corner.x);
  EXPECT_EQ(f.contour(1).bounds.x2 - f.contour(1).bounds.x1, 80) << "40 pixels at zoom 0.5";
  for (int32_t i = 1; i <= f.count(); ++i) EXPECT_GE(f.contour(i).area, 0) << i;
}

TEST_F(Metafile, PolygonsCloseAndPolylinesStayOpen) {
  ViewZoom = 1;
  ViewOrigin = {0, 0};
  SetEditorViewRect();
  const std::vector<std::pair<int16_t, int16_t>> closedAlready = {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}};
  Import(Emf().Poly(86, kSquare).Poly(87, kSquare).PolyPolygon({kSquare, closedAlready}).Poly(87, closedAlready));
  ASSERT_EQ(Set().count, 4);
  const struct {
    int32_t figure, contour, closed, nodes;
  } expected[] = {{1, 1, 1, 4}, {2, 1, 0, 3}, {3, 1, 1, 4}, {3, 2, 1, 4}, {4, 1, 1, 4}};
  for (const auto& e : expected) {
    const TContObj& c = Set().at(e.figure).poly->contour(e.contour);
    EXPECT_EQ(c.closed, e.closed) << e.figure << "/" << e.contour;
    EXPECT_EQ(c.count, e.nodes) << e.figure << "/" << e.contour;
  }
}

TEST_F(Metafile, DamagedRecordsAreSkippedAndForeignFilesRefused) {
  Emf emf;
  emf.Record(86, {0, 0, 0, 0, 9000});  // more points than it holds
  emf.Record(91, {0, 0, 0, 0, 2, 3, 1, 1, 0, 0, 0});  // counts that do not add up
  emf.Record(38, {1});  // a pen record cut short
  emf.Poly(86, kSquare);
  emf.Raw(Le32(86) + Le32(4));  // a size that never steps on
  Import(emf);
  EXPECT_EQ(Set().count, 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("4 damaged records skipped (records 2, 3, 4, 6)"), std::string::npos) << messages_[0];

  WriteFile("text.emf", "not a metafile at all, but long enough to hold a header record......................");
  Run("IMPORTEMF", "text.emf");
  EXPECT_NE(shown_.find("Wrong file format"), std::string::npos) << shown_;
}

// A record holding more points than the import reads (8,001; of a poly-polygon, its
// counts and points together) gives its first ones, and the rest are said by record, in
// the configuration's language.
TEST_F(Metafile, PointsPastWhatARecordGivesAreLeftOutAndSaid) {
  std::vector<std::pair<int16_t, int16_t>> line, ring;
  for (int i = 0; i < 9000; ++i) line.push_back({int16_t(i % 1000), int16_t(i / 1000)});
  for (int i = 0; i < 5000; ++i) ring.push_back({int16_t(i % 100), int16_t(i / 100)});
  const Emf emf = Emf().Poly(87, line).PolyPolygon({ring, ring}).Poly(86, kSquare);
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian ? "Bulgarian" : "English");
    SetConfigurationMainMenu(bulgarian ? "KvMainBG.mnu" : "");
    Import(emf);
    SetConfigurationMainMenu("");
    ASSERT_EQ(Set().count, 3);
    EXPECT_EQ(Set().at(1).poly->contour(1).count, 8000) << "the line's first 8,001 points";
    ASSERT_EQ(Set().at(2).poly->count(), 2);
    EXPECT_EQ(Set().at(2).poly->contour(1).count, 5000) << "the first ring whole, closed";
    EXPECT_EQ(Set().at(2).poly->contour(2).count, 2999) << "8,001 less 5,001 for the first, 1 for its count";
    ASSERT_EQ(messages_.size(), 1u);
    const std::string said = bulgarian ? platform::Utf8ToCp1251("3000 точки пропуснати: от един запис се четат до "
                                                                "8001 точки (записи 2, 3)")
                                       : "3000 points left out: a record is read up to 8001 points (records 2, 3)";
    EXPECT_NE(messages_[0].find("\": " + said), std::string::npos) << messages_[0];
  }
}

// A chart full of objects takes nothing more from any import: what each left out is said
// with where it was, and a metafile whose figures found no room is not said to hold none.
TEST_F(Metafile, WhatAFullChartCannotTakeIsSaidByEveryImport) {
  const auto fillTo = [](int32_t count) {
    ObjSetClear(Set());
    while (Set().count < count) {
      auto f = Figure({Square(0, 0, 10, 10)});
      ASSERT_TRUE(ObjSetAddPoly(Set(), f));
    }
  };
  const std::vector<std::pair<int16_t, int16_t>> other = {{0, 0}, {5, 0}, {5, 5}};
  const struct {
    const char* file;
    std::string bytes;
    const char* word;
    int32_t room;
    const char* said;
  } cases[] = {
      {"in.plt", "PU0,0;PD1,1;PU5,5;PD6,6;\nPU9,9;\nPD10,10;\n", "IMPORTHPGL2", 1,
       "2 objects left out: a chart holds at most 16000 (lines 1, 3)"},
      {"in.vdl", "WRITETEXT\t1\t13\tone\nSETTABS\t0\t50\nWBLOCK\ta\tb\nWRITETEXT\t1\t13\tfour\n", "IMPORTVDL", 1,
       "3 objects left out: a chart holds at most 16000 (lines 3, 4)"},
      {"in.emf", Emf().Poly(86, kSquare).Poly(86, other).Poly(87, other).bytes(), "IMPORTEMF", 1,
       "2 objects left out: a chart holds at most 16000 (records 3, 4)"},
      {"in.emf", Emf().Poly(86, kSquare).bytes(), "IMPORTEMF", 0,
       "1 object left out: a chart holds at most 16000 (record 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + std::string(" ") + c.said);
    fillTo(kMaxObjSetCapacity - c.room);
    messages_.clear();
    WriteFile(c.file, c.bytes);
    Run(c.word, c.file);
    EXPECT_EQ(Set().count, kMaxObjSetCapacity);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(std::string("\": ") + c.said), std::string::npos) << messages_[0];
  }
  ObjSetClear(Set());
}

TEST_F(Metafile, StretchedBitmapsBecomePlates) {
  // 2 x 2 at 24 bits, bottom row first: red green / blue white on the screen.
  std::string bits = std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
  bits = std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0') + bits;
  // 1-bit, 2 x 1: black then the source background (palette entry 1).
  const std::string mono = Bmi(2, 1, 1, {0x000000, 0xFFFFFF});
  Import(Emf().StretchBlt(20, 30, 0, Bmi(2, 2, 24, {}), bits).StretchBlt(5, 5, 0xFFFFFF, mono, std::string("\x40\0\0\0", 4)));
  ASSERT_EQ(Set().count, 2);
  for (int32_t i = 1; i <= 2; ++i) {
    ASSERT_EQ(Set().at(i).attr.kind, kKindPlate);
    EXPECT_EQ(Set().at(i).plate->fileName, "imported");
    EXPECT_EQ(Set().at(i).plate->picture.key, 0xFFFFFF);
  }
  const BMFast& colour = *Set().at(1).plate->picture.picture;
  EXPECT_EQ(GetBMFastPixel(colour, 0, 0) & 0xFFFFFF, 0x0000FF) << "red on top, left";
  EXPECT_EQ(GetBMFastPixel(*Set().at(1).plate->picture.mask, 1, 1) & 0xFFFFFF, 0xFFFFFF)
      << "white is the transparent colour";
  IPoint corner;
  MapScreenToWorld({20, 30}, corner);
  EXPECT_EQ(Bounds(1).x1, corner.x);
  EXPECT_EQ(Bounds(1).y1, corner.y);
  const BMFast& m = *Set().at(2).plate->working.picture;
  EXPECT_EQ(GetBMFastPixel(*Set().at(2).plate->picture.mask, 0, 0) & 0xFFFFFF, 0xFFFFFF)
      << "former black is transparent";
  EXPECT_EQ(GetBMFastPixel(m, 1, 0) & 0xFFFFFF, 0) << "the background became black";
}

// Found by the fuzzer: a bitmap placed at the edge of the coordinate range put its far
// corner past it. Pictures beyond the chart's world are left out like other damage.
TEST_F(Metafile, BitmapsPlacedBeyondTheWorldAreLeftOut) {
  const std::string bits = std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
  const std::string bmi = Bmi(2, 1, 24, {});
  Import(Emf()
             .StretchBlt(0x7FFFFFFF, 0, 0, bmi, bits)
             .StretchBlt(0, 0x7FFFFFFE, 0, bmi, bits)
             .StretchBlt(-0x7FFFFFFF - 1, 0, 0, bmi, bits)
             .StretchBlt(7, 9, 0, bmi, bits));
  ASSERT_EQ(Set().count, 1);
  IPoint corner;
  MapScreenToWorld({7, 9}, corner);
  EXPECT_EQ(Bounds(1).x1, corner.x);
}

}  // namespace
}  // namespace kvtest
