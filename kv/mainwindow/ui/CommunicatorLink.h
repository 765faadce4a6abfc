#pragma once
// What the main window gives the communicator: command 25 opens the client window, event
// handlers registered with command 27 run as far programs, far requests reach the global
// commands, and UDP messaging gets its NET window. Shut-down closes both.
#include <string>

namespace kv {

void InstallCommunicator();
void CloseCommunicator();
// "<nick> <text>" while a peer's event handler runs; empty otherwise.
const std::string& FarActivityText();

}  // namespace kv
