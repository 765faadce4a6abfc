#pragma once
// The one-line texts about the object being worked on that the editors show in their
// status line: which object of how many, which contour and node and of what kind, the
// selection count and the style. Each text is at most 255 characters; a position
// outside the main set gives an empty text.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

std::string FormatObjectStatus(int32_t position);
std::string FormatObjectShortStatus(int32_t position);
std::string FormatPolyStatus(int32_t position, int32_t contour, int32_t node);
std::string FormatNodeEditStatus(int32_t position, int32_t contour, int32_t node);
std::string FormatChanelStatus(int32_t position, std::string_view nodeName);
std::string FormatSelectionStatus();

}  // namespace kv
