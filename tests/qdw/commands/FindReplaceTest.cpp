#include <gtest/gtest.h>

#include "qdw/commands/BlockSearch.h"
#include "qdw/foundation/language/CommandServices.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

// T: 1 apple 2.5 / 2 pear -3 / 3 it's x / 40 plum 1e3, widths 5, 8, 4.
class FindReplaceTest : public qdwtest::BlockTableTest {
 protected:
  static qdFileStatusObj& Status() { return *CurrentTable->status; }
  static void Cursor(int row, int column) { Status().currentRow = row, Status().currentColumn = column; }
  static std::string CursorText() {
    return std::to_string(Status().currentRow) + "," + std::to_string(Status().currentColumn);
  }
  void TearDown() override {
    TableSearchState = SearchState{};
    TableSearch = SearchOptions{};
    qdwtest::BlockTableTest::TearDown();
  }
};

TEST_F(FindReplaceTest, FindMovesTheCursor) {
  struct Case {
    int row, column;
    const char* line;
    const char* cursor;  // after the line; unchanged when nothing was found
  };
  const Case cases[] = {
      {1, 1, "FIND pear", "2,2"},
      {1, 1, "FIND PEAR", "2,2"},
      {1, 1, "FIND (PEAR, &F-)", "1,1"},
      {1, 3, "FIND 2", "2,1"},  // from the last cell of a row on to the next row
      {2, 2, "FIND pear", "2,2"},  // the cursor cell itself is not searched
      {4, 3, "FIND 1", "4,3"},
      {3, 2, "FIND (pear, &D-)", "2,2"},
      {1, 2, "FIND (pl, &D-)", "1,2"},  // backward never looks below the cursor row
      {4, 3, "FIND (1, &D-)", "1,1"},
      {3, 1, "FIND (it, &C+)", "3,1"},
      {1, 3, "FIND (e, &C+)", "4,3"},
      {4, 3, "FIND (5, &C+, &D-)", "1,3"},
      {4, 3, "FIND (apple, &U-)", "1,2"},  // from the start of the range
      {1, 1, "FIND (1, &U-, &D-)", "4,3"},  // from the end of the range
      {1, 1, "FIND (pear, &C, &D+)", "2,2"},  // a letter without a sign changes nothing
  };
  for (const Case& c : cases) {
    Cursor(c.row, c.column);
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(CursorText(), c.cursor) << c.line;
  }
}

TEST_F(FindReplaceTest, FindInTheMarkedBlock) {
  Status().blockFirstRow = 3, Status().blockLastRow = 4;
  Status().blockFirstColumn = 2, Status().blockLastColumn = 3;
  Cursor(1, 1);
  ASSERT_EQ(Run("FIND (p, &S-)"), "");
  EXPECT_EQ(CursorText(), "4,2");
  Cursor(1, 1);
  ASSERT_EQ(Run("FIND (apple, &S-)"), "");
  EXPECT_EQ(CursorText(), "1,1");
  EXPECT_EQ(Status().blockFirstRow, 3);
}

TEST_F(FindReplaceTest, OptionErrors) {
  EXPECT_EQ(Run("FIND (x, &Q+)"), "Bad search option: &Q+");
  EXPECT_EQ(Run("FIND (x, &C*)"), "Missing part or bad syntax: +/- \"&C*\"");
  EXPECT_EQ(Run("FIND x,%1,2"), "");
  EXPECT_EQ(Run("FIND ,%1,2"), "Empty search text");
  EXPECT_EQ(Run("FIND x,%1,2,junk"), "Unknown command or word: x,%1,2,junk");
  EXPECT_EQ(Run("FIND &NOPE,x,%1,1"), "File not found: NOPE.BSF");
  EXPECT_EQ(Run("FIND &T%1"), "Missing part or bad syntax: \",\"");
  EXPECT_EQ(Run("FIND @1+1"), "Text expected: 1+1");
}

TEST_F(FindReplaceTest, RangeFormSearchesFromTheCursorRowAndRestoresTheBlock) {
  Status().blockFirstRow = 1, Status().blockLastRow = 1;
  Status().blockFirstColumn = 1, Status().blockLastColumn = 1;
  Cursor(2, 1);
  ASSERT_EQ(Run("FIND p,%2,2"), "");
  EXPECT_EQ(CursorText(), "2,2");
  Cursor(3, 1);
  ASSERT_EQ(Run("FIND apple,%2,2"), "");
  EXPECT_EQ(CursorText(), "3,1");
  // The search text from a cell.
  Cursor(1, 1);
  ASSERT_EQ(Run("FIND @2,2,%2,3"), "");
  EXPECT_EQ(CursorText(), "2,2");
  EXPECT_EQ(Status().blockLastRow, 1);
  EXPECT_EQ(Status().blockLastColumn, 1);
}

TEST_F(FindReplaceTest, ReplaceCountsOrReplaces) {
  Cursor(1, 1);
  // Without a replacement only counts; the count goes into the cell named after INTO.
  ASSERT_EQ(Run("REPLACE (p) INTO(4,3)"), "");
  EXPECT_EQ(Column(2), "apple|pear|it's|plum");
  EXPECT_EQ(Column(3), "2.5|-3|x|3");  // apple counts once
  Cursor(1, 1);
  ASSERT_EQ(Run("REPLACE (p,&Rb) INTO(3,3)"), "");
  EXPECT_EQ(Column(2), "abple|bear|it's|blum");
  EXPECT_EQ(Column(3), "2.5|-3|3|3");
  Cursor(1, 1);
  ASSERT_EQ(Run("REPLACE (BEAR, &F-, &R X)"), "");
  EXPECT_EQ(Column(2), "abple|bear|it's|blum");
  Cursor(1, 1);
  ASSERT_EQ(Run("REPLACE it's,%2,2,&Rits"), "");
  EXPECT_EQ(Column(2), "abple|bear|its|blum");
  EXPECT_EQ(TableSearchState.hook, nullptr);  // the hook before the command is back
}

// A replacement that would make a cell longer than its column cuts nothing: that cell
// keeps what it had, the cells that hold their new text get it, and the command ends by
// naming the first cell kept, the text it would have held and how many more were kept.
TEST_F(FindReplaceTest, AReplacementWiderThanItsColumnKeepsTheCellAndIsSaid) {
  Open({8, 4}, {{"", "x"}, {"the cat", "y"}, {"cat", "z"}, {"big cat", "v"}, {"my cat", "w"}});
  Cursor(1, 1);
  EXPECT_EQ(Run("REPLACE (cat, &Rtiger)"), ReadMessageText(301) + " B.BSF(2, 1) = the tiger (+1)");
  EXPECT_EQ(Column(1), "|the cat|tiger|big cat|my tiger");
  EXPECT_EQ(TableSearch.hitCount, 4);
  Cursor(1, 1);
  EXPECT_EQ(Run("REPLACE (cat, &Rdog)"), "");
  EXPECT_EQ(Column(1), "|the dog|tiger|big dog|my tiger");
}

TEST_F(FindReplaceTest, BackwardReplaceLandsWhereTheTextIs) {
  Open({8, 4}, {{"  pear", "x"}, {"a pear", "y"}});
  Cursor(2, 2);
  ASSERT_EQ(Run("REPLACE (pear, &D-, &Rfig)"), "");
  EXPECT_EQ(Column(1), "  fig|a fig");
}

TEST_F(FindReplaceTest, BackwardSearchChecksTheRangeToo) {
  int32_t row = 2, column = 1;
  EXPECT_EQ(SearchTableBackward("p", row, column, 1, 2, 1, 9), 0);
  EXPECT_EQ(TakeRunError(), "Bad block");
  row = 9, column = 1;
  EXPECT_EQ(SearchTableForward("p", row, column, 1, 9, 1, 3), 0);
  EXPECT_EQ(TakeRunError(), "Bad block");
  // An empty text ends before anything is read, even without a table.
  BaseFileObj* kept = CurrentTable;
  CurrentTable = nullptr;
  row = 1, column = 1;
  EXPECT_EQ(SearchTableForward(" ", row, column, 1, 4, 1, 3), 0);
  EXPECT_EQ(TakeRunError(), "");
  CurrentTable = kept;
}

TEST_F(FindReplaceTest, KeyFindInASortedColumn) {
  Open({3}, {{"B"}, {"D"}, {"F"}});
  struct Case {
    const char* line;
    int row;
  };
  const Case cases[] = {
      {"KEYFIND D,%1,1", 2}, {"KEYFIND E,%1,1", 1}, {"KEYFIND E,%1,2", 3}, {"KEYFIND G,%1,2", 4},
      {"KEYFIND A,%1,2", 1}, {"KEYFIND F,%1,2,1,2", 3}, {"KEYFIND @'D',%1,2", 2}, {"KEYFIND @3,1,%1,2", 3},
  };
  for (const Case& c : cases) {
    Cursor(1, 1);
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(Status().currentRow, c.row) << c.line;
  }
  EXPECT_EQ(Run("KEYFIND D,%1,-2"), "code not supported");
  EXPECT_EQ(Run("KEYFIND D,1,1"), "Missing part or bad syntax: %");
  EXPECT_EQ(Run("KEYFIND ,%1,1"), "Empty search text");
  EXPECT_EQ(Run("KEYFIND D,%1,1,1,3,9"), "Unknown command or word: D,%1,1,1,3,9");
}

TEST_F(FindReplaceTest, SortedKeyPositions) {
  Open({3}, {{"B"}, {"D"}, {"F"}});
  struct Case {
    const char* key;
    int found, position;
  };
  const Case cases[] = {{"D", 1, 2}, {"E", 0, 3}, {"G", 0, 4}, {"A", 0, 1}, {"B ", 1, 1}, {"F", 1, 3}};
  for (const Case& c : cases) {
    int32_t position = 0, found = 0;
    FindSortedKey(c.key, position, found, 1, 1, 3);
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_EQ(position, c.position) << c.key;
  }
  // An empty range still reads its first row: from the end of the table that is error 34.
  Cursor(1, 1);
  EXPECT_EQ(Run("KEYFIND F,%1,2,3,2"), "");
  EXPECT_EQ(Status().currentRow, 3);
  EXPECT_EQ(Run("KEYFIND A,%1,2,3,2"), "");
  EXPECT_EQ(Status().currentRow, 3);  // the key sorts before row 3: it belongs there
  const std::string error = Run("KEYFIND F,%1,2,4,3");
  EXPECT_EQ(error.rfind(ReadMessageText(34), 0), 0u) << error;
  EXPECT_NE(error.find("\"" + CurrentTable->dataFileName + "\""), std::string::npos) << error;
}

TEST_F(FindReplaceTest, LocateFindsTheNextRowHoldingTheText) {
  Cursor(1, 1);
  ASSERT_EQ(Run("LOCATE 'PLUM'"), "");
  EXPECT_EQ(Status().currentRow, 4);
  ASSERT_EQ(Run("LOCATE 'apple'"), "");
  EXPECT_EQ(Status().currentRow, 4);  // on the last row nothing is searched
  Cursor(1, 1);
  ASSERT_EQ(Run("LOCATE '40   pl'"), "");
  EXPECT_EQ(Status().currentRow, 4);
  EXPECT_EQ(Run("LOCATE 5"), "Text expected: 5");
}

TEST_F(FindReplaceTest, ColumnSearchesAndKeyRuns) {
  Open({3, 4}, {{"A", "5"}, {"B", "7"}, {"B", "2"}, {"B", "9"}, {"C", "1"}, {"", "3"}, {"", "4"}, {"D", ""}});
  TableSearch.option[2] = 2;
  EXPECT_EQ(FindInColumn("B", 1, 1, 1), 2);
  EXPECT_EQ(FindInColumn("b", 1, 1, 1), 0);
  EXPECT_EQ(FindInColumn("B", 3, 1, 1), 3);
  EXPECT_EQ(FindInColumn("B", 3, 1, -1), 0);
  EXPECT_EQ(FindInColumn("B", 9, 1, 1), 0);
  EXPECT_EQ(TakeRunError(), "Bad block");
  double a = 0, b = 0;
  KeyRunRange(1, 3, a, 0, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 4);
  KeyRunRange(1, 3, a, 2, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 9);
  KeyRunRange(1, 3, a, 3, b);
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  KeyRunRange(1, 5, a, 1, b);  // a key row followed by rows with blank keys
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 7);
  KeyRunRange(1, 9, a, 0, b);
  EXPECT_EQ(TakeRunError(), "Cell outside the table");
}

}  // namespace
