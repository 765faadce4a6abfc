/*
 * Stateless routines over single-byte text, where upper-casing maps byte by byte and the splitter
 * builds both its parts with the blank trimmer.
 */
#include "qdlib/QdLibText.h"

namespace qdlib {

unsigned char UpcaseCyrChar(unsigned char ch) {
  // Latin a-z and the Cyrillic small letters 224-255; yo and the other letters of
  // 128-191 are left alone.
  if ((ch >= 97 && ch <= 122) || ch >= 224) return static_cast<unsigned char>(ch - 32);
  return ch;
}

std::string UpcaseCyrText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(UpcaseCyrChar(static_cast<unsigned char>(c)));
  return out;
}

std::string TrimBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  size_t begin = 0;
  while (begin < end && text[begin] == ' ') ++begin;
  return std::string(text.substr(begin, end - begin));
}

void SplitFirstWord(std::string_view text, std::string& word, std::string& rest) {
  // The copy lets `text` be a view of `word` or `rest`, since it is not read again.
  const std::string t = TrimBlanks(text);
  const size_t blank = t.find(' ');
  if (blank == std::string::npos) {
    word = t;
    rest.clear();
    return;
  }
  word = TrimBlanks(std::string_view(t).substr(0, blank));
  // "17   5" gives "17" and "5": the extra blanks are trimmed here.
  rest = TrimBlanks(std::string_view(t).substr(blank + 1));
}

}  // namespace qdlib
