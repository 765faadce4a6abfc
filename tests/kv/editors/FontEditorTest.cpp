// The vector-font editor without its window: the command words, guide snapping, joining
// figures, node kinds, taking back a figure being drawn, undo across glyphs, and the
// shipped menus. The view shows glyph units one to one on a 400 x 300 bitmap.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/fontedit/FontEditorCommands.h"
#include "kv/editors/fontedit/FontEditorMouse.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// Runs the font editor against a bitmap in memory and checks the global state it leaves behind.
// SetUp builds the canvas, view, editor and a new font in that order, then makes glyph and screen
// coordinates equal, so mouse positions in the tests can be read as glyph points. Tests act
// through command words, buttons, keys and mouse calls, and look at the open glyph's object set,
// ChartEdit and the view. Windows and dialogs are replaced by hooks in FontWindow. FontNodeTest
// adds a prepared figure for node editing. TearDown has to clear these globals, since they outlive
// the test object.
class FontEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    InitBMFast(bitmap_, 400, 300, 4);
    canvas_ = std::make_unique<BMFastCanvas>(bitmap_);
    IRectObj screen;
    // The corners are inclusive, so 0 to 399 and 0 to 299 cover the 400 x 300 bitmap.
    InitIRect(screen, 0, 0, 399, 299);
    InitChartView(screen, canvas_.get());
    InitFontEditor();
    ChartPaintArea = screen;
    PlotContext.bitmap = std::make_unique<BMFast>();
    CreateEditorFont();
    NewEditorFont(false);
    // Glyph units are pixels: world (x, y) is screen (x, y).
    ViewZoom = 1;
    SetChartViewRect({0, 0, 399, 299});
    // The origin is the world point shown in the middle of the view. At zoom 1, giving it the
    // centre's own screen coordinates makes both systems coincide.
    ViewOrigin = ScreenCentre;
    SetChartViewRect({0, 0, 399, 299});
    ResizePlotBitmap(ScreenClipRect);
    // The guide snapping cases below are worked out for this tolerance.
    PlotContext.probeTolerance = 4;
    FontRedrawGate = 1;
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now. Clearing
    // them first keeps the closing calls below from reaching them.
    FontWindow = FontEditorWindowHooks{};
    ResetFontMouse();
    DoneFontEditor();
    DoneChartView();
    PlotContext = PlotContextRec{};
    ResetErrorState();
  }

  static ObjSetType& Set() { return FontSet(); }
  // A glyph with nothing drawn still holds one figure without contours. The first square takes its
  // place, so the first call returns 1 and not 2.
  static int32_t AddSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    auto f = Figure({Square(x1, y1, x2, y2)});
    AddGlyphFigure(f);
    return Set().count;
  }
  static std::string SelectionText() {
    std::string s;
    for (int32_t i = 1; i <= ChartEdit.selection->count; ++i)
      s += (i > 1 ? "," : "") + std::to_string(ChartEdit.selection->values[size_t(i)]);
    return s;
  }
  // There is no move between press and release, so while drawing this counts as a click without a
  // drag.
  static void Click(int32_t x, int32_t y) {
    FontMouseDown(0, x, y);
    FontMouseUp(0, x, y);
  }

  BMFast bitmap_;
  std::unique_ptr<BMFastCanvas> canvas_;
  testsupport::TempDir dir_;
};

TEST_F(FontEditorTest, AWordRunsOnlyWhenTheWholeUpperCasedTextEqualsIt) {
  int32_t saves = 0;
  // The empty name stands for a cancelled dialog, so a save is counted but no file is written.
  FontWindow.fileDialog = [&](int32_t, std::string_view, bool save) {
    saves += save;
    return std::string();
  };
  ExecFontCommand("save");
  EXPECT_EQ(saves, 1) << "without a file name SAVE asks for one";
  // Neither blanks nor further text around the word are trimmed or skipped: none of these three
  // reaches the dialog, and the count stays 1.
  ExecFontCommand(" SAVE");
  ExecFontCommand("SAVE ");
  ExecFontCommand("HELP SAVE");
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(FontCommandWords().size(), 34u);
}

TEST_F(FontEditorTest, TheShippedMenusUseOnlyKnownWords) {
  const auto& words = FontCommandWords();
  for (const char* file : {"KvFontEditor.mnu", "KvFontEditorBG.mnu", "VFONTOPTIONS.MNU", "KvNodeEdit.mnu"}) {
    SCOPED_TRACE(file);
    MenuTree tree;
    MenuCommandStore store;
    ReadPopupMenuFile(testsupport::BinDir() + "/" + file, tree, store, 'T');
    ASSERT_TRUE(store);
    // An empty menu would pass the loop below without checking a single word.
    EXPECT_GT(store->count, 1);
    for (int32_t i = 0; i < store->count; ++i) {
      const std::string c = TextToUpper(HardStackText(*store, i));
      EXPECT_NE(std::find(words.begin(), words.end(), c), words.end()) << c;
    }
    FreeHardStack(store);
  }
}

TEST_F(FontEditorTest, ThePointerSnapsToAGuideWithinTheToleranceAlongItsAxis) {
  // A vertical guide whose node lies at (100, 50), the tolerance 4 pixels.
  AddGNodeChild(EditorGrid->x.root, 100, 50, 1);
  // The distance across the guide must be less than 4 and also less than the distance along it.
  // (102, 80) is 2 across and 30 along and snaps; (102, 51) is 2 across but only 1 along and does
  // not.
  const struct {
    int32_t x, y, snappedX;
    bool snapped;
  } cases[] = {
      {102, 80, 100, true},
      {97, 10, 100, true},
      {104, 80, 104, false},   // at the tolerance
      {102, 51, 102, false},   // nearer the node vertically than horizontally
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    int32_t x = c.x, y = c.y;
    EXPECT_EQ(SnapToGuides(x, y), c.snapped);
    EXPECT_EQ(x, c.snappedX);
    // A vertical guide draws x alone.
    EXPECT_EQ(y, c.y);
  }
  // A moved frame: its right edge comes onto the guide.
  IRectObj band;
  InitIRect(band, 60, 100, 98, 140);
  // The right edge at 98 is 2 short of the guide and the left edge is 40 away. The frame is moved
  // as a whole by 2, so 60 becomes 62 and the width stays 38.
  SnapBandToGuides(band);
  EXPECT_EQ(band.x2, 100);
  EXPECT_EQ(band.x1, 62);
}

TEST_F(FontEditorTest, JoiningObjectsThreeAndOneMovesOnesContoursIntoThree) {
  AddSquare(10, 10, 30, 30);
  AddSquare(40, 10, 60, 30);
  AddSquare(70, 10, 90, 30);
  ASSERT_EQ(Set().count, 3) << "the first square took the empty glyph's place";
  // The order of the selection matters: the object chosen first receives the contours, the other
  // one is removed.
  PushIArray(*ChartEdit.selection, 3);
  PushIArray(*ChartEdit.selection, 1);
  FontButtonClick(FBPasteCont, false);
  ASSERT_EQ(Set().count, 2);
  // Removing object 1 moves the others down by one, so the former object 3 is now number 2 and the
  // middle square is number 1.
  EXPECT_EQ(SelectionText(), "2");
  EXPECT_EQ(Set().at(2).poly->count(), 2);
  EXPECT_EQ(Set().at(2).poly->bounds.x1, 10);
  EXPECT_EQ(Set().at(2).poly->bounds.x2, 90);
  EXPECT_EQ(Set().at(1).poly->bounds.x1, 40) << "the object between stays";
}

TEST_F(FontEditorTest, SymmetricJoinsNeedACurveNodeFollowedByACurveNode) {
  auto f = std::make_unique<TPolyObj>();
  InitPoly(*f);
  auto c = std::make_unique<TContObj>();
  InitContour(*c, {0, 0});
  for (int i = 1; i <= 3; ++i) {
    // This gives (30, 20), (60, 0) and (90, 20), with the symmetric kind on the middle node only.
    auto n = NewNodeAt({i * 30, (i % 2) * 20}, i == 2 ? kNodeSymmetric : kNodeCurve);
    AddContourNode(*c, n);
  }
  AddPolyContour(*f, c);
  AddGlyphFigure(f);
  SetFontWorkMode(3);
  // The commands work on these current values, so the pointers and the numbers must name the same
  // object and contour. The pointers do not own anything; the figure belongs to the set.
  ChartEdit.currentObject = 1;
  ChartEdit.currentFigure = Set().at(1).poly.get();
  ChartEdit.currentContour = &Set().at(1).poly->contour(1);
  ChartEdit.currentContourNumber = 1;
  // Node 1 is followed by a node whose flags are 8 alone: no change.
  PushI2Array(*ChartEdit.pickedNodes, 1, 1);
  ExecFontCommand("CONVERTTOSYMMET");
  EXPECT_EQ(GetContourNode(*ChartEdit.currentContour, 1)->flags, kNodeCurve);
  // Node 2 is followed by a curve node; it is a curve node only once converted.
  ClearI2Array(*ChartEdit.pickedNodes);
  PushI2Array(*ChartEdit.pickedNodes, 1, 2);
  ExecFontCommand("CONVERTTOCURVE");
  ExecFontCommand("CONVERTTOSYMMET");
  // The symmetric kind replaces the curve flag and is not added to it. That is why such a node
  // does not count as a curve node for the one before it.
  EXPECT_EQ(GetContourNode(*ChartEdit.currentContour, 2)->flags, kNodeSymmetric);
}

TEST_F(FontEditorTest, DeleteTakesBackAStraightFigureNodeByNodeThenTheFigure) {
  SetFontWorkMode(2);
  const IPoint points[] = {{10, 10}, {60, 10}, {60, 60}, {10, 60}, {30, 90}};
  // The first drag makes the figure, with its start at the press and node 1 at the release.
  FontMouseDown(0, points[0].x, points[0].y);
  FontMouseMove(0, points[1].x, points[1].y);
  FontMouseUp(0, points[1].x, points[1].y);
  // Each further drag begins where the last one ended and adds one node, so four drags give a
  // count of 4; the start is not counted.
  for (int i = 1; i < 4; ++i) {
    FontMouseDown(0, points[i].x, points[i].y);
    FontMouseMove(0, points[i + 1].x, points[i + 1].y);
    FontMouseUp(0, points[i + 1].x, points[i + 1].y);
  }
  ASSERT_EQ(Set().count, 1);
  ASSERT_EQ(Set().at(1).poly->contour(1).count, 4);
  // Three presses take the count from 4 to 1. The fourth, after the loop, has only the start and
  // one node before it and removes the whole figure.
  for (int32_t left = 3; left >= 1; --left) {
    FontButtonClick(FBClear, false);
    ASSERT_EQ(Set().count, 1);
    EXPECT_EQ(Set().at(1).poly->contour(1).count, left);
  }
  FontButtonClick(FBClear, false);
  EXPECT_EQ(Set().count, 0) << "with one node left the figure goes";
  // A click without a drag makes no figure.
  Click(200, 200);
  EXPECT_EQ(Set().count, 0);
}

TEST_F(FontEditorTest, ACurveNodeIsShapedByTheDragAndPlacedWithTheButtonUp) {
  SetFontWorkMode(2);
  FontButtonClick(FBCurve, true);
  ASSERT_EQ(FontDrawKind, 1);
  Click(50, 50);
  EXPECT_EQ(Set().count, 0) << "a click without a drag makes no figure";
  FontMouseDown(0, 10, 10);
  FontMouseMove(0, 40, 20);
  FontMouseUp(0, 40, 20);
  ASSERT_EQ(Set().count, 1);
  // The node is watched through this reference while it is being shaped, so the mouse calls below
  // must go on changing the same node object.
  const TNodeObj& n = *Set().at(1).poly->contour(1).last;
  EXPECT_EQ(n.flags, kNodeCurve);
  // With the button up the anchor and its control point follow; c1 stays where the drag left it.
  FontMouseMove(0, 60, 40);
  EXPECT_EQ(n.anchor.x, 60);
  EXPECT_EQ(n.c2.y, 40);
  EXPECT_EQ(n.c1.x, 40);
  // The next press fixes the control point; the anchor alone moves until the release.
  FontMouseDown(0, 60, 40);
  FontMouseMove(0, 70, 45);
  FontMouseUp(0, 70, 45);
  EXPECT_EQ(n.anchor.x, 70);
  EXPECT_EQ(n.anchor.y, 45);
  // The control point stays at the second press, x = 60, while the anchor has gone on to 70.
  EXPECT_EQ(n.c2.x, 60);
  EXPECT_EQ(FontMouseState, 0);
}

// Node editing on a glyph of two squares in one figure, its first contour current.
class FontNodeTest : public FontEditorTest {
 protected:
  // The base set-up must run first, since it creates the font and the glyph that the figure is
  // added to. The figure replaces the empty one and is therefore object 1.
  void SetUp() override {
    FontEditorTest::SetUp();
    auto f = Figure({Square(10, 10, 50, 50), Square(100, 10, 140, 50)});
    AddGlyphFigure(f);
    SetFontWorkMode(3);
    PushIArray(*ChartEdit.selection, 1);
    ChartEdit.currentObject = 1;
    ChartEdit.currentFigure = Set().at(1).poly.get();
    ChartEdit.currentContour = &Set().at(1).poly->contour(1);
    ChartEdit.currentContourNumber = 1;
  }
  // The picks belong to contour 1, the one SetUp makes current. The first node listed becomes the
  // current node, so the list must not be empty.
  static void Pick(std::initializer_list<int32_t> nodes) {
    ClearI2Array(*ChartEdit.pickedNodes);
    for (int32_t n : nodes) PushI2Array(*ChartEdit.pickedNodes, 1, n);
    ChartEdit.currentNodeNumber = *nodes.begin();
    ChartEdit.currentNode = GetContourNode(*ChartEdit.currentContour, ChartEdit.currentNodeNumber);
  }
};

TEST_F(FontNodeTest, InsertPutsANodeAtThePointerBeforeTheCurrentOne) {
  Pick({2});
  // 45 is the Insert key. Node 2 of the square is (50, 50); the new node takes its number, and
  // (50, 50) becomes node 3.
  ASSERT_TRUE(FontKeyDown(45, 52, 40));
  const TContObj& c = Set().at(1).poly->contour(1);
  EXPECT_EQ(c.count, 5);
  EXPECT_EQ(GetContourNode(c, 2)->anchor.x, 52);
  EXPECT_EQ(GetContourNode(c, 2)->anchor.y, 40);
  EXPECT_EQ(GetContourNode(c, 3)->anchor.x, 50) << "the node that was current follows it";
}

TEST_F(FontNodeTest, ApartMakesAFigurePerContourAndCopiedNodesPasteAsANewFigure) {
  Pick({1, 2, 3});
  FontButtonClick(FBCopyNodes, false);
  ASSERT_TRUE(NodeClipboard);
  EXPECT_EQ(NodeClipboard->contour(1).count, 2) << "the first picked node is the start";
  FontButtonClick(FBPasteNodes, false);
  ASSERT_EQ(Set().count, 2);
  EXPECT_EQ(SelectionText(), "2");
  EXPECT_EQ(Set().at(2).poly->contour(1).start.x, 50);
  EXPECT_EQ(Set().at(2).poly->contour(1).last->anchor.x, 10);
  // The paste selected the new figure, so the first one is selected and made current again before
  // it is divided.
  ClearAllPicks();
  PushIArray(*ChartEdit.selection, 1);
  ChartEdit.currentFigure = Set().at(1).poly.get();
  FontButtonClick(FBApart, false);
  ASSERT_EQ(Set().count, 3);
  EXPECT_EQ(Set().at(1).poly->count(), 1);
  // The figure made from the second square stands behind the pasted one, whose left edge is at 10.
  EXPECT_EQ(Set().at(3).poly->bounds.x1, 100);
  // Stored, the three figures become one glyph again.
  StoreGlyph(CurrentGlyphCode);
  LoadGlyph(CurrentGlyphCode);
  EXPECT_EQ(Set().at(1).poly->count(), 3);
}

TEST_F(FontEditorTest, UndoAfterGoingToAnotherGlyphDoesNotBringTheFirstGlyphThere) {
  AddSquare(10, 10, 30, 30);
  // The undo copy taken here still holds the square, which is what must not turn up in another
  // glyph.
  SaveUndo();
  ObjSetDelete(Set(), 1);
  // Slots are counted from the first code shown, and the 3 puts the click a few pixels inside the
  // slot of code 50.
  StripMouseDown((50 - FirstStripCode) * kGlyphSlotWidth + 3);
  ASSERT_EQ(CurrentGlyphCode, 50);
  FontButtonClick(FBUndo, false);
  EXPECT_EQ(Set().at(1).poly->count(), 0) << "glyph 50 stays empty";
  StripMouseDown((48 - FirstStripCode) * kGlyphSlotWidth + 3);
  EXPECT_EQ(Set().at(1).poly->count(), 0) << "the deletion in 48 was kept";
}

TEST_F(FontEditorTest, CopyingAGlyphWhoseFigureWasDeletedPastesAnEmptyGlyph) {
  const int32_t from = CurrentGlyphCode;
  AddSquare(10, 10, 30, 30);
  ObjSetDelete(Set(), 1);
  ASSERT_EQ(Set().count, 0);
  ASSERT_FALSE(EditorFont->outline[size_t(from)]) << "the slot has guides but no outline";
  FontButtonClick(FBCopySym, false);
  StripMouseDown((50 - FirstStripCode) * kGlyphSlotWidth + 3);
  ASSERT_EQ(CurrentGlyphCode, 50);
  // Something is drawn in glyph 50 first, because a paste that did nothing would otherwise leave
  // it empty as well and pass.
  AddSquare(5, 5, 25, 25);
  FontButtonClick(FBPasteSym, false);
  ASSERT_GE(Set().count, 1);
  EXPECT_EQ(Set().at(1).poly->count(), 0) << "the copy of " << from << " had no figure";
}

TEST_F(FontEditorTest, ImportMakesAChartsFirstFigureTheOpenGlyphAndUndoTakesItBack) {
  {
    // The chart file is made with the program's own writer: the header with its magic, then the
    // object set.
    ObjSetType chart;
    ObjSetInit(chart, 10);
    auto f = Figure({Square(10, 20, 110, 220)});
    ObjSetAddPoly(chart, f);
    TKvStream s;
    InitKvStream(s, 100000);
    WriteChartFileHeader(s, kChartMagic);
    ObjSetWrite(chart, s);
    SaveKvStreamFile(s, dir_.file("SHAPE.KVC"));
  }
  FontWindow.fileDialog = [&](int32_t type, std::string_view, bool save) {
    EXPECT_EQ(type, 9);
    EXPECT_FALSE(save);
    // The answer is in lower case and has no extension, yet the import has to find SHAPE.KVC.
    return dir_.file("shape");
  };
  ExecFontCommand("IMPORT");
  ASSERT_EQ(Set().count, 1);
  EXPECT_EQ(CurrentGlyphCode, 48) << "the glyph imported into stays open";
  EXPECT_EQ(Set().at(1).poly->bounds.x2, 110);
  EXPECT_TRUE(IsFontModified());
  FontButtonClick(FBUndo, false);
  EXPECT_EQ(Set().at(1).poly->count(), 0);
  // A file that is no chart changes nothing and says so.
  std::string shown;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown += l;
    shown += c.label1 + c.label2;
  };
  dir_.write("SHAPE.KVC", "not a chart");
  ExecFontCommand("IMPORT");
  // The hook holds a reference to the local text, so it is removed before that text goes out of
  // scope.
  ErrorWindowHook = nullptr;
  EXPECT_EQ(Set().at(1).poly->count(), 0);
  EXPECT_NE(shown.find("SHAPE.K"), std::string::npos) << shown;
}

TEST_F(FontEditorTest, TheStripStartStaysWithinTheCodes) {
  StripSlotCount = 10;
  FirstStripCode = 255;
  StripStep(1);
  EXPECT_EQ(FirstStripCode, 255);
  StripStep(-2);
  // With ten slots shown this step goes back nine codes, from 255 to 246. From 3 a step of that
  // size would pass 0, so it stops there.
  EXPECT_EQ(FirstStripCode, 246);
  FirstStripCode = 3;
  StripStep(-2);
  EXPECT_EQ(FirstStripCode, 0);
  // A click beyond code 255 changes nothing.
  FirstStripCode = 250;
  // Slot 9 counted from 250 would be code 259, so glyph 48 stays open.
  StripMouseDown(9 * kGlyphSlotWidth + 1);
  EXPECT_EQ(CurrentGlyphCode, 48);
}

// A font file may put its guides at one end of the range and a glyph at the other, so a
// point lies further from every guide than 32 bits reach: the font still saves and opens.
TEST_F(FontEditorTest, AGlyphFurtherFromEveryGuideThan32BitsReachStillSaves) {
  // From this guide to the square's left edge is 4294966000 units, about twice the largest signed
  // 32-bit value, 2147483647.
  EditorFont->fontGrid->x.root.position = {2147483000, 0};
  AddSquare(-2147483000, 0, -2147482000, 1000);
  const std::string file = dir_.file("FAR.KVV");
  ASSERT_TRUE(WriteFontFile(file));
  ASSERT_TRUE(OpenFontDocument(file, 14));
  ASSERT_EQ(Set().count, 1);
  EXPECT_EQ(Set().at(1).poly->bounds.x1, -2147483000) << "the outline is kept as drawn";
  // The font is written a second time from what was read, so the opened copy has to cope with the
  // same distances.
  EXPECT_TRUE(WriteFontFile(file));
}

TEST_F(FontEditorTest, AZoomFrameFillsTheViewWithItsWidth) {
  // One pixel now covers 100 glyph units. The band takes in both end pixels, so 100 to 130 is 31
  // pixels, or 3100 units.
  SetFontZoom(0.01);
  FontButtonClick(FBPlus, true);
  ASSERT_EQ(ChartEdit.workMode, 4);
  std::string size;
  FontWindow.setLabel = [&](int32_t label, std::string_view text) {
    if (label == kFontRCoordLabel) size = text;
  };
  FontMouseDown(0, 100, 100);
  FontMouseMove(0, 130, 250);
  EXPECT_EQ(size, "dx:3100/ dy:15100") << "the band's size in glyph units";
  FontMouseUp(0, 130, 250);
  // The width alone would allow 400 / 31, about 12.9 times, which is cut to 10. The height, 300 /
  // 151, would have allowed only about 2.
  EXPECT_NEAR(ViewZoom, 0.1, 1e-12) << "31 of 400 pixels wide, whatever the height: ten times, the most at once";
  FontButtonClick(FBPlus, false);
  EXPECT_EQ(ChartEdit.workMode, 1) << "the mode before the frame comes back";
  FontButtonClick(FBMinus, false);
  EXPECT_DOUBLE_EQ(ViewZoom, 0.01);
}

TEST_F(FontEditorTest, TheRegionPopupsFirstItemKeepsTheBandForTheExportWhichTakesItALaterOneFreesIt) {
  AddSquare(100, 100, 200, 200);
  FontButtonClick(FBLook, true);
  ASSERT_EQ(FontViewMode, kFontViewLook);
  int32_t asked = 0;
  FontWindow.fileDialog = [&](int32_t type, std::string_view, bool save) {
    ++asked;
    EXPECT_EQ(type, 7);
    EXPECT_TRUE(save);
    return dir_.file("band");
  };
  // The popup hook reads this by reference, so setting it to 2 later makes the second band choose
  // the other item.
  int32_t item = 1;
  FontWindow.regionPopup = [&](int32_t, int32_t) {
    // The first item gives 1, which leaves the band to the export; a later one gives -1, and the
    // band is freed once the popup is done.
    FontPopupResult = item > 1 ? -1 : item;
    ExecFontCommand(item == 1 ? "EXPORTASBITMAP" : "SETSCALE");
    return FontPopupResult;
  };
  const auto band = [] {
    FontMouseDown(0, 90, 90);
    FontMouseMove(0, 149, 130);
    FontMouseUp(0, 149, 130);
  };
  band();
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(FontRubberBand) << "the export took the band: it is not left drawn";
  const std::string bmp = dir_.file("band.BMP");  // the name as typed
  // The size is measured by an outside tool. Both edges count: 149 - 90 + 1 is 60 and 130 - 90 + 1
  // is 41. Sending its error output along makes a missing file show up in the failed comparison.
  EXPECT_EQ(testsupport::ToolOutput("identify -format '%w %h' " + bmp + " 2>&1"), "60 41");
  item = 2;
  band();
  EXPECT_FALSE(FontRubberBand) << "a later item frees it";
}

}  // namespace
}  // namespace kvtest
