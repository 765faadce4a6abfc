/*
 * Checks the locator, a small map of a table on which a click moves the grid view.
 * ComputeLocatorScales fits rows and characters into the box, OpenLocatorState remembers the
 * current view, and ChooseLocatorPosition turns a click into a row and column and calls
 * MoveGridViewHook. LocatorStrokes lists the rectangles to paint. The hook is replaced by one that
 * records positions, so no grid is needed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qdw/foundation/dialogs/LocatorMap.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/foundation/TableTestFixture.h"

using namespace qdw;

namespace {

std::vector<std::pair<int, int>> origins;

class LocatorTest : public qdwtest::TableTest {
 protected:
  BaseFileObj table;
  void SetUp() override {
    TableTest::SetUp();
    // The stroke tests compare against SavedState.colours, so the palette has to be in a known
    // state.
    ResetColours();
    origins.clear();
    Hooks().MoveGridViewHook = [](int row, int column) { origins.emplace_back(row, column); };
  }
  void TearDown() override {
    Hooks().MoveGridViewHook = nullptr;
    CloseTableFile(table);
    TableTest::TearDown();
  }
  // A table of `rows` rows with columns of the given widths.
  void Open(int rows, const std::vector<int>& widths) {
    WriteTable("T", widths, std::vector<std::string>(static_cast<size_t>(rows), "x"));
    OpenTableFile(table, "T.BSF");
    ASSERT_FALSE(IsErrorPending()) << Errors();
  }
};

int CountStrokes(const std::vector<LocatorStroke>& s, uint32_t colour) {
  int n = 0;
  for (const auto& x : s) n += x.colour == colour;
  return n;
}

}  // namespace

TEST(LocatorScales, SmallAndLongTables) {
  LocatorState s;
  // Five spare rows and characters are added: 150 pixels / (10 + 5) = 10 per character, and (1 +
  // 5) x 10 = 60 high.
  ComputeLocatorScales(s, 1, 10, 0, 0);  // before the proportion step
  EXPECT_DOUBLE_EQ(s.rowScale, 10);
  EXPECT_EQ(s.boxWidth, 150);
  EXPECT_EQ(s.boxHeight, 60);
  // Cells 16 high and 8 wide double the row scale to 20, so the height becomes 6 x 20 = 120.
  ComputeLocatorScales(s, 1, 10, 16, 8);
  EXPECT_DOUBLE_EQ(s.rowScale, 20);
  EXPECT_EQ(s.boxWidth, 150);
  EXPECT_EQ(s.boxHeight, 120);

  // Now the rows set the limit: 10005 of them share 150 pixels. The width does not shrink in
  // proportion but stops at 80.
  ComputeLocatorScales(s, 10000, 50, 8, 8);
  EXPECT_DOUBLE_EQ(s.rowScale, 150.0 / 10005);
  EXPECT_DOUBLE_EQ(s.charScale, 80.0 / 55);
  EXPECT_EQ(s.boxWidth, 80);
  EXPECT_EQ(s.boxHeight, 150);

  ComputeLocatorScales(s, 0, 2000, 16, 8);  // an empty table keeps at least 20 pixels
  EXPECT_EQ(s.boxHeight, 40);
  // Adding the five spare rows to this count would already exceed 32 bits.
  ComputeLocatorScales(s, 2147483647, 1, 16, 8);  // no overflow on the largest count
  EXPECT_GT(s.boxHeight, 0);
}

TEST(LocatorPlacement, TheDialogStaysOnTheScreen) {
  int32_t left = 0, top = 0;
  // The dialog's bottom-right corner goes to the given point: 1000 - 170 = 830 and 700 - 200 =
  // 500.
  PlaceLocator(170, 200, 1000, 700, 1280, 1024, left, top);
  EXPECT_EQ(left, 830);
  EXPECT_EQ(top, 500);
  PlaceLocator(170, 200, 50, 60, 1280, 1024, left, top);  // near the top-left corner
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 0);
  PlaceLocator(170, 200, 1500, 1100, 1280, 1024, left, top);  // past the bottom-right corner
  EXPECT_EQ(left, 1280 - 170);
  EXPECT_EQ(top, 1024 - 200);
}

TEST_F(LocatorTest, ClicksChooseTheCentreOfTheNewView) {
  Open(100, {10, 20, 30});
  table.status->topRow = 7;
  table.status->leftColumn = 2;
  OpenLocatorState(Locator, table, 10, 20, 8, 8);
  EXPECT_EQ(Locator.savedTopRow, 7);
  EXPECT_EQ(Locator.savedLeftColumn, 2);
  // -1 marks that nothing has been chosen yet, since row 0 is a valid choice.
  EXPECT_EQ(Locator.chosenRow, -1);
  EXPECT_EQ(LayoutLocator(Locator).dialogWidth, Locator.boxWidth + 20);

  // The centre would lie before the start of the table, so the choice is held at row 0 and column
  // 1.
  ChooseLocatorPosition(Locator, 0, 0);
  EXPECT_EQ(Locator.chosenRow, 0);
  EXPECT_EQ(Locator.chosenColumn, 1);
  ChooseLocatorPosition(Locator, Locator.boxWidth, Locator.boxHeight);  // far right and down
  EXPECT_EQ(Locator.chosenRow, 100);
  EXPECT_EQ(Locator.chosenColumn, 3);
  // Character 25 (centre 35 less half of 20 visible) lies in the second column.
  ChooseLocatorPosition(Locator, 35 * Locator.charScale, (40 + 5) * Locator.rowScale);
  EXPECT_EQ(Locator.chosenRow, 40);
  EXPECT_EQ(Locator.chosenColumn, 2);
  // Each click moves the grid at once, without waiting for the dialog to close.
  EXPECT_EQ(origins, (std::vector<std::pair<int, int>>{{0, 1}, {100, 3}, {40, 2}}));
  // Locator is shared between tests, while the table it was opened on ends with this one.
  Locator = LocatorState{};
}

TEST_F(LocatorTest, TheMapShowsTheBlockOnlyWhenOneIsSet) {
  Open(100, {10, 20, 30});
  OpenLocatorState(Locator, table, 10, 20, 8, 8);
  const uint32_t block = SavedState.colours[7];
  EXPECT_EQ(CountStrokes(LocatorStrokes(Locator), block), 0);

  table.status->blockFirstRow = table.status->blockLastRow = 50;
  table.status->blockFirstColumn = table.status->blockLastColumn = 2;
  const auto strokes = LocatorStrokes(Locator);
  ASSERT_EQ(CountStrokes(strokes, block), 1);
  // Even a block of one cell must keep some width and height after scaling, or it would not be
  // visible.
  for (const auto& s : strokes) {
    EXPECT_LT(s.rect.left, s.rect.right);
    EXPECT_LT(s.rect.top, s.rect.bottom);
  }
  // Table, block, saved view, two column lines, current column, current-row lines.
  EXPECT_FALSE(strokes[0].xorMode);
  // The 105 is 100 rows plus five spare; 85.7 is rounded up to 86.
  EXPECT_EQ(strokes[0].rect.right, 86);  // 60 characters x 150 / 105
  // Drawn in XOR mode over background colour 6, the 6 cancels out and colour 1 appears. Drawing
  // the same stroke again restores the background.
  EXPECT_EQ(strokes[2].colour, SavedState.colours[1] ^ SavedState.colours[6]);
  EXPECT_EQ(strokes.back().colour, SavedState.colours[8] ^ SavedState.colours[6]);

  ChooseLocatorPosition(Locator, 10, 10);
  // Once a position is chosen, the last stroke changes from colour 8 to colour 2.
  EXPECT_EQ(LocatorStrokes(Locator).back().colour, SavedState.colours[2] ^ SavedState.colours[6]);
  Locator = LocatorState{};
}
