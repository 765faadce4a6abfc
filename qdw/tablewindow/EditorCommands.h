#pragma once
// What the editor's keys and menu words do to the current file, without a window:
// cursor moves and selection, typing with indentation, deleting, pasting, the one-step
// undo, block transforms and search and replace. The window runs these, shows their
// messages and repaints what changed.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/tablewindow/EditorFiles.h"

namespace qdw {

// The editor's search settings, kept in the saved state.
struct SearchTextSettings {
  std::string searchText;
  std::string replaceText;
  bool caseSensitive = false;
  bool replace = false;
};
SearchTextSettings GetEditorSearchSettings();
void SetEditorSearchSettings(const SearchTextSettings& s);

// The editor words 1..43 by number (upper case).
std::string EditorWordOfNumber(int n);

enum class EditorKey { PageUp, PageDown, End, Home, Left, Up, Right, Down };
constexpr int kShiftKey = 1, kCtrlKey = 4;

// Selection being made by keys or the mouse.
struct EditorSelection {
  int32_t anchorLine = 0, anchorColumn = 0;
  int32_t movingLine = 0, movingColumn = 0;
  bool extend = false;
};

void UpdateFileGeometry(const EditorSession& s, TCFile& f);
// Limits top and left; false when neither changed.
bool ScrollEditorView(const EditorSession& s, TCFile& f, int32_t top, int32_t left);
bool ScrollEditorCursorIntoView(const EditorSession& s, TCFile& f);
void MoveCursorByKey(const EditorSession& s, TCFile& f, EditorSelection& sel, EditorKey key, int shiftState);

void SetEditorBlockStart(TCFile& f, int32_t line, int32_t column);
void SetEditorBlockEnd(TCFile& f, int32_t line, int32_t column);
void ClearEditorBlock(TCFile& f);
void SelectWholeText(TCFile& f);
// The block as anchor and moving end put in order.
void SetBlockFromSelection(TCFile& f, const EditorSelection& sel);

void TakeUndoCopy(TCFile& f, std::string_view label);
void DropUndoCopy(TCFile& f);
void UndoLastChange(const EditorSession& s, TCFile& f);
// Does again what the last undo took back, until the next change.
void RedoLastChange(const EditorSession& s, TCFile& f);

void TypeCharacter(const EditorSession& s, TCFile& f, char ch);
void DeleteCharacter(const EditorSession& s, TCFile& f, bool backward);
void DeleteBlockAtCursor(const EditorSession& s, TCFile& f);
void DeleteRestOfLine(const EditorSession& s, TCFile& f);
void DeleteLine(const EditorSession& s, TCFile& f);
// indent: align a new line with the one above; otherwise the tab key's stops.
void InsertTab(const EditorSession& s, TCFile& f, bool indent);
std::string CopyBlockText(TCFile& f);
// Clipboard text, line ends made CR LF, pasted at the cursor; the block covers it.
void PasteText(const EditorSession& s, TCFile& f, std::string_view text);
void TransformBlock(TCFile& f, char code, std::string_view undoLabel);

// One search step (all = false) or all of them. The result is the information text to
// show; empty when nothing needs saying.
std::string RunSearchStep(const EditorSession& s, TCFile& f, bool all);

}  // namespace qdw
