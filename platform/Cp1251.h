#pragma once
// Windows-1251 <-> Unicode. Text lives as cp1251 bytes everywhere in the suite; it is
// converted only where it meets Qt, the terminal or the Linux file system.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Unicode code point of a cp1251 byte; the one undefined byte (0x98) gives U+FFFD.
char32_t Cp1251ToUnicode(unsigned char c);

// cp1251 byte of a code point, or -1 when the code page has none.
int UnicodeToCp1251(char32_t u);

// cp1251 bytes -> UTF-8.
std::string Cp1251ToUtf8(std::string_view text);

// UTF-8 -> cp1251. Characters the code page lacks, and malformed UTF-8, become
// `replacement`; `unmapped` (when given) counts them.
std::string Utf8ToCp1251(std::string_view utf8, char replacement = '?', int* unmapped = nullptr);

}  // namespace platform
