#pragma once
// Every language test starts with no errors pending and the message files of the build.
#include <gtest/gtest.h>

#include <string>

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

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseBuiltMessageFiles();
    ClearErrorState();
  }
  void TearDown() override { ClearErrorState(); }
};

}  // namespace kvtest
