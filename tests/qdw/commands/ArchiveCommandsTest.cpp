/*
 * Runs command lines and compares the text that Run gives back, empty for success, then looks at
 * what the command left behind. The archive tests look at files in the temporary folder: a failed
 * command must leave targets and archives as they were. The variable tests look at the global
 * variables, the current table and calls that reach the window. There the window and its dialogs
 * are replaced by functions set in Hooks(), which a test must install before the command that
 * needs them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "qdw/commands/VariableCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;
namespace fs = std::filesystem;

namespace {

// Adds to the shared table fixture a way to write bags byte by byte, so that a test can hold names
// the command itself might not pack.
class ArchiveCommandsTest : public qdwtest::BlockTableTest {
 protected:
  bool Exists(const std::string& name) const { return fs::exists(dir.file(name)); }
  // A bag of hand-made entries (name, data).
  void WriteBag(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
    // A bag is the number of entries, then for each one a size, a length byte, the name and the
    // data. Numbers take four bytes, low byte first.
    std::string b;
    auto int32 = [&b](uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
    };
    int32(static_cast<uint32_t>(entries.size()));
    for (const auto& [n, d] : entries) {
      // The size counts the length byte, name and data but not itself: GOOD.TXT with "fine" gives
      // 4 + 8 + 1 = 13.
      int32(static_cast<uint32_t>(d.size() + n.size() + 1));
      // One byte holds the length, so a name here can have at most 255 characters.
      b.push_back(static_cast<char>(n.size()));
      b += n + d;
    }
    dir.write(name, b);
  }
};

TEST_F(ArchiveCommandsTest, BagsPackAndUnpackFiles) {
  dir.write("A.TXT", "alpha");
  // 70000 bytes do not fit a 16-bit length, so this entry needs the full size field.
  dir.write("sub/B.TXT", std::string(70000, 'b'));
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','+','A.TXT','sub/B.TXT'"), "");
  EXPECT_EQ(dir.read("X.BAG").substr(0, 4), std::string("\2\0\0\0", 4));
  // The whole folder goes, so unpacking has to create it again before it can write B.TXT.
  fs::remove_all(dir.file("sub"));
  fs::remove(dir.file("A.TXT"));
  // E unpacks and then deletes the bag, as the check for X.BAG below shows. Contrast the next
  // test, where a bag that cannot be unpacked is kept.
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','E'"), "");
  EXPECT_EQ(dir.read("A.TXT"), "alpha");
  EXPECT_EQ(dir.read("sub/B.TXT"), std::string(70000, 'b'));
  EXPECT_FALSE(Exists("X.BAG"));
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','N','A.TXT'"), "");
  EXPECT_EQ(dir.read("X.BAG").substr(0, 4), std::string("\1\0\0\0", 4));
  // Files added in one go go in together or not at all.
  const std::string one = dir.read("X.BAG");
  // A.TXT exists and comes first, so a command that added files as it went would already have
  // changed the bag when NONE.TXT fails.
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','+','A.TXT','NONE.TXT'"), ReadMessageText(31) + " NONE.TXT (No such file or directory)");
  EXPECT_EQ(dir.read("X.BAG"), one);
  EXPECT_EQ(Run("ARCHIVE 'NONE.BAG','-'"), ReadMessageText(1) + " NONE.BAG");
  // A missing or unknown mode is answered with the arguments as they were typed.
  EXPECT_EQ(Run("ARCHIVE 'X.BAG'"), ReadMessageText(41) + " 'X.BAG'");
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','Q'"), ReadMessageText(41) + " 'X.BAG','Q'");
}

TEST_F(ArchiveCommandsTest, BagEntriesNeverLeaveTheirFolderAndABadBagIsKept) {
  fs::create_directory(dir.file("work"));
  // The good entry stands before the bad one, so unpacking in order without checking the names
  // first would leave GOOD.TXT behind.
  WriteBag("work/EVIL.BAG", {{"GOOD.TXT", "fine"}, {"../ESCAPED.TXT", "bad"}});
  // Both the process folder and the working folder of the commands move to "work", so
  // "../ESCAPED.TXT" would land in the test's own folder, where the next checks look for it.
  fs::current_path(dir.file("work"));
  SetWorkingFolder(dir.file("work"));
  // Said as what it is, naming the member: no input/output error of the disk.
  EXPECT_EQ(Run("ARCHIVE 'EVIL.BAG','E'"), ReadMessageText(229) + " EVIL.BAG: \"../ESCAPED.TXT\"");
  EXPECT_FALSE(Exists("ESCAPED.TXT"));
  EXPECT_FALSE(Exists("work/GOOD.TXT"));  // nothing is unpacked from a bag with a bad name
  EXPECT_TRUE(Exists("work/EVIL.BAG"));   // and the bag stays
  // A bag cut short loses nothing either.
  WriteBag("work/CUT.BAG", {{"ONE.TXT", "1"}, {"TWO.TXT", "22"}});
  const std::string cut = dir.read("work/CUT.BAG");
  // The last entry announces 2 + 7 + 1 = 10 bytes but only 9 remain.
  dir.write("work/CUT.BAG", cut.substr(0, cut.size() - 1));
  EXPECT_EQ(Run("ARCHIVE 'CUT.BAG','E'"), ReadMessageText(235) + " CUT.BAG");
  EXPECT_TRUE(Exists("work/CUT.BAG"));
  // The process folder is shared by all tests in this program, so it must not stay inside "work".
  fs::current_path(dir.path());
}

TEST_F(ArchiveCommandsTest, LzhCompressesAndRestoresAFile) {
  std::string data;
  // There are just 37 different rows among 5000, so the text repeats enough for the limit of a
  // quarter below.
  for (int i = 0; i < 5000; ++i) data += "row " + std::to_string(i % 37) + "\r\n";
  dir.write("D.TXT", data);
  EXPECT_EQ(Run("ARCHIVE 'D.TXT','C','D.LZH'"), "");
  EXPECT_LT(dir.read("D.LZH").size(), data.size() / 4);
  EXPECT_EQ(Run("ARCHIVE 'D.LZH','U','BACK.TXT'"), "");
  EXPECT_EQ(dir.read("BACK.TXT"), data);
}

// A transfer that cannot be made ends the command with its cause; a target that was
// there stays as it was, and nothing half-written is left.
TEST_F(ArchiveCommandsTest, LzhFailuresEndTheCommandWithTheirCause) {
  std::string data;
  for (int i = 0; i < 3000; ++i) data += "line " + std::to_string(i) + "\r\n";
  dir.write("D.TXT", data);
  ASSERT_EQ(Run("ARCHIVE 'D.TXT','C','D.LZH'"), "");
  const std::string archive = dir.read("D.LZH");
  dir.write("SHORT.LZH", "\x05\x00");
  dir.write("EMPTY.LZH", "");
  // Half of a real archive begins correctly and ends too early, so the fault may show up after
  // output has begun. The old OUT.DAT must survive that too.
  dir.write("CUT.LZH", archive.substr(0, archive.size() / 2));
  dir.write("OUT.DAT", "kept");
  const std::string damaged = ReadMessageText(235), missing = ReadMessageText(1), badName = ReadMessageText(3);
  // For a path into a missing folder the error names the folder, not the file. A target left out
  // is treated like an empty one, as the last case shows.
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"ARCHIVE 'SHORT.LZH','U','OUT.DAT'", damaged + " SHORT.LZH"},
      {"ARCHIVE 'EMPTY.LZH','U','OUT.DAT'", damaged + " EMPTY.LZH"},
      {"ARCHIVE 'CUT.LZH','U','OUT.DAT'", damaged + " CUT.LZH"},
      {"ARCHIVE 'NONE.LZH','U','OUT.DAT'", missing + " NONE.LZH"},
      {"ARCHIVE 'D.LZH','U','NODIR/OUT.DAT'", missing + " NODIR"},
      {"ARCHIVE 'D.LZH','U',''", badName + " ''"},
      {"ARCHIVE 'NONE.TXT','C','NEW.LZH'", missing + " NONE.TXT"},
      {"ARCHIVE 'D.TXT','C','NODIR/NEW.LZH'", missing + " NODIR"},
      {"ARCHIVE 'D.TXT','C'", badName + " ''"},
  };
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  const auto files = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken after the inputs are written, this list must stay equal after each case: neither a new
  // archive nor a temporary file may remain.
  const std::vector<std::string> before = files();
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.line), c.error) << c.line;
    EXPECT_EQ(dir.read("OUT.DAT"), "kept") << c.line;
    EXPECT_EQ(files(), before) << c.line;
  }
  // The machine goes on as after any failed line.
  EXPECT_EQ(Run("ARCHIVE 'D.LZH','U','OUT.DAT'"), "");
  // The target that survived the failures is replaced when the same kind of command succeeds.
  EXPECT_EQ(dir.read("OUT.DAT"), data);
}

TEST_F(ArchiveCommandsTest, CabinetsFromAFileOrFromTheTable) {
  dir.write("A.TXT", "alpha");
  dir.write("B.TXT", "beta");
  EXPECT_EQ(Run("ARCHIVE 'A.TXT','W','ONE.CAB'"), "");
  fs::create_directory(dir.file("out"));
  EXPECT_EQ(Run("ARCHIVE 'ONE.CAB','X','out'"), "");
  EXPECT_EQ(dir.read("out/A.TXT"), "alpha");
  // With Z the names come from the table's column. The empty row between them is skipped and does
  // not end the list, since B.TXT is packed after it.
  Open({12}, {{"A.TXT"}, {""}, {"B.TXT"}});
  EXPECT_EQ(Run("ARCHIVE '','Z','TWO.CAB'"), "");
  EXPECT_EQ(Run("ARCHIVE 'TWO.CAB','X','out'"), "");
  EXPECT_EQ(dir.read("out/B.TXT"), "beta");
  Open({12}, {{"A.TXT"}, {"NONE.TXT"}});
  EXPECT_EQ(Run("ARCHIVE '','Z','THREE.CAB'"), ReadMessageText(1) + " NONE.TXT");
  // A.TXT could be packed, but one missing file means that no cabinet is left at all.
  EXPECT_FALSE(Exists("THREE.CAB"));
  EXPECT_EQ(Run("ARCHIVE 'NONE.TXT','W','X.CAB'"), ReadMessageText(1) + " NONE.TXT");
  EXPECT_EQ(Run("ARCHIVE 'NONE.CAB','X','out'"), ReadMessageText(1) + " NONE.CAB");
}

class VariableCommandsTest : public qdwtest::BlockTableTest {};

TEST_F(VariableCommandsTest, ClearKeepsTheSystemVariables) {
  EXPECT_EQ(Run("A=5"), "");
  EXPECT_EQ(Run("CLEARVARS A"), "");
  // FindVariable gives 0 for a name it does not know.
  EXPECT_EQ(FindVariable(*GlobalVariables, "A"), 0);
  EXPECT_EQ(Run("CLEARVARS SRESULT$"), "");
  EXPECT_EQ(Run("CLEARVARS PI"), "cannot clear \"PI\"");
  EXPECT_EQ(Run("B='x'"), "");
  EXPECT_EQ(Run("CLEARVARS"), "");
  // B is gone and the 15 system variables remain.
  EXPECT_EQ(GlobalVariables->count, 15);
}

TEST_F(VariableCommandsTest, DumpAppendsNewestFirst) {
  Open({8, 4, 10}, {{"x", "", ""}});
  EXPECT_EQ(Run("A=5"), "");
  EXPECT_EQ(Run("B='x'"), "");
  EXPECT_EQ(Run("STATE (31,'.')"), "");
  const int n = CurrentTable->rowCount;
  // One row was there; the dump adds a title, a separator, 17 variables (A, B and 15 of the
  // system) and an end row, 21 in all.
  EXPECT_EQ(n, 1 + 2 + 17 + 1);
  EXPECT_EQ(Column(1).substr(0, 15), "x|Vari|***|B|A|");
  EXPECT_EQ(TrimBlanks(Cell(2, 2)), "17");
  // The second column starts with a type letter, s for text or r for a number, and the third holds
  // the value.
  EXPECT_EQ(TrimBlanks(Cell(4, 2)) + TrimBlanks(Cell(4, 3)), "sx");
  EXPECT_EQ(TrimBlanks(Cell(5, 2)) + TrimBlanks(Cell(5, 3)), "r5");
  EXPECT_EQ(TrimBlanks(Cell(n - 1, 2)).substr(1), "/i");
  // The end mark is cut to the column's width of 8; the next test, with 20, sees it whole.
  EXPECT_EQ(TrimBlanks(Cell(n, 1)), "======en");
}

// The reviewer's lines: a dump into the current table named by its file, then one into
// ".", the same table. The second goes after the first, never over it.
TEST_F(VariableCommandsTest, ASecondDumpGoesAfterTheFirstWhicheverWayTheTableIsNamed) {
  for (const char* line : {"CREATE DUMPF(20, 4, 30) dump", "OPEN DUMPF", "A=5", "STATE (31, 'DUMPF.BSF')",
                           "STATE (31, '.')"})
    ASSERT_EQ(Run(line), "") << line;
  // That is 19 rows for each dump, so two of them after the first empty row make 39.
  const int dump = 2 + 16 + 1;  // title, separator, A and the 15 system variables, end
  ASSERT_EQ(CurrentTable->rowCount, 1 + 2 * dump);
  const std::string column = Column(1);
  const std::string one = "Vari|***|A|STRINGDELIMITER|LASTSENDER|USERSCONNECTED|CONNECTEDADDR|THISDAYW|THISDAY|"
                          "THISMONTH|BLOCKC2|BLOCKC1|BLOCKR2|BLOCKR1|THISYEAR|SRESULT$|E|PI|======end========";
  // The leading bar stands for that empty first row. Equal halves show that the second dump
  // neither overwrote nor shortened the first.
  EXPECT_EQ(column, "|" + one + "|" + one);
}

TEST_F(VariableCommandsTest, StateLoadAndSaveNeedTheWindowAndNameTheirFile) {
  // Without the table window there is no state to load or save: refused, not skipped.
  EXPECT_EQ(Run("STATE (1)"), "State file not available: (1)");
  EXPECT_EQ(Run("STATE (2,'MINE')"), "State file not available: (2,'MINE')");
  // The hook captures nothing, so the list has to be static; it is cleared because a static keeps
  // its entries if the test runs again.
  static std::vector<std::string> calls;
  calls.clear();
  Hooks().StateFileHook = [](int32_t mode, const std::string& file) {
    calls.push_back(std::to_string(mode) + " " + file);
  };
  EXPECT_EQ(Run("STATE (1)"), "");
  EXPECT_EQ(Run("STATE (2,'MINE')"), "");
  EXPECT_EQ(Run("STATE (1,'OLD.DAT')"), "");
  // Without a name the system's state file is used. MINE gets the extension .SYS, while OLD.DAT
  // keeps its own.
  EXPECT_EQ(calls, (std::vector<std::string>{"1 " + SystemPaths().stateFile, "2 MINE.SYS", "1 OLD.DAT"}));
}

TEST_F(VariableCommandsTest, AskCreatesItsVariablesAndReportsTheAnswer) {
  // The answer is built from the prompt, so "hi!" in ANS proves that the prompt went out and the
  // text came back.
  Hooks().AskTextHook = [](const std::string&, const std::string& prompt, std::string& text, double& ok) {
    text = prompt + "!";
    ok = 1;
  };
  EXPECT_EQ(Run("ASK 'T','hi','@ANS','@OK'"), "");
  EXPECT_EQ(Text("ANS"), "hi!");
  EXPECT_EQ(Number("OK"), 1);
  EXPECT_EQ(Run("N=1"), "");
  // N already exists as a number and cannot take the text answer. The line after it lacks the @,
  // and its error shows the name as it has to be written.
  EXPECT_EQ(Run("ASK 'T','hi','@N','@OK'"), ReadMessageText(82) + " N");
  EXPECT_EQ(Run("ASK 'T','hi','ANS','@OK'"), ReadMessageText(66) + " @ANS");
  EXPECT_EQ(Run("ASK 'T',2,'@ANS','@OK'"), CaptionText(234) + " 'T',2,'@ANS','@OK'");
  // With 10 in the number variable the current table's rows are edited in a list.
  Open({6, 6}, {{"name", "old"}, {"city", "x"}});
  Hooks().RunInputDialogHook = [](const std::string&, const std::string&, const std::string&, double& result,
                                   int32_t count, std::string*, std::string* values) {
    // The hook changes the last value alone, so "old|new" shows that the other row is kept and
    // that edits go back to the second column.
    values[count - 1] = "new";
    result = 1;
  };
  // The earlier ASK left 1 in OK; the value 10 is what selects the list.
  EXPECT_EQ(Run("OK=10"), "");
  EXPECT_EQ(Run("ASK 'T','hi','@ANS','@OK'"), "");
  EXPECT_EQ(Column(2), "old|new");
}

TEST_F(VariableCommandsTest, NomenclatureLinksAreHeldOnceAndCleared) {
  NomencStackObj links;
  NomencStackInit(links);
  // The commands reach the list through this global pointer, while the test owns the list itself.
  CommandNomencLinks = &links;
  WriteTable("CITIES", {10}, {"Sofia"});
  EXPECT_EQ(Run("NOMENC cities(2,3) T"), "");
  EXPECT_EQ(Run("NOMENC cities(2,3) T"), "");
  EXPECT_EQ(NomencStackCount(links), 1);
  EXPECT_EQ(NomencStackAt(links, 0).Name(), "cities");  // the list as the program named it
  // The second number in the brackets is the first row, so (2,3) gives 3.
  EXPECT_EQ(NomencStackAt(links, 0).FirstRow(), 3);
  EXPECT_EQ(Run("NOMENC cities(1,2,3,4) T"), ReadMessageText(80));
  // A 0 in the brackets drops the links held so far, though they were made under another name.
  EXPECT_EQ(Run("NOMENC x(0) T"), "");
  EXPECT_EQ(NomencStackCount(links), 0);
  // The pointer is cleared before the list is destroyed, so that no later command reaches a dead
  // local object.
  CommandNomencLinks = nullptr;
  NomencStackDone(links);
}

TEST_F(VariableCommandsTest, ProgressAndToolButtonsReachTheTableWindow) {
  // -5 is a value the command does not send, so a hook that was never called would be noticed.
  static int32_t position = -5;
  static std::string line;
  Hooks().SetProgressPosition = [](int32_t p) { position = p; };
  Hooks().ShowProcessLine = [](const std::string& t) { line = t; };
  // Positions are held between 0 and 65000: 70000 becomes 65000 and -1 becomes 0.
  EXPECT_EQ(Run("PROGRESS 70000"), "");
  EXPECT_EQ(position, 65000);
  EXPECT_EQ(Run("PROGRESS -1"), "");
  EXPECT_EQ(position, 0);
  // A text goes to the process line instead of the position, with both ampersands kept.
  EXPECT_EQ(Run("PROGRESS '&&caption'"), "");
  EXPECT_EQ(line, "&&caption");
  EXPECT_EQ(Run("BUTTON ('a','b','c','d')"), ReadMessageText(80));
  EXPECT_EQ(Run("EDIT (7) T.BSF"), ReadMessageText(41) + " 7");
}

}  // namespace
