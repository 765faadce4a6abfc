#pragma once
// Calls nest through the expression evaluator, and blocks of the statement executor by
// recursion, so deep nesting in a program is deep recursion of the run machine. A run
// ends with a run error well before the thread's stack does.
namespace kv {

// True once less than a quarter of the thread's stack (at least 512 KiB) is left.
bool NativeStackLow();

}  // namespace kv
