#include "qdw/tablewindow/PrintLayout.h"

#include <gtest/gtest.h>

#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

TEST(PrintSummaryTest, ShowsPageLengthFontPortAndThrow) {
  struct Case {
    int32_t length, font, destination;
    uint8_t stop, throwPage;
    const char* summary;
  } cases[] = {
      {60, 0, 0, 1, 0, "60"},          {72, 1, 1, 1, 1, "72/C/LPT2/P"}, {72, 2, 3, 1, 0, "72/G/LPT3"},
      {99, 0, 2, 1, 0, "99"},          {99, 0, 0, 0, 0, "0"},           {5, 1, 0, 0, 1, "0/C/P"},
  };
  for (const Case& c : cases) {
    TextPrintSettings s;
    s.pageLength = c.length, s.font = c.font, s.destination = c.destination;
    s.stopAtEveryPage = c.stop, s.throwPage = c.throwPage;
    EXPECT_EQ(PrintOptionSummary(s), c.summary);
  }
}

TEST(PrintSummaryTest, ResetDefaultsDifferFromTheSavedStateOnes) {
  SavedState = SavedStateData{};
  EXPECT_EQ(LoadTextPrintSettings().delimiterStyle, 0);
  SetPrintDefaults();
  const TextPrintSettings s = LoadTextPrintSettings();
  EXPECT_EQ(s.delimiterStyle, 2);
  EXPECT_EQ(s.driverCommand, "Print_Driver.bat");
  EXPECT_EQ(s.characterTable, "Print_Characters.bsf");
  EXPECT_EQ(PrintOptionSummary(s), "60");
  for (int style = 0; style <= 6; ++style) EXPECT_EQ(BorderLineKind(style), style == 5 ? 1 : style == 6 ? 2 : 0);
}

TEST(PageLayoutTest, PagesSplitTheRows) {
  EXPECT_EQ(PageCount(1, 120, 60), 2);
  EXPECT_EQ(PageCount(1, 121, 60), 3);
  const PageRange last = PageRows(1, 121, 60, 3);
  EXPECT_EQ(last.firstRow, 121);
  EXPECT_EQ(last.lastRow, 121);
  EXPECT_EQ(PageCount(100, 150, 60), 1);
  EXPECT_EQ(PageRows(100, 150, 60, 1).lastRow, 150);
  EXPECT_EQ(PageCount(1, 0, 60), 0);
}

TEST(PageLayoutTest, PreviewSizesAndScaleSwap) {
  // A 300-dpi printer page that matches the paper.
  const double ppm = 300 / 25.4;
  PageMetrics a4 = ComputePageMetrics(0, false, 201 * ppm, 287 * ppm, 96, 12);
  EXPECT_EQ(a4.previewWidth, 231);
  EXPECT_EQ(a4.previewHeight, 330);
  EXPECT_NEAR(a4.printerDpi, 300, 1e-9);
  PageMetrics tractor = ComputePageMetrics(1, false, 350 * ppm, 287 * ppm, 96, 12);
  EXPECT_EQ(tractor.previewWidth, 330);
  EXPECT_EQ(tractor.previewHeight, 271);
  // Landscape with a page whose ratio differs by more than 2.5 %: the factors swap.
  PageMetrics odd = ComputePageMetrics(0, true, 287 * ppm, 201 * ppm * 1.1, 96, 12);
  EXPECT_NEAR(odd.pixelsPerMmH, ppm * 1.1, 1e-9);
  EXPECT_NEAR(odd.pixelsPerMmV, ppm, 1e-9);
  // An unknown kind (a damaged saved state) is laid out as A4 instead of ending the program.
  PaperSize p;
  EXPECT_FALSE(PaperForKind(2, p));
  EXPECT_EQ(p.width, 201);
  EXPECT_EQ(ComputePageMetrics(7, false, 201 * ppm, 287 * ppm, 96, 12).previewWidth, 231);
}

TEST(PageLayoutTest, PaperItemsMapToRealKinds) {
  PaperSize p;
  for (int i = 0; i < kPaperItemCount; ++i) {
    EXPECT_TRUE(PaperForKind(PaperKindForItem(i), p)) << i;
    EXPECT_EQ(PaperItemForKind(PaperKindForItem(i)), i);
  }
  EXPECT_EQ(PaperKindForItem(2), 3);
  EXPECT_EQ(PaperKindForItem(-1), 0);
  EXPECT_EQ(PaperItemForKind(2), 0);
}

TEST(PageLayoutTest, RoundingGoesToEvenAndFlagsFollowTheMode) {
  EXPECT_EQ(RoundEven(2.5), 2);
  EXPECT_EQ(RoundEven(3.5), 4);
  EXPECT_EQ(RoundEven(-0.5), 0);
  uint8_t f = 0;
  const int32_t modes[] = {0, 0, 1, 3, 2, 3, 0};
  const uint8_t after[] = {1, 0, 1, 1, 0, 0, 1};
  for (size_t i = 0; i < std::size(modes); ++i) {
    SetFlagByMode(f, modes[i]);
    EXPECT_EQ(f, after[i]) << i;
  }
}

// ---- Text print into a file ------------------------------------------------------------

class TextPrintTest : public qdwtest::CommandMachineTest {
 protected:
  TextPrintSettings s;
  void SetUp() override {
    CommandMachineTest::SetUp();
    s.stopAtEveryPage = 0;
    s.convertLetters = 0;
    s.destination = 2;
    s.delimiterStyle = 2;
  }
  std::string Print() {
    auto sink = MakeFileTextPrintSink(TextPrintFileName(*CurrentTable), s.throwPage);
    PrintCurrentTableTo(*sink, s, "!", nullptr);
    return dir.read("T.PRN");
  }
};

TEST_F(TextPrintTest, WritesOneLinePerRowWithTheDelimiter) {
  EXPECT_EQ(TextPrintFileName(*CurrentTable), "T.PRN");
  EXPECT_EQ(Print(),
            "|1    |apple   |2.5 |\r\n|2    |pear    |-3  |\r\n|3    |it's    |x   |\r\n|40   |plum    |1e3 |\r\n");
  EXPECT_FALSE(IsErrorPending());
  s.delimiterStyle = 0;  // as in the table: the grid's delimiter
  s.throwPage = 1;
  EXPECT_EQ(Print().substr(0, 23), "!1    !apple   !2.5 !\r\n");
  EXPECT_EQ(Print().back(), '\f');
  s.delimiterStyle = 4;
  EXPECT_EQ(Print().substr(0, 19), "1    apple   2.5 \r\n");
}

TEST_F(TextPrintTest, BlockOnlyNeedsABlockAndBorderLinesFrameIt) {
  s.blockOnly = 1;
  Print();
  EXPECT_TRUE(IsErrorPending());
  EXPECT_EQ(ErrorTextAt(0).rfind(ReadMessageText(7), 0), 0u) << ErrorTextAt(0);
  ClearErrorState();
  CurrentTable->status->blockFirstRow = 2, CurrentTable->status->blockLastRow = 3;
  CurrentTable->status->blockFirstColumn = 2, CurrentTable->status->blockLastColumn = 2;
  s.delimiterStyle = 6;
  const std::string out = Print();
  EXPECT_EQ(out, "\xE3========+\r\n\xA2pear    \xA2\r\n\xA2it's    \xA2\r\nL========+\r\n");
}

TEST_F(TextPrintTest, APageNotConfirmedStopsThePrint) {
  s.stopAtEveryPage = 1;
  s.pageLength = 2;
  auto sink = MakeFileTextPrintSink("T.PRN", false);
  PrintCurrentTableTo(*sink, s, "", [] { return false; });
  EXPECT_TRUE(IsErrorPending());
  EXPECT_EQ(dir.read("T.PRN"), "|1    |apple   |2.5 |\r\n|2    |pear    |-3  |\r\n");
  ClearErrorState();
  PopCurrentTable();
  PopCurrentTable();
  auto none = MakeFileTextPrintSink("X.PRN", false);
  PrintCurrentTableTo(*none, s, "", nullptr);
  EXPECT_TRUE(IsErrorPending());  // no current table: error 6
}

}  // namespace
