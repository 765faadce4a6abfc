// The editor's command road and its object commands, run by their words as the menus
// run them: whole-text matching, the words of the shipped menus, stacking order,
// groups, the object clipboard, finding by name, styles and the keys.
#include "kv/editors/chartedit/ChartEditorCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/fontedit/FontEditorCommands.h"
#include "kv/foundation/MenuFile.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PlotPaths.h"
#include "tests/kv/editors/EditorFixture.h"
#include "tests/kv/foundation/ShippedMenus.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture that runs commands by their words and keeps each message the editor would show, so a
// test can check the text as well as that nothing was said.
class EditorCommands : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    EditorWindow.message = [this](std::string_view t) { messages_.emplace_back(t); };
  }
  // Six squares named 1..6, nothing selected.
  void SixObjects() {
    // The squares lie 10 units apart and are named after their first position, so Names() reads
    // directly as the new order. The modified flag is cleared at the end, and a 1 found later
    // comes from the command under test.
    for (int32_t i = 1; i <= 6; ++i) AddSquare(i * 20, 10, i * 20 + 10, 20, std::to_string(i));
    Set().modified = 0;
  }
  std::vector<std::string> messages_;
};

TEST_F(EditorCommands, AWordMatchesOnlyAsTheWholeTextInAnyCase) {
  int saves = 0;
  EditorWindow.fileDialog = [&](int32_t, std::string_view, bool) {
    ++saves;
    return std::string();
  };
  // The document has no file name yet, so SAVE has to ask for one. The number of dialogs therefore
  // tells how often the word was recognised, and the empty reply keeps anything from being
  // written.
  ExecChartEditorCommand("save");
  EXPECT_EQ(saves, 1) << "lower case runs SAVE";
  ExecChartEditorCommand("SAVE ");
  ExecChartEditorCommand(" SAVE");
  EXPECT_EQ(saves, 1) << "a blank makes another text";
  SixObjects();
  Select({2});
  // The first word is known and does nothing, the second is unknown. From outside both look the
  // same: no change, no message, no error.
  ExecChartEditorCommand("ALLIGNBYLINE");
  ExecChartEditorCommand("NOTAWORD");
  EXPECT_EQ(Names(), "1,2,3,4,5,6");
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(Errors(), "");
}

// Every command of the shipped menus is a word of the road (or HELP and ABOUT).
TEST_F(EditorCommands, TheShippedMenusUseOnlyKnownWords) {
  const auto& words = ChartEditorCommandWords();
  // The number is fixed here, so adding or removing a command word means changing this line as
  // well.
  EXPECT_EQ(words.size(), 122u);
  for (const char* file : {"KvChartEditor.mnu", "KvChartEditorBG.mnu", "KvWChartView.mnu", "CHARTOPTIONS.MNU",
                           "KvWFillStyle.mnu", "KvWLineStyle.mnu"}) {
    SCOPED_TRACE(file);
    MenuTree tree;
    MenuCommandStore store;
    ReadPopupMenuFile(testsupport::BinDir() + "/" + file, tree, store, 'T');
    ASSERT_EQ(Errors(), "");
    ASSERT_TRUE(store);
    // Popups are read without the main menu's line word, which would become the caption.
    if (std::string(file).find("KvChartEditor") == std::string::npos) {
      // Searching backwards from position 0 can match only at the start of the caption, so a
      // caption with MENU further on is accepted.
      for (const auto& item : tree.items) {
        EXPECT_NE(item->caption.rfind("MENU", 0), 0u) << item->caption;
      }
    }
    for (int32_t i = 0; i < store->count; ++i) {
      // Menu files may write a command in any case, as the road accepts it so. The list of words
      // is in capitals and is compared exactly, hence the conversion.
      const std::string c = TextToUpper(HardStackText(*store, i));
      const bool known = std::find(words.begin(), words.end(), c) != words.end() || c == "ABOUT" ||
                         c.compare(0, 5, "HELP ") == 0;
      EXPECT_TRUE(known) << c;
    }
    FreeHardStack(store);
  }
}

// The converse, for the chart and the vector-font editors: every word is reached by a
// shipped menu or popup, in both languages, but for the words the table below gives no
// road, each for its reason.
TEST_F(EditorCommands, EveryWordIsReachedByAShippedMenuOrPopupInBothLanguages) {
  // A word listed here is excused from the check below in both languages and for both editors.
  const std::map<std::string, const char*> unreached = {
      {"ALLIGNBYLINE", "recognised and does nothing"},
      {"SETOBJECTCENTER", "the same as SETOBJECTCENTERXY, which the Place menu reaches"},
  };
  const struct {
    const std::vector<std::string>& words;
    std::vector<std::string> menus;
  } editors[] = {
      {ChartEditorCommandWords(),
       {"KvChartEditor.mnu", "KvWChartView.mnu", "CHARTOPTIONS.MNU", "KvWFillStyle.mnu", "KvWLineStyle.mnu",
        "KvNodeEdit.mnu", "KvChanNode.mnu"}},
      {FontCommandWords(), {"KvFontEditor.mnu", "KvWChartView.mnu", "VFONTOPTIONS.MNU", "KvNodeEdit.mnu"}},
  };
  for (const auto& e : editors) {
    for (const bool bulgarian : {false, true}) {
      SCOPED_TRACE(e.menus.front() + (bulgarian ? " in Bulgarian" : ""));
      std::vector<std::string> files;
      for (const std::string& name : e.menus) {
        // The Bulgarian file has BG before its extension: KvNodeEdit.mnu becomes KvNodeEditBG.mnu.
        // Each name in the tables must therefore contain a dot.
        const size_t dot = name.rfind('.');
        files.push_back(bulgarian ? name.substr(0, dot) + "BG" + name.substr(dot) : name);
      }
      // The commands of all the files are pooled, so a word needs to stand in only one of the
      // editor's menus or popups.
      const std::set<std::string> reached = ShippedMenuCommands(files);
      for (const std::string& word : e.words)
        EXPECT_NE(reached.count(word) + unreached.count(word), 0u) << word << " is in no menu or popup";
    }
  }
}

TEST_F(EditorCommands, BringToFrontAndBackMoveTheSelectionAndSelectItWhereItWent) {
  const struct {
    const char* word;
    const char* order;
    const char* selected;
  } cases[] = {
      {"BRINGTOFRONT", "1,3,4,6,2,5", "5,6"},
      {"BRINGTOBACK", "2,5,1,3,4,6", "1,2"},
  };
  // The end of the set is the front. Moving 2 and 5 there leaves 1,3,4,6 before them and keeps 2
  // before 5; the selection follows them to the numbers 5 and 6, or 1 and 2 at the back.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ObjSetFree(Set());
    ObjSetInit(Set(), kMaxObjSetCapacity);
    SixObjects();
    Select({2, 5});
    ExecChartEditorCommand(c.word);
    EXPECT_EQ(Names(), c.order);
    EXPECT_EQ(Selection(), c.selected);
  }
}

TEST_F(EditorCommands, SwapExchangesExactlyTwoSelectedObjects) {
  SixObjects();
  // With three selected there is no single pair to exchange, so the command leaves the order
  // alone.
  Select({1, 2, 3});
  ExecChartEditorCommand("SWAPPOSITION");
  EXPECT_EQ(Names(), "1,2,3,4,5,6");
  Select({2, 5});
  ExecChartEditorCommand("SWAPPOSITION");
  EXPECT_EQ(Names(), "1,5,3,4,2,6");
  // The selection still holds the numbers 2 and 5, which now belong to the objects named 5 and 2.
  EXPECT_EQ(Selection(), "2,5");
  EXPECT_EQ(Set().modified, 1) << "a new order is a change to save";
}

TEST_F(EditorCommands, GroupingNamesTheGroupAndUngroupingSelectsItsMembers) {
  SixObjects();
  // The order of selecting matters: the members are kept as 4,2,6, and ungrouping puts them back
  // in that order, not in their old stacking order. The group itself goes to the end, after 1,3,5,
  // and its name carries the member count 3 and its number 4.
  Select({4, 2, 6});
  ExecChartEditorCommand("GROUPOBJECTS");
  EXPECT_EQ(Names(), "1,3,5,group 3 objects N 4");
  EXPECT_EQ(Selection(), "4");
  // The kind is asserted first because the next check follows the group pointer, which only a
  // group object can be expected to have.
  ASSERT_EQ(Set().at(4).attr.kind, kKindGroup);
  EXPECT_EQ(Set().at(4).group->count(), 3);
  ExecChartEditorCommand("UNGROUPOBJECTS");
  EXPECT_EQ(Names(), "1,3,5,4,2,6") << "members in member order";
  EXPECT_EQ(Selection(), "4,5,6");
}

TEST_F(EditorCommands, PastingTwiceAddsTwoCopiesAndSelectsOnlyTheLast) {
  SixObjects();
  Select({1, 3});
  ExecChartEditorCommand("COPYTOCLIP");
  // SixObjects cleared the modified flag and copying is no change, so NEW empties the chart
  // without a question.
  ExecChartEditorCommand("NEW");
  ExecChartEditorCommand("PASTEFROMCLIP");
  ExecChartEditorCommand("PASTEFROMCLIP");
  EXPECT_EQ(Names(), "1,3,1,3") << "the clipboard outlives NEW";
  EXPECT_EQ(Selection(), "3,4");
  // Only the second paste is undone, since it replaced the undo copy of the first with its own.
  RestoreUndoInEditor();
  EXPECT_EQ(Names(), "1,3") << "a paste takes the undo copy";
}

TEST_F(EditorCommands, FindSelectsTheLastObjectWhoseNameHoldsTheText) {
  AddSquare(10, 10, 20, 20, "x");
  AddSquare(30, 10, 40, 20, "cab");
  for (int i = 0; i < 3; ++i) AddSquare(10, 10, 20, 20, "y");
  // Both "cab" and "ABC" hold "ab" when case is ignored, and the later one wins. The "z" behind it
  // makes sure the command does not simply take the last object. Its x range 1000..1010 gives the
  // centre 1005.
  AddSquare(1000, 2000, 1010, 2010, "ABC");
  AddSquare(10, 10, 20, 20, "z");
  std::string typed = "ab";
  EditorWindow.askText = [&](std::string_view caption, std::string_view, std::string& text) {
    EXPECT_EQ(caption, "Find object");
    text = typed;
    return true;
  };
  ExecChartEditorCommand("FINDOBJECTBYNAME");
  EXPECT_EQ(Selection(), "6");
  EXPECT_EQ(ViewOrigin.x, 1005) << "the view is centred on it";
  typed = "none";
  ExecChartEditorCommand("FINDOBJECTBYNAME");
  // One message in all also shows that the successful search before it said nothing.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "No object found named \"none\"");
}

TEST_F(EditorCommands, FillColourGoesToTheSelectionOrWithoutOneToNewObjects) {
  SixObjects();
  EditorWindow.pickColor = [](std::string_view, int32_t& color) {
    color = 0x123456;
    return true;
  };
  ExecChartEditorCommand("SETCOLORFILL");
  EXPECT_EQ(GetPlotColor(), 0x123456);
  int32_t c = 0;
  // An object may have no fill colour to report, so either a failed query or another colour proves
  // that it was left alone.
  EXPECT_FALSE(GetChartObjectFillColor(Set().at(1), c) && c == 0x123456);
  EXPECT_EQ(Set().modified, 0);
  Select({2});
  ExecChartEditorCommand("SETCOLORFILL");
  ASSERT_TRUE(GetChartObjectFillColor(Set().at(2), c));
  EXPECT_EQ(c, 0x123456);
  EXPECT_EQ(Set().modified, 1);
}

TEST_F(EditorCommands, AChannelLineGoesOnlyToTheSelectedChannels) {
  // The square becomes object 1 and the channel object 2. Both are selected, so the command has to
  // pass over the square by itself.
  AddSquare(10, 10, 20, 20, "figure");
  auto ch = NewChartObject(kKindChanel);
  ch->chanel = std::make_unique<TChanel>();
  InitChanel(*ch->chanel, {50, 50}, 10);
  ASSERT_TRUE(ObjSetPush(Set(), ch));
  Select({1, 2});
  EditorWindow.chanelLineDialog = [](ChanelLineRec& r) {
    // Only the width is changed. The value 77 is there to be recognised when the line is read
    // back.
    r.first.width = 77;
    return true;
  };
  ExecChartEditorCommand("SETCHANELAXELINE");
  ChanelLineRec r;
  ASSERT_TRUE(GetChanelLine(*Set().at(2).chanel, r));
  EXPECT_EQ(r.first.width, 77);
  EXPECT_FALSE(GetChanelLine(*Set().at(1).poly, r));
}

TEST_F(EditorCommands, KeysSwitchModesAndDeleteTheSelection) {
  SixObjects();
  // The key counts as handled even when there is nothing to delete.
  EXPECT_TRUE(EditorKeyDown(46, 0)) << "Delete without a selection does nothing";
  EXPECT_EQ(Set().count, 6);
  Select({2, 3});
  EditorKeyDown(46, 0);
  EXPECT_EQ(Names(), "1,4,5,6");
  EditorKeyDown('E', 0);
  EXPECT_EQ(ChartEdit.workMode, kModeEdit);
  EditorKeyDown('G', 0);
  EXPECT_EQ(ChartEdit.workMode, kModeGlobal);
  // Two changes of mode lie between the deletion and this call, so it also shows that switching
  // modes leaves the undo copy in place.
  RestoreUndoInEditor();
  EXPECT_EQ(Names(), "1,2,3,4,5,6");
}

TEST_F(EditorCommands, TogglesGiveBackTheModeTheyInterrupted) {
  SetWorkMode(kModeEdit);
  // Pressing a toggle must leave the edit mode and releasing it must return to that very mode, not
  // to some default one.
  for (const int32_t button : {int32_t(SBPlus), int32_t(SBViewRegion), int32_t(SBShirt)}) {
    EditorButtonClick(button, true);
    EXPECT_NE(ChartEdit.workMode, kModeEdit);
    EditorButtonClick(button, false);
    EXPECT_EQ(ChartEdit.workMode, kModeEdit) << button;
  }
  EditorButtonClick(SBPipet, true);
  EXPECT_EQ(EditorViewMode, 1) << "the pipette needs the rendered look or a region";
  EditorButtonClick(SBRect, false);
  EXPECT_EQ(EditorDrawKind, 3);
  EXPECT_EQ(ChartEdit.workMode, kModeEdit) << "a draw kind leaves the work mode";
}

TEST_F(EditorCommands, PanelsWithoutAVisibleButtonAreHidden) {
  // The states are a snapshot, so they are computed again below once the chart and the selection
  // have changed.
  EditorButtonStates s = ComputeEditorButtons();
  EXPECT_FALSE(s.panel[opanel]) << "empty chart, no undo copy";
  EXPECT_FALSE(s.panel[gpanel]);
  SixObjects();
  Select({3});
  s = ComputeEditorButtons();
  EXPECT_TRUE(s.panel[gpanel]);
  EXPECT_TRUE(s.button[SBShirt]);
  EXPECT_FALSE(s.button[SBAlign]);
  EXPECT_FALSE(s.button[SBPasteCont]);
}

// A move redraws only where the object was and is; the picture must be the one a whole
// redraw gives, marks included.
TEST_F(EditorCommands, TheRedrawOfAnEditedAreaGivesTheWholeRedrawsPicture) {
  // The squares are 30 wide and start every 15, so neighbours share part of their width. Redrawing
  // an area has to bring back the others that reach into it, not just the moved ones.
  for (int32_t i = 0; i < 12; ++i) AddSquare(10 + i * 15, 20 + (i % 3) * 25, 40 + i * 15, 60 + (i % 4) * 20);
  Select({5, 6});
  RedrawChartEditor();
  // The area begins as the frame before the move and is then stretched over two corners of the new
  // frame, so it covers both places. The frame must be updated before its new corners are read.
  IRectObj dirty = SelectionFrame.screenFrame;
  DrawEditorMarks();
  MoveSelection(23, -7);
  UpdateSelectionFrame();
  ExtendIRectToPoint(dirty, {SelectionFrame.screenFrame.x1, SelectionFrame.screenFrame.y1});
  ExtendIRectToPoint(dirty, {SelectionFrame.screenFrame.x2, SelectionFrame.screenFrame.y2});
  RedrawChartEditorArea(dirty);
  // A copy is needed because the whole redraw writes into the same bitmap.
  const std::vector<uint8_t> area(bitmap_.pixels, bitmap_.pixels + bitmap_.dataSize);
  RedrawChartEditor();
  const std::vector<uint8_t> whole(bitmap_.pixels, bitmap_.pixels + bitmap_.dataSize);
  ASSERT_EQ(area.size(), whole.size());
  int64_t differing = 0;
  for (size_t i = 0; i < area.size(); ++i) differing += area[i] != whole[i];
  EXPECT_EQ(differing, 0);
  // Two blank pictures would be equal as well, so this makes sure that there was something to
  // compare.
  EXPECT_GT(std::count(whole.begin(), whole.end(), uint8_t(0xFF)), 1000) << "something was drawn";
}

// Deleting, moving with the mouse and undoing either redraw only where the chart changed
// (a pixel planted far from it stays) and leave the picture a whole redraw gives.
TEST_F(EditorCommands, DeleteMoveAndUndoRedrawOnlyWhereTheChartChanged) {
  for (int32_t i = 0; i < 12; ++i) AddSquare(10 + i * 15, 20 + (i % 3) * 25, 40 + i * 15, 60 + (i % 4) * 20);
  ChartEdit.workMode = kModeGlobal;
  // Index of the first byte of a pixel in column 3, three rows from the end of the buffer, at four
  // bytes a pixel.
  const size_t planted = (size_t(bitmap_.height - 3) * size_t(bitmap_.width) + 3) * 4;  // far from 5 and 6
  // The planted byte is checked first, because the whole redraw that follows wipes it out. For the
  // same reason it is left out of the comparison and planted again for the next step.
  const auto checkPicture = [&](const char* step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(bitmap_.pixels[planted], 0x5A) << "the redraw reached beyond the change";
    const std::vector<uint8_t> area(bitmap_.pixels, bitmap_.pixels + bitmap_.dataSize);
    RedrawChartEditor();
    int64_t differing = 0;
    for (size_t i = 0; i < area.size(); ++i) differing += i != planted && area[i] != bitmap_.pixels[i];
    EXPECT_EQ(differing, 0);
    bitmap_.pixels[planted] = 0x5A;
  };
  Select({5, 6});
  RedrawChartEditor();
  bitmap_.pixels[planted] = 0x5A;
  EditorKeyDown(46, 0, 0, 0);
  EXPECT_EQ(Set().count, 10);
  checkPicture("delete");
  EditorButtonClick(SBUndo, false);
  EXPECT_EQ(Set().count, 12);
  checkPicture("undo of the delete");

  Select({5});
  RedrawChartEditor();
  bitmap_.pixels[planted] = 0x5A;
  const IRectObj f = SelectionFrame.screenFrame;
  int32_t x = -1, y = -1;
  // Neighbours may cover parts of object 5, so the frame is searched for a pixel where a click
  // really hits it. Both loops end at the first one found.
  for (int32_t py = f.y1; py <= f.y2 && x < 0; ++py)
    for (int32_t px = f.x1; px <= f.x2 && x < 0; ++px)
      if (HitTestChartObject(px, py, 1) == 5) x = px, y = py;
  ASSERT_GE(x, 0);
  const IRectObj before = Bounds(5);
  // The drag goes in two steps, 18 pixels across in all. At zoom 1 the check for more than 9
  // passes only if the second step counts too, and one undo must take back the whole drag.
  EditorMouseDown(0, x, y);
  EditorMouseMove(0, x + 9, y + 4);
  EditorMouseMove(0, x + 18, y + 8);
  EditorMouseUp(0, x + 18, y + 8);
  EXPECT_GT(Bounds(5).x1, before.x1 + 9);
  checkPicture("move");
  EditorButtonClick(SBUndo, false);
  EXPECT_EQ(Bounds(5).x1, before.x1);
  checkPicture("undo of the move");
}

TEST_F(EditorCommands, ZoomIsClampedAndZoomToAFrameMagnifiesAtMostTenTimes) {
  SetEditorZoom(1e-12);
  EXPECT_DOUBLE_EQ(ViewZoom, MinZoom);
  EXPECT_DOUBLE_EQ(MinZoom, 5e-7);
  SetEditorZoom(5);
  EXPECT_DOUBLE_EQ(ViewZoom, 1.0);
  SetEditorZoom(0.01);
  for (int i = 0; i < 3; ++i) {
    // A frame of two pixels asks for far more than ten times, so every round meets the limit: 0.01
    // becomes 0.1, then 1, and the third round is held at 1.
    RubberBand = std::make_unique<IRectObj>();
    InitIRect(*RubberBand, 100, 70, 102, 72);
    PushMouseState();
    ZoomToRubberBand(true);
  }
  EXPECT_DOUBLE_EQ(ViewZoom, 1.0) << "0.01 x 10 x 10, then clamped";
  // The third round is recorded although the zoom stayed the same, so it takes three steps back to
  // reach 0.01.
  EXPECT_EQ(EditorViewHistory->count, 3);
  EditorZoomBack(true);
  EditorZoomBack(true);
  EditorZoomBack(true);
  EXPECT_DOUBLE_EQ(ViewZoom, 0.01);
  EXPECT_EQ(EditorViewHistory->count, 0);
}

TEST_F(EditorCommands, TheViewDialogsSetScaleReferencePointAndScope) {
  int32_t offered = 0;
  // The dialog gets the scale as the whole number n of 1:n and returns it the same way: zoom 0.5
  // is offered as 2, and 1000 gives 0.001.
  EditorWindow.scaleDialog = [&](int32_t& n) {
    offered = n;
    n = 1000;
    return true;
  };
  SetEditorZoom(0.5);
  ExecChartEditorCommand("SETSCALE");
  EXPECT_EQ(offered, 2);
  EXPECT_DOUBLE_EQ(ViewZoom, 0.001);
  EditorWindow.reperDialog = [](IPoint& p) {
    p = {1234, -56};
    return true;
  };
  ExecChartEditorCommand("SETREPER");
  EXPECT_EQ(ViewOrigin.x, 1234);
  EXPECT_EQ(ViewOrigin.y, -56);
  EditorWindow.scopeDialog = [](ScopeSettings& s) {
    s.minZoom = 0.01;
    s.maxZoom = 0.1;
    return true;
  };
  ExecChartEditorCommand("SETSCOPE");
  EXPECT_DOUBLE_EQ(EditorScope.maxZoom, 0.1);
  SetEditorZoom(1);
  EXPECT_DOUBLE_EQ(ViewZoom, 0.1) << "the scope's zoom limits hold";
}

TEST_F(EditorCommands, ZoomToAChartOnOneLineShowsItAtTheMostZoom) {
  // The line has no height and the second figure is a single point on it, so only the width can
  // decide the zoom. Once the line is deleted neither extent is left to divide by.
  auto f = Figure({{{0, 50}, {100, 50}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  auto g = Figure({{{0, 50}, {0, 50}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), g));
  SetEditorZoom(0.001);
  ZoomToWholeChart();
  EXPECT_GT(ViewZoom, 0.001);
  EXPECT_EQ(ViewOrigin.y, 50);
  ObjSetDelete(Set(), 1);
  ZoomToWholeChart();
  EXPECT_DOUBLE_EQ(ViewZoom, MaxZoom) << "a point has no extent to fit";
}

}  // namespace
}  // namespace kvtest
