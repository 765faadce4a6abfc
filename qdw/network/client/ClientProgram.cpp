/*
 * Carries out the network words of the command language on the one shared client object. The
 * dispatcher near the end first serves the words that must not disturb a pending reply, then
 * clears the client's reply fields and hands the word to a helper. Helpers send a line and, where
 * an answer matters, block in WaitWhile until the client's reply or transfer fields change:
 * ReplyState is 0 while pending, 1 for an answer and -1 for a refusal. Answers end in SRESULT$.
 * GETFILE and UNLOCK return after sending and leave their peer in variables here for a later
 * WAITFOR.
 */
#include "qdw/network/client/ClientProgram.h"

#include <cmath>

#include "platform/Paths.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientShared.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

namespace {

// Covers both a client not yet made and one that is offline. The helpers below dereference
// Client() without a check of their own, so this test has to come first.
bool Connected() { return Client() && Client()->ClientConnected; }

void NotConnected(int word) { SetRunError(ReadMessageText(128) + " \"" + NetWordText(word) + "\""); }

// Does nothing when there is no global table or the program has no SRESULT$ variable; index 0 from
// FindVariable means not found.
void SetSresult(const std::string& text) {
  if (!GlobalVariables) return;
  if (const int i = FindVariable(*GlobalVariables, "SRESULT$")) SetStringVariable(*GlobalVariables, i, text);
}

// A word addressed to someone the server does not list would go nowhere (the server drops
// it) and any wait for an answer would last until the time limit: it is refused at once.
bool RefuseUnknownUser(const std::string& target) {
  if (Client()->IsOnServer(target)) return false;
  SetRunError(LanguageSays("invalid user ", "непознат потребител ") + target);
  return true;
}

// Number in the message table, used both when a command to "." is refused before sending and when
// the last other user leaves during a wait.
constexpr int kNoOtherUser = 249;

// Someone besides this client is on the server: a line to all (".") can have an answer.
bool AnyoneElseOnServer() {
  const NetClient& c = *Client();
  for (const std::string& entry : c.Users()) {
    std::string nick, address;
    SplitLongAtChar(entry, ' ', nick, address);
    // Each entry starts with the nick, then a space and the address. The client's own nick is in
    // the list as well and is skipped whatever its letter case.
    if (!nick.empty() && !clientdetail::SameNickIgnoringCase(nick, c.CurrentNick)) return true;
  }
  return false;
}

// The peer a wait depends on has left the server (or never was on it): no answer can come.
// "." stands for everyone else, gone when nobody else is left.
bool PeerGone(const std::string& peer) {
  if (peer == ".") return !AnyoneElseOnServer();
  // An empty peer means any user may answer, so it never counts as gone.
  return !peer.empty() && !Client()->IsOnServer(peer);
}

// Keeps a run error that is already set, so the first cause of a failed wait is the one reported.
void SayPeerLeft(const std::string& peer) {
  constexpr int kHasLeft = 251;
  if (IsRunErrorSet()) return;
  SetRunError(peer == "." ? ReadMessageText(kNoOtherUser) : peer + " " + ReadMessageText(kHasLeft));
}

// A refusal seen while waiting ends the wait as the run error.
bool RefusedMeanwhile() {
  // The refusal's reason is in ReplyText. An earlier run error wins, and the result is then false
  // even though the reply was a refusal.
  NetClient& c = *Client();
  if (c.ReplyState == -1 && !IsRunErrorSet()) {
    SetRunError(c.ReplyText);
    return true;
  }
  return false;
}

// The chat line appears in either case, but the run error is set only while a program runs: a wait
// started outside a program has no run to stop.
void TimedOut(const std::string& description) {
  if (IsRunErrorSet()) return;  // the person stopped the wait: no time ran out
  Client()->ShowChatLine(LanguageSays("error", "грешка"), description, Client()->Colour(kColourPrivate));
  if (ProgramRunning) SetRunError(description);
}

void WaitRegistered(const std::string& description) {
  // The lambda given to WaitWhile says when to go on waiting. The result is true when that
  // condition ended and false when the wait was cut short, which is why a false result leads to
  // TimedOut here and in the waits below.
  NetClient& c = *Client();
  // The server lists every user after its welcome, this one last: the words that follow
  // look for their targets in that list.
  const bool done = NetClient::WaitWhile(
      [&] {
        // Besides success, a socket error, a run error, a refusal reply or a refusal of the
        // session ends the wait early; the lines after it sort out which one it was.
        return (!c.ClientRegistered || !c.IsOnServer(c.CurrentNick)) && c.LastSocketError == 0 && !IsRunErrorSet() &&
               c.ReplyState != -1 && c.ServerRefusal.empty();
      },
      kEchoTimeout);
  if (c.LastSocketError != 0 && ProgramRunning && !IsRunErrorSet())
    SetRunError(LanguageSays("connection error ", "грешка на връзката ") + std::to_string(c.LastSocketError));
  if (!done) TimedOut(description);
  // The server refused the session: its reason, not a bare "disconnected".
  if (!c.ClientRegistered && !c.ServerRefusal.empty() && !IsRunErrorSet()) SetRunError(c.ServerRefusal);
  // Checked last, so a socket error or the server's own reason for refusing the session takes
  // precedence over a reply text.
  if (!c.ClientRegistered) RefusedMeanwhile();
}

// `peer`: the user the answer must come from, empty for any.
void WaitFarReply(const std::string& description, const std::string& peer) {
  NetClient& c = *Client();
  // Any nonzero ReplyState ends the wait, answer and refusal alike. The peer's presence is tested
  // on each pass, so a user who leaves ends the wait without using up the whole time limit.
  const bool done = NetClient::WaitWhile(
      [&] { return c.ReplyState == 0 && c.LastSocketError == 0 && !IsRunErrorSet() && !PeerGone(peer); },
      NetCommandTimeLimit);
  if (c.LastSocketError != 0 && ProgramRunning && !IsRunErrorSet())
    SetRunError(LanguageSays("connection error ", "грешка на връзката ") + std::to_string(c.LastSocketError));
  // ReplyState is tested again because the peer may have answered and then left: an answer that
  // arrived still counts.
  if (c.ReplyState == 0 && PeerGone(peer)) SayPeerLeft(peer);
  if (!done) TimedOut(LanguageSays("time out ", "изтече времето: ") + description);
  RefusedMeanwhile();
}

// Transfers go one at a time, so both sending and requesting a file first wait here for
// TransferState 0. A lost connection or a socket error also ends the wait, without setting a run
// error here.
void WaitTransferFree() {
  NetClient& c = *Client();
  const bool done = NetClient::WaitWhile(
      [&] { return c.transfer.TransferState != 0 && c.ClientConnected && c.LastSocketError == 0; }, NetFileTimeLimit);
  if (done || IsRunErrorSet()) return;
  c.ShowChatLine(LanguageSays("error", "грешка"), LanguageSays("time out free file ", "изтече времето за пренос на файл "),
                 c.Colour(kColourPrivate));
  // Releases the echo state too, since CONNECTTO waits for EchoFree and would otherwise sit out
  // its own time limit.
  c.EchoFree = true;
  c.EchoText.clear();
  if (ProgramRunning) SetRunError(LanguageSays("file time out", "изтече времето за файла"));
}

// Sending is over when the reply has been marked done and the transfer is idle again; one of the
// two is not enough. A socket error is reported and returns at once, so it is not followed by a
// time-out message.
void WaitFileSent(const std::string& name) {
  NetClient& c = *Client();
  const bool done = NetClient::WaitWhile(
      [&] { return (!c.ReplyDone || c.transfer.TransferState != 0) && c.LastSocketError == 0; }, NetFileTimeLimit);
  if (c.LastSocketError != 0) {
    if (!IsRunErrorSet()) SetRunError(LanguageSays("socket_error ", "грешка на сокета ") + std::to_string(c.LastSocketError));
    return;
  }
  if (!done && !IsRunErrorSet()) {
    c.ShowChatLine(LanguageSays("error", "грешка"),
                   LanguageSays("time out send file \"", "изтече времето за изпращане на файла \"") + name + "\"",
                   c.Colour(kColourPrivate));
    c.EchoFree = true;
    // A send the program reports as failed must not go on: its offer is withdrawn.
    c.transfer.GiveUpSend("time out");
    if (ProgramRunning) SetRunError(LanguageSays("file time out ", "изтече времето за файла ") + name);
  }
}

// `peer`: the user asked for the file.
void WaitFileArrived(const std::string& description, const std::string& path, int32_t before,
                     const std::string& peer) {
  // `before` is the count of received files at the time of the request. With 3 then and 4 now a
  // file has arrived, whatever its name, provided no transfer is still running.
  NetClient& c = *Client();
  // The file lands under a name of its own, so a completed receive ends the wait as well.
  const auto arrived = [&] {
    return (c.FilesReceived != before || platform::FileExists(path)) && c.transfer.TransferState == 0;
  };
  const bool done = NetClient::WaitWhile(
      [&] {
        return !arrived() && c.LastSocketError == 0 && !IsRunErrorSet() && c.ReplyState != -1 && c.FileRefusal.empty() &&
               !PeerGone(peer);
      },
      NetFileTimeLimit);
  // The possible causes are tried from the most specific to the least: socket error, refusal of
  // the file, peer gone, time-out, refusal reply. The first to set the run error keeps it.
  if (c.LastSocketError != 0 && !IsRunErrorSet())
    SetRunError(LanguageSays("file_error ", "грешка на файла ") + std::to_string(c.LastSocketError));
  // Refused or broken off, here or at the peer: said at once, never as a time-out.
  if (!arrived() && !c.FileRefusal.empty() && !IsRunErrorSet()) SetRunError(c.FileRefusal);
  // The wait is over, so the client no longer expects a file from this user. This is done whether
  // the file arrived or not.
  c.AwaitedFileFrom.clear();
  if (!arrived() && c.ReplyState != -1 && PeerGone(peer)) SayPeerLeft(peer);
  if (!done && !IsRunErrorSet()) {
    c.ShowChatLine(LanguageSays("error", "грешка"), LanguageSays("time out ", "изтече времето: ") + description, c.Colour(kColourPrivate));
    // The text starts with the transfer state at the moment of failure: state 2 in English gives
    // "2/time out waiting for file".
    if (ProgramRunning) SetRunError(std::to_string(c.transfer.TransferState) + "/" + LanguageSays("time out ", "изтече времето: ") + description);
  }
  RefusedMeanwhile();
}

// Offers one file and stays until it is sent, refused or out of time. The steps run in order: find
// the user, wait for a free transfer, check the file, offer it, wait for the end.
void FileSend(int32_t word, const std::string& rawTarget, const std::string& text) {
  if (!Connected()) return NotConnected(word);
  NetClient& c = *Client();
  const std::string target = ExpandVariableArg(rawTarget);
  // Must be false before the offer is made: a value left true by an earlier send would let
  // WaitFileSent return as soon as the transfer is idle.
  c.ReplyDone = false;
  std::string address;
  if (c.FindUser(target, address) < 0) return SetRunError(LanguageSays("invalid user ", "непознат потребител ") + target);
  address = ExpandVariableArg(address);
  const std::string path = ExpandVariableArg(text);
  WaitTransferFree();
  if (IsRunErrorSet()) return;
  if (!platform::FileExists(path)) return SetRunError(ReadMessageText(1) + " " + path);
  // The word picks the mode: FILE sends normally, FILEAUTO automatically, and the remaining word
  // that reaches this function, SENDFAST, fast.
  const int32_t mode = word == kNetFile ? kNormalSend : word == kNetFileAuto ? kAutoSend : kFastSend;
  if (!c.OfferFile(target, address, path, mode)) return SetRunError(LanguageSays("cannot send file ", "не може да се изпрати файлът ") + path);
  WaitFileSent(path);
  if (word == kNetSendFast) {
    // For SENDFAST a reply state of -1 carries the peer's result, not a failure. The text after
    // the first '#' goes to SRESULT$, so "s#done" gives "done"; a text of two characters or fewer,
    // or one without '#', gives an empty result.
    const size_t hash = c.ReplyText.find('#');
    SetSresult(c.ReplyState == -1 && hash != std::string::npos && c.ReplyText.size() > 2 ? c.ReplyText.substr(hash + 1)
                                                                                          : std::string());
  } else if (c.ReplyState == -1 && !IsRunErrorSet()) {
    // A refused or broken send is a failure of the program, never a silent success.
    const size_t hash = c.ReplyText.rfind("s#", 0) == 0 ? 2 : 0;
    SetRunError(c.ReplyText.substr(hash));
  }
}

// Value of FilesReceived when GETFILE was sent; WAITFOR GETFILE takes a different count as a sign
// that a file has come.
int32_t getFileMark = 0;
std::string getFilePeer;  // whom GETFILE asked, for WAITFOR GETFILE
std::string keyPeer;      // whom UNLOCK asked, for WAITFOR UNLOCK

// Asks a user for a file and returns without waiting for it; WAITFOR GETFILE does the waiting.
// With an evaluated list, its first two items replace the target and the path.
void FileRequest(const ExprValueList& args, const std::string& rawTarget, const std::string& text) {
  if (!Connected()) return NotConnected(kNetGetFile);
  NetClient& c = *Client();
  std::string target = ExpandVariableArg(rawTarget), path = text;
  if (args.count > 0) {
    GetArgText(args, target, 1);
    GetArgText(args, path, 2);
  }
  std::string address;
  if (c.FindUser(target, address) < 0) return SetRunError(LanguageSays("invalid user ", "непознат потребител ") + target);
  address = ExpandVariableArg(address);
  path = ExpandVariableArg(path);
  WaitTransferFree();
  if (IsRunErrorSet()) return;
  // The mark, the awaited user and the cleared refusal have to be in place before the request goes
  // out, or a quick file or refusal could be missed or wiped.
  getFileMark = c.FilesReceived;
  getFilePeer = target;
  c.AwaitedFileFrom = target;
  c.FileRefusal.clear();
  c.SendPrivateFromProgram(target, WordLine(kNetGetFile, path + " " + address), 0, 0);
}

// Sends a table notice, a block or unblock word or a far command to one user or, with ".", to
// everyone. Only FARCOMMAND waits for an answer; the other words are finished once the line is
// sent.
void NoticeOrFarCommand(int32_t word, const ExprValueList& args, const std::string& target, std::string text) {
  if (args.count > 0) {
    std::string a;
    // The first item of an evaluated list replaces the raw text, which is why text is taken by
    // value.
    GetArgText(args, a, 1);
    text = TrimBlanks(a);
  }
  if (!Connected()) return NotConnected(word);
  if (target != "." && RefuseUnknownUser(target)) return;
  const bool far = word == kNetFarCommand;
  // A command to everyone else waits for an answer only someone else can give.
  if (far && target == "." && PeerGone(target)) return SetRunError(ReadMessageText(kNoOtherUser));
  text = ExpandVariableArg(text);
  NetClient& c = *Client();
  const std::string line = WordLine(word, text);
  // The client is told whom to expect before the line leaves, so that an early answer is matched.
  // An empty name accepts an answer from anyone, as a command to everyone needs.
  if (far) c.AwaitFarReply(target == "." ? std::string() : target);
  if (target == ".")
    c.SendToAllAndWait(line);
  else
    c.SendPrivateFromProgram(target, line, 0, 0);
  if (far && !IsRunErrorSet())
    WaitFarReply(target + ":" + NetWordText(word) + " " + text, target);
  // Closes the expectation on every way out of the wait, success or failure. ReplyState and
  // ReplyText are still read after it.
  c.EndFarReply();
  if (!far || IsRunErrorSet() || c.ReplyState != 1) return;
  std::string kind, value;
  // The part before '#' gives the type, in either letter case. "r#3.5" stores "3.5", "r#abc"
  // stores "0" because it is no number, and "s#abc" stores "abc"; another type leaves SRESULT$ as
  // it was.
  SplitAtChar(c.ReplyText, '#', kind, value);
  if (LowcaseCyrText(kind) == "r") {
    double x = 0;
    SetSresult(ReadRealText(value, x) ? value : "0");
  } else if (LowcaseCyrText(kind) == "s") {
    SetSresult(value);
  }
}

// Sends a LOCK or UNLOCK key to one user. A key starting with '@' names a global string variable
// that holds the key; other text is the key itself.
void Keys(int32_t word, const std::string& target, const std::string& text) {
  if (!Connected()) return NotConnected(word);
  if (RefuseUnknownUser(target)) return;
  std::string key = text;
  bool send = !key.empty();
  if (!key.empty() && key[0] == '@') {
    std::string value;
    if (GlobalVariables && GetStringVariable(*GlobalVariables, key.substr(1), value)) {
      key = EncodeKeyText(value, kKeyWireLength);
    } else {
      key.clear();
      // When the variable cannot be read, LOCK still sends its line with an empty key and UNLOCK
      // sends nothing. The run error below is set in both cases.
      send = word == kNetLock;
    }
  } else if (!key.empty()) {
    // Every key travels in the wire form the receiver decodes.
    key = EncodeKeyText(key, kKeyWireLength);
  }
  if (send) Client()->SendToUserLine(word, target, key);
  // Kept only for a key that was sent, so that WAITFOR UNLOCK can end when this user leaves the
  // server.
  if (send && word == kNetUnlock) keyPeer = target;
  if ((!send || key.empty()) && !IsRunErrorSet())
    SetRunError((word == kNetUnlock ? LanguageSays("invalid unlock key to ", "грешен ключ за отключване към ")
                                    : LanguageSays("invalid lock key to ", "грешен ключ за заключване към ")) +
                "\"" + target + "\"");
}

// Changes the access list or a setting of this client from a line such as "add ann key1 2" or
// "rate 3". The first word, in any letter case, selects the action.
void LocalAdmin(const std::string& text) {
  std::string sub, value;
  SplitFirstWord(text, sub, value);
  sub = LowcaseCyrText(sub);
  int32_t n = 0;
  // Read ahead for the switches and the rate; the other actions ignore it, so a value that is no
  // number is no error yet.
  const bool number = ReadIntegerText(TrimBlanks(value), n);
  if (sub == "add") {
    std::string name, rest, key, levelText;
    SplitFirstWord(value, name, rest);
    SplitFirstWord(rest, key, levelText);
    name = name.substr(0, std::min<size_t>(name.size(), 30));
    key = key.substr(0, std::min<size_t>(key.size(), 30));
    int32_t level = 0;
    // A missing level is allowed and stays 0; text that is present but is no integer makes the
    // entry invalid.
    const bool levelOk = TrimBlanks(levelText).empty() || ReadIntegerText(TrimBlanks(levelText), level);
    if (levelOk && ValidateUserEntry(name, key, level)) {
      // Removing first makes a second "add" of the same name replace the entry. It comes after
      // validation, so a faulty line leaves the existing entry alone.
      RemoveAccessEntry(name);
      AddAccessEntry(name, key, level);
    } else {
      std::string e = LanguageSays("invalid entry ", "грешен запис ") + name;
      // The cuts bound the message length. In English "invalid entry " takes 14 characters, so a
      // 30-character name just fits in 44; the slash and a 30-character key then bring it to 75.
      e = e.substr(0, std::min<size_t>(e.size(), 44)) + "/";
      e = (e + key).substr(0, std::min<size_t>(e.size() + key.size(), 75)) + "/";
      SetRunError(e + std::to_string(level));
    }
  } else if (sub == "rem") {
    std::string name, rest;
    SplitFirstWord(value, name, rest);
    // Cut to 30 characters as in "add", so that a longer name still finds the entry stored under
    // its shortened form.
    RemoveAccessEntry(name.substr(0, std::min<size_t>(name.size(), 30)));
  } else if (sub == "clear") {
    ResetAccessList();
  } else if (sub == "sharefolder") {
    ShareFolder = TrimBlanks(value);
  } else if (sub == "receivefolder") {
    ReceiveFolder = TrimBlanks(value);
  } else {
    // The switches and the rate take a number; an unknown word or a value that is no
    // number stops the run naming it, rather than leaving the setting as it was unsaid.
    static const std::pair<const char*, bool*> switches[] = {
        {"allowsecondlevel", &AccessList.allowLevel2},   {"allowchangekey", &AccessList.allowKeyChange},
        {"allowautoreceive", &AccessList.autoFileReceiving}, {"showautoreceive", &ShowAutoReceive},
        {"showautosend", &ShowAutoSend},                 {"displayfarcommands", &DisplayFarCommands},
        {"allowupdatemessages", &AllowUpdateMessages},   {"displayupdatemessages", &DisplayUpdateMessages},
        {"acceptblockcontrolmessages", &AcceptBlockControl}, {"clientautosave", &ClientAutoSave}};
    // Stays null for "rate" and for unknown words; the checks below tell these two apart.
    bool* setting = nullptr;
    for (const auto& [word, place] : switches)
      if (sub == word) setting = place;
    if (!setting && sub != "rate") return SetRunErrorWithText(41, sub);
    if (!number) return SetRunErrorWithText(70, TrimBlanks(sub + " " + TrimBlanks(value)));
    // Only 1 switches a setting on; 0, 2 or any other integer switches it off. The rate takes the
    // integer as given.
    if (setting) *setting = n == 1;
    else AccessList.acceptMode = n;
  }
}

// The target "*" means this client itself and is accepted only while offline. Any other target
// needs a connection and a listed user, who receives the text encoded.
void Admin(const std::string& target, const std::string& text) {
  if (Connected()) {
    if (target == "*")
      SetRunError(LanguageSays("cannot admin online \"", "не може да се администрира по мрежата \"") + text + "\"");
    else if (!RefuseUnknownUser(target))
      Client()->SendToUserLine(kNetAdmin, target, EncodeKeyText(text, kCommandWireLength));
  } else if (target == "*") {
    // The access list lives with the client, and making the client resets it: made first,
    // the list keeps what this sets.
    CreateNetClient();
    LocalAdmin(text);
  } else {
    NotConnected(kNetAdmin);
  }
}

// The first item names the network word whose outcome is awaited; the second is the file name or
// path for the two file conditions.
void WaitFor(const ExprValueList& args) {
  std::string condition;
  GetArgText(args, condition, 1);
  const int w = LookupNetWord(UpcaseCyrText(TrimBlanks(condition)));
  if (!Connected()) {
    // Registration is the one condition that can be awaited before the connection is up, provided
    // the client has been made.
    if (w == kNetRegisterAs && Client())
      WaitRegistered(LanguageSays("registration time out", "изтече времето за регистрация"));
    else
      SetRunError(ReadMessageText(128));
    return;
  }
  std::string text;
  GetArgText(args, text, 2);
  switch (w) {
    case kNetRegisterAs: WaitRegistered(LanguageSays("registration time out", "изтече времето за регистрация")); break;
    case kNetUnlock: WaitFarReply(LanguageSays("waiting for unlock", "чакане на отключване"), keyPeer); break;
    case kNetFileAuto: WaitFileSent(text); break;
    case kNetGetFile: WaitFileArrived(LanguageSays("waiting for file", "чакане на файл"), text, getFileMark, getFilePeer); break;
    default: SetRunError(LanguageSays("unknown condition ", "непознато условие ") + condition); break;
  }
}

}  // namespace

// Entry point for the network words. Words handled by the first switch return from it; all others
// pass the reset below before their helper runs.
void ExecClientCommand(int32_t word, const ExprValueList& args, const std::string& target, const std::string& text) {
  // The server's words and the plain wait leave a far peer's pending reply alone.
  switch (word) {
    case kNetSrvMessage: return ServerMessage(args);
    case kNetServer: return ServerControl(args);
    case kNetViewSrvLog: return ShowServerLog(target, text);
    case kNetUserMode: {
      double ms = 0;
      GetArgNumber(args, ms, 2);
      // A wait of less than nothing is no wait.
      if (ms < 0) return SetRunErrorWithText(70, NumberToText(ms));
      // Fractions are rounded to the nearest millisecond, so 2.5 waits 3.
      return WaitMilliseconds(std::llround(ms));
    }
    default: break;
  }
  if (Client()) {
    NetClient& c = *Client();
    // A result left by an earlier word would otherwise end the next wait at once or be reported as
    // its failure.
    c.ReplyState = 0;
    c.LastSocketError = 0;
    c.WaitFileReply = false;
    c.ReplyText.clear();
  }
  switch (word) {
    case kNetSendToAll: {
      if (!Connected()) return SetRunError(ReadMessageText(128));
      std::string t;
      GetArgText(args, t, 1);
      Client()->SendToAllAndWait(t);
      break;
    }
    case kNetDisconnect:
      if (Connected()) Client()->Stop();
      // The remembered peers belong to the session that ends here; they are forgotten even when
      // there was no connection to stop.
      getFilePeer.clear();
      keyPeer.clear();
      break;
    case kNetConnectTo: {
      getFilePeer.clear();  // the peers of another session's waits
      keyPeer.clear();
      CreateNetClient();
      NetClient& c = *Client();
      if (c.ClientConnected) {
        // Gives a line still awaiting its echo the chance to finish before the old session is
        // stopped. The result is ignored: after the time limit the session is stopped anyway.
        NetClient::WaitWhile([&] { return !c.EchoFree && c.ClientConnected; }, kEchoTimeout);
        c.Stop();
      }
      uint8_t show = ShowClientWindow;
      GetArgBool(args, show, 1);
      ShowClientWindow = show != 0;
      GetArgText(args, ServerHostName, 2);
      std::string address;
      GetArgText(args, address, 3);
      // An explicit address takes the place of the host name, which is cleared so that the two
      // settings cannot name different servers.
      if (!address.empty()) {
        ServerAddress = address;
        ServerHostName.clear();
      }
      GetArgInt(args, ClientPort, 4);
      GetArgText(args, ConfiguredNick, 5);
      ShowClientWindow ? ShowNetClient() : HideNetClient();
      // An error set while reading the arguments or showing the window keeps the connection from
      // being started.
      if (!IsRunErrorSet()) c.Start();
      break;
    }
    case kNetSetNick:
      // The running session is stopped before the nick changes. Nothing here starts a new one, so
      // the program has to connect again to use the new nick.
      if (Client()) Client()->Stop();
      GetArgText(args, ConfiguredNick, 1);
      break;
    case kNetClient: {
      CreateNetClient();
      uint8_t show = ShowClientWindow;
      GetArgBool(args, show, 1);
      ShowClientWindow = show != 0;
      ShowClientWindow ? ShowNetClient() : HideNetClient();
      break;
    }
    case kNetPrivate: {
      if (!Connected()) return NotConnected(word);
      if (args.count < 2) return SetRunErrorNumber(70);
      std::string nick, t;
      int32_t code = 0, number = 0;
      GetArgText(args, nick, 1);
      GetArgText(args, t, 2);
      GetArgInt(args, code, 3);
      GetArgInt(args, number, 4);
      if (RefuseUnknownUser(nick)) return;
      // The program gives the code third and the number fourth, but the call takes the number
      // first: keep this swap when changing either side.
      Client()->SendPrivateFromProgram(nick, t, number, code);
      break;
    }
    case kNetUpdateTable:
    case kNetReopenTable:
    case kNetBlockFace:
    case kNetUnblockFace:
    case kNetFarCommand:
    case kNetFarRequest: NoticeOrFarCommand(word, args, target, text); break;
    case kNetUnlock:
    case kNetLock: Keys(word, target, text); break;
    case kNetAdmin: Admin(target, text); break;
    case kNetWaitFor: WaitFor(args); break;
    case kNetFile:
    case kNetFileAuto:
    case kNetSendFast: FileSend(word, target, text); break;
    case kNetGetFile: FileRequest(args, target, text); break;
    default: break;
  }
}

// Stays silent when notices are switched off or the client is offline: no run error is set, so
// table work goes on without a network.
void SendTableNotice(int32_t word, const std::string& file) {
  if (AllowUpdateMessages && Connected()) Client()->SendToAllAndWait(WordLine(word, file));
}

// On entry mode is the question, on return the answer as 0 or 1: 0 asks whether the user passes
// the access check, 1 whether an unlocked chat with the user exists, 2 whether the user is on the
// server. An offline client or an unknown nick gives an empty address and 0.
std::string UserStatusQuery(const std::string& nick, int32_t& mode) {
  const int32_t m = mode;
  mode = 0;
  if (!Connected()) return {};
  std::string address;
  if (Client()->FindUser(nick, address) < 0) return {};
  if (m == 0 && CheckCommandAccess(nick).ok) mode = 1;
  if (m == 1) {
    const int c = Client()->chats.Find(nick);
    if (c != 0 && !Client()->chats.At(c).locked) mode = 1;
  }
  if (m == 2) mode = 1;
  return address;
}

std::string ServerAddressQuery() { return Connected() ? ServerAddress : std::string(); }

std::string StoredServerAddress() { return ServerAddress; }

// Counts the client's own entry too, so a registered client alone on the server gets 1.
int UserCountQuery() { return Connected() ? static_cast<int>(Client()->Users().size()) : 0; }

// Drops the text without an error when offline, and does not check that the target is listed.
void SendUserLine(const std::string& target, const std::string& text) {
  if (Connected()) Client()->QueueClientLine(RelayLine(kNetUserToUser, Client()->CurrentNick, target, text));
}

void InstallClientHooks() {
  MachineHooks& h = Hooks();
  h.ConnectedServerAddress = &ServerAddressQuery;
  h.ConnectedUserCount = &UserCountQuery;
  h.PeerSendHook = &SendUserLine;
  h.ExecClientCommand = &ExecClientCommand;
  h.SendTableNotice = &SendTableNotice;
  NetworkFunctions().NickAddress = &UserStatusQuery;
  // Unlike ConnectedServerAddress above, which is empty while offline, this slot gives the stored
  // setting at any time.
  NetworkFunctions().LocalServerAddress = &StoredServerAddress;
}

}  // namespace qdw
