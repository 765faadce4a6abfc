// The scale, reference-point and scope dialogs driven through their fields, bars and
// sign buttons.
#include "kv/chart/ui/ViewDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "kv/chart/ui/ViewDialogs.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/ModalWindow.h"

using namespace kv;

namespace {

using testsupport::WhenModal;
using testsupport::Retype;

// Joins the three bars from the smallest part to the largest: ones, thousands, millions. The
// number 1234567 therefore reads "567,234,1".
std::string Bars(QScrollBar* a, QScrollBar* b, QScrollBar* c) {
  return std::to_string(a->value()) + "," + std::to_string(b->value()) + "," + std::to_string(c->value());
}

// UnitBase is a global that the scale dialog changes on OK. Each test starts from base 1, and
// TearDown puts back the old base before it sets the unit labels again and clears the texts, so
// that a test does not pass its units on to the next.
class ViewDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::LoadShippedTexts();
    savedBase_ = UnitBase;
    UnitBase = 1;
  }
  void TearDown() override {
    UnitBase = savedBase_;
    SetLengthUnitLabels();
    ClearInterfaceTexts();
  }
  int32_t savedBase_ = 1;
};

}  // namespace

TEST_F(ViewDialogs, ScaleTypedIsLimitedAndSplitIntoThreeBars) {
  auto d = BuildScaleDialog(250);
  EXPECT_EQ(d->windowTitle(), "Scale");
  EXPECT_EQ(d->Label2->text(), "250 mm");
  EXPECT_EQ(d->Label5->text(), "m (mm x 1000)");
  EXPECT_EQ(d->CheckBox1->text(), "micron mode (1/1000)");
  EXPECT_EQ(Bars(d->ScrollBar1, d->ScrollBar2, d->ScrollBar3), "250,0,0");
  // The rows cover the limits and the rounding: 0 is raised to 1, 3000000 is held at 2000000,
  // 1234567 is split into its parts, and 12.6 rounds to 13. The limit shows in the bars and the
  // result, not in the typed text.
  const struct {
    const char* typed;
    const char* bars;
    int32_t result;
  } cases[] = {
      {"0", "1,0,0", 1},
      {"3000000", "0,0,2", 2000000},
      {"1234567", "567,234,1", 1234567},
      {"12.6", "13,0,0", 13},
  };
  for (const auto& c : cases) {
    Retype(d->Edit1, c.typed);
    EXPECT_EQ(Bars(d->ScrollBar1, d->ScrollBar2, d->ScrollBar3), c.bars) << c.typed;
    EXPECT_EQ(d->Label9->text().toInt(), d->ScrollBar3->value());
    EXPECT_EQ(d->Edit1->text(), c.typed) << "the edit stays as typed";
    EXPECT_EQ(d->Result(), c.result) << c.typed;
    EXPECT_TRUE(d->HintLabel->text().isEmpty());
  }
  // The key is added to the "12.6" of the last row. The text is no longer a number, so the result
  // stays at 13.
  QTest::keyClicks(d->Edit1, "x");  // "12.6x"
  EXPECT_EQ(d->Result(), 13);
  EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
  // Moving a bar rebuilds the number from all three bars, 13 + 5 * 1000 = 5013, and writes it over
  // the unreadable text, which also clears the hint.
  d->ScrollBar2->setValue(5);
  EXPECT_EQ(d->Edit1->text(), "5013");
  EXPECT_TRUE(d->HintLabel->text().isEmpty());
  // A click in the trough of the km bar adds one km, it does not jump to the end.
  d->ScrollBar3->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // One page step on the third bar is worth 1000000, so 5013 becomes 1005013.
  EXPECT_EQ(d->Edit1->text(), "1005013");
}

TEST_F(ViewDialogs, ScaleOkSetsTheUnitBaseAndCancelChangesNothing) {
  int32_t scale = 40;
  WhenModal<TScaleDlg>([](TScaleDlg* d) {
    Retype(d->Edit1, "77");
    d->CheckBox1->setChecked(true);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(ExecuteScaleDlg(scale));
  EXPECT_EQ(scale, 40);
  EXPECT_EQ(UnitBase, 1);
  WhenModal<TScaleDlg>([](TScaleDlg* d) {
    // The box starts from UnitBase, so the tick made before Cancel must not show up here.
    EXPECT_FALSE(d->CheckBox1->isChecked());
    Retype(d->Edit1, "77");
    d->CheckBox1->setChecked(true);
    d->OKBtn->click();
  });
  EXPECT_TRUE(ExecuteScaleDlg(scale));
  EXPECT_EQ(scale, 77);
  EXPECT_EQ(UnitBase, 1000);
  auto d = BuildScaleDialog(scale);
  EXPECT_TRUE(d->CheckBox1->isChecked());
  EXPECT_EQ(d->Label4->text(), "mk");
}

TEST_F(ViewDialogs, ReferencePointShowsPartsAndSignsAndComesBackSigned) {
  // The sign is kept on a button and the bars hold the size alone: -1500 becomes 500 and 1 with
  // "-", and 2000300 becomes 300, 0 and 2. OK joins them again without loss.
  IPoint p{-1500, 2000300};
  WhenModal<TReperDlg>([](TReperDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Reference point");
    EXPECT_EQ(Bars(d->ScrollBar1, d->ScrollBar2, d->ScrollBar3), "500,1,0");
    EXPECT_EQ(d->Button1->text(), "-");
    EXPECT_EQ(Bars(d->ScrollBar4, d->ScrollBar5, d->ScrollBar6), "300,0,2");
    EXPECT_EQ(d->Label11->text(), "0");
    EXPECT_EQ(d->Label13->text(), "500");
    d->OKBtn->click();
  });
  EXPECT_TRUE(ExecuteReperDlg(p));
  EXPECT_EQ(p.x, -1500);
  EXPECT_EQ(p.y, 2000300);

  // With this bar at 7 the value would have been -7500. Cancel must leave x at -1500.
  WhenModal<TReperDlg>([](TReperDlg* d) {
    d->ScrollBar2->setValue(7);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(ExecuteReperDlg(p));
  EXPECT_EQ(p.x, -1500);
}

TEST_F(ViewDialogs, ReferencePointEditsBarsAndSignsDriveEachOther) {
  auto d = BuildReperDialog({10, 20});
  // A typed minus sign moves to the button while the bars take 2000. The y field is a separate
  // number and keeps its 20.
  Retype(d->Edit1, "-2000");
  EXPECT_EQ(Bars(d->ScrollBar1, d->ScrollBar2, d->ScrollBar3), "0,2,0");
  EXPECT_EQ(d->Button1->text(), "-");
  EXPECT_EQ(d->Edit1->text(), "-2000");
  EXPECT_EQ(d->Edit2->text(), "20");

  Retype(d->Edit2, "abc");  // changes nothing else
  EXPECT_EQ(Bars(d->ScrollBar4, d->ScrollBar5, d->ScrollBar6), "20,0,0");
  EXPECT_EQ(d->Edit1->text(), "-2000");
  EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
  EXPECT_EQ(d->Result().y, 20);

  Retype(d->Edit2, "999999999999");  // limited to the world
  // The typed number does not fit in 32 bits. It is held at 500000000, which is 500 on the
  // millions bar and 0 on the others.
  EXPECT_EQ(Bars(d->ScrollBar4, d->ScrollBar5, d->ScrollBar6), "0,0,500");

  // The sign button flips the sign and rewrites the field from "-2000" to "2000". The bars keep
  // the size, so setting the first one to 5 then gives 2005.
  d->Button1->click();
  EXPECT_EQ(d->Button1->text(), "+");
  EXPECT_EQ(d->Edit1->text(), "2000");
  d->ScrollBar1->setValue(5);
  EXPECT_EQ(d->Edit1->text(), "2005");
  EXPECT_EQ(d->Edit2->text(), "500000000");
  EXPECT_EQ(d->Result().x, 2005);
  EXPECT_EQ(d->Result().y, 500000000);
}

TEST_F(ViewDialogs, ScopeComesBackSquareAndKeepsFieldsThatHoldNoNumber) {
  ScopeSettings s;
  s.left = 0;
  s.top = 0;
  s.right = 100;
  s.bottom = 40;
  s.minZoom = 0.001;
  s.maxZoom = 2;
  // The dialog shows a centre and one size: (0 + 100) / 2 = 50, (0 + 40) / 2 = 20, and the larger
  // side, 100. On OK half the size goes to each side of the centre, so top becomes 20 - 50 = -30
  // and bottom 20 + 50 = 70.
  WhenModal<TScopeDlg>([](TScopeDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Scope");
    EXPECT_EQ(d->LabeledEdit1->text(), "50");
    EXPECT_EQ(d->LabeledEdit2->text(), "20");
    EXPECT_EQ(d->LabeledEdit3->text(), "100");
    EXPECT_EQ(d->LabeledEdit4->text(), "2");  // "min:" holds the largest zoom
    EXPECT_EQ(d->CheckBox1->text(), "Locator Fast");
    d->CheckBox1->setChecked(true);
    d->Ok->click();
  });
  EXPECT_TRUE(ExecuteScopeDlg(s));
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.right, 100);
  EXPECT_EQ(s.top, -30);
  EXPECT_EQ(s.bottom, 70);
  EXPECT_EQ(s.locatorFlag, 1);
  EXPECT_EQ(s.maxZoom, 2);
  EXPECT_EQ(s.minZoom, 0.001);

  // Two fields hold no number and one holds a new centre. The size stays 100, so 1000 gives 950 to
  // 1050, and the smallest zoom stays 0.001.
  WhenModal<TScopeDlg>([](TScopeDlg* d) {
    Retype(d->LabeledEdit3, "ten");
    EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
    Retype(d->LabeledEdit5, "?");
    Retype(d->LabeledEdit1, "1000");
    d->Ok->click();
  });
  EXPECT_TRUE(ExecuteScopeDlg(s));
  EXPECT_EQ(s.left, 950);
  EXPECT_EQ(s.right, 1050);
  EXPECT_EQ(s.minZoom, 0.001);

  const ScopeSettings before = s;
  WhenModal<TScopeDlg>([](TScopeDlg* d) {
    Retype(d->LabeledEdit1, "5");
    d->Cancel->click();
  });
  EXPECT_FALSE(ExecuteScopeDlg(s));
  EXPECT_EQ(s.left, before.left);
}
