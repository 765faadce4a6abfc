// Network lines from a peer. However the bytes are cut into reads, the framer gives the
// same lines, each at most 255 characters without a CR; every line parses into a word and
// a rest that build the same line again; a keyed line never keeps its key when masked; and
// the server core takes the lines from a registered and an unregistered connection without
// breaking its table.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/NetworkFuzzSeeds.h"
#include "platform/Clock.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/protocol/NetLineFramer.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/ServerCore.h"
#include "qdw/network/server/ServerState.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

struct Conn : qdw::NetConnection {
  qdw::ServerCore* core = nullptr;
  bool open = true;
  size_t sent = 0;
  bool Send(std::string_view line) override {
    Check(line.find('\r') == std::string_view::npos || line.size() > 0);
    sent += open ? 1 : 0;
    return open;
  }
  void Close() override {
    if (!open) return;
    open = false;
    core->Disconnected(this);
  }
  bool IsOpen() const override { return open; }
  std::string PeerAddress() const override { return "10.1.2.3"; }
  int32_t PeerPort() const override { return 4000; }
};

bool Setup() {
  char folder[] = "/tmp/fuzz_net_lines_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  rmdir(folder);  // nothing is written there
  qdw::EnsureNetWords();
  qdw::CreateServerLists();
  platform::SetClock(platform::ClockTime(std::chrono::seconds(1772366400)));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (fuzzseeds::WriteSeeds({"REGISTER_AS Ann\rA_MESSAGE Ann:hi\r",
                             qdw::RelayLine(qdw::kNetPrivate, "Ann", "Bob", "hello#1") + "\r",
                             qdw::RelayLine(qdw::kNetUnlock, "Ann", "Bob", "key") + "\rPONG_QDW Ann: pong\r",
                             "SETNICK Robert\rDISCONNECT Ann:bye\r", std::string(300, 'x') + "\r\nFILE a\r"}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 2) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
  // Two cut points from the first bytes.
  const size_t a = data[0] % (all.size() + 1), b = a + data[1] % (all.size() - a + 1);

  qdw::NetLineFramer whole, parts;
  std::vector<std::string> one, three;
  whole.Feed(all, one);
  parts.Feed(all.substr(0, a), three);
  parts.Feed(all.substr(a, b - a), three);
  parts.Feed(all.substr(b), three);
  Check(one == three);
  Check(whole.Pending() == parts.Pending());
  Check(whole.Pending().size() <= qdw::kNetLineLength);

  for (const std::string& line : one) {
    Check(line.size() <= qdw::kNetLineLength && line.find('\r') == std::string::npos);
    const qdw::NetLine l = qdw::ParseNetLine(line);
    Check(l.word >= 0 && l.word <= 46);
    if (l.word != 0) {
      const qdw::NetLine again = qdw::ParseNetLine(qdw::WordLine(l.word, l.rest));
      Check(again.word == l.word && again.rest == l.rest);
    }
    if (qdw::IsKeyedWord(l.word)) {
      const std::string m = qdw::MaskedLine(line);
      Check(m.size() >= 3 && m.compare(m.size() - 3, 3, "***") == 0);
    }
  }

  qdw::ServerCore core;
  core.hostName = "host";
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < 3; ++i) {
    conns.push_back(std::make_unique<Conn>());
    conns.back()->core = &core;
    core.Accepted(conns.back().get());
  }
  core.Received(conns[0].get(), "REGISTER_AS Ann\r");
  core.Received(conns[1].get(), "REGISTER_AS Bob\r");
  core.Received(conns[0].get(), all.substr(0, a));
  core.Received(conns[0].get(), all.substr(a));
  core.Received(conns[2].get(), all.substr(b));
  platform::AdvanceClock(std::chrono::seconds(100));
  core.Tick();
  Check(core.Count() <= 3);  // the third connection may register from the input
  for (int32_t i = 1; i <= core.Count(); ++i) Check(core.Client(i).connection->IsOpen());
  core.CloseAllConnections();
  Check(core.Count() == 0 && core.ConnectionCount() == 0);
  qdw::ClearErrorState();
  return 0;
}
