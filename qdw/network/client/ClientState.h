#pragma once
// The network client's state file "QdWClientState.ini": connection settings, colours,
// display options, the access list and the settings dialog's search name and light-server
// list, as fixed-size fields without header. Failures are never shown: a missing or short
// file leaves what it does not hold at its defaults.
#include <string>
#include <string_view>

namespace qdw {

constexpr const char* kClientStateFile = "QdWClientState.ini";

void LoadClientState(std::string_view fileName = kClientStateFile);
// Written beside the file and renamed over it; false when it could not be written.
bool SaveClientState(std::string_view fileName = kClientStateFile);
// The sections as the file holds them.
std::string ClientStateBytes();

}  // namespace qdw
