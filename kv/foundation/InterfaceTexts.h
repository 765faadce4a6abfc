#pragma once
// The numbered interface texts (records 1..379 of the system message file), loaded at
// start-up and read everywhere a window or message shows one. Empty until loaded.
#include <string>
#include <string_view>

namespace kv {

constexpr int kInterfaceTextCount = 379;

// Text n, or the empty text for a number outside 1..379 or before loading.
std::string InterfaceText(int n);
// Stores text n (cut to 255 characters); numbers outside 1..379 are ignored.
void SetInterfaceText(int n, std::string_view text);
void ClearInterfaceTexts();

}  // namespace kv
