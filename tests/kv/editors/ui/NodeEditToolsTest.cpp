// Node editing and the envelope in the chart editor window, by the mouse as a user edits:
// picking nodes by click, Shift, Ctrl and band, dragging nodes, closing pairs and control
// points, snapping an end onto the other, and bending the selection through its envelope.
// The chart written afterwards shows the edit; one undo gives the set back byte for byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/SelectionEnvelope.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/NodeEditTools.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;
using kvtest::WhenModal;  // the one with an owner, beside any other in scope

// The tests share one pattern. ChartOf writes a small chart file, Edit opens it in the editor and
// runs the test body on the window, and the helpers here read the live state from the global
// ChartEdit. ObjectsOf reads the file again once the window is done. Objects and contours are
// numbered from 1. Node 0 stands for a contour's start and node n for the n-th link after it.
class NodeEditing : public ChartEditorWindow {
 protected:
  // Serialises the live set, so comparing two results covers whatever the writer stores and not
  // just the nodes a test moved.
  static std::string SetBytes() {
    return WrittenBytes([](TKvStream& s) { ObjSetWrite(*ChartEdit.mainSet, s); });
  }
  // Gives the pick as contour:node pairs in the order of the list, so "1:0 1:2" is the start and
  // the second node of contour 1. The values array is used from index 1, and an empty pick gives
  // an empty string.
  static std::string Picks() {
    std::string s;
    for (int32_t i = 1; i <= ChartEdit.pickedNodes->count; ++i) {
      const I2Pair p = ChartEdit.pickedNodes->values[size_t(i)];
      s += (i > 1 ? " " : "") + std::to_string(p.first) + ":" + std::to_string(p.second);
    }
    return s;
  }
  static TContObj& Contour(int32_t object, int32_t c = 1) { return ChartEdit.mainSet->at(object).poly->contour(c); }
  static IPoint Anchor(int32_t object, int32_t node) { return GetContourNode(Contour(object), node)->anchor; }
  static IRectObj Bounds(const KvChartObject& o) {
    IRectObj b;
    ChartObjectBounds(o, b);
    return b;
  }
  // Takes chart coordinates and converts them through Screen, so tests can name the same points
  // they put in the file.
  static void Click(TVEForm& f, IPoint world, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(f.cbox, Qt::LeftButton, mods, Screen(world.x, world.y));
  }
  // Node mode on the figure: the first click on its outline makes it current.
  static void EditFigureAt(TVEForm& f, IPoint onOutline) {
    // The mode must be switched before the click, which would otherwise go to whatever tool is
    // current. A failed ASSERT here ends just this helper, not the test that called it.
    f.buttons[SBEdit]->click();
    ASSERT_EQ(ChartEdit.workMode, kModeEdit);
    Click(f, onOutline);
    ASSERT_NE(ChartEdit.currentFigure, nullptr);
  }

  // Gives one point list per object. Index 0 of a list is the contour's start and index n its n-th
  // node, so for an object of one contour the numbers match those of Anchor.
  static std::vector<std::vector<IPoint>> ObjectsOf(const std::string& file) {
    ObjSetType set;
    std::string scope;
    // This is an EXPECT because the fatal ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(ReadChartFile(set, file, kEditorStreamCapacity, scope, false));
    std::vector<std::vector<IPoint>> out;
    for (int32_t i = 1; i <= set.count; ++i) {
      std::vector<IPoint> points;
      // An object without a poly still adds an empty list below, so the result keeps one entry per
      // object and object i stays at index i - 1.
      if (set.at(i).poly)
        for (const auto& c : set.at(i).poly->contours) {
          points.push_back(c->start);
          for (const TNodeObj* n = c->first; n; n = n->next) points.push_back(n->anchor);
        }
      out.push_back(points);
    }
    return out;
  }
};

// The chart is saved between the drag and the undo. The file must therefore hold the moved node,
// while the set in memory must be back at the bytes taken before the drag.
TEST_F(NodeEditing, ADraggedNodeMovesAloneAndOneUndoGivesTheSetBackExactly) {
  const std::string file = ChartOf("NODE.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {60, 80});
    const std::string before = SetBytes();
    // Node 2 of the square lies at (100, 100). The drag starts on it with nothing picked, so the
    // press itself has to pick the node that is then moved.
    Drag(f.cbox, Screen(100, 100), Screen(120, 130));
    EXPECT_EQ(Picks(), "1:2");
    EXPECT_EQ(Anchor(1, 2), (IPoint{120, 130}));
    EXPECT_EQ(Anchor(1, 1), (IPoint{100, 60})) << "its neighbours stay";
    EXPECT_EQ(f.panels[3]->text(), "modified");
    ExecChartEditorCommand("SAVE");
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), before);
  });
  const auto objects = ObjectsOf(file);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0][2], (IPoint{120, 130}));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Insert adds a node where the pointer is, before the picked node of the current contour.
TEST_F(NodeEditing, InsertAddsANodeAtThePointerBeforeThePickedNode) {
  const std::string file = ChartOf("INSERT.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {60, 80});
    Click(f, {100, 100});
    ASSERT_EQ(Picks(), "1:2");
    // A key press carries no position, so the pointer is placed first, both as a move event to the
    // chart area and as the real cursor.
    const QPoint pointer = Screen(100, 80);
    QTest::mouseMove(f.cbox, pointer);
    QCursor::setPos(f.cbox->mapToGlobal(pointer));
    QTest::keyClick(&f, Qt::Key_Insert);
    // The pick reads the same as before but names another node: the new one has taken number 2 and
    // the old node 2 has become 3.
    EXPECT_EQ(Picks(), "1:2") << "the new node is the picked one";
    ExecChartEditorCommand("SAVE");
  });
  const auto objects = ObjectsOf(file);
  ASSERT_EQ(objects.size(), 1u);
  // The start and the square's four nodes make five points, and the inserted one makes six.
  ASSERT_EQ(objects[0].size(), 6u);
  EXPECT_EQ(objects[0][1], (IPoint{100, 60}));
  EXPECT_EQ(objects[0][2], (IPoint{100, 80}));
  EXPECT_EQ(objects[0][3], (IPoint{100, 100}));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A right press over picked nodes offers the figure's or the channel's node menu from its
// shipped file; the picked item acts on the picked nodes.
TEST_F(NodeEditing, ARightPressOnPickedNodesOffersTheirMenuAndItsItemActsOnThem) {
  const std::string file = ChartOf("POPUP.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm& f) {
    QString offered;
    // Picks `item` from the popup the right press at `at` opens.
    const auto rightPress = [&](IPoint at, int item) {
      // Cleared first, so the text of an earlier menu cannot satisfy the check if this press opens
      // none.
      offered.clear();
      // The timer is queued before the press, so that it fires in the event loop that runs while
      // the menu is open. If no menu is showing, the ASSERT leaves just this lambda and the empty
      // text fails the caller's check.
      QTimer::singleShot(0, [&offered, item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        offered = menu->objectName() + ":";
        for (QAction* a : menu->actions()) offered += a->text() + "|";
        // A picture is saved only when the environment variable names a folder; the checks do not
        // depend on it.
        const QByteArray folder = qgetenv("KVSUITE_SHOTS");
        if (!folder.isEmpty()) menu->grab().save(QString::fromUtf8(folder) + "/node-popup-" + QString::number(item) + ".png");
        // The item is counted from 0 among all the menu's actions. Triggering an action from code
        // does not close its menu, hence the close after it.
        menu->actions()[item]->trigger();
        menu->close();
      });
      QTest::mousePress(f.cbox, Qt::RightButton, {}, Screen(at.x, at.y));
      QTest::mouseRelease(f.cbox, Qt::RightButton, {}, Screen(at.x, at.y));
    };
    EditFigureAt(f, {60, 80});
    Click(f, {100, 100});
    ASSERT_EQ(Picks(), "1:2");
    rightPress({100, 100}, 1);
    EXPECT_TRUE(offered.startsWith("fpmenu:Straight|Curve|Smooth|")) << offered.toStdString();
    EXPECT_TRUE(IsCurveNode(*GetContourNode(Contour(1), 2)));
    EXPECT_EQ(RightButtonDown, 0);

    // A channel from (20, 200) through (60, 200) to (60, 240), then node mode on it.
    f.buttons[SBNew]->click();
    f.buttons[SBChanel]->click();
    // The second stroke begins one unit away from the end of the first and must still continue the
    // same channel. The count of 2 below is the square plus one channel.
    Drag(f.cbox, Screen(20, 200), Screen(60, 200));
    Drag(f.cbox, Screen(61, 201), Screen(60, 240));
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(150, 300));
    ASSERT_EQ(ChartEdit.mainSet->count, 2);
    f.buttons[SBEdit]->click();
    Click(f, {60, 220});
    ASSERT_NE(ChartEdit.currentChanel, nullptr);
    Click(f, {60, 240});
    ASSERT_EQ(Picks(), "1:2");
    rightPress({60, 240}, 0);
    EXPECT_TRUE(offered.startsWith("fpmenu:Insert node|Delete node|")) << offered.toStdString();
    // Both counts of 1 show the new node was spliced into the chain and not hung on as a branch.
    // It lies between (60, 200) and (60, 240), at y = (200 + 240) / 2 = 220.
    const TChanNode& top = *ChartEdit.currentChanel->rootNode;
    ASSERT_EQ(top.count(), 1);
    ASSERT_EQ(top.children[0]->count(), 1);
    EXPECT_EQ(top.children[0]->point, (IPoint{60, 220})) << "a node halfway up the picked node's segment";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Split and Join are shown as soon as the picked nodes allow them; the menu's Nodes
// items reduce, round and straighten the current contour, in both languages.
TEST_F(NodeEditing, SplitJoinAndTheNodesMenuReachTheContourCommandsInBothLanguages) {
  // The fields reduce, round and drop are menu captions with their mnemonic marks; smooth is the
  // title of the dialog that the reduce item opens.
  struct Case {
    const char* configuration;
    const char *reduce, *round, *drop, *smooth;
  } cases[] = {
      {"KvDefault.cfg", "Reduce &nodes", "R&ound", "Drop co&llinear nodes", "Smooth active cont"},
      {"KvDefaultBG.cfg", "&Намали възлите", "&Заобли", "Махни &успоредните", "Изглаждане на активния контур"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    ASSERT_NO_FATAL_FAILURE(RestartIn(c.configuration));
    // Each line has a start and five nodes: three lie inside the straight run, the fourth is the
    // corner and the fifth is the end. The counts checked after reducing and dropping follow from
    // this.
    const std::vector<IPoint> line1 = {{20, 200}, {40, 200}, {60, 200}, {80, 200}, {100, 200}, {100, 240}};
    const std::vector<IPoint> line2 = {{20, 280}, {40, 280}, {60, 280}, {80, 280}, {100, 280}, {100, 320}};
    const std::string file = ChartOf("SPLIT.KVC", {Square(60, 60, 100, 100), line1, line2});
    Edit(file, [&](TVEForm& f) {
      EditFigureAt(f, {60, 80});
      EXPECT_TRUE(f.buttons[SBSplitCont]->isHidden()) << "nothing picked";
      Click(f, {100, 100});
      ASSERT_EQ(Picks(), "1:2");
      EXPECT_FALSE(f.buttons[SBSplitCont]->isHidden()) << "an inner node";
      EXPECT_TRUE(f.buttons[SBUnsplit]->isHidden());
      if (const QByteArray folder = qgetenv("KVSUITE_SHOTS"); !folder.isEmpty()) {
        const QString name = QString::fromUtf8(folder) + "/node-commands-" + (c.reduce[0] == 'R' ? "en" : "bg");
        f.grab().save(name + ".png");
        // The menu is found by its having exactly three actions, so a change in its length alters
        // which pictures are saved but fails no check.
        for (QMenu* m : f.MainMenu1->findChildren<QMenu*>())
          if (m->actions().size() == 3) m->grab().save(name + "-menu.png");
      }
      f.buttons[SBSplitCont]->click();
      ASSERT_EQ(ChartEdit.mainSet->at(1).poly->count(), 1);
      EXPECT_EQ(Contour(1).closed, 0) << "the closed contour is opened at the node";
      // The ends are read back after the split, since opening the contour may renumber its nodes.
      // The last node's number equals the count.
      const IPoint start = Contour(1).start, end = Anchor(1, Contour(1).count);
      Click(f, start);
      Click(f, end, Qt::ShiftModifier);
      EXPECT_EQ(Picks(), "1:0 1:" + std::to_string(Contour(1).count));
      EXPECT_FALSE(f.buttons[SBUnsplit]->isHidden()) << "the two open ends";
      f.buttons[SBUnsplit]->click();
      EXPECT_EQ(Contour(1).closed, 1) << "joined again";

      // Taken after the join, so the comparison below sees the rounding alone.
      const std::string before = SetBytes();
      Item(f, QString::fromUtf8(c.round))->trigger();
      EXPECT_NE(SetBytes(), before) << "the square is rounded";

      // The menu items work on the current contour, so a click on the second line's outline has to
      // make it current first.
      Click(f, {30, 200});
      ASSERT_EQ(ChartEdit.currentFigure, ChartEdit.mainSet->at(2).poly.get());
      QString asked;
      // The answer is set up before the item is triggered, because the dialog is modal. If it
      // never opens, the title stays empty and the check below fails.
      WhenModal<TKvOKGeneralDlg>(&f, [&asked](TKvOKGeneralDlg& d) {
        asked = d.windowTitle();
        d.OKBtn->click();
      });
      Item(f, QString::fromUtf8(c.reduce))->trigger();
      EXPECT_EQ(asked, QString::fromUtf8(c.smooth));
      // Of five nodes only the corner (100, 200) and the end (100, 240) remain.
      EXPECT_EQ(Contour(2).count, 2) << "the points on the line are gone";

      Click(f, {30, 280});
      ASSERT_EQ(ChartEdit.currentFigure, ChartEdit.mainSet->at(3).poly.get());
      Item(f, QString::fromUtf8(c.drop))->trigger();
      // Three of the five nodes are collinear, yet only two go: 5, then 4, then 3, where dropping
      // stops.
      EXPECT_EQ(Contour(3).count, 3) << "collinear nodes dropped while more than three are left";
    });
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
}

// The start is (20, 100) and nodes 1 to 4 follow at x = 40, 60, 80 and 100. Ctrl from node 1 to
// node 3 fills in node 2, and Shift then takes node 2 out again. The drag moves by (0, 20), which
// nodes 1 and 3 both receive.
TEST_F(NodeEditing, CtrlPicksARunShiftTogglesAndAPressOnAPickedNodeDragsThemAll) {
  const std::string file = ChartOf("RUN.KVC", {{{20, 100}, {40, 100}, {60, 100}, {80, 100}, {100, 100}}});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {30, 100});
    Click(f, {40, 100});
    EXPECT_EQ(Picks(), "1:1");
    Click(f, {80, 100}, Qt::ControlModifier);
    EXPECT_EQ(Picks(), "1:1 1:2 1:3") << "both ends of the run";
    Click(f, {100, 100}, Qt::ControlModifier);
    EXPECT_EQ(Picks(), "1:1 1:2 1:3") << "with several picked Ctrl changes nothing";
    Click(f, {60, 100}, Qt::ShiftModifier);
    EXPECT_EQ(Picks(), "1:1 1:3");
    Drag(f.cbox, Screen(40, 100), Screen(40, 120));
    EXPECT_EQ(Anchor(1, 1), (IPoint{40, 120}));
    EXPECT_EQ(Anchor(1, 3), (IPoint{80, 120}));
    EXPECT_EQ(Anchor(1, 2), (IPoint{60, 100})) << "the unpicked node stays";
  });
}

// The mouse is moved step by step instead of through Drag, because the closed state has to be
// checked while the button is still down. The point (22, 21) is near the start at (20, 20) but not
// on it, so landing there exactly proves the snap.
TEST_F(NodeEditing, TheLastNodeDraggedOntoTheStartClosesTheContourAndAwayOpensIt) {
  const std::string file = ChartOf("SNAP.KVC", {{{20, 20}, {80, 20}, {80, 80}}});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {50, 20});
    TContObj& c = Contour(1);
    ASSERT_EQ(c.closed, 0);
    QTest::mousePress(f.cbox, Qt::LeftButton, {}, Screen(80, 80));
    QTest::mouseMove(f.cbox, Screen(50, 50));
    QTest::mouseMove(f.cbox, Screen(22, 21));
    EXPECT_EQ(c.closed, 1);
    EXPECT_EQ(Anchor(1, 2), (IPoint{20, 20})) << "it lands on the start exactly";
    QTest::mouseMove(f.cbox, Screen(40, 40));
    EXPECT_EQ(c.closed, 0) << "dragged away again it opens";
    QTest::mouseMove(f.cbox, Screen(21, 22));
    QTest::mouseRelease(f.cbox, Qt::LeftButton, {}, Screen(21, 22));
    ASSERT_EQ(c.closed, 1);
    Drag(f.cbox, Screen(20, 20), Screen(40, 60));
    EXPECT_EQ(Picks(), "1:0 1:2") << "on a closed contour the start takes the last node along";
    EXPECT_EQ(c.start, (IPoint{40, 60}));
    EXPECT_EQ(Anchor(1, 2), (IPoint{40, 60}));
    EXPECT_EQ(c.closed, 1);
    ExecChartEditorCommand("SAVE");
  });
  const auto objects = ObjectsOf(file);
  ASSERT_EQ(objects.size(), 1u);
  // The first and last points are equal because the contour was saved closed; the middle node was
  // never touched.
  EXPECT_EQ(objects[0], (std::vector<IPoint>{{40, 60}, {80, 20}, {40, 60}}));
}

// The first band spans x from 35 to 65 and so holds the nodes at 40 and 60.
TEST_F(NodeEditing, ANodeBandPicksTheNodesInsideAndATinyOneOnlyClearsThePick) {
  const std::string file = ChartOf("BAND.KVC", {{{20, 100}, {40, 100}, {60, 100}, {80, 100}}});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {30, 100});
    Drag(f.cbox, Screen(35, 90), Screen(65, 110));
    EXPECT_EQ(Picks(), "1:1 1:2");
    Drag(f.cbox, Screen(150, 150), Screen(151, 151));
    EXPECT_EQ(Picks(), "");
    // This band picks the start and node 1. The Shift band then holds nodes 1 and 2, so node 1 is
    // toggled off and node 2 on, which leaves 0 and 2.
    Drag(f.cbox, Screen(10, 90), Screen(45, 110));
    Drag(f.cbox, Screen(35, 90), Screen(65, 110), Qt::ShiftModifier);
    EXPECT_EQ(Picks(), "1:0 1:2") << "Shift toggles what the band holds";
  });
}

TEST_F(NodeEditing, AControlPointDragBendsTheSegmentAndKeepsTheAnchors) {
  const std::string file = ChartOf("CURVE.KVC", {{{20, 100}, {100, 100}, {180, 100}}});
  Edit(file, [&](TVEForm& f) {
    EditFigureAt(f, {50, 100});
    // The node is turned into a curve directly in memory. Both control points are put on the
    // straight line, at x = 40 and 80, so they lie apart from the anchors and can be grabbed on
    // their own.
    TNodeObj* n = GetContourNode(Contour(1), 1);
    n->flags = kNodeCurve;
    n->c1 = {40, 100};
    n->c2 = {80, 100};
    Click(f, {100, 100});
    ASSERT_EQ(Picks(), "1:1");
    Drag(f.cbox, Screen(80, 100), Screen(80, 60));
    EXPECT_EQ(n->c2, (IPoint{80, 60}));
    EXPECT_EQ(n->c1, (IPoint{40, 100}));
    EXPECT_EQ(n->anchor, (IPoint{100, 100}));
  });
}

// Entering the mode makes copies of the selection that the envelope bends, and leaving it through
// SBGlobal carries the result into the objects. The whole edit must then be a single undo step,
// back to the bytes taken on entry.
TEST_F(NodeEditing, AnEnvelopeCornerDragBendsCopiesAndTheObjectsChangeWhenTheModeIsLeft) {
  const std::string file = ChartOf("ENV.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm& f) {
    Click(f, {60, 80});
    f.buttons[SBEnvLine]->click();
    ASSERT_TRUE(SelectionEnvelope);
    const std::string before = SetBytes();
    // The envelope's lower right corner lies on the frame a little outside the square.
    IPoint corner = SelectionEnvelope->contour->start;
    // The lower right corner is the node with the largest x + y, as y grows downwards.
    for (const TNodeObj* n = SelectionEnvelope->contour->first; n; n = n->next)
      if (n->anchor.x + n->anchor.y > corner.x + corner.y) corner = n->anchor;
    Drag(f.cbox, Screen(corner.x, corner.y), Screen(corner.x + 30, corner.y + 20));
    EXPECT_EQ(SetBytes(), before) << "only the copies are bent while the mode lasts";
    // The bounds are kept by value, so they can still be compared with the object after the mode
    // is left.
    IRectObj copy;
    ChartObjectBounds(EnvelopeCopies->at(1), copy);
    // The square's right edge began at 100 and the corner moved by 30, so most of that shift must
    // reach the copy; likewise 12 of the 20 downwards.
    EXPECT_GT(copy.x2, 120);
    EXPECT_GT(copy.y2, 112);
    EXPECT_EQ(copy.x1, 60) << "the opposite corner stays";
    f.buttons[SBGlobal]->click();
    EXPECT_EQ(Bounds(ChartEdit.mainSet->at(1)).x2, copy.x2);
    f.buttons[SBUndo]->click();
    EXPECT_EQ(SetBytes(), before);
  });
}

// The press at (80, 80) is on no envelope node, and the drag is purely horizontal. So the inner
// node may change only in x, while its y stays 70 and the start, on the frame's corner, does not
// move.
TEST_F(NodeEditing, APressOffTheEnvelopeNodesStretchesAboutThePressPoint) {
  const std::string file = ChartOf("STRETCH.KVC", {{{60, 60}, {70, 70}, {100, 100}}});
  Edit(file, [&](TVEForm& f) {
    Click(f, {65, 65});
    f.buttons[SBEnvLine]->click();
    Drag(f.cbox, Screen(80, 80), Screen(90, 80));
    const TContObj& copy = EnvelopeCopies->at(1).poly->contour(1);
    EXPECT_GT(copy.first->anchor.x, 70) << "the inner node follows the stretch";
    EXPECT_EQ(copy.first->anchor.y, 70);
    EXPECT_EQ(copy.start, (IPoint{60, 60})) << "the frame's corners stay";
    EXPECT_EQ(Contour(1).first->anchor, (IPoint{70, 70}));
    // Copied by value before the mode is left, since copy refers into EnvelopeCopies, which
    // belongs to the mode.
    const IPoint bent = copy.first->anchor;
    f.buttons[SBGlobal]->click();
    EXPECT_EQ(Contour(1).first->anchor, bent);
  });
}

}  // namespace
}  // namespace kvtest
