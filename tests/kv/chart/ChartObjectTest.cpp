// Chart objects and groups: attributes and their stored form, the kind dispatch, nesting.
#include "kv/chart/objects/ChartObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/view/ObjSet.h"
#include "tests/support/TempDir.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::FigureObject;
using kvtest::Square;

namespace {

// Runs WriteChartObject into a fixture stream and returns the bytes, so a test can compare two
// objects by their stored form and need not compare them field by field.
std::string ObjectBytes(const KvChartObject& o) {
  return kvtest::WrittenBytes([&](TKvStream& s) { WriteChartObject(o, s); });
}

// The caller passes the stream in because most tests look at its position, limit or flag after the
// read. A null result means the reader refused the bytes.
std::unique_ptr<KvChartObject> ReadBack(const std::string& bytes, TKvStream& s) {
  kvtest::StreamOf(s, bytes);
  return ReadChartObject(s);
}

// Takes ownership of the members and leaves the moved-from pointers empty. Each one goes through
// AddGroupMember and not straight into the member list, since tests read the group bounds right
// after this call with no other update in between.
std::unique_ptr<KvChartObject> GroupOf(std::vector<std::unique_ptr<KvChartObject>> members) {
  auto g = NewChartObject(kKindGroup);
  for (auto& m : members) AddGroupMember(*g->group, std::move(m));
  return g;
}

TEST(ChartObject, TheClickCommandIsStoredOnlyForActiveObjects) {
  for (uint8_t style : {0, 1}) {
    auto o = FigureObject(Figure({Square(0, 0, 5, 5)}));
    o->attr.style = style;
    o->attr.command = "URL http://example.org";
    SetObjAttrName(o->attr, "house");
    TKvStream s;
    auto back = ReadBack(ObjectBytes(*o), s);
    ASSERT_NE(back, nullptr);
    // Style 0 loses the command on the way through the stream, while the name survives with either
    // style.
    EXPECT_EQ(back->attr.command, style ? "URL http://example.org" : "");
    EXPECT_EQ(GetObjAttrName(back->attr), "house");
    // The read must end exactly at the limit. A reader that expected the command for style 0 as
    // well, or left bytes over, would put every following object in a chart out of step.
    EXPECT_EQ(s.position, s.limit);
  }
}

TEST(ChartObject, ANamelessObjectStoresAZeroLengthByte) {
  auto o = NewChartObject(3);
  o->attr.minimalColor = 0x112233;
  const std::string bytes = ObjectBytes(*o);
  // An ASSERT, because the next line indexes into these bytes. Byte 4 is the length of the name,
  // so zero there means no name characters follow it.
  ASSERT_EQ(bytes.size(), 14u);
  EXPECT_EQ(bytes[4], 0);
  TKvStream s;
  auto back = ReadBack(bytes, s);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(GetObjAttrName(back->attr), "");
  EXPECT_EQ(back->attr.minimalColor, 0x112233);
  EXPECT_EQ(s.position, 14);  // a kind-3 object is its attributes alone
}

TEST(ChartObject, ReadingAFigureSetsItsMeasureToTheArea) {
  auto o = FigureObject(Figure({Square(0, 0, 10, 10)}));
  TKvStream s;
  auto back = ReadBack(ObjectBytes(*o), s);
  ASSERT_NE(back, nullptr);
  // The test never sets the measure itself. The reader works it out from the figure: 10 by 10
  // gives 100.
  EXPECT_EQ(back->attr.measure, 100);
  EXPECT_TRUE(IsSamePoly(*o->poly, back->poly.get()));
}

TEST(ChartObject, NestedGroupsRoundTripWithTheirMembers) {
  std::vector<std::unique_ptr<KvChartObject>> inner;
  inner.push_back(FigureObject(Figure({Square(0, 0, 5, 5)})));
  inner.push_back(FigureObject(Figure({Square(10, 10, 20, 30)})));
  std::vector<std::unique_ptr<KvChartObject>> outer;
  outer.push_back(GroupOf(std::move(inner)));
  outer.push_back(FigureObject(Figure({Square(-5, 0, 0, 2)})));
  auto g = GroupOf(std::move(outer));
  // The left bound comes from the outer figure at -5 and the bottom bound from the second figure
  // of the inner group at 30, so a group has to take in the bounds of a nested group as well as
  // those of plain figures.
  EXPECT_EQ(g->group->bounds.x1, -5);
  EXPECT_EQ(g->group->bounds.y2, 30);
  const std::string bytes = ObjectBytes(*g);
  TKvStream s;
  auto back = ReadBack(bytes, s);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->group->count(), 2);
  ASSERT_EQ(back->group->members[0]->group->count(), 2);
  EXPECT_EQ(back->group->members[0]->group->members[1]->poly->bounds.y2, 30);
  // Equal bytes cover every stored field at every level. The same comparison below shows that a
  // clone carries its nested members along.
  EXPECT_EQ(ObjectBytes(*back), bytes);
  auto clone = CloneChartObject(*g);
  EXPECT_EQ(ObjectBytes(*clone), bytes);
}

TEST(ChartObject, AnEmptyGroupReadsWithZeroBounds) {
  auto g = NewChartObject(kKindGroup);
  TKvStream s;
  auto back = ReadBack(ObjectBytes(*g), s);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->group->count(), 0);
  // With no member to take bounds from, the result has to equal a value-initialised rectangle and
  // not some leftover or inverted one.
  EXPECT_EQ(back->group->bounds, IRectObj{});
}

TEST(ChartObject, GroupsNestedPastTheLimitOrCountingPastTheStreamAreRefused) {
  auto deep = FigureObject(Figure({Square(0, 0, 1, 1)}));
  // Each pass wraps the previous object in one more group, so the figure ends up under
  // kMaxGroupDepth + 2 groups. The ordinary writer produces these bytes, which means the refusal
  // below comes from the reader's depth limit and not from damaged data.
  for (int32_t i = 0; i < kMaxGroupDepth + 2; ++i) {
    std::vector<std::unique_ptr<KvChartObject>> one;
    one.push_back(std::move(deep));
    deep = GroupOf(std::move(one));
  }
  TKvStream s;
  EXPECT_EQ(ReadBack(ObjectBytes(*deep), s), nullptr);

  auto g = NewChartObject(kKindGroup);
  std::string bytes = ObjectBytes(*g);
  const uint32_t lie = 1000;
  // An empty group has no member bytes, so its member count is the last four bytes. Writing 1000
  // there promises members the stream does not hold, and the reader must give up with the flag
  // set.
  std::memcpy(bytes.data() + bytes.size() - 4, &lie, 4);
  // A second stream, so that the flag checked below cannot be left over from the first refusal.
  TKvStream t;
  EXPECT_EQ(ReadBack(bytes, t), nullptr);
  EXPECT_NE(t.flag, 0);
}

TEST(ChartObject, TransformsReachEveryMemberAndTheGroupBounds) {
  std::vector<std::unique_ptr<KvChartObject>> members;
  members.push_back(FigureObject(Figure({Square(0, 0, 10, 10)})));
  members.push_back(FigureObject(Figure({Square(20, 0, 30, 10)})));
  auto g = GroupOf(std::move(members));
  MoveChartObject(*g, 5, 1);
  EXPECT_EQ(g->group->bounds.x1, 5);
  EXPECT_EQ(g->group->members[1]->poly->bounds.x1, 25);
  // Doubles x about the fixed point (5, 1) and leaves y alone. After the move the right edge is at
  // 35, so it goes to 5 + (35 - 5) * 2 = 65.
  ScaleChartObject(*g, 5, 1, 2, 1);
  EXPECT_EQ(g->group->bounds.x2, 65);
  // Sine 0 and cosine -1 make a half turn about (5, 1), which sends x to 10 - x. The right edge at
  // 65 becomes the left edge at -55.
  RotateChartObject(*g, {5, 1}, 0, -1);
  EXPECT_EQ(g->group->bounds.x1, -55);
}

TEST(ChartObject, StylesGoToFiguresOnly) {
  auto f = FigureObject(Figure({Square(0, 0, 10, 10)}));
  auto g = NewChartObject(kKindGroup);
  int32_t color = 0;
  SetChartObjectFillColor(*f, 0x445566);
  EXPECT_TRUE(GetChartObjectFillColor(*f, color));
  EXPECT_EQ(color, 0x445566);
  EXPECT_FALSE(GetChartObjectFillColor(*g, color));
  SetChartObjectPixelLine(*f, 3, 0x10);
  int32_t w, c;
  GetChartObjectPixelLine(*f, w, c);
  EXPECT_EQ(w, 3);
  // Here w still holds 3 from the figure, so the zero shows that the getter writes its outputs for
  // a group too and does not leave the old values standing.
  GetChartObjectPixelLine(*g, w, c);
  EXPECT_EQ(w, 0);
  StyledLineRec r;
  GetChartObjectStyledLine(*g, r);
  EXPECT_EQ(r.width, 0);
  auto other = FigureObject(Figure({Square(0, 0, 1, 1)}));
  CopyChartObjectStyle(*other, *f);
  EXPECT_TRUE(GetChartObjectFillColor(*other, color));
  EXPECT_EQ(color, 0x445566);
  ClearChartObjectFill(*other);
  EXPECT_FALSE(GetChartObjectFillColor(*other, color));
}

TEST(ChartObject, DescriptionsNameTheKind) {
  EXPECT_EQ(GetChartObjectKindLabel(8), "Plate Obj");
  // Kind 3 can be created and stored, as the nameless object above shows, yet it has no label. The
  // label and the kind name fall back to different texts for a kind they do not know.
  EXPECT_EQ(GetChartObjectKindLabel(3), "? unknown chart object type");
  auto o = NewChartObject(9);
  SetObjAttrName(o->attr, "t1");
  EXPECT_EQ(DescribeChartObject(*o), "Plain Text \"t1\"");
  EXPECT_EQ(GetChartObjectKindName(*NewChartObject(1)), "unknown object type");
}

}  // namespace

namespace {

// Inputs the fuzzer found, kept beside the tests: the first byte picks the reader (0 a
// set, 1 one object, 2 a chart file at zoom 1), the rest is the stream. Each must fail
// cleanly.
TEST(ChartObject, FuzzerFindsAreRefusedCleanly) {
  for (const char* name : {"objset_bounds_overflow.bin", "runtext_advance_overflow.bin"}) {
    std::ifstream in(testsupport::TestSourceDir() + "/kv/chart/fixtures/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // A fixture file that cannot be opened gives an empty string, so this check reports a missing
    // file and also protects the read of bytes[0] below.
    ASSERT_GT(bytes.size(), 1u) << name;
    TKvStream s;
    kvtest::StreamOf(s, bytes.substr(1));
    // The value 2 has to be tested before the low bit: it is even and would otherwise go to the
    // set reader.
    if (bytes[0] == 2) {
      // A vector text whose glyph advance passes 32 bits as it is laid out.
      const double zoom = ViewZoom;
      // Zoom and origin are globals shared with the other tests of the program, so this branch
      // saves them and puts them back once the chart has been read.
      const IPoint origin = ViewOrigin;
      InitChartScope();
      ViewOrigin = {};
      ViewZoom = 1;
      ObjSetType set;
      std::string scope;
      // EXPECT and not ASSERT, since an ASSERT would leave the function on failure and skip the
      // two restoring lines below.
      EXPECT_FALSE(ReadChartStream(set, s, scope, true)) << name;
      ViewZoom = zoom;
      ViewOrigin = origin;
    } else if (bytes[0] & 1) {
      EXPECT_EQ(ReadChartObject(s), nullptr) << name;
    } else {
      ObjSetType set;
      EXPECT_FALSE(ObjSetRead(set, s)) << name;
    }
    EXPECT_NE(s.flag, 0) << name;
  }
}

}  // namespace
