// The build step that makes the shipped cp1251 record and text files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/RecordFile.h"
#include "tests/support/TempDir.h"

using testsupport::TempDir;

namespace {
int RunDataBuild(const std::string& kind, const std::string& src, const std::string& out) {
  const std::string cmd = testsupport::ToolsDir() + "/databuild " + kind + " '" + src + "' '" + out + "' 2>/dev/null";
  return std::system(cmd.c_str());
}
}  // namespace

TEST(DataBuild, RecordsArePaddedConvertedAndCounted) {
  TempDir dir;
  const auto src = dir.write("m.txt", "# c\n@width 6\n@records 4\n1|Да\n|  x\n");
  ASSERT_EQ(RunDataBuild("RECORDS", src, dir.file("m.bsf")), 0);
  EXPECT_EQ(dir.read("m.bsf"), std::string(6, ' ') + "\xC4\xE0    " + "  x   " + std::string(6, ' '));
}

TEST(DataBuild, TextGetsCrLfAndCp1251) {
  TempDir dir;
  const auto src = dir.write("t.txt", "Ём\nb\r\n");
  ASSERT_EQ(RunDataBuild("TEXT", src, dir.file("t.out")), 0);
  EXPECT_EQ(dir.read("t.out"), "\xA8\xEC\r\nb\r\n");
}

TEST(DataBuild, BadSourcesFailTheBuild) {
  TempDir dir;
  const char* bad[] = {
      "@width 3\n1|toolong\n",        // wider than a record
      "@width 9\n1|\xE4\xB8\xAD\n",  // no cp1251 form
      "@width 9\n@records 2\n2|x\n",  // beyond the count
      "@width 9\n1|a\n1|b\n",         // twice
      "1|a\n",                        // no width
      "@width 9\nnobar\n",
  };
  for (const char* text : bad) {
    const auto src = dir.write("bad.txt", text);
    EXPECT_NE(RunDataBuild("RECORDS", src, dir.file("bad.bsf")), 0) << text;
  }
}

TEST(ShippedData, KvMessageFilesHaveTheirRecordShape) {
  int64_t size = 0;
  ASSERT_EQ(platform::FileSizeOf(testsupport::BinDir() + "/KvSystemMessages.bsf", size), 0);
  EXPECT_EQ(size, 380 * 50);
  ASSERT_EQ(platform::FileSizeOf(testsupport::BinDir() + "/KvErrorMessages.bsf", size), 0);
  EXPECT_EQ(size % 50, 0);
  EXPECT_GT(size, 50);
}
