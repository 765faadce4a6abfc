#pragma once
// What the network client's own files share; nothing outside the client uses it.
#include <string_view>

namespace qdw::clientdetail {

double Now();
// Both nicks upper-cased as the network compares them.
bool SameNickIgnoringCase(std::string_view a, std::string_view b);
// The status lamps of the table window.
void DrawLamps();

}  // namespace qdw::clientdetail
