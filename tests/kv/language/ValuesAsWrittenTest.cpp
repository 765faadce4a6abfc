// Values come out as they were written and as they were computed, in programs of both
// programs: decimal arithmetic without binary residue, keys compared whole, texts kept
// as texts in narrow cells, a program's text parameters as texts, powers of negative
// numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/run/TextExpression.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/QdwRun.h"

namespace kvtest {
namespace {

class ValuesAsWritten : public ProgramFolderTest {
 protected:
  std::string Cell(const std::string& base, int row, int column) {
    return TrimText(GetExEl(dir_.file(base), row, column));
  }
  // A table of one column of `width` holding `rows` (and a blank column of `width` when
  // `twice`), for both programs.
  void WriteTable(const std::string& name, int width, const std::vector<std::string>& rows, bool twice = false) {
    const size_t size = static_cast<size_t>(width) * (twice ? 2 : 1);
    std::string data(size, ' ');
    for (std::string r : rows) {
      r.resize(size, ' ');
      data += r;
    }
    const std::string line = std::to_string(width) + "\r\n";
    dir_.write(name + ".FMT", twice ? line + line : line);
    dir_.write(name + ".BSF", data);
  }
};

// The text of a decimal given in thousandths, as QdW writes a number.
std::string Thousandths(long long n) {
  const bool negative = n < 0;
  const long long a = negative ? -n : n;
  std::string s = std::to_string(a / 1000);
  long long f = a % 1000;
  if (f != 0) {
    std::string d = std::to_string(1000 + f).substr(1);
    while (d.back() == '0') d.pop_back();
    s += "." + d;
  }
  return (negative && a != 0 ? "-" : "") + s;
}

// Every arithmetic road of both programs, on operands whose decimal result is exact: the
// result is the decimal one, written and shown as the number itself would be.
TEST_F(ValuesAsWritten, ArithmeticResultsHaveTheDecimalsOfTheirOperands) {
  struct Road {
    const char* name;
    const char* kv;  // an expression of MODULE DECI whose text is compared
    std::string shows;
  };
  const std::string d891 = RealToText(0.891);
  // A ledger of 300 movements of three decimals, for both programs.
  std::vector<std::string> movements;
  std::vector<long long> balances;
  long long balance = 0;
  for (int i = 1; i <= 300; ++i) {
    const long long m = (i * 7919LL) % 2001 - 1000;
    balance += m;
    movements.push_back(Thousandths(m));
    balances.push_back(balance);
  }
  WriteTable("LEDGER", 20, movements, true);
  const Road kvRoads[] = {
      {"difference of variables", "RTOST(A - B)", d891},
      {"difference of constants", "RTOST(1234567.891 - 1234567)", d891},
      {"NUMFORMAT of a difference", "NUMFORMAT(A - B, 0, 12, 1)", "0.891000000000"},
      {"sum of a thousand thousandths", "RTOST(S)", "1"},
      {"running balance of cells", "RTOST(L)", RealToText(std::stod(Thousandths(balance)))},
      {"product", "RTOST(1.1 * 1.1)", RealToText(1.21)},
      {"whole power", "RTOST(1.1 ^ 2)", RealToText(1.21)},
      {"cell written from a difference", "SCELL(2, 3)", d891},
      {"COLUMNCALC", "SCELL(1, 3)", d891},
      {"BSUM", "RTOST(BSUM(1, 1, 2, 1))", d891},
      {"comparison", "RTOST(0.1 + 0.2 = 0.3)", "1"},
  };
  std::string kvp =
      "MODULE DECI: TEXT;\rVAR R: TEXT; A, B, S, L, I: NUMBER;\rBEGIN\r"
      "  NEWBASE('DECK', 'DECK', 20, 20, 20, 0);\r  TBASE('DECK');\r  ADDROWS(1);\r"
      "  A := 1234567.891; B := 1234567;\r"
      "  SETCELL (1, 1) := A; SETCELL (1, 2) := B; SETCELL (2, 1) := -B;\r"
      "  COLUMNCALC(1, 2, 3, 1, 1, '-');\r  SETCELL (2, 3) := A - B;\r"
      "  I := 0; WHILE I < 1000 DO BEGIN S := S + 0.001; I := I + 1; END;\r"
      "  I := 1; WHILE I <= 300 DO BEGIN L := L + EXNCELL('LEDGER', I, 1); I := I + 1; END;\r";
  for (const Road& r : kvRoads) kvp += "  R := R + " + std::string(r.kv) + " + '|';\r";
  kvp += "  RESULT R;\rEND.\r";
  const std::string shown = Program("DECI", kvp);
  size_t at = 0;
  for (const Road& r : kvRoads) {
    const size_t bar = shown.find('|', at);
    ASSERT_NE(bar, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(at, bar - at), r.shows) << "Kv: " << r.name;
    at = bar + 1;
  }
  // The calculator's road.
  TypedValue v;
  EvalExpression("1234567.891 - 1234567", v);
  EXPECT_EQ(RealToText(v.number), d891) << "Kv calculator";

  // QdW: the ledger's running balance written after each movement; the other roads into
  // a table of their own.
  dir_.write("DECQ.PRG",
             "CREATE DECQ(20, 20, 20) Decimals\rOPEN DECQ\rADDROWS 7\r"
             "PUT DECQ(1, 1) = 1234567.891\rPUT DECQ(1, 2) = 1234567\rPUT DECQ(2, 1) = 0-1234567\r"
             "COLCALC 1, 2, 3, 1, 1 -\r"
             "PUT DECQ(2, 3) = 1234567.891-1234567\r"
             "A=1234567.891\rB=1234567\rPUT DECQ(3, 3) = A-B\r"
             "PUT DECQ(4, 1) = 1234567\rROWCALC 1, 4, 5, 1, 1 -\r"
             "PUT DECQ(4, 3) = SUM(1, 1, 2, 1)\r"
             "IF 1.1*1.1=1.21 THEN PUT DECQ(6, 1) 'equal'\r"
             "PUT DECQ(6, 2) = (0-2)^3\rPUT DECQ(6, 3) = (0-2)^(0-1)\r"
             "OPEN LEDGER\rB=0\rI=1\r10 B=B+(I, 1)\rPUT LEDGER(I, 2) = B\rI=I+1\rIF I<=300 THEN GOTO 10\rQUIT\r");
  ASSERT_TRUE(RunQdwProgram(dir_.path(), "DECQ.PRG"));
  const struct {
    const char* name;
    int row, column;
    const char* shows;
  } qdwRoads[] = {
      {"COLCALC", 1, 3, "0.891"},       {"PUT of constants", 2, 3, "0.891"}, {"PUT of variables", 3, 3, "0.891"},
      {"ROWCALC", 5, 1, "0.891"},       {"SUM", 4, 3, "0.891"},              {"comparison of a product", 6, 1, "equal"},
      {"power of a negative", 6, 2, "-8"}, {"negative exponent", 6, 3, "-0.5"},
  };
  for (const auto& r : qdwRoads) EXPECT_EQ(Cell("DECQ", r.row, r.column), r.shows) << "QdW: " << r.name;
  int wrong = 0;
  for (int i = 1; i <= 300; ++i)
    if (Cell("LEDGER", i, 2) != Thousandths(balances[static_cast<size_t>(i - 1)]) && wrong++ < 3)
      ADD_FAILURE() << "QdW running balance, row " << i << ": " << Cell("LEDGER", i, 2);
}

// Powers of a negative base with a whole exponent are school arithmetic in programs and
// in the calculator; a fractional exponent of one stays an error.
TEST_F(ValuesAsWritten, WholePowersOfNegativeNumbers) {
  EXPECT_EQ(Program("POWERS", "MODULE POWERS: TEXT;\rBEGIN\r  RESULT RTOST((-2) ^ 3) + ' ' + RTOST((-1.5) ^ 2);\rEND.\r"),
            "-8 2.25");
  EXPECT_EQ(Program("ROOT", "MODULE ROOT: TEXT;\rBEGIN\r  RESULT RTOST((-8) ^ 0.5);\rEND.\r").rfind(
                "error: " + GetErrorMessage(17), 0),
            0u);
  for (const auto& [text, shows] : {std::pair{"(-2) ^ 3", "-8"}, std::pair{"(-1.5) ^ 2", "2.25"}}) {
    TypedValue v;
    EvalExpression(text, v);
    EXPECT_FALSE(CurrentError.flag) << text << ": " << CurrentError.text;
    ClearAllErrors();
    EXPECT_EQ(RealToText(v.number), shows) << "calculator: " << text;
  }
}

// Keys are compared whole: rows whose keys differ only past the 255th character of the
// joined key columns sort apart, and PRESENT finds the row whose key differs past the
// 80th character.
TEST_F(ValuesAsWritten, KeysThatDifferFarToTheRightAreTwoKeys) {
  const std::string a = std::string(110, 'A');
  const std::string text =
      "MODULE KEYS: TEXT;\rBEGIN\r  NEWBASE('KEYS', 'KEYS', 150, 150, 0, 0);\r  TBASE('KEYS');\r  ADDROWS(2);\r"
      "  SETCELL (1, 1) := 'X'; SETCELL (1, 2) := '" + a + "3';\r"
      "  SETCELL (2, 1) := 'X'; SETCELL (2, 2) := '" + a + "1';\r"
      "  SETCELL (3, 1) := 'X'; SETCELL (3, 2) := '" + a + "2';\r"
      "  BLOCK('SORT', '+', 1, 1, 3, 2, 1, 2, 0);\r"
      "  RESULT SCOPY(SCELL(1, 2), 111, 1) + SCOPY(SCELL(2, 2), 111, 1) + SCOPY(SCELL(3, 2), 111, 1) + ' ' +\r"
      "    RTOST(PRESENT('" + a + "2', 1, 2, 1));\rEND.\r";
  EXPECT_EQ(Program("KEYS", text), "123 2");
}

// A TEXT value written into a narrower cell is cut as a text, whatever its characters; a
// NUMBER keeps the number rule (decimals give way; too wide, "*" and said). Every road
// that writes a value into a cell.
TEST_F(ValuesAsWritten, ATextIsCutToItsCellAndANumberKeepsTheNumberRule) {
  struct Road {
    const char* name;
    std::string statement;
    const char* cell;
    bool said;  // "Number wider than its column"
  };
  const Road roads[] = {
      {"SETCELL of a text variable", "T := '0888123456'; SETCELL (1, 1) := T;", "08881", false},
      {"SETCELL of a literal", "SETCELL (1, 1) := '1234567';", "12345", false},
      {"SETCELL by name", "T := '0888123456'; SETCELL NARROW(1, 1) := T;", "08881", false},
      {"SETCELL by quoted name", "T := '0888123456'; SETCELL @'NARROW'(1, 1) := T;", "08881", false},
      {"FILLBLOCK", "FILLBLOCK(1, 1, 1, 1, '0888123456');", "08881", false},
      {"a letter text", "SETCELL (1, 1) := 'ABCDEFGH';", "ABCDE", false},
      {"a number whose decimals give way", "SETCELL (1, 1) := 12.3456;", "12.35", false},
      {"a number too wide", "SETCELL (1, 1) := 1234567;", "*****", true},
      {"a number too wide by name", "SETCELL NARROW(1, 1) := 1234567;", "*****", true},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    WriteTable("NARROW", 5, {"ABCDE"});
    const std::string result = Program("CELLS", "MODULE CELLS: TEXT;\rVAR T: TEXT;\rBEGIN\r  TBASE('NARROW');\r  " +
                                                    r.statement + "\r  RESULT 'ok';\rEND.\r");
    EXPECT_EQ(result.find("Number wider than its column") != std::string::npos, r.said) << result;
    if (!r.said) EXPECT_EQ(result, "ok");
    EXPECT_EQ(Cell("NARROW", 1, 1), r.cell);
  }
}

// A text from a text file or copied from a text cell is cut to a narrower column as a
// text (a phone number 0888123456 too), keeping what fits, and how many were cut is said;
// a number cell copied keeps the number rule. Every road that writes such cells.
TEST_F(ValuesAsWritten, TextsImportedOrCopiedAreCutAsTextsAndSaid) {
  struct Road {
    const char* name;
    const char* statement;
    int row, column;
    const char* cell;
    std::string said;  // the error the program stops with, or "ok"
  };
  const std::string cut = "Fields cut to the width of their column: ";
  const Road roads[] = {
      {"IMPORTTEXT of separated fields", "IMPORTTEXT('PH.TXT', 1, 2, 1, 3, ';');", 1, 2, "08881", cut + "2"},
      {"IMPORTTEXT of fixed places", "IMPORTTEXT('FIX.TXT', 1, 2, 1, 2, '');", 1, 2, "08881", cut + "1"},
      {"COPYBLOCK across columns", "COPYBLOCK('', 1, 1, 1, 1, '', 0, 1);", 1, 2, "08881", cut + "1"},
      {"COPYBLOCK across rows", "COPYBLOCK('', 1, 1, 1, 1, '', 1, 1);", 2, 2, "08881", cut + "1"},
      {"COPYBLOCK into another base", "COPYBLOCK('MIX', 1, 1, 1, 1, 'THIN', 0, 0);", 0, 1, "08881", cut + "1"},
      {"a number cell copied", "COPYBLOCK('', 2, 1, 2, 1, '', -1, 1);", 1, 2, "*****", "Number wider than its column"},
      {"a number whose decimals give way", "COPYBLOCK('', 3, 1, 3, 1, '', -2, 1);", 1, 2, "12.35", "ok"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    dir_.write("MIX.FMT", "10\r\n5\r\n5\r\n");
    dir_.write("MIX.BSF", std::string(20, ' ') + "0888123456" + "     " + "     " + "1234567   " + "     " + "     " +
                              "12.3456   " + "     " + "     ");
    WriteTable("THIN", 5, {"ABCDE"});
    dir_.write("PH.TXT", "0888123456;ABCDEFGH\r\n");
    dir_.write("FIX.TXT", "0888123456\r\n");
    const std::string result = Program("CUTS", "MODULE CUTS: TEXT;\rBEGIN\r  TBASE('MIX');\r  " +
                                                   std::string(r.statement) + "\r  RESULT 'ok';\rEND.\r");
    if (r.said == "ok")
      EXPECT_EQ(result, "ok");
    else
      EXPECT_NE(result.find(r.said), std::string::npos) << result;
    EXPECT_EQ(r.row == 0 ? Cell("THIN", 1, r.column) : Cell("MIX", r.row, r.column), r.cell);
  }
  EXPECT_EQ(Cell("MIX", 1, 1), "0888123456") << "the source stays";

  // QdW's MOVE, within a table and into another: the same rule, said as its BLOCK IMPORT
  // says it.
  const struct {
    const char* name;
    const char* move;
    const char* table;
    int row, column;
    const char* cell;
    const char* said;
  } qdwRoads[] = {
      {"MOVE across columns", "MOVE QM(1, 1, 1, 1) QM(0, 1)", "QM", 1, 2, "08881", "Fields cut to the width of their column: 1"},
      {"MOVE across rows", "MOVE QM(1, 1, 1, 1) QM(1, 1)", "QM", 2, 2, "08881", "Fields cut to the width of their column: 1"},
      {"MOVE into another table", "MOVE QM(1, 1, 1, 1) QT(0, 0)", "QT", 1, 1, "08881", "Fields cut to the width of their column: 1"},
      {"a number cell moved", "MOVE QM(2, 1, 2, 1) QM(0, 1)", "QM", 2, 2, "*****", "Numbers wider than their column"},
  };
  for (const auto& r : qdwRoads) {
    SCOPED_TRACE(r.name);
    dir_.write("MV.PRG", std::string("DELTABLE QM\rDELTABLE QT\rCREATE QT(5) T\rCREATE QM(10, 5) M\rOPEN QM\r") +
                             "PUT QM(1, 1) \"0888123456\"\rADDROWS 1\rPUT QM(2, 1) = 1234567\r" + r.move + "\rQUIT\r");
    const testsupport::ToolRun run = testsupport::RunTool("cd '" + dir_.path() + "' && QT_QPA_PLATFORM=offscreen '" +
                                                          testsupport::BinDir() + "/qdw' /PROG MV.PRG 2>&1");
    EXPECT_NE(run.out.find(r.said), std::string::npos) << run.out;
    EXPECT_EQ(Cell(r.table, r.row, r.column), r.cell);
  }
}

// A quotient whose exact decimal ends within the digits a number holds is that decimal,
// on every road of both programs; FRAC has the decimals of its operand.
TEST_F(ValuesAsWritten, QuotientsThatEndAreExactAndFracKeepsTheDecimals) {
  const std::string kv = Program(
      "QUOT",
      "MODULE QUOT: TEXT;\rVAR A, B: NUMBER;\rBEGIN\r"
      "  NEWBASE('QK', 'QK', 20, 20, 20, 0);\r  TBASE('QK');\r  ADDROWS(1);\r"
      "  A := 0.69; B := 0.23;\r  SETCELL (1, 1) := A; SETCELL (1, 2) := B;\r"
      "  COLUMNCALC(1, 2, 3, 1, 1, '/');\r  SETCELL (2, 3) := A / B;\r"
      "  RESULT RTOST(0.69 / 0.23) + '|' + RTOST(A / B) + '|' + RTOST(INT(A / B)) + '|' + RTOST((A / B) = 3) + '|' +\r"
      "    RTOST(1 / 0.08) + '|' + RTOST(INT(0.3 / 0.1)) + '|' + SCELL(1, 3) + '|' + SCELL(2, 3) + '|' +\r"
      "    RTOST(FRAC(1234567.891)) + '|' + RTOST(1 / 3);\rEND.\r");
  EXPECT_EQ(kv, "3|3|3|1|12.5|3|3|3|" + RealToText(0.891) + "|" + RealToText(1.0 / 3));
  dir_.write("QQ.PRG",
             "CREATE QQ(20, 20, 20) Quotients\rOPEN QQ\rADDROWS 6\r"
             "PUT QQ(1, 1) = 0.69\rPUT QQ(1, 2) = 0.23\rCOLCALC 1, 2, 3, 1, 1 /\r"
             "PUT QQ(2, 1) = 0.69\rPUT QQ(3, 1) = 0.23\rROWCALC 2, 3, 4, 1, 1 /\r"
             "PUT QQ(2, 3) = 0.69/0.23\rPUT QQ(3, 3) = INT(0.69/0.23)\rA=0.69\rB=0.23\r"
             "PUT QQ(5, 3) = (A/B)=3\rPUT QQ(6, 3) = 1/3\rQUIT\r");
  ASSERT_TRUE(RunQdwProgram(dir_.path(), "QQ.PRG"));
  const struct {
    const char* name;
    int row, column;
    std::string shows;
  } qdwRoads[] = {
      {"COLCALC", 1, 3, "3"}, {"ROWCALC", 4, 1, "3"}, {"PUT", 2, 3, "3"}, {"INT", 3, 3, "3"},
      {"comparison", 5, 3, "1"}, {"a third", 6, 3, "0.333333333333"},
  };
  for (const auto& r : qdwRoads) EXPECT_EQ(Cell("QQ", r.row, r.column), r.shows) << "QdW: " << r.name;
}

// A program's parameters are taken as the kinds its heading declares: a text that reads
// as a number is still that text, and quotes around it only say that it is one.
TEST_F(ValuesAsWritten, TextParametersThatReadAsNumbersArePassedAsTexts) {
  dir_.write("TAKINGS.KVP", "MODULE TAKINGS(MON: TEXT): TEXT;\rBEGIN\r  RESULT '<' + MON + '>';\rEND.\r");
  dir_.write("TWICE.KVP", "MODULE TWICE(N: NUMBER; T: TEXT): TEXT;\rBEGIN\r  RESULT RTOST(N * 2) + T;\rEND.\r");
  dir_.write("THREE.KVP", "MODULE THREE(A: TEXT; N: NUMBER; B: TEXT): TEXT;\rBEGIN\r"
                          "  RESULT '<' + A + '|' + RTOST(N * 2) + '|' + B + '>';\rEND.\r");
  const struct {
    const char* program;
    const char* args;
    const char* result;
  } cases[] = {
      {"TAKINGS", "12.2026", "<12.2026>"},   {"TAKINGS", "1061", "<1061>"},
      {"TAKINGS", "007", "<007>"},           {"TAKINGS", "", "<>"},
      {"TAKINGS", "'12.2026'", "<12.2026>"}, {"TAKINGS", "''12.2026''", "<12.2026>"},
      {"TAKINGS", "(12.2026)", "<12.2026>"}, {"TWICE", "'21', 007", "42007"},
      {"TAKINGS", "'Bell, Ana'", "<Bell, Ana>"}, {"TAKINGS", "''Bell, Ana''", "<Bell, Ana>"},
      {"TAKINGS", "(''Bell, Ana'')", "<Bell, Ana>"}, {"THREE", "x, 1.5, ", "<x|3|>"},
      {"THREE", ", 1.5, y", "<|3|y>"},          {"THREE", "''a, b'', 2, 'c, d'", "<a, b|4|c, d>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompileAndRun(c.program, c.args), c.result) << c.program << " " << c.args;
  }
  EXPECT_NE(CompileAndRun("TWICE", "abc, x").find("error: "), std::string::npos) << "no number for a NUMBER";
  EXPECT_NE(CompileAndRun("THREE", "x, , y").find("nothing for number parameter 2"), std::string::npos)
      << "an empty NUMBER named by its place";
}

}  // namespace
}  // namespace kvtest
