#pragma once
// The multi-file text and program editor without its window: the open files with their
// carets, selections and one-level undo, the editor modes and colour sets, the edits a
// key or command makes, the search run, the line colouring, and the saved state
// ("TempTextState.ini"). The window (ui/KvTextEditForm.h) paints and asks; everything
// it changes goes through here.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "platform/EditableText.h"
#include "platform/EditorSearch.h"
#include "platform/UndoHistory.h"

namespace kv {

struct HardStack;

constexpr int32_t kEditorFileCapacity = 32;
constexpr int32_t kEditorColumnMax = 255;
constexpr int32_t kEditorColourSets = 5;
constexpr int32_t kStateGroupTexts = 32;
// 32 texts less the 3 numbers, 5 bounds and 11 colour texts of a group.
constexpr int32_t kStateFileLines = 13;
constexpr int32_t kStateFileCapacity = 200000;
inline constexpr const char* kStateFileName = "TempTextState.ini";

// Character attributes of a painted line.
constexpr uint8_t kAttrRemark = 1;
constexpr uint8_t kAttrString = 2;
constexpr uint8_t kAttrNumber = 4;
constexpr uint8_t kAttrKeyword1 = 8;
constexpr uint8_t kAttrKeyword2 = 16;
constexpr uint8_t kAttrStyle1 = 32;
constexpr uint8_t kAttrStyle2 = 64;

// Keyword styles.
constexpr uint8_t kStyleNormal = 0;
constexpr uint8_t kStyleBold = 1;
constexpr uint8_t kStyleItalic = 2;

struct TAttrComplect {
  int32_t background = 0, text = 0, keyword1 = 0, keyword2 = 0, selection = 0;
  int32_t remark = 0, string = 0, number = 0;
  int32_t fontSize = 10;
  uint8_t style1 = kStyleBold, style2 = kStyleBold;
};
TAttrComplect DefaultAttrComplect();

struct TEditorMode {
  int32_t fileType = 0;
  std::vector<std::string> keywords1, keywords2;  // trimmed, upper case, at most 12
};
// The keyword lists of an editor file type (the word tables and the function list
// must be loaded).
TEditorMode MakeEditorMode(int32_t fileType);
// The editor types that open: 1, 2, 4, 11, 12 and 35.
bool IsEditorType(int32_t fileType);
// Colour set (1..5) a file of this type is drawn with; 0 for "the current set".
int32_t DrawingSetOfType(int32_t fileType);
// The set the colour commands change and the state keeps, by editor type.
int32_t CurrentSetOfEditor(int32_t editorType);

struct TextPlace {
  int32_t line = 0;
  int32_t column = 0;
  friend bool operator==(const TextPlace&, const TextPlace&) = default;
};

// What an undo or a redo puts back: the text with its caret, selection and view, and the
// name of the step it takes back.
struct TextEditStep {
  std::unique_ptr<SmallTextBufObj> text;
  int32_t caretLine = 0, caretColumn = 0, topLine = 0, leftColumn = 0;
  std::array<int32_t, 4> selection{};
  std::string name;
};

struct TCFile {
  std::string name;
  int32_t caretLine = 0, caretColumn = 0;
  int32_t topLine = 0, leftColumn = 0, bottomLine = 0, rightColumn = 0;
  int32_t selStartLine = 0, selStartColumn = 0, selEndLine = 0, selEndColumn = 0;
  SmallTextBufObj text;
  // How the file's bytes map to the text, and why it cannot be saved over itself.
  platform::TextFileForm form;
  std::string readOnlyReason;
  // The last step, to take back and to put forward again.
  platform::UndoHistory<TextEditStep> history;
  uint8_t colouring = 1;
  uint8_t modifiedMark = 0;
  int32_t fileType = 2;
  TEditorMode mode;
  int32_t colourSet = 1;
  int32_t debugLine = -1;
  uint8_t running = 0;
  uint8_t debugMargin = 0;
  std::string parameters;
  // What the last search left selected, so that the next one moves past it.
  platform::SearchMark searchMark;

  bool HasSelection() const;
  TextPlace SelectionStart() const { return {selStartLine, selStartColumn}; }
  TextPlace SelectionEnd() const { return {selEndLine, selEndColumn}; }
  void ClearSelection() { selStartLine = selStartColumn = selEndLine = selEndColumn = 0; }
  // The earlier of the two places becomes the start.
  void SetSelection(TextPlace a, TextPlace b);
};

// ---- files ----

// Loads the file as the editor holds it: a missing file gives an empty text (new files
// start so); a file that would not save back to the same bytes opens read-only with a
// message.
void LoadEditorText(TCFile& f, std::string_view name);
// Writes the text atomically in the file's form; false with the error pending when the
// text is read-only under this name or cannot be written.
bool SaveEditorText(TCFile& f, std::string_view name);
// "Noname_<n>.<ext>" for the first n not among `openNames` (compared upper-cased).
std::string MakeNonameFileName(int32_t fileType, const std::vector<std::string>& openNames);

// ---- edits (each takes its undo point itself where a key or command does) ----

void TakeUndoPoint(TCFile& f, std::string_view name);
void UndoEdit(TCFile& f);
// Puts forward again what the last undo took back, until the next edit.
void RedoEdit(TCFile& f);
std::string LineOf(TCFile& f, int32_t line);
int32_t LineLength(TCFile& f, int32_t line);
void DeleteSelection(TCFile& f);
// A character, or Enter ('\r') as a line break with indentation.
void TypeChar(TCFile& f, char c);
void DeleteChar(TCFile& f, bool backwards);
void AlignToWordAbove(TCFile& f, bool indentOnly);
void DeleteRestOfLine(TCFile& f);
void DeleteCaretLine(TCFile& f);
void SelectToEnd(TCFile& f);
std::string SelectedText(TCFile& f);
// Inserts at the caret (after deleting the selection); the text becomes the selection.
void PasteText(TCFile& f, std::string_view text);
void TransformSelection(TCFile& f, char code);

// Caret moves by key; `page` is the number of visible lines.
enum class CaretMove { Left, Right, Up, Down, Home, End, PageUp, PageDown, TextStart, TextEnd };
struct SelectionAnchor {
  TextPlace anchor;
  TextPlace lastDrag{-1, -1};
};
void MoveCaret(TCFile& f, CaretMove move, bool shift, int32_t page, SelectionAnchor& a);

// ---- search ----

struct SearchRecord {
  std::string search, replacement;
  uint8_t caseSensitive = 0;
  uint8_t replaceMode = 0;
};
// One search (or replacement) from the caret, or all of them; the message at the end
// goes to the message window. Returns the number of matches.
int32_t RunSearch(TCFile& f, SearchRecord& r, bool all);

// ---- colouring ----

// Attributes of one line (index 0 is column 1); `state` enters as the scan state at the
// line's start and leaves as the state at the next line's start.
std::vector<uint8_t> LineAttributes(std::string_view line, const TEditorMode& mode, CommentState& state);
// The scan state at the start of `line`.
CommentState CommentStateAt(TCFile& f, int32_t line);
bool IsEditorWordChar(char c);
// The word around a column of a line (letters, digits, ".", "_" and 192-255).
std::string WordAt(std::string_view line, int32_t column);

// ---- saved state ----

struct EditorWindowBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t state = 2;  // 2 normal, 1 minimized, 3 maximized
};
struct EditorState {
  std::vector<std::unique_ptr<TCFile>> files;  // loaded from their names
  int32_t current = 1;
  std::string mainProgram;
  bool haveBounds = false;
  EditorWindowBounds bounds;
  TAttrComplect colours;
};
// The group (A..D as 0..3) of an editor type; -1 for none.
int32_t StateGroupOfType(int32_t editorType);
HardStack& StateGroup(int32_t group);
void FreeStateGroups();
// Reads the state file into the groups (a file that does not read leaves them).
void ReadStateFile();
void WriteStateFile();
// Fills / reads the group of the editor type; restoring loads the named files.
void StoreEditorState(int32_t editorType, const std::vector<TCFile*>& files, int32_t current,
                      std::string_view mainProgram, const EditorWindowBounds& bounds, const TAttrComplect& colours);
EditorState RestoreEditorState(int32_t editorType, const TAttrComplect& colours);

}  // namespace kv
