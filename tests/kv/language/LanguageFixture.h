#pragma once
// Every language test starts with no errors pending and the message files of the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "tests/support/TempDir.h"

namespace kvtest {

inline void UseBuiltMessageFiles() {
  kv::ErrorMessageFileName = testsupport::BinDir() + "/KvErrorMessages.bsf";
  kv::SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";
}

inline void ClearErrorState() {
  kv::ClearAllErrors();
  kv::IoErrorCode = 0;
  kv::QuietErrors = 0;
  kv::ProgramClosing = 0;
  kv::LastErrorText.clear();
}

// The newest text on the error stack, or the empty text.
std::string TopErrorText();

// The command-word tables from the word files of the build (loaded once).
void LoadBuiltCommandWords();

// What the message and error windows showed while it lives: each window's caption, lines
// and labels joined with "|".
class ShownWindows {
 public:
  ShownWindows() {
    kv::ErrorWindowHook = [this](const kv::ErrorWindowContent& c) {
      std::string text = c.formCaption;
      for (const std::string& l : c.memoLines) text += "|" + l;
      texts.push_back(text + "|" + c.label1 + "|" + c.label2);
    };
  }
  ~ShownWindows() { kv::ErrorWindowHook = nullptr; }
  ShownWindows(const ShownWindows&) = delete;
  ShownWindows& operator=(const ShownWindows&) = delete;
  std::vector<std::string> texts;
};

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBuiltMessageFiles();
    ClearErrorState();
  }
  void TearDown() override { ClearErrorState(); }
};

}  // namespace kvtest
