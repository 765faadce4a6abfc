// The text editor's files, edits, search, colouring and saved state without its window.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/language/editor/KvTextEdit.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Error windows are caught as strings and files live in a temporary directory, so a test can check
// what the user would have been told without opening a window.
class KvTextEdit : public LanguageTest {
 protected:
  // Each entry is label1, a bar and the first memo line. A message with an empty label1 therefore
  // starts with the bar, as in the search test's "|Found 3 "a"".
  void SetUp() override {
    LanguageTest::SetUp();
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      messages_.push_back(c.label1 + "|" + (c.memoLines.empty() ? std::string() : c.memoLines.front()));
    };
  }
  // The hook holds a pointer to this fixture, so it must be gone before the object is. The state
  // groups outlive a test, and freeing them keeps one test's files from being restored in the
  // next.
  void TearDown() override {
    ErrorWindowHook = nullptr;
    FreeStateGroups();
    LanguageTest::TearDown();
  }
  // A file whose text is `text` (lines joined by CR LF), caret at (0, 0).
  static std::unique_ptr<TCFile> Text(std::string_view text) {
    auto f = std::make_unique<TCFile>();
    SetTextBufText(f->text, text);
    return f;
  }
  static std::string Whole(TCFile& f) { return f.text.block; }
  static std::string Read(const std::string& path) {
    std::string s;
    platform::ReadWholeFile(path, s, 1 << 20);
    return s;
  }
  // Tests load and save by bare names such as T.TXT but read back through dir_.file(), so both
  // must lead to this directory.
  testsupport::TempDir dir_{true};
  std::vector<std::string> messages_;
};

TEST_F(KvTextEdit, FilesOpenAndSaveBackToTheSameBytesOrOpenReadOnly) {
  const std::string longLine(300, 'x');
  // The flag says whether the file must open read-only. "A\nB\r\nC" mixes two line ends, so no
  // single one could rebuild its bytes. The 300-character line is over the 255 a line may hold,
  // and so is the unbroken run of 70000. A lone CR, as in "A\rB", still opens for editing.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"A\r\nB\r\n", false},  {"A\nB\n", false},         {"A\r\nB", false},
      {"", false},            {"A\r\n\r\n", false},      {"A\nB\r\nC", true},
      {"A\rB", false},         {longLine + "\r\n", true}, {std::string(70000, 'y'), true},
  };
  for (const auto& [bytes, readOnly] : cases) {
    SCOPED_TRACE(bytes.substr(0, 20));
    const std::string path = dir_.file("T.TXT");
    dir_.write("T.TXT", bytes);
    TCFile f;
    f.name = "T.TXT";
    LoadEditorText(f, f.name);
    EXPECT_EQ(!f.readOnlyReason.empty(), readOnly);
    EXPECT_EQ(HasPendingError(), readOnly);
    // The load of a read-only case has just raised an error; clearing it here keeps it apart from
    // the save that follows.
    ClearAllErrors();
    const bool saved = SaveEditorText(f, f.name);
    EXPECT_EQ(saved, !readOnly) << "a text that cannot be held unchanged is not saved over its file";
    EXPECT_EQ(Read(path), bytes) << "the file keeps its bytes";
    ClearAllErrors();
    if (readOnly) {
      EXPECT_TRUE(SaveEditorText(f, "OTHER.TXT")) << "under another name it saves";
    }
  }
  // Edits keep the file's own line ends, and nothing is left beside it.
  dir_.write("L.TXT", "one\ntwo\n");
  TCFile f;
  f.name = "L.TXT";
  LoadEditorText(f, f.name);
  // Lines and columns count from 0, so this is the place right after "two". The typed mark gives
  // "two!", and the save must write LF again, not CR LF.
  f.caretLine = 1;
  f.caretColumn = 3;
  TypeChar(f, '!');
  ASSERT_TRUE(SaveEditorText(f, f.name));
  EXPECT_EQ(Read(dir_.file("L.TXT")), "one\ntwo!\n");
  int count = 0;
  // T.TXT is left out of the count because the loop above rewrote it for each case. A temporary or
  // backup file left behind by a save would raise the count to 3.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) count += e.path().filename() != "T.TXT";
  EXPECT_EQ(count, 2);  // L.TXT and OTHER.TXT
}

TEST_F(KvTextEdit, NewNamesTakeTheFirstFreeNumber) {
  EXPECT_EQ(MakeNonameFileName(2, {}), "Noname_1.TXT");
  // Taken names are compared without regard to case, so "noname_1.txt" uses up number 1. In the
  // next check the extension differs, so Noname_1.TXT does not block Noname_1.KVP.
  EXPECT_EQ(MakeNonameFileName(2, {"noname_1.txt", "A.TXT"}), "Noname_2.TXT");
  EXPECT_EQ(MakeNonameFileName(1, {"Noname_1.TXT"}), "Noname_1.KVP");
}

TEST_F(KvTextEdit, TypingDeletingAndUndo) {
  auto f = Text("line0\r\n    line1\r\nline2\r\nline3\r\nline4");
  // One undo point per keystroke: undo takes back only the last character.
  f->caretLine = 0;
  f->caretColumn = 5;
  // Three keystrokes from column 5 leave the caret at 8, but just the newest can be taken back:
  // one undo gives "line0ab" with the caret at 7, and then nothing is left to undo.
  for (char c : std::string("abc")) TypeChar(*f, c);
  EXPECT_EQ(LineOf(*f, 0), "line0abc");
  UndoEdit(*f);
  EXPECT_EQ(LineOf(*f, 0), "line0ab");
  EXPECT_EQ(f->caretColumn, 7);
  EXPECT_FALSE(f->history.CanUndo()) << "undoing consumes the point";
  // Redo puts the character forward again, and undo and redo take turns over it.
  RedoEdit(*f);
  EXPECT_EQ(LineOf(*f, 0), "line0abc");
  EXPECT_EQ(f->caretColumn, 8);
  EXPECT_FALSE(f->history.CanRedo());
  UndoEdit(*f);
  EXPECT_EQ(LineOf(*f, 0), "line0ab");
  // A new edit forgets what the undo took back.
  TypeChar(*f, 'x');
  EXPECT_FALSE(f->history.CanRedo());
  // With nothing to redo the call must leave the text alone, so the "x" typed just before stays.
  RedoEdit(*f);
  EXPECT_EQ(LineOf(*f, 0), "line0abx");
  UndoEdit(*f);
  EXPECT_EQ(LineOf(*f, 0), "line0ab");
  // Enter after an indented line keeps the indentation.
  f->caretLine = 1;
  // Column 9 is the end of "    line1": four blanks and five letters. The new line's caret column
  // comes from those four blanks.
  f->caretColumn = 9;
  TypeChar(*f, '\r');
  EXPECT_EQ(f->caretLine, 2);
  EXPECT_EQ(f->caretColumn, 4);
  // The break and its indentation are one step: one undo takes both back.
  UndoEdit(*f);
  EXPECT_EQ(LineOf(*f, 1), "    line1");
  EXPECT_EQ(LineOf(*f, 2), "line2");
  RedoEdit(*f);
  // The indentation is held by the caret alone: the new line's text is empty while the caret
  // stands at column 4, past its end.
  EXPECT_EQ(LineOf(*f, 2), "");
  EXPECT_EQ(f->caretColumn, 4);
  // Backspace at column 0 of line 5 joins it to line 4.
  f->caretLine = 5;
  // The redone break has added a line, so "line3" is now at index 4 and "line4" at index 5. After
  // the join the caret stands at column 5, the length of "line3", where the two texts meet.
  f->caretColumn = 0;
  DeleteChar(*f, true);
  EXPECT_EQ(f->caretLine, 4);
  EXPECT_EQ(f->caretColumn, 5);
  EXPECT_EQ(LineOf(*f, 4), "line3line4");
  // Typing past the line's end pads it; a line never grows over 255 characters.
  auto g = Text(std::string(254, 'x'));
  // One character still fits: "y" brings the line to 255, then "z" is refused with an error and
  // the length stays the same.
  g->caretColumn = 254;
  TypeChar(*g, 'y');
  EXPECT_EQ(LineLength(*g, 0), 255);
  TypeChar(*g, 'z');
  EXPECT_EQ(LineLength(*g, 0), 255);
  EXPECT_TRUE(HasPendingError());
}

TEST_F(KvTextEdit, TabAlignsToTheWordsOfTheLineAbove) {
  auto f = Text("ab  cd ef\r\n");
  f->caretLine = 1;
  // The words above start at columns 0, 4 and 7. From column 0 the caret goes to the next start,
  // 4, and from there to 7.
  AlignToWordAbove(*f, false);
  EXPECT_EQ(f->caretColumn, 4);
  AlignToWordAbove(*f, false);
  EXPECT_EQ(f->caretColumn, 7);
  EXPECT_EQ(LineOf(*f, 1), "") << "no blanks where the caret is past the line's text";
  auto g = Text("ab  cd ef\r\nxy");
  g->caretLine = 1;
  // The caret is at column 0, in front of "xy", so four blanks are inserted and the text moves
  // along with the caret to column 4.
  AlignToWordAbove(*g, false);
  EXPECT_EQ(g->caretColumn, 4);
  EXPECT_EQ(LineOf(*g, 1), "    xy") << "blanks go in where the caret is inside the text";
}

TEST_F(KvTextEdit, ShiftMovesSelectAndShrinkFromTheCaretSide) {
  auto f = Text("0123456789");
  f->caretColumn = 5;
  SelectionAnchor a;
  // The anchor must be the same object in each call, since it remembers where the selection began.
  // Three steps right from 5 select columns 5 up to 8, and one step left pulls the end back to 7
  // while the start stays.
  for (int i = 0; i < 3; ++i) MoveCaret(*f, CaretMove::Right, true, 20, a);
  EXPECT_EQ(f->SelectionStart(), (TextPlace{0, 5}));
  EXPECT_EQ(f->SelectionEnd(), (TextPlace{0, 8}));
  MoveCaret(*f, CaretMove::Left, true, 20, a);
  EXPECT_EQ(f->SelectionEnd(), (TextPlace{0, 7}));
  MoveCaret(*f, CaretMove::Left, false, 20, a);
  EXPECT_FALSE(f->HasSelection());
}

TEST_F(KvTextEdit, SearchCountsMatchesAndReplaceAllEndsWhenTheReplacementHoldsTheText) {
  SetInterfaceText(17, "Not found:");
  SetInterfaceText(18, "Found");
  auto f = Text("a b a\r\nxa");
  f->caretLine = 0;
  f->caretColumn = 0;
  SearchRecord r{"a", "", 0, 0};
  f->caretColumn = 2;
  EXPECT_EQ(RunSearch(*f, r, true), 3) << "all of the text, wherever the caret";
  EXPECT_EQ(f->caretColumn, 2) << "searching all leaves the caret";
  ASSERT_FALSE(messages_.empty());
  EXPECT_EQ(messages_.back(), "|Found 3 \"a\"");
  r = {"A", "aa", 0, 1};
  f->caretColumn = 4;
  f->caretLine = 0;
  // "A" finds the small letters too. Each "a" becomes "aa" exactly once, so the search has to go
  // on behind the inserted text; starting again inside it would find a new match each time and
  // never end.
  RunSearch(*f, r, true);
  EXPECT_EQ(Whole(*f), "aa b aa\r\nxaa");
  r = {"zz", "", 0, 0};
  EXPECT_EQ(RunSearch(*f, r, false), 0);
  EXPECT_EQ(messages_.back(), "|Not found: \"zz\"");
}

// Gives one mark for each character of the line. Where several attributes are set the first in the
// chain wins: remark, string, number, then the two keyword lists. The state is passed by reference
// so that an open remark carries over to the next call.
std::string Marks(std::string_view line, const TEditorMode& mode, CommentState& state) {
  std::string out;
  for (uint8_t a : LineAttributes(line, mode, state))
    out += a & kAttrRemark ? 'r' : a & kAttrString ? 's' : a & kAttrNumber ? 'n' : a & kAttrKeyword1 ? '1' : a & kAttrKeyword2 ? '2' : '.';
  return out;
}

TEST_F(KvTextEdit, LinesAreColouredByRemarksStringsNumbersAndKeywords) {
  TEditorMode mode;
  mode.keywords1 = {"END", "BEGIN"};
  mode.keywords2 = {"LEN"};
  CommentState s;
  ResetCommentState(s);
  // Digits with two points are no number, so nothing is marked. In the next line the 1 of "a1"
  // belongs to a name, while ".5" counts as a number with its point.
  EXPECT_EQ(Marks("x := 12.5.3;", mode, s), "............");
  EXPECT_EQ(Marks("a1 12 .5", mode, s), "...nn.nn");
  EXPECT_EQ(Marks("END_ END2 end len(s)", mode, s), "..........111.222...");
  // The opening quote is coloured with the string but the closing one is not: four marks for the
  // five characters of 'end'. The "end" after the slashes is remark, not keyword.
  EXPECT_EQ(Marks("s := 'end' // end", mode, s), ".....ssss..rrrrrr");
  EXPECT_EQ(Marks("x { begin", mode, s), "..rrrrrrr");
  EXPECT_EQ(Marks("still", mode, s), "rrrrr") << "a remark runs over the line end";
  // The closing brace itself carries no remark mark, and keywords are recognised again right after
  // it.
  EXPECT_EQ(Marks("} end", mode, s), "..111");
  auto f = Text("a {\r\nb\r\n} c");
  EXPECT_TRUE(CommentStateAt(*f, 1).InComment());
  EXPECT_FALSE(CommentStateAt(*f, 3).InComment());
}

TEST_F(KvTextEdit, TheStateKeepsFilesWithBlanksBeyondThirteenAndEveryGroup) {
  dir_.write("A B.KVP", "x\r\ny\r\nz");
  dir_.write("P.KVP", "1\r\n2");
  std::vector<std::unique_ptr<TCFile>> files;
  // Just the first and last of the fifteen names exist on disk, yet names without a file also
  // count among the thirteen restored.
  for (int k = 0; k < 15; ++k) {
    auto f = std::make_unique<TCFile>();
    f->name = k == 0 ? "A B.KVP" : k == 14 ? "P.KVP" : "F" + std::to_string(k) + ".KVP";
    f->fileType = 1;
    f->caretLine = 2;
    f->caretColumn = 3;
    f->topLine = 1;
    f->SetSelection({0, 1}, {1, 2});
    f->colouring = k % 2;
    f->parameters = "'p q', 2";
    files.push_back(std::move(f));
  }
  std::vector<TCFile*> list;
  for (auto& f : files) list.push_back(f.get());
  TAttrComplect colours = DefaultAttrComplect();
  colours.fontSize = 14;
  colours.style1 = kStyleItalic;
  // The current file is given counting from 1, so 15 means P.KVP. It lies beyond the thirteen
  // places and comes back in the last one, with current at 13.
  StoreEditorState(1, list, 15, "MAIN", {10, 20, 600, 400, 2}, colours);
  StoreEditorState(4, {list[0]}, 1, "", {}, colours);
  WriteStateFile();
  // Freeing the groups between writing and reading makes the checks below depend on the file, not
  // on what was still in memory.
  FreeStateGroups();
  ReadStateFile();
  EditorState st = RestoreEditorState(1, DefaultAttrComplect());
  ASSERT_EQ(st.files.size(), 13u) << "a group holds 13 files";
  EXPECT_EQ(st.files[0]->name, "A B.KVP");
  EXPECT_EQ(st.files[0]->caretLine, 2);
  EXPECT_EQ(st.files[0]->caretColumn, 3);
  EXPECT_EQ(st.files[0]->topLine, 1);
  EXPECT_EQ(st.files[0]->SelectionEnd(), (TextPlace{1, 2}));
  EXPECT_EQ(st.files[0]->parameters, "'p q', 2");
  EXPECT_EQ(st.files[0]->colouring, 0);
  EXPECT_EQ(st.files[0]->text.lineCount, 3);
  EXPECT_EQ(st.files[12]->name, "P.KVP") << "the current file is kept";
  EXPECT_EQ(st.files[12]->caretLine, 1) << "the caret is held to the text";
  EXPECT_EQ(st.current, 13);
  EXPECT_EQ(st.mainProgram, "MAIN");
  EXPECT_TRUE(st.haveBounds);
  EXPECT_EQ(st.bounds.right, 600);
  EXPECT_EQ(st.colours.fontSize, 14);
  EXPECT_EQ(st.colours.style1, kStyleItalic);
  EXPECT_EQ(RestoreEditorState(4, colours).files.size(), 1u) << "the menu editor's group is written and read too";
  // Group 12 was never stored, and asking for it gives an empty list.
  EXPECT_TRUE(RestoreEditorState(12, colours).files.empty());
  // A damaged state file leaves the run's groups.
  dir_.write(kStateFileName, "garbage");
  ReadStateFile();
  EXPECT_EQ(RestoreEditorState(1, colours).files.size(), 13u);
}

}  // namespace
}  // namespace kvtest
