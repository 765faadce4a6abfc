#pragma once
// The library's own copies of the database manager's text routines (it does not link
// the database manager's foundation). Texts are Windows-1251 bytes.
#include <string>
#include <string_view>

namespace qdlib {

unsigned char UpcaseCyrChar(unsigned char ch);
std::string UpcaseCyrText(std::string_view text);
// Trailing, then leading blanks (code 32 only) removed.
std::string TrimBlanks(std::string_view text);
// Split at the first blank of the trimmed text; both parts trimmed, rest empty when
// there is no blank.
void SplitFirstWord(std::string_view text, std::string& word, std::string& rest);

}  // namespace qdlib
