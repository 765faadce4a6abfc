// The handling of every line the server sends: chat, the user list, pings, replies of far
// peers, lock and access requests, and far requests and table notices, which go to the
// table window through its hooks and are never run here.
#include "qdw/network/client/NetClient.h"

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/network/client/ClientShared.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

// Stays null until another part sets it; Dispatch then only shows table notices in the chat.
void (*LeaveNetInstanceText)(const std::string& text) = nullptr;

namespace {

using clientdetail::DrawLamps;
using clientdetail::Now;
using clientdetail::SameNickIgnoringCase;

// The middle test is a range, so the order of the command numbers from kNetFarCommand to kNetAdmin
// decides what is included.
bool InEventSet(int w) {
  return w == kNetUserList || w == kNetAMessage || w == kNetNewUser || w == kNetUserExits || w == kNetWelcome ||
         w == kNetPrivate || (w >= kNetFarCommand && w <= kNetAdmin) || w == kNetSendFast;
}

// Answers of the access list that refuse a far command.
bool IsRefusal(std::string_view body) {
  // These are the refusals CheckCommandAccess can return, word for word. The peer sends them as
  // plain text, so the wording is all there is to recognise them by.
  return body == "you need to unlock your access" || body == "nobody can send commands/files here" ||
         body == "not in list" || body == "only second level are allowed";
}

}  // namespace

// Adds the finished lines to in_ and dispatches them in order. One call may bring several lines or
// none, as the framer decides where a line ends. When a line ends the connection, the loop stops
// and the rest stay queued.
void NetClient::Received(std::string_view bytes) {
  InRead = true;
  LastReceiveTime = Now();
  std::vector<std::string> lines;
  framer_.Feed(bytes, lines);
  for (std::string& l : lines) in_.push_back(std::move(l));
  // A nested wait inside a dispatched line may read again; both take from the same queue.
  while (!in_.empty() && ClientConnected) {
    // The line is moved out and removed before it is dispatched. A nested read during Dispatch
    // then starts with the next line, and cannot run this one twice or invalidate it.
    const std::string line = std::move(in_.front());
    in_.pop_front();
    Dispatch(line);
  }
  InRead = false;
}

void NetClient::FlushClientErrors() {
  const std::string from = LanguageSays("client error", "грешка на клиента");
  FlushMessages(ClientMessages, [this, &from](const std::string& t) { ShowChatLine(from, t, Colour(kColourPrivate)); });
}

// Acts on one line, then offers it to the reaction hook and shows pending errors. The handlers
// called from the switch may fill sender and replace eventText; for other commands sender stays
// empty and eventText is everything after the command word.
void NetClient::Dispatch(const std::string& line) {
  const NetLine l = ParseNetLine(line);
  const uint32_t system = Colour(kColourSystem);
  std::string sender;
  std::string eventText = l.rest;
  switch (l.word) {
    case kNetUserList:
    case kNetNewUser: {
      ShowChatLine("", line, system);
      std::string nick, address;
      SplitLongAtChar(l.rest, ' ', nick, address);
      AddUser(nick, address);
      break;
    }
    case kNetAMessage: Message(l.rest, sender, eventText); break;
    case kNetDisconnect:
      ShowChatLine("", LanguageSays("DISCONNECTED FROM SERVER/", "ВРЪЗКАТА СЪС СЪРВЪРА Е ПРЕКЪСНАТА/") + l.rest, system);
      if (view) view->Refresh();
      break;
    case kNetUserExits: {
      ShowChatLine("", line, system);
      std::string nick, reason;
      SplitFirstWord(l.rest, nick, reason);
      RemoveUser(nick);
      break;
    }
    case kNetErrorCon:
      // The server's reason ends the connection: it is what a program's wait and the
      // window say, in this configuration's language.
      ServerRefusal = PeerTextSaid(l.rest);
      ShowChatLine("", WordLine(kNetErrorCon, ServerRefusal), system);
      if (conn_) conn_->Close();
      break;
    case kNetWelcome: Welcome(line, l.rest, sender); break;
    case kNetPing:
      if (ShowPings) ShowChatLine("", line, Colour(kColourPing));
      if (view) view->Indicator(kIndicatorColour2);
      LastPingTime = Now();
      QueueClientLine(WordLine(kNetPong, CurrentNick + ": pong"));
      break;
    case kNetTryNick:
      ShowChatLine("", line, system);
      SuggestedNick = l.rest.substr(0, std::min<size_t>(l.rest.size(), kNickLength));
      break;
    case kNetSetNick: {
      std::string oldNick, newNick;
      SplitLongAtChar(l.rest, ' ', oldNick, newNick);
      // The unlock was granted to the old nick, so it is locked before the rename. An empty key
      // means lock only, and the answer is not needed because nobody asked.
      LockAccess(oldNick, "");
      ShowChatLine(oldNick, LanguageSays("changes nick to \"", "сменя името си на \"") + newNick + "\"", system);
      RenameUser(oldNick, newNick);
      break;
    }
    case kNetPrivate: Private(l.rest, sender, eventText); break;
    case kNetFile:
    case kNetFileAuto:
    case kNetSendFast:
      // A plain file offer is shown whatever the setting; the other two follow DisplayFarCommands.
      if (DisplayFarCommands || l.word == kNetFile) ShowChatLine("", MaskedLine(line), system);
      FileLine(l.word, l.rest, sender);
      break;
    case kNetAcceptFBusy:
    case kNetAcceptReady:
    case kNetCancelFileS:
    case kNetCancelFileR:
      ShowChatLine("", line, system);
      FileLine(l.word, l.rest, sender);
      break;
    case kNetUpdateTable:
    case kNetReopenTable:
    case kNetBlockFace:
    case kNetUnblockFace: {
      ShowChatLine("", line, system);
      std::string text;
      // Relies on the update and reopen commands being numbered before the block and unblock ones.
      if (l.word <= kNetReopenTable) {
        GetTableWord(1, 1, text);
        text += " .";
      } else {
        text = NetWordText(l.word);
      }
      if (LeaveNetInstanceText) LeaveNetInstanceText(text);
      break;
    }
    case kNetSrvEcho:
      // Counts only while an echo is awaited and the word matches, so a late or foreign echo
      // cannot release a later wait.
      if (!EchoFree && l.rest == EchoWord) {
        EchoFree = true;
        EchoWord.clear();
        EchoText.clear();
        EchoArrived();
      }
      break;
    case kNetUnlock:
    case kNetUserToUser:
    case kNetLock:
    case kNetAdmin: Addressed(l.word, l.rest, sender, eventText); break;
    default: PushClientMessage(LanguageSays("Unknown net command \"", "Непозната мрежова команда \"") + line); break;
  }
  // The hook is skipped while client messages are pending or a run error is set, so no program
  // starts on top of an error. The test stands before FlushClientErrors because it looks at the
  // messages that call works on.
  if (ClientMessages && ClientMessages->count == 0 && !IsRunErrorSet() && InEventSet(l.word) &&
      Hooks().NetReactionHook)
    Hooks().NetReactionHook(sender, l.word, eventText);
  FlushClientErrors();
}

void NetClient::Welcome(const std::string& line, const std::string& rest, std::string& sender) {
  std::string shown = rest;
  if (FirstWelcome) {
    std::string head, tail;
    // Only the first welcome names the host, in the part after the '-'. Later ones are shown as
    // they come and leave ServerHostName alone.
    SplitLongAtChar(line, '-', head, tail);
    if (!tail.empty()) {
      ServerHostName = tail.substr(0, std::min(tail.size(), kMaxText));
      shown = head;
      sender = ServerHostName;
    } else {
      shown = line;
    }
    ShowChatLine("", shown, Colour(kColourSystem));
  } else {
    ShowChatLine("", rest, Colour(kColourInput));
  }
  // The registration answer itself registers: a server with an empty welcome text sends
  // nothing after it.
  ClientRegistered = true;
  FirstWelcome = false;
  SuggestedNick.clear();
  if (view) view->Refresh();
  DrawLamps();
  // Comes after ClientRegistered is set, so the lines held back are sent by a client that already
  // counts as registered.
  FlushClientQueue();
}

void NetClient::Message(const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  sender = st.sender;
  eventText = st.text;
  bool display = true;
  uint32_t colour = Colour(kColourInput);
  if (st.sender != CurrentNick) {
    if (!DispatchRequestText(st.sender, st.text, display)) {
      // DispatchRequestText sets display to false or to an option even when it returns false, so
      // ordinary text has to switch it back on.
      display = true;
      if (view && !view->IsActive()) {
        // Only the first message missed while the window is inactive asks for a beep; later ones
        // just update LastSender.
        if (!Unseen) BeepPending = true;
        Unseen = true;
        LastSender = st.sender;
      }
    }
  } else {
    colour = Colour(kColourOwn);
    // The server returns our own messages too. One equal to EchoText proves that everything sent
    // before it has been through, and ends the wait as kNetSrvEcho does.
    if (!EchoFree && st.text == EchoText) {
      EchoText.clear();
      EchoWord.clear();
      EchoFree = true;
      EchoArrived();
    }
  }
  if (display) ShowChatLine(st.sender, st.text, colour);
}

void NetClient::Private(const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  eventText = tb.body;
  // A private line for someone else is dropped here, but its sender and body are already set for
  // the reaction hook.
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  int code = 0;
  const std::string text = ParseModeSuffix(tb.body, code);
  bool display = false;
  // Three outcomes: ordinary text goes to the private chat, a request goes to the main chat if
  // display says so, and a request with display off is not shown at all.
  if (!DispatchRequestText(st.sender, text, display))
    chats.Receive(st.sender, text, code);
  else if (display)
    ShowChatLine(st.sender, tb.body, Colour(kColourPrivate));
}

// Tells whether the text was a request that is now dealt with; false means the caller goes on and
// treats it as ordinary text. display matters only with true, since both callers ignore it
// otherwise.
bool NetClient::DispatchRequestText(const std::string& sender, const std::string& text, bool& display) {
  std::string word, rest;
  SplitFirstWord(text, word, rest);
  const int w = LookupNetWord(word);
  display = false;
  auto request = [&](int kind) {
    if (Hooks().NetRequestHook) Hooks().NetRequestHook(kind, WordLine(w, rest), sender);
  };
  switch (w) {
    case kNetUpdateTable:
    case kNetReopenTable:
    case kNetBlockFace:
    case kNetUnblockFace: {
      const bool on = w <= kNetReopenTable ? AllowUpdateMessages : AcceptBlockControl;
      // With the option off, the notice is swallowed: no hook call, no reply and nothing shown.
      if (!on) return true;
      if (sender != CurrentNick) {
        request(1);
        display = DisplayUpdateMessages;
      }
      return true;
    }
    case kNetFarCommand:
    case kNetFarRequest:
      // Our own command comes back from the server as well. It must not be run or answered here,
      // only shown if the option asks for it.
      if (sender != CurrentNick) {
        // The access list decides; the text itself only ever travels to the table window's
        // request queue, which runs it as one command line.
        const AccessAnswer a = CheckCommandAccess(sender);
        // The first argument tells the hook which kind it is: 1 for a command, 2 for a request.
        if (a.ok)
          request(w == kNetFarCommand ? 1 : 2);
        else
          SendUserReply(sender, a.text);
      }
      display = DisplayFarCommands;
      return true;
    case kNetGetFile: {
      if (sender == CurrentNick) return false;
      display = DisplayFarCommands;
      const AccessAnswer a = CheckCommandAccess(sender);
      if (!a.ok) {
        SendUserReply(sender, a.text);
        return true;
      }
      std::string path, more;
      SplitFirstWord(rest, path, more);
      ServeFileRequest(sender, path);
      // Returning false after serving the file is what makes Message show the request and Private
      // put it in the chat.
      return false;
    }
    default: return false;
  }
}

void NetClient::Addressed(int word, const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  // Keys and access-list commands never reach the reaction program.
  eventText = word == kNetUserToUser ? tb.body : std::string();
  // Everything below replies or changes state, so lines addressed to another nick must stop here.
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  const uint32_t system = Colour(kColourSystem);
  switch (word) {
    case kNetUserToUser: {
      ShowChatLine(sender, tb.body, Colour(kColourPrivate));
      std::string first, r;
      SplitFirstWord(tb.body, first, r);
      // Matches the "ok " and level that UnlockAccess answers with: "ok 2" splits into "ok" and
      // "2". A bare "ok" does not count.
      const bool unlocked = first == "ok" && (r == "1" || r == "2");
      if (unlocked) {
        int c = chats.Find(sender);
        // Find gives 0 when there is no chat with this user yet. A newly opened one is taken to be
        // the last, hence Count().
        if (c == 0 && chats.Open(sender, 0)) c = chats.Count();
        if (c != 0) chats.At(c).locked = false;
        if (view) view->UsersChanged();
      }
      // While a program waits for its far command's answer, a reply that is not that
      // answer leaves the wait alone.
      if (far_ != FarReply::kNone &&
          (far_ != FarReply::kOpen || (!farPeer_.empty() && !SameNickIgnoringCase(sender, farPeer_))))
        break;
      if (first == "farok") {
        if (!WaitFileReply) ReplyState = 1;
      } else if (first == "farerror" || IsRefusal(tb.body) || tb.body == ":P") {
        // A refusal is the whole answer: the waiting program must not wait it out, nor a
        // wait for the file it asked for, which begins later.
        ReplyState = -1;
        r = sender + " -> \"" + PeerTextSaid(first == "farerror" ? r : tb.body) + "\"";
        ReplyDone = true;
        // FileRefusal keeps the reason separately for the file wait, and only when the refusal
        // comes from the user the file was asked of.
        if (!AwaitedFileFrom.empty() && SameNickIgnoringCase(sender, AwaitedFileFrom)) FileRefusal = r;
      } else if (unlocked) {
        ReplyState = 1;
      }
      // Holds what followed the first word, so "farok 12" leaves "12"; for a refusal it is the
      // sentence built above.
      ReplyText = r;
      if (first == "FILE_REPORT") ReplyDone = true;
      // Once answered, the test above turns away further replies, so a late one cannot overwrite
      // the result before the program has read it.
      if (far_ == FarReply::kOpen && ReplyState != 0) far_ = FarReply::kAnswered;
      break;
    }
    case kNetUnlock: {
      ShowChatLine("", sender + LanguageSays(" tries to unlock", " опитва да отключи"), system);
      const AccessAnswer a = UnlockAccess(sender, tb.body);
      SendUserReply(sender, a.text);
      if (CheckCommandAccess(sender).ok) {
        ShowChatLine("", sender + LanguageSays(" unlocked ", " отключи ") + a.text, system);
        if (view) view->UsersChanged();
      }
      break;
    }
    case kNetLock: {
      // The entry is locked even when the new key is refused, so the reply text tells the sender
      // whether the old or the new key now applies.
      const AccessAnswer a = LockAccess(sender, tb.body);
      SendUserReply(sender, a.text);
      ShowChatLine("", sender + " " + a.text, system);
      if (view) view->UsersChanged();
      break;
    }
    case kNetAdmin:
      if (sender != CurrentNick) {
        // Needs a level 2 user who is listed and unlocked, even when commands are open to
        // everyone. The reply carries the result of this check, as ApplyAdminCommand returns none.
        const AccessAnswer a = CheckAdminAccess(sender);
        if (a.ok) ApplyAdminCommand(tb.body);
        SendUserReply(sender, a.text);
      }
      break;
    default: break;
  }
}

}  // namespace qdw
