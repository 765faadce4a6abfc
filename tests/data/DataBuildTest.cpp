// The build step that makes the shipped cp1251 record and text files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/RecordFile.h"
#include "tests/support/TempDir.h"

using testsupport::TempDir;

namespace {
// Returns the status of std::system, 0 when the tool succeeds. The single quotes keep a path with
// blanks in one argument.
int RunDataBuild(const std::string& kind, const std::string& src, const std::string& out) {
  const std::string cmd = testsupport::ToolsDir() + "/databuild " + kind + " '" + src + "' '" + out + "' 2>/dev/null";
  return std::system(cmd.c_str());
}
}  // namespace

// The count includes record 0, so 4 records of 6 bytes make 24: a blank record 0, "Да" as two
// bytes plus four blanks, the unnumbered line as record 2 with its leading blanks kept, and a
// blank record 3.
TEST(DataBuild, RecordsArePaddedConvertedAndCounted) {
  TempDir dir;
  const auto src = dir.write("m.txt", "# c\n@width 6\n@records 4\n1|Да\n|  x\n");
  ASSERT_EQ(RunDataBuild("RECORDS", src, dir.file("m.bsf")), 0);
  EXPECT_EQ(dir.read("m.bsf"), std::string(6, ' ') + "\xC4\xE0    " + "  x   " + std::string(6, ' '));
}

// A bare LF gains a CR, while a line that already ends in CR LF does not get a second one.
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

TEST(CursorBuild, BadDrawingsFailTheBuild) {
  TempDir dir;
  const std::string row(32, '.');
  std::string rows;
  for (int i = 0; i < 32; ++i) rows += row + "\n";
  const auto run = [&](const std::string& text) {
    const auto src = dir.write("c.txt", text);
    const std::string cmd = testsupport::ToolsDir() + "/curbuild '" + src + "' '" + dir.file("c.cur") + "' 2>/dev/null";
    return std::system(cmd.c_str());
  };
  // A good drawing has to pass first, or the failures below would prove nothing about the
  // drawings. Column 31 is the last one allowed.
  ASSERT_EQ(run("# a comment\n@hotspot 31 0\n" + rows), 0);
  // File header, one directory entry, bitmap header, two palette colours of 4 bytes, then two
  // one-bit masks of 32 rows by 4 bytes: 326 bytes in all.
  EXPECT_EQ(dir.read("c.cur").size(), 6u + 16u + 40u + 8u + 2u * 128u);
  // A row is 32 dots and a line end, so substr(33) drops exactly one row.
  const std::string bad[] = {
      rows,                                          // no hot spot
      "@hotspot 32 0\n" + rows,                      // outside
      "@hotspot 1\n" + rows,                         // half a hot spot
      "@hotspot 0 0\n" + rows.substr(33),            // 31 rows
      "@hotspot 0 0\n" + rows + row + "\n",          // 33 rows
      "@hotspot 0 0\n" + std::string(31, '.') + "\n" + rows.substr(33),  // short row
      "@hotspot 0 0\nx" + rows.substr(1),            // unknown colour
  };
  for (const auto& text : bad) EXPECT_NE(run(text), 0) << text.substr(0, 40);
}

TEST(ShippedData, KvMessageFilesHaveTheirRecordShape) {
  int64_t size = 0;
  ASSERT_EQ(platform::FileSizeOf(testsupport::BinDir() + "/KvSystemMessages.bsf", size), 0);
  // Fixed at 19000 bytes, whereas the error file below may grow by whole records.
  EXPECT_EQ(size, 380 * 50);
  ASSERT_EQ(platform::FileSizeOf(testsupport::BinDir() + "/KvErrorMessages.bsf", size), 0);
  EXPECT_EQ(size % 50, 0);
  EXPECT_GT(size, 50);
}
