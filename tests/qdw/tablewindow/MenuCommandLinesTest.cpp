/*
 * Pins down the exact text that menu choices and dialog answers turn into, how table files are
 * swapped on disk, and the arithmetic of colour brightness. Most checks hand fixed values to a
 * function and compare the string it returns. The swap test needs real table files, which the
 * fixture's folder supplies; the colour test needs no fixture.
 */
#include "qdw/tablewindow/MenuCommandLines.h"

#include <gtest/gtest.h>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/ColourModel.h"
#include "qdw/tablewindow/TableFileSwap.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

class MenuCommandLinesTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    CreateFoundationStacks();
    SetWorkingFolder(dir.path());
    SetupLanguageFiles();
    ClearErrorState();  // the editor menus are not needed here
    // The errors are cleared just before this, so the assertion below speaks for the word tables
    // alone.
    LoadWordTables();
    ASSERT_FALSE(IsErrorPending());
  }
  void TearDown() override {
    ClearErrorState();
    TableWindowTest::TearDown();
  }
};

TEST_F(MenuCommandLinesTest, BlockItemsComposeTheirLines) {
  qdFileStatusObj s;
  // The block spans rows 2 to 5 and columns 3 to 4, with the current cell at row 7, column 1. MOVE
  // carries the distance from the block's first cell: 7-2 and 1-3 give (5,-2). Item 403 names the
  // row after the current one, 8, where 402 names 7.
  s.blockFirstRow = 2, s.blockFirstColumn = 3, s.blockLastRow = 5, s.blockLastColumn = 4;
  s.currentRow = 7, s.currentColumn = 1;
  const struct {
    int32_t tag;
    const char* line;
  } cases[] = {
      {402, "COLUMNOPS(0,2,5,7,3,4)"},       {403, "COLUMNOPS(1,2,5,8,3,4)"},
      {404, "MOVE (2,3,5,4) (5,-2)"},        {409, "BLOCK REPEAT (2,3,5,4)+"},
      {410, "BLOCK REPEAT (2,3,5,4)-"},      {412, "COLUMNOPS (3,2,5,1)+"},
      {415, "BLOCK SORT (2,3,5,4,1,0,0)+"}, {418, "BLOCK SORT (2,3,5,4,1,0,0)<"},
      {420, "BLOCK SORT (2,3,5,4,1,0,0)\\"}, {423, "BLOCK TRANSPOSE (2,3,5,4)"},
      {424, "BLOCK CLEAN (2,3,5,4)-"},       {445, "BLOCK CODEPAGE (2,3,5,4)-"},
      {1432, "BLOCK SIN (2,3,5,4)"},         {1443, "BLOCK RND (2,3,5,4)"},
      {414, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeBlockItemLine(c.tag, s), c.line) << c.tag;
}

TEST_F(MenuCommandLinesTest, AnswersOfTheItemDialogsAreRead) {
  std::string function, tail;
  EXPECT_TRUE(SplitBlockFunctionText("&abs ", function, tail));
  EXPECT_EQ(function, "ABS");
  EXPECT_TRUE(SplitBlockFunctionText("*2", function, tail));
  EXPECT_EQ(function, "");
  EXPECT_EQ(tail, "*2");
  EXPECT_FALSE(SplitBlockFunctionText("x&y", function, tail));

  EXPECT_EQ(ExchangeFileArgument("OUT.TXT", 2, 1), "_T__D_OUT.TXT");
  EXPECT_EQ(ExchangeFileArgument("OUT.TXT", 0, 0), "OUT.TXT");

  // Row and column carry over from call to call. A missing part or a zero keeps the present value,
  // so 0,3 leaves row 12, and larger numbers are cut to the limits 50 and 5.
  int32_t row = 4, column = 2;
  EXPECT_TRUE(ParseGoToCell("12", 50, 5, row, column));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 2);
  EXPECT_TRUE(ParseGoToCell("0,3", 50, 5, row, column));
  EXPECT_EQ(row, 12);
  EXPECT_EQ(column, 3);
  EXPECT_TRUE(ParseGoToCell("99999,9", 50, 5, row, column));
  EXPECT_EQ(row, 50);
  EXPECT_EQ(column, 5);
  EXPECT_FALSE(ParseGoToCell("x", 50, 5, row, column));

  std::string name, flags;
  SplitSelectionTarget("NEW-&", name, flags);
  EXPECT_EQ(name + flags, "NEW.BSF-&");
  // The flags come back in a fixed order, not as typed: /&- returns as -&/.
  SplitSelectionTarget("out/&-", name, flags);
  EXPECT_EQ(name + flags, "out.BSF-&/");

  EXPECT_EQ(FormatGroupArguments(2, 5, 3, 0), "2,0,0,0");
  EXPECT_EQ(FormatGroupArguments(2, 3, 5, 1), "2,3,5,1");
  int32_t lead = 1, from = 2, to = 3, cut = 1;
  // Numbers left out keep what the variables held: 7 and 8 replace lead and from, while to and cut
  // stay 3 and 1.
  ParseGroupArguments(" 7, 8", lead, from, to, cut);
  EXPECT_EQ((std::vector<int32_t>{lead, from, to, cut}), (std::vector<int32_t>{7, 8, 3, 1}));

  Operation23Settings op{1, 1, 2, 3, 1, 9, 'm'};
  EXPECT_EQ(FormatOperation23Command(op), "colcalc (1,2,3,1,9) m");
  EXPECT_EQ(LeadingNumber(" -12ab"), -12);
  EXPECT_EQ(LeadingNumber("ab"), 0);
}

TEST_F(MenuCommandLinesTest, SearchLineCarriesTheOptions) {
  TableSearchSettings s;
  s.searchText = "pear";
  s.replaceText = "plum";
  s.options[0] = 2, s.options[1] = 2, s.options[2] = 1, s.options[3] = 0;
  EXPECT_EQ(ComposeSearchLine(s, false, false), "FIND(pear, &U-, &C+, &F-, &D-)");
  s.options[0] = 3, s.options[1] = 1, s.options[2] = 0, s.options[3] = 1;
  EXPECT_EQ(ComposeSearchLine(s, true, true), "REPLACE(pear, &S-, &Rplum)");
  // Only the local s was filled in here, so composing a line must also store the settings.
  EXPECT_EQ(LoadTableSearch().replaceText, "plum");
}

TEST_F(MenuCommandLinesTest, ReplacedTableKeepsItsFilesWhenTheNewOnesCannotMoveIn) {
  WriteTable("T", {3}, {"old"});
  WriteTable("N", {4}, {"new"});
  EXPECT_FALSE(ReplaceTableFiles("T.BSF", "MISSING.BSF"));
  ClearErrorState();
  EXPECT_EQ(dir.read("T.BSF"), "   old");
  EXPECT_EQ(dir.read("T.FMT"), "3\r\n");
  EXPECT_FALSE(IsFilePresent("T.BSF.old"));
  EXPECT_TRUE(ReplaceTableFiles("T.BSF", "N.BSF"));
  // The file starts with a blank record as wide as a row: four blanks, then the cell filled up to
  // four.
  EXPECT_EQ(dir.read("T.BSF"), "    new ");
  EXPECT_EQ(dir.read("T.FMT"), "4\r\n");
  EXPECT_FALSE(IsFilePresent("N.BSF") || IsFilePresent("T.BSF.old") || IsFilePresent("T.FMT.old"));
}

}  // namespace

namespace {

TEST(ColourModelTest, BrightnessMovesAllChannelsUpToTheBrightestLevel) {
  const BrightnessBase red = NoteBrightnessBase(MakeColour(255, 0, 0));
  EXPECT_EQ(red.range, 0);
  EXPECT_EQ(ColourAtLevel(red, 40), MakeColour(255, 0, 0));
  // The brightest channel sets the room left, 255-200=55, and adding 55 to each channel gives 255,
  // 155, 55. Pure red has no room, so level 40 changes nothing.
  const BrightnessBase b = NoteBrightnessBase(MakeColour(200, 100, 0));
  EXPECT_EQ(b.level, 0);
  EXPECT_EQ(b.range, 55);
  EXPECT_EQ(ColourAtLevel(b, b.range), MakeColour(255, 155, 55));
  EXPECT_EQ(ClampColourValue(-1), 0u);
  EXPECT_EQ(ClampColourValue(int64_t{1} << 40), 0xFFFFFFu);
}

}  // namespace
