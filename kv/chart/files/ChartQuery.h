#pragma once
// GETCHARTINFO: the facts about the main chart that programs read, one task per call,
// always as a text. Failures leave the answer empty and set the current error.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The run machine's chart-query hook: task 0..7, with the numbers A and B.
void ChartQueryCallback(std::string_view text, int32_t task, int32_t a, std::string& result, int32_t b);

}  // namespace kv
