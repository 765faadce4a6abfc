#include "kv/mainwindow/ui/NetFunction.h"

#include <QLabel>

#include "kv/communicator/AccessList.h"
#include "kv/communicator/ChatWords.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/KvUDP.h"
#include "kv/communicator/NetWait.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/run/RunMachine.h"
#include "platform/Paths.h"

namespace kv {
namespace {

using communicator::ChatClient;
using communicator::OutCode;

enum NetWord {
  kServerIp = 1,
  kInList,
  kUnlocked,
  kNick,
  kSendMessage,
  kAdmin,
  kSend,
  kRecv,
  kFarCmd,
  kFarOpen,
  kLocalIpAddr
};

// A wait of the words ends at once when the person stops the program (or it is asked
// to end otherwise).
bool RunStopAsked() { return RunStopRequested(); }

// Waits, with the window messages running, until the transfer reports the file, the peer
// refuses it (or it is refused here), the transfer ends without it, or the time, a pending
// error or the person's stop ends the wait.
bool WaitForFile(communicator::ChatClientWindow& window, const std::string& nick, int32_t timeMs) {
  QLabel* label = window.findChild<QLabel*>("SRLabel");
  if (!label) return false;
  const ChatClient& client = window.Client();
  const int64_t refusals = client.LastRefusal().count;
  bool ok = false;
  communicator::WaitForNet(
      [&] {
        ok = label->text() == "ok";
        const bool refused = client.LastRefusal().count != refusals && TextToUpper(client.LastRefusal().nick) == TextToUpper(nick);
        return ok || label->text().isEmpty() || refused || HasPendingError();
      },
      timeMs, &RunStopAsked);
  return ok;
}

void Receive(communicator::ChatClientWindow& window, std::string_view rest, int32_t a, std::string& out) {
  const TextSplit s = SplitTextFirstWord(rest);
  if (QLabel* label = window.findChild<QLabel*>("SRLabel")) label->setText("*");
  window.Client().Send(OutCode::FarGetFile, TrimText(s.head) + ":" + TrimText(s.tail));
  if (!WaitForFile(window, TrimText(s.head), a < 1 ? kNetReceiveWaitMs : a)) out = "not received";
}

void SendFile(ChatClient& client, std::string_view rest) {
  const TextSplit s = SplitTextFirstWord(rest);
  const std::string nick = TrimText(s.head), file = TrimText(s.tail);
  if (!platform::FileExists(file)) return SetCurrentErrorNumberText(40, file);
  if (client.FindUser(nick) == 0) return SetCurrentErrorNumberText(40, nick);
  client.Transfer().SendFileToUser(nick, file, '2', 2, false);
}

void Far(ChatClient& client, OutCode code, std::string_view rest) {
  const TextSplit s = SplitTextFirstWord(rest);
  client.Send(code, TrimText(s.head) + ":" + TrimText(s.tail));
}

// The words that need no connection read the client's settings, so the client window is
// made (hidden) from the settings file when it does not exist yet.
ChatClient* Opened() {
  communicator::ChatClientWindow* w = communicator::OpenClientWindow(false);
  return w ? &w->Client() : nullptr;
}

}  // namespace

void ExecNetFunction(std::string_view text, int32_t a, int32_t, std::string& out, int32_t) {
  out.clear();
  const TextSplit split = SplitTextFirstWord(text);
  const std::string rest = TrimText(split.tail);
  const int word = FindNetWord(TextToUpper(TrimText(split.head)));
  communicator::ChatClientWindow* window = communicator::ClientWindow();
  ChatClient* client = window ? &window->Client() : nullptr;
  // Whatever the word, a refusal the server sent before is not this call's answer.
  if (client) client->ClearLastServerMessage();
  const bool active = client && client->Active();
  switch (word) {
    case kServerIp:
      if (active) out = client->Settings().serverAddress;
      break;
    case kInList:
      if (ChatClient* c = Opened()) out = std::to_string(communicator::FindSecUser(c->Settings().security, rest));
      break;
    case kUnlocked:
      if (active) {
        const int n = client->FindUser(rest);
        if (n > 0 && n <= static_cast<int>(client->Users().size()))
          out = client->Users()[static_cast<size_t>(n - 1)].mark ? "1" : "0";
      }
      break;
    case kNick:
      if (ChatClient* c = Opened()) out = c->Settings().nick;
      break;
    case kSendMessage:
      if (active) client->Send(static_cast<OutCode>(a), rest);
      else out = "not in client state";
      break;
    case kAdmin:
      if (ChatClient* c = Opened()) {
        const TextSplit admin = SplitTextFirstWord(rest);
        communicator::AdminHooks hooks;
        hooks.stopWanted = &RunStopAsked;
        out = communicator::ExecAdminCommand(*c, TextToUpper(TrimText(admin.head)), TrimText(admin.tail), a, hooks);
      }
      break;
    case kSend:
      if (active) SendFile(*client, rest);
      break;
    case kRecv:
      if (active) Receive(*window, rest, a, out);
      break;
    case kFarCmd:
      if (active) Far(*client, OutCode::FarCommand, rest);
      break;
    case kFarOpen:
      if (active) Far(*client, OutCode::FarOpen, rest);
      break;
    case kLocalIpAddr:
      if (communicator::Udp().IsOpen() && communicator::Udp().Socket()) out = communicator::Udp().Socket()->addressText;
      break;
    default: break;
  }
  out = CutText(out, 255);
}

}  // namespace kv
