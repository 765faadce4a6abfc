/*
 * Checks how names in the DOS manner, with backslashes, drive letters, any case and cp1251 bytes,
 * are turned into paths that exist on a case-sensitive file system. Each test builds a small tree
 * in a temporary folder, then compares the resolved path with the exact spelling on disk. The
 * drive root and the working folder belong to the whole process, so tests that change them put
 * them elsewhere afterwards. The last tests change the tree or the working folder between lookups,
 * so that an answer kept from an earlier lookup would show.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>

#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::TempDir;

namespace {
struct PathsTest : ::testing::Test {
  TempDir dir{true};
  void SetUp() override { SetDriveRoot(dir.file("drives")); }
  // The drive root outlives the fixture, so it is pointed away from this test's folder before the
  // next test runs.
  void TearDown() override { SetDriveRoot(std::filesystem::temp_directory_path().string() + "/kvsuite-nodrive"); }
};
}  // namespace

TEST_F(PathsTest, FindsExistingEntriesIgnoringCaseAndSeparators) {
  dir.write("Data/Sub/table.bsf", "x");
  EXPECT_EQ(ResolvePath("DATA\\SUB\\TABLE.BSF"), "Data/Sub/table.bsf");
  EXPECT_EQ(ResolvePath("data/sub/Table.Bsf"), "Data/Sub/table.bsf");
  EXPECT_EQ(ResolvePath(".\\DATA\\.\\SUB\\\\TABLE.BSF"), "Data/Sub/table.bsf");
  EXPECT_TRUE(FileExists("DATA\\SUB\\TABLE.BSF"));
  EXPECT_TRUE(FolderExists("data\\sub"));
  EXPECT_FALSE(FileExists("DATA\\SUB"));
}

TEST_F(PathsTest, FileModifiedTimeIsInNanosecondsForRegularFilesOnly) {
  dir.write("Data/Sub/table.bsf", "x");
  // The first entry is the access time, the second the modification time. They differ only in
  // nanoseconds, so reading the wrong one would end in 5 rather than 123456789.
  const timespec times[2] = {{1'000'000'000, 5}, {1'000'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("Data/Sub/table.bsf").c_str(), times, 0), 0);
  EXPECT_EQ(FileModifiedTime("DATA\\SUB\\TABLE.BSF"), 1'000'000'000'123'456'789);
  EXPECT_EQ(FileModifiedTime("DATA\\SUB"), -1);
  EXPECT_EQ(FileModifiedTime("DATA\\SUB\\MISSING.BSF"), -1);
}

TEST_F(PathsTest, CyrillicNamesMatchIgnoringCase) {
  dir.write("Папка/файл.txt", "x");
  // cp1251 upper case of "ПАПКА\ФАЙЛ.TXT"
  EXPECT_EQ(ResolvePath("\xCF\xC0\xCF\xCA\xC0\\\xD4\xC0\xC9\xCB.TXT"), "Папка/файл.txt");
}

TEST_F(PathsTest, AmongNamesOfOneSpellingTheGivenWinsThenLowerCaseThenTheAlphabeticallyFirst) {
  for (const char* f : {"Two/a", "TWO/a", "two/a", "Three/a", "THREE/a"}) dir.write(f, "");
  // Several names of one spelling live only where the file system tells case apart.
  if (std::filesystem::equivalent(dir.file("Two"), dir.file("two")))
    GTEST_SKIP();
  // "TWO" exists exactly as given. "TwO" does not, so the lower-case "two" wins. "three" has
  // neither an exact nor a lower-case match, and "THREE" sorts before "Three" because capitals
  // come first in byte order.
  EXPECT_EQ(ResolvePath("TWO\\A"), "TWO/a");
  EXPECT_EQ(ResolvePath("TwO\\A"), "two/a");
  EXPECT_EQ(ResolvePath("three\\A"), "THREE/a");
}

TEST_F(PathsTest, NewNamesKeepTheirCaseBelowTheFirstMissingFolder) {
  dir.write("Data/x", "");
  // "DATA" matches the existing "Data". "NEW" is missing, so it and everything after it stay as
  // given.
  EXPECT_EQ(ResolvePath("DATA\\NEW\\FILE.BSF"), "Data/NEW/FILE.BSF");
  EXPECT_EQ(ResolvePath("Fresh.Txt"), "Fresh.Txt");
}

// What messages and captions show: what exists as the file system spells it, the rest as
// given, so that a name shown is a path that can be found on Linux.
TEST_F(PathsTest, NamesShownAreSpeltAsOnDiskWhereTheyExistAndAsGivenBeyond) {
  dir.write("Data/Sub/table.bsf", "x");
  dir.write("Папка/файл.txt", "x");
  std::string upperDir = dir.path();
  for (char& c : upperDir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(OnDiskName("DATA\\SUB\\TABLE.BSF"), "Data/Sub/table.bsf");
  EXPECT_EQ(OnDiskName("data\\New\\myTable.BSF"), "Data/New/myTable.BSF");
  EXPECT_EQ(OnDiskName(upperDir + "/DATA/nosuch.kvp"), dir.path() + "/Data/nosuch.kvp");
  // The name on disk is UTF-8, but OnDiskName answers in cp1251, while ResolvePath gives UTF-8 for
  // the same input.
  EXPECT_EQ(OnDiskName("\xCF\xC0\xCF\xCA\xC0\\\xD4\xC0\xC9\xCB.TXT"), "\xCF\xE0\xEF\xEA\xE0/\xF4\xE0\xE9\xEB.txt");
  EXPECT_EQ(OnDiskName("C:\\KV\\A.TXT"), dir.file("drives") + "/c/KV/A.TXT");
  EXPECT_EQ(OnDiskName(""), "");
}

TEST_F(PathsTest, DriveLettersMapUnderTheDriveRoot) {
  EXPECT_EQ(ResolvePath("C:\\KV\\A.TXT"), dir.file("drives") + "/c/KV/A.TXT");
  EXPECT_EQ(ResolvePath("d:/x"), dir.file("drives") + "/d/x");
  // The parent KV has not been made before, so CreateFolder must make the missing folders on the
  // way as well.
  ASSERT_TRUE(CreateFolder("C:\\KV\\DATA"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("drives") + "/c/KV/DATA"));
  EXPECT_EQ(ResolvePath("c:\\kv\\data"), dir.file("drives") + "/c/KV/DATA");
}

TEST_F(PathsTest, DotDotNeverClimbsAboveARoot) {
  // At a drive's root ".." has nothing to remove and is dropped, so the path stays under the
  // drive's own folder.
  EXPECT_EQ(ResolvePath("C:\\..\\..\\ETC\\PASSWD"), dir.file("drives") + "/c/ETC/PASSWD");
  EXPECT_EQ(ResolvePath("C:\\A\\..\\B"), dir.file("drives") + "/c/B");
  EXPECT_EQ(ResolvePath("/../../tmp"), "/tmp");
  // A relative name may climb from the working folder (here a folder of the test's own, so
  // nothing outside decides what exists); collapsing is lexical.
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::current_path(dir.file("sub"));
  EXPECT_EQ(ResolvePath("..\\X"), "../X");
  // "A" cancels the first ".." although no such folder exists, and the second ".." is left over,
  // giving "../X".
  EXPECT_EQ(ResolvePath("A\\..\\..\\X"), "../X");
  // Written into the parent of the working folder, so "..\X" now has an entry to match and takes
  // its lower-case spelling.
  dir.write("x", "");
  EXPECT_EQ(ResolvePath("..\\X"), "../x");
  EXPECT_EQ(ResolvePath(""), ".");
  std::filesystem::current_path(dir.path());
}

TEST_F(PathsTest, SafeChildPathRefusesEscapes) {
  EXPECT_EQ(SafeChildPath("/t", "SUB\\F.TXT"), "/t/SUB/F.TXT");
  EXPECT_EQ(SafeChildPath("/t", "./a//b"), "/t/a/b");
  // A ".." is refused even where the result would stay inside, as in "A/../B". Absolute and drive
  // names are refused too, and so are names that leave no part to append.
  for (const char* bad : {"..\\X", "A\\..\\..\\X", "A/../B", "/etc/passwd", "C:\\X", "c:x", "", ".", "\\"})
    EXPECT_EQ(SafeChildPath("/t", bad), "") << bad;
}

TEST(PathsListing, AFolderChangedAfterItsListingWasKeptIsReadAgain) {
  testsupport::TempDir dir;
  dir.write("old.txt", "x");
  // A folder last changed long ago (on 1 January 2000), so that its listing is kept.
  timespec times[2] = {{0, UTIME_OMIT}, {946684800, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_EQ(platform::ResolvePath(dir.path() + "/OLD.TXT"), dir.path() + "/old.txt");
  // This miss must not stick: the same name is asked for again once the file exists.
  EXPECT_EQ(platform::ResolvePath(dir.path() + "/NEW.TXT"), dir.path() + "/NEW.TXT");
  // Creating the file also moves the folder's modification time from 2000 to now.
  dir.write("new.txt", "y");
  EXPECT_EQ(platform::ResolvePath(dir.path() + "/NEW.TXT"), dir.path() + "/new.txt");
  EXPECT_EQ(platform::ResolvePath(dir.path() + "/OLD.TXT"), dir.path() + "/old.txt");
}

TEST_F(PathsTest, AFolderFoundBeforeIsWalkedAgainOnceRenamedRemovedOrReplaced) {
  const std::string given = dir.path() + "/DATA/SUB/T.BSF";
  dir.write("Data/Sub/t.bsf", "");
  EXPECT_EQ(ResolvePath(given), dir.file("Data/Sub/t.bsf"));
  // Asked twice, so that the changes below meet a folder that has already been found.
  EXPECT_EQ(ResolvePath(given), dir.file("Data/Sub/t.bsf"));

  std::filesystem::rename(dir.file("Data/Sub"), dir.file("Data/Old"));
  // "Data" still matches, but "Sub" is now "Old", so the rest comes back as given.
  EXPECT_EQ(ResolvePath(given), dir.file("Data/SUB/T.BSF"));
  EXPECT_FALSE(FileExists(given));

  dir.write("Data/sub/t.bsf", "");
  EXPECT_EQ(ResolvePath(given), dir.file("Data/sub/t.bsf"));

  std::filesystem::remove_all(dir.file("Data"));
  // With "Data" gone nothing below the temporary folder matches, and the whole name returns
  // unchanged.
  EXPECT_EQ(ResolvePath(given), given);

  // The same name again, but another folder.
  dir.write("data/sub/t.bsf", "");
  EXPECT_EQ(ResolvePath(given), dir.file("data/sub/t.bsf"));
  std::filesystem::remove_all(dir.file("data"));
  dir.write("Data/Sub/T.bsf", "");
  EXPECT_EQ(ResolvePath(given), dir.file("Data/Sub/T.bsf"));
}

TEST_F(PathsTest, ARelativeFolderFoundBeforeIsLookedUpAgainFromAnotherWorkingFolder) {
  dir.write("one/Data/t.bsf", "");
  dir.write("two/DATA/t.bsf", "");
  // Gives "two" a "Data" folder as well, so an answer kept from "one" would name a folder that
  // exists here but does not hold t.bsf.
  dir.write("two/Data/other", "");
  if (std::filesystem::equivalent(dir.file("two/DATA"), dir.file("two/Data")))
    GTEST_SKIP();
  std::filesystem::current_path(dir.file("one"));
  EXPECT_EQ(ResolvePath("DATA\\T.BSF"), "Data/t.bsf");
  std::filesystem::current_path(dir.file("two"));
  // The same relative name now has an exact match, "DATA", which wins over "Data".
  EXPECT_EQ(ResolvePath("DATA\\T.BSF"), "DATA/t.bsf");
  std::filesystem::current_path(dir.path());
}
