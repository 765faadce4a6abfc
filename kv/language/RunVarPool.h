#pragma once
// The variables of a call. A routine's call starts with the values its variables hold
// as it is called and hands the caller's values back on return. The table stays where
// it is (the evaluator and the commands find it there); the values it replaces wait on
// one stack shared by all calls, so a call of a routine of number variables allocates
// nothing.
#include <cstdint>

namespace kv {

struct TProg;

// Keeps the values of the program's variables for the call that begins.
void SaveCallVariables(const TProg& p);
// Gives the program's variables back the values kept by its latest SaveCallVariables.
void RestoreCallVariables(TProg& p);
// Frees the stack's memory once no call is open.
void ReleaseVarPool();

}  // namespace kv
