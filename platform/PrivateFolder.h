#pragma once
// The folder that is this user's alone: where the programs keep what only the user's own
// processes may meet, such as local sockets. (What programs share over a table is found by
// every program of the machine instead: SharedPages.h.)
#include <string>

namespace platform {

// $XDG_RUNTIME_DIR, else $XDG_CACHE_HOME (or ~/.cache) /kvsuite-link, made for the user
// alone. Only a folder that belongs to the user and that nobody else may enter is taken;
// empty when there is none.
std::string LocalLinkFolder();

}  // namespace platform
