// Numbers of a program run by "/PROG" go as far as the 64-bit real goes: a power, product,
// quotient, sum or EXP is worked wherever its result can be held, and "Number too large" is
// said only past it, whichever way the run machine works the statement.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

class RealRange : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
};

TEST_F(RealRange, OverflowIsSaidOnlyWhereTheResultPassesTheRealInTheWordsOfItsOperation) {
  const struct {
    const char* en;
    const char* bg;
  } kWords[] = {
      {"Number too large (multiplication overflow)", "Твърде голямо число (препълване при умножение)"},
      {"Number too large (division overflow)", "Твърде голямо число (препълване при деление)"},
      {"Number too large (exponent overflow)", "Твърде голямо число (препълване на степента)"},
      {"Number too large (conversion overflow)", "Твърде голямо число (препълване при превръщане)"},
  };
  enum { kHolds = -1, kProduct, kQuotient, kPower, kConversion };
  const struct {
    const char* expression;  // A is 1E300, C is 1E-300
    int said;                // the words of its overflow, or kHolds
    const char* shown;       // the number shown when it holds
  } cases[] = {
      {"1.01 ^ 90", kHolds, "2.448632674648"},
      {"(1 + 6.5 / 1200) ^ 360", kHolds, "6.991797973867"},
      {"(0.5 ^ 100) * STTOR('1E40')", kHolds, "7888609052.21"},
      {"STTOR('1E300') * 10", kHolds, " 1.0E+0301"},
      {"STTOR('1E20') * STTOR('1E20')", kHolds, " 1.0E+0040"},
      {"STTOR('1E300') / STTOR('1E-5')", kHolds, " 1.0E+0305"},
      {"EXP(700)", kHolds, " 1.0E+0304"},
      {"EXP(-100) * STTOR('1E50')", kHolds, "3720075.976"},
      {"STTOR('1E300') * STTOR('1E300')", kProduct, ""},
      {"A * A", kProduct, ""},
      {"A * 2 * A", kProduct, ""},
      {"STTOR('1E300') / STTOR('1E-300')", kQuotient, ""},
      {"A / C", kQuotient, ""},
      {"A / C + 1", kQuotient, ""},
      {"0 - A / C", kQuotient, ""},
      {"10 ^ 400", kPower, ""},
      {"2 ^ 1024", kPower, ""},
      {"A ^ 2", kPower, ""},
      {"EXP(710)", kPower, ""},
      {"STTOR('1.75E308')", kHolds, " 1.8E+0308"},
      {"STTOR('1E-400')", kHolds, "0"},
      {"STTOR('1E309')", kConversion, ""},
      {"STTOR(' -0.02E311 ')", kConversion, ""},
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.expression) + " " + config);
      dir_.write("R.KVP", std::string("MODULE R: TEXT;\r\nVAR X, A, C: NUMBER;\r\nBEGIN\r\n"
                                      "  A := STTOR('1E300'); C := STTOR('1E-300');\r\n  X := ") +
                              c.expression + ";\r\n  SHOWMSG('R', 'X=' + X);\r\n  RESULT 'done';\r\nEND.\r\n");
      const HeadlessEnd e = RunHeadlessKv(dir_, "R.KVP", {}, {}, config);
      EXPECT_EQ(e.code != 0, c.said != kHolds) << e.err;
      if (c.said != kHolds)
        EXPECT_NE(e.err.find(std::string(*config ? kWords[c.said].bg : kWords[c.said].en) +
                             (*config ? "/R.KVP ред 5" : "/R.KVP Line 5")),
                  std::string::npos)
            << e.err;
      else
        EXPECT_NE(e.err.find(std::string("X=") + c.shown), std::string::npos) << e.err;
    }
  }
}

// A sum has several roads through the run machine (the general evaluator, the typed forms of
// `X := A + B`, `X := X + A`, longer number chains, APPEND, a sub-program's result and a
// loop of numbers only); each stops at its line past the real instead of going on with INF.
TEST_F(RealRange, ASumPastTheRealIsSaidOnEveryRoad) {
  const struct {
    const char* statement;
    int line;  // where the error is said; 0 when the sum holds
    const char* shown;
  } cases[] = {
      {"X := STTOR('1E300') + STTOR('9E300')", 0, " 1.0E+0301"},
      {"X := STTOR('9E307') + STTOR('8E307')", 0, " 1.7E+0308"},
      {"X := STTOR('1E308') + STTOR('1E308')", 9, ""},
      {"X := A + A", 9, ""},
      {"X := A - B", 9, ""},
      {"X := B - A", 9, ""},
      {"X := A; X := X + A", 9, ""},
      {"X := A + 1 + A", 9, ""},
      {"X := A * 0.9 + A", 9, ""},
      {"X := A; APPEND(X, A)", 9, ""},
      {"X := ADD(A, A)", 5, ""},
      {"WHILE I < 3 DO BEGIN X := X + A; I := I + 1; END", 9, ""},
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.statement) + " " + config);
      dir_.write("R.KVP", std::string("MODULE R: TEXT;\r\nVAR X, A, B, I: NUMBER;\r\n"
                                      "FUNCTION ADD(P, Q: NUMBER): NUMBER;\r\nBEGIN\r\n  RESULT P + Q;\r\nEND;\r\n"
                                      "BEGIN\r\n  A := STTOR('1E308'); B := 0 - A; X := 0; I := 0;\r\n  ") +
                              c.statement + ";\r\n  SHOWMSG('R', 'X=' + X);\r\n  RESULT 'done';\r\nEND.\r\n");
      const HeadlessEnd e = RunHeadlessKv(dir_, "R.KVP", {}, {}, config);
      EXPECT_EQ(e.code != 0, c.line != 0) << e.err;
      const std::string said = *config ? "Твърде голямо число (препълване при събиране)" : "Number too large (addition overflow)";
      const std::string line = *config ? "/R.KVP ред " : "/R.KVP Line ";
      if (c.line)
        EXPECT_NE(e.err.find(said + line + std::to_string(c.line)), std::string::npos) << e.err;
      else
        EXPECT_NE(e.err.find(std::string("X=") + c.shown), std::string::npos) << e.err;
    }
  }
}

// Where a real must become a whole number (DIV, MOD, ROUND, an argument that counts or
// places), one past the whole numbers is said as ROUND has always said it, on every road.
TEST_F(RealRange, ANumberPastTheWholeNumbersIsSaidAsSuchOnEveryRoad) {
  const struct {
    const char* expression;  // A is 1E300
    const char* shown;       // empty: stops with the words
  } cases[] = {
      {"A DIV 7", ""},
      {"7 MOD (0 - A)", ""},
      {"STTOR('1E19') DIV 3", ""},
      {"ROUND(A)", ""},
      {"ROUND(3000000000)", ""},
      {"LENSTR(SCOPY('abc', A, 1))", ""},
      {"RANDOM(0 - A)", ""},
      {"STTOR('1E15') DIV 7", "142857142857142"},
      {"INT(A) / A", "1"},
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.expression) + " " + config);
      dir_.write("R.KVP", std::string("MODULE R: TEXT;\r\nVAR X, A: NUMBER;\r\nBEGIN\r\n"
                                      "  A := STTOR('1E300');\r\n  X := ") +
                              c.expression + ";\r\n  SHOWMSG('R', 'X=' + X);\r\n  RESULT 'done';\r\nEND.\r\n");
      const HeadlessEnd e = RunHeadlessKv(dir_, "R.KVP", {}, {}, config);
      EXPECT_EQ(e.code != 0, !*c.shown) << e.err;
      if (!*c.shown)
        EXPECT_NE(e.err.find(*config ? "Твърде голямо число за цяло число/R.KVP ред 5"
                                     : "Number too large for an integer/R.KVP Line 5"),
                  std::string::npos)
            << e.err;
      else
        EXPECT_NE(e.err.find(std::string("X=") + c.shown + "\n"), std::string::npos) << e.err;
    }
  }
}

// A number in a program's text is digits with at most one point; one with an exponent is
// refused as it is compiled, saying what to write instead, wherever it stands.
TEST_F(RealRange, ANumberWrittenWithAnExponentIsRefusedWithWhatToWrite) {
  const struct {
    const char* statement;
    const char* write;  // what the refusal proposes; empty: compiles and runs
  } cases[] = {
      {"X := 1E300", "STTOR('1E300')"},
      {"X := 2 * (2.5E-3 + 1)", "STTOR('2.5E-3')"},
      {"IF X < 1E+5 THEN X := 1", "STTOR('1E+5')"},
      {"SHOWMSG('R', 'Y=' + 1.5E3)", "STTOR('1.5E3')"},
      {"X := LENSTR('1E5') + STTOR('1E3')", ""},
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.statement) + " " + config);
      dir_.write("R.KVP", std::string("MODULE R: TEXT;\r\nVAR X: NUMBER;\r\nBEGIN\r\n  ") + c.statement +
                              ";\r\n  SHOWMSG('R', 'X=' + X);\r\n  RESULT 'done';\r\nEND.\r\n");
      const HeadlessEnd e = RunHeadlessKv(dir_, "R.KVP", {}, {}, config);
      EXPECT_EQ(e.code != 0, *c.write != 0) << e.err;
      if (*c.write)
        EXPECT_NE(e.err.find(std::string(*config ? "Число в програма няма експонента; пишете "
                                                 : "A number in a program has no exponent; write ") +
                             c.write),
                  std::string::npos)
            << e.err;
      else
        EXPECT_NE(e.err.find("X=1003\n"), std::string::npos) << e.err;
    }
  }
}

}  // namespace
}  // namespace kvtest
