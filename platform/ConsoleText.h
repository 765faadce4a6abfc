#pragma once
// The programs' own texts (Windows-1251) on the terminal, which reads UTF-8.
#include <string_view>

namespace platform {

// One line on the standard error stream: the text converted and a line break.
void WriteErrorLine(std::string_view cp1251);

}  // namespace platform
