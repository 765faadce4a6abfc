#pragma once
// The program's command line: an optional table file last, "/PATH folder" (the working
// folder), "/PROG program" (run once the first table is shown), and the accepted but
// ignored "BW" and "/T word".
#include <string>
#include <vector>

namespace qdw {

extern std::string StartupProgram;
extern std::string StartFolder;

struct CommandLineResult {
  std::string tableFile;      // upper-cased with ".BSF"; empty when none exists
  std::string missingFolder;  // a "/PATH" folder that does not exist: the program ends
  std::string missingTable;   // the last parameter as given, when it named no table and was no switch
  bool programSwitch = false;  // "/PROG" was given, with a name or without
};

// params[0] is the program; the scan runs from the last parameter towards the first.
CommandLineResult ParseCommandLine(const std::vector<std::string>& params);

}  // namespace qdw
