#pragma once
// A program folder for end-to-end tests: copies of the shipped files and of the sources
// in programs/, made the working folder too; the run-time started from it and stopped at
// the end; programs compiled through the compile driver and run by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/ShippedKvFiles.h"
#include "tests/support/TempDir.h"

namespace kvtest {

using namespace kv;

class ProgramFolderTest : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    ClearStartGlobals();
    savedProgramDir_ = ProgramDir;
    savedWorkDir_ = WorkDir;
    testsupport::CopyShippedKvFiles(dir_);
    for (const auto& e : std::filesystem::directory_iterator(testsupport::TestSourceDir() + "/kv/language/programs"))
      std::filesystem::copy_file(e.path(), dir_.file(e.path().filename().string()));
    ExecutablePath = dir_.file("kv");
    CommandLineArguments.clear();
    StartSystem();
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    CompileHook = CompileProgramFile;
    ClearFirstCompileError();
  }
  void TearDown() override {
    StopSystem();
    ClearStartGlobals();
    ExecutablePath.clear();
    ProgramDir = savedProgramDir_;
    WorkDir = savedWorkDir_;
    ClearRunTimeHooks();
    UseBuiltMessageFiles();
    LanguageTest::TearDown();
  }

  // Writes NAME.KVP (lines joined with CR) and compiles and runs it.
  std::string Program(std::string_view name, std::string_view text, std::string_view args = "") {
    dir_.write(std::string(name) + ".KVP", text);
    return CompileAndRun(name, args);
  }

  // Compiles NAME.KVP and runs NAME.PCC: the result text, or "compile: " / "error: " and
  // the error text.
  std::string CompileAndRun(std::string_view name, std::string_view args) {
    const std::string source = dir_.file(std::string(name) + ".KVP");
    CompileProgramFile(source);
    if (CompileError.flag) {
      const std::string text = "compile: " + CompileError.text + " line " + std::to_string(FirstCompileErrorLine);
      ClearCompileError();
      ClearFirstCompileError();
      return text;
    }
    return Run(name, args);
  }
  std::string Run(std::string_view name, std::string_view args) {
    std::string result;
    int32_t kind = 0;
    RunProgramFile(dir_.file(std::string(name) + ".PCC"), args, result, kind);
    if (CurrentError.flag) {
      const std::string text = "error: " + CurrentError.text;
      ClearAllErrors();
      return text;
    }
    return result;
  }

  // The program folder is the working folder too: bases the programs make land there.
  testsupport::TempDir dir_{true};
  std::string savedProgramDir_;
  std::string savedWorkDir_;
};

}  // namespace kvtest
