/*
 * Feeds command lines to the interpreter through Run and compares the text it returns, "" when the
 * command went through, with the expected error. The effect is then read back from the cells, the
 * format file, variables or hooks. Commands act on the table last opened by Open, reached as
 * CurrentTable and stored as B. Within a test the lines build on one another, so moving or
 * dropping one changes what the later ones find.
 */
#include <gtest/gtest.h>

#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/tables/TFileBufObj.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class TableCommandsTest : public qdwtest::TableEditTest {};

TEST_F(TableCommandsTest, RowAndColumnCommands) {
  Open({3, 3}, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
  EXPECT_EQ(Run("INSERT 0, 2"), "");
  EXPECT_EQ(Column(1), "A|B|C");
  // A negative count deletes: one row goes, starting at row 2, which takes B out. The zero count
  // above changes nothing.
  EXPECT_EQ(Run("INSERT -1, 2"), "");
  EXPECT_EQ(Column(1), "A|C");
  EXPECT_EQ(Run("INSERT 1"), "Wrong number of arguments");
  // A and C gain two blank rows, TRUNCATE 3 keeps the first three, and TRIMROWS then takes the
  // blank one off the end.
  EXPECT_EQ(Run("ADDROWS 2"), "");
  EXPECT_EQ(Run("TRUNCATE 3"), "");
  EXPECT_EQ(Column(1), "A|C|");
  EXPECT_EQ(Run("TRIMROWS 1, 1"), "");
  EXPECT_EQ(Column(1), "A|C");
  // The new column is 2 wide and goes in before column 1, so "A  1" becomes "  A  1".
  EXPECT_EQ(Run("INSCOL 1, 2"), "");
  EXPECT_EQ(Rows(), "  A  1|  C  3");
  EXPECT_EQ(Run("DELCOL 1, 1"), "");
  // Splitting a 3-wide column after its first character gives widths 1, 2 and 3; JOINCOL then
  // merges the first two again, back to two columns.
  EXPECT_EQ(Run("SPLITCOL 1, 1"), "");
  EXPECT_EQ(CurrentTable->format->columnCount, 3);
  EXPECT_EQ(Run("JOINCOL 1"), "");
  // The table shrinks to the block given, row 2 over both columns, so A's row is gone.
  EXPECT_EQ(Run("CUTBLOCK 2, 1, 2, 2, 1"), "");
  EXPECT_EQ(Rows(), "C  3");
  EXPECT_EQ(Run("GROUP 1, 1, 1, 2, 1, 2"), "Wrong number of arguments");
}

TEST_F(TableCommandsTest, CellsHeldRecordAndCursor) {
  Open({8, 8}, {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}, {"k", "l"}});
  EXPECT_EQ(Run("PUT (1, 1) \"x, y\""), "");
  EXPECT_EQ(Cell(1, 1), "x, y    ");
  // After "=" comes an expression, stored as its value; the dot stands for the current table.
  EXPECT_EQ(Run("PUT .(1, 2) = 1/4"), "");
  EXPECT_EQ(Cell(1, 2), "0.25    ");
  EXPECT_EQ(Run("PUT (1, 2)"), "Missing part or bad syntax: .");
  EXPECT_EQ(Run("PUT T(2, 3) 'z'"), "");
  EXPECT_EQ(GetExEl("T", 2, 3), "z   ");

  EXPECT_EQ(Run("GETREC 2"), "");
  // SETREC changes the held copy of row 2. The table gets it when the next GETREC lets the row go,
  // and GETREC 0 does that without holding another.
  EXPECT_EQ(Run("SETREC (2) \"new\""), "");
  EXPECT_EQ(Cell(2, 2), "d       ");  // nothing written before GETREC
  EXPECT_EQ(Run("GETREC 0"), "");
  EXPECT_EQ(Cell(2, 2), "new     ");
  EXPECT_EQ(CurrentTable->heldRow, 0);
  EXPECT_EQ(Run("GETREC 9"), "Bad argument");

  CurrentTable->status->currentRow = 2;
  // A negative row moves the top of the view and leaves the cursor at row 2, while a positive one
  // moves the cursor, held to the last row: 99 becomes 6.
  EXPECT_EQ(Run("ROW -5"), "");
  EXPECT_EQ(CurrentTable->status->topRow, 5);
  EXPECT_EQ(CurrentTable->status->currentRow, 2);
  EXPECT_EQ(Run("ROW 99"), "");
  EXPECT_EQ(CurrentTable->status->currentRow, 6);
  EXPECT_EQ(Run("COLUMN 2"), "");
  EXPECT_EQ(CurrentTable->status->currentColumn, 2);
}

TEST_F(TableCommandsTest, TextsWrittenWithoutFillingTheColumn) {
  Open({6, 4}, {{"abcdef", "1234"}, {"", ""}, {"12", ""}});
  EXPECT_EQ(Run("WRITE (1, 1) \"xy\""), "");
  EXPECT_EQ(Cell(1, 1), "xycdef");
  EXPECT_EQ(Run("WRITE (1, 2) \"123456789\""), "");  // cut at the record's end
  EXPECT_EQ(Cell(1, 2), "1234");
  EXPECT_EQ(Run("WRITE (2, 1) T(2, 1, 2)"), "");
  EXPECT_EQ(Cell(2, 1) + Cell(2, 2), "2    pear ");  // "2    pear" runs on into column 2
  EXPECT_EQ(Run("WRITE (2, 1) NOPE(1, 1, 1)"), "File not found: NOPE.BSF");
  // The result is one character long, so it replaces the "2" and leaves the rest of the earlier
  // text, "    p", in place.
  EXPECT_EQ(Run("WRITE (2, 1) 2*3"), "");
  EXPECT_EQ(Cell(2, 1), "6    p");
  EXPECT_EQ(Run("INWORDS 3, 1, 3, 2"), "");
  EXPECT_NE(TrimBlanks(Cell(3, 2)), "");
  EXPECT_EQ(Run("INWORDS 3, 1, 3, 2, -1"), "Bad argument");

  EXPECT_EQ(Run("TITLE (0) Stock list"), "");
  EXPECT_NE(dir.read("B.FMT").find("Stock list"), std::string::npos);
  // The other options belong to the table window: refused without it, passed on with it.
  EXPECT_EQ(Run("TITLE (3) Half done"), "Table window not available: (3) Half done");
  // Static, so that the lambda can reach it without a capture.
  static std::string option;
  Hooks().TitleOptionHook = [](int32_t k, const std::string& text) { option = std::to_string(k) + ":" + text; };
  // The option number is an expression, 1+2 giving 3, and the blanks around the text are dropped.
  EXPECT_EQ(Run("TITLE (1+2)  Half done "), "");
  EXPECT_EQ(option, "3:Half done");
  EXPECT_EQ(Run("TITLE (2)"), "");
  EXPECT_EQ(option, "2:");
  EXPECT_NE(dir.read("B.FMT").find("Stock list"), std::string::npos);

  Open({24}, {{""}});
  EXPECT_EQ(Run("PUTDATE (1, 1)"), "");
  const std::string date = TrimBlanks(Cell(1, 1));
  EXPECT_TRUE(IsValidDateText(date) && date.size() == 10) << date;
  EXPECT_EQ(Run("PUTDATE (1, 1)-+"), "");
  EXPECT_EQ(Cell(1, 1)[8], ' ');  // a two-digit year, then the weekday
  EXPECT_EQ(Run("PUTTIME (1, 1)+"), "");
  // Unlike WRITE, PUTTIME clears the rest of the cell: a weekday left from the date would make the
  // trimmed text longer than 8.
  EXPECT_EQ(TrimBlanks(Cell(1, 1)).size(), 8u);
  EXPECT_EQ(Cell(1, 1)[2], ':');
  EXPECT_NE(Run("PUTDATE (a, 1)"), "");

  Open({3, 3}, {{"A", "5"}, {"", "9"}, {"", "2"}, {"B", "1"}});
  // The variables must exist before KEYRANGE can fill them through @; NOVAR below shows the
  // refusal.
  EXPECT_EQ(Run("LO=0"), "");
  EXPECT_EQ(Run("HI=0"), "");
  // Blank key cells belong to the key above them, so A's range covers rows 1 to 3 and stops before
  // B.
  EXPECT_EQ(Run("KEYRANGE 1, 1, @LO, @HI, 1"), "");
  EXPECT_EQ(Number("LO"), 1);
  EXPECT_EQ(Number("HI"), 3);
  EXPECT_EQ(Run("KEYRANGE 1, 1, @NOVAR, @HI"), "Unknown operand: NOVAR");
}

TEST_F(TableCommandsTest, TablesFromTables) {
  Open({4, 4, 4, 4}, {{"2", "3", "", "x"}, {"4", "5", "", ""}});
  // Column 1 times column 2 goes into column 3 for rows 1 to 2: 2*3 = 6 and 4*5 = 20.
  EXPECT_EQ(Run("COLCALC 1, 2, 3, 1, 2*"), "");
  EXPECT_EQ(Column(3), "6|20");
  EXPECT_EQ(Run("LOOKUP T(1, 2, 2, 1, 2, 1, 0, 5)"), "Unknown lookup operation: 5");
  EXPECT_EQ(Run("CREATE NEWT(3, 4) My table"), "");
  EXPECT_EQ(dir.read("NEWT.FMT").find("My table") != std::string::npos, true);
  EXPECT_EQ(Run("CREATE B(3)"), "Not allowed on the table the program opened: B.BSF (OPEN B)");
  EXPECT_EQ(Run("MOVE .(1, 1, 2, 2) C2(0, 0)"), "");
  EXPECT_EQ(ColumnOf("C2", 1), "2|4");
  EXPECT_EQ(Run("SELECT . 1 OUT/-"), "");
  EXPECT_EQ(ColumnOf("OUT", 1), "2|4");
  // OUT is replaced, not added to: the two rows selected before are gone and one remains.
  EXPECT_EQ(Run("SELECT . 1 OUT"), "");
  EXPECT_EQ(ColumnOf("OUT", 1), "2");
  // Without a blank after it, the dot is read as part of a file name, not as the current table.
  EXPECT_EQ(Run("SELECT .1 OUT"), "Bad file name: .1 OUT");
  EXPECT_EQ(Run("EXTRACT OTHER X(1)"), "Unknown command or word: OTHER X(1)");
  // Row 1 holds the target column numbers: column 1 has 2 there and arrives as X's column 2,
  // column 2 has 3 and arrives as column 3. The numbering row is copied along.
  EXPECT_EQ(Run("EXTRACT . X(1)"), "");
  EXPECT_EQ(ColumnOf("X", 2), "2|4");
  EXPECT_EQ(ColumnOf("X", 3), "3|5");
}

TEST_F(TableCommandsTest, BlockCommand) {
  Open({4, 4}, {{"ab", "cd"}, {"ef", "gh"}});
  EXPECT_EQ(Run("BLOCK CASE(1, 1, 2)+"), "Bad block");
  {
    // The print sees the given block and block-only printing; the table's block comes back.
    static std::string seen;
    Hooks().PrintTableHook = [](bool blockOnly) {
      const qdFileStatusObj& b = *CurrentTable->status;
      seen = std::to_string(blockOnly) + " " + std::to_string(b.blockFirstRow) + "," + std::to_string(b.blockFirstColumn) +
             "-" + std::to_string(b.blockLastRow) + "," + std::to_string(b.blockLastColumn);
    };
    // A known value before the print, so that the check after it can tell the block was restored.
    CurrentTable->status->blockFirstRow = 0;
    EXPECT_EQ(Run("BLOCK PRINT(1, 1, 2, 2)"), "Wrong number of arguments");
    // The corner 2.4 is taken as row 2, as the hook's "2,2" shows.
    EXPECT_EQ(Run("BLOCK PRINT(1, 2, 2.4, 2, 0)"), "");
    EXPECT_EQ(seen, "1 1,2-2,2");
    EXPECT_EQ(CurrentTable->status->blockFirstRow, 0);
    Hooks().PrintTableHook = nullptr;
  }
  EXPECT_EQ(Run("BLOCK CASE(1, 1, 1, 2)"), "Missing or wrong option: +/-");
  // The sign may also stand inside the parentheses, right after the last corner.
  EXPECT_EQ(Run("BLOCK CASE(1, 1, 1, 2+)"), "");
  EXPECT_EQ(Column(1), "AB|ef");
  EXPECT_EQ(Run("BLOCK CASE(2, 1, 2, 2-)"), "");
  EXPECT_EQ(Run("BLOCK FILL(2, 2, 2, 2) zz"), "");
  EXPECT_EQ(Column(2), "CD|zz");
  EXPECT_EQ(Run("BLOCK COPY(1, 1, 1, 1)"), "Sub-word not allowed here: \"COPY\"");
  EXPECT_EQ(Run("BLOCK SORT(1, 1, 2, 2)"), "Wrong number of arguments SORT(1, 1, 2, 2)");
  // Descending by column 1 puts "ef" before "AB", and whole rows move.
  EXPECT_EQ(Run("BSORT(1, 1, 2, 2, 1) -"), "");  // the one-word form
  EXPECT_EQ(Column(1), "ef|AB");
  EXPECT_EQ(Run("BLOCK CLEAN(1, 1, 2, 2) x"), "Missing or wrong option: +/-/0/./,/_s");
  EXPECT_EQ(Run("BLOCK PROTECT(1, 1, 2, 2)+"), "");
  // Protection does not stop block commands: this fill and the two functions after it still change
  // the cells. ABS(7) MOD 4 gives the 3 in both rows.
  EXPECT_EQ(Run("BLOCK FILL(1, 2, 2, 2) 7"), "");
  EXPECT_EQ(Run("BLOCK ABS(1, 2, 2, 2) MOD 4"), "");  // each cell ABS(cell) MOD 4
  EXPECT_EQ(Column(2), "3|3");
  EXPECT_EQ(Run("BLOCK LENSTR$(1, 1, 1, 1)"), "");  // the cell handed over as a text
  EXPECT_EQ(Column(1), "2|AB");
  EXPECT_NE(dir.read("B.FMT").find('k'), std::string::npos);
  EXPECT_EQ(ProtectedRectCount(*CurrentTable->format), 1);
  // The same corners with a minus take the rectangle out again, so the count falls from 1 to 0.
  EXPECT_EQ(Run("BLOCK PROTECT(1, 1, 2, 2)-"), "");
  EXPECT_EQ(ProtectedRectCount(*CurrentTable->format), 0);
}

}  // namespace
