#pragma once
// The NET function of programs: questions about the chat client and the messages, files,
// far requests and admin words it hands to the communicator.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

void ExecNetFunction(std::string_view text, int32_t a, int32_t b, std::string& out, int32_t c);

// How long RECV waits for its file when the program gives no time.
constexpr int32_t kNetReceiveWaitMs = 5000;

}  // namespace kv
