#pragma once
// The program's file filters as Qt's file dialog takes them.
#include <QString>

#include <string_view>

namespace kv {

// A filter of the form "Text (*.TXT)|*.TXT|All files (*.*)|*.*" as the file dialog takes
// it: each pattern also in upper and lower case (names on disk keep their case), and
// "*.*" as "*", since here it would pass over every name without a dot.
QString QtFileFilter(std::string_view filter);

}  // namespace kv
