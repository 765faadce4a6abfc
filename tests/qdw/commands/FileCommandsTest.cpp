#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Paths.h"
#include "platform/SystemReasons.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/support/TempDir.h"

using namespace qdw;
namespace fs = std::filesystem;

namespace {

class FileCommandsTest : public qdwtest::CommandMachineTest {
 protected:
  bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(dir.file(name))); }
};

TEST_F(FileCommandsTest, FileArgumentForms) {
  EXPECT_EQ(ResolveFileArgument("  ((Data.bsf))  ", 1), "Data.bsf");
  EXPECT_EQ(ResolveFileArgument("'my table'", 2), "my table.BSF");  // a typed name is the name written
  EXPECT_EQ(ResolveFileArgument("NAME(1,2) rest", 2), "NAME.BSF");
  EXPECT_EQ(ResolveFileArgument("&(2,2)", 1), "pear");  // a cell of the current table
  WriteTable("NAMES", {8}, {"first", "second"});
  EXPECT_EQ(ResolveFileArgument("&NAMES(2,1)", 2), "second.BSF");
  EXPECT_EQ(Run("F='x.txt'"), "");
  EXPECT_EQ(ResolveFileArgument("@(F)", 1), "x.txt");
  EXPECT_EQ(ResolveFileArgument("@(1)", 1), "");
  EXPECT_EQ(TakeRunError(), "Text expected: @(1)");
  EXPECT_EQ(ResolveFileArgument("&(1,2,3)", 1), "");
  EXPECT_EQ(TakeRunError(), "Wrong number of arguments");
  EXPECT_EQ(ResolveFileArgument("$odd", 1), "$odd");
}

TEST_F(FileCommandsTest, OpenRemembersEachTablesCursorAndBlock) {
  WriteTable("U", {4}, {"a", "b", "c"});
  CurrentTable->status->currentRow = 3;
  CurrentTable->status->blockFirstRow = 2;
  EXPECT_EQ(Run("OPEN U"), "");
  EXPECT_EQ(CurrentTable->dataFileName, "U.BSF");
  EXPECT_EQ(ResolveFileArgument("&&0", 1), "T.BSF");
  EXPECT_EQ(ResolveFileArgument("&&5", 1), "");
  EXPECT_EQ(TakeRunError(), "Bad argument &&5");
  // OPEN puts the current table on the list first, so &&1 is the one before it.
  EXPECT_EQ(Run("OPEN &&1"), "");
  EXPECT_EQ(CurrentTable->dataFileName, "T.BSF");
  EXPECT_EQ(CurrentTable->status->currentRow, 3);
  EXPECT_EQ(CurrentTable->status->blockFirstRow, 2);
  EXPECT_EQ(Run("OPEN NOSUCH"), "File not found: NOSUCH.BSF");
}

TEST_F(FileCommandsTest, TableFilesGoTogether) {
  WriteTable("U", {4}, {"a"});
  EXPECT_EQ(Run("COPYTABLE U V"), "");
  EXPECT_TRUE(Exists("V.BSF") && Exists("V.FMT"));
  EXPECT_EQ(Run("COPYTABLE . W"), "");  // the current table
  EXPECT_EQ(dir.read("W.BSF"), dir.read("T.BSF"));
  EXPECT_EQ(Run("COPYTABLE U T"), "Not allowed on the current table or folder: T.BSF");
  EXPECT_EQ(Run("COPYTABLE U W"), "The target already exists: W.BSF");  // never overwritten
  EXPECT_EQ(dir.read("W.BSF"), dir.read("T.BSF"));
  dir.write("STALE.FMT", "9\r\n");
  EXPECT_EQ(Run("COPYTABLE U STALE"), "The target already exists: STALE.FMT");
  EXPECT_EQ(Run("RENAME U STALE"), "The target already exists: STALE.FMT");
  EXPECT_TRUE(Exists("U.BSF") && Exists("U.FMT") && !Exists("STALE.BSF"));
  fs::remove(dir.file("STALE.FMT"));
  EXPECT_EQ(Run("RENAME V U"), "The target already exists: U.BSF");
  EXPECT_EQ(Run("RENAME V X"), "");
  EXPECT_TRUE(Exists("X.BSF") && Exists("X.FMT") && !Exists("V.BSF") && !Exists("V.FMT"));
  EXPECT_EQ(Run("RENAME . T2"), "");  // the current table stays open under its new name
  EXPECT_EQ(CurrentTable->dataFileName, "T2.BSF");
  EXPECT_EQ(Eval("(2,3)"), "-3");
  EXPECT_EQ(Run("DELTABLE T2"), "Not allowed on the current table or folder: T2.BSF");
  fs::remove(dir.file("X.FMT"));
  EXPECT_EQ(Run("DELTABLE X"), "");  // a missing format file is no error
  EXPECT_FALSE(Exists("X.BSF"));
  EXPECT_EQ(Run("DELTABLE NOSUCH"), "");  // run again, a program clears what it will make
}

TEST_F(FileCommandsTest, FilesAndFolders) {
  dir.write("a.txt", "hello");
  EXPECT_EQ(Run("FILECOPY A.TXT B.TXT"), "");
  EXPECT_EQ(dir.read("B.TXT"), "hello");
  EXPECT_EQ(Run("FILECOPY A.TXT a.txt"), "");  // onto itself: the file stays whole
  EXPECT_EQ(dir.read("a.txt"), "hello");
  EXPECT_EQ(Run("DELFILE B.TXT"), "");
  EXPECT_FALSE(Exists("B.TXT"));
  EXPECT_EQ(Run("MKDIR SUB\\INNER"), "");
  EXPECT_TRUE(fs::is_directory(dir.file("SUB/INNER")));
  EXPECT_EQ(Run("RMDIR SUB\\INNER"), "");
  EXPECT_FALSE(Exists("SUB/INNER"));
  EXPECT_EQ(Run("CHDIR SUB"), "");
  EXPECT_EQ(fs::current_path(), fs::path(dir.path()));  // QdW's folder changes, the process's stays
  EXPECT_EQ(platform::ResolvePath("x"), dir.file("SUB/x"));
  EXPECT_EQ(Eval("(2,3)"), "-3");  // the open table is still reached by its full name
  EXPECT_EQ(Run("CHDIR .."), "");
}

// A line names files relative to QdW's working folder, wherever the process was started
// and whatever folder changes the line made: the process's folder is never touched.
TEST_F(FileCommandsTest, RelativeNamesStayInTheWorkingFolder) {
  testsupport::TempDir started;
  for (const char* f : {"victim.txt", "SUB/victim.txt"}) {
    started.write(f, "process");
    dir.write(f, "working");
  }
  struct Back {
    fs::path to = fs::current_path();
    ~Back() { fs::current_path(to); }
  } back;
  fs::current_path(started.path());
  EXPECT_EQ(Run("CHDIR SUB"), "");
  EXPECT_EQ(Run("FILECOPY victim.txt copy.txt"), "");
  EXPECT_EQ(Run("DELFILE victim.txt"), "");
  EXPECT_EQ(Run("MKDIR made"), "");
  EXPECT_EQ(Run("X=EXISTFS('copy.txt')"), "");
  EXPECT_EQ(Eval("X"), "1");
  EXPECT_EQ(fs::current_path(), fs::path(started.path()));
  EXPECT_FALSE(Exists("SUB/victim.txt"));
  EXPECT_EQ(dir.read("SUB/copy.txt"), "working");
  EXPECT_TRUE(fs::is_directory(dir.file("SUB/made")));
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(started.path())) left.push_back(e.path().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{started.file("SUB"), started.file("SUB/victim.txt"), started.file("victim.txt")}));
  EXPECT_EQ(started.read("SUB/victim.txt"), "process");
  EXPECT_EQ(Run("CHDIR .."), "");
}

// The system reads a name only up to a NUL byte; every step takes it the same way, so a
// line whose first word goes on past one neither deletes nor changes the file it reaches.
TEST_F(FileCommandsTest, NamesEndAtTheirFirstNul) {
  dir.write("keep.txt", "kept");
  Run(std::string("KEEP.TXT\0\0x/y", 13));
  EXPECT_EQ(dir.read("keep.txt"), "kept");
  EXPECT_EQ(platform::ResolvePath(std::string("keep.txt\0/x", 11)), dir.file("keep.txt"));
}

// Every road that writes over, deletes or replaces a table's files: the table the line
// opened is refused as DELTABLE refuses it, and the table the window handed gives way.
TEST_F(FileCommandsTest, WritesOntoTheOpenTable) {
  WriteTable("B", {3}, {"1", "2"});
  WriteTable("C", {3}, {"7", "8"});
  dir.write("other.txt", "x");
  dir.write("SRC/B.BSF", "x");
  ASSERT_EQ(Run("ARCHIVE 'BAG.BAG', 'N', 'B.BSF'"), "");
  ASSERT_EQ(Run("ARCHIVE 'B.BSF', 'C', 'B.LZH'"), "");
  const std::string records = dir.read("B.BSF");
  ASSERT_EQ(Run("OPEN B"), "");
  const std::string refused = "Not allowed on the table the program opened: B.BSF (OPEN B)";
  const std::string refusedFormat = "Not allowed on the table the program opened: B.FMT (OPEN B)";
  for (const char* line : {"FILECOPY other.txt B.BSF", "FILECOPY other.txt b.fmt", "ARCHIVE 'B.LZH', 'U', 'B.BSF'",
                           "ARCHIVE 'BAG.BAG', '-'", "ARCHIVE 'BAG.BAG', 'E'", "ARCHIVE 'B.BSF', 'N', 'other.txt'",
                           "ARCHIVE 'B.BSF', '+', 'other.txt'", "ARCHIVE 'C.BSF', 'C', 'B.BSF'", "DELFILE B.BSF",
                           "DELTABLE B", "DELTREE . *.BSF", "COPYTREE SRC ."}) {
    SCOPED_TRACE(line);
    // The refusal names the file the line would write.
    EXPECT_EQ(Run(line), std::string_view(line).ends_with("fmt") ? refusedFormat : refused);
    EXPECT_EQ(dir.read("B.BSF"), records);
  }
  EXPECT_TRUE(Exists("BAG.BAG") && Exists("C.BSF") && Exists("SRC/B.BSF"));
  // An export reads the table it would write over.
  EXPECT_EQ(Run("BLOCK EXPORT(1, 1, 2, 1) B.BSF"), "Not allowed on the current table or folder: B.BSF");
  EXPECT_EQ(Run("EXCHANGE 'B.BSF', 'DBF', 'E'"), "Not allowed on the current table or folder: B.BSF");
  EXPECT_EQ(dir.read("B.BSF"), records);

  // The handed table gives way and is read again, new.
  ASSERT_EQ(Run("OPEN B"), "");
  HandCurrentTableToLine();
  EXPECT_EQ(Run("FILECOPY C.BSF B.BSF"), "");
  EXPECT_EQ(Eval("(1,1)"), "7");
  EXPECT_EQ(dir.read("B.BSF"), dir.read("C.BSF"));
  EXPECT_EQ(Run("ARCHIVE 'BAG.BAG', '-'"), "");
  EXPECT_EQ(Eval("(1,1)"), "1");
  ForgetHandedTable();
}

// A failure names its file once, and what stands in its place: the key file the line
// names, a folder where a format should be, a format too large to read.
TEST_F(FileCommandsTest, AFailureNamesItsFileOnceAndWhatStandsThere) {
  WriteTable("F", {3}, {"1"});
  fs::remove(dir.file("F.FMT"));
  fs::create_directory(dir.file("F.FMT"));
  WriteTable("BIG", {3}, {"1"});
  dir.write("BIG.FMT", "3\r\n" + std::string(70000, ' ') + "\r\n");
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"KEYS (5,0) nosuch.key", ReadMessageText(1) + " nosuch.key"},
      {"OPEN F", platform::CannotText(ReadMessageText(31), "F.FMT", EISDIR)},
      {"OPEN BIG", ReadMessageText(71) + " BIG.FMT"},
  };
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.error) << c.line;
  EXPECT_EQ(ReadMessageText(71).back(), ':');
}

// The roads that make a table anew under a name, or take its name: creating, copying, renaming, selecting
// or extracting onto it, unpacking a cabinet over it, importing dBASE into it. The table the line opened is refused by each, as DELTABLE refuses it, and its
// files stay as they were; the same line onto a table nobody opened does its work.
TEST_F(FileCommandsTest, EveryRoadThatMakesATableAnewSparesTheOpenTable) {
  const char* dbfTable = "JUST_CREATED_FROM_DBFILE";
  WriteTable("D", {4}, {"ab", "NAM", "C"});
  ASSERT_EQ(Run("OPEN D"), "");
  ASSERT_EQ(Run("EXCHANGE 'IN.DBF', 'DBF', 'E'"), "");
  ASSERT_EQ(Run("EXCHANGE 'IN.DBF', 'DBF', 'I'"), "");
  WriteTable("B", {3}, {"1", "2"});
  WriteTable("C", {3}, {"7", "8"});
  ASSERT_EQ(Run("ARCHIVE 'B.BSF', 'W', 'B.CAB'"), "");
  struct Road {
    const char* table;  // the line's own open table
    const char* line;
    const char* said;   // the refusal's message, when not the opened table's
  };
  const Road roads[] = {{"B", "CREATE B(3)", nullptr},
                        {"B", "COPYTABLE C B", "Not allowed on the current table or folder: B.BSF"},
                        {"B", "RENAME C B", "Not allowed on the current table or folder: B.BSF"},
                        // Renamed away, the program's next word on it would find nothing.
                        {"B", "RENAME B X", nullptr},
                        // Rows and columns read from the open table never go onto it.
                        {"C", "SELECT . 1 C", "Not allowed on the current table or folder: C.BSF"},
                        {"C", "EXTRACT . C(1)", "Not allowed on the current table or folder: C.BSF"},
                        {"B", "ARCHIVE 'B.CAB', 'X'", nullptr},
                        {dbfTable, "EXCHANGE 'IN.DBF', 'DBF', 'I'", nullptr},
                        {dbfTable, "EXCHANGE 'IN.DBF', 'DBF', 'I', '+'", nullptr}};
  for (const Road& r : roads) {
    SCOPED_TRACE(r.line);
    const std::string table = r.table, bsf = table + ".BSF", fmt = table + ".FMT";
    ASSERT_EQ(Run("OPEN " + table), "");
    const std::string records = dir.read(bsf), format = dir.read(fmt);
    EXPECT_EQ(Run(r.line),
              r.said ? std::string(r.said) : "Not allowed on the table the program opened: " + bsf + " (OPEN " + table + ")");
    EXPECT_EQ(dir.read(bsf), records);
    EXPECT_EQ(dir.read(fmt), format);
    ASSERT_NE(CurrentTable, nullptr);
    EXPECT_EQ(CurrentTable->dataFileName, bsf);
  }
  // Onto a table nobody opened, the import does its work.
  ASSERT_EQ(Run("OPEN C"), "");
  EXPECT_EQ(Run("EXCHANGE 'IN.DBF', 'DBF', 'I', '+'"), "");
  EXPECT_NE(dir.read(std::string(dbfTable) + ".BSF").find("NAM"), std::string::npos);
}

TEST_F(FileCommandsTest, FolderTrees) {
  dir.write("SRC/a.txt", "1");
  dir.write("SRC/b.dat", "2");
  dir.write("SRC/DEEP/c.TXT", "3");
  dir.write("OUTSIDE/keep.txt", "4");
  ASSERT_EQ(::symlink(dir.file("OUTSIDE").c_str(), dir.file("SRC/LINK").c_str()), 0);
  EXPECT_EQ(Run("COPYTREE SRC DST *.TXT"), "");
  EXPECT_TRUE(Exists("DST/a.txt") && Exists("DST/DEEP/c.TXT"));
  EXPECT_FALSE(Exists("DST/b.dat"));
  EXPECT_FALSE(Exists("DST/LINK"));  // links are not followed out of the tree
  EXPECT_EQ(Run("COPYTREE SRC SRC\\DEEP\\COPY"), "Not allowed on the current table or folder: SRC\\DEEP\\COPY");
  EXPECT_FALSE(Exists("SRC/DEEP/COPY"));
  EXPECT_EQ(Run("COPYTREE . ELSEWHERE"), "Not allowed on the current table or folder: .");
  EXPECT_EQ(Run("COPYTREE NOSUCH X"), "File not found: NOSUCH");

  EXPECT_EQ(Run("DELTREE SRC *.txt"), "");
  EXPECT_FALSE(Exists("SRC/a.txt") || Exists("SRC/DEEP/c.TXT"));
  EXPECT_TRUE(Exists("SRC/b.dat"));
  ASSERT_EQ(::symlink(dir.file("OUTSIDE").c_str(), dir.file("TOLINK").c_str()), 0);
  EXPECT_EQ(Run("DELTREE TOLINK"), "Not allowed on the current table or folder: TOLINK");
  EXPECT_EQ(Run("DELTREE SRC"), "");
  EXPECT_FALSE(Exists("SRC"));
  EXPECT_TRUE(Exists("OUTSIDE/keep.txt"));  // the link went, never what it points to
}

TEST_F(FileCommandsTest, ListingAFolderIntoTheTable) {
  fs::create_directory(dir.file("L"));
  dir.write("L/one.txt", "12345");
  const timespec when[2] = {{981201600, 0}, {981201600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("L/one.txt").c_str(), when, 0), 0);
  fs::create_directory(dir.file("L/SUBDIR"));
  WriteTable("LIST", {20, 8, 20}, {});
  EXPECT_EQ(Run("OPEN LIST"), "");
  EXPECT_EQ(Run("DIR L\\*.TXT, 1, 0, 1, 1"), "");
  ASSERT_EQ(CurrentTable->rowCount, 1);
  EXPECT_EQ(Eval("SCELL(1,1)"), "'one.txt'");
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, 2)), "5");
  // Noon UTC of 3 February 2001 is that day in every usual time zone.
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, 3)).substr(0, 10), "03.02.2001");
  EXPECT_EQ(Run("DIR L\\*.*, 1, 1"), "");
  ASSERT_EQ(CurrentTable->rowCount, 2);
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 2, 1)), "SUBDIR");
  EXPECT_EQ(Run("DIR 'ONE.TXT L', 1, 3"), "");
  ASSERT_EQ(CurrentTable->rowCount, 3);
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 3, 1)), "L\\one.txt");
  EXPECT_EQ(Run("DIR L, 4"), "Bad column: 4");
  EXPECT_EQ(Run("DIR L"), "Bad argument");
}

}  // namespace

namespace {

std::string gOpened;

TEST_F(FileCommandsTest, DocumentsOpenWithTheirVerb) {
  Hooks().OpenWithDesktop = [](const std::string& target, std::string&) {
    gOpened = target;
    return true;
  };
  dir.write("DOCS/readme.txt", "x");
  EXPECT_EQ(Run("SHELL shell_explore DOCS\\README.TXT"), "");
  // The desktop gets the full path, wherever its handler starts.
  EXPECT_EQ(gOpened, dir.file("DOCS"));  // explore shows the folder of a file
  EXPECT_EQ(Run("SHELL SHELL_OPEN DOCS\\README.TXT"), "");
  EXPECT_EQ(gOpened, dir.file("DOCS/readme.txt"));
  EXPECT_EQ(Run("D='DOCS'"), "");
  EXPECT_EQ(Run("SHELL @'SHELL_EXPLORE '+D"), "");
  EXPECT_EQ(gOpened, dir.file("DOCS"));
  EXPECT_EQ(Run("SHELL @1"), "Bad argument");
  EXPECT_EQ(Run("HELP @2"), "Bad argument");
  EXPECT_NE(Run("SHELL SHELL_OPEN NOSUCH.TXT"), "");
}

}  // namespace

namespace {

// A key file that is there but damaged says so; only a missing one is "not found".
TEST_F(FileCommandsTest, DamagedKeyFilesAreReportedAsDamaged) {
  ASSERT_NE(UserEventStack, nullptr);
  RecordUserEvent(11, 5, 'a');
  RecordUserEvent(11, 3, 1029);
  ASSERT_EQ(Run("KEYS (4,0) GOOD"), "");
  const std::string image = dir.read("GOOD.PRK");
  ASSERT_EQ(image.size(), 6u + 24u);
  std::string itemSize = image, count = image;
  itemSize[4] = 8;
  count[2] = count[3] = '\xFF';
  const std::pair<const char*, std::string> damaged[] = {
      {"SIZE", itemSize}, {"COUNT", count}, {"CUT", image.substr(0, 6 + 12 + 5)}, {"HEAD", image.substr(0, 3)}};
  for (const auto& [name, bytes] : damaged) {
    SCOPED_TRACE(name);
    dir.write(std::string(name) + ".PRK", bytes);
    const std::string e = Run(std::string("KEYS (5,0) ") + name);
    EXPECT_EQ(e.rfind(ReadMessageText(34) + " " + name + ".PRK", 0), 0u) << e;
  }
  const std::string missing = Run("KEYS (5,0) NONE");
  EXPECT_EQ(missing.rfind(ReadMessageText(1) + " NONE.PRK", 0), 0u) << missing;
}

// Only a command that works on a table may complete its cut-short record (and say so);
// one that only reads it (a cell of it, a lookup or a block copy from it, a merge of it)
// leaves every byte as it was and reads its whole rows.
TEST_F(FileCommandsTest, ATableCutShortIsWrittenOnlyByACommandThatWorksOnIt) {
  static std::vector<std::string> said;
  Hooks().AskUser = [](const std::string&, const std::string& text, int32_t, int32_t&) { said.push_back(text); };
  struct Case {
    const char* road;
    const char* line;  // a command line, or an expression after "="
    const char* result;
    bool completed;
  } cases[] = {
      {"SCELL of it", "=SCELL CUT(2, 1)", "'b'", false},
      {"a row past the whole ones", "=SCELL CUT(3, 1)", "error: ", false},
      {"LOOKUP from it", "LOOKUP CUT(1, 2, 2, 1, 2, 1, 0, 0)", "", false},
      {"MOVE from it", "MOVE CUT(1, 1, 2, 2) T(0, 0)", "", false},
      {"MERGE of it", "MERGE LIST(1, 1, 1, 1)", "", false},
      {"PUT into it", "PUT CUT(1, 1) \"z\"", "", true},
      {"OPEN", "OPEN CUT", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    WriteTable("CUT", {4, 4}, {"a   1", "b   2"});
    const std::string cut = dir.read("CUT.BSF") + "c   3";
    dir.write("CUT.BSF", cut);
    WriteTable("LIST", {8}, {"CUT"});
    said.clear();
    const std::string result = c.line[0] == '=' ? Eval(c.line + 1) : Run(c.line);
    EXPECT_EQ(result.substr(0, std::string(c.result).size()), c.result) << result;
    if (!c.completed) {
      EXPECT_EQ(dir.read("CUT.BSF"), cut);
      EXPECT_TRUE(said.empty());
      continue;
    }
    EXPECT_EQ(dir.read("CUT.BSF").size(), 32u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind(ReadMessageText(221), 0), 0u) << said[0];
    EXPECT_NE(said[0].find("CUT.BSF (3)"), std::string::npos) << said[0];
  }
  Hooks().AskUser = nullptr;
}

}  // namespace
