#include <gtest/gtest.h>

#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/run/TextExpression.h"
#include "kv/language/system/RunTimeHookSetup.h"
#include "tests/kv/language/BaseFixture.h"

using namespace kv;
using kvtest::BaseTest;
using kvtest::Rows;

namespace {

struct Widths {
  IArrayObj a;
  explicit Widths(std::initializer_list<int> ws) {
    InitIArray(a, 200);
    for (int w : ws) PushIArray(a, w);
  }
  ~Widths() { DoneIArray(a); }
};

}  // namespace

TEST_F(BaseTest, CreatedBaseHasTwoBlankRecordsAndDefaultTitles) {
  Widths w{10, 20};
  BaseFileObj b;
  CreateBase(b, "new", "", w.a);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  // The files get the name as it was given.
  EXPECT_EQ(dir.read("new.FMT"), "10\r\n20\r\n");
  EXPECT_EQ(dir.read("new.BSF"), std::string(60, ' '));
  EXPECT_FALSE(b.open);
  OpenBase(b, "NEW.BSF");
  ASSERT_TRUE(b.open) << CurrentError.text;
  EXPECT_EQ(b.rowCount, 1);
  EXPECT_EQ(ColumnTitle(*b.format, 1), "    1A    ");
  EXPECT_EQ(ColumnTitle(*b.format, 2), "         2B         ");
  CloseBase(b);
}

TEST_F(BaseTest, FormatLinesReadAndWriteBack) {
  dir.write("S.FMT", "5 Code\r\n\r\n  n : Stock  \r\nK1, 2,3 ,4\r\nW anything\r\n");
  dir.write("S.BSF", std::string(10, ' '));
  BaseFileObj b;
  OpenBase(b, "S.BSF");
  ASSERT_TRUE(b.open) << CurrentError.text;
  const BaseFormatObj& f = *b.format;
  EXPECT_EQ(f.columnCount, 1);
  EXPECT_EQ(ColumnTitle(f, 1), "Code ");
  EXPECT_EQ(f.name, "Stock");
  ASSERT_EQ(KeyRectCount(f), 1);
  EXPECT_TRUE(IsInKeyRect(f, 1, 2));
  EXPECT_TRUE(IsInKeyRect(f, 3, 4));
  EXPECT_FALSE(IsInKeyRect(f, 4, 4));
  EXPECT_EQ(BaseFormatText(f), "5   Code\r\nk1,2,3,4\r\nNStock\r\n");
  CloseBase(b);
}

TEST_F(BaseTest, TitlesThatBeginWithADigitAreNotWrittenBack) {
  dir.write("T.FMT", "4 9lives\r\n150 Name\r\n1200 Long\r\n");
  dir.write("T.BSF", std::string(1354, ' '));
  BaseFileObj b;
  OpenBase(b, "T.BSF");
  ASSERT_TRUE(b.open) << CurrentError.text;
  EXPECT_EQ(BaseFormatText(*b.format), "4\r\n150 Name\r\n1200 Long\r\n");
  WriteBaseFormat(*b.format, "T.BSF");
  CloseBase(b);
  OpenBase(b, "T.BSF");
  EXPECT_EQ(ColumnTitle(*b.format, 1), " 1A ");
  CloseBase(b);
}

TEST_F(BaseTest, DamagedFormatsAreRefusedWithError69) {
  std::string many, wide;
  for (int i = 0; i < 181; ++i) many += "1\r\n";
  for (int i = 0; i < 3; ++i) wide += "700\r\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"width 0", "0\r\n"},
      {"letter in the width", "5x\r\n"},
      {"unknown line", "5\r\nX\r\n"},
      {"no column", "NName\r\n"},
      {"empty file", ""},
      {"181 columns", many},
      {"record over 2000", wide},
      {"width over 65535", "70000\r\n"},
      {"width over the record limit", "2001\r\n"},
      {"larger than any format", std::string(70000, '1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::ClearErrorState();
    dir.write("B.FMT", c.text);
    dir.write("B.BSF", std::string(4000, ' '));
    PushCurrentBase("B.BSF");
    EXPECT_EQ(CurrentBase, nullptr);
    EXPECT_EQ(CurrentError.text, Error(69, "B.FMT"));
  }
}

TEST_F(BaseTest, OpenRefusesFormatNamesMissingFilesAndHeaderlessData) {
  WriteBase("A", {3}, {{"x"}});
  BaseFileObj b;
  OpenBase(b, "A.FMT");
  EXPECT_EQ(CurrentError.text, Error(70, "A.FMT"));
  kvtest::ClearErrorState();
  OpenBase(b, "A");  // no file of exactly that name
  EXPECT_EQ(CurrentError.text, Error(40, "A"));
  kvtest::ClearErrorState();
  dir.write("A", "");
  OpenBase(b, "A");
  EXPECT_TRUE(b.open) << CurrentError.text;
  EXPECT_EQ(b.dataFileName, "A.BSF");
  CloseBase(b);
  dir.write("E.FMT", "3\r\n");
  dir.write("E.BSF", "");
  OpenBase(b, "E.BSF");
  EXPECT_FALSE(b.open);
  EXPECT_EQ(CurrentError.text, Error(35, "E.BSF") + ": the file is empty");
}

TEST_F(BaseTest, CellsArePaddedOrCut) {
  WriteBase("C", {4, 2}, {{"ab", "cd"}});
  BaseFileObj b;
  OpenBase(b, "C.BSF");
  char rec[kBaseRecordBufferSize];
  ASSERT_TRUE(ReadBaseRecord(b, 1, rec));
  SetRecordCell(b, rec, 1, "toolong", 1);
  EXPECT_EQ(GetRecordCell(b, rec, 1), "tool");
  SetRecordCell(b, rec, 1, "x", 1);
  EXPECT_EQ(GetRecordCell(b, rec, 1), "x   ");
  EXPECT_EQ(GetRecordCell(b, rec, 2), "cd");
  WriteBaseCell(b, 1, 2, "z");
  EXPECT_EQ(ReadBaseCell(b, 1, 2), "z ");
  EXPECT_FALSE(ReadBaseRecord(b, 5, rec));
  EXPECT_EQ(CurrentError.text, Error(72, "5 (C.BSF)"));
  CloseBase(b);
}

TEST_F(BaseTest, CellsByNameReachCurrentAndOtherBases) {
  MakeCurrent("CUR", {3, 3}, {{"a", "b"}});
  WriteBase("OTHER", {2}, {{"o1"}, {"o2"}});
  EXPECT_EQ(GetExEl(".", 1, 2), "b  ");
  EXPECT_EQ(GetExEl("cur", 1, 1), "a  ");
  EXPECT_EQ(GetExEl("OTHER", 2, 1), "o2");
  PutExEl("OTHER", 1, 1, "zz", CellKind::kText);
  EXPECT_EQ(GetExEl("OTHER", 1, 1), "zz");
  ASSERT_FALSE(CurrentError.flag);
  // The bound that is passed, its number and the base, by any of its names.
  EXPECT_EQ(GetExEl("OTHER", 0, 1), "");
  EXPECT_EQ(CurrentError.text, Error(72, "0 (OTHER.BSF)"));
  kvtest::ClearErrorState();
  EXPECT_EQ(GetExEl("other", 1, 2), "");
  EXPECT_EQ(CurrentError.text, Error(73, "2 (OTHER.BSF)"));
  kvtest::ClearErrorState();
  EXPECT_EQ(GetExEl(".", 2, 1), "");
  EXPECT_EQ(CurrentError.text, Error(72, "2 (CUR.BSF)"));
  kvtest::ClearErrorState();
  PutExEl(".", 1, 9, "x", CellKind::kText);
  EXPECT_EQ(CurrentError.text, Error(73, "9 (CUR.BSF)"));
}

TEST_F(BaseTest, BackwardPassReadsTheLastBlockFirst) {
  WriteBase("P", {650}, Rows(250, {"r"}));
  BaseFileObj b;
  OpenBase(b, "P.BSF");
  StartBasePass(b, 1, 250, 2);
  std::vector<std::pair<int, int>> blocks;
  for (;;) {
    ReadFileBufBlock(*b.blockBuffer, b.file);
    if (b.blockBuffer->done || IoErrorCode) break;
    blocks.emplace_back(b.blockBuffer->blockStart, b.blockBuffer->blockStart + b.blockBuffer->blockCount - 1);
  }
  EndBasePass(b);
  EXPECT_EQ(blocks, (std::vector<std::pair<int, int>>{{151, 250}, {51, 150}, {1, 50}}));
  CloseBase(b);
}

TEST_F(BaseTest, FailedPushKeepsThePreviousBase) {
  MakeCurrent("FIRST", {3}, {{"a"}});
  dir.write("NOFMT.BSF", "      ");
  PushCurrentBase("NOFMT.BSF");
  ASSERT_NE(CurrentBase, nullptr);
  EXPECT_EQ(CurrentBase->dataFileName, "FIRST.BSF");
  EXPECT_EQ(CurrentError.text, Error(40, "NOFMT.FMT"));
  kvtest::ClearErrorState();
  WriteBase("SECOND", {2}, {{"b"}});
  ReopenCurrentBase("MISSING.BSF");
  EXPECT_EQ(CurrentBase->dataFileName, "FIRST.BSF");
  EXPECT_TRUE(CurrentBase->open);
  EXPECT_EQ(CurrentError.text, Error(40, "MISSING.BSF"));
  kvtest::ClearErrorState();
  PushCurrentBase("SECOND.BSF");
  EXPECT_EQ(CurrentBase->dataFileName, "SECOND.BSF");
  PopCurrentBase();
  EXPECT_EQ(CurrentBase->dataFileName, "FIRST.BSF");
}

TEST_F(BaseTest, StatusIsClampedToTheBase) {
  MakeCurrent("S", {3, 3}, {{"a"}, {"b"}});
  SetStatusRecord(*CurrentBase->status, {9, 9, 0, 5, 1, 7, 1, 8, 0, 0});
  ClampBaseStatus(*CurrentBase);
  EXPECT_EQ(GetStatusRecord(*CurrentBase->status), (StatusRecord{2, 2, 1, 2, 1, 2, 1, 2, 0, 0}));
}

TEST_F(BaseTest, ColumnListHoldsTheFirstColumnRowOneNewest) {
  WriteBase("L", {4, 2}, {{"one"}, {"two"}});
  bool ok = false;
  auto list = ReadBaseColumnList("L", ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(list->count, 2);
  EXPECT_EQ(HardStackText(*list, 1), "one ");
  EXPECT_EQ(HardStackText(*list, 0), "two ");
}

// Found by fuzzing: a title longer than its column is kept cut, and written back trimmed.
// Found by fuzzing: a name cut inside a run of blanks kept them, and read back shorter.
TEST_F(BaseTest, NamesCutAtEightyReadBackTheSame) {
  dir.write("N.FMT", "3\r\nN ab" + std::string(100, ' ') + "cd\r\n");
  dir.write("N.BSF", std::string(6, ' '));
  BaseFileObj b;
  OpenBase(b, "N.BSF");
  ASSERT_TRUE(b.open) << CurrentError.text;
  EXPECT_EQ(b.format->name, "ab");
  EXPECT_EQ(BaseFormatText(*b.format), "3\r\nNab\r\n");
  CloseBase(b);
}

TEST_F(BaseTest, TitlesLongerThanTheirColumnAreCut) {
  dir.write("T.FMT", "5 $                           ,3\r\n");
  dir.write("T.BSF", std::string(10, ' '));
  BaseFileObj b;
  OpenBase(b, "T.BSF");
  ASSERT_TRUE(b.open) << CurrentError.text;
  EXPECT_EQ(ColumnTitle(*b.format, 1), "$    ");
  EXPECT_EQ(BaseFormatText(*b.format), "5   $\r\n");
  CloseBase(b);
}

TEST_F(BaseTest, StartTableOpensOrSaysItCannotContinue) {
  WriteBase("START", {3}, {{"s"}});
  StartTableName = "MISSING.BSF";
  OpenStartTable();
  EXPECT_EQ(CurrentError.text, "\"MISSING.BSF\" not found - cannot continue");
  EXPECT_EQ(CurrentBase, nullptr);
  kvtest::ClearErrorState();
  StartTableName = "START.BSF";
  OpenStartTable();
  ASSERT_NE(CurrentBase, nullptr);
  EXPECT_EQ(GetExEl(".", 1, 1), "s  ");
  CloseStartTable();
  EXPECT_EQ(CurrentBase, nullptr);
  EXPECT_EQ(TableStack, nullptr);
  StartTableName.clear();
}

TEST_F(BaseTest, TextExpressionsReadCellsOfTheCurrentBase) {
  SetRunTimeHooks();
  MakeCurrent("T", {4, 4}, {{"12", "x"}, {" 3.5"}});
  TypedValue v;
  EvalExpression("A1 + B2 + A2", v);
  EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(v.kind, kValueNumber);
  EXPECT_DOUBLE_EQ(v.number, 15.5);
  FreeValue(v);
  std::string cell;
  EXPECT_FALSE(CurrentBaseCell(3, 1, cell));
  EXPECT_TRUE(CurrentBaseCell(1, 2, cell));
  EXPECT_EQ(cell, "x   ");
  CurrentBaseCellHook = nullptr;
}
