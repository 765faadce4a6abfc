#pragma once
// A program folder of its own for each test: the shipped language files, menus and start
// tables copied from the build's program folder, so tests may change them; the working
// folder is the same temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "tests/support/TempDir.h"

namespace qdwtest {

class TableWindowTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};

  void SetUp() override {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(testsupport::BinDir())) {
      const std::string ext = e.path().extension().string();
      if (ext == ".BSF" || ext == ".FMT" || ext == ".mnu" || ext == ".txt")
        fs::copy_file(e.path(), fs::path(dir.path()) / e.path().filename());
    }
    ResetProcessState();
    qdw::SetProgramFolder(dir.path());
    qdw::SetWorkingFolder(dir.path());
  }
  void TearDown() override { ResetProcessState(); }

  static void ResetProcessState() {
    qdw::StartupFailed = false;
    qdw::FirstResizeDone = false;
    qdw::WindowMode = 2;
    qdw::SaveStateOnExit = true;
    qdw::InterfaceLanguage = 1;
    qdw::CommandWordLanguage = 1;
    qdw::ProgramRunning = 0;
    qdw::StopRequest = 0;
    qdw::MacroRecording = qdw::MacroReplaying = 0;
    qdw::AbortFlag = 0;
    qdw::EditLockMode = 2;
    qdw::Hooks() = qdw::MachineHooks{};
    qdw::SavedState = qdw::SavedStateData{};
    qdw::SetProgramFolder("");
    // Relative names go back to the process's folder: a test's folder is gone after it.
    platform::SetWorkingFolderForNames({});
  }

  // NAME.FMT with the widths and NAME.BSF with a blank header and the rows.
  void WriteTable(const std::string& name, const std::vector<int>& widths, const std::vector<std::string>& rows) {
    std::string fmt, bsf;
    int size = 0;
    for (int w : widths) {
      fmt += std::to_string(w) + "\r\n";
      size += w;
    }
    dir.write(name + ".FMT", fmt);
    bsf.assign(static_cast<size_t>(size), ' ');
    for (const std::string& r : rows) {
      std::string rec = r;
      rec.resize(static_cast<size_t>(size), ' ');
      bsf += rec;
    }
    dir.write(name + ".BSF", bsf);
  }

  // Row n (1-based) of a table file as stored.
  std::string Row(const std::string& file, int width, int n) const {
    const std::string bytes = dir.read(file);
    const size_t at = static_cast<size_t>(n) * static_cast<size_t>(width);
    return at + static_cast<size_t>(width) <= bytes.size() ? bytes.substr(at, static_cast<size_t>(width)) : std::string();
  }
};

}  // namespace qdwtest
