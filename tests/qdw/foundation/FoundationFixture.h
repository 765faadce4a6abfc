#pragma once
// A fresh foundation for each test: the process-wide stacks, a temporary program folder
// with a small message table, language 1, and no error left from an earlier test.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "tests/support/TempDir.h"

namespace qdwtest {

// Records of `width` bytes, blank-padded; record 0 blank; records up to the highest key.
inline std::string Records(int width, const std::map<int, std::string>& texts, int count = 0) {
  int n = count;
  for (const auto& [k, v] : texts) n = std::max(n, k + 1);
  std::string out(static_cast<size_t>(n * width), ' ');
  for (const auto& [k, v] : texts) out.replace(static_cast<size_t>(k * width), std::min<size_t>(v.size(), width), v.substr(0, width));
  return out;
}

class FoundationTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};

  void SetUp() override {
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(dir.path());
    qdw::SetWorkingFolder(dir.path());
    qdw::InterfaceLanguage = 1;
    qdw::CommandWordLanguage = 1;
    qdw::SetupLanguageFiles();
    dir.write("qdwEng1.BSF", Records(50, {{1, "File not found"}, {5, "Cannot erase"}, {8, "Copy failed"},
                                          {23, "Cannot rename"}, {26, "Write error:"}, {31, "Cannot open"}, {34, "Cannot read list"},
                                          {71, "File too big"}, {81, "Access denied"}}));
    qdw::ClearErrorState();
  }

  void TearDown() override {
    qdw::ClearErrorState();
    qdw::FreeFoundationStacks();
  }

  std::string Errors() const {
    std::string all;
    for (int i = 0; i < qdw::ErrorCount(); ++i) all += qdw::ErrorTextAt(i) + "\n";
    return all;
  }
};

}  // namespace qdwtest
