// The line and channel attribute dialogs driven through their fields, swatches and buttons.
#include "kv/chart/ui/LineAttrDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>

#include "kv/chart/ui/LineAttrDialogs.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "tests/kv/foundation/ShippedTexts.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/RawBytes.h"

using namespace kv;

namespace {

using testsupport::WhenModal;
using testsupport::Retype;

using testsupport::SameBytes;

// Which of the first 64 columns of the sample's middle row are drawn.
std::string Columns(TPaintBox* box, QRgb background) {
  std::string s;
  const int m = box->Canvas().height() / 2;
  for (int x = 0; x < 64; ++x) s += (box->Canvas().pixel(x, m) & 0xFFFFFF) == (background & 0xFFFFFF) ? '.' : '#';
  return s;
}

// Loads the shipped texts for the tests, which compare titles, button captions and hints.
class LineDialogs : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::LoadShippedTexts(); }
  void TearDown() override { ClearInterfaceTexts(); }
};

}  // namespace

TEST_F(LineDialogs, TypedWidthAndPatternComeBackOnOkOnly) {
  // The fields are colour, width and dash pattern. A pattern of -1 has all 32 bits set, hence
  // "FFFFFFFF" in the field.
  StyledLineRec line{0x00FF00, 2, -1};
  const StyledLineRec before = line;
  WhenModal<TLineAttrDlg>([](TLineAttrDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Line attributes");
    EXPECT_EQ(d->Edit2->text(), "2");
    EXPECT_EQ(d->Edit1->text(), "FFFFFFFF");
    Retype(d->Edit2, "5");
    Retype(d->Edit1, "f0f0");
    d->CancelBtn->click();
  });
  EXPECT_FALSE(RunLineAttrDialog(line));
  EXPECT_TRUE(SameBytes(line, before));

  WhenModal<TLineAttrDlg>([](TLineAttrDlg* d) {
    // The blanks around the number are ignored. The pattern is read as hexadecimal in either case,
    // and four digits fill only the low half.
    Retype(d->Edit2, " 5 ");
    Retype(d->Edit1, "f0f0");
    d->OKBtn->click();
  });
  EXPECT_TRUE(RunLineAttrDialog(line));
  EXPECT_EQ(line.width, 5);
  EXPECT_EQ(line.dash, 0xF0F0);
  EXPECT_EQ(line.color, 0x00FF00);

  // Closing the window counts as Cancel, so the width from the previous round stays.
  WhenModal<TLineAttrDlg>([](TLineAttrDlg* d) { d->close(); });
  EXPECT_FALSE(RunLineAttrDialog(line));
  EXPECT_EQ(line.width, 5);
}

TEST_F(LineDialogs, FieldsThatHoldNoNumberKeepTheOldValueAndSaySo) {
  auto d = BuildLineAttrDialog({0, 4, 0x00FF00FF});
  // Typing goes key by key: `keys` are added to what the field holds after `start`.
  const struct {
    QLineEdit* edit;
    const char* start;
    const char* keys;
    int32_t width;
    int32_t dash;
    bool hint;
  } cases[] = {
      {d->Edit2, "4", "a", 4, 0x00FF00FF, true},
      {d->Edit2, "", "7", 7, 0x00FF00FF, false},
      {d->Edit2, "999999999", "9", 999999999, 0x00FF00FF, true},  // beyond a whole number
      {d->Edit2, "", "", 0, 0x00FF00FF, false},                    // empty is 0
      {d->Edit1, "FF00FF", "x", 0, 0x00FF00FF, true},
      {d->Edit1, "", "FFFF0000AB", 0, static_cast<int32_t>(0xFFFF0000u), false},  // the first 8 digits
      {d->Edit1, "", "", 0, 0, false},
  };
  // The rows share one dialog and build on each other: the pattern rows expect width 0 because the
  // last width row emptied that field. A row moved elsewhere would need other expected values.
  for (const auto& c : cases) {
    Retype(c.edit, c.start);
    // Each key is taken in by itself, so a valid start is stored before the bad key arrives. In
    // the third row 999999999 is kept, since one more 9 passes the 32-bit limit.
    QTest::keyClicks(c.edit, QString::fromLatin1(c.keys));
    EXPECT_EQ(d->line.width, c.width) << c.start << c.keys;
    EXPECT_EQ(d->line.dash, c.dash) << c.start << c.keys;
    // The hint goes away again as soon as the field holds a usable value.
    EXPECT_EQ(d->HintLabel->text().isEmpty(), !c.hint) << c.start << c.keys;
  }
  Retype(d->Edit2, "x");
  EXPECT_EQ(d->HintLabel->text(), "Not a number: the previous value stays");
}

TEST_F(LineDialogs, SampleIsABandDashedByThePattern) {
  auto d = BuildLineAttrDialog({0x0000FF, 6, static_cast<int32_t>(0xFFFF0000u)});
  d->show();
  // The pattern is read from its lowest bit: the 16 clear bits of 0xFFFF0000 leave columns 0 to 15
  // empty, and the set bits draw 16 to 31. The 64 columns checked hold two such rounds.
  const std::string dashed = std::string(16, '.') + std::string(16, '#');
  EXPECT_EQ(Columns(d->linebox, 0), dashed + dashed);
  const QImage& c = d->linebox->Canvas();
  const int m = c.height() / 2;
  // Column 20 lies in a drawn stretch. A width of 6 covers rows m - 3 to m + 2, so the rows just
  // outside must stay background.
  EXPECT_EQ(c.pixel(20, m - 3) & 0xFFFFFF, 0xFF0000u);  // red: the colour's low byte
  EXPECT_EQ(c.pixel(20, m + 2) & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(c.pixel(20, m - 4) & 0xFFFFFF, 0u);  // six rows high
  EXPECT_EQ(c.pixel(20, m + 3) & 0xFFFFFF, 0u);

  QTest::mouseClick(d->Shape1, Qt::LeftButton);  // white background
  EXPECT_EQ(d->linebox->Canvas().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  Retype(d->Edit2, "");  // width 0: no band
  EXPECT_EQ(Columns(d->linebox, 0xFFFFFF), std::string(64, '.'));
  // The other swatch brings the black background back.
  QTest::mouseClick(d->Shape2, Qt::LeftButton);
  EXPECT_EQ(d->linebox->Canvas().pixel(0, 0) & 0xFFFFFF, 0u);
}

TEST_F(LineDialogs, ColorButtonPicksWithTransparency) {
  auto d = BuildLineAttrDialog({0x000010, 1, -1});
  EXPECT_EQ(d->Button1->text(), "Color");
  WhenModal<TKvEColorDlg>([](TKvEColorDlg* p) {
    EXPECT_EQ(p->HeadLabel->text(), "Line color");
    EXPECT_FALSE(p->TrScroll->isHidden());
    p->TrScroll->setValue(0x20);
    p->OKBtn->click();
  });
  d->Button1->click();
  // The top byte holds the transparency, so 0x20 is put in front of the unchanged colour 0x000010.
  EXPECT_EQ(static_cast<uint32_t>(d->line.color), 0x20000010u);
}

TEST_F(LineDialogs, ChannelBoxesOpenTheLineDialogForLinesThatHaveAPattern) {
  // The first line has pattern 0 and so starts unchecked, and a click on its box opens nothing.
  // The second has a full pattern and can be edited.
  ChanelLineRec lines{{0x0000FF, 3, 0}, {0x00FF00, 2, -1}};
  const ChanelLineRec before = lines;
  WhenModal<TChanelAttrDlg>([](TChanelAttrDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Channel attributes");
    EXPECT_FALSE(d->CheckBox1->isChecked());  // no pattern: not shown
    EXPECT_TRUE(d->CheckBox2->isChecked());
    QTest::mouseClick(d->AxeBox, Qt::LeftButton);  // opens nothing
    // The answer for the inner dialog is queued before the click on PerBox, because that click
    // does not return until the inner dialog has closed.
    WhenModal<TLineAttrDlg>([](TLineAttrDlg* l) {
      Retype(l->Edit2, "0");
      l->OKBtn->click();
    });
    QTest::mouseClick(d->PerBox, Qt::LeftButton);
    EXPECT_FALSE(d->CheckBox2->isChecked());  // width 0: no longer shown
    // The channel dialog edits its own copy: Ok in the line dialog reaches `d->lines`, while the
    // caller's record waits for Ok in the outer dialog.
    EXPECT_EQ(d->lines.second.width, 0);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(RunChanelAttrDialog(lines));
  EXPECT_EQ(std::memcmp(&lines, &before, sizeof lines), 0);

  WhenModal<TChanelAttrDlg>([](TChanelAttrDlg* d) {
    WhenModal<TLineAttrDlg>([](TLineAttrDlg* l) {
      Retype(l->Edit2, "9");
      l->OKBtn->click();
    });
    QTest::mouseClick(d->PerBox, Qt::LeftButton);
    d->OKBtn->click();
  });
  EXPECT_TRUE(RunChanelAttrDialog(lines));
  // The width of 9 had to pass Ok in both dialogs to get here, and the other line keeps its 3.
  EXPECT_EQ(lines.second.width, 9);
  EXPECT_EQ(lines.first.width, 3);
}
