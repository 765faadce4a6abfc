#pragma once
// The collection statement of programs: one collection of chart objects kept beside the
// main chart, filled from it by name and saved to or loaded from a collection file.
#include <cstdint>
#include <memory>
#include <string_view>

namespace kv {

struct ObjSetType;

void ExecCollectionStatement(std::string_view keyword, std::string_view name, int32_t n);

// The program's collection; none before CREATE (or a LOAD).
extern std::unique_ptr<ObjSetType> ProgramCollection;

}  // namespace kv
