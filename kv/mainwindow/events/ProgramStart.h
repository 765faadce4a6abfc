#pragma once
// Starting a program file, as an event's handler, a datagram, a menu or "/PROG" asks.
#include <string>
#include <string_view>

namespace kv {

// "/PROG" text: the program name and its parameters ("NAME(a, b)").
void SplitStartProgram(std::string_view text, std::string& name, std::string& params);

// Runs a program named by its compiled file (PCC) or its source (KVP), which is compiled
// first; a name without an extension runs its compiled file, compiled first from the source
// when only that exists. A compile or run error is left on the error stack, or with
// `keepError` as the current error for a caller that stops on it; false then.
bool CompileAndRunProgram(std::string_view file, std::string_view params);
bool CompileAndRunProgram(std::string_view file, std::string_view params, std::string& result,
                          bool keepError = false);

}  // namespace kv
