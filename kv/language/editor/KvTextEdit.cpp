/*
 * Edits a text held in a TCFile: a text buffer together with its caret, selection, scroll place
 * and undo history. Lines and columns count from 0, and the caret may stand to the right of a
 * line's last character, which several edits have to reckon with. Typing, indenting, transforming
 * and searching take an undo point before they change the text; the deletions and the paste take
 * none and leave that to their caller. The colouring works line by line and carries the comment
 * state from one line to the next.
 */
#include "kv/language/editor/KvTextEdit.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/language/elements/FunctionList.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

namespace {

constexpr int kErrTextTooLong = 36;

// Percent to a byte, rounded to the nearest: 75 gives 191.25 and so 191. A half goes to the even
// number in the default rounding mode, so 30 gives 76.5 and so 76.
int32_t PercentColour(int r, int g, int b) {
  auto channel = [](int p) { return static_cast<uint8_t>(std::nearbyint(p * 255.0 / 100.0)); };
  return ComposeColor(0, channel(r), channel(g), channel(b));
}

// Words of a table are numbered from 1. They are stored in upper case because LineAttributes
// compares them with an upper-cased line; empty places are left out.
void AddWords(std::vector<std::string>& list, int table, int count) {
  for (int n = 1; n <= count; ++n) {
    const std::string w = TextToUpper(TrimText(GetCommandWord(table, n)));
    if (!w.empty()) list.push_back(w.substr(0, kWordMaxLength));
  }
}

// Takes the names from the front of the current function list, up to its fixed count, and none
// when there is no list. The names go in as they are stored, so LineAttributes finds them only
// when that is in upper case.
void AddFunctionNames(std::vector<std::string>& list) {
  const FuncListType* functions = CurrentFunctionList();
  if (!functions) return;
  for (int32_t k = 0; k < std::min(functions->fixedCount, functions->count()); ++k)
    list.push_back(functions->entries[static_cast<size_t>(k)]->name.substr(0, kWordMaxLength));
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

}  // namespace

TAttrComplect DefaultAttrComplect() {
  TAttrComplect a;
  a.background = PercentColour(0, 0, 0);
  a.text = PercentColour(100, 100, 100);
  a.keyword1 = PercentColour(100, 100, 75);
  a.keyword2 = a.text;
  a.selection = PercentColour(30, 30, 70);
  a.remark = ComposeColor(0, 192, 192, 192);
  a.string = ComposeColor(0, 255, 255, 160);
  a.number = ComposeColor(0, 160, 255, 160);
  return a;
}

// A type without a case here gets two empty word lists, so its text is coloured for remarks,
// strings and numbers but not for words.
TEditorMode MakeEditorMode(int32_t fileType) {
  TEditorMode m;
  m.fileType = fileType;
  switch (fileType) {
    case 1:
      AddWords(m.keywords1, kCompWords, kCompWordCount);
      AddWords(m.keywords1, kBaseWords, kBaseWordCount);
      AddFunctionNames(m.keywords2);
      break;
    case 4:
      m.keywords1 = {"MENU", "\xcc\xc5\xcd\xde", "ALT", "SHIFT", "CTRL"};
      AddWords(m.keywords1, kEditWords, kEditWordCount);
      AddWords(m.keywords2, kGlobalWords, kGlobalWordCount);
      break;
    case 11:
      AddWords(m.keywords1, kConfWords, kConfWordCount);
      AddWords(m.keywords2, kGlobalWords, kGlobalWordCount);
      break;
    case 12:
      AddWords(m.keywords1, kDialogWords, kDialogWordCount);
      AddWords(m.keywords2, kGlobalWords, kGlobalWordCount);
      break;
    case 35:
      AddWords(m.keywords1, 10, kWordTableSize);
      AddFunctionNames(m.keywords2);
      break;
    default:
      break;
  }
  return m;
}

bool IsEditorType(int32_t t) { return t == 1 || t == 2 || t == 4 || t == 11 || t == 12 || t == 35; }

int32_t DrawingSetOfType(int32_t t) {
  switch (t) {
    case 1:
    case 11: return 2;
    case 4: return 3;
    case 12: return 4;
    case 35: return 5;
    default: return 0;
  }
}

// Agrees with DrawingSetOfType except for the types without a set of their own, which get 1 here
// and 0 there.
int32_t CurrentSetOfEditor(int32_t t) {
  // The configuration editor changes the set its files are drawn with.
  switch (t) {
    case 1:
    case 11: return 2;
    case 4: return 3;
    case 12: return 4;
    case 35: return 5;
    default: return 1;
  }
}

// The end is exclusive, so a selection from 2,5 to 2,5 is none, and a negative start means that
// nothing is selected.
bool TCFile::HasSelection() const {
  return selStartLine >= 0 && selStartColumn >= 0 &&
         (selStartLine < selEndLine || (selStartLine == selEndLine && selStartColumn < selEndColumn));
}

// The two places may come in either order; they are swapped here because HasSelection counts a
// start behind its end as no selection.
void TCFile::SetSelection(TextPlace a, TextPlace b) {
  if (b.line < a.line || (b.line == a.line && b.column < a.column)) std::swap(a, b);
  selStartLine = a.line;
  selStartColumn = a.column;
  selEndLine = b.line;
  selEndColumn = b.column;
}

// ---- files ----

void LoadEditorText(TCFile& f, std::string_view name) {
  // The old text and its reason go first, so a name that is empty, missing or unreadable leaves an
  // empty, unmodified text. A missing file is no error.
  f.form = {};
  f.readOnlyReason.clear();
  SetTextBufText(f.text, {});
  f.text.modified = 0;
  const std::string n = TrimText(name);
  if (n.empty() || !platform::FileExists(n)) return;
  std::string raw;
  int64_t size = 0;
  if (platform::FileSizeOf(n, size) != 0 || platform::ReadWholeFile(n, raw, 4 * kTextBufMaxBytes) != 0) {
    // The failure is told by message 34, so the code must not stay behind for a later check.
    IoErrorCode = 0;
    PushErrorNumberText(34, QuotedFileName(n));
    return;
  }
  std::string text;
  // At most four times the buffer's limit was asked for; the comparison with the file's size tells
  // whether the whole file came in.
  const std::string reason = platform::TakeEditableText(raw, size <= static_cast<int64_t>(raw.size()),
                                                        kEditorColumnMax, kTextBufMaxBytes, text, f.form);
  SetTextBufText(f.text, text);
  f.text.modified = 0;
  // The text that was taken is still shown, but the reason kept here stops SaveEditorText from
  // writing it over the file it came from.
  if (!reason.empty()) {
    f.readOnlyReason = QuotedFileName(n) + " " + reason;
    PushErrorNumberText(kErrTextTooLong, f.readOnlyReason);
  }
}

// A text with a read-only reason is refused under its own name, compared without regard to case,
// but may be written under another one. The modified mark is cleared only after the write
// succeeded, so a failed save still counts as unsaved work.
bool SaveEditorText(TCFile& f, std::string_view name) {
  if (!f.readOnlyReason.empty() && TextToUpper(TrimText(name)) == TextToUpper(f.name)) {
    PushErrorNumberText(kErrTextTooLong, f.readOnlyReason);
    return false;
  }
  const int io = platform::WriteFileReplacing(name, platform::SavedTextBytes(f.text.block, f.form));
  if (io != 0) {
    IoErrorCode = io;
    ReportIoError(name);
    return false;
  }
  f.text.modified = 0;
  f.readOnlyReason.clear();
  return true;
}

// Takes the lowest number whose name is not among the open ones, compared without case: with
// numbers 1 and 3 open it gives 2. The disk is not looked at.
std::string MakeNonameFileName(int32_t fileType, const std::vector<std::string>& openNames) {
  const std::string ext = FileTypeExtension(fileType);
  for (int n = 1;; ++n) {
    const std::string name = "Noname_" + std::to_string(n) + "." + ext;
    const std::string upper = TextToUpper(name);
    if (std::none_of(openNames.begin(), openNames.end(),
                     [&](const std::string& o) { return TextToUpper(o) == upper; }))
      return name;
  }
}

// ---- edits ----

namespace {

// A step holds a full copy of the text with the caret, the scroll place and the selection, so
// putting it back needs no replay of edits.
TextEditStep StepOf(const TCFile& f, std::string_view name) {
  TextEditStep s;
  s.text = std::make_unique<SmallTextBufObj>();
  CopyTextBuf(*s.text, f.text);
  s.caretLine = f.caretLine;
  s.caretColumn = f.caretColumn;
  s.topLine = f.topLine;
  s.leftColumn = f.leftColumn;
  s.selection = {f.selStartLine, f.selStartColumn, f.selEndLine, f.selEndColumn};
  s.name = TrimText(name);
  return s;
}

void PutStep(TCFile& f, const TextEditStep& s) {
  // The callback belongs to the live buffer, so it is held across the copy and put back
  // afterwards.
  auto callback = f.text.changeCallback;
  CopyTextBuf(f.text, *s.text);
  f.text.changeCallback = callback;
  // A text put back counts as changed, even when it happens to equal the saved one.
  f.text.modified = 1;
  f.caretLine = s.caretLine;
  f.caretColumn = s.caretColumn;
  f.topLine = s.topLine;
  f.leftColumn = s.leftColumn;
  f.selStartLine = s.selection[0];
  f.selStartColumn = s.selection[1];
  f.selEndLine = s.selection[2];
  f.selEndColumn = s.selection[3];
  // Called last, when the caret and the selection already fit the restored text.
  if (callback) callback(0);
}

}  // namespace

// Must come before the change: the step stores the text as it is at this moment.
void TakeUndoPoint(TCFile& f, std::string_view name) { f.history.Take(StepOf(f, name)); }

void UndoEdit(TCFile& f) {
  const TextEditStep* before = f.history.Before();
  if (!before) return;
  // The text as it is now waits for a redo under the same step's name.
  TextEditStep now = StepOf(f, before->name);
  // The history exchanges the states through this argument: it goes in as the present text and
  // comes out as the one to show, which PutStep then restores.
  f.history.Undo(now);
  PutStep(f, now);
}

void RedoEdit(TCFile& f) {
  const TextEditStep* after = f.history.After();
  if (!after) return;
  TextEditStep now = StepOf(f, after->name);
  f.history.Redo(now);
  PutStep(f, now);
}

// A line outside the text reads as empty, so LineLength gives 0 for it and callers may ask for the
// line after the last. Reading moves the buffer's own reading place, so a caller in the middle of
// a sequential read loses it.
std::string LineOf(TCFile& f, int32_t line) {
  if (line < 0 || line >= f.text.lineCount) return {};
  SkipTextBufLines(f.text, line);
  return ReadTextBufLine(f.text);
}

int32_t LineLength(TCFile& f, int32_t line) { return static_cast<int32_t>(LineOf(f, line).size()); }

// The caret goes to the start of what was removed, since its old place may no longer exist.
void DeleteSelection(TCFile& f) {
  if (!f.HasSelection()) return;
  DeleteTextBufBlock(f.text, f.selStartLine, f.selStartColumn, f.selEndLine, f.selEndColumn);
  f.caretLine = f.selStartLine;
  f.caretColumn = f.selStartColumn;
  f.ClearSelection();
}

void TypeChar(TCFile& f, char c) {
  // Taken before the selection is deleted, so one undo brings back both the replaced text and the
  // state before the character.
  TakeUndoPoint(f, ConfigurationSays("typing", "писане"));
  DeleteSelection(f);
  if (c == '\r') {
    if (!InsertTextBufText(f.text, "\r\n", f.caretLine, f.caretColumn)) return;
    ++f.caretLine;
    f.caretColumn = 0;
    // The new line takes over the indentation of the line above, within the same undo step.
    AlignToWordAbove(f, true);
    return;
  }
  // Counts the gap as well when the caret stands beyond the text: a line of 10 characters with the
  // caret at 20 would become 21 long.
  if (std::max(LineLength(f, f.caretLine), f.caretColumn) + 1 > kEditorColumnMax) {
    PushErrorNumberText(kErrTextTooLong, "(255)");
    return;
  }
  if (InsertTextBufText(f.text, std::string(1, c), f.caretLine, f.caretColumn)) ++f.caretColumn;
}

// Removes the selection if there is one, else one character before or after the caret. At the edge
// of a line it joins two lines, and refuses with an error when the joined line would pass the
// column limit.
void DeleteChar(TCFile& f, bool backwards) {
  if (f.HasSelection()) return DeleteSelection(f);
  if (backwards) {
    if (f.caretColumn > 0) {
      // Beyond the text there is nothing to remove and only the caret steps back: on a line of 5,
      // from column 8 to 7.
      if (f.caretColumn <= LineLength(f, f.caretLine)) DeleteTextBufChar(f.text, f.caretLine, f.caretColumn - 1);
      --f.caretColumn;
    } else if (f.caretLine > 0) {
      // Measured before the join, because this is the seam where the caret must stand: "abc" and
      // "de" become "abcde" with the caret at 3.
      const int32_t end = LineLength(f, f.caretLine - 1);
      if (end + LineLength(f, f.caretLine) > kEditorColumnMax) {
        PushErrorNumberText(kErrTextTooLong, "(255)");
        return;
      }
      --f.caretLine;
      f.caretColumn = end;
      DeleteTextBufChar(f.text, f.caretLine, end);
    }
    return;
  }
  const int32_t length = LineLength(f, f.caretLine);
  // At or beyond the line's end the next line is pulled up to the caret, so the caret's column
  // counts as the length of the left part. On the last line there is nothing to join and no error
  // is due.
  if (f.caretColumn >= length && std::max(length, f.caretColumn) + LineLength(f, f.caretLine + 1) > kEditorColumnMax &&
      f.caretLine + 1 < f.text.lineCount) {
    PushErrorNumberText(kErrTextTooLong, "(255)");
    return;
  }
  DeleteTextBufChar(f.text, f.caretLine, f.caretColumn);
}

// Moves the caret right to a column given by a line above. Normally it goes up until a line has
// text at or after the caret's column, and passes the rest of that word and the spaces behind it:
// from column 0 under "one two" it goes to 4. With indentOnly it looks at the nearest line alone
// and passes just its spaces.
void AlignToWordAbove(TCFile& f, bool indentOnly) {
  const int32_t c = f.caretColumn;
  int32_t target = -1;
  for (int32_t l = f.caretLine - 1; l >= 0 && target < 0; --l) {
    const std::string s = LineOf(f, l);
    const std::string part = c < static_cast<int32_t>(s.size()) ? s.substr(static_cast<size_t>(c)) : std::string();
    size_t i = 0;
    if (!indentOnly)
      while (i < part.size() && part[i] != ' ') ++i;
    while (i < part.size() && part[i] == ' ') ++i;
    if (i > 0) {
      const bool ended = i == part.size();
      // When the line ends before another word, the target is its last character: "one" seen from
      // column 0 gives 2. A line of blanks in indentOnly mode gets the one back below, so four
      // spaces indent by 4, not 3.
      target = c + static_cast<int32_t>(ended ? i - 1 : i);
      if (indentOnly && ended && part.find_first_not_of(' ') == std::string::npos) ++target;
    }
    if (indentOnly) break;
  }
  // Also covers the -1 of a search that found nothing.
  if (target <= c) return;
  // After Enter the indentation is part of the line break's step.
  if (!indentOnly) TakeUndoPoint(f, ConfigurationSays("indent", "отстъп"));
  // Spaces are written only when there is text to push along. At the end of a line the caret moves
  // alone, so an empty line gets no trailing blanks.
  if (c < LineLength(f, f.caretLine)) {
    if (!InsertTextBufText(f.text, std::string(static_cast<size_t>(target - c), ' '), f.caretLine, c)) return;
  }
  f.caretColumn = std::min(target, kEditorColumnMax);
}

void DeleteRestOfLine(TCFile& f) {
  // The larger column keeps the end from falling before the caret. With the caret at 8 on a line
  // of 5 the selection is empty and nothing happens; otherwise the swapped ends would pull the
  // caret back to 5.
  f.SetSelection({f.caretLine, f.caretColumn}, {f.caretLine, std::max(f.caretColumn, LineLength(f, f.caretLine))});
  DeleteSelection(f);
}

void DeleteCaretLine(TCFile& f) {
  // A line with a successor goes together with its break, by selecting up to the start of the next
  // line. The last line is only emptied and stays.
  const bool last = f.caretLine + 1 >= f.text.lineCount;
  f.SetSelection({f.caretLine, 0}, last ? TextPlace{f.caretLine, LineLength(f, f.caretLine)}
                                        : TextPlace{f.caretLine + 1, 0});
  DeleteSelection(f);
}

// Selects the whole text from its first character, wherever the caret is, and leaves the caret
// there.
void SelectToEnd(TCFile& f) {
  const int32_t last = std::max<int32_t>(f.text.lineCount - 1, 0);
  f.SetSelection({0, 0}, {last, LineLength(f, last)});
}

std::string SelectedText(TCFile& f) {
  if (!f.HasSelection()) return {};
  return GetTextBufBlock(f.text, f.selStartLine, f.selStartColumn, f.selEndLine, f.selEndColumn);
}

// The selection goes even when the text to paste is empty, so pasting nothing deletes it. The
// pasted text ends up selected with the caret still at its start.
void PasteText(TCFile& f, std::string_view text) {
  DeleteSelection(f);
  if (text.empty()) return;
  const int32_t before = f.text.length;
  int32_t endLine = 0, endColumn = 0;
  PasteTextBufBlock(f.text, text, f.caretLine, f.caretColumn, endLine, endColumn);
  // An unchanged length means that nothing went in, so there is nothing to select.
  if (f.text.length == before) return;
  f.SetSelection({f.caretLine, f.caretColumn}, {endLine, endColumn});
}

void TransformSelection(TCFile& f, char code) {
  if (!f.HasSelection()) return;
  TakeUndoPoint(f, InterfaceText(19));
  TransformTextBufBlock(f.text, f.selStartLine, f.selStartColumn, f.selEndLine, f.selEndColumn, code);
}

// Before moving, settles what the selection does. With Shift and the caret at one end, the other
// end becomes the anchor: columns 3 to 8 with the caret at 8 and a step left become 3 to 7. A
// selection the caret is not at an end of is dropped, and Shift then starts a new one at the
// caret. Without Shift the selection is dropped in either case.
void MoveCaret(TCFile& f, CaretMove move, bool shift, int32_t page, SelectionAnchor& a) {
  const TextPlace caret{f.caretLine, f.caretColumn};
  if (f.HasSelection()) {
    const bool atStart = caret == f.SelectionStart(), atEnd = caret == f.SelectionEnd();
    if (!atStart && !atEnd) {
      f.ClearSelection();
      if (shift) a.anchor = caret;
    } else if (shift) {
      // The other end stays where it is.
      a.anchor = atStart ? f.SelectionEnd() : f.SelectionStart();
    } else {
      f.ClearSelection();
    }
  } else if (shift) {
    a.anchor = caret;
  }
  const int32_t last = std::max<int32_t>(f.text.lineCount - 1, 0);
  page = std::max(page, 1);
  switch (move) {
    case CaretMove::Left: f.caretColumn = std::max(f.caretColumn - 1, 0); break;
    // Not stopped by the end of the line, which is how the caret comes to stand beyond the text;
    // it does not go on to the next line either.
    case CaretMove::Right: f.caretColumn = std::min(f.caretColumn + 1, kEditorColumnMax); break;
    case CaretMove::Up: f.caretLine = std::max(f.caretLine - 1, 0); break;
    case CaretMove::Down: f.caretLine = std::min(f.caretLine + 1, last); break;
    case CaretMove::Home: f.caretColumn = 0; break;
    case CaretMove::End: f.caretColumn = LineLength(f, f.caretLine); break;
    case CaretMove::PageUp:
      f.caretLine = std::max(f.caretLine - page, 0);
      // The view moves by the same amount as the caret, which so keeps its place on the screen
      // unless the start of the text stops one of them.
      f.topLine = std::max(f.topLine - page, 0);
      break;
    case CaretMove::PageDown:
      f.caretLine = std::min(f.caretLine + page, last);
      f.topLine = std::clamp(f.topLine + page, 0, last);
      break;
    case CaretMove::TextStart: f.caretLine = 0; f.topLine = 0; break;
    case CaretMove::TextEnd:
      f.caretLine = last;
      f.topLine = std::max(last - page + 1, 0);
      break;
  }
  // The anchor may now lie behind the caret; SetSelection puts the two in order.
  if (shift) f.SetSelection(a.anchor, {f.caretLine, f.caretColumn});
}

// ---- search ----

int32_t RunSearch(TCFile& f, SearchRecord& r, bool all) {
  TakeUndoPoint(f, InterfaceText(3));
  // A setting shared with the finder, which takes no argument for it; it has to go back to 0 after
  // the loop, so the loop is left by break and not by return.
  TextSearchCaseSensitive = r.caseSensitive;
  const std::string key = r.caseSensitive ? r.search : TextToUpper(r.search);
  int32_t count = 0;
  bool found = false;
  // "All" is the whole text; one search starts at the caret. The finder takes the column
  // to start from and gives the match's column counted from 1.
  int32_t line = 0, column = 0;
  if (!all) {
    line = f.caretLine;
    // Only a selection that lies within the caret's line is passed on; otherwise both columns are
    // 0.
    const bool oneLine = f.HasSelection() && f.selStartLine == line && f.selEndLine == line;
    column = platform::SearchStartColumn(f.searchMark, line, oneLine ? f.selStartColumn : 0,
                                         oneLine ? f.selEndColumn : 0, f.caretColumn, r.replaceMode);
  }
  if (!key.empty()) {
    // Line and column go in as the starting place and come out as the match. Since the match's
    // column counts from 1, it is also the place one character further on, so overlapping matches
    // are counted: "aa" is found twice in "aaa".
    while (FindTextBufNext(f.text, key, line, column)) {
      found = true;
      if (all) ++count;
      const int32_t at = column - 1;
      // A plain count over the whole text leaves the caret and the selection alone.
      if (!all || r.replaceMode) {
        f.caretLine = line;
        f.caretColumn = at;
        f.SetSelection({line, at}, {line, at + static_cast<int32_t>(key.size())});
        f.searchMark = {line, at, at + static_cast<int32_t>(key.size()), false};
      }
      if (r.replaceMode) {
        // Errors may be waiting from before, so only a growth of their number during this paste
        // stops the run.
        const int32_t errorsBefore = ErrorTextStack ? ErrorTextStack->count : 0;
        DeleteSelection(f);
        PasteText(f, r.replacement);
        if (HasPendingError() && ErrorTextStack && ErrorTextStack->count > errorsBefore) break;
        f.caretLine = line;
        f.caretColumn = at;
        // Go on after the replacement, so one that holds the search text is not found again.
        column = at + static_cast<int32_t>(r.replacement.size());
        f.searchMark = {line, at, column, true};
      }
      if (!all) break;
    }
  }
  TextSearchCaseSensitive = 0;
  // An empty search text ends here too. A single match is not announced, as the selection shows
  // it.
  if (!found) {
    ShowMessageWindow("", InterfaceText(17) + " \"" + r.search + "\"");
  } else if (all) {
    ShowMessageWindow("", InterfaceText(18) + " " + std::to_string(count) + " \"" + r.search + "\"");
  }
  return found && !all ? 1 : count;
}

// ---- colouring ----

bool IsEditorWordChar(char c) {
  const auto u = static_cast<uint8_t>(c);
  return IsLetter(u) || IsDigitChar(c) || c == '.' || c == '_';
}

// The column may lie just behind a word and still gives it: in "abc def" column 3 gives "abc" and
// column 4 "def". Empty when no word character touches the column.
std::string WordAt(std::string_view line, int32_t column) {
  if (column < 0 || column > static_cast<int32_t>(line.size())) return {};
  size_t a = static_cast<size_t>(column), b = a;
  while (a > 0 && IsEditorWordChar(line[a - 1])) --a;
  while (b < line.size() && IsEditorWordChar(line[b])) ++b;
  return std::string(line.substr(a, b - a));
}

namespace {

// Advances the scan state over an upper-cased line, marking remarks and strings; a "//"
// or ": " outside them makes the rest of the line a remark and ends the scan.
void MarkRemarks(const std::string& line, CommentState& state, uint8_t* attr) {
  const size_t n = line.size();
  for (size_t i = 0; i < n; ++i) {
    // The state is advanced first, so the character that opens a comment or a string is already
    // marked as part of it.
    TrackCommentState(line[i], state);
    if (state.InComment()) {
      if (attr) attr[i] |= kAttrRemark;
    } else if (!state.InString() && i + 1 < n &&
               ((line[i] == '/' && line[i + 1] == '/') || (line[i] == ':' && line[i + 1] == ' '))) {
      if (attr)
        for (size_t k = i; k < n; ++k) attr[k] |= kAttrRemark;
      // The rest of the line is not tracked, so a quote or a comment opener inside the remark has
      // no effect on the next line.
      break;
    } else if (state.InString()) {
      if (attr) attr[i] |= kAttrString;
    }
  }
  state.bytes[1] = 0;  // a string ends with its line
}

}  // namespace

// Gives one set of marks for each character in three passes: remarks and strings, numbers, then
// words. The passes add bits and do not look at each other's, so a number in a remark carries both
// marks. The state must be the one at the start of this line and is left ready for the next.
std::vector<uint8_t> LineAttributes(std::string_view text, const TEditorMode& mode, CommentState& state) {
  const std::string line = TextToUpper(text);
  const size_t n = line.size();
  std::vector<uint8_t> attr(n, 0);
  MarkRemarks(line, state, attr.data());
  for (size_t i = 0; i < n;) {
    // Digits that continue a word, as in "A1", are no number.
    const bool afterWord = i > 0 && IsEditorWordChar(line[i - 1]);
    if (!afterWord && (IsDigitChar(line[i]) || line[i] == '.')) {
      size_t j = i;
      int points = 0;
      while (j < n && (IsDigitChar(line[j]) || line[j] == '.') && (line[j] != '.' || points == 0)) {
        if (line[j] == '.') ++points;
        ++j;
      }
      // A second point, a letter or an underscore right behind spoils the whole number, so neither
      // "1.2.3" nor "12AB" is marked.
      const bool spoiled = j < n && (line[j] == '.' || IsLetter(static_cast<uint8_t>(line[j])) || line[j] == '_');
      if (!spoiled)
        for (size_t k = i; k < j; ++k) attr[k] |= kAttrNumber;
      i = std::max(j, i + 1);
      continue;
    }
    ++i;
  }
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(line[i]);
    if (!IsLetter(c)) continue;
    // A word starts at a letter with no letter or underscore before it. A digit or a point does
    // not hinder it, so END can be found in "X.END".
    if (i > 0 && (IsLetter(static_cast<uint8_t>(line[i - 1])) || line[i - 1] == '_')) continue;
    auto match = [&](const std::vector<std::string>& list) -> size_t {
      for (const std::string& w : list) {
        if (w.empty() || line.compare(i, w.size(), w) != 0) continue;
        const size_t after = i + w.size();
        // The word must also end here: END is not found in "ENDS". The line is in upper case, so
        // upper-case letters are enough to test.
        if (after < n) {
          const auto a = static_cast<uint8_t>(line[after]);
          if (IsDigitChar(line[after]) || (a >= 'A' && a <= 'Z') || a == '_' || (a >= 192 && a <= 223)) continue;
        }
        return w.size();
      }
      return 0;
    };
    uint8_t mark = kAttrKeyword1 | kAttrStyle1;
    size_t length = match(mode.keywords1);
    // The second list is asked only when the first has no match, so a word in both is marked as
    // the first kind.
    if (length == 0) {
      mark = kAttrKeyword2 | kAttrStyle2;
      length = match(mode.keywords2);
    }
    for (size_t k = i; k < i + length; ++k) attr[k] |= mark;
  }
  return attr;
}

// The state at the start of a line depends on the lines before it, so they are scanned from the
// top; the cost grows with the line number. For the lines that follow, pass the same state on
// through LineAttributes instead of calling this again.
CommentState CommentStateAt(TCFile& f, int32_t line) {
  CommentState state;
  ResetCommentState(state);
  RewindTextBuf(f.text);
  for (int32_t l = 0; l < line && !f.text.endFlag; ++l) MarkRemarks(ReadTextBufLine(f.text), state, nullptr);
  return state;
}

}  // namespace kv
