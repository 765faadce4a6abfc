/*
 * Scans the parameters from last to first and sorts them into the returned result and the globals
 * StartupProgram and StartFolder, changing the process's current folder on the way. A folder that
 * cannot be entered ends the scan at once, so the parameters before it stay unread.
 */
#include "qdw/tablewindow/CommandLine.h"

#include "platform/Paths.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

std::string StartupProgram;
std::string StartFolder;

CommandLineResult ParseCommandLine(const std::vector<std::string>& params) {
  CommandLineResult r;
  const int n = static_cast<int>(params.size()) - 1;
  // Index 0 and indexes past the end give an empty string, so looking one back from the first
  // parameter is allowed and never sees the program's own name.
  const auto param = [&](int i) -> std::string { return i >= 1 && i <= n ? params[static_cast<size_t>(i)] : std::string(); };
  const auto upper = [&](int i) { return UpcaseCyrText(param(i)); };
  for (int k = 1; k <= n; ++k) r.programSwitch = r.programSwitch || upper(k) == "/PROG";
  int i = n;
  while (i > 0) {
    const std::string p = i > 1 ? upper(i - 1) : std::string();  // taken at the start of the pass
    if (i == n && upper(n - 1) != "/PROG") {
      const std::string name = AddBsfExtension(upper(n));
      if (IsFilePresent(name)) {
        r.tableFile = name;
        --i;
      } else if (p != "/PATH" && upper(n) != "BW" && upper(n) != "/PROG" && upper(n) != "/PATH" && upper(n) != "/T") {
        r.missingTable = param(n);
      }
    }
    if (i > 1 && p == "/PATH") {
      const std::string folder = param(i);
      i -= 2;
      if (!IsFolderPresent(folder) || !platform::SetCurrentFolder(folder)) {
        r.missingFolder = folder;
        return r;
      }
      StartFolder = folder;
    }
    if (i > 0 && upper(i) == "BW") --i;
    if (i > 1 && i <= n && upper(i - 1) == "/PROG") {
      // Taken from param, not upper, to keep the case as typed.
      StartupProgram = TrimBlanks(param(i));
      --i;
    }
    // "/T word": accepted; the next pass looks at "/T" itself.
    --i;
  }
  return r;
}

}  // namespace qdw
