#pragma once
// The built-in functions that read and change the current base, open files and bases,
// show messages and dialogs, and ask the chart view for values (numbers 39 to 64, 70, 73
// and 76 of the function list).
namespace kv {

// Installs them into the built-in function table.
void InstallBaseBuiltins();

}  // namespace kv
