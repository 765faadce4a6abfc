/*
 * Checks the small services under the command language: the recent-line stack, splitting at
 * parentheses, reading arguments, storing attributes as texts, the editor's word lists and the
 * table search options. Results come back through reference parameters or globals, so the tests
 * preset these to telling values and then see what was written and what was kept. Run errors are
 * read with TakeRunError, which also clears them, so that one test can go through several steps.
 * The search tests add a real table on disk, because the range depends on its size, cursor and
 * block.
 */
#include <gtest/gtest.h>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/EditorModes.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/WordTables.h"
#include "tests/qdw/foundation/CommandLanguageFixture.h"

using namespace qdw;

namespace {

using ServicesTest = qdwtest::CommandLanguageTest;

// The top of the stack is at count - 1, so the walk runs downwards.
std::vector<std::string> Texts(const HardStack& s) {
  std::vector<std::string> out;
  for (int i = s.count - 1; i >= 0; --i) out.push_back(HardStackTextAt(s, i));  // newest first
  return out;
}

TEST_F(ServicesTest, RecentLines) {
  HardStack s;
  HardStackInit(s, 3, 256);
  PushRecentLine(s, "A.BSF 1 2");
  PushRecentLine(s, "B.BSF 1 1");
  // Names the same file as the first line, so that older entry is taken out from under "B.BSF" and
  // the new one goes on top, without its trailing blanks.
  PushRecentLine(s, "A.BSF 5 6   ");
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"A.BSF 5 6", "B.BSF 1 1"}));
  PushRecentLine(s, "no dot");
  PushRecentLine(s, "no dot");  // lines without a dot are never merged
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"no dot", "no dot", "A.BSF 5 6"}));
  PushRecentLine(s, "C.BSF");  // full: the oldest goes
  EXPECT_EQ(Texts(s), (std::vector<std::string>{"C.BSF", "no dot", "no dot"}));
  PushRecentLine(s, "    ");
  EXPECT_EQ(s.count, 3);
  HardStackDone(s);
}

TEST_F(ServicesTest, SplitAtParentheses) {
  // The group runs from the first opening parenthesis to the one that matches it, so "(2)" stays
  // inside "1, (2)", and a second group or a surplus ")" belongs to the rest. A ")" before any "("
  // sets message 59, while a group left open sets no error and counts as no group.
  struct Case {
    std::string text, before, inside, after, error;
  } cases[] = {
      {"SUM (1, (2)) rest", "SUM", "1, (2)", "rest", ""},
      {"  (a)  ", "", "a", "", ""},
      {"X() Y(b)", "X", "", "Y(b)", ""},
      {"no group", "", "untouched", "no group", ""},
      {"open (1, 2", "", "untouched", "open (1, 2", ""},
      {") x (y)", "", "untouched", ") x (y)", "m59"},
      {"a (b)) c", "a", "b", ") c", ""},
  };
  for (const Case& c : cases) {
    // No case expects "b" before or "a" after, so both must be written each time. The inside text
    // is written only when a group is found, even an empty one as in "X()".
    std::string before = "b", inside = "untouched", after = "a";
    SplitAtParentheses(c.text, before, inside, after);
    EXPECT_EQ(TakeRunError(), c.error) << c.text;
    EXPECT_EQ(before, c.before) << c.text;
    EXPECT_EQ(inside, c.inside) << c.text;
    EXPECT_EQ(after, c.after) << c.text;
  }
}

TEST_F(ServicesTest, ArgumentsTakeOnlyWhatIsThere) {
  ExprValueList list;
  SetExprValueNumber(list.items[0], 2.5);
  SetExprValueText(list.items[1], "t");
  SetExprValueNumber(list.items[2], 7);  // beyond the count: not an argument
  list.count = 2;

  // Positions count from 1. Position 3 is past the count and position 2 holds a text, so neither
  // may touch the variable.
  int32_t i = -1;
  GetArgInt(list, i, 3);
  EXPECT_EQ(i, -1);
  GetArgInt(list, i, 2);
  EXPECT_EQ(i, -1);
  GetArgInt(list, i, 1);
  EXPECT_EQ(i, 2);  // halves to even
  double x = -1;
  GetArgNumber(list, x, 3);
  EXPECT_EQ(x, -1);
  GetArgNumber(list, x, 0);
  EXPECT_EQ(x, -1);
  GetArgNumber(list, x, 1);
  EXPECT_EQ(x, 2.5);
  std::string t = "old";
  GetArgText(list, t, 1);
  EXPECT_EQ(t, "old");
  GetArgText(list, t, 2);
  EXPECT_EQ(t, "t");
  // A start value that shows whether the call wrote: the text at position 2 must leave it alone.
  uint8_t b = 7;
  GetArgBool(list, b, 2);
  EXPECT_EQ(b, 7);
  GetArgBool(list, b, 1);
  EXPECT_EQ(b, 0);  // 2.5 rounds to 2

  // Zero and empty texts keep the variable; a bool takes any number.
  SetExprValueNumber(list.items[0], 0);
  SetExprValueText(list.items[1], "");
  GetArgInt(list, i, 1);
  GetArgNumber(list, x, 1);
  GetArgText(list, t, 2);
  EXPECT_EQ(i, 2);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(t, "t");
  SetExprValueNumber(list.items[0], 1.4);
  GetArgBool(list, b, 1);
  EXPECT_EQ(b, 1);

  // Beyond the 32-bit maximum of 2147483647: the integer read sets message 37 and keeps the 2 it
  // had, while the bool read below takes the same number as 0 without an error.
  SetExprValueNumber(list.items[0], 3e9);
  GetArgInt(list, i, 1);
  EXPECT_EQ(TakeRunError(), "m37");
  EXPECT_EQ(i, 2);
  SetExprValueNumber(list.items[0], 3e9);
  GetArgBool(list, b, 1);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(IsRunErrorSet());
}

TEST_F(ServicesTest, AttrComplectTextForm) {
  TAttrComplect a;
  TAttrComplectInit(a);
  EXPECT_EQ(a.c4, a.c2);
  EXPECT_EQ(a.c6, 0xC0C0C0u);
  EXPECT_EQ(a.c7, 0xA0FFFFu);
  EXPECT_EQ(a.c8, 0xA0FFA0u);
  // The fields differ so that a swap would show, and c8 has its top bit set, so the text form must
  // carry a full 32-bit value there and back.
  a = TAttrComplect{1, 2, 3, 4, 5, 6, 7, 0x80FFFFFF, 14, 2, 0};

  HardStack s;
  HardStackInit(s, 32, 256);
  // Pushes the fields from last to first, so that loading pops the font size first and the styles
  // last.
  SaveAttrComplect(a, s);
  ASSERT_EQ(s.count, 11);
  EXPECT_EQ(HardStackTextAt(s, 10), "14");      // font size on top
  EXPECT_EQ(HardStackTextAt(s, 9), "6");        // then the remark colour
  EXPECT_EQ(HardStackTextAt(s, 1), "ITALIC");   // style 1
  EXPECT_EQ(HardStackTextAt(s, 0), "");         // style 2 normal
  TAttrComplect b;
  TAttrComplectInit(b);
  LoadAttrComplect(b, s);
  EXPECT_TRUE(HardStackIsEmpty(s));
  EXPECT_EQ(std::tie(b.c1, b.c2, b.c3, b.c4, b.c5, b.c6, b.c7, b.c8, b.fontSize, b.style1),
            std::tie(a.c1, a.c2, a.c3, a.c4, a.c5, a.c6, a.c7, a.c8, a.fontSize, a.style1));
  // The 0 in a.style2 was saved as an empty text, so b keeps the 1 it had from TAttrComplectInit;
  // that is why style2 is not in the comparison above.
  EXPECT_EQ(b.style2, 1);  // an empty style text keeps the field

  // A short stack fills what it holds; a word that is no number keeps its field.
  HardStackPushText(s, "oops");  // c6
  HardStackPushText(s, "12");    // font size
  LoadAttrComplect(b, s);
  EXPECT_EQ(b.fontSize, 12);
  EXPECT_EQ(b.c6, 6u);

  // A nearly full stack takes what fits and stops.
  HardStackClear(s);
  // Leaves 32 - 27 = 5 free places: the two styles and three colours go in, the last of them c3 at
  // index 31.
  for (int i = 0; i < 27; ++i) HardStackPushText(s, "x");
  SaveAttrComplect(a, s);
  EXPECT_EQ(s.count, 32);
  EXPECT_EQ(HardStackTextAt(s, 31), "3");  // items 11 down to 7 (c3) went in
  HardStackDone(s);
}

TEST_F(ServicesTest, EditorModes) {
  dir.write("qdwEng3.BSF", qdwtest::Records(10, {{1, "open"}, {80, "LAST"}}, 81));
  dir.write("qdwEng4.BSF", qdwtest::Records(10, {{1, " FILL"}, {16, "END"}}, 17));
  // Reads the files written just above, so they have to be in place first.
  LoadWordTables();
  TEditorMode m;
  BuildEditorMode(m, 1);
  EXPECT_EQ(m.caption, "qd commands");
  ASSERT_EQ(m.size1, 80);
  // The 16 words of the file come first and 135 - 16 = 119 built-in names follow, from SIN at
  // index 16 to SENDFAST at 134.
  ASSERT_EQ(m.size2, 135);
  EXPECT_EQ(m.list1[0], "OPEN");  // upper-cased here even though the table keeps it as read
  EXPECT_EQ(m.list1[79], "LAST");
  EXPECT_EQ(m.list2[0], "FILL");
  EXPECT_EQ(m.list2[16], "SIN");
  EXPECT_EQ(m.list2[16 + 72], "EXECDLL");
  EXPECT_EQ(m.list2[134], "SENDFAST");
  for (const auto& w : m.list2) EXPECT_LE(w.size(), 12u);

  BuildEditorMode(m, 2);
  EXPECT_EQ(m.caption, "qd menu commands");
  ASSERT_EQ(m.size1, 49);
  ASSERT_EQ(m.size2, 169);
  EXPECT_EQ(m.list1[1], "\xCC\xC5\xCD\xDE");
  EXPECT_EQ(m.list1[5], "NEWTEXT");
  EXPECT_EQ(m.list2[96], "SIN");

  // A number without a mode of its own gets the first caption and empty lists; the words of mode
  // 2, still in the same object, must go.
  BuildEditorMode(m, 9);
  EXPECT_EQ(m.caption, "qd commands");
  EXPECT_EQ(m.size1 + m.size2, 0);
  EXPECT_TRUE(m.list1.empty());
}

class SearchOptionsTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    // A table of 8 columns and 100 rows, the cursor in column 3.
    std::string fmt;
    for (int i = 0; i < 8; ++i) fmt += "2\r\n";
    dir.write("T.FMT", fmt);
    // Eight columns of 2 make a record of 16 bytes, and the file holds a header record before its
    // 100 rows, hence 101.
    dir.write("T.BSF", std::string(16 * 101, ' '));
    PushCurrentTable("T.BSF");
    ASSERT_FALSE(IsErrorPending()) << Errors();
    ASSERT_EQ(CurrentTable->rowCount, 100);
    // Belongs to the current table, so it must not be used after StopTableEngine.
    status = CurrentTable->status;
    status->currentColumn = 3;
    TableSearch = {};
  }
  void TearDown() override {
    // The test without a table has stopped the engine already, so a second stop must do no harm.
    StopTableEngine();
    ServicesTest::TearDown();
  }
  static std::vector<int32_t> Range() {
    return {TableSearch.firstRow, TableSearch.lastRow, TableSearch.firstColumn, TableSearch.lastColumn};
  }
  qdFileStatusObj* status = nullptr;
};

TEST_F(SearchOptionsTest, RangeFollowsScopeAndColumnMode) {
  TableSearch.hitCount = 9;
  // A 0 stands for the default: option[0] becomes 1, which searches the whole table. New options
  // also reset the hit count.
  SetSearchOptions("abc", 0, 0, 2, 0, 2);
  EXPECT_FALSE(IsErrorPending()) << Errors();
  EXPECT_EQ(Range(), (std::vector<int32_t>{1, 100, 1, 8}));
  EXPECT_EQ(TableSearch.option[0], 1);
  EXPECT_EQ(TableSearch.option[2], 2);
  EXPECT_EQ(TableSearch.text, "abc");
  EXPECT_EQ(TableSearch.hitCount, 0);

  status->blockFirstRow = 5;
  status->blockLastRow = 9;
  status->blockFirstColumn = 2;
  status->blockLastColumn = 4;
  // Scope 2 searches the block. Column mode 1 takes the block's columns, 2 to 4, and mode 2 in the
  // next call narrows them to the cursor's column, 3.
  SetSearchOptions("abc", 2, 1, 1, 1, 1);
  EXPECT_EQ(Range(), (std::vector<int32_t>{5, 9, 2, 4}));
  SetSearchOptions("abc", 2, 2, 1, 1, 1);
  EXPECT_EQ(Range(), (std::vector<int32_t>{5, 9, 3, 3}));

  status->blockLastRow = 101;  // a block outside the table is not a scope
  SetSearchOptions("abc", 2, 1, 1, 1, 1);
  EXPECT_EQ(Range(), (std::vector<int32_t>{1, 100, 1, 8}));
}

TEST_F(SearchOptionsTest, BadOptionsAndNoTable) {
  // Both 3 and -1 are out of range and each reports message 13; the new text is not taken over.
  SetSearchOptions("abc", 3, 1, 1, -1, 1);
  EXPECT_EQ(Errors(), "m13\nm13\n");
  EXPECT_EQ(TableSearch.text, "");
  ClearErrorState();

  SetSearchOptions("", 3, 1, 1, 1, 1);  // without a text the options are not checked
  EXPECT_FALSE(IsErrorPending());

  StopTableEngine();  // no current table: options and text only
  TableSearch.hitCount = 4;
  SetSearchOptions("x", 2, 2, 2, 2, 2);
  EXPECT_EQ(TableSearch.text, "x");
  EXPECT_EQ(TableSearch.option[4], 2);
  // Without a table there is no range to set, and the old hit count stays too.
  EXPECT_EQ(TableSearch.hitCount, 4);
}

}  // namespace
