#pragma once
// Bill-of-materials explosion: the ordered items of the current table (rows 3 on: a
// reference, the item key, the quantity) expanded level by level through a bill of
// materials into component rows appended to an output table.
#include <cstdint>
#include <string_view>

namespace qdw {

struct BaseFileObj;

// An item that contains itself stops with a run error at this depth.
constexpr int kMaxExplodeDepth = 64;

void ExplodeOrders(std::string_view billOfMaterials, std::string_view output);
void ExplodeItem(std::string_view key, std::string_view reference, BaseFileObj& bill, BaseFileObj& output,
                 double multiplier, int depth = 1);

}  // namespace qdw
