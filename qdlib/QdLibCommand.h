#pragma once
// The command interpreter behind the library's export: one Windows-1251 command text
// in, one answer text out. Failures are answer texts, never error codes.
#include <string>
#include <string_view>

namespace qdlib {

// ADDCTX, GETCTX, IMOD, IDIV; an unknown verb or an empty command answers "".
std::string RunQdLibCommand(std::string_view command);

}  // namespace qdlib
