#include <gtest/gtest.h>
#include <shapefil.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qdw/commands/DbfFiles.h"
#include "qdw/commands/HtmlExport.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "tests/qdw/commands/BlockTableTest.h"
#include "tests/support/ToolRun.h"

using namespace qdw;

namespace {

class DbfTest : public qdwtest::BlockTableTest {
 protected:
  void SetUp() override {
    BlockTableTest::SetUp();
    ResetHtmlExportOptions();
  }
  static std::string Trim(std::string s) { return TrimBlanks(s); }
};

TEST_F(DbfTest, ExportedFileReadsInShapelib) {
  Open({6, 8, 1, 5, 4},
       {{"A-1", "20240131", "T", "   42", "\xC0\xC1"},
        {"b 2", "19991231", "F", "-7", "x"},
        {"c", "", "?", "", ""},
        {"code", "date", "ok", "n", "1st"},
        {"C", "D", "L", "number", "x"}});
  EXPECT_EQ(Run("EXCHANGE 'OUT.DBF','dbf','E'"), "");
  DBFHandle h = DBFOpen(dir.file("OUT.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DBFGetFieldCount(h), 5);
  ASSERT_EQ(DBFGetRecordCount(h), 3);
  const char* names[] = {"CODE", "DATE", "O", "N", "F1ST"};  // cut to the column
  const char types[] = {'C', 'D', 'L', 'N', 'C'};
  const int widths[] = {6, 8, 1, 5, 4};
  for (int f = 0; f < 5; ++f) {
    char name[12] = {};
    int width = 0, decimals = 0;
    DBFGetFieldInfo(h, f, name, &width, &decimals);
    EXPECT_STREQ(name, names[f]);
    EXPECT_EQ(DBFGetNativeFieldType(h, f), types[f]);
    EXPECT_EQ(width, widths[f]);
  }
  EXPECT_EQ(Trim(DBFReadStringAttribute(h, 0, 0)), "A-1");
  EXPECT_STREQ(DBFReadStringAttribute(h, 1, 1), "19991231");
  EXPECT_EQ(DBFReadLogicalAttribute(h, 0, 2)[0], 'T');
  EXPECT_EQ(DBFReadIntegerAttribute(h, 0, 3), 42);
  EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 3), -7);
  EXPECT_EQ(Trim(DBFReadStringAttribute(h, 0, 4)), "\xC0\xC1");
  DBFClose(h);
  const std::string bytes = dir.read("OUT.DBF");
  EXPECT_EQ(static_cast<unsigned char>(bytes[8]) + 256 * static_cast<unsigned char>(bytes[9]), 32 * 5 + 33);
  EXPECT_EQ(bytes.back(), '\x1A');
}

TEST_F(DbfTest, FieldNamesAreMadeValidAndUnique) {
  Open({4, 4, 4, 4, 4}, {{"", "", "", "", ""}, {"a b", "1st", "", "code", "code"}, {"C", "", "", "", ""}});
  EXPECT_EQ(Run("EXCHANGE 'OUT.DBF','DBF','E'"), "");
  DBFHandle h = DBFOpen(dir.file("OUT.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), 1);
  std::string got;
  for (int f = 0; f < 5; ++f) {
    char name[12] = {};
    DBFGetFieldInfo(h, f, name, nullptr, nullptr);
    got += std::string(name) + " ";
  }
  DBFClose(h);
  EXPECT_EQ(got, "AXB F1ST F3C CODE CODE1 ");
}

// The last two rows are the field names and their types. A table whose last row is
// data, or has no type, is refused, naming the rows the header must be in, and no file
// is written: two rows of data would be lost and the fields named after them.
TEST_F(DbfTest, ATableWithoutItsNamesAndTypesRowsIsRefused) {
  const std::string rows = ReadMessageText(239);
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> rows;
    std::string error;
  } cases[] = {
      {"data to the end",
       {{"apples", "10", "0.25"}, {"figs", "5", "1.00"}, {"pears", "25", "0.50"}, {"plums", "30", "0.75"}},
       rows + " 3, 4"},
      {"a number for a type", {{"a", "1", "2"}, {"NAME", "QTY", "PRICE"}, {"C", "N", "5"}}, rows + " 2, 3"},
      {"no type at all", {{"a", "1", "2"}, {"NAME", "QTY", "PRICE"}, {"", "", ""}}, rows + " 2, 3"},
      {"a type word that is none", {{"a", "1", "2"}, {"NAME", "QTY", "PRICE"}, {"C", "N", "money"}}, rows + " 2, 3"},
      {"one row", {{"NAME", "QTY", "PRICE"}}, rows + " 1, 2"},
  };
  for (const auto& c : cases) {
    Open({8, 4, 6}, c.rows);
    EXPECT_EQ(Run("EXCHANGE 'OUT.DBF','DBF','E'"), c.error) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.DBF"))) << c.name;
  }
  Open({8, 4, 6}, {{"apples", "10", "0.25"}, {"NAME", "QTY", ""}, {"C", "numeric", ""}});
  EXPECT_EQ(Run("EXCHANGE 'OUT.DBF','DBF','E'"), "");
  EXPECT_TRUE(std::filesystem::exists(dir.file("OUT.DBF")));
}

TEST_F(DbfTest, ShapelibFileImportsWithNamesAndTypes) {
  DBFHandle h = DBFCreate(dir.file("IN.DBF").c_str());
  DBFAddField(h, "NAME", FTString, 10, 0);
  DBFAddField(h, "QTY", FTInteger, 5, 0);
  DBFAddNativeFieldType(h, "SEEN", 'D', 8, 0);
  DBFAddNativeFieldType(h, "OK", 'L', 1, 0);
  DBFAddNativeFieldType(h, "NOTE", 'M', 10, 0);
  DBFWriteStringAttribute(h, 0, 0, "apple");
  DBFWriteIntegerAttribute(h, 0, 1, 42);
  DBFWriteAttributeDirectly(h, 0, 2, const_cast<char*>("20240131"));
  DBFWriteLogicalAttribute(h, 0, 3, 'T');
  DBFWriteStringAttribute(h, 0, 4, "17");
  DBFWriteStringAttribute(h, 1, 0, "pear");
  DBFWriteIntegerAttribute(h, 1, 1, -3);
  DBFWriteAttributeDirectly(h, 1, 2, const_cast<char*>("19991231"));
  DBFWriteLogicalAttribute(h, 1, 3, 'F');
  DBFWriteStringAttribute(h, 1, 4, "");
  DBFMarkRecordDeleted(h, 1, 1);
  DBFClose(h);
  EXPECT_EQ(Run("EXCHANGE 'IN.DBF','DBF','I','+'"), "");
  EXPECT_EQ(CurrentTable->dataFileName, "T.BSF");  // the table before stays current
  EXPECT_EQ(Run("OPEN JUST_CREATED_FROM_DBFILE"), "");
  EXPECT_EQ(CurrentTable->rowCount, 4);
  EXPECT_EQ(Column(1), "apple|pear|NAME|C");
  EXPECT_EQ(Trim(Cell(1, 2)), "42");
  EXPECT_EQ(Trim(Cell(2, 2)), "-3");
  EXPECT_EQ(Column(3), "31.01.2024|31.12.1999|SEEN|D");  // the table's own date form
  EXPECT_EQ(Column(4), "T|F|O|L");  // a name is cut to its column
  EXPECT_EQ(Trim(Cell(4, 5)), "M");
  // And back out again: the same fields and values.
  EXPECT_EQ(Run("EXCHANGE 'AGAIN.DBF','DBF','E'"), "");
  h = DBFOpen(dir.file("AGAIN.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(DBFGetRecordCount(h), 2);
  EXPECT_EQ(DBFReadIntegerAttribute(h, 1, 1), -3);
  EXPECT_EQ(DBFGetNativeFieldType(h, 4), 'C');  // only C, D, L and N go out as such
  EXPECT_EQ(Trim(DBFReadStringAttribute(h, 0, 0)), "apple");
  DBFClose(h);
}

// Read with its names and types and written again, a file comes back as it was: every
// field's name (also one longer than its column is wide), type, length and decimals, and
// every value, as shapelib reads both files.
TEST_F(DbfTest, ARoundTripKeepsNamesTypesLengthsDecimalsAndValues) {
  DBFHandle h = DBFCreate(dir.file("IN.DBF").c_str());
  DBFAddField(h, "NAME", FTString, 10, 0);
  DBFAddField(h, "AMOUNT", FTDouble, 10, 2);
  DBFAddNativeFieldType(h, "REFUND", 'L', 1, 0);
  DBFAddField(h, "QTY", FTInteger, 4, 0);
  const struct {
    const char* name;
    double amount;
    char refund;
    int qty;
  } rows[] = {{"apple", 12.5, 'T', 3}, {"pear", -0.25, 'F', 12}, {"plum", 1234.75, 'T', 0}};
  for (int i = 0; i < 3; ++i) {
    DBFWriteStringAttribute(h, i, 0, rows[i].name);
    DBFWriteDoubleAttribute(h, i, 1, rows[i].amount);
    DBFWriteLogicalAttribute(h, i, 2, rows[i].refund);
    DBFWriteIntegerAttribute(h, i, 3, rows[i].qty);
  }
  DBFClose(h);
  EXPECT_EQ(Run("EXCHANGE 'IN.DBF','DBF','I','+'"), "");
  EXPECT_EQ(Run("OPEN JUST_CREATED_FROM_DBFILE"), "");
  EXPECT_EQ(Run("EXCHANGE 'OUT.DBF','DBF','E'"), "");
  DBFHandle in = DBFOpen(dir.file("IN.DBF").c_str(), "rb");
  DBFHandle out = DBFOpen(dir.file("OUT.DBF").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(DBFGetFieldCount(out), 4);
  ASSERT_EQ(DBFGetRecordCount(out), 3);
  for (int f = 0; f < 4; ++f) {
    char inName[12] = {}, outName[12] = {};
    int inWidth = 0, inDecimals = 0, outWidth = 0, outDecimals = 0;
    DBFGetFieldInfo(in, f, inName, &inWidth, &inDecimals);
    DBFGetFieldInfo(out, f, outName, &outWidth, &outDecimals);
    EXPECT_STREQ(outName, inName);
    EXPECT_EQ(DBFGetNativeFieldType(out, f), DBFGetNativeFieldType(in, f)) << inName;
    EXPECT_EQ(outWidth, inWidth) << inName;
    EXPECT_EQ(outDecimals, inDecimals) << inName;
    for (int r = 0; r < 3; ++r)
      EXPECT_EQ(std::string(DBFReadStringAttribute(out, r, f)), std::string(DBFReadStringAttribute(in, r, f)))
          << inName << " " << r;
  }
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(out, 2, 1), 1234.75);
  DBFClose(in);
  DBFClose(out);
}

TEST_F(DbfTest, DamagedFilesAreRefusedCleanly) {
  Open({4}, {{"a"}, {"b"}, {"NAME"}, {"C"}});
  ASSERT_EQ(Run("EXCHANGE 'GOOD.DBF','DBF','E'"), "");
  const std::string good = dir.read("GOOD.DBF");
  auto with = [&](size_t at, char byte) {
    std::string b = good;
    b[at] = byte;
    return b;
  };
  // Each says what is wrong, as a table's own damaged format does.
  const struct {
    const char* name;
    std::string bytes;
    int message;
  } cases[] = {
      {"a text file", "name,qty\r\napple,3\r\n", 224},
      {"an empty file", "", 224},
      {"a month 13", with(2, 13), 224},
      {"only the version byte", "\x03", 225},
      {"cut in the header", good.substr(0, 40), 225},
      {"header longer than the file", with(9, '\x7F'), 225},
      {"no fields", with(8, 33), 226},
      {"descriptors without their end", with(64, 'X'), 226},
      {"record length that disagrees", with(10, 9), 227},
      {"zero-width field", with(32 + 16, 0), 227},
      {"cut in the records", good.substr(0, good.size() - 4), 228},
      {"more records than the file holds", with(5, 1), 228},
  };
  for (const auto& c : cases) {
    dir.write("BAD.DBF", c.bytes);
    EXPECT_EQ(Run("EXCHANGE 'BAD.DBF','DBF','I'"), ReadMessageText(c.message) + " BAD.DBF") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.file("JUST_CREATED_FROM_DBFILE.BSF"))) << c.name;
  }
  EXPECT_EQ(Run("EXCHANGE 'NONE.DBF','DBF','I'"), ReadMessageText(1) + " NONE.DBF");
  EXPECT_EQ(Run("EXCHANGE 'X','TXT','E'"), ReadMessageText(41) + " TXT");  // no format of its own
}

// Valid files wider than a table may be are refused by the limit they pass, never as a
// damaged file.
TEST_F(DbfTest, SoundFilesBeyondTheTableLimitsNameTheLimit) {
  Open({4}, {{"a"}});
  const auto write = [&](const char* file, int fields, int width) {
    DBFHandle d = DBFCreate(dir.file(file).c_str());
    ASSERT_NE(d, nullptr);
    for (int f = 0; f < fields; ++f) ASSERT_GE(DBFAddField(d, ("F" + std::to_string(f)).c_str(), FTString, width, 0), 0);
    DBFWriteStringAttribute(d, 0, 0, "x");
    DBFClose(d);
  };
  write("WIDE.DBF", 9, 250);
  write("MANY.DBF", 200, 1);
  write("FIELD.DBF", 1, 254);
  EXPECT_EQ(Run("EXCHANGE 'WIDE.DBF','DBF','I'"), ReadMessageText(16) + " 2250");
  EXPECT_EQ(Run("EXCHANGE 'MANY.DBF','DBF','I'"), ReadMessageText(15));
  EXPECT_EQ(Run("EXCHANGE 'FIELD.DBF','DBF','I'"), ReadMessageText(17) + " F0 (254)");
}

// A later variant's header: version 0x30 and 263 bytes after the descriptors' terminator,
// as FoxPro writes it. shapelib reads it, and so must the import.
TEST_F(DbfTest, LongerHeaderOfLaterVariantsIsRead) {
  Open({4, 3}, {{"abc", "12"}, {"de", "-5"}, {"NAME", "QTY"}, {"C", "C"}});
  ASSERT_EQ(Run("EXCHANGE 'PLAIN.DBF','DBF','E'"), "");
  std::string b = dir.read("PLAIN.DBF");
  const size_t h = static_cast<unsigned char>(b[8]) + 256u * static_cast<unsigned char>(b[9]);
  ASSERT_EQ(b[h - 1], '\x0D');
  b.insert(h, std::string(263, '\0'));
  b[0] = '\x30';
  b[8] = static_cast<char>((h + 263) & 0xFF);
  b[9] = static_cast<char>((h + 263) >> 8);
  dir.write("LATER.DBF", b);
  DBFHandle d = DBFOpen(dir.file("LATER.DBF").c_str(), "rb");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(DBFGetFieldCount(d), 2);
  EXPECT_EQ(Trim(DBFReadStringAttribute(d, 1, 0)), "de");
  DBFClose(d);
  EXPECT_EQ(Run("EXCHANGE 'LATER.DBF','DBF','I'"), "");
  EXPECT_EQ(Run("OPEN JUST_CREATED_FROM_DBFILE"), "");
  EXPECT_EQ(Column(1), "abc|de");
  EXPECT_EQ(Column(2), "12|-5");
}

// A date field is eight bytes of yyyymmdd whatever the width of its column: shapelib
// reads the dates of dd.mm.yyyy cells, an import gives them back in that form, and a
// cell that is no date stops the export at its row and column with nothing written.
TEST_F(DbfTest, DateFieldsAreEightBytesOfYyyymmdd) {
  Open({6, 10, 8},
       {{"loan1", "01.02.2026", "100"},
        {"loan2", "29.02.2024", "-5.5"},
        {"loan3", "", ""},
        {"loan4", "1.3.2025", "7"},
        {"loan5", "20251231", "8"},
        {"NAME", "GIVEN", "SUM"},
        {"C", "D", "N"}});
  ASSERT_EQ(Run("EXCHANGE 'LOANS.DBF', 'DBF', 'E'"), "");
  DBFHandle h = DBFOpen(dir.file("LOANS.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(DBFGetRecordCount(h), 5);
  int width = 0, decimals = 0;
  char name[12] = {};
  EXPECT_EQ(DBFGetFieldInfo(h, 1, name, &width, &decimals), FTDate);
  EXPECT_EQ(width, 8);
  const char* dates[] = {"20260201", "20240229", "", "20250301", "20251231"};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(Trim(DBFReadStringAttribute(h, r, 1)), dates[r]) << r;
  EXPECT_DOUBLE_EQ(DBFReadDoubleAttribute(h, 1, 2), -5.5);
  EXPECT_EQ(Trim(DBFReadStringAttribute(h, 4, 0)), "loan5");
  DBFClose(h);
  const std::string bytes = dir.read("LOANS.DBF");
  EXPECT_EQ(static_cast<unsigned char>(bytes[10]) + 256 * static_cast<unsigned char>(bytes[11]), 1 + 6 + 8 + 8);
  EXPECT_EQ(Run("EXCHANGE 'LOANS.DBF', 'DBF', 'I', '+'"), "");
  EXPECT_EQ(Run("OPEN JUST_CREATED_FROM_DBFILE"), "");
  EXPECT_EQ(Column(2), "01.02.2026|29.02.2024||01.03.2025|31.12.2025|GIVEN|D");
  EXPECT_EQ(CurrentTable->format->columns[2].width, 10);
  // Out again, the same bytes.
  const std::string first = dir.read("LOANS.DBF");
  EXPECT_EQ(Run("EXCHANGE 'LOANS.DBF', 'DBF', 'E'"), "");
  EXPECT_EQ(dir.read("LOANS.DBF").substr(4), first.substr(4));  // the date of the change aside

  const struct {
    const char* cell;
  } refused[] = {{"31.02.2026"}, {"2026-02-01"}, {"soon"}, {"01.02.26"}, {"00000000"}};
  for (const auto& c : refused) {
    Open({6, 10}, {{"a", "01.01.2026"}, {"b", c.cell}, {"NAME", "GIVEN"}, {"C", "D"}});
    dir.write("OLD.DBF", "before");
    EXPECT_EQ(Run("EXCHANGE 'OLD.DBF', 'DBF', 'E'"),
              ReadMessageText(245) + " B.BSF(2, 2) = " + c.cell) << c.cell;
    EXPECT_EQ(dir.read("OLD.DBF"), "before") << c.cell;
  }
}

// Names no dBASE reader takes are replaced as before, and the export says which and by
// what; the file is written and the line succeeds.
TEST_F(DbfTest, ReplacedFieldNamesAreSaid) {
  static std::vector<std::string> said;
  said.clear();
  Hooks().AskUser = [](const std::string& caption, const std::string& text, int32_t kind, int32_t& answer) {
    said.push_back(caption + "|" + std::to_string(kind) + "|" + text);
    answer = 1;
  };
  // ИМЕ, ЦЕН (two names of one length), a name too long for a field and one given
  // twice, in Windows-1251.
  Open({6, 6, 4, 13, 5},
       {{"a", "1", "x", "y", "z"},
        {"\xC8\xCC\xC5", "\xD6\xC5\xCD", "CODE", "LONGFIELDNAME", "CODE"},
        {"C", "N", "C", "C", "C"}});
  EXPECT_EQ(Run("EXCHANGE 'NAMES.DBF', 'DBF', 'E'"), "");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "NAMES.DBF|3|" + ReadMessageText(246) +
                         " \xC8\xCC\xC5 -> FXXX, \xD6\xC5\xCD -> FXXX1, LONGFIELDNAME -> LONGFIELDNA, CODE -> CODE1");
  DBFHandle h = DBFOpen(dir.file("NAMES.DBF").c_str(), "rb");
  ASSERT_NE(h, nullptr);
  std::string names;
  for (int f = 0; f < DBFGetFieldCount(h); ++f) {
    char name[12] = {};
    DBFGetFieldInfo(h, f, name, nullptr, nullptr);
    names += std::string(name) + " ";
  }
  DBFClose(h);
  EXPECT_EQ(names, "FXXX FXXX1 CODE LONGFIELDNA CODE1 ");
  // Names a reader takes as they stand are not mentioned.
  said.clear();
  Open({6, 6}, {{"a", "1"}, {"NAME", "PRICE"}, {"C", "N"}});
  EXPECT_EQ(Run("EXCHANGE 'PLAIN.DBF', 'DBF', 'E'"), "");
  EXPECT_TRUE(said.empty());
  Hooks().AskUser = nullptr;
}

// A field name holding a line break or another control byte (a fuzzer's find) comes in
// with "_" in its place: the names row and the format's titles keep one column a field,
// and the table opens with the shape the header declares.
TEST_F(DbfTest, ControlBytesInFieldNamesNeverAddColumns) {
  dir.write("IN.DBF", testsupport::ReadFixture("qdw/commands/fuzz-finds/field-name-with-a-line-break.dbf"));
  ASSERT_EQ(Run("EXCHANGE 'IN.DBF','DBF','I','+'"), "");
  ASSERT_EQ(Run("OPEN JUST_CREATED_FROM_DBFILE"), "");
  const std::string bytes = dir.read("IN.DBF");
  int fields = 0;  // the descriptors run up to their terminator
  while (bytes[32 + 32 * static_cast<size_t>(fields)] != '\x0D') ++fields;
  ASSERT_EQ(CurrentTable->format->columnCount, fields);
  EXPECT_EQ(CurrentTable->format->recordSize + 1,
            static_cast<unsigned char>(bytes[10]) + 256 * static_cast<unsigned char>(bytes[11]));
  int widthLines = 0;
  for (char c : dir.read("JUST_CREATED_FROM_DBFILE.FMT")) widthLines += c == '\n';
  EXPECT_EQ(widthLines, fields);
  const int names = CurrentTable->rowCount - 1;
  for (int c = 1; c <= fields; ++c) {
    for (char ch : CurrentTable->format->titles[static_cast<size_t>(c)] + Cell(names, c))
      EXPECT_GE(static_cast<unsigned char>(ch), 0x20) << c;
  }
  EXPECT_EQ(CurrentTable->format->titles[1], "ditoC\xFFn_\xFF\xFF.");
}

// A number field's header declares the decimals its cells hold, so that the readers other
// programs use take every record: python3-dbf reads a field of no decimals as whole
// numbers and stops on the first 244.45; dbfread takes the same values. A type cell's
// count ("N3") is kept where the cells hold fewer.
TEST_F(DbfTest, NumberFieldsDeclareTheDecimalsTheirCellsHold) {
  Open({6, 8, 5, 7, 6, 4},
       {{"apple", "244.45", "3", "1.5", "  -7", "10."},
        {"pear", "-0.125", "12", "", "*****", "2"},
        {"plum", "7", "", "2.25", "", ""},
        {"NAME", "PRICE", "QTY", "RATE", "DIFF", "DOT"},
        {"C", "N", "N", "N3", "N", "N"}});
  ASSERT_EQ(Run("EXCHANGE 'SALES.DBF', 'DBF', 'E'"), "");
  const std::string file = dir.file("SALES.DBF");
  // Each reader prints the fields as name length decimals, then every record's values.
  const testsupport::ToolRun dbf = testsupport::RunTool(
      "/usr/bin/python3 -c \"import sys, dbf\n"
      "t = dbf.Table(sys.argv[1]); t.open()\n"
      "print(' '.join('%s %d %d' % (n, t.field_info(n).length, t.field_info(n).decimal) for n in t.field_names))\n"
      "for r in t: print(repr([x.strip() if isinstance(x, str) else x for x in r]))\" '" + file + "' 2>&1");
  EXPECT_EQ(dbf.status, 0) << dbf.out;
  EXPECT_EQ(dbf.out,
            "name 6 0 price 8 3 qty 5 0 rate 7 3 diff 6 0 dot 4 1\n"
            "['apple', 244.45, 3, 1.5, -7, 10.0]\n"
            "['pear', -0.125, 12, None, None, 2.0]\n"
            "['plum', 7.0, None, 2.25, None, None]\n");
  const testsupport::ToolRun dbfread = testsupport::RunTool(
      "/usr/bin/python3 -c \"import sys, dbfread\n"
      "t = dbfread.DBF(sys.argv[1])\n"
      "print(' '.join('%s %d %d' % (f.name, f.length, f.decimal_count) for f in t.fields))\n"
      "for r in t: print(repr(list(r.values())))\" '" + file + "' 2>&1");
  EXPECT_EQ(dbfread.status, 0) << dbfread.out;
  EXPECT_EQ(dbfread.out,
            "NAME 6 0 PRICE 8 3 QTY 5 0 RATE 7 3 DIFF 6 0 DOT 4 1\n"
            "['apple', 244.45, 3, 1.5, -7, 10.0]\n"
            "['pear', -0.125, 12, None, None, 2]\n"
            "['plum', 7, None, 2.25, None, None]\n");

  // A cell of a number field that is no number stops the export at its row and column;
  // the file that stood there stays.
  for (const char* cell : {"abc", "1,5", "1.2.3", "-", "12 kg"}) {
    Open({6, 8}, {{"a", "1.5"}, {"b", cell}, {"NAME", "PRICE"}, {"C", "N"}});
    dir.write("OLD.DBF", "before");
    EXPECT_EQ(Run("EXCHANGE 'OLD.DBF', 'DBF', 'E'"), ReadMessageText(302) + " B.BSF(2, 2) = " + cell) << cell;
    EXPECT_EQ(dir.read("OLD.DBF"), "before") << cell;
  }
}

// A number field's header must fit its records: the widest whole part, the point and the
// declared decimals within the field, 15 decimals at most. A column whose numbers (or
// type cell) ask more is refused by name with nothing written; one that fits is declared
// so that python3-dbf writes each record back as it reads it.
TEST_F(DbfTest, NumberFieldsWhoseValuesCannotBeDeclaredAreRefusedByName) {
  const struct {
    const char* name;
    int32_t width;
    std::vector<std::string> cells;
    const char* type;
    const char* why;
  } refused[] = {
      {"whole and decimal parts too wide together", 6, {"12345", "0.125"}, "N", "5 + 1 + 3 > 6"},
      {"a negative's sign counts", 6, {"-1234", "0.5"}, "N", "5 + 1 + 1 > 6"},
      {"past 15 decimals", 20, {"0.123456789012345678"}, "N", "18 > 15"},
      {"a type cell's decimals past the width", 4, {"1.5"}, "N3", "1 + 1 + 3 > 4"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& cell : c.cells) rows.push_back({cell});
    rows.push_back({"AMT"});
    rows.push_back({c.type});
    Open({c.width}, rows);
    dir.write("OLD.DBF", "before");
    EXPECT_EQ(Run("EXCHANGE 'OLD.DBF', 'DBF', 'E'"), ReadMessageText(309) + " B.BSF, 1 AMT: " + c.why);
    EXPECT_EQ(dir.read("OLD.DBF"), "before");
  }
  Open({7, 4}, {{"123.5", "9.5"}, {"0.125", "-2"}, {"AMT", "X"}, {"N", "N1"}});
  ASSERT_EQ(Run("EXCHANGE 'FITS.DBF', 'DBF', 'E'"), "");
  const testsupport::ToolRun dbf = testsupport::RunTool(
      "/usr/bin/python3 -c \"import sys, dbf\n"
      "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
      "print(' '.join('%s %d %d' % (n, t.field_info(n).length, t.field_info(n).decimal) for n in t.field_names))\n"
      "for r in t:\n  dbf.write(r, amt=r.amt, x=r.x); print(repr(list(r)))\" '" + dir.file("FITS.DBF") + "' 2>&1");
  EXPECT_EQ(dbf.status, 0) << dbf.out;
  EXPECT_EQ(dbf.out, "amt 7 3 x 4 1\n[123.5, 9.5]\n[0.125, -2.0]\n");
  const testsupport::ToolRun dbfread = testsupport::RunTool(
      "/usr/bin/python3 -c \"import sys, dbfread\n"
      "for r in dbfread.DBF(sys.argv[1]): print(repr(list(r.values())))\" '" + dir.file("FITS.DBF") + "' 2>&1");
  EXPECT_EQ(dbfread.status, 0) << dbfread.out;
  EXPECT_EQ(dbfread.out, "[123.5, 9.5]\n[0.125, -2.0]\n");
}

class HtmlTest : public DbfTest {
 protected:
  // tidy's verdict on the page: empty when it is valid HTML 4.01 Transitional.
  std::string Tidy(const std::string& file) {
    const std::string out = dir.file("tidy.txt");
    const std::string cmd = "tidy -q -e -raw --show-warnings yes '" + dir.file(file) + "' > '" + out + "' 2>&1";
    std::system(cmd.c_str());
    // A table summary is only recommended; anything else tidy says is a fault.
    std::string faults, line;
    for (char ch : dir.read("tidy.txt") + "\n") {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      if (!line.empty() && line.find("lacks \"summary\"") == std::string::npos) faults += line + "\n";
      line.clear();
    }
    return faults;
  }
};

TEST_F(HtmlTest, CellsAreEscapedAndThePageValidates) {
  Open({12, 6}, {{"<b>x</b>", "a&b"}, {"\"q\" \xC0", ""}});
  EXPECT_EQ(Run("EXCHANGE 'ROWDELIMITER','HTM','O',''"), "");
  EXPECT_EQ(Run("EXCHANGE 'P.HTM','HTM','E'"), "");
  const std::string page = dir.read("P.HTM");
  EXPECT_NE(page.find("<td>&lt;b&gt;x&lt;/b&gt;\r\n<td>a&amp;b\r\n"), std::string::npos) << page;
  EXPECT_NE(page.find("<td>&quot;q&quot; \xC0\r\n"), std::string::npos);
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(Tidy("P.HTM"), "");
}

// No option text can put an element into the page: written escaped, or refused.
TEST_F(HtmlTest, OptionsNeverAddElements) {
  Open({3, 4}, {{"a", "1"}, {"", "2"}});
  const std::string attack = "x\"></td></tr></table><script>alert(1)</script>";
  const std::string upper = UpcaseCyrText(attack);  // the command upper-cases its texts
  for (const char* key : {"STYLE", "ID", "EMPTYSYMBOL"})
    EXPECT_EQ(Run(std::string("EXCHANGE '") + key + "','HTM','O','" + attack + "'"), "") << key;
  for (const char* key : {"CELLALIGN", "VALIGN"}) {
    EXPECT_EQ(Run(std::string("EXCHANGE '") + key + "','HTM','O','" + attack + "'"), ReadMessageText(70) + " " + upper)
        << key;
    EXPECT_EQ(Run(std::string("EXCHANGE '") + key + "','HTM','O','left;} TD {color:red'"),
              ReadMessageText(70) + " LEFT;} TD {COLOR:RED")
        << key;
  }
  EXPECT_EQ(Run("EXCHANGE 'CELLALIGN','HTM','O','center'"), "");
  EXPECT_EQ(Run("EXCHANGE 'VALIGN','HTM','O','top'"), "");
  EXPECT_EQ(Run("EXCHANGE 'P.HTM','HTM','E'"), "");
  const std::string page = dir.read("P.HTM");
  EXPECT_EQ(page.find("<SCRIPT"), std::string::npos) << page;
  EXPECT_EQ(page.find("COLOR:RED"), std::string::npos) << page;
  EXPECT_NE(page.find("text-align:CENTER"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr valign=TOP>"), std::string::npos) << page;
  EXPECT_EQ(Tidy("P.HTM"), "");
}

TEST_F(HtmlTest, GroupedRowsJoinLinesBetweenDelimiterRows) {
  Open({3, 4}, {{"a", "1"}, {"", "2"}, {"@", ""}, {"b", "3"}});
  EXPECT_EQ(Run("EXCHANGE 'CW','HTM','O','2 40'"), "");
  EXPECT_EQ(Run("EXCHANGE 'CA','HTM','O','2 r'"), "");
  EXPECT_EQ(Run("EXCHANGE 'P.HTM','HTM','E'"), "");
  const std::string page = dir.read("P.HTM");
  EXPECT_NE(page.find("<tr>\r\n<td>a<br>_\r\n<td width=40 align=right>1<br>2\r\n</tr>\r\n"
                      "<tr>\r\n<td>b\r\n<td align=right>3\r\n</tr>\r\n</TABLE>\r\n</BODY></HTML>\r\n"),
            std::string::npos)
      << page;
  EXPECT_EQ(Tidy("P.HTM"), "");
  EXPECT_EQ(Run("EXCHANGE 'TABLEONLY','HTM','O','1'"), "");
  EXPECT_EQ(Run("EXCHANGE 'BACKCOLOR','HTM','O','-1'"), "");
  EXPECT_EQ(Run("EXCHANGE 'P.HTM','HTM','E'"), "");
  EXPECT_EQ(dir.read("P.HTM").substr(0, 20), "<table border=\"0\">\r\n");
  EXPECT_EQ(Run("EXCHANGE 'DEFAULT','HTM','O'"), "");
  EXPECT_EQ(HtmlOptions.columnWidth[2], 0);
  EXPECT_EQ(HtmlOptions.tableOnly, 0);
}

}  // namespace
