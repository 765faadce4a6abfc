#pragma once
// A whole text file of at most 65,000 bytes in memory, handed out line by line. Lines end
// with CR LF, CR or LF; a final Ctrl-Z is not part of any line; a last line without a
// line end is still a line, and a final line end adds no empty line.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

constexpr int32_t kSmallTextBufLimit = 65000;

struct SmallTextBufObj {
  unsigned char* text = nullptr;
  uint16_t position = 0;
  uint16_t length = 0;
  uint8_t atEnd = 1;
  // Unique among all texts ever held, renewed whenever the bytes change: what is kept
  // about a text (its labels) is kept under this.
  uint64_t stamp = 0;
};

// Open failures and oversized files set the pending error text (messages 31 and 71).
void SmallTextBufLoad(SmallTextBufObj& b, std::string_view fileName);
// Takes bytes that are already in memory (cut to 65,000).
void SmallTextBufSetText(SmallTextBufObj& b, std::string_view bytes);
void SmallTextBufFree(SmallTextBufObj& b);
void SmallTextBufRewind(SmallTextBufObj& b);
void SmallTextBufSeek(SmallTextBufObj& b, int32_t position);
// The next line without its line end, cut to `room` characters; empty once at the end.
void SmallTextBufReadLine(SmallTextBufObj& b, std::string& line, size_t room = kMaxText);
void SmallTextBufSkipLines(SmallTextBufObj& b, int32_t n);
// The next line cut to room - 1 characters (room counts the length byte).
void SmallTextBufReadCut(SmallTextBufObj& b, std::string& target, int32_t room);

}  // namespace qdw
