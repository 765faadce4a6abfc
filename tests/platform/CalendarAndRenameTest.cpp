/*
 * Checks the calendar arithmetic, the rename that refuses to overwrite, and the lookup of the
 * running program's folder. The rename cases share one temporary folder and build on each other,
 * so their order matters.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/Calendar.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TempDir.h"

namespace {

TEST(Calendar, LeapYearsAndMonthLengths) {
  EXPECT_TRUE(platform::IsLeapYear(2000));
  EXPECT_TRUE(platform::IsLeapYear(2024));
  // 1900 divides by 100 but not by 400, so it is a common year, while 2000 is a leap year.
  EXPECT_FALSE(platform::IsLeapYear(1900));
  EXPECT_FALSE(platform::IsLeapYear(2023));
  EXPECT_EQ(platform::MonthLength(2, true), 29);
  EXPECT_EQ(platform::MonthLength(2, false), 28);
  EXPECT_EQ(platform::MonthLength(12, false), 31);
  // A month outside 1 to 12 has length 0.
  EXPECT_EQ(platform::MonthLength(13, false), 0);
  EXPECT_EQ(platform::MonthLength(0, false), 0);
  EXPECT_EQ(platform::DaysBeforeMonth(1, true), 0);
  // January and a leap February give 31 + 29 = 60. Past December the result stays at the length of
  // the year, even for month 99.
  EXPECT_EQ(platform::DaysBeforeMonth(3, true), 60);
  EXPECT_EQ(platform::DaysBeforeMonth(13, false), 365);
  EXPECT_EQ(platform::DaysBeforeMonth(99, true), 366);
}

TEST(RenameNoReplace, NeverReplacesAnotherFile) {
  testsupport::TempDir dir;
  const std::string a = dir.write("a", "A"), b = dir.write("b", "B");
  // The result is an errno value, or 0 on success, and a refusal leaves both files as they were.
  EXPECT_EQ(platform::RenameNoReplace(a, b), EEXIST);
  EXPECT_EQ(dir.read("a"), "A");
  EXPECT_EQ(dir.read("b"), "B");
  EXPECT_EQ(platform::RenameNoReplace(a, dir.file("c")), 0);
  EXPECT_EQ(dir.read("c"), "A");
  EXPECT_EQ(platform::RenameNoReplace(dir.file("missing"), dir.file("d")), ENOENT);
  // A second name of the same file may be renamed.
  std::filesystem::create_hard_link(dir.file("c"), dir.file("e"));
  // The target exists, but both names lead to the same file, so no other content can be lost and
  // the call succeeds.
  EXPECT_EQ(platform::RenameNoReplace(dir.file("c"), dir.file("e")), 0);
}

TEST(ExecutableFolder, IsTheFolderOfTheRunningProgram) {
  const std::string folder = platform::ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "suite-paths.txt"));
}

}  // namespace
