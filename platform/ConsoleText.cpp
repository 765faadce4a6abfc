/*
 * Converts a cp1251 line to UTF-8, adds the line break and writes both in one call.
 */
#include "platform/ConsoleText.h"

#include <cstdio>
#include <string>

#include "platform/Cp1251.h"

namespace platform {

void WriteErrorLine(std::string_view cp1251) {
  std::string line = Cp1251ToUtf8(cp1251);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace platform
