// Program files: any bytes run as a program, straight and named on a command line, end
// within a budget of lines, with every program level closed and every value released.
// Programs may call the fixed program C:\SUB.PRG and themselves as C:\P.PRG. With
// SUITE_FUZZ_PRINT=1 it prints the run error and the global variables after each run, so
// that two builds can be compared.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/CommandMachineSandbox.h"

namespace {

std::string Outcome() {
  std::string out = "[" + qdw::RunErrorText + "]";
  for (int i = 1; i <= qdw::GlobalVariables->count; ++i) {
    const qdw::VarEntry* e = qdw::VariableAt(*qdw::GlobalVariables, i);
    char number[32];
    std::snprintf(number, sizeof number, "%.15g", e->number);
    out += " " + qdw::VariableName(*e) + "=" + (e->type == qdw::kVarNumber ? number : qdw::VariableText(*e));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CommandMachineSandbox machine("fuzz_qdw_program");
  static const bool print = std::getenv("SUITE_FUZZ_PRINT") != nullptr;
  machine.Reset();
  fuzzsupport::WriteFile(machine.Folder() + "/c/P.PRG", std::string(reinterpret_cast<const char*>(data), size));
  qdw::ExecuteProgramFile("C:\\P.PRG", "(1, 'a')");
  machine.CheckAfterRun();
  const std::string straight = print ? Outcome() : "";
  // Named on a command line, as a user runs it, its lines run as steps of their own.
  machine.Reset();
  qdw::ExecuteCommandLine("RUN C:\\P.PRG(1, 'a')");
  machine.CheckAfterRun();
  if (print) std::printf("%s || %s\n", straight.c_str(), Outcome().c_str());
  machine.CheckNothingLeaked();
  return 0;
}
