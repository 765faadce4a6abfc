#pragma once
// The question to the directory of chat servers (the "Signal Server") and the reading of
// its answer: one unframed text each way on a short connection of its own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv::communicator {

struct SignalServerAddress {
  std::string address;  // at most 20; empty when the text has no numeric port
  int32_t port = 0;
};
// "<address>:<port>".
SignalServerAddress ParseSignalServer(std::string_view text);

// "A, <name>" for a named server, "B," for all of them.
std::string SignalQuestion(std::string_view name);

struct SignalAnswer {
  std::vector<std::string> lines;
  std::string label;  // empty when the answer said nothing usable
};
// "A,<address>" or "B,<entry>,<entry>,..."; name is the one asked for.
SignalAnswer ParseSignalAnswer(std::string_view answer, std::string_view name);

}  // namespace kv::communicator
