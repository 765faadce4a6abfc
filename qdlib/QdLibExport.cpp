#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "qdlib/QdLib.h"
#include "qdlib/QdLibCommand.h"

extern "C" void ExecQdLibCmd(const unsigned char* command, unsigned char* result, int32_t maxLength) {
  // A negative maximum promises no room at all, not even for the length byte.
  if (result == nullptr || maxLength < 0) return;
  std::string answer;
  try {
    if (command != nullptr)
      answer = qdlib::RunQdLibCommand(std::string_view(reinterpret_cast<const char*>(command) + 1, command[0]));
  } catch (const std::exception&) {
    // Out of memory is the only failure left; no exception may cross the C boundary.
    answer.clear();
  }
  const size_t n = std::min<size_t>(answer.size(), std::min<int32_t>(maxLength, 255));
  result[0] = static_cast<unsigned char>(n);
  std::memcpy(result + 1, answer.data(), n);
}
