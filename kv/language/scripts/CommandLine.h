#pragma once
// Single command lines: what the user or a dialog runs without a compiled program. A line
// runs a script file, queues a global command, or sets a global variable.
#include <string>
#include <string_view>

namespace kv {

// How long the last command line took ("1m 1.05s"), shown by the dialog forms.
extern std::string CommandLineTimeText;

// `ok` and `result` go to a script's line executor unchanged.
void ExecCommandLine(std::string_view line, bool& ok, std::string& result);
// Sets or creates a variable of Globals from a value written as text: a number, or a text
// that begins with a quote. False when nothing was set.
bool SetGlobalFromText(std::string_view name, std::string_view valueText);

}  // namespace kv
