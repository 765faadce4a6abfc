#pragma once
// State the variable and window commands share with the table window.
#include "qdw/foundation/core/NomencStackObj.h"

namespace qdw {

// The nomenclature links that NOMENC changes; the table window points it at its own
// stack at start-up. While it is null the command only checks its arguments.
extern NomencStackObj* CommandNomencLinks;

}  // namespace qdw
