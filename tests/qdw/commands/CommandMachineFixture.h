#pragma once
// The command machine over the built language files of language 1 (real command words
// and message texts), with the variables, system variables, program cache and a small
// current table T.BSF of three columns and four rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "tests/support/TempDir.h"

namespace qdwtest {

class CommandMachineTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};

  void SetUp() override {
    for (const char* f : {"qdwEng1.BSF", "qdwEng2.BSF", "qdwEng3.BSF", "qdwEng4.BSF"})
      std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f));
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(dir.path());
    qdw::SetWorkingFolder(dir.path());
    qdw::InterfaceLanguage = 1;
    qdw::CommandWordLanguage = 1;
    qdw::SetupLanguageFiles();
    qdw::ClearErrorState();  // the editor menus and system words are not needed here
    qdw::LoadInterfaceCaptions();
    qdw::LoadWordTables();
    qdw::StartVariables();
    qdw::CreateSystemVariables();
    qdw::StartPrograms();
    qdw::InstallCommandMachineHooks();
    WriteTable("T", {5, 8, 4}, {"1    apple   2.5", "2    pear    -3", "3    it's    x", "40   plum    1e3"});
    qdw::PushCurrentTable("T.BSF");
    ASSERT_FALSE(qdw::IsErrorPending()) << ErrorsText();
    ResetState();
  }

  void TearDown() override {
    qdw::StopTableEngine();
    qdw::StopPrograms();
    qdw::StopVariables();
    ResetState();
    qdw::Hooks() = qdw::MachineHooks{};
    qdw::FreeFoundationStacks();
  }

  static void ResetState() {
    qdw::ClearRunError();
    qdw::ClearErrorState();
    qdw::ProgramRunning = 0;
    qdw::CurrentProgramName.clear();
    qdw::CurrentLineLabel.clear();
    qdw::StopRequest = 0;
    qdw::DdeMode = 0;
    qdw::ServingDde = 0;
  }

  // NAME.FMT from the widths and NAME.BSF of a blank header and the rows.
  void WriteTable(const std::string& name, const std::vector<int>& widths, const std::vector<std::string>& rows) {
    std::string fmt, bsf;
    int size = 0;
    for (int w : widths) {
      fmt += std::to_string(w) + "\r\n";
      size += w;
    }
    dir.write(name + ".FMT", fmt);
    bsf.assign(static_cast<size_t>(size), ' ');
    for (std::string r : rows) {
      r.resize(static_cast<size_t>(size), ' ');
      bsf += r;
    }
    dir.write(name + ".BSF", bsf);
  }

  static std::string ErrorsText() {
    std::string all;
    for (int i = 0; i < qdw::ErrorCount(); ++i) all += qdw::ErrorTextAt(i) + "\n";
    return all;
  }

  // Runs a line; the run error text (empty when none), then cleared.
  static std::string Run(const std::string& line) {
    qdw::ExecuteCommandLine(line);
    return TakeRunError();
  }

  static std::string TakeRunError() {
    std::string t = qdw::RunErrorFlag ? qdw::RunErrorText : std::string();
    qdw::ClearRunError();
    qdw::ClearErrorState();
    return t;
  }

  // The value as its literal text ('abc' or 1.5), or "error: <run error>".
  static std::string Eval(const std::string& expression) {
    qdw::ExprValue v = qdw::EvalExprValue(expression);
    if (qdw::RunErrorFlag) return "error: " + TakeRunError();
    if (v.kind == qdw::kValueText) return "'" + qdw::ExprValueText(v) + "'";
    if (v.kind == qdw::kValueNumber) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.15g", v.number);
      return buf;
    }
    return "empty";
  }

  static double Number(const std::string& variable) { return qdw::EvalExprNumber(variable); }
  static std::string Text(const std::string& variable) { return qdw::EvalExprText(variable); }
};

}  // namespace qdwtest
