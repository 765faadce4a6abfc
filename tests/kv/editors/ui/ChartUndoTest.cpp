// One step, one undo in the chart editor window: every drawing tool and every command
// that changes the chart is taken back by exactly one Undo, which leaves the chart as it
// was before that step and not before an earlier one, and Edit > Redo brings the step
// back. The steps are taken as a person takes them: buttons, drags, menu items, popups
// and the dialogs they open.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "kv/chart/ui/OptionDlg.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/ModalWindow.h"

namespace kvtest {
namespace {

using namespace kv;
using testsupport::WhenModal;

// Snap, Draw, Pick and the two answer helpers are static, so the captureless lambdas in the row
// table can call them. Snap and Pick reach the chart through ChartEdit and OpenChartEditorForm
// instead of a parameter, so both need the editor window open.
class ChartUndo : public ChartEditorWindow {
 protected:
  // The chart as its objects are written: what an undo must give back byte for byte.
  static std::string Snap() {
    TKvStream s;
    InitKvStream(s, 1 << 22);
    ObjSetWrite(*ChartEdit.mainSet, s);
    // Only the bytes up to position are copied, since the buffer may be longer than what was
    // written. The string is built from a range, so zero bytes inside the chart data are kept and
    // compared too.
    return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
  }
  // This only chooses the tool; the caller still has to drag or click on the chart. Rows that call
  // it inside their step put both button clicks between the two snapshots, so the undo has to
  // cover these as well.
  static void Draw(TVEForm& f, EditorButton kind) {
    f.buttons[SBNew]->click();
    f.buttons[kind]->click();
  }
  static void Pick(const QPoint& at) { QTest::mouseClick(OpenChartEditorForm()->cbox, Qt::LeftButton, {}, at); }
  // The item of the popup the next right click shows.
  static void ChoosePopupItem(const QString& text) {
    // Call this before the right press. The zero timer fires when events are next processed, and
    // by then the popup must be the active one.
    QTimer::singleShot(0, [text] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // A failed assertion here returns from the timer's lambda only; the test itself runs on.
      ASSERT_NE(menu, nullptr);
      // A text that matches no item triggers nothing, and the row then fails on its check that the
      // step changed the chart.
      for (QAction* a : menu->actions())
        if (a->text() == text) a->trigger();
      // Triggering an action from code does not close its menu, so it is closed here, whether or
      // not an item matched.
      menu->close();
    });
  }
  // The answer has to be queued before the menu item is triggered, because a modal dialog holds up
  // the trigger call until it is closed.
  static void AnswerColour() {
    WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
      // The value always changes: 200 becomes 100 and anything else becomes 200. Accepting the
      // colour the dialog opened with could leave the chart as it was, and the row would have
      // nothing to undo.
      d->rscroll->setValue(d->rscroll->value() == 200 ? 100 : 200);
      d->OKBtn->click();
    });
  }
};

// The first square's left edge, the second square's, and a place with nothing.
const IPoint kFirst{60, 70}, kSecond{150, 70};

TEST_F(ChartUndo, EveryStepIsTakenBackByOneUndoAndBroughtBackByRedo) {
  BMFast sign;
  InitBMFast(sign, 20, 10, 4);
  // The corners 0,0 and 19,9 are the first and last pixels of a 20 by 10 picture. The file is
  // written once, before the loop, for the plate row to choose.
  FillBMFastRect(sign, 0, 0, 19, 9, 0x00FF00);
  SaveBMFastBmp(sign, dir_.file("SIGN.BMP"));
  struct Row {
    const char* name;
    std::function<void(TVEForm&)> before;  // picks, and steps of their own
    std::function<void(TVEForm&)> step;
  };
  const auto none = [](TVEForm&) {};
  const auto first = [](TVEForm& f) {
    f.buttons[SBGlobal]->click();
    Pick(Screen(kFirst.x, kFirst.y));
  };
  // The plain click picks the first square and the click with Shift adds the second, for the
  // commands that need two objects.
  const auto both = [](TVEForm& f) {
    f.buttons[SBGlobal]->click();
    Pick(Screen(kFirst.x, kFirst.y));
    QTest::mouseClick(f.cbox, Qt::LeftButton, Qt::ShiftModifier, Screen(kSecond.x, kSecond.y));
  };
  // The first square's corners picked in node editing.
  const auto nodes = [](TVEForm& f) {
    f.buttons[SBGlobal]->click();
    Pick(Screen(kFirst.x, kFirst.y));
    f.buttons[SBEdit]->click();
    // The two picks are the top corners of the square that spans 60 to 100 both ways; the second
    // is made with Shift so that the first stays picked.
    Pick(Screen(60, 60));
    QTest::mouseClick(f.cbox, Qt::LeftButton, Qt::ShiftModifier, Screen(100, 60));
  };
  const std::vector<Row> rows = {
      {"a rectangle", none, [](TVEForm& f) {
         Draw(f, SBRect);
         // The area from 120,150 to 160,190 is clear of both squares, which end at y 100, and of
         // the rectangle drawn beforehand, which starts at x 220.
         Drag(f.cbox, Screen(120, 150), Screen(160, 190));
       }},
      {"an ellipse", none, [](TVEForm& f) {
         Draw(f, SBEllipse);
         Drag(f.cbox, Screen(120, 150), Screen(160, 190));
       }},
      {"a star", none, [](TVEForm& f) {
         Draw(f, SBPoly);
         WhenModal<TConfirmPolyDlg>([](TConfirmPolyDlg* d) { d->OKBtn->click(); });
         Drag(f.cbox, Screen(120, 150), Screen(160, 190));
       }},
      {"a straight figure", none, [](TVEForm& f) {
         Draw(f, SBLine);
         Drag(f.cbox, Screen(20, 150), Screen(60, 190));
       }},
      {"a curved node", none, [](TVEForm& f) {
         Draw(f, SBCurve);
         QWidget* view = f.cbox;
         // Two presses, each pulled before its release: from 20,200 to 40,160, then from 80,160 to
         // 100,200. Both lie between the snapshots, so a single undo has to take back all that the
         // pair leaves in the chart.
         QTest::mousePress(view, Qt::LeftButton, {}, Screen(20, 200));
         QTest::mouseMove(view, Screen(40, 160));
         QTest::mouseRelease(view, Qt::LeftButton, {}, Screen(40, 160));
         QTest::mouseMove(view, Screen(80, 160));
         QTest::mousePress(view, Qt::LeftButton, {}, Screen(80, 160));
         QTest::mouseMove(view, Screen(100, 200));
         QTest::mouseRelease(view, Qt::LeftButton, {}, Screen(100, 200));
       }},
      {"a segment more on a figure's end",
       [](TVEForm& f) {
         Draw(f, SBLine);
         // This first segment ends at 60,190, exactly where the step's drag begins. The undo must
         // remove the second segment and keep this one.
         Drag(f.cbox, Screen(20, 150), Screen(60, 190));
       },
       [](TVEForm& f) { Drag(f.cbox, Screen(60, 190), Screen(90, 150)); }},
      {"a channel", none, [](TVEForm& f) {
         Draw(f, SBChanel);
         Drag(f.cbox, Screen(20, 150), Screen(60, 190));
       }},
      {"a plate", none, [this](TVEForm& f) {
         Draw(f, SBBmp);
         WhenModal<QFileDialog>([this](QFileDialog* d) {
           d->selectFile(QString::fromStdString(dir_.file("SIGN.BMP")));
           // QFileDialog declares accept as protected, while QDialog has it public, hence the
           // cast.
           static_cast<QDialog*>(d)->accept();
         });
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(120, 150));
       }},
      {"a plain text", none, [](TVEForm& f) {
         Draw(f, SBPtxt);
         WhenModal<TKvEditForm1>([](TKvEditForm1* d) { d->okbutton->click(); });
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(120, 150));
       }},
      {"the last node drawn deleted", [](TVEForm& f) {
         // Two segments are drawn so that one is left after the step; an undo that went back too
         // far would lose more than the deleted node.
         Draw(f, SBLine);
         Drag(f.cbox, Screen(20, 150), Screen(60, 190));
         Drag(f.cbox, Screen(60, 190), Screen(90, 150));
       },
       [](TVEForm& f) { f.buttons[SBClear]->click(); }},
      {"a move", none, [](TVEForm& f) {
         f.buttons[SBGlobal]->click();
         Drag(f.cbox, Screen(kFirst.x, kFirst.y), Screen(kFirst.x + 20, kFirst.y + 30));
       }},
      {"a delete", first, [](TVEForm& f) { f.buttons[SBClear]->click(); }},
      {"Style > Solid fill", first, [](TVEForm& f) {
         AnswerColour();
         Item(f, "&Solid fill...")->trigger();
       }},
      {"Style > No fill", first, [](TVEForm& f) { Item(f, "&No fill")->trigger(); }},
      {"Style > Pixel line", first, [](TVEForm& f) {
         AnswerColour();
         Item(f, "&Pixel line...")->trigger();
       }},
      {"Style > No line", first, [](TVEForm& f) { Item(f, "No &line")->trigger(); }},
      {"Object > Bring to front", first, [](TVEForm& f) { Item(f, "Bring to &front")->trigger(); }},
      {"Object > Bring to back", [](TVEForm& f) {
         // The second square is picked, not the first, so that there is an object behind it to
         // pass; a command that changes nothing fails the row.
         f.buttons[SBGlobal]->click();
         Pick(Screen(kSecond.x, kSecond.y));
       },
       [](TVEForm& f) { Item(f, "Bring to &back")->trigger(); }},
      {"Object > Swap two objects", both, [](TVEForm& f) { Item(f, "&Swap two objects")->trigger(); }},
      {"Object > Group", both, [](TVEForm& f) { Item(f, "&Group")->trigger(); }},
      {"Object > Ungroup", [both](TVEForm& f) {
         both(f);
         // Grouping is a step with an undo of its own, so the row also shows that undoing the
         // ungroup stops at the grouped chart.
         Item(f, "&Group")->trigger();
       },
       [](TVEForm& f) { Item(f, "&Ungroup")->trigger(); }},
      {"Edit > Object attributes", first, [](TVEForm& f) {
         WhenModal<TKvObjectDlg>([](TKvObjectDlg* d) {
           testsupport::Retype(d->LabeledEdit1, "renamed");
           d->OKBtn->click();
         });
         Item(f, "Object &attributes...")->trigger();
       }},
      {"Edit > Paste", [first](TVEForm& f) {
         first(f);
         Item(f, "&Copy")->trigger();
       },
       [](TVEForm& f) { Item(f, "&Paste")->trigger(); }},
      {"the style copy tool", [first](TVEForm& f) {
         first(f);
         // The first square is refilled so that the two squares differ in style; between equal
         // styles the copy would change nothing.
         AnswerColour();
         Item(f, "&Solid fill...")->trigger();
         Pick(Screen(kSecond.x, kSecond.y));
       },
       [](TVEForm& f) {
         f.buttons[SBShirt]->click();
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(kFirst.x, kFirst.y));
         f.buttons[SBShirt]->click();
       }},
      {"a node dragged", nodes, [](TVEForm& f) { Drag(f.cbox, Screen(60, 60), Screen(40, 30)); }},
      {"the node popup's Curve", nodes, [](TVEForm& f) {
         ChoosePopupItem("Curve");
         QTest::mousePress(f.cbox, Qt::RightButton, {}, Screen(100, 60));
       }},
      {"the node popup's Start at node", [](TVEForm& f) {
         // No click on SBGlobal is needed here, as the loop has already made it before it calls
         // the row's first part.
         Pick(Screen(kFirst.x, kFirst.y));
         f.buttons[SBEdit]->click();
         Pick(Screen(100, 100));
       },
       [](TVEForm& f) {
         ChoosePopupItem("Start at node");
         QTest::mousePress(f.cbox, Qt::RightButton, {}, Screen(100, 100));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets a freshly written chart and its own editing session, so nothing one row does
    // to the chart reaches the next.
    const std::string file = ChartOf("UNDO.KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)});
    Edit(file, [&](TVEForm& f) {
      // A step before, with an undo copy of its own that this row's must replace.
      Draw(f, SBRect);
      Drag(f.cbox, Screen(220, 150), Screen(260, 190));
      ASSERT_EQ(ChartEdit.mainSet->count, 3);
      f.buttons[SBGlobal]->click();
      row.before(f);
      // Taken after the row's preparations, so an undo that restores an older copy loses the extra
      // rectangle or a preparing step and fails the comparison.
      const std::string before = Snap();
      row.step(f);
      const std::string after = Snap();
      // Without this check a step that did nothing would pass, since every later comparison would
      // be between equal charts. Comparing inside ASSERT_TRUE also keeps the raw chart bytes out
      // of the failure message.
      ASSERT_TRUE(after != before) << "the step changed the chart";
      EXPECT_TRUE(f.buttons[SBUndo]->isVisible());
      // The first undo goes through the button and the later one through the menu, so both ways
      // are covered.
      f.buttons[SBUndo]->click();
      EXPECT_TRUE(Snap() == before) << "one undo leaves the chart as it was before the step";
      Item(f, "&Redo")->trigger();
      EXPECT_TRUE(Snap() == after) << "redo brings the step back";
      Item(f, "&Undo")->trigger();
      EXPECT_TRUE(Snap() == before) << "and undo takes it back again";
    });
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    // Cleared so that one row's errors are not counted against the next.
    errors_.clear();
  }
}

// The sequence of the report: after File > New, a rectangle, a curve and an ellipse,
// one undo takes back the ellipse alone, redo brings it back; two rectangles alone
// offer an undo.
TEST_F(ChartUndo, AfterARectangleACurveAndAnEllipseOneUndoTakesBackTheEllipseAlone) {
  const std::string file = ChartOf("SEQ.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [](TVEForm& f) {
    // A move first, so that the old chart has an undo copy to leave behind.
    Drag(f.cbox, Screen(kFirst.x, kFirst.y), Screen(kFirst.x + 20, kFirst.y));
    Item(f, "&Save")->trigger();
    Item(f, "&New")->trigger();
    ASSERT_EQ(ChartEdit.mainSet->count, 0);
    EXPECT_FALSE(f.buttons[SBUndo]->isVisible()) << "a new chart has nothing to take back";
    // A click made from code reaches a hidden button as long as it is enabled, so this tests the
    // undo itself and not just its visibility.
    f.buttons[SBUndo]->click();
    EXPECT_EQ(ChartEdit.mainSet->count, 0) << "the old chart does not come back into the new one";
    // The new chart's view has a scale of its own: the drags are in screen pixels.
    Draw(f, SBRect);
    QWidget* view = f.cbox;
    Drag(view, {20, 20}, {60, 60});
    // The second drag follows without another tool click, so it relies on the rectangle tool
    // staying chosen.
    Drag(view, {80, 20}, {120, 60});
    EXPECT_TRUE(f.buttons[SBUndo]->isVisible()) << "two rectangles offer an undo";
    f.buttons[SBCurve]->click();
    QTest::mousePress(view, Qt::LeftButton, {}, {20, 120});
    QTest::mouseMove(view, {40, 90});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {40, 90});
    QTest::mouseMove(view, {80, 90});
    QTest::mousePress(view, Qt::LeftButton, {}, {80, 90});
    QTest::mouseMove(view, {100, 120});
    QTest::mouseRelease(view, Qt::LeftButton, {}, {100, 120});
    f.buttons[SBEllipse]->click();
    Drag(view, {140, 100}, {190, 140});
    ASSERT_EQ(ChartEdit.mainSet->count, 4);
    f.buttons[SBUndo]->click();
    ASSERT_EQ(ChartEdit.mainSet->count, 3) << "the ellipse alone went";
    // Objects are numbered from 1 here: with three left, at(3) is the last, the curve drawn after
    // the two rectangles.
    EXPECT_EQ(ChartEdit.mainSet->at(3).poly->contour(1).count, 1) << "the curve stays";
    QAction* redo = Item(f, "&Redo");
    EXPECT_EQ(redo->shortcut(), QKeySequence("Ctrl+Y"));
    EXPECT_EQ(Item(f, "&Undo")->shortcut(), QKeySequence("Ctrl+Z"));
    redo->trigger();
    EXPECT_EQ(ChartEdit.mainSet->count, 4) << "redo brings the ellipse back";
    f.buttons[SBUndo]->click();
    EXPECT_EQ(ChartEdit.mainSet->count, 3) << "and undo takes it back";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A press that only picks changes nothing and leaves the undo of the edit before it:
// a figure picked by the line tool, a node picked after a node was dragged.
TEST_F(ChartUndo, APressThatOnlyPicksKeepsTheUndoOfTheStepBefore) {
  const std::string file = ChartOf("PICK.KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)});
  Edit(file, [](TVEForm& f) {
    const std::string start = Snap();
    Pick(Screen(kFirst.x, kFirst.y));
    f.buttons[SBEdit]->click();
    Pick(Screen(60, 60));
    Drag(f.cbox, Screen(60, 60), Screen(40, 30));
    ASSERT_NE(Snap(), start);
    // These two corners are not the dragged one, and each is pressed without moving, so the drag
    // must remain the step to undo.
    Pick(Screen(100, 60));
    Pick(Screen(100, 100));
    f.buttons[SBUndo]->click();
    EXPECT_TRUE(Snap() == start) << "the drag is what the undo takes back";

    // The chart equals start again at this point, which lets the second half compare with the same
    // snapshot.
    f.buttons[SBGlobal]->click();
    Draw(f, SBRect);
    Drag(f.cbox, Screen(120, 150), Screen(160, 190));
    const std::string drawn = Snap();
    // The tool's button is clicked directly, not through Draw, so SBNew is not pressed between the
    // rectangle and the pick.
    f.buttons[SBLine]->click();
    Pick(Screen(kSecond.x, kSecond.y));
    ASSERT_TRUE(Snap() == drawn) << "the line tool's press on a figure only picks it";
    f.buttons[SBUndo]->click();
    EXPECT_TRUE(Snap() == start) << "the rectangle is what the undo takes back";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

}  // namespace
}  // namespace kvtest
