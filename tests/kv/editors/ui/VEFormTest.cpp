// The chart editor window offscreen, from a started run-time in a copy of the shipped
// folder: it opens with its defaults, the mouse selects, moves, scales, rotates and
// copies objects, the menu saves, and the written chart shows the edit; closing with
// unsaved changes asks first.
#include "kv/editors/ui/VEForm.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/TempDir.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

using namespace kv;

TEST_F(ChartEditorWindow, OpensOnAMissingFileWithItsDefaults) {
  Edit("NOSUCH", [](TVEForm& f) {
    EXPECT_EQ(f.windowTitle(), "Kv Chart editor");
    EXPECT_EQ(ChartEdit.workMode, 1);
    EXPECT_EQ(EditorDrawKind, 2);
    EXPECT_EQ(EditorViewMode, 1);
    EXPECT_EQ(HandleMode, 2);
    EXPECT_DOUBLE_EQ(ViewZoom, 0.001);
    EXPECT_FALSE(f.toolPanels[opanel]->isVisible()) << "nothing to undo, delete or select";
    EXPECT_FALSE(f.toolPanels[gpanel]->isVisible());
    EXPECT_TRUE(f.buttons[SBGlobal]->isChecked());
    EXPECT_EQ(f.MainMenu1->actions().front()->text(), "&File");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ChartEditorWindow, ADraggedObjectMovesAndTheMenuSavesIt) {
  const std::string file = ChartOf("MOVE.KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)});
  Edit(file, [](TVEForm& f) {
    QWidget* view = f.cbox;
    // On the outline, away from the handle at the edge's middle.
    const QPoint edge = Screen(60, 70);
    QTest::mouseClick(view, Qt::LeftButton, {}, edge);
    EXPECT_EQ(SelectionText(), "1");
    EXPECT_NE(f.ObjectLabel->text(), "");
    Drag(view, edge, edge + QPoint(30, 20));
    EXPECT_EQ(f.panels[3]->text(), "modified");
    Item(f, "&Save")->trigger();
    EXPECT_EQ(ChartEdit.mainSet->modified, 0);
  });
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].x1, 90);
  EXPECT_EQ(b[0].y1, 80);
  EXPECT_EQ(b[1].x1, 150) << "the other object stays";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// While the open dialog is up the view is not redrawn; once it goes, cancelled or not,
// the view shows the chart as it is.
TEST_F(ChartEditorWindow, ACancelledOpenDialogLeavesTheViewWhole) {
  const std::string file = ChartOf("VIEW.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [](TVEForm& f) {
    const QImage before = f.cbox->image.copy();
    testsupport::WhenModal<QFileDialog>([](QFileDialog* d) {
      ObjSetDelete(*ChartEdit.mainSet, 1);
      RedrawChartEditor();  // refused while the dialog is up
      d->reject();
    });
    f.buttons[SBOpen]->click();
    EXPECT_NE(f.cbox->image, before) << "the deleted square is gone from the view";
  });
}

// An Open that fails (an empty file, a damaged one) reports it, and the view still shows
// the chart that stays open, curves too, pixel for pixel as a redraw (F5) shows it.
TEST_F(ChartEditorWindow, AFailedOpenLeavesTheViewShowingTheChart) {
  std::vector<std::unique_ptr<TPolyObj>> figures;
  IRectObj r;
  InitIRect(r, 40, 40, 120, 90);
  figures.push_back(NewRectPoly(r));
  InitIRect(r, 150, 60, 230, 140);
  figures.push_back(NewEllipsePoly(r, false));
  const std::string file = ChartOfFigures("KEEP.KVC", std::move(figures));
  dir_.write("EMPTY.KVC", "");
  dir_.write("DAMAGED.KVC", "Velka_Kv_chart_file_ and then nothing a chart holds");
  Edit(file, [&](TVEForm& f) {
    const auto lit = [](const QImage& image) {
      int n = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) != 0;
      return n;
    };
    const int shown = lit(f.cbox->image);
    ASSERT_GT(shown, 300);
    for (const char* name : {"EMPTY.KVC", "DAMAGED.KVC"}) {
      SCOPED_TRACE(name);
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(dir_.file(name)));
        static_cast<QDialog*>(d)->accept();
      });
      Item(f, "&Open...")->trigger();
      QApplication::processEvents();
      ASSERT_EQ(ChartEdit.mainSet->count, 2) << "the chart stays open";
      const QImage after = f.cbox->grab().toImage();
      EXPECT_EQ(lit(after), shown);
      QTest::keyClick(&f, Qt::Key_F5);
      EXPECT_EQ(f.cbox->grab().toImage(), after) << "a redraw shows nothing more";
    }
  });
  EXPECT_EQ(errors_.size(), 2u);
}

// A command that meets a range or overflow error on what the editor read ends with that
// error, naming the file it read where there is one, and the editor goes on with its chart
// as it was, on every road: the menu's import of the fuzzer's chart (a text wider than the
// coordinates reach at the chart's own zoom), the menu's expansion of a linked chart that
// would land past the coordinates' end, the button that selects a chart wider than they
// reach, and the mouse dragging an object past their end. A key (F5) redraws after each.
TEST_F(ChartEditorWindow, AnOverflowOnWhatWasReadEndsTheCommandAndTheEditorGoesOn) {
  const std::string found = testsupport::ReadFixture("kv/editors/fuzz-finds/merged-text-wider-than-the-range");
  ASSERT_FALSE(found.empty());
  dir_.write("FOUND.KVC", StreamFileBytes(found));
  constexpr int32_t kEnd = 2147483000;
  ChartOf("LINKED.KVC", {Square(500000, 0, 500100, 100)});
  const struct {
    const char* road;
    std::string chart;
    std::function<void(TVEForm&)> command;
    const char* said;
    int32_t objects;
  } cases[] = {
      {"File > Import chart", ChartOf("KEEP.KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)}),
       [this](TVEForm& f) {
         testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
           d->selectFile(QString::fromStdString(dir_.file("FOUND.KVC")));
           static_cast<QDialog*>(d)->accept();
         });
         Item(f, "&Import chart...")->trigger();
       },
       "FOUND.KVC\": Integer overflow", 2},
      {"File > Expand linked charts",
       ChartOfShapes("PLACED.KVC", {{Square(kEnd - 100000, 0, kEnd - 1000, 99000), "", "#LINKED.KVC"}}),
       [](TVEForm& f) {
         f.buttons[SBSelectAG]->click();
         Item(f, "Expand &linked charts")->trigger();
         EXPECT_EQ(SelectionText(), "1") << "the selection as it was";
       },
       "LINKED.KVC\": Integer overflow", 1},
      {"the select-all button", ChartOf("WIDE.KVC", {Square(-kEnd, 0, -kEnd + 100, 100), Square(kEnd - 100, 0, kEnd, 100)}),
       [](TVEForm& f) { f.buttons[SBSelectAG]->click(); }, "Integer overflow", 2},
      {"the mouse", ChartOfShapes("EDGE.KVC", {{Square(kEnd + 200, 0, kEnd + 600, 400), "", ""}}, {kEnd + 400, 200}),
       [](TVEForm& f) {
         // On the outline, away from the handle at the edge's middle.
         const QPoint edge = Screen(kEnd + 200, 100);
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, edge);
         ASSERT_EQ(SelectionText(), "1");
         Drag(f.cbox, edge, edge + QPoint(300, 0));
       },
       "Integer overflow", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    errors_.clear();
    bool wentOn = false;
    Edit(c.chart, [&](TVEForm& f) {
      c.command(f);
      QApplication::processEvents();
      EXPECT_EQ(ChartEdit.mainSet->count, c.objects) << "the chart as it was";
      QTest::keyClick(&f, Qt::Key_F5);
      wentOn = f.isVisible();
    });
    EXPECT_TRUE(wentOn);
    ASSERT_FALSE(errors_.empty());
    EXPECT_NE(errors_.front().find(c.said), std::string::npos) << errors_.front();
  }
}

// Undo of a delete brings back the view the selection showed, pixel for pixel as a
// redraw (F5) draws it: the marks of overlapping outlines, curved and straight, and of an
// outline the view cuts, whether the whole chart or two objects went.
TEST_F(ChartEditorWindow, UndoOfADeleteShowsTheSelectionAsItWasAndAsARedrawShowsIt) {
  std::vector<std::unique_ptr<TPolyObj>> figures;
  IRectObj r;
  for (int32_t i = 0; i < 18; ++i) {
    const int32_t x = 20 + i % 6 * 50, y = 20 + i / 6 * 45;
    InitIRect(r, x, y, x + 70, y + 50);
    figures.push_back(i % 3 == 0 ? NewRectPoly(r) : i % 3 == 1 ? NewEllipsePoly(r, false) : NewRegularPolygonPoly(r, 6, true));
  }
  InitIRect(r, -1000, 220, 1300, 260);
  figures.push_back(NewEllipsePoly(r, false));
  figures.push_back(Figure({Square(330, 250, 370, 290)}));
  const std::string file = ChartOfFigures("MARKS.KVC", std::move(figures));
  Edit(file, [](TVEForm& f) {
    const auto differing = [](const QImage& a, const QImage& b) {
      if (a.size() != b.size()) return -1;
      int n = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
      return n;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> selections = {
        {"Select all", [&] { f.buttons[SBSelectAG]->click(); }},
        {"a square and the cut ellipse",
         [&] {
           QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(390, 100));
           QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(330, 270));
           QTest::mouseClick(f.cbox, Qt::LeftButton, Qt::ShiftModifier, Screen(150, 220));
         }},
    };
    for (const auto& [name, select] : selections) {
      SCOPED_TRACE(name);
      select();
      const int32_t chosen = ChartEdit.selection->count;
      ASSERT_GE(chosen, 2);
      const QImage selected = f.cbox->image.copy();
      f.buttons[SBClear]->click();
      ASSERT_EQ(ChartEdit.mainSet->count, 20 - chosen);
      ASSERT_GT(differing(f.cbox->image, selected), 0) << "the delete shows";
      f.buttons[SBUndo]->click();
      ASSERT_EQ(ChartEdit.mainSet->count, 20);
      EXPECT_EQ(ChartEdit.selection->count, chosen);
      EXPECT_EQ(differing(f.cbox->image, selected), 0);
      QTest::keyClick(&f, Qt::Key_F5);
      EXPECT_EQ(differing(f.cbox->image, selected), 0) << "as a redraw draws it";
    }
  });
}

TEST_F(ChartEditorWindow, AShiftBandInvertsTheSelectionOfWhatItHolds) {
  const std::string file =
      ChartOf("BAND.KVC", {Square(20, 20, 40, 40), Square(60, 20, 80, 40), Square(100, 20, 120, 40)});
  Edit(file, [](TVEForm& f) {
    QWidget* view = f.cbox;
    Drag(view, Screen(10, 10), Screen(90, 50));
    EXPECT_EQ(SelectionText(), "1,2");
    Drag(view, Screen(50, 10), Screen(130, 50), Qt::ShiftModifier);
    EXPECT_EQ(SelectionText(), "1,3");
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(150, 150));
    EXPECT_EQ(SelectionText(), "") << "a click on empty space clears it";
  });
}

TEST_F(ChartEditorWindow, ASecondClickGivesRotateHandlesAndACornerTurnsTheObject) {
  const std::string file = ChartOf("TURN.KVC", {Square(60, 80, 140, 120)});
  Edit(file, [](TVEForm& f) {
    QWidget* view = f.cbox;
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(60, 90));
    EXPECT_EQ(HandleMode, 2) << "a first click gives scale handles";
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(60, 90));
    ASSERT_EQ(HandleMode, 1);
    // Handle 3 (top-right) a quarter turn clockwise about the pivot at the centre.
    const QPoint pivot = Screen(100, 100), corner = HandleCentre(3);
    const QPoint d = corner - pivot;
    const QPoint target = pivot + QPoint(-d.y(), d.x());
    QTest::mousePress(view, Qt::LeftButton, {}, corner);
    // Every step reads as degrees with at most two decimals.
    const QRegularExpression angle("^Rotate Angle=-?[0-9]+(\\.[0-9]{1,2})? g$");
    for (int i = 1; i <= 8; ++i) {
      const double a = std::atan2(d.y(), d.x()) + M_PI / 2 * i / 8;
      const double r = std::hypot(d.x(), d.y());
      QTest::mouseMove(view, pivot + QPoint(int(std::lround(r * std::cos(a))), int(std::lround(r * std::sin(a)))));
      EXPECT_TRUE(angle.match(f.CoordLabel->text()).hasMatch()) << f.CoordLabel->text().toStdString();
    }
    EXPECT_EQ(f.CoordLabel->text(), "Rotate Angle=90 g");
    QTest::mouseRelease(view, Qt::LeftButton, {}, target);
    ExecChartEditorCommand("SAVE");
  });
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0].x2 - b[0].x1, 40, 2) << "80 x 40 turned on end";
  EXPECT_NEAR(b[0].y2 - b[0].y1, 80, 2);
  EXPECT_NEAR((b[0].x1 + b[0].x2) / 2, 100, 1);
}

TEST_F(ChartEditorWindow, ARightEdgeHandleStretchesTheWidth) {
  const std::string file = ChartOf("WIDE.KVC", {Square(60, 80, 100, 120)});
  Edit(file, [](TVEForm& f) {
    QWidget* view = f.cbox;
    QTest::mouseClick(view, Qt::LeftButton, {}, Screen(60, 90));
    const QPoint h = HandleCentre(4);
    Drag(view, h, h + QPoint(40, 0));
    ExecChartEditorCommand("SAVE");
  });
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].x1, 60) << "the opposite side stays";
  EXPECT_NEAR(b[0].x2, 140, 2);
  EXPECT_EQ(b[0].y2 - b[0].y1, 40);
}

TEST_F(ChartEditorWindow, TheRightButtonWhileMovingLeavesTheFirstObjectAndOneUndoTakesTheCopyBack) {
  const std::string file = ChartOf("COPY.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [](TVEForm& f) {
    QWidget* view = f.cbox;
    const QPoint edge = Screen(60, 70);
    QTest::mousePress(view, Qt::LeftButton, {}, edge);
    QTest::mouseMove(view, edge + QPoint(10, 0));
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, edge + QPoint(10, 0));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, edge + QPoint(10, 0));
    QTest::mouseMove(view, edge + QPoint(50, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, edge + QPoint(50, 0));
    EXPECT_EQ(ChartEdit.mainSet->count, 2);
    EXPECT_NE(f.ObjectLabel->text().indexOf("(doubled)"), -1);
    EXPECT_TRUE(f.buttons[SBUndo]->isVisible());
    ExecChartEditorCommand("SAVE");
    f.buttons[SBUndo]->click();
    EXPECT_EQ(ChartEdit.mainSet->count, 1);
  });
  const auto b = BoundsIn(file);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].x1, 60);
  EXPECT_EQ(b[1].x1, 110) << "the copy follows the mouse from the press";
}

// An edit undone saves the chart byte for byte as it was saved before it.
TEST_F(ChartEditorWindow, AnUndoneMouseEditOrDeleteSavesTheChartAsItWas) {
  const auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const auto pick = [](TVEForm& f) { QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70)); };
  const std::vector<std::pair<const char*, std::function<void(TVEForm&)>>> edits = {
      {"move", [](TVEForm& f) { Drag(f.cbox, Screen(60, 70), Screen(90, 90)); }},
      {"stretch",
       [&](TVEForm& f) {
         pick(f);
         Drag(f.cbox, HandleCentre(4), HandleCentre(4) + QPoint(40, 0));
       }},
      {"turn",
       [&](TVEForm& f) {
         pick(f);
         pick(f);
         ASSERT_EQ(HandleMode, 1);
         Drag(f.cbox, HandleCentre(3), HandleCentre(3) + QPoint(0, 30));
       }},
      {"skew",
       [&](TVEForm& f) {
         pick(f);
         pick(f);
         Drag(f.cbox, HandleCentre(4), HandleCentre(4) + QPoint(0, 20));
       }},
      {"delete",
       [&](TVEForm& f) {
         pick(f);
         f.buttons[SBClear]->click();
         ASSERT_EQ(ChartEdit.mainSet->count, 1);
       }},
      {"copy while moving",
       [](TVEForm& f) {
         const QPoint edge = Screen(60, 70);
         QTest::mousePress(f.cbox, Qt::LeftButton, {}, edge);
         QTest::mouseMove(f.cbox, edge + QPoint(10, 0));
         QTest::mousePress(f.cbox, Qt::RightButton, Qt::NoModifier, edge + QPoint(10, 0));
         QTest::mouseRelease(f.cbox, Qt::RightButton, Qt::NoModifier, edge + QPoint(10, 0));
         QTest::mouseMove(f.cbox, edge + QPoint(50, 0));
         QTest::mouseRelease(f.cbox, Qt::LeftButton, {}, edge + QPoint(50, 0));
         ASSERT_EQ(ChartEdit.mainSet->count, 3);
       }},
      {"the other takes the style of the first",
       [](TVEForm& f) {
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(150, 70));
         ASSERT_EQ(SelectionText(), "2");
         f.buttons[SBShirt]->click();
         ASSERT_EQ(ChartEdit.workMode, kModeStyleCopy);
         QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
         int32_t colour = 0;
         ASSERT_TRUE(GetChartObjectFillColor(ChartEdit.mainSet->at(2), colour));
         ASSERT_NE(colour, 0x123456);
         f.buttons[SBShirt]->click();
       }},
  };
  int n = 0;
  for (const auto& [name, editBinding] : edits) {
    // clang 14 cannot capture a structured binding, and checks this file on its own.
    const auto& edit = editBinding;
    SCOPED_TRACE(name);
    const std::string file =
        ChartOf("UNDO" + std::to_string(++n) + ".KVC", {Square(60, 60, 100, 100), Square(150, 60, 190, 100)});
    std::string before, after;
    Edit(file, [&](TVEForm& f) {
      SetChartObjectFillColor(ChartEdit.mainSet->at(2), 0x123456);
      ExecChartEditorCommand("SAVE");
      before = bytes(file);
      edit(f);
      ExecChartEditorCommand("SAVE");
      ASSERT_NE(bytes(file), before) << "the edit changed the chart";
      f.buttons[SBUndo]->click();
      ExecChartEditorCommand("SAVE");
      after = bytes(file);
    });
    EXPECT_FALSE(before.empty());
    EXPECT_TRUE(before == after);
    EXPECT_TRUE(errors_.empty()) << errors_.front();
  }
}

TEST_F(ChartEditorWindow, TheFillButtonsMenuTakesTheFillAwayAndUndoBringsItBack) {
  const std::string file = ChartOf("FILL.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [](TVEForm& f) {
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
    int32_t colour = 0;
    ASSERT_TRUE(GetChartObjectFillColor(ChartEdit.mainSet->at(1), colour));
    ASSERT_TRUE(f.buttons[SBFill]->isVisible());
    QString offered;
    QTimer::singleShot(0, [&offered] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* a : menu->actions()) offered += a->text() + "|";
      menu->actions().front()->trigger();
      menu->close();
    });
    f.buttons[SBFill]->click();
    EXPECT_EQ(offered.toStdString(), "No fill|Solid fill...|Gradient fill...|");
    EXPECT_FALSE(GetChartObjectFillColor(ChartEdit.mainSet->at(1), colour));
    f.buttons[SBUndo]->click();
    EXPECT_TRUE(GetChartObjectFillColor(ChartEdit.mainSet->at(1), colour)) << "the menu took the undo copy";
  });
}

TEST_F(ChartEditorWindow, ClosingWithChangesAsksAndCancelKeepsTheWindowOpen) {
  const std::string file = ChartOf("KEEP.KVC", {Square(60, 60, 100, 100)});
  bool stillOpen = false;
  Edit(file, [&](TVEForm& f) {
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
    QTest::keyClick(&f, Qt::Key_Delete);
    ASSERT_EQ(ChartEdit.mainSet->count, 0);
    // Cancel on the question keeps the editor.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TOkDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      QTest::mouseClick(d->CancelBtn, Qt::LeftButton);
    });
    f.close();
    stillOpen = f.isVisible();
    // No lets the changes go.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TOkDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      QTest::mouseClick(d->NoBtn, Qt::LeftButton);
    });
    f.close();
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(BoundsIn(file).size(), 1u) << "nothing was saved";
}

TEST_F(ChartEditorWindow, TheLocatorShowsTheChartAndAFrameDraggedInItZoomsThereAtMostTenTimes) {
  const std::string file = ChartOf("LOC.KVC", {Square(-400000, -300000, 400000, 300000), Square(0, 0, 1000, 1000)});
  Edit(file, [](TVEForm& f) {
    // The overview spans the chart's scope.
    ScopeSettings scope = EditorScope;
    scope.left = scope.top = -1000000;
    scope.right = scope.bottom = 1000000;
    EditorScope = scope;
    ApplyEditorScope(scope);
    SetEditorZoom(0.0005);
    QTest::mouseClick(f.ScaleBtn, Qt::LeftButton);
    ASSERT_TRUE(f.LocPanel->isVisible());
    const QImage& overview = f.LocatorBox->image;
    int lit = 0;
    for (int y = 0; y < overview.height(); ++y)
      for (int x = 0; x < overview.width(); ++x) lit += (overview.pixel(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 20) << "the overview shows the chart and the frame";
    const double before = ViewZoom;
    const QPoint c(f.LocatorBox->width() / 2, f.LocatorBox->height() / 2);
    QTest::mousePress(f.LocatorBox, Qt::LeftButton, {}, c);
    QTest::mouseMove(f.LocatorBox, c + QPoint(3, 2));
    QTest::mouseRelease(f.LocatorBox, Qt::LeftButton, {}, c + QPoint(3, 2));
    EXPECT_NEAR(ViewZoom, before * 10, before * 1e-9) << "a small frame zooms ten times";
    EXPECT_EQ(f.SBLocBack->text(), "1");
    f.SBLocBack->click();
    EXPECT_DOUBLE_EQ(ViewZoom, before);
    QTest::mouseClick(f.ScaleBtn, Qt::LeftButton);
    EXPECT_FALSE(f.LocPanel->isVisible());
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(ChartEditorWindow, CancelOnTheOkCancelPanelClosesWithoutSavingAndOkSaves) {
  const std::string file = ChartOf("MODAL.KVC", {Square(60, 60, 100, 100)});
  EditorModalFlag = 1;
  for (const bool ok : {false, true}) {
    bool closed = false;
    Edit(file, [&](TVEForm& f) {
      ASSERT_TRUE(f.ModalPanel->isVisible());
      QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
      QTest::keyClick(&f, Qt::Key_Delete);
      (ok ? f.SBModalOk : f.SBModalCancel)->click();
      closed = !f.isVisible();
    });
    EXPECT_TRUE(closed);
    EXPECT_EQ(BoundsIn(file).size(), ok ? 0u : 1u);
  }
  EditorModalFlag = 0;
}

// The window as a user sees it, in both languages; with KVSUITE_SHOTS set the pictures
// are saved to be looked at.
TEST_F(ChartEditorWindow, TheWindowShowsItsMenuAndReportsInBothLanguages) {
  const std::string file = ChartOf("SHOW.KVC", {Square(60, 60, 100, 100), Square(120, 40, 180, 90)});
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    Edit(file, [&](TVEForm& f) {
      QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
      QTest::mouseMove(f.cbox, Screen(70, 80));
      ScopeSettings scope = EditorScope;
      scope.left = scope.top = -100;
      scope.right = scope.bottom = 300;
      EditorScope = scope;
      ApplyEditorScope(scope);
      QTest::mouseClick(f.ScaleBtn, Qt::LeftButton);
      EXPECT_EQ(f.MainMenu1->actions().front()->text(), bulgarian ? QString::fromUtf8("&Файл") : "&File");
      EXPECT_FALSE(f.ModeLabel->text().isEmpty());
      const QImage shot = f.Snapshot();
      EXPECT_GT(shot.width(), 600);
      const QByteArray folder = qgetenv("KVSUITE_SHOTS");
      if (!folder.isEmpty())
        shot.save(QString::fromUtf8(folder) + (bulgarian ? "/chart-editor-bg.png" : "/chart-editor-en.png"));
    });
  }
}

// The caption names the chart as the user gave it, inside the working folder; the
// application's name is its own again once the editor has closed.
TEST_F(ChartEditorWindow, TheCaptionNamesTheChartAsGivenAndLeavesWithTheEditor) {
  std::filesystem::create_directories(dir_.file("maps"));
  const std::string file = ChartOf("maps/Plan.KVC", {Square(60, 60, 100, 100)});
  const QString before = QApplication::applicationDisplayName();
  QString caption;
  Edit(file, [&caption](TVEForm& f) { caption = f.windowTitle(); });
  EXPECT_EQ(caption, "maps/Plan.KVC");
  EXPECT_EQ(QApplication::applicationDisplayName(), before) << "other windows keep their own captions";
}

// The title the window system shows: Qt adds the application's name to a title that
// does not end with it, as it stood when the title was set.
class ShownTitle : public QObject {
 public:
  explicit ShownTitle(QWidget& w) : w_(w) { w.installEventFilter(this); }
  QString text;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::WindowTitleChange) {
      const QString name = QGuiApplication::applicationDisplayName();
      text = w_.windowTitle();
      if (!name.isEmpty() && !text.endsWith(name)) text += QString::fromUtf8(" \u2014 ") + name;
    }
    return false;
  }

 private:
  QWidget& w_;
};

// After File > New the caption is the editor's name alone; after File > Open of another
// chart, that chart's name alone: no name of a chart that is not open.
TEST_F(ChartEditorWindow, TheCaptionShowsTheOpenChartAloneAfterNewAndAfterOpeningAnother) {
  const std::string first = ChartOf("First.KVC", {Square(60, 60, 100, 100)});
  const std::string second = ChartOf("Second.KVC", {Square(20, 20, 40, 40)});
  Edit(first, [&](TVEForm& f) {
    ShownTitle shown(f);
    Item(f, "&New")->trigger();
    EXPECT_EQ(shown.text, "Kv Chart editor");
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(first));
      static_cast<QDialog*>(d)->accept();
    });
    Item(f, "&Open...")->trigger();
    EXPECT_EQ(shown.text, "First.KVC");
    testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
      d->selectFile(QString::fromStdString(second));
      static_cast<QDialog*>(d)->accept();
    });
    Item(f, "&Open...")->trigger();
    EXPECT_EQ(shown.text, "Second.KVC");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Object > Align...: each edge choice, in both languages, does what its label says:
// horizontally the tops or bottoms line up, vertically the left or right edges.
TEST_F(ChartEditorWindow, EachAlignEdgeChoiceDoesWhatItsLabelSaysInBothLanguages) {
  struct Case {
    const char* configuration;
    const char* direction;
    const char* edge;
    bool x;        // the edge that lines up is a left or right one
    bool low;      // the lower coordinate of the two
  } cases[] = {
      {"KvDefault.cfg", "Horizontally", "Top", false, true},
      {"KvDefault.cfg", "Horizontally", "Bottom", false, false},
      {"KvDefault.cfg", "Vertically", "Left", true, true},
      {"KvDefault.cfg", "Vertically", "Right", true, false},
      {"KvDefaultBG.cfg", "Хоризонтално", "Горе", false, true},
      {"KvDefaultBG.cfg", "Хоризонтално", "Долу", false, false},
      {"KvDefaultBG.cfg", "Вертикално", "Ляво", true, true},
      {"KvDefaultBG.cfg", "Вертикално", "Дясно", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.direction) + " " + c.edge);
    ASSERT_NO_FATAL_FAILURE(RestartIn(c.configuration));
    // Two squares of different sizes, apart both ways.
    const std::string file = ChartOf("ALIGN.KVC", {Square(20, 20, 60, 50), Square(100, 80, 120, 130)});
    Edit(file, [&](TVEForm& f) {
      f.buttons[SBSelectAG]->click();
      ASSERT_EQ(SelectionText(), "1,2");
      testsupport::WhenModal<TAllignDlg>([&](TAllignDlg* d) {
        for (QRadioButton* b : d->findChildren<QRadioButton*>())
          if (b->text() == QString::fromUtf8(c.direction)) b->click();
        bool found = false;
        for (QRadioButton* b : d->RadioGroup2->findChildren<QRadioButton*>())
          if (b->text() == QString::fromUtf8(c.edge)) b->click(), found = true;
        EXPECT_TRUE(found) << "a choice labelled " << c.edge;
        d->Button1->click();
      });
      Item(f, c.configuration == std::string("KvDefault.cfg") ? "&Align..." : "По&дравни...")->trigger();
      IRectObj a, b;
      ChartObjectBounds(ChartEdit.mainSet->at(1), a);
      ChartObjectBounds(ChartEdit.mainSet->at(2), b);
      const auto edge = [&c](const IRectObj& r) {
        return c.x ? (c.low ? std::min(r.x1, r.x2) : std::max(r.x1, r.x2))
                   : (c.low ? std::min(r.y1, r.y2) : std::max(r.y1, r.y2));
      };
      EXPECT_EQ(edge(a), edge(b));
    });
  }
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Place > Corner at... with a text that holds no numbers: a message says so and the
// selection stays where it was.
TEST_F(ChartEditorWindow, ACornerTypedWithoutNumbersIsRefusedWithAWord) {
  const std::string file = ChartOf("PLACE.KVC", {Square(60, 60, 100, 100)});
  Edit(file, [&](TVEForm& f) {
    f.buttons[SBSelectAG]->click();
    testsupport::WhenModal<TKvOKGeneralDlg>([](TKvOKGeneralDlg* d) {
      testsupport::Retype(d->Edit1, "abc/xyz");
      d->OKBtn->click();
    });
    Item(f, "&Corner at...")->trigger();
    IRectObj b;
    ChartObjectBounds(ChartEdit.mainSet->at(1), b);
    EXPECT_EQ(std::min(b.x1, b.x2), 60);
    EXPECT_EQ(std::min(b.y1, b.y2), 60);
    EXPECT_EQ(ChartEdit.mainSet->modified, 0);
    EXPECT_FALSE(ChartEdit.undoFlag);
  });
  EXPECT_EQ(errors_, std::vector<std::string>{"\"abc/xyz\" is not a number this command can use: nothing was changed"});
}

// Place's questions speak the configuration's language, as its menus do.
TEST_F(ChartEditorWindow, PlaceQuestionsSpeakTheConfigurationsLanguage) {
  const std::string file = ChartOf("SPEAK.KVC", {Square(60, 60, 100, 100)});
  const struct {
    const char *configuration, *item, *caption, *prompt;
  } languages[] = {
      {"KvDefault.cfg", "&Move by...", "Enter the X/Y offset in ", "Example \"15/38 c\" (the \"c\" after it means copy)"},
      {"KvDefaultBG.cfg", "Пр&емести с...", "Въведете Отместване по X/Y в ",
       "Пример \"15/38 c\" (добавката \"c\" означава копиране)"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.configuration);
    ASSERT_NO_FATAL_FAILURE(RestartIn(l.configuration));
    Edit(file, [&](TVEForm& f) {
      f.buttons[SBSelectAG]->click();
      QString caption, prompt;
      testsupport::WhenModal<TKvOKGeneralDlg>([&](TKvOKGeneralDlg* d) {
        caption = d->windowTitle();
        prompt = d->Label1->text();
        d->CancelBtn->click();
      });
      Item(f, QString::fromUtf8(l.item))->trigger();
      EXPECT_TRUE(caption.startsWith(QString::fromUtf8(l.caption))) << caption.toStdString();
      EXPECT_EQ(prompt, QString::fromUtf8(l.prompt));
    });
  }
}

// The counters the editors show ("m:") are where they were once the editor has opened a
// chart, had an edit undone and closed: a chart taken from a file or from the undo copy
// takes that set's counted block over, and it is released once.
TEST_F(ChartEditorWindow, TheMemoryCounterIsBalancedAfterAChartIsOpenedEditedUndoneAndLeft) {
  const std::string file = ChartOf("COUNT.KVC", {Square(60, 60, 100, 100)});
  const int64_t bytes = MemoryCounter, blocks = AllocationCounter;
  Edit(file, [](TVEForm& f) {
    ASSERT_EQ(ChartEdit.mainSet->count, 1);
    QTest::mouseClick(f.cbox, Qt::LeftButton, {}, Screen(60, 70));
    QTest::keyClick(&f, Qt::Key_Delete);
    f.buttons[SBUndo]->click();
    EXPECT_EQ(ChartEdit.mainSet->count, 1);
  });
  EXPECT_EQ(MemoryCounter, bytes);
  EXPECT_EQ(AllocationCounter, blocks);
}

}  // namespace
}  // namespace kvtest
