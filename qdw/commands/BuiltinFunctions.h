#pragma once
// The 73 built-in functions of the command language, called by number from the
// evaluator once it has found that the arguments fit the function table.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

// Functions 1 to 73; any other number is run error 57. Tables references (-100) and
// program calls (-101) are resolved by the evaluator before it calls here.
ExprValue CallBuiltinFunction(int function, ExprValueList& list);

// True when the list holds as many values as `kinds` has characters, value i of kind
// kinds[i] (1 number, 2 text).
bool MatchArgKinds(std::string_view kinds, const ExprValueList& list);
// True for a number below 1; otherwise MatchArgKinds with the function table's kinds.
bool ArgsMatchFunction(int function, const ExprValueList& list);

// Starts RND's sequence anew; the system variables do it from the clock.
void SeedRandomNumbers(uint64_t seed);

// What the network part answers for LOCALSRVADR and NICKADDRESS; it fills these when it
// starts. `code` is passed in and may be changed by the client.
struct NetworkFunctionHooks {
  std::string (*LocalServerAddress)() = nullptr;
  std::string (*NickAddress)(const std::string& nick, int32_t& code) = nullptr;
};
NetworkFunctionHooks& NetworkFunctions();

}  // namespace qdw
