#pragma once
// The built-in functions that read and change the current base, open bases, and ask the
// chart view for values (numbers 40 to 62, 70, 73 and 76 of the function list); the
// choosers, messages and dialogs are with the dialog forms (DialogBuiltins.h).
#include <cstdint>
#include <string_view>

namespace kv {

// Installs them into the built-in function table.
void InstallBaseBuiltins();

// NCELL of two numbers as the number steps call it, without a line of run elements; false
// when `n` is not a built-in served here, which then goes the general road.
bool CallBaseNumberBuiltin(int32_t n, const double* args, int32_t count, double& result);
// EXNCELL of a base's name and two numbers, the same way.
bool CallBaseNamedBuiltin(int32_t n, std::string_view first, const double* args, int32_t count, double& result);

}  // namespace kv
