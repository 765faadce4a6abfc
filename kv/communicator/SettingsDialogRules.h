#pragma once
// What the settings dialog does with its working copy on OK, apart from the widgets.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/communicator/ClientSettings.h"

namespace kv::communicator {

// A port or packet edit: a decimal number other than 0, else the old value stays.
int32_t DialogNumberOr(std::string_view text, int32_t old);

// Makes the working copy the live record. While active, the connection's address and
// ports stay and a new nick is asked of the server (code 4) rather than taken; a nick that
// fails the rule gives errorLine "Никът не може да бъде сменен / <reason>" (cp1251).
void AcceptSettingsDialog(ClientSettings& live, ClientSettings working, bool active,
                          const std::function<void(const std::string& nick)>& sendNickChange,
                          const std::function<void(const std::string& line)>& errorLine);

}  // namespace kv::communicator
