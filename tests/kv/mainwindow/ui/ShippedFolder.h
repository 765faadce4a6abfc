#pragma once
// A user's fresh start for window tests: a folder holding only the shipped Kv files,
// made current, with nothing left from an earlier test.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "tests/support/ShippedKvFiles.h"
#include "tests/support/TempDir.h"

namespace kvtest {

// Returns the folder that was current before, for LeaveShippedFolder.
inline std::string EnterShippedFolder(const testsupport::TempDir& dir) {
  const std::string saved = platform::CurrentFolder();
  testsupport::CopyShippedKvFiles(dir);
  platform::SetCurrentFolder(dir.path());
  kv::ExecutablePath = dir.file("kv");
  kv::CommandLineArguments.clear();
  kv::ClearStartGlobals();
  kv::ClearAllErrors();
  kv::ProgramClosing = 0;
  // Pictures made before the window opens take their scale from the view: the program's
  // own, not one an earlier test zoomed to.
  kv::InitChartScope();
  kv::ScopeRect = {};
  return saved;
}

// Goes back to `saved` and drops what the window and its programs left behind.
inline void LeaveShippedFolder(const std::string& saved) {
  platform::SetCurrentFolder(saved);
  kv::CommandLineArguments.clear();
  kv::ClearStartGlobals();
  kv::ClearRunTimeHooks();
  kv::ClearAllErrors();
  kv::ClearScreenCursors();
  kv::ProgramClosing = 0;
  kv::RunState.stopFlag = 0;
  kv::UserStopRequested = 0;
  kv::ErrorWindowHook = nullptr;
}

// Every message and error window shown from now on, one line each: a message's label,
// an error list's lines.
inline void CollectShownLines(std::vector<std::string>& lines) {
  kv::ErrorWindowHook = [&lines](const kv::ErrorWindowContent& c) {
    if (c.memoLines.empty()) lines.push_back(c.label1);
    for (const auto& l : c.memoLines) lines.push_back(l);
  };
}

// A window test's fixture: each test starts in a folder of shipped files of its own and
// leaves nothing behind. Fixtures that set up more call these first and last.
class ShippedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { savedFolder_ = EnterShippedFolder(dir_); }
  void TearDown() override { LeaveShippedFolder(savedFolder_); }
  testsupport::TempDir dir_;

 private:
  std::string savedFolder_;
};

}  // namespace kvtest
