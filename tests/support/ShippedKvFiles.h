#pragma once
// Copies every data file Kv ships into a folder, as a user's program folder holds them:
// the programs themselves and QdW's files stay behind.
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

inline void CopyShippedKvFiles(const TempDir& dir) {
  for (const auto& e : std::filesystem::directory_iterator(BinDir())) {
    const std::string name = e.path().filename().string();
    const bool program = (e.status().permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none;
    if (e.is_regular_file() && !program && name.rfind("QdW", 0) != 0 && name.rfind("qdw", 0) != 0 &&
        name.rfind("WELCOME_", 0) != 0 && name.find(".so") == std::string::npos)
      std::filesystem::copy_file(e.path(), dir.file(name), std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace testsupport
