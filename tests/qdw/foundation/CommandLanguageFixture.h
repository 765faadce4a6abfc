#pragma once
// The foundation plus the command machine's variables, function table and word tables,
// with a message table whose texts name their numbers ("m37"), so a test sees which
// run error was set.
#include <map>
#include <string>

#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "tests/qdw/foundation/FoundationFixture.h"

namespace qdwtest {

class CommandLanguageTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    std::map<int, std::string> messages;
    for (int n : {1, 8, 13, 26, 37, 38, 39, 40, 41, 43, 59, 70, 82, 84, 92, 310}) messages[n] = "m" + std::to_string(n);
    dir.write("qdwEng1.BSF", Records(50, messages));
    qdw::StartVariables();
    ResetProgramPlace();
  }

  void TearDown() override {
    qdw::StopVariables();
    qdw::ClearRunError();
    ResetProgramPlace();
    FoundationTest::TearDown();
  }

  static void ResetProgramPlace() {
    qdw::ProgramRunning = 0;
    qdw::CurrentProgramName.clear();
    qdw::CurrentLineLabel.clear();
  }

  // The run error text, then cleared, so one test can check several steps.
  static std::string TakeRunError() {
    std::string t = qdw::RunErrorFlag ? qdw::RunErrorText : std::string();
    qdw::ClearRunError();
    return t;
  }
};

}  // namespace qdwtest
