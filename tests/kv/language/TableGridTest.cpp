// The table grid without its window: options, layout, keys, the mouse and the rows it
// reads.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/dialogs/TableGrid.h"
#include "kv/language/dialogs/TableSettings.h"
#include "kv/language/elements/KvVarType.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/kv/language/BigBase.h"

namespace kvtest {
namespace {

using namespace kv;

// Drives a table grid through its functions alone, on base files written to a temporary folder.
// Bind turns an option text into settings, binds the grid to a base and lays it out in a box of
// given size; keys, mouse and scrolling then act on that grid. The current cell and the first
// shown row live in the status of the base, the areas and the read counter in the grid. A test
// that binds a second time releases the grid first, and TearDown releases the last one.
class TableGridTest : public BaseTest {
 protected:
  void TearDown() override {
    // This also runs after a test that never bound the grid, and it comes before the base fixture
    // takes down its own state.
    ReleaseTableGrid(grid);
    BaseTest::TearDown();
  }
  // A grid of 8-pixel characters and 16-pixel rows in a box of w x h.
  void Bind(const std::string& name, const std::string& options, int32_t w, int32_t h) {
    TableSettings s;
    ParseTableSettings(s, options);
    ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
    ASSERT_TRUE(BindTableGrid(grid, dir.file(name), s)) << CurrentError.text;
    // The box must be known before the layout, which works out areas and shown rows from it: a
    // height of 176 gives ten rows of 16 and the status line.
    grid.boxWidth = w;
    grid.boxHeight = h;
    LayoutTableGrid(grid);
  }
  // The key is a copy, so what the grid does to it is lost here; tests that look at the key
  // afterwards pass their own variable. The two true flags leave Left and Right to the grid, and
  // shift 4 is Ctrl.
  bool Key(int32_t key, int32_t shift = 0) { return TableGridKeyDown(grid, key, shift, true, true); }
  int32_t Row() const { return grid.base.status->currentRow; }
  int32_t Column() const { return grid.base.status->currentColumn; }
  int32_t FirstRow() const { return grid.base.status->firstShownRow; }
  // What a paint reads: every shown row once.
  void Paint() {
    for (int32_t r = FirstRow(); r <= grid.lastRow; ++r) GridRowRecord(grid, r);
  }
  Rows Numbered(int n) {
    Rows rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"r" + std::to_string(i), std::to_string(i)});
    return rows;
  }
  TableGrid grid;
};

TEST_F(TableGridTest, OptionsFillTheSettingsUntilABadValue) {
  TableSettings s;
  // The parentheses are optional, names are read in either case and the unknown NOSUCH is skipped
  // without an error. 16777215 is 255 in all three colour parts.
  ParseTableSettings(s, "(HASHBAR:1, FONTSIZE:12, c_textback:16777215, NOSUCH:4, search:abc)");
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(s.header, 1);
  EXPECT_EQ(s.fontSize, 12);
  EXPECT_EQ(s.textBack, RgbValue(255, 255, 255));
  EXPECT_EQ(s.search, "ABC");
  TableSettings t;
  ParseTableSettings(t, "HASVBAR:1, FONTSIZE:big, HASHBAR:1");
  EXPECT_EQ(CurrentError.text, GetErrorMessage(62) + " BIG");
  EXPECT_EQ(t.rowNumbers, 1);
  EXPECT_EQ(t.fontSize, 0);
  EXPECT_EQ(t.header, 0) << "options after the bad one are not read";
}

TEST_F(TableGridTest, AMillionRowsScrollReadingOnlyTheRowsOnView) {
  const int32_t rows = 1000000;
  WriteNumberedBase(dir.file("BIG"), rows);
  Bind("BIG", "HASVSCROLL:1, HASHBAR:1", 300, 400);
  EXPECT_FALSE(grid.vBarArea.empty()) << "too many rows to fit: the bar stays";
  const int32_t shown = grid.shownRows;
  ASSERT_GT(shown, 5);
  Paint();
  EXPECT_TRUE(Key(34, 4));  // Ctrl+Page Down: the last page
  EXPECT_EQ(Row(), rows);
  // With 20 rows shown, for example, the last page would begin at row 999981.
  EXPECT_EQ(FirstRow(), rows - shown + 1);
  Paint();
  EXPECT_TRUE(ScrollTableGrid(grid, 1, 500000));
  Paint();
  // Three paints of separate pages read one record per shown row, so neither the key nor the
  // scrolling read records of its own.
  EXPECT_EQ(grid.recordReads, 3 * shown);
  EXPECT_EQ(TrimText(GridCellText(grid, GridRowRecord(grid, 500000), 1)), "500000");
  // The text is row:column/rows:columns. The cell is still in the last row, as scrolling moves the
  // view and not the cell.
  EXPECT_EQ(TableGridStatusText(grid), "1000000:1/1000000:2");
}

TEST_F(TableGridTest, KeysMoveTheCellAndEnterAppendsRows) {
  WriteBase("FIVE", {6, 4}, Numbered(5));
  Bind("FIVE", "EDITROWS:1", 400, 10 * 16 + 16);  // ten row places and the status line
  // These are places for rows, not rows: the base has only five.
  EXPECT_EQ(grid.shownRows, 10);
  for (int i = 0; i < 4; ++i) Key(40);
  EXPECT_EQ(Row(), 5);
  EXPECT_FALSE(Key(40)) << "Down at the last row stays";
  EXPECT_EQ(Row(), 5);
  Key(13);
  EXPECT_EQ(Column(), 2);
  // Enter goes to the right, and from the last column of the last row it appends a row, because
  // EDITROWS is on, and moves to its first column.
  Key(13);
  EXPECT_EQ(Row(), 6);
  EXPECT_EQ(Column(), 1);
  EXPECT_EQ(grid.base.rowCount, 6);
  Key(33);
  EXPECT_EQ(Row(), 1);
  Key(35);
  EXPECT_EQ(Column(), 2);
  Key(36);
  EXPECT_EQ(Column(), 1);
  int32_t other = 65;
  EXPECT_FALSE(TableGridKeyDown(grid, other, 0, true, true));
  EXPECT_EQ(other, 65) << "keys the grid does not use stay with the editor";
  // The caret inside the text keeps Left and Right in the editor.
  Key(39);
  int32_t left = 37;
  EXPECT_FALSE(TableGridKeyDown(grid, left, 0, false, false));
  EXPECT_EQ(Column(), 2);
}

TEST_F(TableGridTest, LockedRowAndHeaderAreDroppedWhenAllRowsFit) {
  WriteBase("MANY", {6, 4}, Numbered(40));
  Bind("MANY", "LR:3, HASHBAR:1, HASVSCROLL:1", 400, 200);
  // Forty rows do not fit into 200 pixels, so the locked row stays on top, the header comes below
  // it and the data starts two row heights down.
  EXPECT_EQ(grid.base.status->lockedRow, 3);
  EXPECT_EQ(grid.lockedRowArea.top, 0);
  EXPECT_EQ(grid.headerArea.top, grid.rowHeight);
  EXPECT_EQ(grid.dataArea.top, 2 * grid.rowHeight);
  EXPECT_EQ(GridCellArea(grid, 1, 1).top, grid.dataArea.top);
  ReleaseTableGrid(grid);
  WriteBase("FEW", {6, 4}, Numbered(4));
  Bind("FEW", "LR:3, HASHBAR:1, HASVSCROLL:1", 400, 200);
  // Four rows fit, so the locked row is reset to 0 and the bar gets no area. The data still starts
  // one row height down.
  EXPECT_EQ(grid.base.status->lockedRow, 0);
  EXPECT_TRUE(grid.vBarArea.empty());
  EXPECT_EQ(grid.dataArea.top, grid.rowHeight);
}

TEST_F(TableGridTest, MouseAndSearchPickTheCurrentCell) {
  WriteBase("MANY", {6, 4}, Numbered(100));
  KvVarType table;
  InitVarTable(table, 10, "T");
  TypedValue v;
  SetValueText(v, "r40");
  AddVariable(table, "WHERE", v);
  CurrentVarTable = &table;
  Bind("MANY", "SEARCH:@where", 400, 10 * 16 + 16);
  // The table is a local variable and is freed next, so the global pointer must let go of it
  // first; the search value was needed only during Bind.
  CurrentVarTable = nullptr;
  DoneVarTable(table);
  EXPECT_EQ(Row(), 40);
  // Ten rows are shown, so 40 - 5 = 35 is the first.
  EXPECT_EQ(FirstRow(), 35) << "centred on the found row";
  // The point lies 55 pixels into the data, past the 48 of the six-character first column and 6
  // more, and 33 pixels down, in the third shown row: 35 + 2 = 37.
  EXPECT_TRUE(TableGridMouseDown(grid, 1, grid.dataArea.left + 6 * 8 + 2 * 3 + 1, grid.dataArea.top + 2 * 16 + 1));
  EXPECT_EQ(Row(), 37);
  EXPECT_EQ(Column(), 2);
  EXPECT_FALSE(TableGridMouseDown(grid, 1, 399, 1000)) << "outside the data";
}

TEST_F(TableGridTest, ALinkedCellOpensTheNomenclatureDialogWithItsText) {
  LoadBuiltCommandWords();
  WriteBase("MANY", {6, 4}, Numbered(20));
  // Links: base, column, first row, last row, text; the newest matching one wins.
  WriteBase("LINKS", {6, 2, 3, 3, 12},
            {{"MANY", "2", "0", "0", "CITIES"}, {"MANY", "2", "5", "9", "T;COUNTRIES"}, {"MANY", "x", "1", "1", "BAD"}});
  dir.write("NOMENC.DLG", "REM\r\n");
  // Static, so that the lambda can write to it without a capture; it is cleared below because it
  // outlives a run of the test.
  static std::string asked;
  asked.clear();
  // Only the nomenclature dialog is answered here; other lines go on to LoadDialogForm.
  LineExecutorHook = [](std::string_view line, bool& ok, std::string& result) {
    if (line.rfind("NOMENC.DLG", 0) != 0) return LoadDialogForm(line, ok, result);
    asked = line;
    ok = true;
    result = "chosen";
  };
  bool ok = false;
  std::string result;
  LoadDialogForm("OPTIONS LINKLIST ('" + dir.file("LINKS") + "')", ok, result);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  const std::string cwd = std::filesystem::current_path().string();
  // The dialog is named without a folder, so the current folder has to be the one holding
  // NOMENC.DLG.
  std::filesystem::current_path(dir.path());
  Bind("MANY", "", 400, 10 * 16 + 16);
  EXPECT_EQ(TableGridStatusText(grid), "1:1/20:2");
  Key(39, 4);
  // The link with rows 0 to 0 holds for the whole column, so it already matches row 1.
  EXPECT_EQ(TableGridStatusText(grid), "1:2/20:2 *CITIES");
  int32_t f11 = 122;
  TableGridKeyDown(grid, f11, 0, true, true);
  EXPECT_EQ(asked, "NOMENC.DLG 'CITIES', '1'");
  EXPECT_EQ(TrimText(ReadBaseCell(grid.base, 1, 2)), "1") << "read-only: the choice is not written";
  ReleaseTableGrid(grid);
  // Row 6 matches both the link for the whole column and the later one for rows 5 to 9, and the
  // later one wins.
  Bind("MANY", "READONLY:0, CR:6, CC:2", 400, 10 * 16 + 16);
  EXPECT_EQ(TableGridStatusText(grid), "6:2/20:2 *T;COUNTRIES");
  f11 = 122;
  TableGridKeyDown(grid, f11, 0, true, true);
  // Of the link text "T;COUNTRIES" only the part after the semicolon goes to the dialog, followed
  // by the text of the cell.
  EXPECT_EQ(asked, "NOMENC.DLG 'COUNTRIES', '6'");
  // The answer "chosen" is cut to the four characters of the column.
  EXPECT_EQ(TrimText(ReadBaseCell(grid.base, 6, 2)), "chos");
  std::filesystem::current_path(cwd);
  ResetDialogForms();
}

}  // namespace
}  // namespace kvtest
