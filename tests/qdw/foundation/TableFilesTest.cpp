/*
 * Checks tables as pairs of files: a text format file with column widths, titles, name, value and
 * protected rectangles, and a data file of fixed-length records whose first record is a header and
 * not a row. Formats are read, written, built from widths and edited by column, within limits of
 * 250 bytes a column, 180 columns and 2000 bytes a record. On top of that come opening, cell
 * access, clamping and the stack of current tables. Failures leave numbered messages in a shared
 * error state, so tests that provoke several clear it in between; a pending error makes an open
 * fail.
 */
#include <gtest/gtest.h>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/foundation/TableTestFixture.h"

using namespace qdw;
using qdwtest::TableTest;

namespace {

// Frees the rectangles when a test ends, also when an ASSERT leaves it early.
struct Format {
  BaseFormatObj f;
  ~Format() { FreeFormatRects(f); }
};

// Cuts one column's title out of the title record, which is laid out like a data record. Columns
// count from 1.
std::string Title(const BaseFormatObj& f, int column) {
  const ColumnEntry& c = f.columns[static_cast<size_t>(column)];
  return std::string(f.titleRecord.data() + c.offset, c.width);
}

// An owned list of column widths. The constructor also takes an empty list, which the limit tests
// use to push widths one by one.
struct Widths {
  IArrayObj a;
  explicit Widths(std::initializer_list<int> ws) {
    IArrayObjInit(a, 200);
    for (int w : ws) IArrayObjPush(a, w);
  }
  ~Widths() { IArrayObjDone(a); }
};

}  // namespace

TEST_F(TableTest, FormatLinesGiveColumnsTitlesRectanglesNameAndValue) {
  // Mixes CR LF, a lone CR and a lone LF as line ends. The bare "k" line adds no rectangle, and 23
  // more columns of width 2 follow the name and value lines.
  std::string fmt = "12 Name\r\n 7\r\n5\r\n3 A title longer than the width\rk 2, 3, 4,5\nk\r\nN: Customers \r\nW :v\r\n";
  for (int i = 5; i <= 27; ++i) fmt += "2\r\n";
  dir.write("T.FMT", fmt + "\x1a");
  Format x;
  // Asked for by the data file's name in lower case; the extension is exchanged and T.FMT is found
  // whatever the case.
  ReadFormatFile(x.f, "t.bsf");
  ASSERT_EQ(Errors(), "");
  EXPECT_EQ(x.f.columnCount, 27);
  EXPECT_EQ(x.f.recordSize, 12 + 7 + 5 + 3 + 23 * 2);
  EXPECT_EQ(x.f.columns[3].offset, 19);
  // The entry after the last column has width 0.
  EXPECT_EQ(x.f.columns[28].width, 0);
  EXPECT_EQ(Title(x.f, 1), "    Name    ");
  // A column without a title gets its number and letter, centred in the width. Columns 26 and 27
  // are 2 bytes wide and show the number alone.
  EXPECT_EQ(Title(x.f, 2), "  2B   ");
  EXPECT_EQ(Title(x.f, 3), " 3C  ");
  EXPECT_EQ(Title(x.f, 4), "A t");
  EXPECT_EQ(Title(x.f, 26), "26");
  EXPECT_EQ(Title(x.f, 27), "27");
  // A colon right after the N is dropped together with the blanks around the name. In the W line a
  // blank comes first, so there the colon belongs to the value.
  EXPECT_EQ(x.f.name, "Customers");
  EXPECT_EQ(x.f.value, ":v");
  ASSERT_EQ(ProtectedRectCount(x.f), 1);
  // The four numbers are first row, first column, last row and last column, and both corners
  // belong to the rectangle.
  EXPECT_TRUE(IsCellProtected(x.f, 2, 3));
  EXPECT_TRUE(IsCellProtected(x.f, 4, 5));
  EXPECT_FALSE(IsCellProtected(x.f, 5, 5));
  EXPECT_FALSE(IsCellProtected(x.f, 2, 2));
}

TEST_F(TableTest, NameAndValueLinesAreCut) {
  dir.write("T.FMT", "3\r\nn" + std::string(200, 'x') + "\r\nw12345678901234\r\n");
  Format x;
  ReadFormatFile(x.f, "T.FMT");
  EXPECT_EQ(x.f.name, std::string(150, 'x'));
  EXPECT_EQ(x.f.value, "1234567890");
}

TEST_F(TableTest, BadFormatsAreRefusedWithError2) {
  std::string many;
  for (int i = 0; i < 181; ++i) many += "1\r\n";
  // Nine columns of 250 bytes make 2250, so each width is allowed and only the record is too long.
  std::string long2000;
  for (int i = 0; i < 9; ++i) long2000 += "250\r\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {{"only a name", "NTable\r\n"},
               {"empty file", ""},
               {"unknown line", "5\r\nX\r\n"},
               {"width 0", "0\r\n"},
               {"width not a number", "5x\r\n"},
               {"negative width", "-5\r\n"},
               {"width 251", "251\r\n"},
               {"181 columns", many},
               {"record over 2000 bytes", long2000}};
  for (const auto& c : cases) {
    ClearErrorState();
    dir.write("T.FMT", c.text);
    // The data file exists, so the refusal to open the table below can only come from its format.
    dir.write("T.BSF", std::string(10, ' '));
    Format x;
    ReadFormatFile(x.f, "T.BSF");
    EXPECT_EQ(Errors(), "M2 T.FMT\n") << c.what;
    EXPECT_EQ(x.f.rects, nullptr) << c.what;
    ClearErrorState();
    BaseFileObj t;
    OpenTableFile(t, "T.BSF");
    EXPECT_FALSE(t.open) << c.what;
    EXPECT_EQ(t.format, nullptr) << c.what;
  }
}

TEST_F(TableTest, WritingAFormatKeepsTitlesAndWritesRectanglesWithoutBlanks) {
  dir.write("T.FMT", "10 Client name\r\n25\r\n8  Sum \r\nk 1, 2 ,5,3\r\nN Customers\r\n");
  Format x;
  ReadFormatFile(x.f, "T.FMT");
  WriteFormatFile(x.f, "out.bsf");
  ASSERT_EQ(Errors(), "");
  // Column 2 has a made-up title in memory but is written as a bare width. Written out, it would
  // become a real title and no longer follow the column's number.
  EXPECT_EQ(dir.read("out.FMT"), "10 Client name\r\n25\r\n8 Sum\r\nk1,2,5,3\r\nNCustomers\r\n");
  Format y;
  ReadFormatFile(y.f, "OUT.FMT");
  EXPECT_EQ(y.f.titleRecord, x.f.titleRecord);
  EXPECT_TRUE(SameTableFormat(x.f, y.f));
}

TEST_F(TableTest, ANameThatBeginsWithAColonSurvivesARewrite) {
  dir.write("T.FMT", "3\r\nN::x\r\n");
  Format x, y;
  ReadFormatFile(x.f, "T.FMT");
  // The first colon is the separator and the second belongs to the name. The writer has to keep
  // them apart, because "N:x" would read back as "x".
  EXPECT_EQ(x.f.name, ":x");
  WriteFormatFile(x.f, "U");
  ReadFormatFile(y.f, "U.FMT");
  EXPECT_EQ(y.f.name, ":x");
}

// Found by fuzzing: a value cut to 10 characters ended in a blank, which the rewrite lost.
TEST_F(TableTest, CutNamesAndValuesReadBackTheSameAfterARewrite) {
  // An octal escape takes at most three digits, so "\00010" is a zero byte followed by the
  // characters 1 and 0.
  static constexpr char kFound[] = "12\nWv \377\377~\375\247\342\231 \00010 Na\r\nN";
  // The explicit size keeps the zero byte, at which a plain C string would end. The name is 149
  // letters and a blank within its 150 characters, so its cut also falls right after a blank.
  const std::string text = std::string(kFound, sizeof kFound - 1) + std::string(149, 'n') + " tail";
  Format x, y;
  ReadFormatText(x.f, text, "T.FMT");
  ASSERT_EQ(Errors(), "");
  EXPECT_EQ(x.f.value, "v \377\377~\375\247\342\231");
  EXPECT_EQ(x.f.name, std::string(149, 'n'));
  ReadFormatText(y.f, FormatFileText(x.f), "U.FMT");
  EXPECT_EQ(y.f.value, x.f.value);
  EXPECT_EQ(y.f.name, x.f.name);
}

// The error names the format file as the disk would, and why the system refused it.
TEST_F(TableTest, WritingAFormatIntoAMissingFolderPostsError26) {
  Format x;
  Widths w{4};
  BuildFormatFromWidths(x.f, w.a, "");
  WriteFormatFile(x.f, "nofolder\\t.bsf");
  EXPECT_EQ(Errors(), "M26 nofolder/t.FMT (No such file or directory)\n");
}

TEST_F(TableTest, CreatedTableHasOneBlankRow) {
  BaseFileObj t;
  Widths w{10, 25, 8};
  CreateTableFile(t, "new", "People", w.a);
  ASSERT_EQ(Errors(), "");
  EXPECT_FALSE(t.open);
  // The files get the name as it was given.
  EXPECT_EQ(dir.read("new.BSF"), std::string(86, ' '));
  EXPECT_EQ(dir.read("new.FMT"), "10\r\n25\r\n8\r\nNPeople\r\n");
  OpenTableFile(t, "NEW.BSF");
  ASSERT_TRUE(t.open);
  EXPECT_EQ(t.rowCount, 1);
  EXPECT_EQ(t.dataFileName, "NEW.BSF");
  EXPECT_EQ(GetTableCell(t, 1, 2), std::string(25, ' '));
  EXPECT_EQ(std::string(t.heldRecord.data(), 43), std::string(43, ' '));
  CloseTableFile(t);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TableTest, CreatingWithWidthsOutsideTheLimitsWritesNothing) {
  // No column at all, a width below and one above the limits, and eight columns of 250 plus one of
  // 1, which make 2001 bytes.
  for (auto* w : {new Widths{}, new Widths{0}, new Widths{251}, new Widths{250, 250, 250, 250, 250, 250, 250, 250, 1}}) {
    ClearErrorState();
    BaseFileObj t;
    CreateTableFile(t, "bad", "Bad", w->a);
    EXPECT_EQ(Errors(), "M2 Bad\n");
    EXPECT_FALSE(IsFilePresent("BAD.FMT"));
    EXPECT_FALSE(IsFilePresent("BAD.BSF"));
    delete w;
  }
}

TEST_F(TableTest, OpenRefusesWrongNamesAndBrokenRecordFiles) {
  WriteTable("T", {3}, {"abc"});
  const struct {
    const char* name;
    std::string error;
  } cases[] = {{"T", "M1 T\n"}, {"T.FMT", "M3 T.FMT\n"}, {"missing.bsf", "M1 missing.bsf\n"}};
  // A name without its extension counts as absent, while one with the wrong extension gets a
  // message of its own.
  for (const auto& c : cases) {
    ClearErrorState();
    BaseFileObj t;
    OpenTableFile(t, c.name);
    EXPECT_EQ(Errors(), c.error) << c.name;
    EXPECT_FALSE(t.open);
  }
  // Without its header record a file is no table.
  for (const std::string bytes : {"", "ab"}) {
    ClearErrorState();
    dir.write("T.BSF", bytes);
    BaseFileObj t;
    OpenTableFile(t, "t.bsf");
    EXPECT_EQ(Errors(), "M31 t.bsf\n") << bytes.size();
    EXPECT_FALSE(t.open);
    EXPECT_EQ(t.format, nullptr);
  }
}

TEST_F(TableTest, OpenWhileAnErrorIsPendingFails) {
  WriteTable("T", {3}, {"abc"});
  ReportErrorText("earlier");
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  EXPECT_FALSE(t.open);
  EXPECT_EQ(Errors(), "earlier\n");
}

TEST_F(TableTest, FieldsArePaddedOrCutAndNeighboursUntouched) {
  WriteTable("T", {3, 5, 2}, {"abc12345xy"});
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  char rec[kRecordBufferSize];
  ASSERT_TRUE(ReadTableRecord(t, 1, rec));
  EXPECT_EQ(GetRecordField(t, rec, 2), "12345");
  // Column 2 covers bytes 3 to 7 of the record. Longer text is cut to 5 characters and shorter
  // text is filled with blanks, so no old characters remain.
  PutRecordField(t, rec, 2, "toolongtext");
  EXPECT_EQ(std::string(rec, 10), "abctooloxy");
  PutRecordField(t, rec, 2, "z");
  EXPECT_EQ(std::string(rec, 10), "abcz    xy");
  // A column outside 1 to 3 is ignored when writing and reads as empty.
  for (int column : {0, 4, -1}) {
    PutRecordField(t, rec, column, "QQQQQQQQQQQQ");
    EXPECT_EQ(GetRecordField(t, rec, column), "");
  }
  EXPECT_EQ(std::string(rec, 10), "abcz    xy");
}

TEST_F(TableTest, CellsGoThroughWholeRecords) {
  WriteTable("T", {3, 5, 2}, {"abc12345xy", "def67890zw"});
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  ASSERT_EQ(t.rowCount, 2);
  // Changes one field inside its record: row 2 starts at byte 20, after the header and row 1, and
  // its other columns keep their bytes.
  PutTableCell(t, 2, 2, "NEW");
  EXPECT_EQ(GetTableCell(t, 2, 2), "NEW  ");
  EXPECT_EQ(GetTableCell(t, 1, 1), "abc");
  EXPECT_EQ(dir.read("T.BSF"), std::string(10, ' ') + "abc12345xydefNEW  zw");
  ASSERT_EQ(Errors(), "");
  // A row past the end is a read error and writes nothing.
  PutTableCell(t, 5, 1, "zzz");
  EXPECT_EQ(Errors(), "M34\n");
  EXPECT_EQ(dir.read("T.BSF").size(), 30u);
  CloseTableFile(t);
}

TEST_F(TableTest, BoundsAndClamping) {
  WriteTable("T", {3, 5, 2}, {"a", "b", "c", "d"});
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  EXPECT_TRUE(IsCellInTable(t, 4, 3));
  EXPECT_FALSE(IsCellInTable(t, 5, 3));
  EXPECT_FALSE(IsCellInTable(t, 1, 0));
  EXPECT_TRUE(IsBlockInTable(t, 1, 1, 4, 3));
  // The last row lies before the first, so this is no block although both rows exist.
  EXPECT_FALSE(IsBlockInTable(t, 2, 1, 1, 3));
  EXPECT_TRUE(IsRowRangeValid(t, 2, 4));
  EXPECT_FALSE(IsRowRangeValid(t, 0, 4));
  EXPECT_TRUE(IsColumnRangeValid(*t.format, 3, 3));
  EXPECT_FALSE(IsColumnRangeValid(*t.format, 3, 4));
  EXPECT_FALSE(IsBlockSet(t));
  qdFileStatusObj& s = *t.status;
  s.topRow = 9;
  s.leftColumn = -2;
  s.currentRow = 0;
  s.currentColumn = 7;
  s.blockFirstRow = 2;
  s.blockLastRow = 90;
  s.blockFirstColumn = 1;
  s.blockLastColumn = 9;
  EXPECT_TRUE(IsBlockSet(t));
  ClampFileStatus(t);
  // With 4 rows and 3 columns, values too high come down to the last one (9 to 4, 7 to 3, 90 to 4)
  // and values below 1 go up to 1.
  EXPECT_EQ((std::vector<int>{s.topRow, s.leftColumn, s.currentRow, s.currentColumn, s.blockLastRow, s.blockLastColumn}),
            (std::vector<int>{4, 1, 1, 3, 4, 3}));
  CloseTableFile(t);
}

TEST_F(TableTest, ColumnEditsMoveTitlesAndDropRectangles) {
  dir.write("T.FMT", "4 Aa\r\n6 Bb\r\n3\r\nk1,1,2,2\r\n");
  Format x;
  ReadFormatFile(x.f, "T.FMT");
  // Widths 4, 6, 3 become 4, 5, 6, 3, which moves the old column 2 from offset 4 to 9. Its title
  // goes with it, while the untitled last column is numbered anew as 4D.
  InsertFormatColumn(x.f, 2, 5);
  ASSERT_EQ(Errors(), "");
  EXPECT_EQ(ProtectedRectCount(x.f), 0);
  EXPECT_EQ(x.f.columnCount, 4);
  EXPECT_EQ(x.f.recordSize, 18);
  EXPECT_EQ(x.f.columns[3].offset, 9);
  EXPECT_EQ(x.f.columns[5].offset, 18);
  EXPECT_EQ(Title(x.f, 2), " 2B  ");
  EXPECT_EQ(Title(x.f, 3), "  Bb  ");
  EXPECT_EQ(Title(x.f, 4), "4D ");
  DeleteFormatColumns(x.f, 1, 2);
  EXPECT_EQ(x.f.columnCount, 2);
  EXPECT_EQ(x.f.recordSize, 9);
  EXPECT_EQ(x.f.columns[2].offset, 6);
  EXPECT_EQ(Title(x.f, 1), "  Bb  ");
  // Splits the 6-byte column into 2 and 4, so the record length and the offsets after it stay the
  // same. Splitting and merging also write the format under the given name.
  SplitFormatColumn(x.f, 1, 2, "S.BSF");
  EXPECT_EQ(x.f.recordSize, 9);
  EXPECT_EQ((std::vector<int>{x.f.columns[1].width, x.f.columns[2].width, x.f.columns[2].offset, x.f.columns[3].offset}),
            (std::vector<int>{2, 4, 2, 6}));
  EXPECT_EQ(dir.read("S.FMT"), "2 Bb\r\n4\r\n3\r\n");
  MergeFormatColumns(x.f, 2, "S.BSF");
  EXPECT_EQ(dir.read("S.FMT"), "2 Bb\r\n7\r\n");
  EXPECT_EQ(Errors(), "");
}

TEST_F(TableTest, ColumnEditsRefuseWhatBreaksTheLimits) {
  Format x;
  Widths w{200, 200, 1};
  BuildFormatFromWidths(x.f, w.a, "");
  // The cases share one format of 401 bytes, so a refused edit must leave it unchanged for the
  // next. An insert of 1600 is reported by its record length, 401 + 1600 = 2001, although it is
  // also wider than a column may be.
  const struct {
    const char* what;
    void (*edit)(BaseFormatObj&);
    const char* error;
  } cases[] = {
      {"merge beyond 250", [](BaseFormatObj& f) { MergeFormatColumns(f, 1, "X"); }, "M42 1\n"},
      {"merge the last column", [](BaseFormatObj& f) { MergeFormatColumns(f, 3, "X"); }, "M42 3\n"},
      {"split into nothing", [](BaseFormatObj& f) { SplitFormatColumn(f, 3, 1, "X"); }, "M42 1\n"},
      {"insert too wide", [](BaseFormatObj& f) { InsertFormatColumn(f, 1, 251); }, "M17 251\n"},
      {"insert past 2000", [](BaseFormatObj& f) { InsertFormatColumn(f, 1, 1600); }, "M16 2001\n"},
      {"insert far right", [](BaseFormatObj& f) { InsertFormatColumn(f, 5, 1); }, "M30 5\n"},
      {"delete all", [](BaseFormatObj& f) { DeleteFormatColumns(f, 1, 3); }, "M18\n"},
      {"delete past the end", [](BaseFormatObj& f) { DeleteFormatColumns(f, 2, 4); }, "M30 2 4\n"},
  };
  for (const auto& c : cases) {
    ClearErrorState();
    c.edit(x.f);
    EXPECT_EQ(Errors(), c.error) << c.what;
    EXPECT_EQ(x.f.columnCount, 3) << c.what;
    EXPECT_EQ(x.f.recordSize, 401) << c.what;
  }
  EXPECT_FALSE(IsFilePresent("X.FMT"));
  Widths full{};
  // Fills the format to the limit of 180 columns. At 180 bytes the record has ample room, so only
  // the column count can refuse the insert.
  for (int i = 0; i < 180; ++i) IArrayObjPush(full.a, 1);
  BuildFormatFromWidths(x.f, full.a, "");
  ClearErrorState();
  InsertFormatColumn(x.f, 1, 1);
  EXPECT_EQ(Errors(), "M15\n");
  EXPECT_EQ(x.f.columnCount, 180);
}

TEST_F(TableTest, CopyAndCompareFormats) {
  Format a, b;
  Widths w1{3, 4}, w2{3, 5};
  BuildFormatFromWidths(a.f, w1.a, "A");
  AddProtectedRect(a.f, ProtectedRect{1, 1, 1, 1});
  a.f.value = "v";
  CopyFormat(b.f, a.f);
  // The copy takes the columns and the name but not the rectangles or the value, and the
  // comparison still finds the two formats the same.
  EXPECT_TRUE(SameTableFormat(a.f, b.f));
  EXPECT_EQ(b.f.name, "A");
  EXPECT_EQ(ProtectedRectCount(b.f), 0);
  EXPECT_EQ(b.f.value, "");
  BuildFormatFromWidths(b.f, w2.a, "B");
  EXPECT_FALSE(SameTableFormat(a.f, b.f));
  EXPECT_EQ(Title(b.f, 2), " 2B  ");
}

TEST_F(TableTest, RewriteEmptyKeepsTheFormatAndLeavesTwoBlankRecords) {
  dir.write("T.FMT", "3 Code\r\n2\r\nk1,1,1,1\r\n");
  dir.write("T.BSF", std::string(5, ' ') + "abcde" + "fghij");
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  // Lengthens the record from 5 to 9 bytes in memory only, while the files on disk keep the old
  // layout. It also drops the rectangle, which is why the k line is gone below.
  InsertFormatColumn(*t.format, 3, 4);
  t.file.Close();
  RewriteTableEmpty(t);
  EXPECT_EQ(RecordedIoError, 0);
  EXPECT_TRUE(t.open);
  EXPECT_EQ(dir.read("T.FMT"), "3 Code\r\n2\r\n4\r\n");
  // Header and one row of 9 blanks each; the two old rows are not carried over.
  EXPECT_EQ(dir.read("T.BSF"), std::string(18, ' '));
  CloseTableFile(t);
  EXPECT_EQ(Errors(), "");
}

TEST_F(TableTest, PushAndPopTheCurrentTable) {
  WriteTable("A", {2}, {"a1"});
  WriteTable("B", {2}, {"b1"});
  // With nothing pushed this does nothing and posts no error.
  PopCurrentTable();
  EXPECT_EQ(CurrentTable, nullptr);
  PushCurrentTable("A.BSF");
  PushCurrentTable("B.BSF");
  ASSERT_NE(CurrentTable, nullptr);
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
  // The depth counts the tables beneath the current one, so two pushes give 1.
  EXPECT_EQ(TableStackDepth(), 1);
  // A failed push leaves the previous table current and the stack as it was.
  PushCurrentTable("C.BSF");
  EXPECT_EQ(Errors(), "M1 C.BSF\n");
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
  EXPECT_EQ(TableStackDepth(), 1);
  ClearErrorState();
  PopCurrentTable();
  EXPECT_EQ(CurrentTable->dataFileName, "A.BSF");
  EXPECT_TRUE(CurrentTable->open);
  PopCurrentTable();
  EXPECT_EQ(CurrentTable, nullptr);
}

TEST_F(TableTest, TheStackHoldsAHundredTablesAndRefusesMore) {
  WriteTable("A", {2}, {"a1"});
  // The first table only becomes current, so it takes 101 pushes to put 100 on the stack.
  for (int i = 0; i < 101; ++i) PushCurrentTable("A.BSF");
  ASSERT_EQ(Errors(), "");
  EXPECT_EQ(TableStackDepth(), 100);
  BaseFileObj* current = CurrentTable;
  PushCurrentTable("A.BSF");
  EXPECT_EQ(Errors(), "M35 A.BSF\n");
  EXPECT_EQ(CurrentTable, current);
  EXPECT_TRUE(current->open);
  EXPECT_EQ(TableStackDepth(), 100);
  ClearErrorState();
  int reached = 0;
  // Going all the way down shows that each stacked table comes back open and that the refused push
  // lost none.
  while (CurrentTable) {
    EXPECT_TRUE(CurrentTable->open);
    ++reached;
    PopCurrentTable();
  }
  EXPECT_EQ(reached, 101);
}

TEST_F(TableTest, ReopenFallsBackAndKeepsTheErrorsOfTheFailedAttempt) {
  WriteTable("A", {2}, {"a1"});
  WriteTable("B", {3}, {"b1", "b2"});
  dir.write("BAD.FMT", "zz\r\n");
  dir.write("BAD.BSF", "");
  PushCurrentTable("A.BSF");
  ReopenCurrentTable("B.BSF");
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
  EXPECT_EQ(CurrentTable->rowCount, 2);
  // The new table cannot be opened, so the old one is opened again and the message about the
  // failed attempt stays.
  ReopenCurrentTable("BAD.BSF");
  EXPECT_EQ(Errors(), "M2 BAD.FMT\n");
  ASSERT_NE(CurrentTable, nullptr);
  EXPECT_TRUE(CurrentTable->open);
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
  // When the old file is gone too, the closed table does not stay current.
  ClearErrorState();
  // B now lies beneath A. With A's format broken as well, the fallback fails too and B is popped
  // back. Only the message of the first attempt is kept.
  PushCurrentTable("A.BSF");
  dir.write("A.FMT", "");
  ReopenCurrentTable("BAD.BSF");
  EXPECT_EQ(Errors(), "M2 BAD.FMT\n");
  ASSERT_NE(CurrentTable, nullptr);
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
  EXPECT_EQ(TableStackDepth(), 0);
}

TEST_F(TableTest, StartTableEngineNeedsTheBlankTable) {
  // Must come first, because the engine looks for the blank table at the path set here.
  SetSystemPaths();
  StartTableEngine();
  EXPECT_EQ(Errors(), "\"" + SystemPaths().blankTable + "\" not found - cannot continue\n");
  EXPECT_EQ(CurrentTable, nullptr);
  StopTableEngine();
  // Needed before the second start, since the message still pending would make opening the table
  // fail.
  ClearErrorState();
  WriteTable("QdWBLANK", {5}, {""});
  StartTableEngine();
  ASSERT_NE(CurrentTable, nullptr);
  EXPECT_EQ(CurrentTable->rowCount, 1);
  EXPECT_EQ(Errors(), "");
}
