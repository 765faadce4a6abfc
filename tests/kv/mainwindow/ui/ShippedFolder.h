#pragma once
// A user's fresh start for window tests: a folder holding only the shipped Kv files,
// made current, with nothing left from an earlier test.
#include <filesystem>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/language/SystemStart.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

namespace kvtest {

// Returns the folder that was current before, for the test to go back to.
inline std::string EnterShippedFolder(const testsupport::TempDir& dir) {
  const std::string saved = platform::CurrentFolder();
  for (const auto& e : std::filesystem::directory_iterator(testsupport::BinDir())) {
    const std::string name = e.path().filename().string();
    if (e.is_regular_file() && (name.rfind("Kv", 0) == 0 || name.rfind("Cursor_", 0) == 0))
      std::filesystem::copy_file(e.path(), dir.file(name));
  }
  platform::SetCurrentFolder(dir.path());
  kv::ExecutablePath = dir.file("kv");
  kv::CommandLineArguments.clear();
  kv::ClearStartGlobals();
  kv::ClearAllErrors();
  kv::ProgramClosing = 0;
  return saved;
}

}  // namespace kvtest
