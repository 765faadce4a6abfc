/*
 * Carries out the editor's commands on one open file: moving the cursor and view, marking a block,
 * typing, deleting, pasting, searching, undo and redo. A command scrolls the cursor into view,
 * changes the text through the EditBuf functions at the cursor or block, then puts cursor and
 * block where the changed text needs them. Lines and columns count from 0, and bottomLine and
 * rightColumn lie one past the visible area. The text's undo log points into the newest record of
 * the file's history, so a command that takes no record of its own adds its changes to the record
 * already attached.
 */
#include "qdw/tablewindow/EditorCommands.h"

#include <algorithm>
#include <cstring>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

namespace {

// The highest column for the cursor and for the view's left edge. The cursor may stand past the
// end of its line, up to this column.
constexpr int32_t kLastColumn = 255;

// Reads a text stored as one length byte followed by that many bytes, so it can hold 0 to 255
// bytes.
std::string TextAt(const uint8_t* p) {
  const size_t n = p[0];
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// Cuts the text at 255 bytes, the most the length byte can count. Bytes of a longer earlier text
// stay behind the new one, but TextAt stops at the length.
void SetTextAt(uint8_t* p, std::string_view t) {
  const size_t n = std::min<size_t>(t.size(), 255);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, t.data(), n);
}

int32_t LineLength(const TCFile& f, int32_t line) { return EditBufLineLength(f.text, line); }

// Never below 0, even for a line count of 0, because callers use it as the upper bound of
// std::clamp, which needs it not to be under the lower one.
int32_t LastLine(const TCFile& f) { return std::max(f.text.lineCount - 1, 0); }

}  // namespace

// The saved block holds the search text at 0, the replacement at 256 and the two flags at 512 and
// 513. SetEditorSearchSettings writes the same layout, so both must change together.
SearchTextSettings GetEditorSearchSettings() {
  const auto& raw = SavedState.editorSearch;
  return {TextAt(raw.data()), TextAt(raw.data() + 256), raw[512] != 0, raw[513] != 0};
}

void SetEditorSearchSettings(const SearchTextSettings& s) {
  auto& raw = SavedState.editorSearch;
  SetTextAt(raw.data(), s.searchText);
  SetTextAt(raw.data() + 256, s.replaceText);
  raw[512] = s.caseSensitive ? 1 : 0;
  raw[513] = s.replace ? 1 : 0;
}

std::string EditorWordOfNumber(int n) {
  std::string w;
  GetTableWord(3, n, w);
  return UpcaseCyrText(TrimBlanks(w));
}

// ---- View position -------------------------------------------------------------------

void UpdateFileGeometry(const EditorSession& s, TCFile& f) {
  f.bottomLine = f.topLine + s.visibleRows;
  f.rightColumn = f.leftColumn + s.visibleColumns;
}

// Returns true only when the view moved. When the clamped position equals the present one,
// bottomLine and rightColumn are not recomputed, so after a change of window size
// UpdateFileGeometry has to be called separately.
bool ScrollEditorView(const EditorSession& s, TCFile& f, int32_t top, int32_t left) {
  top = std::clamp(top, 0, LastLine(f));
  left = std::clamp(left, 0, kLastColumn);
  if (top == f.topLine && left == f.leftColumn) return false;
  f.topLine = top;
  f.leftColumn = left;
  UpdateFileGeometry(s, f);
  return true;
}

bool ScrollEditorCursorIntoView(const EditorSession& s, TCFile& f) {
  UpdateFileGeometry(s, f);
  const bool outside = f.cursorLine < f.topLine || f.cursorLine >= f.bottomLine || f.cursorColumn < f.leftColumn ||
                       f.cursorColumn >= f.rightColumn;
  if (!outside) return false;
  int32_t top = f.topLine, left = f.leftColumn;
  if (f.cursorLine < f.topLine) top = f.cursorLine;
  else if (f.cursorLine >= f.bottomLine) top = f.cursorLine - s.visibleRows / 2;
  if (f.cursorColumn < f.leftColumn || f.cursorColumn >= f.rightColumn) left = std::max(f.cursorColumn - 10, 0);
  return ScrollEditorView(s, f, top, left);
}

// ---- Block -----------------------------------------------------------------------------

void SetEditorBlockStart(TCFile& f, int32_t line, int32_t column) {
  // The column is cut to the line's length, since the cursor it often comes from may stand past
  // the line's end. The line number is taken as given.
  f.blockStartLine = line;
  f.blockStartColumn = std::clamp(column, 0, LineLength(f, line));
}

void SetEditorBlockEnd(TCFile& f, int32_t line, int32_t column) {
  f.blockEndLine = line;
  f.blockEndColumn = std::clamp(column, 0, LineLength(f, line));
}

void ClearEditorBlock(TCFile& f) { f.blockStartLine = f.blockStartColumn = f.blockEndLine = f.blockEndColumn = 0; }

void SelectWholeText(TCFile& f) {
  SetEditorBlockStart(f, 0, 0);
  SetEditorBlockEnd(f, LastLine(f), LineLength(f, LastLine(f)));
}

void SetBlockFromSelection(TCFile& f, const EditorSelection& sel) {
  const bool anchorFirst = sel.anchorLine < sel.movingLine ||
                           (sel.anchorLine == sel.movingLine && sel.anchorColumn <= sel.movingColumn);
  if (anchorFirst) {
    SetEditorBlockStart(f, sel.anchorLine, sel.anchorColumn);
    SetEditorBlockEnd(f, sel.movingLine, sel.movingColumn);
  } else {
    SetEditorBlockStart(f, sel.movingLine, sel.movingColumn);
    SetEditorBlockEnd(f, sel.anchorLine, sel.anchorColumn);
  }
}

// ---- Cursor keys ---------------------------------------------------------------------

void MoveCursorByKey(const EditorSession& s, TCFile& f, EditorSelection& sel, EditorKey key, int shiftState) {
  ScrollEditorCursorIntoView(s, f);
  const bool shift = shiftState == kShiftKey;
  const bool ctrl = shiftState == kCtrlKey;
  // The flag is valid only within one call; it is cleared here and again at the end.
  sel.extend = false;
  auto startHere = [&] {
    sel.anchorLine = sel.movingLine = f.cursorLine;
    sel.anchorColumn = sel.movingColumn = f.cursorColumn;
    SetEditorBlockStart(f, f.cursorLine, f.cursorColumn);
    sel.extend = true;
  };
  // A block can be extended only from one of its ends. With the cursor elsewhere, Shift starts a
  // new block at the cursor; without Shift the old block is dropped in either case.
  if (HasBlock(f)) {
    const bool atStart = f.cursorLine == f.blockStartLine && f.cursorColumn == f.blockStartColumn;
    const bool atEnd = f.cursorLine == f.blockEndLine && f.cursorColumn == f.blockEndColumn;
    if (!atStart && !atEnd) {
      ClearEditorBlock(f);
      if (shift) startHere();
    } else if (shift) {
      // The end under the cursor moves; the other one stays.
      sel.movingLine = f.cursorLine;
      sel.movingColumn = f.cursorColumn;
      sel.anchorLine = atStart ? f.blockEndLine : f.blockStartLine;
      sel.anchorColumn = atStart ? f.blockEndColumn : f.blockStartColumn;
      sel.extend = true;
    } else {
      ClearEditorBlock(f);
    }
  } else if (shift) {
    startHere();
  }
  // At least one row, so the page keys still move in a window too low to show a line.
  const int32_t rows = std::max(s.visibleRows, 1);
  int32_t top = f.topLine, left = f.leftColumn;
  switch (key) {
    case EditorKey::Up:
      if (f.cursorLine > 0) --f.cursorLine;
      if (f.cursorLine < f.topLine) top = f.topLine - 1;
      break;
    case EditorKey::Down:
      if (f.cursorLine < f.text.lineCount - 1) ++f.cursorLine;
      if (f.cursorLine >= f.bottomLine && f.topLine < f.text.lineCount - 1) top = f.topLine + 1;
      break;
    case EditorKey::Right:
      if (f.cursorColumn < kLastColumn) ++f.cursorColumn;
      // Sideways the view moves in steps of 10 columns, while Up and Down move it by one line.
      if (f.cursorColumn >= f.rightColumn && f.leftColumn < kLastColumn) left = f.leftColumn + 10;
      break;
    case EditorKey::Left:
      if (f.cursorColumn > 0) --f.cursorColumn;
      if (f.cursorColumn < f.leftColumn && f.leftColumn > 0) left = std::max(f.leftColumn - 10, 0);
      break;
    case EditorKey::Home:
      f.cursorColumn = 0;
      left = 0;
      break;
    case EditorKey::End:
      f.cursorColumn = std::min(LineLength(f, f.cursorLine), kLastColumn);
      // Makes the cursor's column the last visible one: column 100 with 80 visible columns gives
      // left 21, so columns 21 to 100 show.
      if (f.cursorColumn > f.rightColumn) left = f.cursorColumn - s.visibleColumns + 1;
      else if (f.cursorColumn <= f.leftColumn) left = std::max(f.cursorColumn - 10, 0);
      break;
    case EditorKey::PageDown:
      if (ctrl) {
        f.cursorLine = LastLine(f);
        if (f.bottomLine < f.cursorLine) top = f.text.lineCount - 2 * rows;
      } else {
        f.cursorLine = std::min(f.cursorLine + rows, LastLine(f));
        // The view moves by as many lines as the cursor, which keeps the cursor on its screen row
        // until the end of the text is reached.
        if (f.topLine < f.text.lineCount - 1) top = std::min(f.topLine + rows, LastLine(f));
      }
      break;
    case EditorKey::PageUp:
      if (ctrl) {
        f.cursorLine = 0;
        top = 0;
      } else {
        f.cursorLine = std::max(f.cursorLine - rows, 0);
        if (f.topLine > 0) top = std::max(f.topLine - rows, 0);
      }
      break;
  }
  // The key's own scroll comes first, with its limits applied there; the second call moves the
  // view again only if the cursor is still outside it.
  ScrollEditorView(s, f, top, left);
  ScrollEditorCursorIntoView(s, f);
  if (sel.extend) {
    sel.movingLine = f.cursorLine;
    // The selection stops at the line's end even when the cursor stands beyond it. The cut is made
    // before SetBlockFromSelection compares the ends, so their order is judged by real text
    // positions.
    sel.movingColumn = std::min(f.cursorColumn, LineLength(f, f.cursorLine));
    SetBlockFromSelection(f, sel);
  }
  sel.extend = false;
}

// ---- Undo --------------------------------------------------------------------------------

namespace {

// Records cursor, block and view only; the steps start empty and the revision is left for
// UndoLastChange to set.
EditorUndo ViewOf(const TCFile& f, std::string label) {
  EditorUndo u;
  u.label = std::move(label);
  u.cursorLine = f.cursorLine;
  u.cursorColumn = f.cursorColumn;
  u.blockStartLine = f.blockStartLine;
  u.blockEndLine = f.blockEndLine;
  u.blockStartColumn = f.blockStartColumn;
  u.blockEndColumn = f.blockEndColumn;
  u.topLine = f.topLine;
  u.leftColumn = f.leftColumn;
  return u;
}

// Does not set bottomLine and rightColumn, so callers follow it with UpdateFileGeometry.
void PutView(TCFile& f, const EditorUndo& u) {
  f.cursorLine = u.cursorLine;
  f.cursorColumn = u.cursorColumn;
  f.blockStartLine = u.blockStartLine;
  f.blockEndLine = u.blockEndLine;
  f.blockStartColumn = u.blockStartColumn;
  f.blockEndColumn = u.blockEndColumn;
  f.topLine = u.topLine;
  f.leftColumn = u.leftColumn;
}

}  // namespace

// Has to run before the change it covers. The log is detached while the history changes, because
// it points into one of the history's records, then attached to the new record, which collects
// primitives until the log is moved or detached.
void TakeUndoCopy(TCFile& f, std::string_view label) {
  f.text.undoLog = nullptr;
  f.history.Take(ViewOf(f, std::string(label)));
  f.text.undoLog = &f.history.Before()->steps;
}

// Detaches the log before the records it points into are cleared; later changes are not logged
// until a new record is taken.
void DropUndoCopy(TCFile& f) {
  f.text.undoLog = nullptr;
  f.history.Clear();
}

void UndoLastChange(const EditorSession& s, TCFile& f) {
  EditorUndo* before = f.history.Before();
  if (!before) return;
  f.text.undoLog = nullptr;
  // The view as it is now and the step's primitives wait for a redo.
  EditorUndo now = ViewOf(f, before->label);
  // The steps are moved rather than copied, so the old record has none left and they are replayed
  // from the redo record below.
  now.steps = std::move(before->steps);
  f.history.Undo(now);
  EditorUndo& redo = *f.history.After();
  EditBufUndoSteps(f.text, redo.steps);
  // Stamped after the replay, because the replay itself raises the revision. If the replay ends at
  // revision 40 and an unrecorded change makes it 41, RedoLastChange sees the difference and drops
  // the redo. The log stays detached here, so such a change is not recorded.
  redo.revision = f.text.revision;
  PutView(f, now);
  UpdateFileGeometry(s, f);
}

void RedoLastChange(const EditorSession& s, TCFile& f) {
  EditorUndo* after = f.history.After();
  if (!after) return;
  // A change since the undo that kept no record of its own moved the text under the step.
  if (after->revision != f.text.revision) return f.history.DropRedo();
  f.text.undoLog = nullptr;
  EditorUndo now = ViewOf(f, after->label);
  now.steps = std::move(after->steps);
  f.history.Redo(now);
  EditorUndo& undo = *f.history.Before();
  EditBufRedoSteps(f.text, undo.steps);
  PutView(f, now);
  // As after the step itself, changes that take no record of their own join it.
  f.text.undoLog = &undo.steps;
  UpdateFileGeometry(s, f);
}

// ---- Typing and deleting --------------------------------------------------------------

void DeleteBlockAtCursor(const EditorSession& s, TCFile& f) {
  if (!HasBlock(f)) return;
  EditBufDeleteBlock(f.text, f.blockStartLine, f.blockStartColumn, f.blockEndLine, f.blockEndColumn);
  // The removal was refused, so cursor and block must stay as they are.
  if (f.text.readOnly) return;
  f.cursorLine = f.blockStartLine;
  f.cursorColumn = f.blockStartColumn;
  int32_t top = f.topLine, left = f.leftColumn;
  // The cursor goes to the block's start, so the view only ever needs to move up or left here.
  if (f.cursorLine < f.topLine) top = f.cursorLine;
  if (f.cursorColumn < f.leftColumn) left = f.cursorColumn;
  ScrollEditorView(s, f, top, left);
  ClearEditorBlock(f);
}

void TypeCharacter(const EditorSession& s, TCFile& f, char ch) {
  ScrollEditorCursorIntoView(s, f);
  TakeUndoCopy(f, "type");
  DeleteBlockAtCursor(s, f);
  // Enter is stored as CR LF and then takes over the indentation of the line above. If the
  // insertion fails, the cursor stays where it was.
  if (ch == '\r') {
    if (EditBufInsertText(f.text, "\r\n", f.cursorLine, f.cursorColumn)) {
      ++f.cursorLine;
      f.cursorColumn = 0;
      InsertTab(s, f, true);
    }
  } else if (EditBufInsertText(f.text, std::string(1, ch), f.cursorLine, f.cursorColumn)) {
    f.cursorColumn = std::min(f.cursorColumn + 1, kLastColumn);
  }
  ScrollEditorCursorIntoView(s, f);
}

// Takes no undo record itself; its changes go to the attached log, if there is one.
void DeleteCharacter(const EditorSession& s, TCFile& f, bool backward) {
  ScrollEditorCursorIntoView(s, f);
  if (HasBlock(f)) {
    DeleteBlockAtCursor(s, f);
    return;
  }
  if (!backward) {
    EditBufDeleteChar(f.text, f.cursorLine, f.cursorColumn);
  } else if (f.cursorColumn > 0) {
    // Past the line's end there is nothing to delete; the cursor only moves back.
    if (f.cursorColumn <= LineLength(f, f.cursorLine)) EditBufDeleteChar(f.text, f.cursorLine, f.cursorColumn - 1);
    if (!f.text.readOnly) --f.cursorColumn;
  } else if (f.cursorLine > 0 && !f.text.readOnly) {
    // Backspace in column 0 joins the line to the one above. The cursor is placed before the join,
    // while the upper line still has its old length: with "abc" above "de" it stops at column 3 of
    // "abcde". Deleting at that length removes the line end.
    --f.cursorLine;
    f.cursorColumn = std::min(LineLength(f, f.cursorLine), kLastColumn);
    EditBufDeleteChar(f.text, f.cursorLine, LineLength(f, f.cursorLine));
  }
  ScrollEditorCursorIntoView(s, f);
}

void DeleteRestOfLine(const EditorSession& s, TCFile& f) {
  TakeUndoCopy(f, "rest line");
  ScrollEditorCursorIntoView(s, f);
  ClearEditorBlock(f);
  // At or past the line's end there is nothing to remove, and the line break is kept, so the lines
  // are not joined.
  if (f.cursorColumn >= LineLength(f, f.cursorLine)) return;
  SetEditorBlockStart(f, f.cursorLine, f.cursorColumn);
  SetEditorBlockEnd(f, f.cursorLine, LineLength(f, f.cursorLine));
  DeleteBlockAtCursor(s, f);
}

void DeleteLine(const EditorSession& s, TCFile& f) {
  TakeUndoCopy(f, "delete line");
  ScrollEditorCursorIntoView(s, f);
  ClearEditorBlock(f);
  const int32_t line = f.cursorLine;
  // A line is removed together with its line break, which leaves the cursor on the line that
  // followed. The last line has no break after it, so only its contents go and an empty line
  // remains.
  if (line + 1 < f.text.lineCount) {
    EditBufDeleteBlock(f.text, line, 0, line + 1, 0);
  } else {
    EditBufDeleteBlock(f.text, line, 0, line, LineLength(f, line));
  }
  f.cursorColumn = 0;
  f.cursorLine = std::min(f.cursorLine, LastLine(f));
}

// Takes the next stop from the lines above. A plain tab looks upward until a line gives one: past
// the word at the cursor's column, then past the blanks. With "ab  cd" above and the cursor at 0,
// p ends at 5 and the target is column 4, under the "c". With indent only the line directly above
// counts, and only its blanks.
void InsertTab(const EditorSession& s, TCFile& f, bool indent) {
  ScrollEditorCursorIntoView(s, f);
  const int32_t c = f.cursorColumn;
  int32_t target = -1;
  for (int32_t l = f.cursorLine - 1; l >= 0; --l) {
    const std::string whole = EditBufLine(f.text, l);
    const std::string rest = whole.size() > static_cast<size_t>(c) ? whole.substr(static_cast<size_t>(c)) : "";
    const size_t n = rest.size();
    size_t p = 1;  // 1-based, as the stops are counted
    if (!indent)
      while (p < n && rest[p - 1] != ' ') ++p;
    while (p < n && rest[p - 1] == ' ') ++p;
    if (p > 1) {
      target = c + static_cast<int32_t>(p) - 1;
      // The loop stops at the last byte even if that is a blank. For a line of four blanks p ends
      // at 4 and the target at 3, so one is added to reach the full indentation of 4.
      if (indent && rest.find_first_not_of(' ', p - 1) == std::string::npos) ++target;
      break;
    }
    if (indent) break;
  }
  // Covers both no stop found, where target is still -1, and a stop that would not move the cursor
  // forward.
  if (target <= c) return;
  target = std::min(target, kLastColumn);
  // After Enter the indentation belongs to the same undo step as the line break.
  if (!indent) TakeUndoCopy(f, "tab");
  // Blanks are inserted only when there is text to push right. At or past the line's end just the
  // cursor moves, so the tab writes no trailing blanks.
  if (c < LineLength(f, f.cursorLine) &&
      !EditBufInsertText(f.text, std::string(static_cast<size_t>(target - c), ' '), f.cursorLine, c))
    return;
  f.cursorColumn = target;
  ScrollEditorCursorIntoView(s, f);
}

std::string CopyBlockText(TCFile& f) {
  if (!HasBlock(f)) return {};
  return EditBufCopyBlock(f.text, f.blockStartLine, f.blockStartColumn, f.blockEndLine, f.blockEndColumn);
}

// Takes no undo record itself. A present block is replaced, and afterwards the block covers the
// pasted text while the cursor stays at its start.
void PasteText(const EditorSession& s, TCFile& f, std::string_view text) {
  ScrollEditorCursorIntoView(s, f);
  DeleteBlockAtCursor(s, f);
  // Text from other programs may end lines with LF alone; the editor's lines end in CR LF.
  std::string t;
  t.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    // A lone LF or a lone CR becomes CR LF, an existing CR LF pair passes through byte by byte,
    // and zero bytes are dropped.
    if (ch == '\n' && (i == 0 || text[i - 1] != '\r')) t += "\r\n";
    else if (ch == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) t += "\r\n";
    else if (ch != '\0') t += ch;
  }
  int32_t endLine = 0, endColumn = 0;
  const int32_t line = f.cursorLine, column = f.cursorColumn;
  if (!EditBufPasteText(f.text, t, line, column, endLine, endColumn)) return;
  SetEditorBlockStart(f, line, column);
  SetEditorBlockEnd(f, endLine, endColumn);
}

void TransformBlock(TCFile& f, char code, std::string_view undoLabel) {
  if (!HasBlock(f)) return;
  TakeUndoCopy(f, undoLabel);
  EditBufTransformBlock(f.text, f.blockStartLine, f.blockStartColumn, f.blockEndLine, f.blockEndColumn, code);
  // A transform may shorten lines under the block's ends.
  SetEditorBlockStart(f, f.blockStartLine, f.blockStartColumn);
  SetEditorBlockEnd(f, f.blockEndLine, f.blockEndColumn);
}

// ---- Search and replace ----------------------------------------------------------------

std::string RunSearchStep(const EditorSession& s, TCFile& f, bool all) {
  const SearchTextSettings set = GetEditorSearchSettings();
  TakeUndoCopy(f, TrimBlanks(CaptionText(272)));
  const std::string pattern = set.caseSensitive ? set.searchText : UpcaseCyrText(set.searchText);
  // "All" is the whole text; one search starts at the caret. The finder takes the column
  // to start from and gives the match's column counted from 1.
  int32_t line = 0, position = 0;
  if (!all) {
    line = f.cursorLine;
    // The block limits the start column only if it lies wholly on the caret's line; otherwise 0
    // and 0 are passed.
    const bool oneLine = HasBlock(f) && f.blockStartLine == line && f.blockEndLine == line;
    position = platform::SearchStartColumn(f.searchMark, line, oneLine ? f.blockStartColumn : 0,
                                           oneLine ? f.blockEndColumn : 0, f.cursorColumn, set.replace);
  }
  int32_t count = 0;
  while (!pattern.empty()) {
    int32_t found = position;
    if (!EditBufFindText(f.text, pattern, set.caseSensitive, line, found)) break;
    // The match column counts from 1 but serves as a start column counted from 0, so the next
    // search begins one byte after the match's start. A match at column 4 gives 5, and overlapping
    // matches are counted separately.
    position = found;
    if (all) ++count;
    if (!all || set.replace) {
      f.cursorLine = line;
      f.cursorColumn = std::min(found - 1, kLastColumn);
      position = found - 1;
      // Marks the match as the block, which is what DeleteBlockAtCursor removes below when
      // replacing.
      SetEditorBlockStart(f, line, found - 1);
      SetEditorBlockEnd(f, line, found - 1 + static_cast<int32_t>(pattern.size()));
      f.searchMark = {line, f.blockStartColumn, f.blockEndColumn, false};
    }
    if (!all) {
      count = 1;
      ScrollEditorCursorIntoView(s, f);
    }
    if (set.replace) {
      DeleteBlockAtCursor(s, f);
      int32_t endLine = 0, endColumn = 0;
      if (!EditBufPasteText(f.text, set.replaceText, f.cursorLine, f.cursorColumn, endLine, endColumn)) break;
      SetEditorBlockStart(f, f.cursorLine, f.cursorColumn);
      SetEditorBlockEnd(f, endLine, endColumn);
      // The last field is true when the mark covers a replacement just inserted and false when it
      // covers a match; SearchStartColumn receives it for the next single search.
      f.searchMark = {f.cursorLine, f.blockStartColumn, f.blockEndColumn, true};
      // Going on after the inserted text: a replacement holding the search text is
      // not found again.
      line = endLine;
      position = endColumn;
    }
    if (!all) break;
  }
  if (count == 0) return ReadMessageText(68) + " \"" + set.searchText + "\"";
  if (all) return TrimBlanks(CaptionText(2)) + " " + std::to_string(count) + " \"" + set.searchText + "\"";
  return {};
}

}  // namespace qdw
