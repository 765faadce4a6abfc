/*
 * Exercises the text buffer from loading to saving: line ends are normalised to CR LF in one
 * block, which is then read by line, edited by line and column, searched, streamed and written
 * back. Lines and columns count from 0, and a block's end column is exclusive. The edits keep the
 * line count, the modified mark and the change callback in step with the block. Several tests also
 * touch globals such as IoErrorCode, TextSearchCaseSensitive and MemoryCounter, which have to be
 * back at their resting values afterwards.
 */
#include "kv/language/elements/SmallTextBufObj.h"

#include <gtest/gtest.h>

#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

class TextBuf : public kvtest::LanguageTest {};

// Reading moves a position kept in the buffer, so the rewind must come first; otherwise a second
// call on the same buffer would start where the last one stopped.
std::vector<std::string> AllLines(SmallTextBufObj& b) {
  std::vector<std::string> lines;
  RewindTextBuf(b);
  while (!b.endFlag) lines.push_back(ReadTextBufLine(b));
  return lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(TextBuf, LoadingTakesEveryLineEndAndKeepsAnUnendedLastLine) {
  testsupport::TempDir dir;
  // Line ends act as separators in the block, so one final line end is dropped. In "a\n\n" the
  // first break stays and leaves an empty second line, giving a count of 2. An empty file still
  // counts as one line.
  struct Case {
    const char* file;
    const char* block;
    int count;
  } cases[] = {
      {"a\nb\n", "a\r\nb", 2},
      {"a\r\nb\r\n", "a\r\nb", 2},
      {"a\rb\rc", "a\r\nb\r\nc", 3},
      {"one\r\ntwo", "one\r\ntwo", 2},
      {"a\n\n", "a\r\n", 2},
      {"", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = dir.write("t.txt", c.file);
    SmallTextBufObj b;
    LoadTextBuf(b, path);
    EXPECT_EQ(b.block, c.block);
    EXPECT_EQ(b.length, b.block.size());
    EXPECT_EQ(b.lineCount, c.count);
    EXPECT_EQ(b.modified, 0);
    EXPECT_FALSE(HasPendingError());
  }
}

TEST_F(TextBuf, ReadingLinesHandlesLoneCrCtrlZAndTheLastByte) {
  SmallTextBufObj b;
  struct Case {
    std::string block;
    Lines lines;
  } cases[] = {
      {"ab\r\ncd", {"ab", "cd"}},
      {"ab\r\n\x1a", {"ab"}},       // a Ctrl-Z after the last break is not a line
      {"ab\rcd\r\n", {"ab", "cd"}},  // a lone CR ends a line too
      {"ab\r", {"ab"}},
      {"x", {"x"}},
      {"ab\r\r", {"ab", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    SetTextBufText(b, c.block);
    EXPECT_EQ(AllLines(b), c.lines);
  }
  // The count has to agree with the reading above: a trailing Ctrl-Z adds nothing to lineCount
  // either.
  SetTextBufText(b, "ab\r\n\x1a");
  SmallTextBufObj same;
  SetTextBufText(same, "ab\r\n");
  EXPECT_EQ(b.lineCount, same.lineCount);
}

TEST_F(TextBuf, LongLinesAreCutAndTheWholeTextStaysWithinTheLimit) {
  testsupport::TempDir dir;
  SmallTextBufObj b;
  // The 45 letters beyond 255 are dropped rather than carried over, so the next line read is "end"
  // and not the rest of the long one.
  LoadTextBuf(b, dir.write("long.txt", std::string(300, 'q') + "\nend\n"));
  EXPECT_EQ(AllLines(b), (Lines{std::string(255, 'q'), "end"}));

  // 400 lines of 200 bytes are far past the limit: the text stops at it.
  std::string big;
  for (int i = 0; i < 400; ++i) big += std::string(200, 'a' + i % 26) + "\n";
  LoadTextBuf(b, dir.write("big.txt", big));
  EXPECT_LE(b.block.size(), static_cast<size_t>(kTextBufMaxBytes));
  // With CR LF the lines would need 400 * 202 = 80,800 bytes. The lower bound shows that the
  // buffer is filled to within about a line of the limit, and the check after it that this kind of
  // cut raises no error.
  EXPECT_GT(b.block.size(), static_cast<size_t>(kTextBufMaxBytes) - 300);
  EXPECT_FALSE(HasPendingError());
}

// A text shown as its file holds it is refused whole past the limit, naming the file,
// rather than shown cut; one within the limit loads as it is.
TEST_F(TextBuf, AShownTextPastTheLimitIsRefusedNamingItsFile) {
  testsupport::TempDir dir;
  // Each line adds 72 bytes, so the loop stops after 910 lines at 65,520 bytes, 20 past the limit.
  // Dropping the last line end would still leave the text too long.
  std::string lines;
  while (lines.size() <= static_cast<size_t>(kTextBufMaxBytes)) lines += std::string(70, 'x') + "\r\n";
  SmallTextBufObj b;
  LoadShownTextBuf(b, dir.write("LONG.TXT", lines));
  EXPECT_TRUE(b.block.empty());
  EXPECT_NE(kvtest::TopErrorText().find(GetErrorMessage(36)), std::string::npos) << kvtest::TopErrorText();
  EXPECT_NE(kvtest::TopErrorText().find("LONG.TXT"), std::string::npos) << kvtest::TopErrorText();
  kvtest::ResetErrorState();
  LoadShownTextBuf(b, dir.write("SHORT.TXT", "one\r\ntwo"));
  EXPECT_EQ(b.block, "one\r\ntwo");
  EXPECT_FALSE(HasPendingError());
}

TEST_F(TextBuf, MissingFilesReportError40ExceptTheNewTextName) {
  SmallTextBufObj b;
  // A missing file with this name counts as a new, empty text and passes without an error; the
  // other name below does not.
  LoadTextBuf(b, "noname_1.prg");
  EXPECT_EQ(b.length, 0);
  EXPECT_FALSE(HasPendingError());

  LoadTextBuf(b, "no_such_file.txt");
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(40) + " \"no_such_file.txt\"");
  // The failure is told through the error text alone, and no I/O code is left pending for later
  // code to trip over.
  EXPECT_EQ(IoErrorCode, 0);
}

TEST_F(TextBuf, InsertingPadsShortLinesAndRefusesToPassTheLimit) {
  SmallTextBufObj b;
  SetTextBufText(b, "abc\r\nnext");
  std::vector<int> changed;
  b.changeCallback = [&](int line) { changed.push_back(line); };
  EXPECT_TRUE(InsertTextBufText(b, "X", 0, 10));
  EXPECT_EQ(b.block, "abc       X\r\nnext");
  EXPECT_EQ(b.modified, 1);
  EXPECT_EQ(changed, std::vector<int>{0});

  // Text with a break splits the line it goes into: "next" at column 2 becomes "ne1" and "2xt",
  // which raises the line count from 2 to 3.
  EXPECT_TRUE(InsertTextBufText(b, "1\r\n2", 1, 2));
  EXPECT_EQ(b.block, "abc       X\r\nne1\r\n2xt");
  EXPECT_EQ(b.lineCount, 3);

  // The block holds the 65,500 bytes the message names, and not one more.
  SetTextBufText(b, std::string(kTextBufMaxBytes - 2, 'z'));
  EXPECT_TRUE(InsertTextBufText(b, "a", 0, 0));
  EXPECT_TRUE(InsertTextBufText(b, "b", 0, 0));
  EXPECT_FALSE(InsertTextBufText(b, "c", 0, 0));
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(36));
  EXPECT_EQ(GetErrorMessage(36), "Text too long (65,500 bytes at most)");
  EXPECT_EQ(b.block.size(), static_cast<size_t>(kTextBufMaxBytes));
  EXPECT_EQ(b.block.substr(0, 2), "ba");
}

// Padding to a column far past the limit is refused before it is built, and a refused
// insert reports failure even while an I/O code is pending.
TEST_F(TextBuf, HugeColumnsAreRefusedBeforeAnyPaddingIsBuilt) {
  SmallTextBufObj b;
  SetTextBufText(b, "abc");
  // The last two columns sit at the edge of 32 bits, where adding even a short text length to
  // INT32_MAX would overflow. The limit check must therefore hold without such a sum.
  for (int32_t column : {kTextBufMaxBytes + 1, INT32_MAX - 1, INT32_MAX}) {
    EXPECT_FALSE(InsertTextBufText(b, "X", 0, column)) << column;
    EXPECT_EQ(DeleteTextBufChar(b, 0, column), 0) << column;
    EXPECT_EQ(b.block, "abc");
  }
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(36));
  // The code is set by hand to show that the result depends on the insert itself: the refused one
  // returns false and the good one true, both with 5 still pending.
  IoErrorCode = 5;
  EXPECT_FALSE(InsertTextBufText(b, "X", 0, INT32_MAX));
  EXPECT_TRUE(InsertTextBufText(b, "X", 0, 1));
  EXPECT_EQ(b.block, "aXbc");
  IoErrorCode = 0;
}

TEST_F(TextBuf, DeletingAtTheEndOfALineJoinsItWithTheNext) {
  SmallTextBufObj b;
  SetTextBufText(b, "ab\r\ncd\r\nef");
  std::vector<int> changed;
  b.changeCallback = [&](int line) { changed.push_back(line); };
  // The break counts as one character: CR is returned, but CR and LF are both removed, so no stray
  // LF stays in the joined line.
  EXPECT_EQ(DeleteTextBufChar(b, 0, 2), '\r');
  EXPECT_EQ(b.block, "abcd\r\nef");
  EXPECT_EQ(b.lineCount, 2);
  EXPECT_EQ(changed, std::vector<int>{0});

  EXPECT_EQ(DeleteTextBufChar(b, 1, 0), 'e');
  EXPECT_EQ(b.block, "abcd\r\nf");
  // Past the text's end nothing is removed.
  EXPECT_EQ(DeleteTextBufChar(b, 1, 1), 0);
  EXPECT_EQ(b.block, "abcd\r\nf");
  // Past a line's end the line is padded first, then the break goes.
  SetTextBufText(b, "ab\r\ncd");
  changed.clear();
  EXPECT_EQ(DeleteTextBufChar(b, 0, 4), '\r');
  EXPECT_EQ(b.block, "ab  cd");
  EXPECT_EQ(changed, std::vector<int>{0});  // the padding only
}

TEST_F(TextBuf, BlocksAreCopiedPastedAndDeleted) {
  SmallTextBufObj b;
  SetTextBufText(b, "first\r\nsecond\r\nthird");
  EXPECT_EQ(GetTextBufBlock(b, 0, 2, 2, 3), "rst\r\nsecond\r\nthi");
  EXPECT_EQ(GetTextBufBlock(b, 1, 1, 1, 4), "eco");
  EXPECT_EQ(GetTextBufBlock(b, 1, 4, 1, 1), "");

  int32_t endLine = 0, endColumn = 0;
  PasteTextBufBlock(b, "AB\r\nCD", 1, 3, endLine, endColumn);
  EXPECT_EQ(b.block, "first\r\nsecAB\r\nCDond\r\nthird");
  EXPECT_EQ(endLine, 2);
  EXPECT_EQ(endColumn, 2);
  // "first" is padded with 4 spaces up to column 9, so the two pasted characters fill columns 9
  // and 10 and the reported end is 11, just behind them.
  PasteTextBufBlock(b, "xy", 0, 9, endLine, endColumn);
  EXPECT_EQ(endLine, 0);
  EXPECT_EQ(endColumn, 11);

  DeleteTextBufBlock(b, 0, 3, 2, 2);
  EXPECT_EQ(b.block, "firond\r\nthird");
  EXPECT_EQ(b.lineCount, 2);
}

TEST_F(TextBuf, TransformModes) {
  // The letter cases also cover bytes above 0x7F. 'W' raises 0x80-0xBF by 0x40 and leaves higher
  // bytes alone, and 'D' does the reverse. 'N' expands tabs to stops of 8 columns and drops blanks
  // at the end, while 'R' strips trailing spaces only and so stops at a tab.
  struct Case {
    char mode;
    std::string in;
    std::string out;
  } cases[] = {
      {'C', "ab\xe0z", "AB\xc0Z"},
      {'S', "AB\xc0Z", "ab\xe0z"},
      {'W', "\x80\xbf\xc0", "\xc0\xff\xc0"},
      {'D', "\xc0\xff\x80", "\x80\xbf\x80"},
      {'N', "a\tb\t \t", "a       b"},
      {'N', "\tx", "        x"},
      {'R', "ab  \t  ", "ab  \t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(TransformTextPart(c.in, c.mode, 0), c.out);
  }
  // Tabs align to the line's columns, not the part's.
  EXPECT_EQ(TransformTextPart("\tx", 'N', 3), "     x");

  SmallTextBufObj b;
  SetTextBufText(b, "abc def\r\nghi\r\njkl mno");
  TransformTextBufBlock(b, 0, 4, 2, 3, 'C');
  EXPECT_EQ(b.block, "abc DEF\r\nGHI\r\nJKL mno");
  // An end far past the last line and column is accepted and means the rest of the text.
  TransformTextBufBlock(b, 0, 0, 100, 100, 'S');
  EXPECT_EQ(b.block, "abc def\r\nghi\r\njkl mno");
}

TEST_F(TextBuf, FindingLinesAndNextOccurrences) {
  SmallTextBufObj b;
  SetTextBufText(b, "alpha\r\nBeta beta\r\ngamma");
  int32_t line = -1;
  EXPECT_TRUE(FindTextBufLine(b, "bEtA", line));
  EXPECT_EQ(line, 1);
  EXPECT_FALSE(FindTextBufLine(b, "delta", line));
  // A failed search leaves the line count in `line`, one past the last valid index.
  EXPECT_EQ(line, 3);

  line = 1;
  int32_t column = 0;
  EXPECT_TRUE(FindTextBufNext(b, "BETA", line, column));
  EXPECT_EQ(line, 1);
  // The column returned is one past the start of the match, so passing it back unchanged continues
  // the search. The matches at 0 and 5 therefore come back as 1 and 6, and a failure resets the
  // column to 0.
  EXPECT_EQ(column, 1);
  EXPECT_TRUE(FindTextBufNext(b, "BETA", line, column));
  EXPECT_EQ(column, 6);
  EXPECT_FALSE(FindTextBufNext(b, "BETA", line, column));
  EXPECT_EQ(column, 0);
  EXPECT_EQ(line, 3);

  TextSearchCaseSensitive = 1;
  line = 0;
  column = 0;
  EXPECT_TRUE(FindTextBufNext(b, "beta", line, column));
  EXPECT_EQ(column, 6);
  TextSearchCaseSensitive = 0;
}

TEST_F(TextBuf, StreamFormAndCopiesAndCountedMemory) {
  const int64_t before = MemoryCounter;
  {
    SmallTextBufObj a;
    SetTextBufText(a, "one\r\ntwo");
    TKvStream s;
    InitKvStream(s, 100);
    WriteTextBuf(a, s);
    // The stream form is a 2-byte length followed by the 8 bytes of text.
    EXPECT_EQ(s.position, 2 + 8);
    s.position = 0;
    SmallTextBufObj b;
    ReadTextBuf(b, s);
    EXPECT_EQ(b.block, "one\r\ntwo");
    EXPECT_EQ(b.lineCount, 2);

    // A stored length beyond what a buffer holds is refused.
    s.position = 0;
    const uint16_t bad = 65535;
    WriteStreamBytes(s, &bad, 2);
    s.position = 0;
    ReadTextBuf(b, s);
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(b.length, 0);

    SmallTextBufObj c;
    a.changeCallback = [](int) {};
    CopyTextBuf(c, a);
    EXPECT_EQ(c.block, a.block);
    EXPECT_TRUE(static_cast<bool>(c.changeCallback));
    // Only the blocks of a and c are counted here, 8 bytes each, because the refused read left b
    // empty. Leaving the scope must then return a's share without an explicit free.
    EXPECT_EQ(MemoryCounter, before + 16);
    FreeTextBuf(c);
    EXPECT_EQ(c.endFlag, 1);
    EXPECT_EQ(c.lineCount, 0);
    DoneKvStream(s);
  }
  EXPECT_EQ(MemoryCounter, before);
}

TEST_F(TextBuf, SavingWritesTheBlockUnchanged) {
  testsupport::TempDir dir;
  SmallTextBufObj b;
  SetTextBufText(b, "x\r\ny");
  InsertTextBufText(b, "z", 1, 1);
  SaveTextBufFile(b, dir.file("out.txt"));
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(b.modified, 0);
  // The text goes out with no line end added after the last line, and a successful save clears the
  // modified mark set by the insert.
  EXPECT_EQ(dir.read("out.txt"), "x\r\nyz");
  SaveTextBufFile(b, dir.file("missing/folder/out.txt"));
  EXPECT_NE(IoErrorCode, 0);
}
