// Rewriting commands whose writes fail: whatever fails, the table's files (and the format
// in memory) stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// Two chunks of the row buffer: the first written sorted, the second failing, and the
// write meant to put the first back failing too.
TEST_F(FailedWritesTest, SortWhoseWritesKeepFailingKeepsEveryRow) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 30000; ++i) rows.push_back({std::to_string(100000 - i)});
  Open({10}, rows);
  const std::string before = FileBytes();
  qdwtest::FailFileWrites(2, 1000000);
  EXPECT_EQ(Run("BSORT(1, 1, 30000, 1, 1) >"), "Input/output error");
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
  EXPECT_EQ(Run("CREATE Ro2(5,5)"), "Write error: Ro2.BSF (Read-only file system) ");
  EXPECT_EQ(Run("RUN put.prg"), "Write error: Kept.BSF (Read-only file system) /put.prg(#2)");
  ASSERT_TRUE(disk.Writable());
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
  };
  const Case cases[] = {
      {"OPEN S", "BSORT(1, 1, 300, 2, 1) +"},
      {"OPEN S", "SPLITCOL 2, 3"},
      {"OPEN S", "JOINCOL 1"},
      {away, "CREATE OTHER(3, 4) New"},
      {"IMPLODE 'OPEN','PACK'", "IMPLODE 'READ'"},
  };
  for (const Case& c : cases)
    for (const bool full : {true, false}) {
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
