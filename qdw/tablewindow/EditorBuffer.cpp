/*
 * Keeps an editor text as one byte string plus an index of line starts and lengths, and loads,
 * saves, edits, searches and translates it. Editing by line and column is turned into byte offsets
 * and ends in EditBufInsertBytes or EditBufRemoveBytes. A change is first noted against the old
 * index, then made in the text, and then the index is rebuilt, which also rewinds the line reader.
 * A read-only buffer refuses edits and EditBufSave. Lines and columns count from 0, and steps are
 * recorded while undoLog is set.
 */
#include "qdw/tablewindow/EditorBuffer.h"

#include <algorithm>

#include "platform/EditableText.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

namespace {

constexpr int kReadOnlyMessage = 217;

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Line starts and lengths by the reading rules: CR LF or a lone CR ends a line, a byte
// 26 right after the last CR LF ends the text, and a text ending in CR LF has an empty
// line after it.
void IndexLines(EditorTextBufObj& b) {
  b.lineStart.clear();
  b.lineLength.clear();
  const std::string& t = b.text;
  const size_t n = t.size();
  size_t pos = 0;
  if (n > 0) {
    for (;;) {
      // A single remaining byte forms a line of length 1 whatever it is, a CR included.
      if (n - pos == 1) {
        b.lineStart.push_back(static_cast<uint32_t>(pos));
        b.lineLength.push_back(1);
        break;
      }
      const size_t cr = t.find('\r', pos);
      if (cr == std::string::npos) {
        b.lineStart.push_back(static_cast<uint32_t>(pos));
        b.lineLength.push_back(static_cast<uint32_t>(n - pos));
        break;
      }
      b.lineStart.push_back(static_cast<uint32_t>(pos));
      b.lineLength.push_back(static_cast<uint32_t>(cr - pos));
      const bool crlf = cr + 1 < n && t[cr + 1] == '\n';
      pos = cr + (crlf ? 2 : 1);
      // For "ab", CR LF and a byte 26, pos is 4 with one byte left, so the scan stops with a
      // single line of length 2. The 26 stays in the text but belongs to no line.
      if (pos >= n || (crlf && n - pos == 1 && t[pos] == 26)) break;
    }
  }
  if (n == 0 || (n >= 2 && t[n - 2] == '\r' && t[n - 1] == '\n')) {
    b.lineStart.push_back(static_cast<uint32_t>(n));
    b.lineLength.push_back(0);
  }
  b.lineCount = static_cast<int32_t>(b.lineStart.size());
}

// Lines below 0 map to the start and lines past the last to the end of the text, so the result is
// a valid insert position.
size_t LineOffset(const EditorTextBufObj& b, int32_t line) {
  if (line < 0) return 0;
  return line < b.lineCount ? b.lineStart[static_cast<size_t>(line)] : b.text.size();
}

int32_t LineOfOffset(const EditorTextBufObj& b, size_t offset) {
  const auto it = std::upper_bound(b.lineStart.begin(), b.lineStart.end(), static_cast<uint32_t>(offset));
  return it == b.lineStart.begin() ? 0 : static_cast<int32_t>(it - b.lineStart.begin()) - 1;
}

// Has to run before the text is altered, because the line is looked up in the index of the old
// text. The range only widens until EditBufResetChangedLines; -1 in firstChanged means no change
// yet.
void NoteChange(EditorTextBufObj& b, size_t offset, bool shifted) {
  const int32_t line = LineOfOffset(b, offset);
  if (b.firstChanged < 0 || line < b.firstChanged) b.firstChanged = line;
  if (line > b.lastChanged) b.lastChanged = line;
  if (shifted) b.linesShifted = true;
  ++b.revision;
}

bool RefuseReadOnly(const EditorTextBufObj& b) {
  if (!b.readOnly) return false;
  ReportErrorText(ReadMessageText(kReadOnlyMessage) + " " + b.readOnlyReason);
  return true;
}

}  // namespace

void EditBufRewind(EditorTextBufObj& b) {
  b.readPosition = 0;
  // An empty text is at its end from the start, although its index holds one empty line.
  b.endFlag = b.text.empty();
}

// Has to follow each change of the text, as the line functions trust the index. The reading
// position is lost with it.
void EditBufCountLines(EditorTextBufObj& b) {
  IndexLines(b);
  EditBufRewind(b);
}

// Leaves no lines at all, not even the empty one, until the lines are counted again. An attached
// undoLog stays attached and keeps its steps.
void EditBufFree(EditorTextBufObj& b) {
  b.text.clear();
  b.text.shrink_to_fit();
  b.readPosition = 0;
  b.endFlag = true;
  b.lineCount = 0;
  b.modified = false;
  b.readOnly = false;
  b.readOnlyReason.clear();
  b.finalLineBreak = b.lfLineEnds = false;
  b.lineStart.clear();
  b.lineLength.clear();
  b.linesShifted = true;
  ++b.revision;
}

namespace {

platform::TextFileForm FormOf(const EditorTextBufObj& b) { return {b.finalLineBreak, b.lfLineEnds}; }

// The file's lines as the editor shows them; when the text would not save back to the
// same bytes the buffer becomes read-only. `complete`: raw holds the whole file.
void TakeFileText(EditorTextBufObj& b, const std::string& raw, bool complete, const std::string& name) {
  platform::TextFileForm form;
  const std::string reason =
      platform::TakeEditableText(raw, complete, kEditorLineLimit, kEditorTextLimit, b.text, form);
  // The line end form is kept beside the text so that saving can write the file in the form it was
  // read in.
  b.finalLineBreak = form.finalLineBreak;
  b.lfLineEnds = form.lfLineEnds;
  if (!reason.empty()) {
    b.readOnly = true;
    b.readOnlyReason = Quoted(name) + " " + reason;
    ReportErrorText(ReadMessageText(kReadOnlyMessage) + " " + b.readOnlyReason);
  }
}

}  // namespace

void EditBufOpen(EditorTextBufObj& b, std::string_view fileName) {
  EditBufFree(b);
  b.modified = false;
  // Names are cut to 150 bytes, here and in EditBufSave alike. An empty name simply gives an empty
  // buffer.
  const std::string name(fileName.substr(0, std::min<size_t>(fileName.size(), 150)));
  if (!name.empty()) {
    // More than the editor can hold is never needed to show the file or to tell that
    // it cannot be held unchanged.
    std::string raw;
    int64_t fileSize = 0;
    if (!platform::FileExists(name)) {
      RecordedIoError = 0;
      ReportErrorText(ReadMessageText(1) + " " + Quoted(name));
    } else if (platform::FileSizeOf(name, fileSize) != 0 ||
               platform::ReadWholeFile(name, raw, 4 * kEditorTextLimit) != 0) {
      ReportErrorText(ReadMessageText(34) + " " + Quoted(name));
    } else {
      // The text counts as complete only when the bytes read cover the file's size.
      TakeFileText(b, raw, fileSize <= static_cast<int64_t>(raw.size()), name);
    }
  }
  // Runs after a failed open too, so the buffer then has one empty line to show.
  EditBufCountLines(b);
}

// Takes over text and line end form alone. The target keeps its own modified and read-only state,
// and the copy is not recorded in its undoLog.
void EditBufCopy(EditorTextBufObj& b, const EditorTextBufObj& source) {
  b.text = source.text;
  b.finalLineBreak = source.finalLineBreak;
  b.lfLineEnds = source.lfLineEnds;
  b.linesShifted = true;
  ++b.revision;
  EditBufCountLines(b);
}

std::string EditBufReadLine(EditorTextBufObj& b) {
  if (b.endFlag) return {};
  const int32_t line = LineOfOffset(b, b.readPosition);
  std::string s = EditBufLine(b, line);
  b.readPosition = line + 1 < b.lineCount ? b.lineStart[static_cast<size_t>(line) + 1] : b.text.size();
  // The end is flagged together with the last line that has content. For "ab" CR LF the next start
  // is 4, the text's size, so the empty line after the break is never returned.
  if (line + 1 >= b.lineCount || b.lineStart[static_cast<size_t>(line) + 1] >= b.text.size()) b.endFlag = true;
  return s;
}

// Refuses a read-only buffer before anything is written. The I/O result is recorded on success as
// well, and modified is cleared only then.
bool EditBufSave(EditorTextBufObj& b, std::string_view fileName) {
  const std::string name(fileName.substr(0, std::min<size_t>(fileName.size(), 150)));
  if (RefuseReadOnly(b)) return false;
  const std::string out = platform::SavedTextBytes(b.text, FormOf(b));
  const int io = platform::WriteFileReplacing(name, out);
  RecordedIoError = io;
  if (io != 0) {
    ReportErrorText(WriteErrorText(name, io));
    return false;
  }
  b.modified = false;
  return true;
}

// Unlike EditBufSave it also writes a read-only buffer, reports nothing and leaves modified alone;
// the caller gets the I/O code.
int EditBufWriteCopy(const EditorTextBufObj& b, std::string_view fileName) {
  return platform::WriteFileReplacing(fileName, platform::SavedTextBytes(b.text, FormOf(b)));
}

// Counts from the first line, not from the current reading position. Skipping to or past the last
// line's end sets the end flag.
void EditBufSkipLines(EditorTextBufObj& b, int32_t n) {
  EditBufRewind(b);
  if (n <= 0) return;
  if (n < b.lineCount) {
    b.readPosition = b.lineStart[static_cast<size_t>(n)];
    b.endFlag = b.readPosition >= b.text.size();
  } else {
    b.readPosition = b.text.size();
    b.endFlag = true;
  }
}

// An index out of range gives an empty string, the same as an empty line; compare with lineCount
// to tell them apart.
std::string EditBufLine(const EditorTextBufObj& b, int32_t n) {
  if (n < 0 || n >= b.lineCount) return {};
  return b.text.substr(b.lineStart[static_cast<size_t>(n)], b.lineLength[static_cast<size_t>(n)]);
}

int32_t EditBufLineLength(const EditorTextBufObj& b, int32_t n) {
  return n < 0 || n >= b.lineCount ? 0 : static_cast<int32_t>(b.lineLength[static_cast<size_t>(n)]);
}

void EditBufResetChangedLines(EditorTextBufObj& b) {
  b.firstChanged = b.lastChanged = -1;
  b.linesShifted = false;
}

bool EditBufInsertBytes(EditorTextBufObj& b, size_t offset, std::string_view bytes) {
  if (bytes.empty()) return true;
  if (RefuseReadOnly(b)) return false;
  // The text has to stay below the limit, so an insertion that would reach it exactly is refused
  // too.
  if (b.text.size() + bytes.size() >= kEditorTextLimit) {
    ReportErrorNumber(71);
    return false;
  }
  offset = std::min(offset, b.text.size());
  NoteChange(b, offset, bytes.find_first_of("\r\n") != std::string_view::npos);
  b.text.insert(offset, bytes);
  // Logged with the offset already cut to the text's size, so undo removes from the place where
  // the bytes really went.
  if (b.undoLog) b.undoLog->push_back({true, offset, std::string(bytes)});
  b.modified = true;
  EditBufCountLines(b);
  return true;
}

// An offset at or past the end, or a count of 0, changes nothing; a count running past the end is
// cut. The removed bytes are saved first, as undo needs them.
void EditBufRemoveBytes(EditorTextBufObj& b, size_t offset, size_t n) {
  if (offset >= b.text.size() || n == 0) return;
  if (RefuseReadOnly(b)) return;
  n = std::min(n, b.text.size() - offset);
  const std::string gone = b.text.substr(offset, n);
  NoteChange(b, offset, gone.find_first_of("\r\n") != std::string::npos);
  b.text.erase(offset, n);
  if (b.undoLog) b.undoLog->push_back({false, offset, gone});
  b.modified = true;
  EditBufCountLines(b);
}

void EditBufUndoSteps(EditorTextBufObj& b, const std::vector<EditorEditStep>& steps) {
  std::vector<EditorEditStep>* log = b.undoLog;
  // The log is detached while the steps run, or undoing would add new steps to it.
  b.undoLog = nullptr;
  // Newest first, since each offset refers to the text as it was when its step was made. After
  // inserting "a" at 0 and "b" at 1, "b" has to go before "a".
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    if (it->inserted) {
      EditBufRemoveBytes(b, it->offset, it->bytes.size());
    } else {
      // The inverse of a removal restores what was there, whatever the limit says now.
      NoteChange(b, std::min(it->offset, b.text.size()), true);
      b.text.insert(std::min(it->offset, b.text.size()), it->bytes);
      b.modified = true;
      EditBufCountLines(b);
    }
  }
  b.undoLog = log;
}

// Replays the steps oldest first, the opposite of undo, with recording switched off in the same
// way.
void EditBufRedoSteps(EditorTextBufObj& b, const std::vector<EditorEditStep>& steps) {
  std::vector<EditorEditStep>* log = b.undoLog;
  b.undoLog = nullptr;
  for (const EditorEditStep& step : steps) {
    const size_t at = std::min(step.offset, b.text.size());
    if (!step.inserted) {
      EditBufRemoveBytes(b, at, step.bytes.size());
      continue;
    }
    // What the step inserted comes back whatever the limit says now, as an undone removal does.
    NoteChange(b, at, true);
    b.text.insert(at, step.bytes);
    b.modified = true;
    EditBufCountLines(b);
  }
  b.undoLog = log;
}

// line and position say where to start and receive the result. A match lies within one line.
// Without caseSensitive only the line is upper-cased, so the caller has to pass an upper-case
// pattern. An empty pattern is never found, and after a miss line is at least lineCount and
// position 0.
bool EditBufFindText(EditorTextBufObj& b, std::string_view pattern, bool caseSensitive, int32_t& line,
                     int32_t& position) {
  if (line < 0) line = 0;
  while (line < b.lineCount) {
    std::string s = EditBufLine(b, line);
    if (!caseSensitive) s = UpcaseCyrText(s);
    size_t from = static_cast<size_t>(std::max(position, 0));
    if (!pattern.empty() && from < s.size()) {
      const size_t at = s.find(pattern, from);
      if (at != std::string::npos) {
        // One past the start of the match, so calling again finds the next one. Searching "abc" in
        // "abcabc" gives position 1, then 4.
        position = static_cast<int32_t>(at) + 1;
        return true;
      }
    }
    // The given position applies to the first line searched; later lines are searched from their
    // start.
    position = 0;
    ++line;
  }
  position = 0;
  return false;
}

bool EditBufInsertText(EditorTextBufObj& b, std::string_view text, int32_t line, int32_t column) {
  const size_t start = LineOffset(b, line);
  const int32_t length = line < b.lineCount ? EditBufLineLength(b, line) : 0;
  std::string what(text);
  if (column > length) {
    // Blanks fill the gap to a column past the line's end: "x" at column 5 of a 3-character line
    // becomes two blanks and "x", inserted at column 3. A bare line break is not padded, so
    // splitting there leaves no trailing blanks.
    if (text != "\r\n") what.insert(0, static_cast<size_t>(column - length), ' ');
    column = length;
  }
  if (column < 0) column = 0;
  EditBufInsertBytes(b, start + static_cast<size_t>(column), what);
  return !IsErrorPending();
}

char EditBufDeleteChar(EditorTextBufObj& b, int32_t line, int32_t column) {
  if (column < 0) return 0;
  const int32_t length = EditBufLineLength(b, line);
  if (line < b.lineCount && length < column) {
    // Past the line's end the line is first padded up to the column, so the character deleted is
    // its line break. On "ab" with column 4, two blanks are added and the next line is joined
    // behind them.
    if (!EditBufInsertText(b, std::string(static_cast<size_t>(column - length), ' '), line, length)) return 0;
  }
  const size_t at = LineOffset(b, line) + static_cast<size_t>(column);
  if (at >= b.text.size()) return 0;
  const char c = b.text[at];
  // CR LF goes as one character, and the CR is what the caller gets back. 0 means nothing was
  // deleted.
  const bool crlf = c == '\r' && at + 1 < b.text.size() && b.text[at + 1] == '\n';
  EditBufRemoveBytes(b, at, crlf ? 2 : 1);
  return b.readOnly ? 0 : c;
}

std::string EditBufCopyBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn) {
  std::string out;
  endLine = std::min(endLine, b.lineCount - 1);
  for (int32_t l = std::max(startLine, 0); l <= endLine; ++l) {
    std::string s = EditBufLine(b, l);
    // A negative end column takes the whole end line. The end is cut before the start so that both
    // columns refer to the original line: 2 to 4 of "abcdef" gives "abcd", then "cd".
    if (l == endLine && endColumn >= 0 && static_cast<size_t>(endColumn) < s.size()) s.resize(static_cast<size_t>(endColumn));
    if (l == startLine) s.erase(0, std::min(s.size(), static_cast<size_t>(std::max(startColumn, 0))));
    // Lines are joined with CR LF even where the text has a lone CR.
    if (l > startLine) out += "\r\n";
    out += s;
  }
  return out;
}

bool EditBufPasteText(EditorTextBufObj& b, std::string_view text, int32_t startLine, int32_t startColumn,
                      int32_t& endLine, int32_t& endColumn) {
  // Set first, so that after a failed insertion the end equals the start.
  endLine = startLine;
  endColumn = startColumn;
  if (!EditBufInsertText(b, text, startLine, startColumn)) return false;
  const int32_t length = EditBufLineLength(b, startLine);
  // Computed in the text after the insertion, where any padding is already in place. Pasting "xy"
  // at column 4 of "ab" gives a 6-character line, from at 4 and an end column of 6. The minimum
  // covers a bare line break, which is not padded.
  const size_t from = LineOffset(b, startLine) + static_cast<size_t>(std::min(startColumn, length));
  const size_t end = std::min(from + text.size(), b.text.size());
  endLine = LineOfOffset(b, end);
  endColumn = static_cast<int32_t>(end - b.lineStart[static_cast<size_t>(endLine)]);
  return true;
}

void EditBufDeleteBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                        int32_t endColumn) {
  // Columns past a line's end would reach into the next line, so they are clamped.
  const size_t from =
      LineOffset(b, startLine) + static_cast<size_t>(std::clamp(startColumn, 0, EditBufLineLength(b, startLine)));
  const size_t to =
      LineOffset(b, endLine) + static_cast<size_t>(std::clamp(endColumn, 0, EditBufLineLength(b, endLine)));
  // An empty or reversed block deletes nothing.
  if (to <= from) return;
  EditBufRemoveBytes(b, from, to - from);
}

// Changes one piece of text by a one-letter code; an unknown code leaves it as it is. 'D' moves
// the bytes 192 to 255 down by 64 and 'W' moves 128 to 191 up by 64, so 192 becomes 128 and back.
void EditBufTransformText(std::string& text, char code) {
  switch (code) {
    case 'D':
      for (char& c : text)
        if (static_cast<unsigned char>(c) >= 192) c = static_cast<char>(static_cast<unsigned char>(c) - 64);
      break;
    case 'W':
      for (char& c : text)
        if (static_cast<unsigned char>(c) >= 128 && static_cast<unsigned char>(c) <= 191)
          c = static_cast<char>(static_cast<unsigned char>(c) + 64);
      break;
    case 'S': text = LowcaseCyrText(text); break;
    case 'C': text = UpcaseCyrText(text); break;
    case 'N': {
      while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
      for (size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t')) {
        std::string before = text.substr(0, tab);
        // A tab already on a stop still has to advance, so one blank is forced and the loop fills
        // up to the next multiple of 8. "ab", tab, "c" puts "c" at column 8; with eight characters
        // before the tab it lands at 16.
        if (before.size() % 8 == 0) before += ' ';
        while (before.size() % 8 != 0) before += ' ';
        text = before + text.substr(tab + 1);
      }
      if (text.size() > kEditorLineLimit) text.resize(kEditorLineLimit);
      break;
    }
    case 'R': text = TrimBlanksSide(text, 2); break;
    case 'E': text = TranslateWords(text, 1); break;
    case 'B': text = TranslateWords(text, 2); break;
    default: break;
  }
}

// Treats each line by itself and leaves the line breaks out of the changed part. A changed line is
// recorded as a removal and an insertion.
void EditBufTransformBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                           int32_t endColumn, char code) {
  for (int32_t l = std::max(startLine, 0); l <= endLine && l < b.lineCount; ++l) {
    const int32_t length = EditBufLineLength(b, l);
    const int32_t from = l == startLine ? std::clamp(startColumn, 0, length) : 0;
    const int32_t to = l == endLine ? std::clamp(endColumn, from, length) : length;
    const std::string old = EditBufLine(b, l).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    std::string changed = old;
    EditBufTransformText(changed, code);
    // Lines that stay the same are not rewritten, which keeps them out of the changed range and
    // the undo log.
    if (changed == old) continue;
    EditBufDeleteBlock(b, l, from, l, to);
    if (!EditBufInsertText(b, changed, l, from)) return;
  }
}

// ---- Command words between the languages ------------------------------------------

namespace {

// The trimmed, upper-cased words of a 10-byte word file, word n at index n.
std::vector<std::string> ReadWordFile(const std::string& name) {
  std::vector<std::string> words;
  std::string raw;
  if (platform::ReadWholeFile(InProgramFolder(name), raw) != 0) return words;
  // Word n starts at byte 10 * n. An incomplete record at the end is dropped: 25 bytes give two
  // words.
  for (size_t at = 0; at + 10 <= raw.size(); at += 10) words.push_back(UpcaseCyrText(TrimBlanks(raw.substr(at, 10))));
  return words;
}

// The two files are linked by index alone: the word found at index i in one is answered by index i
// in the other. Record 0 is not searched. An unreadable file has no words and so gives false, with
// found left unchanged.
bool LookUpWord(const std::string& word, const std::string& from, const std::string& to, std::string& found) {
  const std::vector<std::string> a = ReadWordFile(from);
  const std::string key = UpcaseCyrText(TrimBlanks(word));
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[i] != key) continue;
    const std::vector<std::string> b = ReadWordFile(to);
    if (i >= b.size()) return false;
    found = LowcaseCyrText(b[i]);
    return true;
  }
  return false;
}

// The dot is not among them, so a name with its extension stays one word, while the parts of a
// path are separate words.
bool IsWordDelimiter(char c) { return std::string_view(" \"&'()*+-/:=@\\^").find(c) != std::string_view::npos; }

}  // namespace

std::string TransliterateWord(std::string_view word) {
  static const char* const kLatin[32] = {"a", "b", "w", "g",  "d",   "e",  "j",  "z", "i",  "y", "k",
                                         "l", "m", "n", "o",  "p",   "r",  "s",  "t", "u",  "f", "h",
                                         "c", "ch", "sh", "sht", "yu", "yi", "y", "ae", "u", "ya"};
  std::string out;
  for (char ch : word) {
    // Lower-casing first brings the letters into 224 to 255, which index the table from 0 to 31:
    // 225 gives entry 1, "b". They come out in lower case, while other bytes are copied with their
    // case kept.
    const unsigned char low = LowcaseCyrChar(static_cast<unsigned char>(ch));
    if (low >= 224) out += kLatin[low - 224];
    else out += ch;
  }
  return out;
}

std::string TranslateWord(std::string_view word, int direction) {
  const std::string w(word);
  std::string base, extension;
  SplitNameExtension(w, base, extension);
  // A word that names an existing file, as it stands or with the table extension added, is kept,
  // since translating it would break the reference.
  if (IsFilePresent(w) || (extension.empty() && IsFilePresent(AddBsfExtension(w)))) return w;
  std::string found;
  if (direction == 1) {
    if (LookUpWord(w, "qdwLan3.BSF", "qdwEng3.BSF", found) || LookUpWord(w, "qdwLan4.BSF", "qdwEng4.BSF", found))
      return found;
    // Direction 1 spells an unknown word in Latin letters; the other direction returns it
    // unchanged.
    return TransliterateWord(w);
  }
  if (LookUpWord(w, "qdwEng3.BSF", "qdwLan3.BSF", found) || LookUpWord(w, "qdwEng4.BSF", "qdwLan4.BSF", found))
    return found;
  return w;
}

std::string TranslateWords(std::string_view text, int direction) {
  std::string t = TrimBlanks(text);
  size_t p = 0;
  while (p < t.size()) {
    if (t[p] == ' ' || IsWordDelimiter(t[p])) {
      ++p;
      continue;
    }
    size_t end = p;
    while (end < t.size() && !IsWordDelimiter(t[end])) ++end;
    const std::string replaced = TranslateWord(t.substr(p, end - p), direction);
    t.replace(p, end - p, replaced);
    // Continues behind the replacement, so a translated word is not translated again and a longer
    // or shorter one does not upset the scan.
    p += replaced.size();
  }
  return ShortText(t);
}

}  // namespace qdw
