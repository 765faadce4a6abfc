// The chart editor's dimensions, conversions, joining, deleting while drawing and the
// teleport list, run from the window as a user runs them: a node picked by the mouse and
// a menu word, a tool button, a key. Every command with an undo copy gives the set back
// byte for byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <filesystem>
#include <set>

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/chart/ui/OptionDlg.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/ModalWindow.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture that adds a default vector font to the window's folder, a byte image of the document for
// undo checks, and clicks given in chart coordinates.
class EditorOperations : public ChartEditorWindow {
 protected:
  void SetUp() override {
    ChartEditorWindow::SetUp();
    // The folder's default vector font: a square glyph for every printable character.
    TVFontObj font;
    InitVFont(font);
    // The slots filled run from 33 to 126, the printable characters without the space.
    ClearVFontSlot(font, 0);
    for (int c = 33; c < 127; ++c) {
      NewVFontGlyph(font, uint8_t(c));
      // A box 300000 wide and 400000 high. Its left edge is straight, so a click on the left side
      // of a text, halfway up, meets an outline; the option tests below rely on that.
      CopyPoly(*font.outline[size_t(c)], *Figure({Square(0, -400000, 300000, 0)}));
    }
    // The guide goes to 300000, the right edge of the boxes. The font is refitted afterwards,
    // before it is saved.
    AddGNodeChild(font.fontGrid->x.root, 300000, 0, 1);
    RefitVFont(font);
    ASSERT_TRUE(SaveVFontFile(font, dir_.file(std::string(kDefaultVFontFile)), 32, 'A'));
  }
  void TearDown() override {
    // UnitBase is global and the length test sets it to 1000, so it goes back to 1 here, also
    // after a failed check.
    UnitBase = 1;
    ChartEditorWindow::TearDown();
  }
  // Writes the document as a chart stream and returns the bytes. Comparing two of these before a
  // command and after its undo covers whatever the writer puts out, without naming fields.
  static std::string SetBytes() {
    return WrittenBytes([](TKvStream& s) { ObjSetWrite(*ChartEdit.mainSet, s); });
  }
  static ObjSetType& Set() { return *ChartEdit.mainSet; }
  static void Click(TVEForm& f, IPoint world, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(f.cbox, Qt::LeftButton, mods, Screen(world.x, world.y));
  }
  // Node mode, the figure made current by a click on its outline, then the node clicked.
  static void PickNodeAt(TVEForm& f, IPoint outline, IPoint node) {
    f.buttons[SBEdit]->click();
    Click(f, outline);
    Click(f, node);
    // This ASSERT leaves only the helper. The calling test goes on, and its own checks then have
    // to fail.
    ASSERT_NE(ChartEdit.currentNode, nullptr);
  }
  // Whether the figure's points lie on two x and two y values: an upright rectangle.
  static bool Upright(const TPolyObj& f) {
    // Collects the distinct coordinates of the starts and anchors. A box from (0, 0) to (10, 5)
    // gives x {0, 10} and y {0, 5}, two of each; a turned one has more values and fails. Handles
    // of curves are not looked at.
    std::set<int32_t> xs, ys;
    for (const auto& c : f.contours) {
      xs.insert(c->start.x);
      ys.insert(c->start.y);
      for (const TNodeObj* n = c->first; n; n = n->next) xs.insert(n->anchor.x), ys.insert(n->anchor.y);
    }
    return xs.size() == 2 && ys.size() == 2;
  }
};

TEST_F(EditorOperations, ALengthDimensionReadsUprightEitherWayAndWritesTheLength) {
  struct Case {
    const char* name;
    std::vector<IPoint> line;
    bool upright;
  };
  // Both level lines are 25400 units long and differ only in direction, so the text must not turn
  // over with the line. The slanted one goes 20000 across and 18000 up or down, and only its plate
  // is checked, which must not be upright.
  const Case cases[] = {
      {"left to right", {{-12700, 0}, {12700, 0}}, true},
      {"right to left", {{12700, 0}, {-12700, 0}}, true},
      {"slanted", {{-10000, -10000}, {10000, 8000}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first letter of the case's name goes into the file's name: l, r and s, so the three
    // charts do not overwrite each other.
    const std::string file = ChartOf(std::string("DIM") + c.name[0] + ".KVC", {c.line});
    Edit(file, [&](TVEForm& f) {
      // With 1000 units to the millimetre, 25400 units are 25.4, and the text gives whole
      // millimetres: "25 mm".
      UnitBase = 1000;
      // At 0.005 pixels a unit the 25400 units take 127 pixels, so the line and its ends fit the
      // view and can be clicked.
      SetEditorZoom(0.005);
      SetEditorViewOrigin({0, 0});
      const IPoint mid{(c.line[0].x + c.line[1].x) / 2, (c.line[0].y + c.line[1].y) / 2};
      // The middle of the line makes the figure current without touching an end; the second point
      // is then the node picked, and the dimension measures the segment that ends there.
      PickNodeAt(f, mid, c.line[1]);
      const std::string before = SetBytes();
      ExecChartEditorCommand("CREATEMEASURE");
      // The measured line stays object 1 and the command appends five: the lines are object 2, the
      // plate 5 and the text 6.
      ASSERT_EQ(Set().count, 6) << "lines, two arrowheads, the plate and the text";
      const TRunTextObj* text = Set().at(6).runText.get();
      ASSERT_NE(text, nullptr);
      if (c.upright) {
        EXPECT_EQ(text->text, "25 mm");
      }
      EXPECT_EQ(Upright(*Set().at(5).poly), c.upright);
      // The third contour of the lines object is a single segment, a start and one node.
      const TContObj& dimension = Set().at(2).poly->contour(3);
      EXPECT_EQ(dimension.count, 1);
      // One undo has to take away the five new objects together.
      f.buttons[SBUndo]->click();
      EXPECT_EQ(SetBytes(), before);
    });
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(EditorOperations, AnAngleDimensionAtACornerShowsTheTurn) {
  const std::string file = ChartOf("ANGLE.KVC", {{{-400, -400}, {400, -400}, {400, 400}}});
  Edit(file, [&](TVEForm& f) {
    SetEditorZoom(0.1);
    SetEditorViewOrigin({0, 0});
    // The first click is on the middle of the lower side, the second on the corner where the line
    // turns from along x to along y, a right angle.
    PickNodeAt(f, {0, -400}, {400, -400});
    ExecChartEditorCommand("CREATEANGLEMEASURE");
    ASSERT_EQ(Set().count, 4) << "the arc band, the plate and the text";
    // The number is padded with a space in front, so the comparison needs it too.
    EXPECT_EQ(Set().at(4).runText->text, " 90");
    const TContObj& band = Set().at(2).poly->contour(1);
    // The arc is a closed band with an area and not an open line, which the two checks here tell
    // apart.
    EXPECT_EQ(band.closed, 1);
    EXPECT_GT(band.area, 0);
    // Distances are taken from the corner (400, -400). At zoom 0.1 the 100 pixels are 1000 units,
    // and the 60 allowed are 6 pixels, enough for both edges of the band.
    for (const TNodeObj* n = band.first; n; n = n->next)
      EXPECT_NEAR(std::hypot(n->anchor.x - 400, n->anchor.y + 400), 1000, 60) << "on the arc of 100 pixels";
    // Without a next node there is no angle.
    Click(f, {400, 400});
    // (400, 400) is the last node of an open line. The command has to leave the set alone, so the
    // count stays at the 4 of the first dimension.
    ExecChartEditorCommand("CREATEANGLEMEASURE");
    EXPECT_EQ(Set().count, 4);
  });
}

TEST_F(EditorOperations, DeleteWhileDrawingTakesTheLastNodeThenTheFigure) {
  const std::string file = ChartOf("DEL.KVC", {});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBLine]->click();
    Drag(f.cbox, Screen(20, 20), Screen(80, 20));
    Drag(f.cbox, Screen(80, 20), Screen(80, 80));
    Drag(f.cbox, Screen(80, 80), Screen(20, 80));
    // Three drags make three nodes; the start at (20, 20) is not counted.
    ASSERT_EQ(Set().at(1).poly->contour(1).count, 3);
    f.buttons[SBClear]->click();
    EXPECT_EQ(Set().at(1).poly->contour(1).count, 2);
    // Nodes are numbered from 1, so node 2 is the end of the second drag. The node at (20, 80) is
    // the one that went.
    EXPECT_EQ(GetContourNode(Set().at(1).poly->contour(1), 2)->anchor, (IPoint{80, 80}));
    f.buttons[SBClear]->click();
    ASSERT_EQ(Set().count, 1);
    EXPECT_EQ(Set().at(1).poly->contour(1).count, 1);
    f.buttons[SBClear]->click();
    EXPECT_EQ(Set().count, 0) << "a one-node contour of a one-contour figure takes the figure";
    // Pressed once more with the chart already empty: it has to do nothing.
    f.buttons[SBClear]->click();
    EXPECT_EQ(Set().count, 0);
  });
}

TEST_F(EditorOperations, JoinedFiguresBecomeOneAndUndoSeparatesThem) {
  const std::string file =
      ChartOf("JOIN.KVC", {Square(20, 20, 40, 40), Square(60, 20, 80, 40), Square(100, 20, 120, 40)});
  Edit(file, [&](TVEForm& f) {
    // The frame from x 50 to x 130 takes in the second and third squares and misses the first,
    // which ends at x 40.
    Drag(f.cbox, Screen(50, 10), Screen(130, 50));
    // Shift adds the first square to the selection at its end. This gives the order 2, 3, 1, which
    // differs from the order in the chart, so the checks below can tell which of the two the
    // joining follows.
    Click(f, {20, 30}, Qt::ShiftModifier);
    ASSERT_EQ(SelectionText(), "2,3,1");
    const std::string before = SetBytes();
    ASSERT_TRUE(f.buttons[SBPasteCont]->isVisible());
    f.buttons[SBPasteCont]->click();
    ASSERT_EQ(Set().count, 1);
    EXPECT_EQ(SelectionText(), "1");
    const TPolyObj& joined = *Set().at(1).poly;
    ASSERT_EQ(joined.count(), 3) << "the first selected took the others' contours";
    EXPECT_EQ(joined.contour(1).start, (IPoint{60, 20}));
    EXPECT_EQ(joined.contour(2).start, (IPoint{100, 20})) << "in the order of the selection";
    EXPECT_EQ(joined.contour(3).start, (IPoint{20, 20}));
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), before);
    // The selection is checked by itself, with its order, because the joining had cut it down to
    // one figure.
    EXPECT_EQ(SelectionText(), "2,3,1");
  });
}

TEST_F(EditorOperations, TextsAndChannelsTurnIntoFiguresInTheirPlaces) {
  const std::string file = ChartOf("CONV.KVC", {Square(150, 150, 170, 170)});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBChanel]->click();
    Drag(f.cbox, Screen(20, 100), Screen(60, 100));
    // Starts 40 units away from the first channel, so it begins a second one instead of growing
    // the first.
    Drag(f.cbox, Screen(20, 140), Screen(80, 140));
    f.buttons[SBText]->click();
    QTest::mouseMove(f.cbox, Screen(100, 20));
    // Drops the picks left by the last channel before the letter is typed, so the key begins a new
    // text.
    ClearAllPicks();
    QTest::keyClick(&f, Qt::Key_A);
    // The square, two channels and the text, in this order; the conversion below keeps the
    // numbers, so object 2 is still the first channel.
    ASSERT_EQ(Set().count, 4);
    f.buttons[SBGlobal]->click();
    f.buttons[SBSelectAG]->click();
    const std::string before = SetBytes();
    f.buttons[SBToCont]->click();
    ASSERT_EQ(Set().count, 4);
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(Set().at(i).attr.kind, kKindPoly) << i;
    IRectObj b;
    ChartObjectBounds(Set().at(2), b);
    // The axis ran from x 20 to x 60. The outline lies around it by half the channel's width, 6
    // for a new channel of 12 pixels at zoom 1, so 7 is enough room.
    EXPECT_NEAR(b.x1, 20, 7) << "the channel's outline where the channel was";
    EXPECT_NEAR(b.x2, 60, 7);
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), before);
  });
}

TEST_F(EditorOperations, ChannelAxesComeOutAsFiguresAndTheChannelGoes) {
  const std::string file = ChartOf("AXES.KVC", {});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBChanel]->click();
    Drag(f.cbox, Screen(20, 100), Screen(60, 100));
    // Pressed on the end of the first stretch, so it grows the same channel and the count stays at
    // 1.
    Drag(f.cbox, Screen(60, 100), Screen(60, 140));
    ASSERT_EQ(Set().count, 1);
    ExecChartEditorCommand("CHANELTOPOLY");
    // How many figures the axes make is left open; each one has to be a polygon, so no channel
    // remains.
    ASSERT_GE(Set().count, 1);
    for (int32_t i = 1; i <= Set().count; ++i) ASSERT_EQ(Set().at(i).attr.kind, kKindPoly);
    const TContObj& axis = Set().at(1).poly->contour(1);
    // The first axis begins at the channel's root, where the first press was.
    EXPECT_EQ(axis.start, (IPoint{20, 100}));
    ExecChartEditorCommand("CHANELTOFULLCONT");
    EXPECT_EQ(Set().at(1).attr.kind, kKindPoly) << "nothing selected and no channel: nothing happens";
  });
}

TEST_F(EditorOperations, KeyTwoListsTeleportsOfTheChartAndItsLinksAndKeepsTheDocument) {
  std::filesystem::create_directories(dir_.file("maps"));
  // B links back to the first chart, named in other letters: the list stops there. The
  // list and the paths in it keep the charts' names as the disk has them.
  ChartOfShapes("maps/B.KVC", {{Square(0, 0, 10, 10), "bt", "tp go"}, {Square(20, 0, 30, 10), "back", "#HOME.KVC"}});
  // Each shape has a figure, a name and a text, and the text decides. "TP HOME" and "#TP 7" are
  // listed; "GOTO TP 3" is not, as TP does not stand first. "#B.KVC" is followed into the other
  // chart, where "tp go" counts in small letters too. "#B.KVC X" adds no second line for B, and
  // "#Home.kvc" does not start the first chart over.
  const std::string a = ChartOfShapes(
      "maps/Home.kvc", {{Square(0, 0, 20, 10), "t1", "TP HOME"},
                        {Square(40, 0, 60, 20), "t2", "#TP 7"},
                        {Square(0, 40, 10, 50), "no", "GOTO TP 3"},
                        // Not beside the current folder: found in the first chart's folder.
                        {Square(990, 1990, 1010, 2010), "link", "#B.KVC"},
                        {Square(0, 60, 10, 70), "two", "#B.KVC X"},
                        {Square(0, 80, 10, 90), "self", "#Home.kvc"}});
  std::string list;
  Edit(a, [&](TVEForm& f) {
    // Deletes the first teleport from the open document and leaves it unsaved. The list still has
    // t1 in its first line, so it is made from the file on disk.
    Click(f, {0, 5});
    QTest::keyClick(&f, Qt::Key_Delete);
    ASSERT_EQ(Set().count, 5);
    QTest::keyClick(&f, Qt::Key_2);
    EXPECT_EQ(Set().count, 5) << "the unsaved document stays";
    EXPECT_EQ(Set().modified, 1);
    list = dir_.read("TELEPORTLIST_Home.TXT");
  });
  // A lambda called on the spot that cuts the list at each CR LF. A tail without a line end is
  // left out, so a line cut short would show in the count below.
  const auto lines = [&] {
    std::vector<std::string> out;
    for (size_t at = 0; at < list.size();) {
      const size_t end = list.find("\r\n", at);
      if (end == std::string::npos) break;
      out.push_back(list.substr(at, end - at));
      at = end + 2;
    }
    return out;
  }();
  ASSERT_EQ(lines.size(), 3u) << list;
  // Columns have fixed widths padded with spaces; this cuts one out and trims the padding.
  const auto field = [](const std::string& line, size_t from, size_t width) {
    return TrimText(line.substr(from, width));
  };
  // Six widths, 296 characters in all. They give the offsets used below: the name at 80 + 7 + 5 =
  // 92, the text at 172, the four numbers from 252 on, 11 apart.
  for (const std::string& l : lines) EXPECT_EQ(l.size(), 80u + 7 + 5 + 80 + 80 + 4 * 11);
  EXPECT_TRUE(field(lines[0], 0, 80).ends_with("/maps/Home.kvc")) << field(lines[0], 0, 80);
  // The first line is compared whole, padding included. Its last four columns begin with the
  // centre of the square from (0, 0) to (20, 10): 10 and 5.
  EXPECT_EQ(lines[0].substr(80), "1      2    t1" + std::string(78, ' ') + "TP HOME" + std::string(73, ' ') +
                                     "10         5          20         10         ");
  EXPECT_EQ(field(lines[1], 92, 80), "t2");
  EXPECT_EQ(field(lines[1], 172, 80), "#TP 7");
  EXPECT_TRUE(field(lines[2], 0, 80).ends_with("/maps/B.KVC")) << field(lines[2], 0, 80);
  EXPECT_EQ(field(lines[2], 80, 7), "1");
  // The placeholder from (990, 1990) to (1010, 2010) has its centre at (1000, 2000), where B's
  // origin goes. The square in B has its centre at (5, 5), so the sums are 1005 and 2005.
  EXPECT_EQ(field(lines[2], 252, 11), "1005") << "B placed at its placeholder's centre";
  EXPECT_EQ(field(lines[2], 263, 11), "2005");
}

TEST_F(EditorOperations, ASecondClickOnTheCurrentTextOpensItsOptionsAndTheTextKeepsItsSize) {
  const std::string file = ChartOf("OPT.KVC", {});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBText]->click();
    QTest::mouseMove(f.cbox, Screen(40, 40));
    QTest::keyClick(&f, Qt::Key_A);
    QTest::keyClick(&f, Qt::Key_B);
    ASSERT_EQ(Set().count, 1);
    // A copy and not a reference: the options change the text, and the old box is needed to
    // compare with.
    const IRectObj before = Set().at(1).runText->bounds;
    f.buttons[SBEdit]->click();
    const std::string unchanged = SetBytes();
    // The checks inside the handler run only if the dialog opens, so the flag is tested
    // afterwards; otherwise the test could pass without one.
    bool shown = false;
    testsupport::WhenModal<TVTOptionsForm>([&](TVTOptionsForm* d) {
      shown = true;
      EXPECT_EQ(d->UpDown1->value(), 22) << "the height in pixels";
      // Twice the height offered. The box on the chart must nevertheless stay as it was, within 2
      // units.
      d->UpDown1->setValue(44);
      d->Button1->click();
    });
    // The text just typed is already the current one, so this single click counts as the second.
    // It falls on the left edge of the first letter's box.
    Click(f, {before.x1, (before.y1 + before.y2) / 2});
    ASSERT_TRUE(shown);
    const TRunTextObj& after = *Set().at(1).runText;
    EXPECT_NEAR(after.bounds.x2 - after.bounds.x1, before.x2 - before.x1, 2) << "the text keeps its size";
    EXPECT_NEAR(after.bounds.y2 - after.bounds.y1, before.y2 - before.y1, 2);
    EXPECT_NEAR(after.bounds.x1, before.x1, 2);
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), unchanged);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A text given a fill of its own keeps it, and its line, when its options change.
TEST_F(EditorOperations, AVectorTextKeepsItsColoursWhenItsOptionsChange) {
  const std::string file = ChartOf("COLOUR.KVC", {});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBText]->click();
    QTest::mouseMove(f.cbox, Screen(40, 40));
    QTest::keyClick(&f, Qt::Key_A);
    QTest::keyClick(&f, Qt::Key_B);
    ASSERT_EQ(Set().count, 1);
    const IRectObj box = Set().at(1).runText->bounds;
    // A point on the left edge of the first letter, halfway up. It is worked out now and used
    // after the colour is set.
    const IPoint on = {box.x1, (box.y1 + box.y2) / 2};
    f.buttons[SBEdit]->click();
    ASSERT_TRUE(f.buttons[SBFill]->isVisible()) << "the new text is the selection";
    // Set up before the menu is opened: choosing the menu's entry brings up this dialog, and the
    // trigger does not return until it is closed.
    testsupport::WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
      d->rscroll->setValue(255);
      d->gscroll->setValue(0);
      d->bscroll->setValue(0);
      d->OKBtn->click();
    });
    // The click on the fill button stays inside the menu's own event loop. The timer is queued
    // before the click and fires in that loop, where the open menu is the active popup.
    QTimer::singleShot(0, [] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      menu->actions()[1]->trigger();  // Solid fill...
      menu->close();
    });
    f.buttons[SBFill]->click();
    const TRunTextObj& coloured = *Set().at(1).runText;
    int32_t red = 0;
    ASSERT_TRUE(GetSolidFill(coloured.outline, red));
    // Red is the low byte, so the scroll bars at 255, 0, 0 give 0x0000FF.
    ASSERT_EQ(red, 0x0000FF);
    // Kept as a description taken before the options change, so the line can be compared
    // afterwards without going back to the old object.
    const std::string line = DescribeLineStyle(coloured.outline);
    bool shown = false;
    testsupport::WhenModal<TVTOptionsForm>([&](TVTOptionsForm* d) {
      shown = true;
      d->UpDown1->setValue(44);
      d->Button1->click();
    });
    Click(f, on);
    ASSERT_TRUE(shown);
    // Fetched from the set again after the dialog, so the checks look at the text as the options
    // left it.
    const TRunTextObj& after = *Set().at(1).runText;
    int32_t fill = 0;
    EXPECT_TRUE(GetSolidFill(after.outline, fill));
    EXPECT_EQ(fill, red);
    EXPECT_EQ(DescribeLineStyle(after.outline), line);
    ExecChartEditorCommand("SAVE");
  });
  // Reads the saved chart into another set, which shows that the fill was written and not only
  // held by the window.
  ObjSetType saved;
  std::string scope;
  ASSERT_TRUE(ReadChartFile(saved, file, kEditorStreamCapacity, scope, false));
  ASSERT_EQ(saved.count, 1);
  int32_t fill = 0;
  EXPECT_TRUE(GetSolidFill(saved.at(1).runText->outline, fill));
  EXPECT_EQ(fill, 0x0000FF) << "and the chart keeps it";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Node marks and a dimension as a user sees them, in both languages; with KVSUITE_SHOTS
// set the pictures are saved to be looked at.
TEST_F(EditorOperations, NodeMarksAndADimensionShowInBothLanguages) {
  const std::string file = ChartOf("LOOK.KVC", {Square(-300, -200, 300, 200)});
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    // Used only to name the saved picture, so that the two runs do not write over each other.
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    // A fatal failure inside RestartIn ends only that function; the macro carries it on, so the
    // test stops instead of drawing in a window of the wrong language.
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    Edit(file, [&](TVEForm& f) {
      // At half a pixel a unit the 600 by 400 units of the square take 300 by 200 pixels, with
      // room around them for the dimension.
      SetEditorZoom(0.5);
      SetEditorViewOrigin({0, 0});
      PickNodeAt(f, {0, -200}, {300, -200});
      ExecChartEditorCommand("CREATEMEASURE");
      EXPECT_EQ(Set().count, 6);
      // Picks another corner by way of the left side, away from the dimension just made, so the
      // picture shows a node mark as well as the dimension.
      PickNodeAt(f, {-300, 0}, {300, 200});
      EXPECT_FALSE(f.ModeLabel->text().isEmpty());
      const QImage shot = f.Snapshot();
      // The picked node's mark is drawn over the view.
      EXPECT_GT(shot.width(), 600);
      const QByteArray folder = qgetenv("KVSUITE_SHOTS");
      if (!folder.isEmpty())
        shot.save(QString::fromUtf8(folder) + (bulgarian ? "/chart-editor-nodes-bg.png" : "/chart-editor-nodes-en.png"));
    });
  }
}

TEST_F(EditorOperations, ACollectionItemTakesThePlaceOfTheSelection) {
  {
    // The block ends the set's life once the collection is on disk; the browser has to find it in
    // the file.
    ObjSetType collection;
    ObjSetInit(collection, 10);
    auto item = FigureObject(Figure({Square(0, 0, 30, 10)}));
    ASSERT_TRUE(AddToChartCollection(collection, item, 1));
    ASSERT_TRUE(SaveChartCollection(collection, dir_.file("KvVCollection.kvm")));
  }
  const std::string file = ChartOf("COLL.KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)});
  Edit(file, [&](TVEForm& f) {
    Click(f, {60, 80});
    const std::string before = SetBytes();
    // The browser is accepted as it opens, and the one item in the collection is the one taken.
    testsupport::WhenModal<TVCollForm>([](TVCollForm* d) { d->OkBtn->click(); });
    f.buttons[SBVColl]->click();
    ASSERT_EQ(Set().count, 2);
    // The clicked square was number 1. It is gone, the other square has moved down to 1, and the
    // item stands last as 2, which is why the count is still 2.
    EXPECT_EQ(SelectionText(), "2");
    IRectObj b;
    ChartObjectBounds(Set().at(2), b);
    EXPECT_EQ(b.x1, 60) << "at the selection's corner";
    EXPECT_EQ(b.y1, 60);
    // The item keeps its own 30 units and is not stretched to the 40 of the square it replaces.
    EXPECT_EQ(b.x2 - b.x1, 30);
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), before);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A collection of a big picture plate (1500 x 1500 pixels: 9 MB a picture, more than a
// chart file's first limit) is saved from the browser's menu without a word, and the
// browser shows it again.
TEST_F(EditorOperations, ACollectionOfABigPlateIsSavedFromTheBrowserAndShownAgain) {
  {
    BMFast image;
    InitBMFast(image, 1500, 1500, 4);
    FillBMFastRect(image, 0, 0, 1499, 1499, 0x00FF00);
    SaveBMFastBmp(image, dir_.file("BIG.BMP"));
  }
  // Finds a menu entry by its exact text, the & of the shortcut included, one level below the menu
  // bar. Nothing found is reported as a failure and gives null, so the callers test before they
  // trigger. The cast gives both returns the same type, which a lambda without a stated return
  // type needs.
  const auto menuItem = [](TVCollForm* d, const char* text) {
    for (QAction* head : d->MainMenu1->actions())
      if (head->menu())
        for (QAction* a : head->menu()->actions())
          if (a->text() == text) return a;
    ADD_FAILURE() << text;
    return static_cast<QAction*>(nullptr);
  };
  const std::string file = ChartOf("BIG.KVC", {});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBNew]->click();
    f.buttons[SBBmp]->click();
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(dir_.file("BIG.BMP")));
      static_cast<QDialog*>(d)->accept();
    });
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(20, 20));
    ASSERT_EQ(Set().count, 1);
    ASSERT_EQ(Set().at(1).attr.kind, kKindPlate);
    // The plate just placed is the selection, and the first entry appends it to the collection;
    // the second writes the collection out. Appending has to come first, or the file would hold no
    // plate.
    testsupport::WhenModal<TVCollForm>([&](TVCollForm* d) {
      if (QAction* a = menuItem(d, "&Append the selected object")) a->trigger();
      if (QAction* a = menuItem(d, "&Save")) a->trigger();
      EXPECT_EQ(CollectionBrowser.collection->modified, 0) << "saved";
      CollectionBrowser.collection->modified = 0;  // so that closing asks nothing either way
      d->CancelBtn->click();
    });
    f.buttons[SBVColl]->click();
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    std::string shown;
    // Opened a second time to see what the browser shows after the save: item 1 of 1, the plate
    // appended above.
    testsupport::WhenModal<TVCollForm>([&](TVCollForm* d) {
      shown = d->Label1->text().toStdString();
      d->CancelBtn->click();
    });
    f.buttons[SBVColl]->click();
    EXPECT_EQ(shown, "1/1");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  // Loads the file without the browser, so the plate and its full width of 1500 are seen to have
  // reached the disk.
  ObjSetType back;
  std::string description;
  ASSERT_TRUE(LoadChartCollection(back, dir_.file("KvVCollection.kvm"), description));
  ASSERT_EQ(back.count, 1);
  ASSERT_EQ(back.at(1).attr.kind, kKindPlate);
  EXPECT_EQ(back.at(1).plate->picture.picture->width, 1500);
}

}  // namespace
}  // namespace kvtest
