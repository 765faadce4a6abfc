/*
 * Checks what ParseCommandLine makes of the program's parameters, the first being the program
 * itself. The table file and a missing folder come back in the result, while a program to start
 * goes into the global StartupProgram and /PATH can move the current folder. Tables are looked up
 * on disk, so files are written before parsing.
 */
#include "qdw/tablewindow/CommandLine.h"

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "tests/support/TempDir.h"

using namespace qdw;

namespace {

struct Case {
  const char* name;
  std::vector<std::string> params;
  std::string table;    // expected result
  std::string program;  // expected StartupProgram
};

}  // namespace

TEST(CommandLineTest, TablesProgramsAndIgnoredSwitches) {
  testsupport::TempDir dir(true);
  dir.write("SALES.BSF", " ");
  dir.write("PRG.BSF", " ");
  // "sales" is put in capitals, given .BSF and accepted because that file exists; "other" has no
  // file and gives nothing. A program name keeps its case and loses only its blanks.
  const std::vector<Case> cases = {
      {"no parameters", {"qdw"}, "", ""},
      {"a table without extension", {"qdw", "sales"}, "SALES.BSF", ""},
      {"a missing table", {"qdw", "other"}, "", ""},
      {"a program, even named like a table", {"qdw", "/PROG", "prg"}, "", "prg"},
      {"lower-case switch", {"qdw", "/prog", " run.prg "}, "", "run.prg"},
      {"BW alone", {"qdw", "BW"}, "", ""},
      {"/T and a word", {"qdw", "/T", "word"}, "", ""},
      {"a program and a table before it", {"qdw", "/PROG", "a.prg", "BW"}, "", "a.prg"},
  };
  for (const Case& c : cases) {
    // Global, so without this a case that expects no program could see the one before it.
    StartupProgram.clear();
    const CommandLineResult r = ParseCommandLine(c.params);
    EXPECT_EQ(r.tableFile, c.table) << c.name;
    EXPECT_EQ(StartupProgram, c.program) << c.name;
    EXPECT_TRUE(r.missingFolder.empty()) << c.name;
  }
}

TEST(CommandLineTest, PathChangesTheFolderOnlyWhenTheTableIsNotFoundFirst) {
  testsupport::TempDir dir(true);
  dir.write("sub/T.BSF", " ");
  dir.write("HERE.BSF", " ");
  const std::string start = platform::CurrentFolder();
  // The table exists where we start: it is the result and "/PATH" is passed over.
  CommandLineResult r = ParseCommandLine({"qdw", "/PATH", "sub", "here"});
  EXPECT_EQ(r.tableFile, "HERE.BSF");
  EXPECT_EQ(platform::CurrentFolder(), start);
  // Not found here: the second pass moves into the folder; the result stays empty.
  r = ParseCommandLine({"qdw", "/PATH", "sub", "t"});
  EXPECT_EQ(r.tableFile, "");
  EXPECT_NE(platform::CurrentFolder(), start);
  EXPECT_EQ(StartFolder, "sub");
  // The current folder belongs to the whole process; later tests must not start inside "sub".
  platform::SetCurrentFolder(start);
}

TEST(CommandLineTest, MissingPathFolderEndsTheStart) {
  testsupport::TempDir dir(true);
  const CommandLineResult r = ParseCommandLine({"qdw", "/PATH", "nowhere"});
  EXPECT_EQ(r.missingFolder, "nowhere");
}
