// What peers send the communicator outside the chat frames: UDP datagrams, the directory
// of chat servers' answer and the file names of offers. A datagram's text never passes its
// own bytes or 255 characters; the directory's lines are never empty; an offered name
// that is taken has no folder part and no "..".
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/NetworkFuzzSeeds.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/KvUDP.h"
#include "kv/communicator/ServerFinder.h"

using namespace kv::communicator;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fuzzseeds::WriteSeeds({std::string("\x05" "7 E 1;", 7), std::string("\x0b" "3 S 1;2;3;;", 12),
                             std::string("\xff" "ab", 3), "B,main:10.1.2.3:8205,,spare:10.9.9.9:8205",
                             "A, 10.0.0.5", "report.kvc"}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  UdpMessaging udp;
  udp.AddUdpPeer("bob", "127.0.0.2");
  udp.Window().visible = true;  // the lines are written as the window would show them
  size_t calls = 0;
  udp.receiveHook = [&](const std::string&, int32_t, const std::string& text) {
    ++calls;
    Check(text.size() <= 255 && text.size() + 1 <= size);
  };
  udp.ReceiveDatagram(bytes.substr(0, kUdpDatagramMax), "127.0.0.2", 8208);
  Check(calls == (std::min(size, kUdpDatagramMax) > 1 ? 1u : 0u));
  Check(udp.bytesReceived == static_cast<int32_t>(std::min(size, kUdpDatagramMax)));

  const SignalAnswer answer = ParseSignalAnswer(bytes, "main");
  for (const std::string& line : answer.lines) Check(!line.empty() && line.size() <= 255);
  Check(answer.lines.empty() || !answer.label.empty());

  const std::string name = OfferedFileName(bytes);
  if (!name.empty()) {
    Check(name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos);
    Check(name != ".");
  }
  return 0;
}
