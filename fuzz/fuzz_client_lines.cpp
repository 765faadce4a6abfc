// Lines the network client receives from its server. However they come, the client never
// sends a line holding a CR or longer than a line may be, hands a far request to the table
// window only for a sender its access list admits, and keeps its user list and private
// chats within their bounds.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/NetworkFuzzSeeds.h"
#include "platform/Clock.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Points at the client of the current input so that Conn::Close can report back to it; null
// between inputs, as that client lives on the stack.
qdw::NetClient* client = nullptr;

struct Conn : qdw::NetConnection {
  bool open = true;
  // The checks run even on a closed connection; only the result tells the client that the line did
  // not go out.
  bool Send(std::string_view line) override {
    Check(line.find('\r') == std::string_view::npos && line.size() <= 2 * qdw::kNetLineLength);
    return open;
  }
  void Close() override {
    // The flag drops before Disconnected is called, so a Close made from inside it returns here
    // instead of recursing.
    if (!open) return;
    open = false;
    client->Disconnected();
  }
  bool IsOpen() const override { return open; }
  std::string PeerAddress() const override { return "10.1.2.3"; }
  int32_t PeerPort() const override { return 8202; }
};

// Parses the text afresh and asks the access list again about the sender, so the client's own
// decision is not taken on trust; other words only need a valid kind.
void Request(int32_t kind, const std::string& text, const std::string& sender) {
  Check(kind == 1 || kind == 2);
  const qdw::NetLine l = qdw::ParseNetLine(text);
  if (l.word == qdw::kNetFarCommand || l.word == qdw::kNetFarRequest) Check(qdw::CheckCommandAccess(sender).ok);
}

bool Setup() {
  // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  char folder[] = "/tmp/fuzz_client_lines_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  rmdir(folder);  // nothing is written there
  qdw::EnsureNetWords();
  qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
  qdw::ClientSettingsReset(10);
  platform::SetClock(platform::ClockTime(std::chrono::seconds(1772366400)));
  qdw::Hooks().NetRequestHook = &Request;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Two control bytes lead each seed: with 0x05 0x10 the text is cut after "WELCO", the accept
  // mode is 16 % 4 = 0 and ann's level is 1 + 4 % 2 = 1.
  if (fuzzseeds::WriteSeeds(
          {"\x05\x10WELCOME_QDW me - host\rUSER_LIST ann 10.0.0.2\rA_MESSAGE ann:hello\r",
           "\x03\x20" + qdw::RelayLine(qdw::kNetPrivate, "ann", "me", "FARCOMMAND copy a b#0") + "\r",
           "\x07\x07" + qdw::RelayLine(qdw::kNetUnlock, "ann", "me", qdw::EncodeKeyText("secret", 12)) + "\r" +
               qdw::RelayLine(qdw::kNetPrivate, "ann", "me", "FARREQUEST x#1") + "\r",
           "\x01\x02" + qdw::RelayLine(qdw::kNetUserToUser, "ann", "me", "farok r#12") + "\rSETNICK ann bob\r",
           "\x09\x01PING_QDW me\rUSER_EXITS ann closed\rERROR_CON bye\r"}))
    std::exit(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 2) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 2, size - 2);
  // The + 1 allows a cut at either end and keeps the divisor above zero when no text follows the
  // control bytes.
  const size_t a = data[0] % (all.size() + 1);
  qdw::ResetAccessList();
  qdw::AccessList.acceptMode = data[1] % 4;
  qdw::AddAccessEntry("ann", "secret", 1 + (data[1] >> 2) % 2);

  qdw::NetClient c;
  client = &c;
  Conn conn;
  c.AttachConnection(&conn);
  c.Connected();
  c.CurrentNick = "me";
  c.Received("WELCOME_QDW me - host\r");
  // Two deliveries, since a line may arrive split at any byte.
  c.Received(all.substr(0, a));
  c.Received(all.substr(a));
  c.Tick();
  // Each listed user must have cost at least one byte of input.
  Check(c.Users().size() <= all.size());
  Check(c.chats.Count() <= qdw::kMaxChatWindows);
  Check(qdw::AccessList.count >= 0 && qdw::AccessList.count <= qdw::kAccessListSize);
  // Detached first: conn is declared after c and so is destroyed before it.
  c.AttachConnection(nullptr);
  client = nullptr;
  qdw::ClearErrorState();
  return 0;
}
