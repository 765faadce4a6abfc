/*
 * Turns two kinds of text into calls on the chat client: lines typed by the user, and admin words
 * with a text and a number. A typed line becomes a public message, a framed command to one nick or
 * a file offer, and what goes wrong is written to the chat window. Admin words fall into two
 * groups: those that act on the connection or query it return early, while those that change
 * settings edit the client's own settings object in place and then meet at one save at the end.
 * Admin failures travel back either as the returned text or as the current error.
 */
#include "kv/communicator/ChatWords.h"

#include <QRandomGenerator>

#include <array>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"

namespace kv::communicator {
namespace {


// The two arrays run in parallel: the word at position n is sent with the code at position n.
// FindChatWord returns n + 1, so a new word needs its code at the same place. "send" keeps its
// FileOffer entry to hold the order, though ParseChatCommandLine passes that word to the file
// transfer instead of sending the code itself.
constexpr std::array<std::string_view, 8> kChatWords = {"w", "send", "lock", "unlock", "open", "recv", "dir", "kvcmd"};
constexpr std::array<OutCode, 8> kChatCodes = {OutCode::Private,       OutCode::FileOffer, OutCode::LockRequest,
                                               OutCode::UnlockRequest, OutCode::FarOpen,   OutCode::FarGetFile,
                                               OutCode::FarDirectory,  OutCode::FarCommand};

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

}  // namespace

int FindChatWord(std::string_view word) {
  // Both sides are upper-cased, so "/Lock" and "/LOCK" both give 3. The whole word must match; a
  // shortened one gives 0.
  const std::string up = TextToUpper(CutText(word, 20));
  for (size_t i = kChatWords.size(); i > 0; --i)
    if (TextToUpper(kChatWords[i - 1]) == up) return static_cast<int>(i);
  return 0;
}

bool ParseChatCommandLine(ChatClient& client, std::string_view typed, std::string_view prefix) {
  if (!client.Active() || typed.empty()) return false;
  // The prefix goes in front before the line is examined, so in a private window "/lock" becomes
  // "/w <nick> /lock" and is sent as private text, not run as a command.
  const std::string line = TrimText(std::string(prefix) + std::string(typed));
  if (line.empty() || line[0] != '/') {
    client.Send(OutCode::Public, line);
    return true;
  }
  const std::string command = TrimText(line.substr(1));
  const TextSplit word = SplitTextFirstWord(command);
  const int i = FindChatWord(word.head);
  if (i == 0) {
    // From here on every outcome returns true, errors included: the line has been dealt with and
    // need not stay in the input line.
    client.WriteLine("", ConfigurationSays("Unknown command ", "Непозната команда ") + Quoted(command), kErrorText);
    return true;
  }
  const TextSplit target = SplitTextFirstWord(word.tail);
  const std::string& nick = target.head;
  if (TextToLower(nick) == TextToLower(client.Settings().nick)) {
    client.WriteLine("", ConfigurationSays("You cannot send commands to yourself ", "Не можете да пращате команди към себе си ") + Quoted(target.tail), kErrorText);
  } else if (client.FindUser(nick) == 0) {
    client.WriteLine("", ConfigurationSays("No such nick ", "Няма такъв ник ") + Quoted(nick), kErrorText);
  } else if (i == 2) {
    // Sent without the dialog; the receiver decides whether to ask.
    client.Transfer().SendFileToUser(nick, target.tail, '2', 2, false);
  } else {
    // "/w Ann hello" gives i = 1, nick "Ann" and tail "hello", so code Private goes out with the
    // payload "Ann:hello".
    client.Send(kChatCodes[static_cast<size_t>(i - 1)], AddressedPayload(nick, target.tail));
  }
  return true;
}

std::string ExecAdminCommand(ChatClient& client, std::string_view word, std::string_view text, int32_t number,
                             const AdminHooks& hooks) {
  ClientSettings& s = client.Settings();
  SecurityBlock& sec = s.security;
  const std::string w(word), t(text);
  // Sets the current error and returns true when the client is not active; the caller then returns
  // an empty result, so the failure shows only in the current error.
  auto notActive = [&](std::string_view sep) {
    if (client.Active()) return false;
    SetCurrentError(ConfigurationSays("not in client state", "клиентът не е свързан") + std::string(sep) + t);
    return true;
  };
  // Words that leave the settings file alone.
  if (w == "CONNECT") {
    if (hooks.openWindow) hooks.openWindow();
    client.Start();
    return client.WaitForRegister(number, hooks.stopWanted);
  }
  if (w == "DISCONNECT") {
    if (client.Active()) client.Stop();
    return {};
  }
  if (w == "WAITFORUSER") {
    if (notActive(" ")) return {};
    if (!t.empty() && number > 0) return client.WaitForUser(t, number, hooks.stopWanted);
    return "Bad entry " + t;
  }
  if (w == "WAITFORREGISTER") {
    if (notActive("")) return {};
    if (number <= 0) {
      SetCurrentError(ConfigurationSays("Bad entry ", "Грешен запис ") + t);
      return {};
    }
    return client.WaitForRegister(number, hooks.stopWanted);
  }
  if (w == "UNLOCK") {
    if (notActive("")) return {};
    const TextSplit nk = SplitTextFirstWord(t);
    const int e = FindSecUser(sec, nk.head);
    if (e == 0) return "Not in list " + nk.head;
    if (client.FindUser(nk.head) == 0) return "not online " + nk.head;
    // An entry that is already unlocked needs no request, so nothing is sent and the result is
    // empty, as after a request.
    if (!sec.entries[static_cast<size_t>(e - 1)].unlocked)
      client.Send(OutCode::UnlockRequest, AddressedPayload(nk.head, nk.tail));
    return {};
  }
  if (w == "USERSTATE") {
    if (notActive("")) return {};
    const int u = client.FindUser(t);
    const int e = FindSecUser(sec, t);
    // Four digits in fixed order: online, in the security list, marked, unlocked. "1101" is a
    // listed user who is online and unlocked but has no mark. Both finds return positions counted
    // from 1, hence the test for 0 before each index.
    std::string r;
    r += u ? '1' : '0';
    r += e ? '1' : '0';
    r += u && client.Users()[static_cast<size_t>(u - 1)].mark ? '1' : '0';
    r += e && sec.entries[static_cast<size_t>(e - 1)].unlocked ? '1' : '0';
    return r;
  }

  std::string result;
  if (w == "CLEAR") {
    while (sec.count > 0) DeleteSecUser(sec, sec.count);
    SetDefaultClientSettings(s, [] { return static_cast<int>(QRandomGenerator::global()->bounded(1000)); });
  } else if (w == "ADD") {
    const TextSplit nk = SplitTextFirstWord(t);
    std::string reason;
    if (!AddSecUser(sec, nk.head, nk.tail, reason)) return "cannot add " + t;
  } else if (w == "PERMIT") {
    // A number outside 0 to 2 leaves the mode as it was, but the settings are still saved and no
    // error is given. The port and packet words treat numbers below 1 the same way.
    if (number >= 0 && number <= 2) sec.mode = number;
  } else if (w == "SHOWCOMMANDS") {
    // For this and the other switches only 1 turns the option on; any other number turns it off.
    sec.showFarCommands = number == 1;
  } else if (w == "ALLOWAUTORECEIVE") {
    sec.allowAutoReceive = number == 1;
  } else if (w == "SHOWAUTORECEIVE") {
    sec.showAutoReceiveWindow = number == 1;
  } else if (w == "ALLOWAUTOSEND") {
    sec.allowAutoSend = number == 1;
  } else if (w == "SHOWAUTOSEND") {
    sec.showAutoSendWindow = number == 1;
  } else if (w == "REPORTFILETRANSFER") {
    sec.reportFileTransfer = number == 1;
  } else if (w == "CONNECTADDRESS") {
    s.serverAddress = CutText(t);
  } else if (w == "CONNECTPORT") {
    if (number > 0) s.chatPort = number;
  } else if (w == "CONNECTNICK") {
    s.nick = CutText(t, kNickMax);
  } else if (w == "FILEPORT") {
    if (number > 0) s.filePort = number;
  } else if (w == "FILEPACKET") {
    if (number > 0) s.packetSize = number;
  } else {
    return "unknown admin command " + w;
  }
  std::string why;
  // The change is already in force in memory here, so a failed write returns its reason without
  // undoing it.
  if (!SaveClientSettings(s, client.SettingsFile(), &why)) return why;
  return result;
}

}  // namespace kv::communicator
