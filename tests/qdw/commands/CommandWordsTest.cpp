// Words a command chooses its work by, names it is given and what it says when they
// are wrong: a typo is an error naming it, never a line that did nothing and succeeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qdw/foundation/core/ErrorStack.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;
namespace fs = std::filesystem;

namespace {

class CommandWordsTest : public qdwtest::CommandMachineTest {
 protected:
  static std::string Unknown(const std::string& word) { return ReadMessageText(41) + " " + word; }
};

// Every command that takes a format, a mode, a function or a number that picks what it
// does: a word it does not have ends the line with an error naming the word, and the
// table is left as it was.
TEST_F(CommandWordsTest, AWordACommandDoesNotHaveIsAnErrorNamingIt) {
  WriteTable("LIST", {6}, {"red", "green"});
  ASSERT_EQ(Run("A=0"), "");
  ASSERT_EQ(Run("B=0"), "");
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"EXCHANGE 'TYPO.DBF', 'DFB', 'E'", Unknown("DFB")},
      {"EXCHANGE 'TYPO.DBF', 'DBF', 'X'", Unknown("DBF X")},
      {"EXCHANGE 'TYPO.DBF', 'DBF', 'Import'", ReadMessageText(1) + " TYPO.DBF"},  // the mode is its letter
      {"EXCHANGE 'TYPO.DBF', 'DBF'", ReadMessageText(66) + " DBF 'E'/'I'"},
      {"EXCHANGE 'TYPO.HTM', 'HTM', 'I'", Unknown("HTM I")},
      {"EXCHANGE 'SIZZE', 'HTM', 'O', '9'", Unknown("SIZZE")},
      {"EXCHANGE 'CW', 'HTM', 'O', '999 40'", ReadMessageText(70) + " CW 999 40"},
      {"BLOCK ROUNDD (1, 2, 1, 2)", ReadMessageText(58) + " ROUNDD"},
      {"BLOCK FOO (1,1,2,2)", ReadMessageText(58) + " FOO"},
      {"BLOCK FOO$ (1,1,2,2)", ReadMessageText(58) + " FOO$"},
      {"BLOCK T (1,1,2,2)", ReadMessageText(58) + " T"},  // a table is no function
      {"BLOCK (1,1,2,2)", ReadMessageText(66) + " (1,1,2,2)"},
      {"BLOCK REPEAT (1, 1, 4, 1)x", ReadMessageText(12) + " +/-"},
      {"COLUMNOPS (1, 1, 4, 9)", ReadMessageText(63) + " 9"},
      {"COLUMNOPS (1, 1, 4, 1)x", ReadMessageText(12) + " +/- x"},
      {"COLCALC 1,1,1,1,4x", Unknown("x")},
      {"ROWCALC 1,1,1,1,3%", Unknown("%")},
      {"LOOKUP T(1, 2, 2, 1, 2, 1, 0, 5)", ReadMessageText(32) + " 5"},
      {"STATE (7)", Unknown("7")},
      {"STATE (32, 'LIST')", Unknown("32")},
      {"KEYS (6) REC", Unknown("6")},
      {"KEYS (99, 10) x junk", Unknown("junk")},
      {"KEYS (99, -5) x", Unknown("-5")},
      {"KEYS (99, 'soon') x", Unknown("soon")},
      {"KEYS (5, -1) REC", Unknown("-1")},
      {"KEYS (99, 10, 3) x", Unknown("3")},
      {"WINDOW 7", Unknown("7")},
      {"WINDOW 0", Unknown("0")},
      {"TITLE (-1) x", Unknown("-1")},
      {"EDIT (2) X.TXT", Unknown("2")},
      {"DDE (99)", Unknown("99")},
      {"DIR '*.*', 1, 2", Unknown("2")},
      {"INWORDS 1, 1, 2, 2, 5", Unknown("5")},
      {"KEYRANGE 1, 1, '@A', '@B', 7", Unknown("7")},
      {"KEYFIND apple,%2,5", Unknown("5")},
      {"PUTDATE (1, 2)x", ReadMessageText(12) + " -+ x"},
      {"PUTDATE (1, 2)+-", ReadMessageText(12) + " -+ +-"},
      {"PUTTIME (1, 2)-", ReadMessageText(12) + " + -"},
      {"END x", Unknown("x")},
      {"END", ReadMessageText(66) + " -"},
      {"NOMENC NOLIST(2) T", ReadMessageText(1) + " NOLIST.BSF"},
      {"NOMENC NOLIST/F(2) T", ReadMessageText(1) + " NOLIST.BSF"},
      {"ARCHIVE 'X.BAG', 'Q'", ReadMessageText(41) + " 'X.BAG', 'Q'"},
      {"IMPLODE 'SQUASH'", ReadMessageText(58) + " SQUASH"},
      {"MOVE (1,1,1,1) (1,0) ?", Unknown("?")},
  };
  const std::string table = dir.read("T.BSF");
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.line), c.error) << c.line;
    EXPECT_EQ(dir.read("T.BSF"), table) << c.line;
  }
  EXPECT_FALSE(fs::exists(dir.file("TYPO.DBF")) || fs::exists(dir.file("TYPO.HTM")));
  // The words these commands have still do their work.
  for (const char* line : {"EXCHANGE 'OK.HTM', 'htm', 'e'", "EXCHANGE 'SIZE', 'HTM', 'O', '9'", "WINDOW 2",
                           "STATE (31, 'LIST')", "NOMENC LIST(2) T", "NOMENC LIST/F(2) T", "PUTDATE (1, 2)-",
                           "PUTDATE (1, 2)+", "PUTTIME (1, 2)+", "COLUMNOPS (1, 1, 4, 1)-"})
    EXPECT_EQ(Run(line), "") << line;
  EXPECT_TRUE(fs::exists(dir.file("OK.HTM")));
}

// A command without the name it works on says what is missing, with the line, not a
// file it made up (".BSF") nor an outside program's complaint.
TEST_F(CommandWordsTest, AMissingNameIsSaidAsMissing) {
  fs::create_directory(dir.file("sub"));
  const std::string target = ReadMessageText(241), name = ReadMessageText(243);
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"COPYTABLE T", target + " COPYTABLE T"},
      {"COPYTABLE", name + " COPYTABLE"},
      {"RENAME T", target + " RENAME T"},
      {"FILECOPY T.BSF", target + " FILECOPY T.BSF"},
      {"COPYTREE sub", target + " COPYTREE sub"},
      {"COPYTREE", name + " COPYTREE"},
      {"OPEN", name + " OPEN"},
      {"DELTABLE", name + " DELTABLE"},
      {"DELFILE", name + " DELFILE"},
      {"MKDIR", name + " MKDIR"},
      {"CHDIR", name + " CHDIR"},
      {"RMDIR", name + " RMDIR"},
      {"DELTREE", name + " DELTREE"},
      {"SHELL", ReadMessageText(242)},
      {"SHELL &MODAL", ReadMessageText(242)},
      {"SHELL SHELL_OPEN", name + " SHELL SHELL_OPEN"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.error) << c.line;
  EXPECT_TRUE(fs::exists(dir.file("T.BSF")) && fs::exists(dir.file("sub")));
  EXPECT_FALSE(fs::exists(dir.file(".BSF")) || fs::exists(dir.file(".FMT")));
}

// An explosion names the table that lacks columns, how many it has and how many it
// needs, for each of its three tables.
TEST_F(CommandWordsTest, ATableWithTooFewColumnsIsSaidSo) {
  WriteTable("ORD3", {4, 6, 4}, {"", "", "1   X     2"});
  WriteTable("ORD", {4, 6, 4, 4}, {"", "", "1   X     2"});
  WriteTable("BOM3", {6, 6, 4}, {"X     Y     1"});
  WriteTable("BOM", {6, 6, 4, 2}, {"X     Y     1   1"});
  WriteTable("OUT5", {4, 6, 6, 6, 6}, {});
  WriteTable("OUT", {4, 6, 6, 6, 6, 6}, {});
  const std::string few = ReadMessageText(244);
  const struct {
    const char* orders;
    const char* line;
    std::string error;
  } cases[] = {
      {"ORD3", "EXPLODE BOM, OUT", few + " ORD3.BSF 3, 4"},
      {"ORD", "EXPLODE BOM3, OUT", few + " BOM3.BSF 3, 4"},
      {"ORD", "EXPLODE BOM, OUT5", few + " OUT5.BSF 5, 6"},
      {"ORD", "EXPLODE 'BOM', 'OUT'", ""},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run(std::string("OPEN ") + c.orders), "");
    EXPECT_EQ(Run(c.line), c.error) << c.orders << ": " << c.line;
  }
}

// A key or a search text written in quotes, as every command takes a text, is sought
// without them, blanks and commas inside it included.
TEST_F(CommandWordsTest, ASearchTextInQuotesIsSoughtWithoutThem) {
  WriteTable("P", {14, 6}, {"Anna Ivanova  1", "Ivan, Georgiev2", "Peter Petrov  3"});
  const struct {
    const char* line;
    int row;
  } cases[] = {
      {"KEYFIND 'Peter Petrov', %1, 1", 3},
      {"KEYFIND Peter Petrov, %1, 1", 3},
      {"KEYFIND 'Ivan, Georgiev', %1, 1", 2},
      {"FIND 'Peter Petrov'", 3},
      {"FIND ('Petrov', &C+)", 3},
      {"FIND 'Ivan, Georgiev',%1,1", 2},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Run("OPEN P"), "");
    CurrentTable->status->currentRow = 1, CurrentTable->status->currentColumn = 1;
    EXPECT_EQ(Run(c.line), "") << c.line;
    EXPECT_EQ(CurrentTable->status->currentRow, c.row) << c.line;
  }
  ASSERT_EQ(Run("OPEN P"), "");
  EXPECT_EQ(Run("REPLACE ('Petrov', &R'Popov')"), "");
  EXPECT_EQ(dir.read("P.BSF").substr(60, 14), "Peter Popov   ");
}

// A table a command names without its extension is NAME.BSF on every road, and a
// message names the file once.
TEST_F(CommandWordsTest, ATableNameIsItsFileOnEveryRoad) {
  WriteTable("DW", {12, 4, 20}, {"x"});
  EXPECT_EQ(Run("STATE (31, 'DW')"), "");
  EXPECT_EQ(Run("STATE (31, 'DW.BSF')"), "");
  EXPECT_EQ(Run("OPEN DW"), "");
  EXPECT_GT(CurrentTable->rowCount, 10);
  EXPECT_EQ(Run("OPEN T"), "");
  const std::string missing = ReadMessageText(1) + " NOPE.BSF";
  const char* lines[] = {
      "STATE (31, 'NOPE')", "OPEN NOPE", "OPEN 'NOPE'", "PUT NOPE(1, 1) \"x\"", "PUTNAME (1, 1) NOPE",
      "PUTDATE NOPE(1, 1)", "WRITE (1, 1) NOPE(1, 1, 2)", "FIND &NOPE,x,%1,1", "KEYFIND &NOPE,x,%1,1",
      "MOVE NOPE(1, 1, 1, 1) .(1, 1)", "NOMENC NOPE(2) T",
  };
  for (const char* line : lines) {
    const std::string error = Run(line);
    EXPECT_NE(error.find("NOPE.BSF"), std::string::npos) << line << ": " << error;
    EXPECT_EQ(error.find("NOPE"), error.rfind("NOPE")) << line << ": " << error;
    EXPECT_EQ(error.rfind(ReadMessageText(1), 0), 0u) << line << ": " << error;
  }
  EXPECT_EQ(Run("STATE (31, 'NOPE')"), missing);
}

}  // namespace
