#pragma once
// The commands that search the current table and move its cursor: find, replace (or
// count), the key lookup in a sorted column and the next row holding a text. Each takes
// the argument text after its command word; failures are run errors.
#include <string>

namespace qdw {

void CommandFind(const std::string& args);
void CommandReplace(const std::string& args);
void CommandKeyFind(const std::string& args);
void CommandLocate(const std::string& args);

}  // namespace qdw
