#pragma once
// The state builder: every row of a journal (rows r1C..r2C of the current table) adds
// its amount to the debit and credit rows of a state table and of the account tables
// that a configuration table lists. State and account tables stay sorted by their key.
#include <cstdint>

namespace qdw {

struct BaseFileObj;

void BuildNewState(BaseFileObj& configuration, int32_t keyO, int32_t c1O, int32_t c2O, int32_t keyC, int32_t destC,
                   int32_t r1C, int32_t r2C, int32_t r1O, int32_t r2O);

}  // namespace qdw
