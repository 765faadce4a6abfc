#pragma once
// Handing a file or address to the desktop (the shell's "open" and "explore").
#include <string>

namespace platform {

// Through the desktop services of a running GUI application; without one (headless,
// tests) through xdg-open. `error` says why it could not.
bool OpenWithDesktop(const std::string& nativePathOrUrl, std::string& error);

}  // namespace platform
