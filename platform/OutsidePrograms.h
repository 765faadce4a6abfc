#pragma once
// Programs the suite starts by their Windows names ("QdW.EXE", "Vodex.exe", "VPE.EXE")
// and what stands for them here. This is the one table of such names: callers pass the
// name as the program text holds it and get a Linux command or a clear "not available".
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct OutsideProgram {
  bool known = false;      // the name is in the table
  bool available = false;  // an executable stands for it on this system
  bool present = false;    // a file stands where it is looked for, runnable or not
  std::string program;     // native path of that executable
  std::string lookedFor;   // native path where one of the suite's own is looked for
  std::string reason;      // why it is not available (cp1251 text for messages)
};

// Looks `windowsName` up (its last path component, any case). Programs of the suite
// itself are looked for in `programFolderNative`; others in $PATH.
OutsideProgram FindOutsideProgram(std::string_view windowsName, std::string_view programFolderNative);

// The executable for the first word of a command line: the table first; else the name
// as a file (through the path resolver); else, without a ".EXE"/".COM"/".BAT" suffix,
// a command in $PATH. `available` is false with a reason when none runs here.
OutsideProgram ResolveOutsideProgram(std::string_view name, std::string_view programFolderNative);

// Splits a Windows command line into words: blanks separate, double quotes group (and
// are removed), "" inside quotes is a literal quote.
std::vector<std::string> SplitCommandLineWords(std::string_view line);
// One word for such a command line: a word with a blank, a tab or a quote in it (a path
// with a blank in a folder's name) comes back quoted, so that the split gives it whole;
// an empty word stays empty (no word at all).
std::string QuoteCommandLineWord(std::string_view word);

// First executable named `command` in $PATH, or "" (a name with "/" is taken as a path).
std::string FindInSearchPath(std::string_view command);

}  // namespace platform
