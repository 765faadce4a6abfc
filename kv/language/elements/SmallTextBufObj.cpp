#include "kv/language/elements/SmallTextBufObj.h"

#include <algorithm>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/FileTypes.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

uint8_t TextSearchCaseSensitive = 0;

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = 26;
constexpr size_t kLineMax = 255;
constexpr int32_t kTextTooLongError = 36;

// One line of the block: its bytes are [start, end), the next line begins at `next`;
// `last` when nothing (or only one Ctrl-Z) follows its break or the block ends.
struct LineSpan {
  size_t start = 0;
  size_t end = 0;
  size_t next = 0;
  bool last = false;
};

bool OnlyTailFrom(const std::string& b, size_t pos) {
  return pos >= b.size() || (pos + 1 == b.size() && b[pos] == kCtrlZ);
}

LineSpan ScanLine(const std::string& b, size_t pos) {
  LineSpan s;
  s.start = pos;
  const size_t n = b.size();
  if (n - pos == 1) {
    // A last lone CR is a break, not text.
    s.end = b[pos] == kCR ? pos : n;
    s.next = n;
    s.last = true;
    return s;
  }
  size_t i = pos;
  while (i < n) {
    if (b[i] == kCR) {
      s.end = i;
      s.next = (i + 1 < n && b[i + 1] == kLF) ? i + 2 : i + 1;
      s.last = OnlyTailFrom(b, s.next);
      return s;
    }
    ++i;
  }
  s.end = n;
  s.next = n;
  s.last = true;
  return s;
}

void SetBlock(SmallTextBufObj& buf, std::string text) {
  CountRelease(static_cast<int64_t>(buf.block.size()));
  buf.block = std::move(text);
  buf.block.shrink_to_fit();
  buf.length = static_cast<uint16_t>(buf.block.size());
  CountAllocation(static_cast<int64_t>(buf.block.size()));
}

void SetEmpty(SmallTextBufObj& buf) {
  SetBlock(buf, std::string());
  buf.readPosition = 0;
  buf.lineCount = 1;
  buf.endFlag = 1;
  buf.modified = 0;
  buf.overLimit = 0;
  buf.changeCallback = nullptr;
}

// Span of 0-based line `line`; a line past the text is the empty place at its end.
LineSpan FindLine(const SmallTextBufObj& buf, int32_t line) {
  const std::string& b = buf.block;
  size_t pos = 0;
  for (int32_t i = 0; i < line; ++i) {
    if (pos >= b.size()) break;
    const LineSpan s = ScanLine(b, pos);
    if (s.last) {
      pos = b.size();
      break;
    }
    pos = s.next;
  }
  if (pos >= b.size()) {
    LineSpan s;
    s.start = s.end = s.next = b.size();
    s.last = true;
    return s;
  }
  return ScanLine(b, pos);
}

// True when `extra` more bytes fit the block; else error 36. Checked before any padding
// is built, so a column far past the limit costs nothing. The block holds at most
// kTextBufMaxBytes, as a file read into it may, and as the message says.
bool RoomFor(const SmallTextBufObj& buf, size_t extra) {
  if (extra > static_cast<size_t>(kTextBufMaxBytes) - std::min(buf.block.size(), size_t{kTextBufMaxBytes})) {
    PushErrorNumber(36);
    return false;
  }
  return true;
}

// Rebuilds the block with `text` in place of [from, to), when the result fits.
bool ReplaceBytes(SmallTextBufObj& buf, size_t from, size_t to, std::string_view text) {
  const size_t newLength = buf.block.size() - (to - from) + text.size();
  if (newLength > static_cast<size_t>(kTextBufMaxBytes)) {
    PushErrorNumber(36);
    return false;
  }
  std::string next;
  next.reserve(newLength);
  next.append(buf.block, 0, from);
  next.append(text);
  next.append(buf.block, to, std::string::npos);
  SetBlock(buf, std::move(next));
  buf.modified = 1;
  CountTextBufLines(buf);
  return true;
}

std::string QuotedName(std::string_view name) { return QuotedFileName(name); }

// Reads the file's lines (CR LF, CR or LF ends one) into the block form: each cut to
// `lineMax`, joined by CR LF, the whole within the block limit. Returns the I/O result.
int ReadTextFile(std::string_view name, std::string& text, bool& opened, size_t lineMax, bool& full) {
  platform::RecordFile f;
  opened = f.Open(name, platform::RecordFile::Mode::Read, 1);
  if (!opened) return f.IoResult();
  text.clear();
  std::string line;
  bool lineOpen = false;  // bytes seen since the last break
  bool afterCR = false;
  full = false;
  auto endLine = [&]() {
    if (full) return;
    if (line.size() > lineMax) line.resize(lineMax);
    const size_t room = static_cast<size_t>(kTextBufMaxBytes) - text.size();
    // The line and its break must fit.
    if (line.size() + 2 > room) {
      line.resize(room >= 2 ? room - 2 : 0);
      full = true;
    }
    text += line;
    text += "\r\n";
    line.clear();
    lineOpen = false;
  };
  char chunk[65536];
  size_t done = 0;
  int io = 0;
  while (!full) {
    if (!f.ReadSome(chunk, sizeof chunk, done)) {
      io = f.IoResult();
      break;
    }
    if (done == 0) break;
    for (size_t i = 0; i < done && !full; ++i) {
      const char c = chunk[i];
      if (c == kLF) {
        if (!afterCR) endLine();
        afterCR = false;
      } else if (c == kCR) {
        endLine();
        afterCR = true;
      } else {
        afterCR = false;
        lineOpen = true;
        // Past the limit the line's rest is dropped anyway; don't let it grow.
        if (line.size() <= lineMax) line += c;
      }
    }
  }
  if (lineOpen && !full) endLine();
  // No break after the last line.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  return io;
}

}  // namespace

SmallTextBufObj::~SmallTextBufObj() { CountRelease(static_cast<int64_t>(block.size())); }

void LoadTextBuf(SmallTextBufObj& buf, std::string_view name, bool wholeLines) {
  SetEmpty(buf);
  if (name.empty()) return;
  std::string text;
  bool opened = false, full = false;
  const int io = ReadTextFile(name, text, opened, wholeLines ? size_t(kTextBufMaxBytes) : kLineMax, full);
  if (!opened) {
    IoErrorCode = 0;
    // The editors' name for a new, never saved text.
    if (TextToUpper(TrimText(name)) != "NONAME_1.PRG") PushErrorNumberText(40, QuotedName(name));
    return;
  }
  if (io != 0) {
    IoErrorCode = 0;
    PushErrorNumberText(34, QuotedName(name));
  }
  SetBlock(buf, std::move(text));
  CountTextBufLines(buf);
  buf.overLimit = full ? 1 : 0;
}

void LoadShownTextBuf(SmallTextBufObj& buf, std::string_view name) {
  LoadTextBuf(buf, name);
  if (!buf.overLimit) return;
  SetEmpty(buf);
  PushErrorNumberText(kTextTooLongError, QuotedName(name));
}

void CopyTextBuf(SmallTextBufObj& buf, const SmallTextBufObj& other) {
  if (&buf == &other) return;
  SetEmpty(buf);
  if (other.block.empty()) return;
  SetBlock(buf, other.block);
  CountTextBufLines(buf);
  buf.changeCallback = other.changeCallback;
}

void FreeTextBuf(SmallTextBufObj& buf) {
  SetBlock(buf, std::string());
  buf.readPosition = 0;
  buf.lineCount = 0;
  buf.modified = 0;
  buf.endFlag = 1;
  buf.changeCallback = nullptr;
}

void SetTextBufText(SmallTextBufObj& buf, std::string_view text) {
  SetBlock(buf, std::string(text.substr(0, kTextBufMaxBytes)));
  CountTextBufLines(buf);
}

void SaveTextBufFile(SmallTextBufObj& buf, std::string_view name) {
  IoErrorCode = platform::WriteFileReplacing(name, buf.block);
  buf.modified = 0;
}

void WriteTextBuf(const SmallTextBufObj& buf, TKvStream& stream) {
  const uint16_t n = static_cast<uint16_t>(buf.block.size());
  WriteStreamBytes(stream, &n, 2);
  if (n > 0) WriteStreamBytes(stream, buf.block.data(), n);
}

void ReadTextBuf(SmallTextBufObj& buf, TKvStream& stream) {
  SetEmpty(buf);
  uint16_t n = 0;
  if (!ReadStreamBytes(stream, &n, 2)) return;
  if (n > kTextBufMaxBytes) {
    // A stored length the block could never hold: the stream is damaged.
    stream.flag = 1;
    return;
  }
  std::string text(n, '\0');
  if (n > 0 && !ReadStreamBytes(stream, text.data(), n)) return;
  SetBlock(buf, std::move(text));
  CountTextBufLines(buf);
}

void RewindTextBuf(SmallTextBufObj& buf) {
  buf.readPosition = 0;
  buf.endFlag = buf.block.empty() ? 1 : 0;
}

std::string ReadTextBufLine(SmallTextBufObj& buf) {
  if (buf.endFlag || buf.readPosition >= buf.block.size()) {
    buf.endFlag = 1;
    return {};
  }
  const LineSpan s = ScanLine(buf.block, buf.readPosition);
  buf.readPosition = static_cast<uint16_t>(s.next);
  if (s.last) buf.endFlag = 1;
  return buf.block.substr(s.start, std::min(s.end - s.start, kLineMax));
}

void SkipTextBufLines(SmallTextBufObj& buf, int32_t n) {
  RewindTextBuf(buf);
  for (int32_t i = 0; i < n && !buf.endFlag; ++i) ReadTextBufLine(buf);
}

void CountTextBufLines(SmallTextBufObj& buf) {
  RewindTextBuf(buf);
  const std::string& b = buf.block;
  // A last line counts when a break ends the text (one Ctrl-Z after it aside).
  size_t end = b.size();
  if (end > 0 && b[end - 1] == kCtrlZ) --end;
  const bool endsWithBreak = end >= 1 && (b[end - 1] == kCR || (end >= 2 && b[end - 1] == kLF && b[end - 2] == kCR));
  int32_t count = 1;
  while (!buf.endFlag) {
    ReadTextBufLine(buf);
    if (buf.endFlag && (b.size() < 3 || !endsWithBreak)) break;
    if (count < INT16_MAX) ++count;
  }
  buf.lineCount = static_cast<int16_t>(count);
  RewindTextBuf(buf);
}

bool FindTextBufLine(SmallTextBufObj& buf, std::string_view text, int32_t& line) {
  const std::string key = TextToUpper(text);
  RewindTextBuf(buf);
  line = 0;
  while (!buf.endFlag) {
    const std::string s = TextToUpper(ReadTextBufLine(buf));
    if (s.find(key) != std::string::npos) return true;
    ++line;
  }
  return false;
}

bool FindTextBufNext(SmallTextBufObj& buf, std::string_view text, int32_t& line, int32_t& column) {
  if (line < 0) line = 0;
  SkipTextBufLines(buf, line);
  bool first = true;
  while (!buf.endFlag) {
    std::string s = ReadTextBufLine(buf);
    if (!TextSearchCaseSensitive) s = TextToUpper(s);
    const size_t from = first ? static_cast<size_t>(std::max(column, 0)) : 0;
    first = false;
    if (from <= s.size()) {
      const size_t at = s.find(text, from);
      if (at != std::string::npos) {
        column = static_cast<int32_t>(at) + 1;
        return true;
      }
    }
    ++line;
  }
  column = 0;
  return false;
}

namespace {

// Inserts at a place; `column` becomes where the caller's text begins. False when
// nothing changed.
bool InsertAt(SmallTextBufObj& buf, std::string_view text, int32_t line, int32_t& column) {
  line = std::max(line, 0);
  column = std::max(column, 0);
  const LineSpan s = FindLine(buf, line);
  const size_t len = s.end - s.start;
  std::string ins(text);
  size_t at = static_cast<size_t>(column);
  if (len < at) {
    // Padded, the caller's text still begins at its column; a break goes at the end.
    if (text != "\r\n") {
      if (!RoomFor(buf, at - len + text.size())) return false;
      ins.insert(0, at - len, ' ');
    }
    else column = static_cast<int32_t>(len);
    at = len;
  }
  if (!ReplaceBytes(buf, s.start + at, s.start + at, ins)) return false;
  if (buf.changeCallback) buf.changeCallback(line);
  return true;
}

// Byte offset of a place, the column held to its line's end.
size_t PlaceOffset(const SmallTextBufObj& buf, int32_t line, int32_t column) {
  const LineSpan s = FindLine(buf, std::max(line, 0));
  return s.start + std::min(static_cast<size_t>(std::max(column, 0)), s.end - s.start);
}

}  // namespace

bool InsertTextBufText(SmallTextBufObj& buf, std::string_view text, int32_t line, int32_t column) {
  // A refused insert fails even while an I/O code keeps the error stack from counting.
  return InsertAt(buf, text, line, column) && !HasPendingError();
}

char DeleteTextBufChar(SmallTextBufObj& buf, int32_t line, int32_t column) {
  line = std::max(line, 0);
  column = std::max(column, 0);
  bool padded = false;
  {
    const LineSpan s = FindLine(buf, line);
    if (s.end - s.start < static_cast<size_t>(column)) {
      if (!RoomFor(buf, static_cast<size_t>(column) - (s.end - s.start))) return 0;
      int32_t c = static_cast<int32_t>(s.end - s.start);
      if (!InsertAt(buf, std::string(static_cast<size_t>(column) - (s.end - s.start), ' '), line, c)) return 0;
      padded = true;
    }
  }
  const LineSpan s = FindLine(buf, line);
  const size_t at = s.start + static_cast<size_t>(column);
  if (at >= buf.block.size()) return 0;
  const char c = buf.block[at];
  const size_t n = (c == kCR && at + 1 < buf.block.size() && buf.block[at + 1] == kLF) ? 2 : 1;
  ReplaceBytes(buf, at, at + n, {});
  if (c == kCR && !padded && buf.changeCallback) buf.changeCallback(line);
  return c;
}

std::string GetTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                            int32_t lastColumn) {
  const size_t from = PlaceOffset(buf, firstLine, firstColumn);
  const size_t to = PlaceOffset(buf, lastLine, lastColumn);
  if (to <= from) return {};
  return buf.block.substr(from, to - from);
}

void PasteTextBufBlock(SmallTextBufObj& buf, std::string_view text, int32_t line, int32_t column,
                       int32_t& endLine, int32_t& endColumn) {
  line = std::max(line, 0);
  endLine = line;
  endColumn = std::max(column, 0);
  if (!InsertAt(buf, text, line, endColumn)) return;
  // Walk the inserted text: each break moves to the next line's start.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == kCR) {
      if (i + 1 < text.size() && text[i + 1] == kLF) ++i;
      ++endLine;
      endColumn = 0;
    } else {
      ++endColumn;
    }
  }
}

void DeleteTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                        int32_t lastColumn) {
  const size_t from = PlaceOffset(buf, firstLine, firstColumn);
  const size_t to = PlaceOffset(buf, lastLine, lastColumn);
  if (to <= from) return;
  if (ReplaceBytes(buf, from, to, {}) && buf.changeCallback) buf.changeCallback(std::max(firstLine, 0));
}

std::string TransformTextPart(std::string_view part, char mode, int32_t startColumn) {
  std::string out;
  switch (mode) {
    case 'C':
      return TextToUpper(part);
    case 'S':
      return TextToLower(part);
    case 'W':
    case 'D':
      out.assign(part);
      for (char& ch : out) {
        const auto u = static_cast<uint8_t>(ch);
        if (mode == 'W' && u >= 128 && u <= 191) ch = static_cast<char>(u + 64);
        if (mode == 'D' && u >= 192) ch = static_cast<char>(u - 64);
      }
      return out;
    case 'N': {
      size_t n = part.size();
      while (n > 0 && (part[n - 1] == ' ' || part[n - 1] == '\t')) --n;
      const size_t base = static_cast<size_t>(std::max(startColumn, 0));
      for (size_t i = 0; i < n; ++i) {
        if (part[i] == '\t') {
          do out += ' ';
          while ((base + out.size()) % 8 != 0);
        } else {
          out += part[i];
        }
      }
      return out;
    }
    case 'R': {
      size_t n = part.size();
      while (n > 0 && part[n - 1] == ' ') --n;
      return std::string(part.substr(0, n));
    }
    default:
      return std::string(part);
  }
}

void TransformTextBufBlock(SmallTextBufObj& buf, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                           int32_t lastColumn, char mode) {
  firstLine = std::max(firstLine, 0);
  for (int32_t line = firstLine; line <= lastLine; ++line) {
    const LineSpan s = FindLine(buf, line);
    if (s.start >= buf.block.size()) break;
    const size_t len = s.end - s.start;
    const size_t a = line == firstLine ? std::min(static_cast<size_t>(std::max(firstColumn, 0)), len) : 0;
    const size_t b = line == lastLine ? std::min(static_cast<size_t>(std::max(lastColumn, 0)), len) : len;
    if (b <= a) continue;
    const std::string part = buf.block.substr(s.start + a, b - a);
    const std::string done = TransformTextPart(part, mode, static_cast<int32_t>(a));
    if (done == part) continue;
    DeleteTextBufBlock(buf, line, static_cast<int32_t>(a), line, static_cast<int32_t>(b));
    if (!done.empty() && !InsertTextBufText(buf, done, line, static_cast<int32_t>(a))) break;
  }
}

}  // namespace kv
