/*
 * Walks the text once, remembering only the quote mark now open; TabsAsBlanks runs the same walk
 * on a copy.
 */
#include "platform/TabBlanks.h"

#include <cstring>

namespace platform {

void TabsAsBlanksInPlace(char* text, size_t size, std::string_view quotes) {
  if (!text || !std::memchr(text, '\t', size)) return;
  char open = 0;
  for (size_t i = 0; i < size; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      open = 0;
    } else if (open != 0) {
      // Only the mark that opened closes: in "a'b" the single quote is plain text.
      if (c == open) open = 0;
    } else if (c == '\t') {
      text[i] = ' ';
    } else if (quotes.find(c) != std::string_view::npos) {
      open = c;
    }
  }
}

std::string TabsAsBlanks(std::string_view line, std::string_view quotes) {
  std::string s(line);
  TabsAsBlanksInPlace(s.data(), s.size(), quotes);
  return s;
}

}  // namespace platform
