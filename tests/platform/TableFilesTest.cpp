/*
 * Checks the text lines of a table's format and the record file beside it. Lines are read into a
 * kind and its parts, written out and read back, and split from a whole text; columns are held to
 * limits, and a record file opens only if its header record is there.
 */
#include "platform/TableFiles.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

using platform::FormatLine;

TEST(TableFiles, FormatLinesAreTakenApartByTheirFirstCharacter) {
  FormatLine l = platform::ReadFormatLine("  12   Unit price  ");
  EXPECT_EQ(l.kind, FormatLine::Kind::Width);
  EXPECT_EQ(l.widthWord, "12");
  EXPECT_EQ(l.text, "Unit price");
  l = platform::ReadFormatLine("k 1, 2 ,3");
  EXPECT_EQ(l.kind, FormatLine::Kind::Key);
  EXPECT_FALSE(l.keyEmpty);
  // Parts count from 0 and lose the blanks around them; a part not given is empty.
  EXPECT_EQ(l.keyParts[1], "2");
  EXPECT_EQ(l.keyParts[2], "3");
  EXPECT_EQ(l.keyParts[3], "");
  EXPECT_TRUE(platform::ReadFormatLine("K").keyEmpty);
  // One colon after the N is dropped and a second belongs to the name; after W even the first
  // stays.
  l = platform::ReadFormatLine("n : :Stock ");
  EXPECT_EQ(l.kind, FormatLine::Kind::Name);
  EXPECT_EQ(l.text, ":Stock");
  EXPECT_EQ(platform::ReadFormatLine("W :v").text, ":v");
  EXPECT_EQ(platform::ReadFormatLine("X").kind, FormatLine::Kind::Bad);
  EXPECT_EQ(platform::ReadFormatLine("").kind, FormatLine::Kind::Bad);
}

TEST(TableFiles, WrittenLinesReadBackTheSame) {
  // The number is padded to the given width, here 12 and two blanks, but at least one blank always
  // parts it from a title. Without a title there is no padding.
  EXPECT_EQ(platform::WidthLineText(12, "Code", 4), "12  Code\r\n");
  EXPECT_EQ(platform::WidthLineText(1200, "Code", 4), "1200 Code\r\n");
  EXPECT_EQ(platform::WidthLineText(5, "", 4), "5\r\n");
  EXPECT_EQ(platform::WidthLineText(5, "T", 0), "5 T\r\n");
  EXPECT_EQ(platform::KeyLineText(1, 2, 3, 4), "k1,2,3,4\r\n");
  const std::string name = platform::NameLineText(":odd");
  // The reader takes a line without its CR LF, so the last two characters are cut off.
  EXPECT_EQ(platform::ReadFormatLine(name.substr(0, name.size() - 2)).text, ":odd");
}

TEST(TableFiles, ColumnLimits) {
  // Column index 179 is the last that fits. The widths may reach 2000: 1999 + 1 passes, 1999 + 2
  // does not.
  EXPECT_TRUE(platform::FormatColumnFits(179, 1999, 1));
  EXPECT_FALSE(platform::FormatColumnFits(180, 10, 1));
  EXPECT_FALSE(platform::FormatColumnFits(0, 1999, 2));
  EXPECT_FALSE(platform::FormatColumnFits(0, 0, 0));
  EXPECT_FALSE(platform::FormatColumnFits(0, 0, -5));
}

TEST(TableFiles, RecordFilesNeedTheirHeader) {
  testsupport::TempDir dir;
  platform::RecordFile f;
  int32_t rows = -1;
  ASSERT_EQ(platform::CreateBlankTableRecords(dir.file("T.BSF"), 3), 0);
  EXPECT_EQ(dir.read("T.BSF"), "      ");
  ASSERT_TRUE(platform::OpenTableRecords(f, dir.file("T.BSF"), 3, rows));
  // Six blanks are two records of 3 bytes, and the first is the header, which leaves one row.
  EXPECT_EQ(rows, 1);
  f.Close();
  dir.write("E.BSF", "ab");
  EXPECT_FALSE(platform::OpenTableRecords(f, dir.file("E.BSF"), 3, rows));
  EXPECT_FALSE(f.IsOpen());
}

// Format lines end at CR LF, LF or CR, one Ctrl-Z at the end is no line, and blank lines
// are passed over. A title or a table name holding a line break is written on one line
// (the break a blank); any other byte reads back as it was written.
TEST(FormatFileLines, EveryLineEndReadsAndTitlesStayOneLine) {
  const auto lines = [](std::string_view text) {
    std::vector<std::string> out;
    platform::ForEachFormatLine(text, [&](std::string_view line) {
      out.emplace_back(line);
      return true;
    });
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(lines("4 A\n5\r6 B\r\n\r\n  \n 7 \x1A"), (V{"4 A", "5", "6 B", "7"}));
  // Each character of a break becomes its own blank, so CR LF gives two and a lone LF one.
  EXPECT_EQ(lines(platform::WidthLineText(4, "a\r\nb\x15", 0) + platform::NameLineText("x\ny\x15")),
            (V{"4 a  b\x15", "Nx y\x15"}));
}
