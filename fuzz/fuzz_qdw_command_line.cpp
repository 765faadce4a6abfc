// Whole command lines, as typed in the command window or sent by a peer: whatever the
// bytes, a line ends with a result or a run error of at most 255 characters, no program
// level stays open, and the values it made are all released. The same bytes also go
// through the reading of file arguments.
#include <cstdint>
#include <string>

#include "fuzz/CommandMachineSandbox.h"
#include "qdw/commands/CommandBodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::CommandMachineSandbox machine("fuzz_qdw_command_line");
  const std::string line(reinterpret_cast<const char*>(data), size);
  machine.Reset();
  qdw::ExecuteCommandLine(line);
  machine.CheckAfterRun();
  machine.Reset();
  const std::string name = qdw::ResolveFileArgument(line.substr(0, 255), 2);
  fuzzsupport::Check(name.size() <= 255 + 4);
  machine.CheckNothingLeaked();
  return 0;
}
