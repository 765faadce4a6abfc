#pragma once
// The words of Latin letters in a text a person reads (Windows-1251) that may not stand
// in a Bulgarian window: every such word but those platform/WordsThatStay.h keeps, by
// the list or by their form, and those a caller's tables of words read back hold.
#include <cctype>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WordsThatStay.h"

namespace testsupport {

using ReadBackWords = std::function<bool(std::string_view word)>;

inline bool IsLatinLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsCyrillicLetter(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 192 || u == 168 || u == 184;
}

// The words of `text` no Bulgarian window may show.
inline std::vector<std::string> ForeignWords(std::string_view text, const ReadBackWords& readBack = {}) {
  std::vector<std::string> foreign;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
    const std::string_view token = text.substr(at, end - at);
    at = end + 1;
    // A path, an address or a file's name, and a file pattern.
    bool name = token.find_first_of("/\\") != std::string_view::npos || token.find("*.") != std::string_view::npos;
    const auto letterOrDigit = [](char c) {
      return IsLatinLetter(c) || IsCyrillicLetter(c) || c == '_' || std::isdigit(static_cast<unsigned char>(c));
    };
    for (size_t dot = token.find('.'); !name && dot != std::string_view::npos; dot = token.find('.', dot + 1))
      name = dot > 0 && dot + 1 < token.size() && letterOrDigit(token[dot - 1]) && letterOrDigit(token[dot + 1]);
    // A formula ("ax*x+by*y=R*R").
    if (name || token.find_first_of("=*") != std::string_view::npos) continue;
    for (size_t i = 0; i < token.size();) {
      if (!IsLatinLetter(token[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < token.size() && (IsLatinLetter(token[j]) || token[j] == '_')) ++j;
      // Underscores join the words of a protocol ("USER_LIST") but also stand around options ("_D_").
      size_t from = i, to = j;
      while (to > from && token[to - 1] == '_') --to;
      const std::string word(token.substr(from, to - from));
      // A colour's code: six hexadecimal digits, letters all.
      const bool colour = word.size() == 6 && word.find_first_not_of("ABCDEF") == std::string::npos;
      // A letter in both cases naming a field ("Xx").
      const bool field = word.size() == 2 && word[1] == word[0] - 'A' + 'a';
      const char before = i > 0 ? token[i - 1] : ' ';
      const char after = j < token.size() ? token[j] : ' ';
      // "UTF-8": a hyphen joins a name to its number.
      const char afterHyphen = after == '-' && j + 1 < token.size() ? token[j + 1] : after;
      i = j;
      if (std::isdigit(static_cast<unsigned char>(before)) || std::isdigit(static_cast<unsigned char>(afterHyphen)))
        continue;  // a key, a code, a number
      const bool joined = IsCyrillicLetter(before) || IsCyrillicLetter(after);
      if ((word.size() == 1 || colour || field) && !joined) continue;  // a letter standing alone, a colour
      if (!joined && (platform::IsWordThatStays(word) || (readBack && readBack(word)))) continue;
      foreign.push_back(word);
    }
  }
  return foreign;
}

}  // namespace testsupport
