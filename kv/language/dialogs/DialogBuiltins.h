#pragma once
// The built-in functions that ask the user: the file, picture, collection and colour
// choosers, the message window and dialog forms (numbers 39, 63 and 64 of the function
// list).

namespace kv {

// Installs them into the built-in function table.
void InstallDialogBuiltins();

}  // namespace kv
