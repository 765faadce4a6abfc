/*
 * Exercises the editor's commands on a session of open files: typing, undo, cursor keys, search
 * and replace, saving state and colouring lines. A command takes the file's text, cursor and
 * block, edits through the text buffer and leaves one undo step, however many edits it made. Files
 * in a session are numbered from 1, and a current file of 0 means none. Search settings and the
 * editor kind live outside the session, so tests set them before use. The session's state travels
 * through a HardStack, written by one session and read by another.
 */
#include "qdw/tablewindow/EditorCommands.h"

#include <gtest/gtest.h>

#include "qdw/tablewindow/EditorHighlight.h"
#include "tests/qdw/tablewindow/EditorFixture.h"

namespace qdwtest {
namespace {

using namespace qdw;

// Gives the tests a session with a view of 20 rows by 60 columns and one current file, T.TXT.
class EditorCommandsTest : public EditorTest {
 protected:
  EditorSession s;
  TCFile* f = nullptr;

  void SetUp() override {
    EditorTest::SetUp();
    s.visibleRows = 20;
    s.visibleColumns = 60;
    f = AddEditorFile(s, "T.TXT", 3);
    s.current = 1;
  }
  // Replaces the bytes directly, past the edit functions, so the line count has to be worked out
  // again and no undo step is recorded.
  void Text(const std::string& bytes) {
    f->text.text = bytes;
    EditBufCountLines(f->text);
  }
  void Cursor(int32_t line, int32_t column) {
    f->cursorLine = line;
    f->cursorColumn = column;
  }
  // The third setting is false, so letter case is ignored: "apple" also finds "Apple".
  void Search(const std::string& text, const std::string& replacement, bool replace) {
    SetEditorSearchSettings({text, replacement, false, replace});
  }
};

TEST_F(EditorCommandsTest, TypingReplacesTheBlockAndUndoTakesItBack) {
  Text("hello world");
  SetEditorBlockStart(*f, 0, 0);
  SetEditorBlockEnd(*f, 0, 5);
  Cursor(0, 5);
  // Removes "hello" and puts in the X as one step, so a single undo brings back the text, the
  // cursor and the block.
  TypeCharacter(s, *f, 'X');
  EXPECT_EQ(f->text.text, "X world");
  EXPECT_EQ(f->cursorColumn, 1);
  EXPECT_FALSE(HasBlock(*f));
  UndoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "hello world");
  EXPECT_EQ(f->cursorColumn, 5);
  EXPECT_TRUE(HasBlock(*f));
  UndoLastChange(s, *f);  // one step back only: the second does nothing
  EXPECT_EQ(f->text.text, "hello world");
  // Redo types the X over the block again, and undo takes it back again.
  RedoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "X world");
  EXPECT_EQ(f->cursorColumn, 1);
  EXPECT_FALSE(HasBlock(*f));
  UndoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "hello world");
  EXPECT_TRUE(HasBlock(*f));
  // A new change leaves nothing to redo.
  ClearEditorBlock(*f);
  // The last undo brought the block back, so it had to be cleared first; otherwise Y would replace
  // "hello" instead of going in at the cursor.
  Cursor(0, 0);
  TypeCharacter(s, *f, 'Y');
  RedoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "Yhello world");
  UndoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "hello world");
}

// A change that keeps no undo record of its own after an undo moves the text under the
// step that was undone: redo then does nothing rather than put bytes in the wrong place.
TEST_F(EditorCommandsTest, RedoAfterAnUnrecordedChangeDoesNothing) {
  Text("abc");
  Cursor(0, 3);
  TypeCharacter(s, *f, 'd');
  UndoLastChange(s, *f);
  // Goes straight to the buffer, so no step is recorded. The undone "d" belonged at column 3 of
  // "abc"; redone now it would give "zzadbc".
  EditBufInsertText(f->text, "zz", 0, 0);
  RedoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "zzabc");
  EXPECT_FALSE(f->history.CanRedo());
}

TEST_F(EditorCommandsTest, EnterIndentsLikeTheLineAbove) {
  Text("  ab cd");
  Cursor(0, 5);
  // The rest of the line, "cd", gets the two blanks that the line above starts with, and the
  // cursor stops after them.
  TypeCharacter(s, *f, '\r');
  EXPECT_EQ(f->text.text, "  ab \r\n  cd");
  EXPECT_EQ(f->cursorLine, 1);
  EXPECT_EQ(f->cursorColumn, 2);
  UndoLastChange(s, *f);  // the break and its indentation are one step
  EXPECT_EQ(f->text.text, "  ab cd");
}

TEST_F(EditorCommandsTest, TabGoesToTheNextWordOfTheLinesAbove) {
  Text("ab   cd\r\n");
  Cursor(1, 0);
  // The next word above starts at column 5. On an empty line only the cursor moves there; on "xy"
  // below, five blanks are inserted.
  InsertTab(s, *f, false);
  EXPECT_EQ(f->cursorColumn, 5);
  EXPECT_EQ(f->text.text, "ab   cd\r\n");
  Text("ab   cd\r\nxy");
  Cursor(1, 0);
  InsertTab(s, *f, false);
  EXPECT_EQ(f->text.text, "ab   cd\r\n     xy");
}

TEST_F(EditorCommandsTest, DeletingCharactersLinesAndTheRestOfALine) {
  Text("ab\r\ncd");
  Cursor(1, 0);
  // With true it works as Backspace: at column 0 it removes the break before the line, and the
  // cursor lands where the two lines met.
  DeleteCharacter(s, *f, true);
  EXPECT_EQ(f->text.text, "abcd");
  EXPECT_EQ(f->cursorColumn, 2);
  Cursor(0, 9);  // Backspace far past the end only moves back
  DeleteCharacter(s, *f, true);
  EXPECT_EQ(f->text.text, "abcd");
  EXPECT_EQ(f->cursorColumn, 8);
  Text("one\r\ntwo\r\nthree");
  Cursor(1, 1);
  // Cuts from the cursor but leaves the break, so "t" remains a line; DeleteLine then takes that
  // line together with its break.
  DeleteRestOfLine(s, *f);
  EXPECT_EQ(f->text.text, "one\r\nt\r\nthree");
  DeleteLine(s, *f);
  EXPECT_EQ(f->text.text, "one\r\nthree");
  SelectWholeText(*f);
  DeleteCharacter(s, *f, false);
  EXPECT_EQ(f->text.text, "");
  EXPECT_EQ(f->text.lineCount, 1);
}

TEST_F(EditorCommandsTest, CtrlNByteAndPastedLfLinesBecomeText) {
  Text("");
  // Code 14 is stored as a byte of the text and does not act as a command.
  TypeCharacter(s, *f, 14);
  EXPECT_EQ(f->text.text, "\x0E");
  Text("ab");
  Cursor(0, 1);
  PasteText(s, *f, "x\ny");
  EXPECT_EQ(f->text.text, "ax\r\nyb");
  EXPECT_EQ(f->blockEndLine, 1);
  EXPECT_EQ(f->blockEndColumn, 1);
}

TEST_F(EditorCommandsTest, CursorKeysMoveSelectAndStopAtTheEdges) {
  Text("");
  EditorSelection sel;
  MoveCursorByKey(s, *f, sel, EditorKey::Down, 0);
  EXPECT_EQ(f->cursorLine, 0);
  Text("abcdefgh");
  Cursor(0, 2);
  for (int i = 0; i < 3; ++i) MoveCursorByKey(s, *f, sel, EditorKey::Right, kShiftKey);
  EXPECT_EQ(f->blockStartColumn, 2);
  EXPECT_EQ(f->blockEndColumn, 5);
  // Moves the end of the block from 5 back to 4 while its start stays at 2; the next Left, without
  // Shift, clears it.
  MoveCursorByKey(s, *f, sel, EditorKey::Left, kShiftKey);
  EXPECT_EQ(f->blockEndColumn, 4);
  MoveCursorByKey(s, *f, sel, EditorKey::Left, 0);
  EXPECT_FALSE(HasBlock(*f));
  // Column 255 is the furthest the cursor goes, matching the longest line the buffer holds.
  Cursor(0, 255);
  MoveCursorByKey(s, *f, sel, EditorKey::Right, 0);
  EXPECT_EQ(f->cursorColumn, 255);
  EXPECT_LE(f->leftColumn, 255);
  std::string many;
  for (int i = 0; i < 100; ++i) many += "line\r\n";
  Text(many);
  Cursor(0, 0);
  MoveCursorByKey(s, *f, sel, EditorKey::PageDown, kCtrlKey);
  // A hundred lines that each end in a break leave an empty one after them, so the last line is
  // number 100. The view has to follow the cursor there.
  EXPECT_EQ(f->cursorLine, 100);
  EXPECT_GE(f->cursorLine, f->topLine);
  EXPECT_LT(f->cursorLine, f->topLine + s.visibleRows);
}

TEST_F(EditorCommandsTest, SearchStepsAndCounts) {
  Text("ab ab ab\r\nab");
  Search("ab", "", false);
  Cursor(0, 0);
  EXPECT_EQ(RunSearchStep(s, *f, false), "");
  EXPECT_EQ(f->cursorColumn, 0);  // the one at the cursor
  EXPECT_EQ(RunSearchStep(s, *f, false), "");
  EXPECT_EQ(f->cursorColumn, 3);  // then on past the find
  Cursor(0, 7);
  // With true the step handles the whole text at once; as the replace setting is off, it only
  // counts.
  EXPECT_EQ(RunSearchStep(s, *f, true), TrimBlanks(CaptionText(2)) + " 4 \"ab\"") << "all of them, wherever the cursor";
  EXPECT_EQ(f->text.text, "ab ab ab\r\nab");
  Search("zz", "", false);
  EXPECT_EQ(RunSearchStep(s, *f, false), ReadMessageText(68) + " \"zz\"");
}

TEST_F(EditorCommandsTest, ReplaceAllEndsWhenTheReplacementHoldsTheSearchText) {
  Text("a-a\r\na");
  Search("a", "aa", true);
  // The cursor stands at the very end, so replacing all has to begin from the top. The three
  // matches are replaced once each; searching again inside "aa" would never end.
  Cursor(1, 1);
  const std::string info = RunSearchStep(s, *f, true);
  EXPECT_EQ(f->text.text, "aa-aa\r\naa");
  EXPECT_NE(info.find(" 3 "), std::string::npos);
  UndoLastChange(s, *f);
  EXPECT_EQ(f->text.text, "a-a\r\na");
}

// One replace takes the match at the cursor, the next goes on past the replacement, also
// when the replacement holds the search text; a replace right after a find takes the find.
TEST_F(EditorCommandsTest, ReplaceStepsTakeTheMatchAtTheCursorThenMoveOn) {
  Text("apple Apple APPLE");
  Search("apple", "apples", true);
  Cursor(0, 0);
  RunSearchStep(s, *f, false);
  EXPECT_EQ(f->text.text, "apples Apple APPLE");
  // Goes on after "apples", whose first five letters would match again, and takes "Apple" at
  // column 7.
  RunSearchStep(s, *f, false);
  EXPECT_EQ(f->text.text, "apples apples APPLE");
  Search("apple", "", false);
  // Column 14 is where "APPLE" begins after two words of 6 letters and their blanks. The find
  // stops there, and the replace that follows must use that match, not step past it.
  Cursor(0, 14);
  RunSearchStep(s, *f, false);
  EXPECT_EQ(f->cursorColumn, 14);
  Search("apple", "pear", true);
  RunSearchStep(s, *f, false);
  EXPECT_EQ(f->text.text, "apples apples pear");
}

TEST_F(EditorCommandsTest, BlockTransformsNeedABlock) {
  Text("abc");
  TransformBlock(*f, 'C', "b");
  EXPECT_EQ(f->text.text, "abc");
  SelectWholeText(*f);
  TransformBlock(*f, 'C', "b");
  EXPECT_EQ(f->text.text, "ABC");
}

TEST_F(EditorCommandsTest, NonameNamesTakeTheFirstFreeNumber) {
  EditorSession e;
  EXPECT_EQ(MakeNonameName(e, "TXT"), "Noname_1.TXT");
  AddEditorFile(e, "Noname_1.TXT", 3);
  // Its capitals show that names are compared without regard to case: number 2 counts as taken, so
  // 3 is next.
  AddEditorFile(e, "NONAME_2.TXT", 3);
  EXPECT_EQ(MakeNonameName(e, "TXT"), "Noname_3.TXT");
  RemoveEditorFile(e, 1);
  EXPECT_EQ(MakeNonameName(e, "TXT"), "Noname_1.TXT");
}

TEST_F(EditorCommandsTest, AThirtyThirdFileIsRefusedWithAMessage) {
  // Starts at 2 because SetUp has already added the first file.
  for (int i = 2; i <= kMaxEditorFiles; ++i) ASSERT_NE(AddEditorFile(s, "F" + std::to_string(i) + ".TXT", 3), nullptr);
  EXPECT_EQ(AddEditorFile(s, "MORE.TXT", 3), nullptr);
  EXPECT_EQ(s.Count(), kMaxEditorFiles);
  EXPECT_EQ(Errors(), ReadMessageText(35) + " MORE.TXT (32)\n");
}

TEST_F(EditorCommandsTest, FileKindsComeFromExtensions) {
  EditorKind = 6;
  EXPECT_EQ(FileKindOfExtension(" .prg"), 6);
  EXPECT_EQ(FileKindOfExtension("mnu"), 7);
  EXPECT_EQ(FileKindOfExtension("DOC"), 0);
  // An unknown extension has kind 0 but opens as kind 6 while the editor itself is of kind 6.
  EXPECT_EQ(EditorKindOfExtension("DOC"), 6);  // taken as a program in the program editor
  // Global, so it is put back for the tests that follow.
  EditorKind = -1;
}

TEST_F(EditorCommandsTest, StateKeepsFilesPlacementColoursAndNamesWithBlanks) {
  dir.write("MY FILE.TXT", "a\r\nb\r\nc\r\n");
  dir.write("B.PRG", "x");
  EditorSession out;
  out.editorKind = 3;
  TAttrComplectInit(out.colourSets[0]);
  out.colourSets[0].c6 = 0x123456;
  out.colourSets[0].style2 = 2;
  TCFile* a = AddEditorFile(out, "MY FILE.TXT", 3);
  a->cursorLine = 2;
  a->cursorColumn = 1;
  AddEditorFile(out, "B.PRG", 6);
  // Never written to disk: it still comes back as the third file, with a message.
  AddEditorFile(out, "C.TXT", 3);
  out.current = 2;
  out.windowState = 3;
  HardStack stack;
  HardStackInit(stack, 32, 256);
  WriteEditorState(out, stack);

  EditorSession in;
  // The reading session gets the same editor kind and initialised colours first; the state then
  // overwrites the colours with the saved ones.
  in.editorKind = 3;
  TAttrComplectInit(in.colourSets[0]);
  ReadEditorState(in, stack);
  ASSERT_EQ(in.Count(), 3);
  EXPECT_EQ(in.files[0]->name, "MY FILE.TXT");
  EXPECT_EQ(in.files[0]->text.text, "a\r\nb\r\nc");
  EXPECT_EQ(in.files[0]->cursorLine, 2);
  EXPECT_EQ(in.files[1]->kind, 6);
  EXPECT_TRUE(in.files[1]->highlighting);
  EXPECT_EQ(in.current, 2);
  EXPECT_EQ(in.windowState, 3);
  EXPECT_EQ(in.colourSets[0].c6, 0x123456u);
  EXPECT_EQ(in.colourSets[0].style2, 2);
  Errors();  // C.TXT does not exist
  HardStackDone(stack);
}

TEST_F(EditorCommandsTest, StateKeepsAsManyFilesAsFitWithTheCurrentOne) {
  EditorSession out;
  out.editorKind = 3;
  for (int i = 1; i <= 20; ++i) {
    dir.write("F" + std::to_string(i) + ".TXT", "x");
    AddEditorFile(out, "F" + std::to_string(i) + ".TXT", 3);
  }
  out.current = 20;
  HardStack stack;
  HardStackInit(stack, 32, 256);
  WriteEditorState(out, stack);
  EditorSession in;
  in.editorKind = 3;
  ReadEditorState(in, stack);
  // The stack has room for 32 texts. The state needs 18 besides the files, 7 for the session and
  // 11 for the colours, which leaves 14, one for each file.
  EXPECT_EQ(in.Count(), 14);
  ASSERT_NE(in.Current(), nullptr);
  // The current file was added last, yet it must be among those kept.
  EXPECT_EQ(in.Current()->name, "F20.TXT");
  EXPECT_EQ(Errors(), "");
  HardStackDone(stack);
}

TEST_F(EditorCommandsTest, AStateWithACurrentIndexOutOfRangeNamesNoFile) {
  // Found by fuzzing: a negative index was kept.
  HardStack stack;
  HardStackInit(stack, 32, 256);
  // The first text is the current index and the second the number of files, here none. The eleven
  // empty texts that follow leave the colours at their defaults.
  for (const char* t : {"-520", "0", "0", "0", "0", "0", "2"}) HardStackPushText(stack, t);
  for (int i = 0; i < 11; ++i) HardStackPushText(stack, "");
  EditorSession in;
  in.editorKind = 3;
  ReadEditorState(in, stack);
  EXPECT_EQ(in.current, 0);
  HardStackDone(stack);
}

TEST_F(EditorCommandsTest, AStateNamingAFolderRestoresAnEmptyFile) {
  // Found by fuzzing: reading a folder as a text threw out of the loader.
  dir.write("SUB/X.TXT", "x");
  HardStack stack;
  HardStackInit(stack, 32, 256);
  for (const char* t : {"SUB 0 0 0 0 0 0 0 0 3 0", "1", "1", "0", "0", "0", "0", "2"}) HardStackPushText(stack, t);
  for (int i = 0; i < 11; ++i) HardStackPushText(stack, "");  // the colours, defaults kept

  EditorSession in;
  in.editorKind = 3;
  ReadEditorState(in, stack);
  // The folder keeps its place in the list as a file without text, and the message is the one for
  // a file that cannot be found.
  ASSERT_EQ(in.Count(), 1);
  EXPECT_EQ(in.files[0]->text.text, "");
  EXPECT_EQ(Errors(), ReadMessageText(1) + " \"SUB\"\n");
  HardStackDone(stack);
}

// ---- Highlighting -------------------------------------------------------------------------

std::string Classes(const std::string& line, const std::vector<std::string>& list1 = {"USE", "IF"},
                    const std::vector<std::string>& list2 = {"SUM"}) {
  EditorKeywordIndex index;
  index.Build(&list1, &list2);
  EditorLineState state;
  const std::vector<uint8_t> bits = ClassifyEditorLine(line, index, state);
  // Classifying changes `state`, while colouring a cell needs the state from before the line; here
  // that is a fresh one, as for the first line of a text.
  const EditorLineState before;
  std::string out;
  // Each slot number picks a letter of "nrsd12": r for a remark, s for a string, d for a number, 1
  // and 2 for words of the two lists, n for the rest.
  for (size_t i = 0; i < line.size(); ++i) out += "nrsd12"[EditorCellColourSlot(bits, i, before)];
  return out;
}

TEST(EditorHighlightTest, LinesAreColouredByTheirTokens) {
  // A number must stand alone and hold at most one point, so "1.2.3", "A1" and the 12 of "12IF"
  // stay plain. List words match in either case but only whole, so "USEX" is plain. The colon
  // followed by a blank begins a remark; the one in "a:b" does not.
  const struct {
    std::string line, classes;
  } cases[] = {
      {"X=1.5", "nnddd"},
      {"X=1.2.3", "nnnnnnn"},
      {"A1", "nn"},
      {"use x: note", "111nnrrrrrr"},
      {"a:b", "nnn"},
      {"x='a' y", "nnsssnn"},
      {"USEX IF(1)", "nnnnn11ndn"},
      {"if sum", "11n222"},
      {"12IF", "nn11"},
  };
  for (const auto& c : cases) EXPECT_EQ(Classes(c.line), c.classes) << c.line;
}

}  // namespace
}  // namespace qdwtest
