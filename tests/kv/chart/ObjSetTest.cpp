// The object set, its stored form as an untrusted stream, the edit state and undo.
#include "kv/chart/view/ObjSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/graphics/PlotPaths.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::FigureObject;
using kvtest::Square;

namespace {

// The tests build small sets, change them and compare the outcome by count, name or the bytes
// SetBytes writes, so a difference in any stored value shows. Objects are numbered from 1. Undo
// extends the first fixture with a group and a selection, and its tests keep to one order:
// SaveUndo, then an edit, then RestoreUndo, which uses the copy up.
class ObjSet : public kvtest::ChartFixture {
 protected:
  // Each square is 10 wide but starts only 3 after the one before, so neighbours overlap: two of
  // them span 0 to 13.
  void AddSquares(int32_t n) {
    for (int32_t i = 0; i < n; ++i) Add(Figure({Square(i * 3, 0, i * 3 + 10, 10)}));
  }
  std::string Name(int32_t n) { return GetObjAttrName(Set().at(n).attr); }
};

TEST_F(ObjSet, AFullSetRefusesAndTheCallerKeepsTheObject) {
  ObjSetType small;
  ObjSetInit(small, 2);
  for (int32_t i = 0; i < 2; ++i) {
    auto o = FigureObject(Figure({Square(0, 0, 1, 1)}));
    EXPECT_TRUE(ObjSetPush(small, o));
  }
  auto extra = FigureObject(Figure({Square(0, 0, 1, 1)}));
  // The pointer is passed by reference and a refusal leaves it filled, so the caller still owns
  // the object.
  EXPECT_FALSE(ObjSetPush(small, extra));
  EXPECT_NE(extra, nullptr);
  EXPECT_EQ(small.count, 2);
  auto figure = Figure({Square(0, 0, 1, 1)});
  EXPECT_FALSE(ObjSetAddPoly(small, figure));
  EXPECT_NE(figure, nullptr);
}

TEST_F(ObjSet, ASetOf16000TakesNoMore) {
  for (int32_t i = 0; i < kMaxObjSetCapacity; ++i) {
    auto o = NewChartObject(3);
    ASSERT_TRUE(ObjSetPush(Set(), o));
  }
  auto o = NewChartObject(3);
  EXPECT_FALSE(ObjSetPush(Set(), o));
  EXPECT_EQ(Set().count, kMaxObjSetCapacity);
}

TEST_F(ObjSet, InsertingAtOneMovesEveryObjectUpButNotPastTheEnd) {
  AddSquares(3);
  auto o = NewChartObject(3);
  // With three objects, 4 is already past the end. The refused object stays in o and is used for
  // the next call.
  EXPECT_FALSE(ObjSetInsert(Set(), 4, o));
  EXPECT_TRUE(ObjSetInsert(Set(), 1, o));
  EXPECT_EQ(Set().at(1).attr.kind, 3u);
  EXPECT_EQ(Name(2), "c1");
  EXPECT_EQ(Set().count, 4);
}

TEST_F(ObjSet, NamesFollowTheCountSoAGapIsReused) {
  AddSquares(3);
  // Two objects remain, c1 and c3. The next one is named as the third and becomes c3 again, so a
  // name does not identify an object.
  ObjSetDelete(Set(), 2);
  AddSquares(1);
  EXPECT_EQ(Name(1), "c1");
  EXPECT_EQ(Name(2), "c3");
  EXPECT_EQ(Name(3), "c3");
  Set().modified = 0;
  // Number 9 does not exist and nothing is removed, but the call still sets the modified flag
  // cleared just above.
  ObjSetDelete(Set(), 9);
  EXPECT_EQ(Set().count, 3);
  EXPECT_EQ(Set().modified, 1);
}

TEST_F(ObjSet, AKindASetDoesNotHoldIsDroppedAndEndsTheRead) {
  AddSquares(2);
  // Writing accepts this kind though reading does not. It sits between two good squares: the first
  // is kept, and the second is lost because reading stops here.
  auto odd = NewChartObject(3);
  ObjSetInsert(Set(), 2, odd);
  const std::string bytes = SetBytes();
  TKvStream s;
  kvtest::StreamOf(s, bytes);
  ObjSetType back;
  EXPECT_FALSE(ObjSetRead(back, s));
  EXPECT_NE(s.flag, 0);
  EXPECT_EQ(back.count, 1);
  EXPECT_EQ(back.capacity, kMaxObjSetCapacity);
}

TEST_F(ObjSet, UntrustedHeadersAreRefused) {
  AddSquares(2);
  const std::string good = SetBytes();
  struct Case {
    const char* name;
    int32_t capacity, count;
  } cases[] = {
      {"negative capacity", -1, 0}, {"negative count", 16000, -1},
      {"count above capacity", 1, 2},     {"more objects than bytes", 16000, 3},
  };
  for (const Case& k : cases) {
    std::string b = good;
    // Capacity and count are the first two 32-bit values of the stream, so each case overwrites
    // them in place and leaves the objects intact.
    std::memcpy(b.data(), &k.capacity, 4);
    std::memcpy(b.data() + 4, &k.count, 4);
    TKvStream s;
    kvtest::StreamOf(s, b);
    ObjSetType back;
    EXPECT_FALSE(ObjSetRead(back, s)) << k.name;
    EXPECT_NE(s.flag, 0) << k.name;
  }
  // The header still promises two whole objects, so a stream cut short at any of these lengths has
  // to fail.
  for (size_t cut = 1; cut < good.size(); cut += 7) {
    TKvStream s;
    kvtest::StreamOf(s, good.substr(0, good.size() - cut));
    ObjSetType back;
    EXPECT_FALSE(ObjSetRead(back, s)) << cut;
  }
}

TEST_F(ObjSet, BoundsSumMeasuresAndNodes) {
  AddSquares(2);
  IRectObj r;
  double measure;
  int32_t nodes;
  ObjSetBounds(Set(), r, measure, nodes);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 13);
  // Two areas of 100 are added without taking off the overlap, and two squares of 4 nodes make 8.
  EXPECT_EQ(measure, 200);
  EXPECT_EQ(nodes, 8);
}

TEST_F(ObjSet, RenderingDrawsVisibleObjectsAndPlaceholdersForTinyOnes) {
  // The painter below captures nothing and can reach the list only because it is static. It
  // therefore outlives the test and is emptied first.
  static std::vector<IPoint> placeholders;
  placeholders.clear();
  PlaceholderPainter = [](int32_t x, int32_t y, int32_t) { placeholders.push_back({x, y}); };
  auto big = Figure({Square(2, 2, 12, 12)});
  SetSolidFill(*big, 0x0000FF);
  Add(std::move(big));
  Add(Figure({Square(20, 20, 21, 21)}));
  // A square of 1 unit is below this minimal size, so a placeholder at its corner stands for it.
  // The third figure lies far outside the view and leaves no placeholder.
  Set().at(2).attr.minimalSize = 10;
  Add(Figure({Square(500, 500, 600, 600)}));
  ObjSetRender(Set());
  PlaceholderPainter = nullptr;
  EXPECT_EQ(GetBMFastPixel(Plot(), 6, 6), 0x0000FF);
  ASSERT_EQ(placeholders.size(), 1u);
  EXPECT_EQ(placeholders[0], (IPoint{20, 20}));
}

// ---- Undo ----

using Edit = std::function<void()>;

// Objects 1 to 4 are squares and 5 is a group with one member. Selecting 2 and 5 sends the
// selection edits through both a plain figure and a group.
class Undo : public ObjSet {
 protected:
  void SetUp() override {
    ObjSet::SetUp();
    AddSquares(4);
    std::vector<std::unique_ptr<KvChartObject>> members;
    members.push_back(FigureObject(Figure({Square(0, 20, 5, 25)})));
    auto g = NewChartObject(kKindGroup);
    AddGroupMember(*g->group, std::move(members[0]));
    ObjSetAddObject(Set(), g);
    PushIArray(*ChartEdit.selection, 2);
    PushIArray(*ChartEdit.selection, 5);
    ChartEdit.currentObject = 2;
    // This follows the selection, since the scale case reads the frame computed here.
    UpdateSelectionFrame();
  }
};

TEST_F(Undo, RestoringGivesBackTheSetByteForByteAfterEveryEditKind) {
  struct Case {
    const char* name;
    Edit edit;
  } cases[] = {
      {"move", [] { MoveSelection(7, -3); }},
      {"scale", [] { ScaleSelection(SelectionFrame.screenFrame, SelectionFrame.screenFrame, 4, false);
                     // The selection is scaled from its frame onto the same frame, so this uneven
                     // scaling makes sure that the bytes differ.
                     ScaleChartObject(ChartEdit.mainSet->at(2), 0, 0, 3, 0.5); }},
      {"rotate", [] { RotateSelection({3, 3}, 1, 0); }},
      {"skew", [] { SkewSelection({3, 3}, 2, 1, 2); }},
      {"delete", [] { DeleteSelectedObjects(); }},
      {"duplicate", [] { DuplicateSelection(); }},
      {"add", [] {
         auto f = kvtest::Figure({kvtest::Square(1, 1, 2, 2)});
         ObjSetAddPoly(*ChartEdit.mainSet, f);
       }},
      {"style", [] { SetChartObjectFillColor(ChartEdit.mainSet->at(1), 0x00FF00); }},
      {"contour", [] {
         TContObj& c = ChartEdit.mainSet->at(3).poly->contour(1);
         CurveContourSegments(c);
         SimplifyContour(c, 100);
         UpdatePolyBounds(*ChartEdit.mainSet->at(3).poly);
       }},
      {"clear", [] { ObjSetClear(*ChartEdit.mainSet); }},
  };
  // The cases share one set, so each starts from what the restore before it left.
  for (const Case& k : cases) {
    const std::string before = SetBytes();
    IArrayObj selection;
    CopyIArray(selection, *ChartEdit.selection);
    const int32_t current = ChartEdit.currentObject;
    SaveUndo();
    k.edit();
    EXPECT_NE(SetBytes(), before) << k.name;
    RestoreUndo();
    EXPECT_EQ(SetBytes(), before) << k.name;
    ASSERT_EQ(ChartEdit.selection->count, selection.count) << k.name;
    for (int32_t i = 1; i <= selection.count; ++i)
      EXPECT_EQ(ChartEdit.selection->values[size_t(i)], selection.values[size_t(i)]) << k.name;
    EXPECT_EQ(ChartEdit.currentObject, current) << k.name;
    // A restore counts as a change of its own, even though the bytes are the old ones again.
    EXPECT_EQ(Set().modified, 1) << k.name;
  }
}

TEST_F(Undo, ASecondRestoreDoesNothing) {
  const std::string before = SetBytes();
  SaveUndo();
  MoveSelection(1, 1);
  RestoreUndo();
  // The first restore used the copy up, so this second move has nothing to go back to and must
  // survive the next call.
  MoveSelection(2, 2);
  const std::string moved = SetBytes();
  RestoreUndo();
  EXPECT_EQ(SetBytes(), moved);
  EXPECT_NE(moved, before);
  EXPECT_EQ(ChartEdit.undoFlag, 0);
}

TEST_F(Undo, RestoringClearsTheDuplicationAndTheNewObjects) {
  SaveUndo();
  DuplicateSelection();
  EXPECT_EQ(ChartEdit.duplicated, 1);
  EXPECT_EQ(ChartEdit.newObjects->count, 2);
  RestoreUndo();
  EXPECT_EQ(ChartEdit.duplicated, 0);
  EXPECT_EQ(ChartEdit.newObjects->count, 0);
  EXPECT_EQ(HandleMode, 2);
}

}  // namespace
