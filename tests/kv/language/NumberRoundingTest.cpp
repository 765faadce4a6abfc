// One rounding in both programs: a number written with a count of decimals is its decimal
// value rounded, a half away from zero, whichever road writes it: Kv's NUMFORMAT and
// FORMATNUMS, QdW's FORMATN and BLOCK FORMAT, the shared formatter under the rulers and
// exports. 809/200 is 4.045 to a person, although its double lies just below the half.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "platform/DecimalText.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/QdwRun.h"

namespace kvtest {
namespace {

struct Rounding {
  const char* written;  // as both programs compute it
  int decimals;
  const char* shown;
};

const std::vector<Rounding>& Roundings() {
  static const std::vector<Rounding> table{
      {"809 / 200", 2, "4.05"}, {"3.855", 2, "3.86"}, {"1.005", 2, "1.01"}, {"2.675", 2, "2.68"},
      {"-0.125", 2, "-0.13"},   {"0.5", 0, "1"},      {"-0.5", 0, "-1"},    {"2.5", 0, "3"},
      {"0.045", 1, "0.0"},      {"9.995", 2, "10.00"}, {"1 / 3", 4, "0.3333"}, {"12.5", 1, "12.5"},
      {"1234.5678", 2, "1234.57"}, {"0.000125", 5, "0.00013"}};
  return table;
}

double ValueOf(const std::string& written) {
  const size_t slash = written.find('/');
  if (slash == std::string::npos) return std::stod(written);
  return std::stod(written.substr(0, slash)) / std::stod(written.substr(slash + 1));
}

TEST(NumberRounding, TheSharedFormatterRoundsTheDecimalValue) {
  for (const Rounding& r : Roundings()) {
    SCOPED_TRACE(r.written);
    EXPECT_EQ(platform::FixedDecimalText(ValueOf(r.written), 0, r.decimals), r.shown);
    EXPECT_EQ(platform::FixedDecimalText(ValueOf(r.written), 8, r.decimals),
              std::string(8 - std::string(r.shown).size(), ' ') + r.shown);
  }
  EXPECT_EQ(platform::FixedDecimalText(-0.001, 0, 2), "0.00") << "no -0";
  EXPECT_EQ(platform::FixedDecimalText(1e20, 0, 1), "100000000000000000000.0");
}

class NumberRoundingInBothPrograms : public ProgramFolderTest {};

// The same values through every road of both programs give the same texts.
TEST_F(NumberRoundingInBothPrograms, EveryRoadOfKvAndQdWWritesTheSameText) {
  const std::vector<Rounding>& rows = Roundings();
  const int n = static_cast<int>(rows.size());
  std::string kvp = "MODULE ROUNDS: TEXT;\rVAR R: TEXT; I: NUMBER;\rBEGIN\r  NEWBASE('ROUNDK', 'ROUNDK', 12, 0, 0, 0);\r"
                    "  TBASE('ROUNDK');\r  ADDROWS(" +
                    std::to_string(n - 1) + ");\r";
  std::string prg = "CREATE ROUNDQ(12, 12) Rounds\rOPEN ROUNDQ\rADDROWS " + std::to_string(n) + "\r";
  for (int i = 0; i < n; ++i) {
    const Rounding& r = rows[static_cast<size_t>(i)];
    const std::string row = std::to_string(i + 1), d = std::to_string(r.decimals);
    kvp += "  R := R + NUMFORMAT(" + std::string(r.written) + ", 0, " + d + ", 1) + '|';\r";
    kvp += "  SETCELL (" + row + ", 1) := " + r.written + ";\r";
    kvp += "  FORMATNUMS(" + row + ", 1, 1, " + row + ", 10, " + d + ", 0, 0);\r";
    prg += "PUT ROUNDQ(" + row + ", 1) = " + r.written + "\r";
    prg += "BLOCK FORMAT (" + row + ", 1, " + row + ", 1, 10, " + std::to_string(100 + r.decimals) + ")\r";
    prg += "PUT ROUNDQ(" + row + ", 2) = FORMATN(" + r.written + ", 10, " + d + ", 0)\r";
  }
  kvp += "  RESULT R;\rEND.\r";
  prg += "QUIT\r";
  const std::string numformat = Program("ROUNDS", kvp);
  dir_.write("ROUNDS.PRG", prg);
  ASSERT_TRUE(RunQdwProgram(dir_.path(), "ROUNDS.PRG"));
  std::string expected;
  for (const Rounding& r : rows) expected += std::string(r.shown) + "|";
  EXPECT_EQ(numformat, expected) << "NUMFORMAT";
  for (int i = 0; i < n; ++i) {
    const Rounding& r = rows[static_cast<size_t>(i)];
    SCOPED_TRACE(r.written);
    EXPECT_EQ(TrimText(GetExEl(dir_.file("ROUNDK"), i + 1, 1)), r.shown) << "FORMATNUMS";
    EXPECT_EQ(TrimText(GetExEl(dir_.file("ROUNDQ"), i + 1, 1)), r.shown) << "BLOCK FORMAT";
    EXPECT_EQ(TrimText(GetExEl(dir_.file("ROUNDQ"), i + 1, 2)), r.shown) << "FORMATN";
  }
}

}  // namespace
}  // namespace kvtest
