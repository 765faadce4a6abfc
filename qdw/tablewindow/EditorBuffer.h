#pragma once
// The text of one file of the text, program and menu editor: cp1251 bytes with CR LF
// between lines, at most 64,999 bytes. Every change goes through two primitives,
// inserting and removing bytes (a line end inserted splits a line, one removed joins
// two), inside an edit bracket that counts revisions and notes the changed lines, so
// the view repaints only those; while an undo record is attached the primitives log
// their inverses, and undo replays them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qdw {

constexpr size_t kEditorTextLimit = 65000;  // a text stays below this
constexpr size_t kEditorLineLimit = 255;

// One logged primitive: bytes inserted at (or removed from) a byte offset.
struct EditorEditStep {
  bool inserted = false;
  size_t offset = 0;
  std::string bytes;
};

struct EditorTextBufObj {
  std::string text;
  size_t readPosition = 0;
  int32_t lineCount = 1;
  bool endFlag = true;
  bool modified = false;

  // What loading found about the file, so saving writes it back as it was.
  bool finalLineBreak = false;  // the file ended with a line break the text leaves out
  bool lfLineEnds = false;      // the file's lines end with LF alone
  // Set when the file could not be held unchanged (too long, too large, mixed line
  // ends); the text is then shown cut, and edits and saving under its name are refused.
  bool readOnly = false;
  std::string readOnlyReason;

  // Edit bracket: every primitive raises the revision; the changed lines since the
  // last ResetChangedLines are firstChanged..lastChanged, or firstChanged to the end
  // when lines were added or removed.
  uint64_t revision = 0;
  int32_t firstChanged = -1;
  int32_t lastChanged = -1;
  bool linesShifted = false;
  std::vector<EditorEditStep>* undoLog = nullptr;

  // Start offset and length (without line end) of each line, by the reading rules.
  std::vector<uint32_t> lineStart;
  std::vector<uint32_t> lineLength;
};

void EditBufRewind(EditorTextBufObj& b);
void EditBufCountLines(EditorTextBufObj& b);
void EditBufOpen(EditorTextBufObj& b, std::string_view fileName);
void EditBufCopy(EditorTextBufObj& b, const EditorTextBufObj& source);
void EditBufFree(EditorTextBufObj& b);
std::string EditBufReadLine(EditorTextBufObj& b);
// Replaces the file atomically; false (I/O result in RecordedIoError, error posted)
// when it cannot be written. A read-only text is refused under its own file name.
bool EditBufSave(EditorTextBufObj& b, std::string_view fileName);
// Writes the text as a save would into another file, the buffer left as it is: 0 or the
// I/O result.
int EditBufWriteCopy(const EditorTextBufObj& b, std::string_view fileName);
void EditBufSkipLines(EditorTextBufObj& b, int32_t n);
// pattern upper-cased by the caller unless case-sensitive; position 1-based.
bool EditBufFindText(EditorTextBufObj& b, std::string_view pattern, bool caseSensitive, int32_t& line,
                     int32_t& position);
bool EditBufInsertText(EditorTextBufObj& b, std::string_view text, int32_t line, int32_t column);
// The deleted byte, or 0 when nothing was deleted.
char EditBufDeleteChar(EditorTextBufObj& b, int32_t line, int32_t column);
std::string EditBufCopyBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                             int32_t endColumn);
bool EditBufPasteText(EditorTextBufObj& b, std::string_view text, int32_t startLine, int32_t startColumn,
                      int32_t& endLine, int32_t& endColumn);
void EditBufDeleteBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                        int32_t endColumn);
void EditBufTransformText(std::string& text, char code);
void EditBufTransformBlock(EditorTextBufObj& b, int32_t startLine, int32_t startColumn, int32_t endLine,
                           int32_t endColumn, char code);

// Line n's text (empty past the end) and length; used by the view and the commands.
std::string EditBufLine(const EditorTextBufObj& b, int32_t n);
int32_t EditBufLineLength(const EditorTextBufObj& b, int32_t n);
void EditBufResetChangedLines(EditorTextBufObj& b);

// The primitives; the two above them are the only writers of `text`.
bool EditBufInsertBytes(EditorTextBufObj& b, size_t offset, std::string_view bytes);
void EditBufRemoveBytes(EditorTextBufObj& b, size_t offset, size_t n);
// Replays a log's inverses, newest first, without logging them.
void EditBufUndoSteps(EditorTextBufObj& b, const std::vector<EditorEditStep>& steps);
// Does a log's primitives again, oldest first, without logging them.
void EditBufRedoSteps(EditorTextBufObj& b, const std::vector<EditorEditStep>& steps);

// Command words between the interface languages: direction 1 to English, 2 from it.
std::string TranslateWord(std::string_view word, int direction);
std::string TranslateWords(std::string_view text, int direction);
std::string TransliterateWord(std::string_view word);

}  // namespace qdw
