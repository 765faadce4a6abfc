/*
 * Puts the question to the server directory into words and reads its answer, with no network
 * traffic of its own. The name given to SignalQuestion is needed again when the answer is read,
 * because the label quotes it.
 */
#include "kv/communicator/ServerFinder.h"

#include <charconv>

#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/communicator/OwnTexts.h"

namespace kv::communicator {

SignalServerAddress ParseSignalServer(std::string_view text) {
  const TextSplit s = SplitTextAtChar(text, ':');
  int64_t port = 0;
  const char* end = s.tail.data() + s.tail.size();
  // The number must fill the whole tail: "host:80x" and "host: 80" give the empty result, while
  // "host:0" passes with port 0.
  auto [p, ec] = std::from_chars(s.tail.data(), end, port);
  // A port past 16 bits reads as no port at all.
  if (s.tail.empty() || ec != std::errc() || p != end || port < 0 || port > 65535) return {};
  return {CutText(s.head, 20), static_cast<int32_t>(port)};
}

std::string SignalQuestion(std::string_view name) {
  return name.empty() ? std::string("B,") : "A, " + std::string(name);
}

SignalAnswer ParseSignalAnswer(std::string_view answer, std::string_view name) {
  SignalAnswer a;
  const std::string text = CutText(answer);
  if (text.rfind("A,", 0) == 0) {
    const std::string entry = TrimText(std::string_view(text).substr(2));
    if (!entry.empty()) {
      a.lines.push_back(entry);
      a.label = Own("Намерен е сървър \"") + std::string(name) + "\"";
    }
  } else if (text.rfind("B,", 0) == 0) {
    std::string rest = TrimText(std::string_view(text).substr(2));
    // Each pass takes one entry off the front. Empty entries are skipped, so "B,x,,y" gives two
    // lines and a count of 2; "B," alone still gets a label, with count 0.
    while (!rest.empty()) {
      const TextSplit s = SplitTextAtChar(rest, ',');
      if (!s.head.empty()) a.lines.push_back(s.head);
      rest = s.tail;
    }
    a.label = Own("Намерени сървъри ") + std::to_string(a.lines.size());
  }
  return a;
}

}  // namespace kv::communicator
