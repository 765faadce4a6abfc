// The colour picker and the colour clipboard as a user drives them: bars, buttons and the
// name list, answered through the real OK and Cancel buttons.
#include "kv/foundation/ui/ColorDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/ModalWindow.h"

using namespace kv;

namespace {

using testsupport::WhenModal;

// Each test starts from an empty colour set and a black clipboard. The set, the clipboard and the
// interface texts are all global, so without this a test would see the entries and names an
// earlier one left behind.
class ColorDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::LoadShippedTexts();
    CreateColorSet();
    SetClipboardColor(0);
    // The count is written through the global pointer, so the set has to be created first.
    GlobalColorSet->count = 0;
  }
  void TearDown() override {
    FreeColorSet();
    ClearInterfaceTexts();
  }
};

// Entries are numbered from 1, so the loop runs up to and including the count; an empty set gives
// an empty list.
std::vector<std::string> SetNames() {
  std::vector<std::string> names;
  for (int32_t n = 1; n <= GlobalColorSet->count; ++n) names.push_back(ColorSetEntryAt(*GlobalColorSet, n)->name);
  return names;
}

}  // namespace

// The answer is queued before the call in both halves, because PickColor does not return until its
// dialog has been closed by a button.
TEST_F(ColorDialogs, OkReturnsTheMovedColourAndCancelLeavesItAlone) {
  int32_t color = 0x123456;
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Color");
    EXPECT_EQ(d->HeadLabel->text(), "Pick one");
    EXPECT_TRUE(d->TrScroll->isHidden());
    d->gscroll->setValue(200);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(PickColor("Pick one", 0x000080, color));
  // The green bar had been moved before Cancel, yet the caller's variable still holds its own
  // value, neither the moved colour nor the starting one.
  EXPECT_EQ(color, 0x123456);

  WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
    d->gscroll->setValue(200);
    d->OKBtn->click();
  });
  EXPECT_TRUE(PickColor("Pick one", 0x000080, color));
  // Red sits in the lowest byte and green in the next: the red 0x80 of the starting colour stays
  // and green 200 is 0xC8, which gives 0x00C880.
  EXPECT_EQ(color, 0x00C880);

  // No answer is queued for this call, so the negative starting colour has to be refused before a
  // dialog waits for a person.
  EXPECT_THROW(PickColor("x", -1, color), RangeError);
}

TEST_F(ColorDialogs, ChannelBarsWriteTheLabelsAndTheBrightnessBar) {
  auto d = BuildColorDialog("c", 0, false);
  d->rscroll->setValue(255);
  EXPECT_EQ(d->LabelNew3->text(), "255.0.0");
  EXPECT_EQ(d->LabelNew->text(), "New:0000FF");  // blue first
  EXPECT_EQ(d->LabelRed->text(), "100.0% Red");
  EXPECT_EQ(d->LabelGreen->text(), "0.0% Green");
  // The brightness range is 255 less the distance between the strongest and weakest channel. Red
  // 255 against 0 leaves no room to move, so the bar runs from 0 to 0.
  EXPECT_EQ(d->BrScroll->minimum(), 0);
  EXPECT_EQ(d->BrScroll->maximum(), 0);
  EXPECT_EQ(d->Bright2Label->text(), "0 %");
  EXPECT_EQ(d->LabelOld->text(), "Old:000000");

  // Brightness moves the three channels together, keeping their distances.
  d->rscroll->setValue(100);
  d->gscroll->setValue(50);
  d->bscroll->setValue(20);
  // With channels 100, 50 and 20 the distance is 80, so the bar has 175 steps. It counts down from
  // full brightness: its value is 255 - 100 = 155.
  EXPECT_EQ(d->BrScroll->maximum(), 255 - 80);
  EXPECT_EQ(d->BrScroll->value(), 155);
  d->BrScroll->setValue(0);
  // Position 0 lifts the strongest channel to 255, and the other two rise by the same 155: 50
  // becomes 205 and 20 becomes 175.
  EXPECT_EQ(d->newColor, ComposeColor(0, 255, 205, 175));
  EXPECT_EQ(d->BrScroll->maximum(), 175);  // not rewritten while it moves
  d->BrScroll->setValue(175);
  // At the far end the weakest channel reaches 0: 255, 205 and 175 each lose 175, which gives 80,
  // 30 and 0.
  EXPECT_EQ(d->newColor, ComposeColor(0, 80, 30, 0));
}

TEST_F(ColorDialogs, TransparencyOnlyWithAlpha) {
  // The top byte carries the transparency, 0x40 or 64. The others read from the bottom up as red
  // 0x30, green 0x20 and blue 0x10, hence the label 48.32.16/64.
  int32_t color = static_cast<int32_t>(0x40102030u);
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
    EXPECT_FALSE(d->TrScroll->isHidden());
    EXPECT_EQ(d->TrScroll->value(), 0x40);
    EXPECT_EQ(d->LabelNew3->text(), "48.32.16/64");
    d->TrScroll->setValue(255);
    EXPECT_EQ(d->Trans2Label->text(), "100.0% ");
    d->OKBtn->click();
  });
  EXPECT_TRUE(PickColorWithAlpha("alpha", color));
  // A top byte of 0xFF makes the signed colour negative, so it is compared as unsigned. Only the
  // transparency changed; the three channels are as they came in.
  EXPECT_EQ(static_cast<uint32_t>(color), 0xFF102030u);
}

TEST_F(ColorDialogs, CopyThenPasteRestoresTheColourAndNamesItInTheSet) {
  AddNamedColor(0x111111, "");
  auto d = BuildColorDialog("c", static_cast<int32_t>(0x7F0A0B0Cu), true);
  d->CopyBtn->click();
  EXPECT_EQ(GetClipboardColor(), static_cast<int32_t>(0x7F0A0B0Cu));
  // Copying does more than fill the clipboard: it adds an entry to the set. Neither entry was
  // given a name, so they are called by their places, 1 and 2.
  EXPECT_EQ(SetNames(), (std::vector<std::string>{"c 1", "c 2"}));
  // All four bars are moved away first; otherwise the checks below would pass even if pasting did
  // nothing.
  for (QScrollBar* s : {d->rscroll, d->gscroll, d->bscroll, d->TrScroll}) s->setValue(1);
  d->PasteBtn->click();
  EXPECT_EQ(d->rscroll->value(), 0x0C);
  EXPECT_EQ(d->gscroll->value(), 0x0B);
  EXPECT_EQ(d->bscroll->value(), 0x0A);
  EXPECT_EQ(d->TrScroll->value(), 0x7F);
  EXPECT_EQ(d->newColor, static_cast<int32_t>(0x7F0A0B0Cu));
}

TEST_F(ColorDialogs, ProgramsPickThroughTheirText) {
  int32_t color = 7;
  bool accepted = true;
  // The text before the ampersand is the starting colour and the text after it the heading, both
  // without their outer blanks. The number 255 fills the red byte alone, so the old colour reads
  // 255.0.0.
  std::string text = " 255 & Ship hull ";
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
    EXPECT_EQ(d->HeadLabel->text(), "Ship hull");
    EXPECT_EQ(d->LabelOld3->text(), "255.0.0");
    d->OKBtn->click();
  });
  ChooseColorForPrograms(accepted, text, color, color);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(text, "c");
  EXPECT_EQ(color, 255);

  text = "abc&Caption";
  color = 7;
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* d) {
    EXPECT_EQ(d->oldColor, 0);  // not a number: black
    d->CancelBtn->click();
  });
  PickColorForText(accepted, text, color);
  EXPECT_FALSE(accepted);
  // Cancel leaves both the text and the colour as they were, although the dialog itself started
  // from black and not from 7.
  EXPECT_EQ(text, "abc&Caption");
  EXPECT_EQ(color, 7);

  // Unlike "abc", this does read as a number, and a negative one is refused instead of being taken
  // for black.
  text = "-5&Caption";
  EXPECT_THROW(PickColorForText(accepted, text, color), RangeError);
}

TEST_F(ColorDialogs, ClipboardListRenamesDeletesClearsAndChooses) {
  AddNamedColor(0x0000FF, "red");
  AddNamedColor(0x00FF00, "green");
  AddNamedColor(0xFF0000, "blue");
  auto d = BuildColorClipDialog();
  EXPECT_EQ(d->windowTitle(), "Color");
  EXPECT_EQ(d->DelBtn->text(), "Delete");
  ASSERT_EQ(d->ListBox1->count(), 3);
  // No row is chosen yet, so there is no entry for the edit to rename.
  EXPECT_FALSE(d->Edit1->isEnabled());
  d->ListBox1->setCurrentRow(1);
  EXPECT_EQ(d->Edit1->text(), "green");
  d->Edit1->clear();  // an empty name renames nothing
  EXPECT_EQ(SetNames(), (std::vector<std::string>{"red", "green", "blue"}));
  // The edit was emptied above while the entry stayed "green", so the typed letters make up the
  // whole new name. The renaming follows the typing, with no button to confirm it.
  QTest::keyClicks(d->Edit1, "lime");
  EXPECT_EQ(SetNames(), (std::vector<std::string>{"red", "lime", "blue"}));
  EXPECT_EQ(d->ListBox1->item(1)->text(), "lime");
  d->ListBox1->setCurrentRow(0);
  // Deleting takes the current row, and the later ones move up: "lime" is now the first entry in
  // both the list and the set.
  d->DelBtn->click();
  EXPECT_EQ(SetNames(), (std::vector<std::string>{"lime", "blue"}));
  ASSERT_EQ(d->ListBox1->count(), 2);
  d->ClearBtn->click();
  EXPECT_EQ(d->ListBox1->count(), 0);
  EXPECT_EQ(GlobalColorSet->count, 0);

  AddNamedColor(0x00FFFF, "yellow");
  WhenModal<TColorClipDlg>([](TColorClipDlg* dlg) {
    dlg->ListBox1->setCurrentRow(0);
    dlg->OkBtn->click();
  });
  // The argument is the answer to fall back on: Ok returns the chosen row's entry, while Cancel,
  // below, returns the argument itself.
  const ColorSetEntry chosen = ShowColorClipDialog({"mine", 5});
  EXPECT_EQ(chosen.name, "yellow");
  EXPECT_EQ(chosen.color, 0x00FFFF);
  WhenModal<TColorClipDlg>([](TColorClipDlg* dlg) { dlg->CancelBtn->click(); });
  EXPECT_EQ(ShowColorClipDialog({"mine", 5}).name, "mine");
}

TEST_F(ColorDialogs, PressOnTheClipboardSwatchTakesAColourFromTheSet) {
  AddNamedColor(0x00FFFF, "yellow");
  auto d = BuildColorDialog("c", 0, false);
  d->show();
  WhenModal<TColorClipDlg>([](TColorClipDlg* dlg) {
    dlg->ListBox1->setCurrentRow(0);
    dlg->OkBtn->click();
  });
  QTest::mouseClick(d->ClipShape, Qt::LeftButton);
  EXPECT_EQ(GetClipboardColor(), 0x00FFFF);
  EXPECT_EQ(d->ClipColorLabel->text(), "yellow");
  // The colour keeps red in its lowest byte but a Qt pixel keeps it in the highest, so yellow
  // 0x00FFFF is read back as 0xFFFF00. The mask drops the pixel's alpha.
  EXPECT_EQ(d->ClipShape->Canvas().pixel(5, 5) & 0xFFFFFF, 0xFFFF00u);
  // The choice went to the clipboard only; pasting is what brings it into the dialog's new colour.
  d->PasteBtn->click();
  EXPECT_EQ(d->newColor, 0x00FFFF);
}

TEST_F(ColorDialogs, SwatchesBlendTransparentColoursOverGrey) {
  TPaintBox box;
  box.resize(10, 8);
  // The top byte is transparency and not opacity: at 0xFF nothing of the red is left and the grey
  // ground shows alone.
  PaintColorBox(static_cast<int32_t>(0xFF0000FFu), &box, 0, 0);  // fully transparent red
  EXPECT_EQ(box.Canvas().pixel(4, 4) & 0xFFFFFF, 0xC0C0C0u);
  EXPECT_EQ(box.Canvas().pixel(0, 0) & 0xFFFFFF, 0u);  // the frame
  PaintColorRect(0x0000FF, 0, 0, &box, 0, 0, 10, 8);
  EXPECT_EQ(box.Canvas().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);  // no pen below width 1
  // This call draws over the red left by the one before, which is why the inside is still red
  // while the edge turns green.
  PaintColorRect(kNoFillColor, 0x00FF00, 1, &box, 0, 0, 10, 8);
  EXPECT_EQ(box.Canvas().pixel(0, 0) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(box.Canvas().pixel(4, 4) & 0xFFFFFF, 0xFF0000u);  // no fill: inside untouched
}
