// Rewriting commands whose writes fail: whatever fails, the table's files (and the format
// in memory) stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "qdw/commands/Implode.h"
#include "tests/qdw/commands/FailingDisks.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class FailedWritesTest : public qdwtest::TableEditTest {
 protected:
  void TearDown() override {
    qdwtest::StopFailingWrites();
    ImplodeClose();
    TableEditTest::TearDown();
  }
};

// The sorted rows go back in place with one write: when it fails, every row stays where
// it was.
TEST_F(FailedWritesTest, SortWhoseWriteFailsKeepsEveryRow) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 30000; ++i) rows.push_back({std::to_string(100000 - i)});
  Open({10}, rows);
  const std::string before = FileBytes();
  qdwtest::FailFileWrites(1, 1000000);
  EXPECT_EQ(Run("BSORT(1, 1, 30000, 1, 1) >"), "Write error: B.BSF (No space left on device) ");
  qdwtest::StopFailingWrites();
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(Run("BSORT(1, 1, 30000, 1, 1) >"), "");
  EXPECT_EQ(Cell(1, 1), "70001     ");
}

TEST_F(FailedWritesTest, FailedFormatWriteLeavesTheTableAndItsFormat) {
  Open({3, 4}, {{"ab", "cdef"}, {"gh", "ijkl"}});
  Make("OTHER", {2}, {{"x"}, {"y"}});
  const std::string records = dir.read("OTHER.BSF"), format = dir.read("OTHER.FMT");
  qdwtest::FailFileWrites(1, 1);  // the format only
  EXPECT_NE(Run("CREATE OTHER(3, 4) New table"), "");
  qdwtest::StopFailingWrites();
  EXPECT_EQ(dir.read("OTHER.BSF"), records);
  EXPECT_EQ(dir.read("OTHER.FMT"), format);

  for (const char* line : {"SPLITCOL 2, 1", "JOINCOL 1"}) {
    qdwtest::FailFileWrites(1, 1);
    EXPECT_NE(Run(line), "") << line;
    qdwtest::StopFailingWrites();
    EXPECT_EQ(CurrentTable->format->columnCount, 2) << line;
    EXPECT_EQ(Cell(1, 2), "cdef") << line;
    EXPECT_EQ(dir.read("B.FMT"), "3\r\n4\r\n") << line;
  }
  EXPECT_EQ(Run("SPLITCOL 2, 1"), "");
  EXPECT_EQ(Cell(1, 3), "def");
}

// A write the system refuses names the file once, as the disk has it, and the system's
// reason, in a program as at the command line.
TEST_F(FailedWritesTest, AWriteErrorNamesTheFileOnceWithTheSystemsReason) {
  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("disk"), 1 << 20)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  WriteTable("disk/Kept", {5}, {"a"});
  dir.write("disk/put.prg", "OPEN Kept\r\nPUT Kept(1,1) \"x\"\r\n");
  ASSERT_EQ(Run("CHDIR " + dir.file("disk")), "");
  ASSERT_TRUE(disk.ReadOnly());
  EXPECT_EQ(Run("CREATE Ro2(5,5)"), "Write error: Ro2.BSF (Read-only file system)");
  EXPECT_EQ(Run("RUN put.prg"), "Write error: Kept.BSF (Read-only file system)/put.prg(#2)");
  ASSERT_TRUE(disk.Writable());
}

// Every command that writes or makes a file says the same when the system refuses it:
// the file once, as the disk has it, and the system's reason.
TEST_F(FailedWritesTest, EveryWriteRefusedInAReadOnlyFolderNamesItsFileAndTheReason) {
  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("disk"), 1 << 20)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  std::vector<std::string> rows;
  for (int r = 0; r < 4; ++r) rows.push_back(std::to_string(9 - r) + "    city" + std::to_string(r));
  rows.push_back("NAME CITY");
  rows.push_back("N    C");
  WriteTable("disk/Shop", {5, 8}, rows);
  WriteTable("disk/Prices", {5, 8}, {"9    new"});
  dir.write("disk/Notes.txt", "a note");
  ASSERT_EQ(Run("CHDIR " + dir.file("disk")), "");
  const auto files = disk.Files();
  ASSERT_TRUE(disk.ReadOnly());
  ASSERT_EQ(Run("OPEN Shop"), "");
  const std::string refused = "(Read-only file system) ";
  const struct {
    std::string line, said;
  } cases[] = {
      {"ADDROWS 2", "Shop.BSF"},
      {"INSERT 1, 2", "Shop.BSF"},
      {"TRUNCATE 3", "Shop.BSF"},
      {"INSCOL 1, 2", "Shop.FMT"},
      {"BSORT(1, 1, 4, 2, 1) +", "Shop.BSF"},
      {"BLOCK FILL(1, 2, 2, 2) 7", "Shop.BSF"},
      {"LOOKUP Prices(1, 2, 2, 1, 2, 1, 1, 0)", "Shop.BSF"},
      {"GROUP (1, 1, 4, 2, 1, 2, 2)", "Shop.BSF"},
      {"SELECT . 1 Picked", "Picked.FMT"},
      {"COPYTABLE Shop Kept", "Kept.BSF"},
      {"BLOCK EXPORT(1,1,3,2) Out.txt", "Out.txt"},
      {"EXCHANGE 'Out.dbf','DBF','E'", "Out.dbf"},
      {"EXCHANGE 'Out.htm','HTM','E'", "Out.htm"},
      {"ARCHIVE 'Notes.txt','C','Notes.lzh'", "Notes.lzh"},
      {"ARCHIVE 'Notes.bag','N','Notes.txt'", "Notes.bag"},
      {"IMPLODE 'ANALIZE'", "CITY.BSF"},
      {"STATE 3, 'Vars.var'", "Vars.var"},
      {"KEYS (4,0) Keys", "Keys.PRK"},
  };
  for (const auto& c : cases) {
    if (c.line.rfind("IMPLODE", 0) == 0) {
      for (const char* line : {"IMPLODE 'INIT','Pack',0", "IMPLODE 'COL',2,'CITY',0,'M'"}) ASSERT_EQ(Run(line), "");
    }
    // Whether a blank ends the message depends on the command's context; the words do not.
    const auto trimmed = [](std::string t) { return t.erase(t.find_last_not_of(' ') + 1); };
    EXPECT_EQ(trimmed(Run(c.line)), trimmed("Write error: " + c.said + " " + refused)) << c.line;
    ImplodeClose();
    TakeRunError();
  }
  // In Bulgarian, the reason is Bulgarian too.
  for (int n : {1, 2, 3, 4}) {
    const std::string f = "qdwLan" + std::to_string(n) + ".BSF";
    std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f));
  }
  InterfaceLanguage = 2;
  SetupLanguageFiles();
  ClearErrorState();  // the editor menus are not needed here
  EXPECT_EQ(platform::Cp1251ToUtf8(Run("ADDROWS 2")),
            "Грешка при запис: Shop.BSF (Файловата система е само за четене) ");
  InterfaceLanguage = 1;
  SetupLanguageFiles();
  ClearErrorState();
  ASSERT_EQ(Run("OPEN " + dir.file("T.BSF")), "");
  ASSERT_TRUE(disk.Writable());
  EXPECT_TRUE(disk.Files() == files);
}

// Every export over a file that is there already, its write stopped by the file-size
// limit: the old file keeps its bytes, and the error names it with the system's reason.
TEST_F(FailedWritesTest, AnExportThatFailsLeavesTheFileItWouldReplaceAsItWas) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 400; ++r) rows.push_back({std::to_string(r), "city" + std::to_string(r % 300)});
  rows.push_back({"NUMBER", "CITY"});  // the field names and types a dBASE export takes
  rows.push_back({"N", "C"});
  Open({6, 10}, rows);
  const std::string old = "the file before\r\n";
  const std::vector<std::string> implosion = {"IMPLODE 'INIT','Pack',0", "IMPLODE 'COL',2,'CITY',0,'M'",
                                              "IMPLODE 'ANALIZE'", "IMPLODE 'WRITE'"};
  const struct {
    std::vector<std::string> before;
    std::string line, file;
  } cases[] = {
      {{}, "BLOCK EXPORT(1, 1, 400, 2) Out.txt", "Out.txt"},
      {{}, "EXCHANGE 'Out.dbf','DBF','E'", "Out.dbf"},
      {{}, "EXCHANGE 'Out.htm','HTM','E'", "Out.htm"},
      // What this implosion wrote before, written again: its code table, its dictionary.
      {implosion, "IMPLODE 'WRITE'", "PACK.IMP"},
      {implosion, "IMPLODE 'ANALIZE'", "CITY.BSF"},
  };
  for (const auto& c : cases) {
    for (const std::string& line : c.before) ASSERT_EQ(Run(line), "") << line;
    dir.write(c.file, old);
    std::string error;
    WithFileLimit(2000, [&] { error = Run(c.line); });
    EXPECT_EQ(error, "Write error: " + c.file + " (File too large) ") << c.line;
    EXPECT_EQ(dir.read(c.file), old) << c.line;
    ImplodeClose();
    // A finished pack keeps its files: the next case packs anew.
    for (const char* f : {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT"}) std::filesystem::remove(dir.file(f));
  }
}

// Every command that rewrites a table, on a full disk and in a read-only folder.
TEST_F(FailedWritesTest, FullDiskAndReadOnlyFolderLeaveEveryFileAsItWas) {
  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("disk"), 1 << 20)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  ASSERT_EQ(Run("CHDIR " + dir.file("disk")), "");
  const std::string away = "OPEN " + dir.file("T.BSF");
  auto table = [&](const std::string& name, int rows) {
    std::vector<std::string> lines;
    for (int r = 0; r < rows; ++r) lines.push_back(std::to_string(900 - r) + "  " + "city" + std::to_string(r % 3));
    WriteTable("disk/" + name, {5, 8}, lines);
  };
  table("S", 300);
  table("OTHER", 3);
  // An implosion of S kept as its files: the code table, its description and dictionary.
  ASSERT_EQ(Run("OPEN S"), "");
  for (const char* line : {"IMPLODE 'INIT','PACK',0", "IMPLODE 'COL',2,'CITY',0,'M'", "IMPLODE 'ANALIZE'",
                           "IMPLODE 'WRITE'"})
    ASSERT_EQ(Run(line), "") << line;
  const auto files = disk.Files();
  ImplodeClose();
  disk.PutBack(files);

  struct Case {
    std::string open, command;
    bool needsRoom = true;  // a sort puts its rows back in place and needs no room
  };
  const Case cases[] = {
      {"OPEN S", "BSORT(1, 1, 300, 2, 1) +", false},
      {"OPEN S", "SPLITCOL 2, 3"},
      {"OPEN S", "JOINCOL 1"},
      {away, "CREATE OTHER(3, 4) New"},
      {"IMPLODE 'OPEN','PACK'", "IMPLODE 'READ'"},
  };
  for (const Case& c : cases)
    for (const bool full : {true, false}) {
      if (full && !c.needsRoom) continue;
      const std::string how = c.command + (full ? " on a full disk" : " in a read-only folder");
      ASSERT_EQ(Run(away), "");
      ASSERT_TRUE(full || disk.ReadOnly()) << how;
      ASSERT_EQ(Run(c.open), "") << how;
      if (full) disk.Fill();
      EXPECT_NE(Run(c.command), "") << how;
      EXPECT_TRUE(disk.Files() == files) << how;
      if (c.open == "OPEN S") {
        EXPECT_EQ(CurrentTable->format->columnCount, 2) << how;
      }
      ImplodeClose();  // in the read-only folder it cannot delete what it would
      TakeRunError();
      ASSERT_EQ(Run(away), "");
      if (full) disk.Unfill();
      ASSERT_TRUE(full || disk.Writable()) << how;
      disk.PutBack(files);
    }
}

}  // namespace
