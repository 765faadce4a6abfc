/*
 * Tests the editor's text buffer from the file on disk through edits and back to disk. A buffer
 * holds one string with CR LF between lines, and edits address it by line and column, both counted
 * from 0. The final line break is taken off on loading and put back on saving, so a file comes
 * back byte for byte; a file that could not come back that way opens read-only. Edits also feed an
 * optional undo log and a record of changed lines. Failures arrive as messages, which the tests
 * read through Errors().
 */
#include "qdw/tablewindow/EditorBuffer.h"

#include <gtest/gtest.h>

#include "tests/qdw/tablewindow/EditorFixture.h"

namespace qdwtest {
namespace {

using namespace qdw;

class EditorBufferTest : public EditorTest {};

TEST_F(EditorBufferTest, LoadingKeepsTheTextAndCountsLines) {
  // Only one final break is taken off: "A\r\n\r\n" keeps its first and counts two lines. An empty
  // text still counts one.
  const struct {
    const char* name;
    std::string file;
    std::string text;
    int lines;
  } cases[] = {
      {"empty", "", "", 1},
      {"two lines with a final break", "A\r\nB\r\n", "A\r\nB", 2},
      {"final break", "A\r\n", "A", 1},
      {"blank last line", "A\r\n\r\n", "A\r\n", 2},
      {"no final break", "A\r\nB", "A\r\nB", 2},
  };
  for (const auto& c : cases) {
    dir.write("f.txt", c.file);
    EditorTextBufObj b;
    EditBufOpen(b, "f.txt");
    EXPECT_EQ(b.text, c.text) << c.name;
    EXPECT_EQ(b.lineCount, c.lines) << c.name;
    EXPECT_FALSE(b.readOnly) << c.name;
    EXPECT_EQ(Errors(), "") << c.name;
  }
}

TEST_F(EditorBufferTest, OpeningAndSavingGivesBackTheSameBytes) {
  // A final line break, LF line ends, a lone CR and a DOS end mark all survive.
  std::string big;
  while (big.size() < 64000) big += std::string(255, 'q') + "\r\n";
  // The big text is 250 lines of 257 bytes, 64250 in all, each line as long as the buffer holds,
  // 255 characters.
  for (const std::string& file : {std::string(), std::string("A\r\n"), std::string("A\r\nB\r\n\r\n"),
                                  std::string("x\ny\n"), std::string("one\ntwo"), std::string("a\rb\r\n"),
                                  std::string("z\r\n\x1a"), std::string("a\rb\nc\n"), big}) {
    dir.write("f.txt", file);
    EditorTextBufObj b;
    EditBufOpen(b, "f.txt");
    ASSERT_FALSE(b.readOnly) << file.substr(0, 20);
    // Saved under another name, so that a save which wrote nothing cannot pass by leaving the
    // original in place.
    ASSERT_TRUE(EditBufSave(b, "g.txt"));
    EXPECT_EQ(dir.read("g.txt"), file) << file.substr(0, 20);
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(EditorBufferTest, FilesTheEditorCannotHoldUnchangedOpenReadOnly) {
  const std::string longLine = std::string(300, 'a') + "\r\nB\r\n";
  const std::string large = std::string(70000, 'b');
  const std::string mixed = "a\nb\r\nc\n";
  // Three reasons for read-only: a line over 255 characters, a text past the size limit, and LF
  // mixed with CR LF, which one kind of line end could not give back.
  for (const std::string& file : {longLine, large, mixed}) {
    dir.write("f.txt", file);
    EditorTextBufObj b;
    EditBufOpen(b, "f.txt");
    EXPECT_TRUE(b.readOnly);
    EXPECT_LT(b.text.size(), kEditorTextLimit);
    EXPECT_NE(Errors().find("read-only"), std::string::npos);
    // Neither edits nor saving can change the file on disk.
    EXPECT_FALSE(EditBufInsertText(b, "X", 0, 0));
    EXPECT_FALSE(EditBufSave(b, "f.txt"));
    // Called to empty the messages, so that the next file has to raise its own "read-only".
    Errors();
    EXPECT_EQ(dir.read("f.txt"), file);
  }
  dir.write("f.txt", longLine);
  EditorTextBufObj b;
  EditBufOpen(b, "f.txt");
  EXPECT_EQ(EditBufLine(b, 0), std::string(255, 'a'));
}

TEST_F(EditorBufferTest, MissingFileIsMessage1WithTheQuotedName) {
  EditorTextBufObj b;
  EditBufOpen(b, "NONE.TXT");
  EXPECT_EQ(b.text, "");
  EXPECT_EQ(b.lineCount, 1);
  EXPECT_EQ(Errors(), ReadMessageText(1) + " \"NONE.TXT\"\n");
}

TEST_F(EditorBufferTest, ReadingLinesEndsAtCrLfOrALoneCr) {
  EditorTextBufObj b;
  // The literal "\ref" is a CR followed by "ef". The 0x1A byte ends the text and gives no line of
  // its own; endFlag is already set after "ef" is read, or the loop would add an empty "[]".
  SetText(b, "ab\r\ncd\ref\r\n\x1a");
  EditBufRewind(b);
  std::string got;
  while (!b.endFlag) got += "[" + EditBufReadLine(b) + "]";
  EXPECT_EQ(got, "[ab][cd][ef]");
  SetText(b, "");
  EditBufRewind(b);
  EXPECT_TRUE(b.endFlag);
  EXPECT_EQ(EditBufReadLine(b), "");
}

TEST_F(EditorBufferTest, EditsFillWithBlanksAndJoinLines) {
  // Column 5 of "ab" lies three past its end, so three blanks go in before the X. A line break
  // there needs no blanks and adds none.
  const struct {
    const char* name;
    std::string text;
    std::string insert;
    int line, column;
    std::string after;
  } inserts[] = {
      {"letter past the end", "ab", "X", 0, 5, "ab   X"},
      {"line break past the end", "ab", "\r\n", 0, 5, "ab\r\n"},
      {"inside", "ab\r\ncd", "X", 1, 1, "ab\r\ncXd"},
  };
  for (const auto& c : inserts) {
    EditorTextBufObj b;
    SetText(b, c.text);
    EXPECT_TRUE(EditBufInsertText(b, c.insert, c.line, c.column)) << c.name;
    EXPECT_EQ(b.text, c.after) << c.name;
    EXPECT_TRUE(b.modified) << c.name;
  }
  EditorTextBufObj b;
  SetText(b, "ab\r\ncd");
  // Deleting beyond the end of a line fills it with blanks up to the column and then removes the
  // break: two blanks reach column 4 and "cd" joins on.
  EXPECT_EQ(EditBufDeleteChar(b, 0, 4), '\r');
  EXPECT_EQ(b.text, "ab  cd");
  EXPECT_EQ(b.lineCount, 1);
  EXPECT_EQ(EditBufDeleteChar(b, 0, 40), 0);  // past the end of the text: nothing
}

TEST_F(EditorBufferTest, InsertionReachingTheLimitIsError71) {
  EditorTextBufObj b;
  // Two below the limit: the first insertion brings the text to limit - 1, the most it may hold,
  // and the second would reach the limit and is refused whole.
  SetText(b, std::string(kEditorTextLimit - 2, 'a'));
  EXPECT_TRUE(EditBufInsertText(b, "b", 0, 0));
  EXPECT_FALSE(EditBufInsertText(b, "c", 0, 0));
  EXPECT_EQ(b.text.size(), kEditorTextLimit - 1);
  EXPECT_EQ(Errors(), ReadMessageText(71) + "\n");
}

TEST_F(EditorBufferTest, BlocksCopyPasteAndDelete) {
  EditorTextBufObj b;
  SetText(b, "hello\r\nworld\r\nend");
  EXPECT_EQ(EditBufCopyBlock(b, 0, 2, 1, 3), "llo\r\nwor");
  EXPECT_EQ(EditBufCopyBlock(b, 1, 1, 1, 3), "or");
  int32_t el = 0, ec = 0;
  SetText(b, "ab");
  ASSERT_TRUE(EditBufPasteText(b, "X", 0, 5, el, ec));
  EXPECT_EQ(b.text, "ab   X");
  EXPECT_EQ(el, 0);
  EXPECT_EQ(ec, 6);
  ASSERT_TRUE(EditBufPasteText(b, "1\r\n22", 0, 0, el, ec));
  EXPECT_EQ(el, 1);
  EXPECT_EQ(ec, 2);
  ASSERT_TRUE(EditBufPasteText(b, "q\r\n", 0, 0, el, ec));
  EXPECT_EQ(el, 1);
  EXPECT_EQ(ec, 0);
  SetText(b, "hello\r\nworld");
  EditBufDeleteBlock(b, 0, 3, 1, 2);
  EXPECT_EQ(b.text, "helrld");
  EditBufDeleteBlock(b, 0, 4, 0, 2);  // end before start: nothing
  EXPECT_EQ(b.text, "helrld");
}

TEST_F(EditorBufferTest, FindingPassesOverOccurrencesAtOrBeforeThePosition) {
  EditorTextBufObj b;
  SetText(b, "abxab\r\nzz\r\nAB");
  // Here pos counts from 1: the match at 1 is passed over and the next "ab" of "abxab" is at 4. A
  // failed search leaves line at the number of lines and pos at 0.
  int32_t line = 0, pos = 1;
  ASSERT_TRUE(EditBufFindText(b, "AB", false, line, pos));
  EXPECT_EQ(line, 0);
  EXPECT_EQ(pos, 4);
  ASSERT_TRUE(EditBufFindText(b, "AB", true, line, pos));
  EXPECT_EQ(line, 2);
  EXPECT_EQ(pos, 1);
  EXPECT_FALSE(EditBufFindText(b, "AB", true, line, pos));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(pos, 0);
}

TEST_F(EditorBufferTest, TransformsOfTextAndBlocks) {
  // 'N' widens tabs to stops of 8, so "a\tb" gets 7 blanks and a tab after 8 characters gets 8,
  // and it trims the end of the line; 'R' only trims. An unknown code leaves the text alone.
  const struct {
    char code;
    std::string in, out;
  } cases[] = {
      {'D', "\xC8x", "\x88x"},
      {'W', "\x88x", "\xC8x"},
      {'S', "AB\xC0", "ab\xE0"},
      {'C', "ab\xE0", "AB\xC0"},
      {'N', "a\tb", "a       b"},
      {'N', "12345678\tz", "12345678        z"},
      {'N', "ab\t \t", "ab"},
      {'R', "ab   ", "ab"},
      {'?', "ab", "ab"},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    EditBufTransformText(t, c.code);
    EXPECT_EQ(t, c.out) << c.code << " " << c.in;
  }
  EditorTextBufObj b;
  SetText(b, "one\r\ntwo\r\nthree");
  EditBufTransformBlock(b, 0, 1, 2, 2, 'C');
  EXPECT_EQ(b.text, "oNE\r\nTWO\r\nTHree");
}

TEST_F(EditorBufferTest, CommandWordsTranslateOrTransliterate) {
  SetProgramFolder(dir.path());
  EXPECT_EQ(TransliterateWord("\xEF\xF0\xE8\xEC\xE5\xF0"), "primer");  // "пример"
  // A word of both languages' files comes back in the other language, lower-cased.
  const std::string local = TrimBlanks(dir.read("qdwLan3.BSF").substr(10, 10));
  const std::string english = TrimBlanks(dir.read("qdwEng3.BSF").substr(10, 10));
  EXPECT_EQ(TranslateWords(local + "(1)", 1), LowcaseCyrText(english) + "(1)");
  EXPECT_EQ(TranslateWords(english + " x", 2), LowcaseCyrText(local) + " x");
  dir.write("DATA.BSF", "");
  EXPECT_EQ(TranslateWord("data", 1), "data");  // a table's name stays
}

TEST_F(EditorBufferTest, UndoReplaysTheLoggedPrimitivesBackwards) {
  EditorTextBufObj b;
  SetText(b, "abc\r\ndef");
  std::vector<EditorEditStep> log;
  b.undoLog = &log;
  EditBufInsertText(b, "X", 0, 1);
  EditBufDeleteChar(b, 0, 4);
  EditBufInsertText(b, "\r\n", 1, 0);
  // Detached before undoing, or the undo's own edits would be added to the log while it is being
  // replayed.
  b.undoLog = nullptr;
  EXPECT_EQ(b.text, "aXbcdef\r\n");
  EditBufUndoSteps(b, log);
  EXPECT_EQ(b.text, "abc\r\ndef");
  EXPECT_EQ(b.lineCount, 2);
}

TEST_F(EditorBufferTest, TheEditBracketNotesChangedLines) {
  EditorTextBufObj b;
  SetText(b, "a\r\nb\r\nc");
  EditBufResetChangedLines(b);
  const uint64_t r = b.revision;
  EditBufInsertText(b, "x", 1, 0);
  EXPECT_EQ(b.firstChanged, 1);
  EXPECT_EQ(b.lastChanged, 1);
  EXPECT_FALSE(b.linesShifted);
  EXPECT_GT(b.revision, r);
  // An inserted break moves the lines after it, which a change within one line does not.
  EditBufInsertText(b, "\r\n", 2, 0);
  EXPECT_TRUE(b.linesShifted);
}

}  // namespace
}  // namespace qdwtest
