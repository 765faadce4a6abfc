// Computed numbers that do not fit their column: marked with "*" and said, never cut to a
// wrong number; a marked cell is no number to compute with.
#include <gtest/gtest.h>

#include "qdw/foundation/tables/NumberCells.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class NumberCellsTest : public qdwtest::TableEditTest {
 protected:
  static std::string Wide(const std::string& cell) {
    return "Numbers wider than their column, cells set to *: " + cell;
  }
};

TEST(FitNumberText, DecimalsAndLeadingBlanksGiveWayButWholeDigitsNever) {
  const struct {
    const char* text;
    size_t width;
    const char* fit;
  } cases[] = {
      {"15021836", 5, ""},
      {"200003", 5, ""},
      {"12345", 5, "12345"},
      {"-1234", 4, ""},
      {"0.333333333333", 5, "0.333"},
      {"0.666666666667", 5, "0.667"},
      {"2.500000000001", 5, "2.5"},
      {"9.96", 3, "10"},
      {"99.7", 2, ""},
      {"-0.0004", 4, "0"},
      {"1.5E+20", 5, ""},
      {"   25.00", 5, "25.00"},
      {"   25.00", 6, " 25.00"},      // a fixed format keeps its alignment
      {"    123.4500", 7, "123.450"},  // and its zeros
      {"    5.1000", 6, "5.1000"},
  };
  for (const auto& c : cases) EXPECT_EQ(FitNumberText(c.text, c.width), c.fit) << c.text << " in " << c.width;
}

// The reviewer's cases: totals, numbering, arithmetic, grouping and PUT, each writing a
// number wider than its column, through the command lines a program or a menu gives.
TEST_F(NumberCellsTest, EveryCommandThatComputesANumberMarksTheCellItCannotHold) {
  const struct {
    const char* line;
    int column;
    const char* after;
    const char* error;
  } cases[] = {
      {"COLUMNOPS (1, 1, 3, 7, 1, 2)", 1, "99999|99999|5|*****|", "B.BSF(4, 1) = 200003"},
      {"COLUMNOPS (3, 1, 3, 8, 1, 2)", 3, "*****|*****|9|x|", "B.BSF(1, 3) = 100003 (+1)"},
      {"COLUMNOPS (2, 1, 3, 6, 1, 2)", 1, "99999|99999|*****|*****|", "B.BSF(3, 1) = 199998 (+1)"},
      {"COLCALC 1, 2, 3, 1, 3*", 3, "*****|*****|20|x|", "B.BSF(1, 3) = 399996 (+1)"},
      {"ROWCALC 1, 2, 5, 1, 2+", 1, "99999|99999|5||*****", "B.BSF(5, 1) = 199998"},
      {"GROUP (1, 1, 3, 2, 2, 1, 1)", 1, "*****||||", "B.BSF(1, 1) = 200003"},
      {"PUT B(5, 2) = 123456 + 1", 2, "4|4|4|8|*****", "B.BSF(5, 2) = 123457"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Make("B", {5, 5, 5}, {{"99999", "4", ""}, {"99999", "4", ""}, {"5", "4", "9"}, {"", "8", "x"}, {"", "", ""}});
    ASSERT_EQ(Run("OPEN B"), "");
    EXPECT_EQ(Run(c.line), Wide(c.error));
    EXPECT_EQ(Column(c.column), c.after);
  }
  // Numbers that fit, and decimals rounded to the room there is, are no error.
  Make("B", {5, 5, 5}, {{"1", "3", ""}, {"2", "3", ""}});
  ASSERT_EQ(Run("OPEN B"), "");
  EXPECT_EQ(Run("COLCALC 1, 2, 3, 1, 2/"), "");
  EXPECT_EQ(Column(3), "0.333|0.667");
}

// A written half rounds away from zero wherever a number is rounded to the room it has,
// as money is counted, though its double lies just below the half.
TEST_F(NumberCellsTest, AWrittenHalfRoundsAwayFromZeroOnEveryRoad) {
  const struct {
    const char* line;
    std::vector<std::string> first;
    int column;
    const char* cell;
  } cases[] = {
      {"GROUP (1, 1, 2, 2, 1, 2, 2, 1)", {"A", "44834837.1"}, 2, "44834837.2"},
      {"PUT B(1, 2) = 46565236.55", {"A", ""}, 2, "46565236.6"},
      {"PUT B(1, 3) = -2.675", {"A", ""}, 3, "-2.68"},
      {"BLOCK FORMAT (1, 2, 1, 2, 6, 102)", {"A", "1.005"}, 2, "1.01"},
      {"BLOCK FORMAT (1, 2, 1, 2, 6, 2)", {"A", "-0.125"}, 2, "-0.13"},
  };
  for (const auto& c : cases) {
    Make("B", {4, 10, 5}, {c.first, {"A", "0.05"}});
    ASSERT_EQ(Run("OPEN B"), "");
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, c.column)), c.cell) << c.line;
  }
  // A posting written with four decimals.
  Make("J", {4, 4, 8}, {{"A", "B", "2.00005"}});
  Make("ACC", {4, 8, 8, 8, 8, 8, 8}, {{"A", "", "", "", "", "", ""}});
  ASSERT_EQ(Run("OPEN ACC"), "");
  EXPECT_EQ(Run("LOOKUP J(1, 3, 3, 1, 4, 1, 0, 102)"), "");
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, 4)), "2.0001");
  EXPECT_EQ(Eval("FORMATN(2.675, 6, 2, 100)"), "'  2.68'");
  EXPECT_EQ(Eval("FORMATN(-0.5, 3, 0, 0)"), "'-1'");
}

// The numbering of 12 rows in a column one character wide, and a program's line named in
// the error: the first cell marked, with the count of the others.
TEST_F(NumberCellsTest, TheErrorNamesTheFirstMarkedCellAndTheProgramLine) {
  Make("N", {1, 3}, std::vector<std::vector<std::string>>(12, {"", "x"}));
  dir.write("NUMBER.PRG", "OPEN N\r\nCOLUMNOPS (1, 1, 12, 1)\r\nPUT N(1, 2) \"y\"\r\n");
  EXPECT_EQ(Run("RUN NUMBER.PRG"), Wide("N.BSF(10, 1) = 10 (+2)/NUMBER.PRG(#2)"));
  EXPECT_EQ(Column(1), "1|2|3|4|5|6|7|8|9|*|*|*");
  EXPECT_EQ(Column(2).substr(0, 1), "x") << "the program stopped at the error";
}

// Lookups that add amounts and the postings of a journal mark as the totals do.
TEST_F(NumberCellsTest, LookupSumsAndPostingsMarkTooWideAmounts) {
  Make("O", {4, 6}, {{"A", "70000"}, {"A", "70000"}, {"B", "1"}});
  Make("C", {4, 5}, {{"A", ""}, {"B", "2"}});
  ASSERT_EQ(Run("OPEN C"), "");
  EXPECT_EQ(Run("LOOKUP O(1, 2, 2, 1, 2, 1, 2, 100)"), Wide("C.BSF(1, 2) = 140000"));
  EXPECT_EQ(Column(2), "*****|3");

  // A journal of debit, credit and amount posted to accounts whose columns are five wide:
  // opening debit and credit, turnover debit and credit, closing debit and credit.
  Make("J", {4, 4, 8}, {{"A", "B", "99999"}, {"A", "B", "99999"}});
  Make("ACC", {4, 5, 5, 5, 5, 5, 5}, {{"A", "", "", "", "", "", ""}});
  ASSERT_EQ(Run("OPEN ACC"), "");
  EXPECT_EQ(Run("LOOKUP J(1, 3, 3, 1, 4, 1, 0, 102)"), Wide("ACC.BSF(1, 4) = 199998.0000 (+1)"));
  EXPECT_EQ(Column(4), "*****|0.000");
  EXPECT_EQ(Column(5), "|*****");
  EXPECT_EQ(Column(6) + Column(7), "||") << "no balance of a \"*\" turnover";
  // A third posting to the marked accounts adds nothing to a "*" and says so.
  Make("J", {4, 4, 8}, {{"A", "B", "1"}});
  EXPECT_EQ(Run("LOOKUP J(1, 3, 3, 1, 4, 1, 0, 102)"), "Cells set to * read as numbers: 4");
  EXPECT_EQ(Column(4), "*****|0.000");
}

// Numbers that a command copies or lists rather than works out go in the same way: a
// looked-up or built amount and a dumped variable keep their value or are marked, never cut; texts
// are cut to the column as they always were.
TEST_F(NumberCellsTest, LookedUpAndDumpedNumbersAreMarkedNotCut) {
  const struct {
    const char* amount;
    const char* after;
    const char* error;
  } lookups[] = {
      {"123456", "*****", "C.BSF(1, 2) = 123456"},
      {"  25.00", "25.00", ""},   // a right-aligned number loses its blanks first
      {"1.23456", "1.235", ""},   // then decimals, rounded
      {"pears and plums", "pears", ""},  // a text is cut as ever
  };
  for (const auto& l : lookups) {
    SCOPED_TRACE(l.amount);
    Make("O", {4, 15}, {{"A", l.amount}});
    Make("C", {4, 5}, {{"A", ""}});
    ASSERT_EQ(Run("OPEN C"), "");
    EXPECT_EQ(Run("LOOKUP O(1, 2, 2, 1, 2, 1, 1, 0)"), *l.error ? Wide(l.error) : "");
    EXPECT_EQ(Column(2), l.after);
  }
  // Columns built from another table by their headers.
  Make("O", {4, 9}, {{"K", "SUM"}, {"A", "123456"}});
  Make("C", {4, 5}, {{"K", "SUM"}, {"", ""}});
  ASSERT_EQ(Run("OPEN C"), "");
  EXPECT_EQ(Run("BUILD O(1, 2, 2, 1, 2, 1, 2)"), Wide("C.BSF(2, 2) = 123456"));
  EXPECT_EQ(Column(2), "SUM|*****");
  // A variable's value in a dump column of five.
  Make("DUMPN", {16, 4, 5}, {{"", "", ""}});
  ASSERT_EQ(Run("OPEN DUMPN"), "");
  ASSERT_EQ(Run("A=1234567"), "");
  EXPECT_EQ(Run("STATE (31, '.')"), Wide("DUMPN.BSF(4, 3) = 1234567"));
  const std::string values = Column(3);
  EXPECT_EQ(values.substr(0, 11), "|||*****|'|") << values;
  EXPECT_NE(values.find("|3.142|"), std::string::npos) << values;
}

// A cell of "*" holds no number: every road that reads one as a number fails and says so,
// rather than taking it as 0 or as nothing.
TEST_F(NumberCellsTest, AMarkedCellIsNoNumberToComputeWith) {
  auto reset = [&] {
    Make("M", {5, 5, 5}, {{"*****", "3", "old"}, {"2", "1", "old"}, {"", "", ""}});
    ASSERT_EQ(Run("OPEN M"), "");
  };
  const std::string read = "Cells set to * read as numbers: ";
  reset();
  EXPECT_EQ(Eval("SUM(1, 1, 2, 1)"), "error: " + read + "1");
  EXPECT_EQ(Eval("(1, 1) + 1"), "error: " + read + "M.BSF(1, 1)");
  EXPECT_EQ(Run("X = M(1, 1) * 2"), read + "M.BSF(1, 1)");
  EXPECT_EQ(Run("COLUMNOPS (1, 1, 2, 7, 1, 1)"), read + "1");
  EXPECT_EQ(Column(1), "*****|2|");
  EXPECT_EQ(Run("COLCALC 1, 2, 3, 1, 2+"), read + "1");
  EXPECT_EQ(Column(3), "old|3|");
  EXPECT_EQ(Run("BLOCK SORT (1, 1, 2, 2, 1, 0, 0)>"), read + "1");
  EXPECT_EQ(Column(1), "*****|2|") << "the rows stay";
  // As a text the cell is what it is.
  EXPECT_EQ(Eval("SCELL(1, 1)"), "'*****'");
  EXPECT_EQ(Run("BLOCK SORT (1, 1, 2, 2, 1, 0, 0)-"), "");
}

}  // namespace
