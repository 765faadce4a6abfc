// Program files: any bytes run as a program, straight and named on a command line, end
// within a budget of lines, with every program level closed and every value released.
// Programs may call the fixed program C:\SUB.PRG and themselves as C:\P.PRG.
#include <cstdint>
#include <string>

#include "fuzz/CommandMachineSandbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CommandMachineSandbox machine("fuzz_qdw_program");
  machine.Reset();
  fuzzsupport::WriteFile(machine.Folder() + "/c/P.PRG", std::string(reinterpret_cast<const char*>(data), size));
  qdw::ExecuteProgramFile("C:\\P.PRG", "(1, 'a')");
  machine.CheckAfterRun();
  // Named on a command line, as a user runs it, its lines run as steps of their own.
  machine.Reset();
  qdw::ExecuteCommandLine("RUN C:\\P.PRG(1, 'a')");
  machine.CheckAfterRun();
  machine.CheckNothingLeaked();
  return 0;
}
