#pragma once
// The communicator's own wording is Bulgarian in both configurations, as it was built into
// the program: its windows, its chat, transfer and access lines, and the reasons it gives.
// What follows the configuration is said with ConfigurationSays instead: the UDP window's
// words, the names of a socket's failures, and the errors a program's NET word stops with.
#include <string>

#include "platform/Cp1251.h"

namespace kv::communicator {

// `bulgarian` (UTF-8) in the system's code, as the communicator's lines keep their texts.
inline std::string Own(const char* bulgarian) { return platform::Utf8ToCp1251(bulgarian); }

}  // namespace kv::communicator
