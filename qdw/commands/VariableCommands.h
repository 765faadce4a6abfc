#pragma once
// State the variable and window commands share with the table window.
#include <string>
#include <string_view>

#include "qdw/foundation/core/NomencStackObj.h"

namespace qdw {

// The nomenclature links that NOMENC changes; the table window points it at its own
// stack at start-up. While it is null the command only checks its arguments.
extern NomencStackObj* CommandNomencLinks;

// The table a nomenclature link belongs to, as links keep it: its full name, upper-cased,
// so that a link made by a program is found from the window whatever folder was current.
std::string NomencLinkTableName(std::string_view table);

}  // namespace qdw
