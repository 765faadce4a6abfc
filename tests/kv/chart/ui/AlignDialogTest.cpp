// The align command through its dialog, as the editor's align button runs it.
#include "kv/chart/ui/AlignDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include "kv/chart/editing/AlignObjects.h"
#include "kv/chart/editing/NodeCommands.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// Runs the align command end to end on three figures that the fixture adds to the chart and
// selects. A test first queues its clicks with WhenShown and then calls ExecAlignObjects, which
// opens the dialog modally, so the clicks run inside that call. The queueing has to come first,
// because the call returns only after the dialog has closed. The outcome is then read from the
// chart set and from the undo flag in ChartEdit.
class AlignDialog : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";
    InstallChartDialogs();
    Add(kvtest::Figure({kvtest::Square(0, 0, 9, 9)}));
    Add(kvtest::Figure({kvtest::Square(20, 5, 29, 29)}));
    Add(kvtest::Figure({kvtest::Square(3, 40, 5, 49)}));
    for (int32_t n = 1; n <= 3; ++n) PushIArray(*ChartEdit.selection, n);
    UpdateSelectionFrame();
  }
  void TearDown() override {
    // The hooks are globals, so they are cleared here to keep them from reaching a later test.
    RunAlignDialogHook = nullptr;
    AskChartInteger = nullptr;
    SystemMessageFileName.clear();
    ChartFixture::TearDown();
  }
  // Runs `act` on the dialog once it is shown modally.
  void WhenShown(std::function<void(TAllignDlg&)> act) {
    // A zero timer fires only once an event loop runs, here the modal dialog's own. `act` is
    // captured by value because the parameter is gone by then.
    QTimer::singleShot(0, [act] {
      auto* d = qobject_cast<TAllignDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      act(*d);
    });
  }
  static void Click(TAllignDlg& d, const char* name) {
    auto* w = d.findChild<QAbstractButton*>(name);
    ASSERT_NE(w, nullptr) << name;
    QTest::mouseClick(w, Qt::LeftButton);
  }
  int32_t CentreX(int32_t n) {
    IRectObj r;
    ChartObjectBounds(Set().at(n), r);
    return (r.x1 + r.x2) / 2;
  }
};

TEST_F(AlignDialog, AColumnOnCentresThroughTheDialog) {
  QString lowEdge;
  WhenShown([&](TAllignDlg& d) {
    Click(d, "RadioGroup1_1");  // vertically, in a column: the edges read left and right
    lowEdge = d.RadioGroup2->findChild<QRadioButton*>("RadioGroup2_0")->text();
    Click(d, "RadioGroup2_1");
    Click(d, "Button1");
  });
  ExecAlignObjects();
  EXPECT_EQ(lowEdge, "Left");
  // The figures span x 0 to 29, and (0 + 29) / 2 in whole numbers is 14.
  EXPECT_EQ(CentreX(1), 14);
  EXPECT_EQ(CentreX(2), 14);
  EXPECT_EQ(CentreX(3), 14);
  EXPECT_EQ(ChartEdit.undoFlag, 1);
}

TEST_F(AlignDialog, CancelLeavesTheChart) {
  const std::string before = SetBytes();
  WhenShown([&](TAllignDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Align");
    EXPECT_EQ(d.Label1->text(), "selected:3");
    // A choice is made before cancelling, so the test shows that choosing alone changes nothing.
    Click(d, "RadioGroup2_2");
    Click(d, "Button2");
  });
  ExecAlignObjects();
  EXPECT_TRUE(SetBytes() == before);
  EXPECT_EQ(ChartEdit.undoFlag, 0);
}

}  // namespace
