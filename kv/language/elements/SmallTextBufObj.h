#pragma once
// One small text held in memory as a single block with CR LF line breaks, read line by
// line. Scripts, base descriptions, the editor and the texts of chart and scene objects
// use it. The block is at most 65,500 bytes; a line read out is at most 255 bytes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct TKvStream;

constexpr int32_t kTextBufMaxBytes = 65500;

// The editor's case-sensitive search option, read by FindTextBufNext.
extern uint8_t TextSearchCaseSensitive;

struct SmallTextBufObj {
  std::string block;        // the text; its size is the length
  uint16_t readPosition = 0;
  uint16_t length = 0;
  int16_t lineCount = 1;
  uint8_t endFlag = 1;
  uint8_t modified = 0;
  // Whether the last file load passed the block limit and cut the text there.
  uint8_t overLimit = 0;
  std::function<void(int32_t line)> changeCallback;

  SmallTextBufObj() = default;
  // A buffer that leaves scope without FreeTextBuf still uncounts its block.
  ~SmallTextBufObj();
  SmallTextBufObj(const SmallTextBufObj&) = delete;
  SmallTextBufObj& operator=(const SmallTextBufObj&) = delete;
};

// Each line is cut to 255 bytes, unless `wholeLines` (a program source, whose statements
// are measured instead).
void LoadTextBuf(SmallTextBufObj& buf, std::string_view name, bool wholeLines = false);
// As LoadTextBuf, for a text shown as its file holds it (a movie text, a text plate, a
// run text): a file past the block limit is refused whole, its name said (error 36), and
// the buffer left empty rather than showing the text cut.
void LoadShownTextBuf(SmallTextBufObj& buf, std::string_view name);
void CopyTextBuf(SmallTextBufObj& buf, const SmallTextBufObj& other);
void FreeTextBuf(SmallTextBufObj& buf);
// Replaces the text with `text` (cut to the block limit) and counts its lines.
void SetTextBufText(SmallTextBufObj& buf, std::string_view text);
void SaveTextBufFile(SmallTextBufObj& buf, std::string_view name);
void WriteTextBuf(const SmallTextBufObj& buf, TKvStream& stream);
void ReadTextBuf(SmallTextBufObj& buf, TKvStream& stream);

void RewindTextBuf(SmallTextBufObj& buf);
std::string ReadTextBufLine(SmallTextBufObj& buf);
void SkipTextBufLines(SmallTextBufObj& buf, int32_t n);
void CountTextBufLines(SmallTextBufObj& buf);

// 0-based line of the first line holding `text` (both upper-cased); without one, false
// and the number of lines read.
bool FindTextBufLine(SmallTextBufObj& buf, std::string_view text, int32_t& line);
// Searches from `line` (0-based) after `column` (1-based positions greater than it);
// on success column is the 1-based position and line the 0-based line of the match.
bool FindTextBufNext(SmallTextBufObj& buf, std::string_view text, int32_t& line, int32_t& column);

bool InsertTextBufText(SmallTextBufObj& buf, std::string_view text, int32_t line, int32_t column);
// The byte removed (CR for a CR LF pair), 0 when nothing was removed.
char DeleteTextBufChar(SmallTextBufObj& buf, int32_t line, int32_t column);
std::string GetTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                            int32_t lastColumn);
void PasteTextBufBlock(SmallTextBufObj& buf, std::string_view text, int32_t line, int32_t column,
                       int32_t& endLine, int32_t& endColumn);
void DeleteTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn);
// Modes: 'C' upper, 'S' lower, 'W' 128..191 up by 64, 'D' 192..255 down by 64,
// 'N' tabs to blanks, 'R' trailing blanks removed.
void TransformTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                           int32_t lastColumn, char mode);

// The transformation of one part of a line that starts at `startColumn` (tabs align to
// multiples of 8 counted from the line's start).
std::string TransformTextPart(std::string_view part, char mode, int32_t startColumn);

}  // namespace kv
