// The colour equalizer, the linear colour dialog and the fill samples, driven through
// their sliders, buttons and previews.
#include "kv/chart/ui/GradientDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstring>
#include <functional>
#include <numbers>

#include "kv/chart/ui/FillSamples.h"
#include "kv/chart/ui/GradientDialogs.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/ModalWindow.h"

using namespace kv;

namespace {

using testsupport::WhenModal;

using Values = std::array<uint8_t, 9>;

// Leaves out element 0, which the dialogs turn from 0 to 1 on Ok, and returns the nine values
// behind it. Band i is therefore profile[i + 1].
Values Bands(const uint8_t (&profile)[10]) {
  Values v{};
  std::copy(profile + 1, profile + 10, v.begin());
  return v;
}

// A cosine of 1 goes with an angle of 0, so the gradient runs from left to right, `c1` to `c2`.
GradientRec Linear(int32_t c1, int32_t c2) {
  GradientRec g;
  g.kind = 1;
  g.color1 = c1;
  g.color2 = c2;
  g.cosine = 1;
  return g;
}

uint32_t Px(TPaintBox* box, int x, int y) { return box->Canvas().pixel(x, y) & 0xFFFFFF; }

// Loads the shipped texts because these tests compare captions; the preset and sample tests read
// none and do without the fixture.
class GradientDialogs : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::LoadShippedTexts(); }
  void TearDown() override { ClearInterfaceTexts(); }
};

}  // namespace

TEST(EqualizerPresets, GiveTheirRampsAndReversingTwiceRestores) {
  const struct {
    int preset;
    Values values;
  } cases[] = {
      {1, {0, 31, 63, 95, 127, 159, 191, 223, 255}},
      {2, {0, 3, 15, 35, 63, 99, 143, 195, 255}},
      {3, {0, 59, 111, 155, 191, 219, 239, 251, 255}},
      {4, {1, 63, 127, 191, 255, 192, 128, 64, 0}},
      {5, {255, 193, 129, 65, 1, 63, 127, 191, 255}},
      {6, {9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const auto& c : cases) {
    // The starting values matter only to preset 6, which reverses what it is given; the others
    // overwrite them. Preset 1 is 255 * i / 8 cut to a whole number, so i = 1 gives 31; preset 2
    // is 255 * i * i / 64, so i = 3 gives 35.
    Values v{1, 2, 3, 4, 5, 6, 7, 8, 9};
    ApplyEqualizerPreset(c.preset, v);
    EXPECT_EQ(v, c.values) << "preset " << c.preset;
  }
  uint8_t plain[10];
  InitGradientProfile(plain);
  Values linear{};
  ApplyEqualizerPreset(1, linear);
  EXPECT_EQ(linear, Bands(plain));  // the ramp a switched-off profile stands for
  Values v{10, 20, 30, 40, 50, 60, 70, 80, 90};
  const Values before = v;
  ApplyEqualizerPreset(6, v);
  ApplyEqualizerPreset(6, v);
  EXPECT_EQ(v, before);
}

TEST_F(GradientDialogs, EqualizerSlidersAndPresetsComeBackOnOkOnly) {
  uint8_t profile[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
  WhenModal<TEqualCDlg>([](TEqualCDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Color equalizer");
    // The scroll bars count downward, so a bar stands at 255 minus its value: 10 is shown as 245.
    EXPECT_EQ(d->ScrollBars[0]->value(), 245);  // higher slider, higher value
    EXPECT_EQ(d->Labels[8]->text(), "90");
    // A deep copy, so the repaint caused by the slider cannot change the picture it is compared
    // with.
    const QImage before = d->PaintBox1->Canvas().copy();
    d->ScrollBars[4]->setValue(0);
    EXPECT_EQ(d->Labels[4]->text(), "255");
    EXPECT_NE(d->PaintBox1->Canvas(), before) << "the preview follows the sliders";
    d->CancelBtn->click();
  });
  EXPECT_FALSE(ExecuteEqualizeDlg(profile));
  EXPECT_EQ(profile[0], 0);
  // Slider 4 belongs to this element. It was moved to 255 in the dialog, and Cancel kept the
  // caller's 50.
  EXPECT_EQ(profile[5], 50);

  WhenModal<TEqualCDlg>([](TEqualCDlg* d) {
    d->BitBtns[1]->click();  // slow start
    EXPECT_EQ(d->ScrollBars[1]->value(), 255 - 3);
    d->ScrollBars[8]->setValue(55);
    d->OKBtn->click();
  });
  EXPECT_TRUE(ExecuteEqualizeDlg(profile));
  EXPECT_EQ(profile[0], 1);
  // The second preset's ramp with its last band replaced: the slider at 55 means 255 - 55 = 200.
  EXPECT_EQ(Bands(profile), (Values{0, 3, 15, 35, 63, 99, 143, 195, 200}));
}

TEST_F(GradientDialogs, LinearDialogCancelLeavesTheRecordByteForByte) {
  GradientRec g = Linear(0x0000FF, 0xFF0000);
  // These two fields are given odd values so that the byte comparison also notices a dialog that
  // clears fields it offers no control for.
  g.centreY = 77;
  g.reserved4 = 0x5A5A;
  const GradientRec before = g;
  WhenModal<TKvLinearDlg>([](TKvLinearDlg* d) {
    d->BBSwap->click();
    d->UpDown1->upButton->click();
    d->RadioItems[1]->click();
    d->CancelBtn->click();
  });
  EXPECT_FALSE(ExecuteLinearDlg(g));
  EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);

  WhenModal<TKvLinearDlg>([](TKvLinearDlg* d) {
    d->BBSwap->click();
    // Each click is one degree, so three of them read "3.00g" and are stored as 3 * pi / 180
    // radians.
    for (int i = 0; i < 3; ++i) d->UpDown1->upButton->click();
    EXPECT_EQ(d->Label4->text(), "3.00g");
    d->OKBtn->click();
  });
  EXPECT_TRUE(ExecuteLinearDlg(g));
  EXPECT_EQ(g.color1, 0xFF0000);
  EXPECT_EQ(g.color2, 0x0000FF);
  EXPECT_DOUBLE_EQ(g.angle, 3 * std::numbers::pi / 180);
  // The record carries the sine beside the angle, and the two have to change together.
  EXPECT_DOUBLE_EQ(g.sine, std::sin(g.angle));
  EXPECT_EQ(g.reserved4, 0x5A5A);
}

TEST_F(GradientDialogs, KindsOutsideTheThreeOpenAsTheNearestAndSwitchingResetsTheGeometry) {
  const struct {
    uint8_t kind;
    int item;
    const char* caption;
  } cases[] = {{0, 0, "Linear gradient"}, {2, 1, "Radial gradient"}, {7, 2, "Square gradient"}};
  // The radio item is the kind less one, with the kind first held to 1 through 3: 0 opens as
  // linear and 7 as square. isHidden gives the widget's own state, so the dialogs need not be
  // shown.
  for (const auto& c : cases) {
    GradientRec g = Linear(0, 0xFFFFFF);
    g.kind = c.kind;
    auto d = BuildLinearDialog(g);
    EXPECT_TRUE(d->RadioItems[static_cast<size_t>(c.item)]->isChecked()) << int(c.kind);
    EXPECT_EQ(d->windowTitle(), c.caption);
    EXPECT_EQ(d->ScrollBar1->isHidden(), c.item != 2);
    EXPECT_EQ(d->UpDown2->isHidden(), c.item == 0);
  }

  GradientRec g = Linear(0, 0xFFFFFF);
  g.kind = 2;
  g.centreX = 40;
  g.centreY = -30;
  g.angle = 1;
  auto d = BuildLinearDialog(g);
  EXPECT_EQ(d->Label4->text(), "dx=40/dy=-30");
  // Going to linear drops the old angle of 1, and going on to radial drops the centre 40/-30, so
  // neither kind inherits the other's geometry.
  d->RadioItems[0]->click();
  EXPECT_EQ(d->newRec.angle, 0);
  EXPECT_EQ(d->newRec.kind, 1);
  d->RadioItems[1]->click();
  EXPECT_EQ(d->newRec.centreX, 0);
  EXPECT_EQ(d->newRec.centreY, 0);
  d->RadioItems[2]->click();
  d->ScrollBar1->setValue(200);
  EXPECT_EQ(GradientEdgeFactor(d->newRec), 200);
  EXPECT_EQ(d->Label3->text(), "Plateau 200");
  EXPECT_TRUE(LinearDlgRelief);
}

TEST_F(GradientDialogs, DraggingOnThePreviewSetsAngleOrCentre) {
  auto d = BuildLinearDialog(Linear(0, 0xFFFFFF));
  d->show();
  TPaintBox* box = d->NewCBox;
  const QPoint c(box->width() / 2, box->height() / 2);
  // The angle is measured from the middle of the box, and a point straight to its right is 0.
  QTest::mousePress(box, Qt::LeftButton, {}, c + QPoint(30, 0));
  EXPECT_EQ(d->newRec.angle, 0);
  QTest::mouseMove(box, c + QPoint(0, 30));  // y grows downward
  EXPECT_EQ(d->Label4->text(), "90.00g");
  EXPECT_EQ(d->UpDown1->Position(), 90);
  // One pixel above the leftward direction is about 181.9 degrees, which is rounded to 182.
  QTest::mouseRelease(box, Qt::LeftButton, {}, c + QPoint(-30, -1));
  EXPECT_EQ(d->UpDown1->Position(), 182);  // whole degrees
  QTest::mouseMove(box, c + QPoint(30, 0));  // no longer dragging
  EXPECT_EQ(d->UpDown1->Position(), 182);
  d->UpDown1->SetPosition(359);
  d->UpDown1->upButton->click();  // wraps
  EXPECT_EQ(d->UpDown1->Position(), 0);

  d->RadioItems[1]->click();
  // For a radial gradient the same gesture sets the centre, as the pixel offset from the middle of
  // the box.
  QTest::mouseClick(box, Qt::LeftButton, {}, c + QPoint(10, -5));
  EXPECT_EQ(d->newRec.centreX, 10);
  EXPECT_EQ(d->newRec.centreY, -5);
  EXPECT_EQ(d->Label4->text(), "dx=10/dy=-5");
}

TEST_F(GradientDialogs, EqualizerFromTheLinearDialogChangesTheNewProfileOnOk) {
  auto d = BuildLinearDialog(Linear(0, 0xFFFFFF));
  WhenModal<TEqualCDlg>([](TEqualCDlg* e) {
    // Button 3 applies preset 4, as the buttons count from 0. The first round cancels, so the
    // profile must stay switched off.
    e->BitBtns[3]->click();
    e->CancelBtn->click();
  });
  d->Button3->click();
  EXPECT_EQ(d->newRec.profile[0], 0);
  WhenModal<TEqualCDlg>([](TEqualCDlg* e) {
    e->BitBtns[3]->click();
    e->OKBtn->click();
  });
  d->Button3->click();
  EXPECT_EQ(d->newRec.profile[0], 1);
  EXPECT_EQ(Bands(d->newRec.profile), (Values{1, 63, 127, 191, 255, 192, 128, 64, 0}));
}

TEST_F(GradientDialogs, ColourButtonsPickWithTransparency) {
  auto d = BuildLinearDialog(Linear(0x000001, 0x000002));
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* p) {
    EXPECT_EQ(p->HeadLabel->text(), "c2");
    EXPECT_FALSE(p->TrScroll->isHidden());
    p->TrScroll->setValue(9);
    p->OKBtn->click();
  });
  d->ToBtn->click();
  // Transparency goes into the top byte: 9 turns 0x000002 into 0x09000002, with the colour itself
  // unchanged.
  EXPECT_EQ(static_cast<uint32_t>(d->newRec.color2), 0x09000002u);
  EXPECT_EQ(d->newRec.color1, 0x000001);
}

TEST(FillSamples, GradientPreviewRunsBetweenItsColoursAndLeavesTheViewAlone) {
  // An unusual zoom and origin, so a painter that leaves its own mapping behind is noticed below.
  ViewZoom = 0.25;
  ViewOrigin = {1000, 2000};
  TPaintBox box;
  box.resize(60, 40);
  PaintGradientSample(&box, Linear(0x0000FF, 0xFF0000));
  const uint32_t left = Px(&box, 2, 30), right = Px(&box, 57, 30);
  // In the image red is bits 16 to 23 and blue the low byte, the reverse of the chart's colours,
  // so 0x0000FF shows as red.
  EXPECT_GT(left >> 16 & 0xFF, left & 0xFF) << std::hex << left;  // red on the left
  EXPECT_GT(right & 0xFF, right >> 16 & 0xFF) << std::hex << right;
  EXPECT_EQ(ViewZoom, 0.25);
  EXPECT_EQ(ViewOrigin.x, 1000);
  EXPECT_EQ(ViewOrigin.y, 2000);

  GradientRec zero = Linear(0x0000FF, 0xFF0000);
  zero.kind = 0;
  TPaintBox other;
  other.resize(60, 40);
  PaintGradientSample(&other, zero);
  // Kind 0 is drawn exactly as kind 1.
  EXPECT_EQ(other.Canvas(), box.Canvas());
}

TEST(FillSamples, AttributeBoxShowsNoneSolidAndGradientFills) {
  TPaintBox box;
  box.resize(20, 18);
  box.brushColor = Qt::white;
  TFillObj fill;
  SetPixelLine(fill, 1, 0x00FF00);
  SetSolidFill(fill, 0x0000FF);
  PaintFillSample(&box, fill, 0, 18, 20, 0);
  EXPECT_EQ(Px(&box, 10, 9), 0xFF0000u);
  EXPECT_EQ(Px(&box, 0, 0), 0x00FF00u);  // outline at width 1

  ClearFillStyle(fill);
  // The canvas is blackened first, so a black middle afterwards means that nothing was painted
  // there.
  box.Canvas().fill(Qt::black);
  PaintFillSample(&box, fill, 0, 18, 20, 0);
  EXPECT_EQ(Px(&box, 10, 9), 0u);  // no fill: inside untouched
  EXPECT_EQ(Px(&box, 0, 0), 0x00FF00u);

  SetGradientFill(fill, Linear(0x0000FF, 0xFF0000));
  PaintFillSample(&box, fill, 0, 18, 20, 0);
  // Columns 2 and 17 of the 20 lie near the two ends but clear of the outline.
  const uint32_t left = Px(&box, 2, 9), right = Px(&box, 17, 9);
  EXPECT_GT(left >> 16 & 0xFF, left & 0xFF);
  EXPECT_GT(right & 0xFF, right >> 16 & 0xFF);
}
