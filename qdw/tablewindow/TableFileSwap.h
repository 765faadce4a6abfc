#pragma once
// Putting a rebuilt table in the place of the old one: either both new files (.BSF and
// .FMT) carry the table's name, or both old ones do.
#include <string_view>

namespace qdw {

// Puts the table `source` in the place of `target`. The originals are kept aside until
// both new files carry their names and restored when that fails.
bool ReplaceTableFiles(std::string_view target, std::string_view source);

}  // namespace qdw
