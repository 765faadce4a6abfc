// Commands typed one after another, as at the command line of one QdW: each failure is
// said with its own reason, never with the reason of a failure an earlier command met.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/qdw/commands/FailingDisks.h"

namespace {

class FailureReasonsTest : public qdwtest::CommandMachineTest {};

TEST_F(FailureReasonsTest, EachFailureIsSaidWithItsOwnReasonNotAnEarlierOnes) {
  dir.write("W.TXT", "w");
  std::filesystem::create_directory(dir.file("FOLDER"));
  // A missing folder on the way after a file on the way: both give the same result code.
  EXPECT_EQ(Run("FILECOPY W.TXT W.TXT\\B.TXT"), "Write error: W.TXT/B.TXT (Not a directory)");
  EXPECT_EQ(Run("FILECOPY W.TXT NOSUCHDIR\\B.TXT"), "Write error: NOSUCHDIR/B.TXT (No such file or directory)");

  // A member an archive cannot take is named with its reason, not said as a disk's fault.
  for (const char* line : {"ARCHIVE 'X.BAG','N','W.TXT','FOLDER'", "ARCHIVE 'X.BAG','+','FOLDER'"}) {
    EXPECT_EQ(Run(line), "Cannot open the file: FOLDER (Is a directory)") << line;
  }
  EXPECT_EQ(Run("ARCHIVE 'X.BAG','N','W.TXT','NONE.TXT'"), "Cannot open the file: NONE.TXT (No such file or directory)");

  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("disk"), 1 << 20)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  ASSERT_TRUE(disk.ReadOnly());
  // A folder read as a file after a write a read-only disk refused: both are "access denied".
  EXPECT_EQ(Run("FILECOPY W.TXT disk\\B.TXT"), "Write error: disk/B.TXT (Read-only file system)");
  EXPECT_EQ(Run("FILECOPY FOLDER B.TXT"), "Cannot open the file: FOLDER (Is a directory)");
  ASSERT_TRUE(disk.Writable());
}

}  // namespace
