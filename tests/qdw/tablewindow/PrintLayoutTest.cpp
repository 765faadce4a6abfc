/*
 * Checks printing from the settings down to the bytes that leave the program. The first tests
 * cover summaries, page splitting, paper sizes and stored settings as plain calculations. The
 * later ones print the command machine's sample table through a sink, an object that is opened,
 * written to and finally closed with word of whether the print is complete. File, port and
 * purpose-built failing sinks take turns, which shows that an unfinished print is not delivered.
 */
#include "qdw/tablewindow/PrintLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/foundation/Checked.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

// The parts after the page length appear only when they say something: C or G for fonts 1 and 2,
// the port for destinations 1 and 3, P for a page throw. Without a stop at every page the length
// is shown as 0, whatever is set.
TEST(PrintSummaryTest, ShowsPageLengthFontPortAndThrow) {
  struct Case {
    int32_t length, font, destination;
    uint8_t stop, throwPage;
    const char* summary;
  } cases[] = {
      {60, 0, 0, 1, 0, "60"},          {72, 1, 1, 1, 1, "72/C/LPT2/P"}, {72, 2, 3, 1, 0, "72/G/LPT3"},
      {99, 0, 2, 1, 0, "99"},          {99, 0, 0, 0, 0, "0"},           {5, 1, 0, 0, 1, "0/C/P"},
  };
  for (const Case& c : cases) {
    TextPrintSettings s;
    s.pageLength = c.length, s.font = c.font, s.destination = c.destination;
    s.stopAtEveryPage = c.stop, s.throwPage = c.throwPage;
    EXPECT_EQ(PrintOptionSummary(s), c.summary);
  }
}

TEST(PrintSummaryTest, ResetDefaultsDifferFromTheSavedStateOnes) {
  // SavedState is global, so it is emptied first to keep settings from earlier tests out of this
  // one.
  SavedState = SavedStateData{};
  EXPECT_EQ(LoadTextPrintSettings().delimiterStyle, 0);
  SetPrintDefaults();
  const TextPrintSettings s = LoadTextPrintSettings();
  EXPECT_EQ(s.delimiterStyle, 2);
  EXPECT_EQ(s.driverCommand, "Print_Driver.bat");
  EXPECT_EQ(s.characterTable, "Print_Characters.bsf");
  EXPECT_EQ(PrintOptionSummary(s), "60");
  for (int style = 0; style <= 6; ++style) EXPECT_EQ(BorderLineKind(style), style == 5 ? 1 : style == 6 ? 2 : 0);
}

TEST(PageLayoutTest, PagesSplitTheRows) {
  EXPECT_EQ(PageCount(1, 120, 60), 2);
  // Rows 1 to 120 fill two pages of 60 and row 121 needs a third, which holds that row alone. Rows
  // 100 to 150 are 51 rows and fit on one page; an empty range has none.
  EXPECT_EQ(PageCount(1, 121, 60), 3);
  const PageRange last = PageRows(1, 121, 60, 3);
  EXPECT_EQ(last.firstRow, 121);
  EXPECT_EQ(last.lastRow, 121);
  EXPECT_EQ(PageCount(100, 150, 60), 1);
  EXPECT_EQ(PageRows(100, 150, 60, 1).lastRow, 150);
  EXPECT_EQ(PageCount(1, 0, 60), 0);
}

TEST(PageLayoutTest, PreviewSizesAndScaleSwap) {
  // A 300-dpi printer page that matches the paper.
  const double ppm = 300 / 25.4;
  // The longer side becomes 330 and the other follows the paper: A4 gives 330*201/287, rounded to
  // 231, and the tractor paper 330*287/350, rounded to 271.
  PageMetrics a4 = ComputePageMetrics(0, false, 201 * ppm, 287 * ppm, 96, 12);
  EXPECT_EQ(a4.previewWidth, 231);
  EXPECT_EQ(a4.previewHeight, 330);
  EXPECT_NEAR(a4.printerDpi, 300, 1e-9);
  PageMetrics tractor = ComputePageMetrics(1, false, 350 * ppm, 287 * ppm, 96, 12);
  EXPECT_EQ(tractor.previewWidth, 330);
  EXPECT_EQ(tractor.previewHeight, 271);
  // Landscape with a page whose ratio differs by more than 2.5 %: the factors swap.
  PageMetrics odd = ComputePageMetrics(0, true, 287 * ppm, 201 * ppm * 1.1, 96, 12);
  EXPECT_NEAR(odd.pixelsPerMmH, ppm * 1.1, 1e-9);
  EXPECT_NEAR(odd.pixelsPerMmV, ppm, 1e-9);
  // An unknown kind (a damaged saved state) is laid out as A4 instead of ending the program.
  PaperSize p;
  // An unknown kind returns false but still fills in the A4 size, so a caller that ignores the
  // result has a usable paper.
  EXPECT_FALSE(PaperForKind(2, p));
  EXPECT_EQ(p.width, 201);
  EXPECT_EQ(ComputePageMetrics(7, false, 201 * ppm, 287 * ppm, 96, 12).previewWidth, 231);
}

TEST(PageLayoutTest, ADamagedStateGivesADrawableLayout) {
  SavedState = SavedStateData{};
  // The numbers lie far outside what a layout can use. Loading brings them into range, for example
  // 99999 to a top offset of 8000.
  SavedState.previewInts = {9, 1000000, 5, 7, 3};
  SavedState.previewInts2 = {-4, 99999, -1, 3};
  const PreviewSettings s = LoadPreviewSettings();
  EXPECT_EQ(s.fontSize, 72);
  EXPECT_EQ(s.rowsPerPage, 0);
  EXPECT_EQ(s.topOffset, 8000);
  EXPECT_EQ(s.leftOffset, 0);
  StorePreviewSettings(s);
  EXPECT_EQ(LoadPreviewSettings().fontStyle, 3);
  // The damaged numbers must not reach tests that run later.
  SavedState = SavedStateData{};
}

TEST(PageLayoutTest, PaperItemsMapToRealKinds) {
  PaperSize p;
  for (int i = 0; i < kPaperItemCount; ++i) {
    EXPECT_TRUE(PaperForKind(PaperKindForItem(i), p)) << i;
    // Going from item to kind and back must return the same item. The two numberings differ, as
    // item 2 is kind 3 and kind 2 does not exist; an unknown item or kind falls back to 0.
    EXPECT_EQ(PaperItemForKind(PaperKindForItem(i)), i);
  }
  EXPECT_EQ(PaperKindForItem(2), 3);
  EXPECT_EQ(PaperKindForItem(-1), 0);
  EXPECT_EQ(PaperItemForKind(2), 0);
}

TEST(PageLayoutTest, RoundingGoesToEvenAndFlagsFollowTheMode) {
  EXPECT_EQ(kv::RoundClampInt32(2.5), 2);
  EXPECT_EQ(kv::RoundClampInt32(3.5), 4);
  EXPECT_EQ(kv::RoundClampInt32(-0.5), 0);
  uint8_t f = 0;
  // Mode 0 flips the flag, 1 sets it, 2 clears it and 3 leaves it alone. Each step starts from the
  // flag the step before left, so mode 3 is tried on a set and on a cleared flag.
  const int32_t modes[] = {0, 0, 1, 3, 2, 3, 0};
  const uint8_t after[] = {1, 0, 1, 1, 0, 0, 1};
  for (size_t i = 0; i < std::size(modes); ++i) {
    SetFlagByMode(f, modes[i]);
    EXPECT_EQ(f, after[i]) << i;
  }
}

// ---- Text print into a file ------------------------------------------------------------

class TextPrintTest : public qdwtest::CommandMachineTest {
 protected:
  TextPrintSettings s;
  void SetUp() override {
    CommandMachineTest::SetUp();
    // A plain starting point: no page stops, no letter conversion, output to a file and | between
    // cells. Each test then changes just the settings it is about.
    s.stopAtEveryPage = 0;
    s.convertLetters = 0;
    s.destination = 2;
    s.delimiterStyle = 2;
  }
  // Prints the current table into its file and returns the bytes. The "!" plays the grid's
  // delimiter, which style 0 takes over. No page question is passed, so tests using this helper
  // keep the page stops off.
  std::string Print() {
    auto sink = MakeFileTextPrintSink(TextPrintFileName(*CurrentTable));
    PrintCurrentTableTo(*sink, s, "!", nullptr);
    return dir.read("T.PRN");
  }
};

TEST_F(TextPrintTest, WritesOneLinePerRowWithTheDelimiter) {
  EXPECT_EQ(TextPrintFileName(*CurrentTable), "T.PRN");
  EXPECT_EQ(Print(),
            "|1    |apple   |2.5 |\r\n|2    |pear    |-3  |\r\n|3    |it's    |x   |\r\n|40   |plum    |1e3 |\r\n");
  EXPECT_FALSE(IsErrorPending());
  s.delimiterStyle = 0;  // as in the table: the grid's delimiter
  s.throwPage = 1;
  // The columns are 5, 8 and 4 wide; with four delimiters and the line end a row takes 23 bytes.
  // Style 4 drops the delimiters, which leaves 19.
  EXPECT_EQ(Print().substr(0, 23), "!1    !apple   !2.5 !\r\n");
  EXPECT_EQ(Print().back(), '\f');
  s.delimiterStyle = 4;
  EXPECT_EQ(Print().substr(0, 19), "1    apple   2.5 \r\n");
}

TEST_F(TextPrintTest, BlockOnlyNeedsABlockAndBorderLinesFrameIt) {
  s.blockOnly = 1;
  Print();
  EXPECT_TRUE(IsErrorPending());
  // Finding the message at position 0 means the error begins with it; more text may follow.
  EXPECT_EQ(ErrorTextAt(0).rfind(ReadMessageText(7), 0), 0u) << ErrorTextAt(0);
  ClearErrorState();
  CurrentTable->status->blockFirstRow = 2, CurrentTable->status->blockLastRow = 3;
  CurrentTable->status->blockFirstColumn = 2, CurrentTable->status->blockLastColumn = 2;
  s.delimiterStyle = 6;
  const std::string out = Print();
  // Only rows 2 and 3 of column 2 are printed. The frame lines carry 8 equals signs, one for each
  // character of the column's width.
  EXPECT_EQ(out, "\xE3========+\r\n\xA2pear    \xA2\r\n\xA2it's    \xA2\r\nL========+\r\n");
}

// A print that does not end whole leaves the file it was to replace as it was.
TEST_F(TextPrintTest, APageNotConfirmedStopsThePrint) {
  s.stopAtEveryPage = 1;
  // The table has four rows, so the first page ends after row 2 and the question is asked with
  // rows still to come. It is answered with no.
  s.pageLength = 2;
  dir.write("T.PRN", "the print before\r\n");
  auto sink = MakeFileTextPrintSink("T.PRN");
  PrintCurrentTableTo(*sink, s, "", [] { return false; });
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), ReadMessageText(56));
  EXPECT_EQ(dir.read("T.PRN"), "the print before\r\n");
  ClearErrorState();
  PopCurrentTable();
  PopCurrentTable();
  auto none = MakeFileTextPrintSink("X.PRN");
  PrintCurrentTableTo(*none, s, "", nullptr);
  EXPECT_TRUE(IsErrorPending());  // no current table: error 6
}

TEST_F(TextPrintTest, PitchAndOrientationCodesFrameTheLines) {
  struct Case {
    int32_t font, orientation;
    // The orientation code comes once, before everything else. The pitch code is sent again before
    // each line and taken back after each line end, so a print with font 1 or 2 ends in \x12.
    const char* start;
  } cases[] = {
      {0, 0, "|1    |apple   |2.5 |\r\n|2"},
      {1, 0, "\x0F|1    |apple   |2.5 |\r\n\x12\x0F|2"},
      {2, 1, "\x1B&l0O\x0E|1    |apple   |2.5 |\r\n\x12\x0E|2"},
      {0, 2, "\x1B&l1O|1    |apple   |2.5 |\r\n|2"},
  };
  for (const Case& c : cases) {
    s.font = c.font, s.orientation = c.orientation;
    const std::string out = Print();
    EXPECT_EQ(out.substr(0, std::string(c.start).size()), c.start) << c.font << " " << c.orientation;
    EXPECT_EQ(out.back(), c.font == 0 ? '\n' : '\x12');
  }
  EXPECT_FALSE(IsErrorPending());
}

// A sink whose nth write fails, as a full disk or a printer gone away would.
struct FailingSink : TextPrintSink {
  // Counts from 1, because Write raises the counter before comparing. The failing write is
  // therefore counted as well.
  int failAt;
  int writes = 0;
  bool delivered = false;
  explicit FailingSink(int n) : failAt(n) {}
  bool Open(std::string&) override { return true; }
  bool Write(std::string_view) override { return ++writes != failAt; }
  bool Close(bool complete, int32_t&, std::string&) override {
    // Keeps what the print said about itself on closing: true only if it was complete.
    delivered = complete;
    return true;
  }
};

TEST_F(TextPrintTest, EachFailedWriteNamesItsStepAndStopsThePrint) {
  s.font = 1, s.orientation = 1;
  struct Case {
    int failAt;
    // The order of the writes is fixed: orientation code, pitch code, the line, then its end.
    // Making the nth one fail therefore picks out one step, and the word after the message tells
    // which.
    std::string error;
  } cases[] = {
      {1, ReadMessageText(53)},            // the orientation code
      {2, ReadMessageText(53) + " PMode"},  // the first line's pitch code
      {3, ReadMessageText(53) + " PLine"},
      {4, ReadMessageText(53) + " EOL"},
  };
  for (const Case& c : cases) {
    FailingSink sink(c.failAt);
    PrintCurrentTableTo(sink, s, "", nullptr);
    ASSERT_EQ(ErrorCount(), 1) << c.failAt;
    EXPECT_EQ(ErrorTextAt(0), c.error);
    EXPECT_EQ(sink.writes, c.failAt);  // nothing written after the failure
    EXPECT_FALSE(sink.delivered);
    ClearErrorState();
  }
}

TEST_F(TextPrintTest, CharacterTableTranslatesPrintedLettersOnly) {
  // Row 97 ("a") gives 65 ("A"); rows 112 ("p") hold 0 and 300: left alone.
  std::vector<std::string> rows(112, "");
  // The index is one less than the row, so letter code 97 is looked up at index 96. Rows left
  // empty change nothing, just as 0 and 300 do not.
  rows[96] = "65";
  rows[111] = "300";
  rows[110] = "0";
  WriteTable("CHARS", {4}, rows);
  s.characterTable = "CHARS";
  s.delimiterStyle = 1;
  const std::string out = Print();
  EXPECT_EQ(out.substr(0, 46), "!1    !Apple   !2.5 !\r\n!2    !peAr    !-3  !\r\n");
  s.characterTable = "NONE";  // a missing table prints as it is, with no error
  EXPECT_EQ(Print().substr(0, 23), "!1    !apple   !2.5 !\r\n");
  EXPECT_FALSE(IsErrorPending());
}

TEST_F(TextPrintTest, StopRequestEndsThePrintAfterTheRowWithMessage56) {
  s.delimiterStyle = 5;  // the bottom frame line is not printed either
  // Static because a local class cannot use the function's ordinary variables; set to 0 separately
  // so that a repeated run starts afresh.
  static int lines;
  lines = 0;
  struct CountingSink : TextPrintSink {
    // Starts as true, so the check below passes only if the sink really was closed as incomplete.
    bool delivered = true;
    bool Open(std::string&) override { return true; }
    bool Write(std::string_view b) override {
      // Counting line ends works whether a row and its end come in one write or two. The request
      // arrives during the second row, which is still finished.
      if (b.ends_with("\r\n") && ++lines == 3) StopRequest = 1;  // the frame and two rows
      return true;
    }
    bool Close(bool complete, int32_t&, std::string&) override {
      delivered = complete;
      return true;
    }
  } sink;
  PrintCurrentTableTo(sink, s, "", nullptr);
  // The request is a global flag and would otherwise stop the prints of later tests as well.
  StopRequest = 0;
  EXPECT_EQ(lines, 3);
  EXPECT_FALSE(sink.delivered);
  EXPECT_EQ(PendingErrorText, ReadMessageText(56));
  ClearErrorState();
}

// A port's print goes whole to CUPS through lp: a stand-in lp keeps what it was given.
class PortPrintTest : public TextPrintTest {
 protected:
  void SetUp() override {
    TextPrintTest::SetUp();
    std::filesystem::create_directory(dir.file("bin"));
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.file("bin") + ":" + oldPath_).c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    TextPrintTest::TearDown();
  }
  // Writes the script and makes it executable, without which it could not be started. A second
  // call replaces the first script, so a test can change how lp behaves halfway.
  void Lp(const std::string& body) {
    const std::string lp = dir.file("bin/lp");
    dir.write("bin/lp", "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
  }
  std::string oldPath_;
};

TEST_F(PortPrintTest, PortsHandTheRawStreamToTheirQueue) {
  // The loop leaves the last argument, the spool file, in last. The script copies that file
  // because the original is gone by the time the test looks.
  Lp("for a; do last=$a; done; echo \"$@\" > \"" + dir.file("args") + "\"; cp \"$last\" \"" + dir.file("job") + "\"");
  s.convertLetters = 1;
  s.font = 2;
  s.throwPage = 1;
  PutTableCell(*CurrentTable, 1, 2, "\xE0\xE1");  // Cyrillic "аб" reaches the printer as DOS letters
  struct Case {
    int32_t destination;
    const char* queue;
  } cases[] = {{0, ""}, {1, "-d LPT2 "}, {3, "-d LPT3 "}, {7, ""}};
  // Destinations 0 and 7 name no queue and leave the choice to lp's default, while 1 and 3 name
  // LPT2 and LPT3. The raw option makes the control codes reach the printer unchanged.
  for (const Case& c : cases) {
    s.destination = c.destination;
    auto sink = MakePortTextPrintSink(c.destination);
    PrintCurrentTableTo(*sink, s, "", nullptr);
    EXPECT_FALSE(IsErrorPending()) << ErrorsText();
    const std::string args = dir.read("args");
    EXPECT_EQ(args.rfind(std::string(c.queue) + "-o raw -- ", 0), 0u) << args;
    const std::string job = dir.read("job");
    // The letters E0 and E1 must arrive as A0 and A1, with the cell still 8 wide, between the
    // pitch code and the code that takes it back.
    const std::string first = "\x0E|1    |\xA0\xA1      |2.5 |\r\n\x12";
    EXPECT_EQ(job.substr(0, first.size()), first);
    EXPECT_EQ(job.back(), '\f');
    // The spool file is gone once lp has it.
    const std::string spool = TrimBlanks(args.substr(args.rfind(' ') + 1));
    EXPECT_FALSE(std::filesystem::exists(spool)) << spool;
  }
}

TEST_F(PortPrintTest, RefusedOrUnfinishedJobsAreNotPrinted) {
  // The script fails as lp does for an unknown queue. Its exit code marks the failure, and its
  // error text is carried into the message behind the queue name.
  Lp("echo 'lp: The printer or class does not exist.' >&2; exit 1");
  s.destination = 1;
  auto sink = MakePortTextPrintSink(1);
  PrintCurrentTableTo(*sink, s, "", nullptr);
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), ReadMessageText(55) + " LPT2 cannot print: lp: The printer or class does not exist.");
  ClearErrorState();
  // A page the user does not confirm ends the print: nothing reaches lp.
  Lp("touch \"" + dir.file("called") + "\"");
  s.stopAtEveryPage = 1;
  s.pageLength = 2;
  auto second = MakePortTextPrintSink(0);
  PrintCurrentTableTo(*second, s, "", [] { return false; });
  EXPECT_TRUE(IsErrorPending());
  // The script leaves this file behind if it runs at all, so its absence shows that lp was not
  // started.
  EXPECT_FALSE(std::filesystem::exists(dir.file("called")));
  ClearErrorState();
}

}  // namespace
