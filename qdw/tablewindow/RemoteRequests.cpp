/*
 * Takes in lines from network peers and other instances and decides when each may run.
 * HandleNetRequest acts on table notices at once when idle and puts far commands into
 * RequestQueue, a ring of fixed-size records; QdIdleProc takes them out again and runs them
 * through RunFarCommand. RemoteRequestBusy is raised around both paths, so a line that arrives in
 * between is queued instead of nested. Replies go through Hooks().PeerSendHook, which RunOldest
 * swaps for CollectReply during a run so that QdIdleProc can choose their order.
 * InstallRemoteRequests connects the network hooks to all this.
 */
#include "qdw/tablewindow/RemoteRequests.h"

#include <cstring>
#include <map>
#include <vector>

#include "qdw/commands/DdeCommands.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TailObj.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/NetClient.h"

namespace qdw {

bool RemoteRequestBusy = false;
std::string InstanceText;
int32_t InstanceSender = 0;
std::string NetInstanceText;

namespace {

constexpr int kUpdateTable = 27, kReopenTable = 28, kBlockFace = 29, kUnblockFace = 30, kFarCommand = 32,
              kFarRequest = 35, kPrivate = 18;
constexpr size_t kShort = 256;  // a length byte and 255 characters

void SplitFirst(const std::string& text, std::string& word, std::string& rest) {
  const size_t sp = text.find(' ');
  word = text.substr(0, sp);
  rest = sp == std::string::npos ? std::string() : text.substr(sp + 1);
}

// Needs kShort bytes at the target. Longer text is cut to 255 characters, the most the length byte
// can hold, so a queued line or sender name beyond that loses its end.
void PutShort(unsigned char* at, const std::string& s) {
  const size_t n = std::min(s.size(), kShort - 1);
  at[0] = static_cast<unsigned char>(n);
  std::memcpy(at + 1, s.data(), n);
}

std::string GetShort(const unsigned char* at) { return std::string(reinterpret_cast<const char*>(at + 1), at[0]); }

void RunTableCommand(const std::string& line, bool& ok) {
  ok = false;
  if (Hooks().TableCommandHook) Hooks().TableCommandHook(line, ok);
}

void Quoted(int n, const std::string& lead, const std::string& text) {
  SetRunErrorWithText(n, lead + "\"" + text + "\"");
}

// A peer takes the first reply after its far command as the command's answer, and a
// reaction program's reply looks the same. So a reaction's replies never go ahead of the
// answer of a command its peer waits for: replies to a peer with a command queued are held
// until that command has answered, and the reactions queued right behind a command run
// before its answer leaves, which then leaves with theirs in one go.
std::vector<uint8_t> reactionSlots;  // by ring slot: the queued request is a reaction
std::map<std::string, std::vector<std::string>> heldReplies;

// The read index names the slot taken last, so the oldest request lies one further on. With a
// capacity of 8 and a read index of 6, request 0 is in slot 7 and request 1 wraps round to slot 0.
size_t SlotOf(int i) { return (RequestQueue->readIndex + 1 + static_cast<size_t>(i)) % RequestQueue->capacity; }
bool ReactionAt(int i) { return SlotOf(i) < reactionSlots.size() && reactionSlots[SlotOf(i)] != 0; }
std::string SenderAt(int i) { return GetShort(RequestQueue->block + SlotOf(i) * RequestQueue->itemSize); }

bool CommandQueuedFrom(const std::string& sender) {
  for (int i = 0; i < RequestQueue->count; ++i)
    if (!ReactionAt(i) && SenderAt(i) == sender) return true;
  return false;
}

// While a request runs, what goes to its sender is kept here instead.
const std::string* collectFor = nullptr;
// Points, like collectFor, at an object that lives only as long as the running call, so RunOldest
// resets both before it returns.
std::vector<std::string>* collected = nullptr;
void (*passOn)(const std::string&, const std::string&) = nullptr;

void CollectReply(const std::string& peer, const std::string& text) {
  if (collected && peer == *collectFor)
    collected->push_back(text);
  else if (passOn)
    passOn(peer, text);
}

void SendReplies(const std::string& peer, const std::vector<std::string>& lines) {
  if (Hooks().PeerSendHook)
    for (const std::string& l : lines) Hooks().PeerSendHook(peer, l);
}

void SendHeldReplies() {
  for (const auto& [peer, lines] : heldReplies) SendReplies(peer, lines);
  heldReplies.clear();
}

// Runs the oldest request, keeping its replies to its sender in `replies`.
void RunOldest(std::vector<std::string>& replies) {
  unsigned char record[kRequestLineSize];
  TailObjGet(*RequestQueue, record);
  const std::string sender = GetShort(record);
  // With no send hook the slot stays empty, because RunFarCommand tests it before it builds an
  // answer.
  passOn = Hooks().PeerSendHook;
  collectFor = &sender;
  collected = &replies;
  if (passOn) Hooks().PeerSendHook = &CollectReply;
  RunFarCommand(GetShort(record + kShort), sender);
  if (passOn) Hooks().PeerSendHook = passOn;
  collected = nullptr;
  collectFor = nullptr;
}

}  // namespace

RemoteNoticeWindow& RemoteNotices() {
  static RemoteNoticeWindow w;
  return w;
}

int32_t QueuedRemoteRequests() { return RequestQueue ? RequestQueue->count : 0; }

bool EnqueueRemoteRequest(const std::string& text, const std::string& sender, bool reaction) {
  if (!RequestQueue) return false;
  unsigned char record[kRequestLineSize] = {};
  PutShort(record, sender);
  PutShort(record + kShort, text);
  if (RequestQueue->full || !TailObjPut(*RequestQueue, record)) {
    if (Hooks().PeerSendHook) Hooks().PeerSendHook(sender, "farerror busy");
    return false;
  }
  if (reactionSlots.size() < static_cast<size_t>(RequestQueue->capacity)) reactionSlots.resize(RequestQueue->capacity);
  // After a put the write index names the slot just filled. The mark is written on every put, so
  // one left by an earlier request in the same slot cannot survive.
  reactionSlots[RequestQueue->writeIndex] = reaction ? 1 : 0;
  // A new request withdraws a pending purge; otherwise QdIdleProc would drop it together with the
  // older ones.
  PurgeRemoteQueue = 0;
  return true;
}

void HandleNetRequest(int32_t kind, const std::string& text, const std::string& sender) {
  if (RemoteRequestBusy || ProgramRunning) {
    EnqueueRemoteRequest(text, sender);
    return;
  }
  RemoteRequestBusy = true;
  std::string word, rest;
  SplitFirst(text, word, rest);
  const int w = LookupNetWord(word);
  RemoteNoticeWindow& win = RemoteNotices();
  // Kind 1 carries notices and far commands, kind 2 only far requests; any other kind is ignored
  // without an error. Far lines are only queued here, even when nothing is running.
  if (kind == 1) {
    switch (w) {
      case kUpdateTable:
        if (win.updateTable) win.updateTable(rest);
        break;
      case kReopenTable:
        if (win.reopenTable) win.reopenTable(rest);
        break;
      case kBlockFace:
        if (win.blockFace) win.blockFace(rest, sender);
        break;
      case kUnblockFace:
        if (win.unblockFace) win.unblockFace(rest);
        break;
      case kFarCommand: EnqueueRemoteRequest(text, sender); break;
      default: Quoted(58, "unknown by the net ", text); break;
    }
  } else if (kind == 2) {
    if (w == kFarRequest)
      EnqueueRemoteRequest(text, sender);
    else
      Quoted(58, "unrecognized onidle by the net ", text);
  }
  RemoteRequestBusy = false;
}

void RunFarCommand(const std::string& text, const std::string& sender) {
  std::string word, rest;
  SplitFirst(text, word, rest);
  const int w = LookupNetWord(word);
  bool ok = false;
  if (w == kFarCommand) {
    const std::string previous = RequestingPeer;
    const uint8_t previousFlag = RemoteRequestFlag;
    RequestingPeer = sender;
    RemoteRequestFlag = 1;  // errors go to the peer, not into a window
    LastSenderName = sender;
    RunTableCommand(rest, ok);
    RemoteRequestFlag = previousFlag;
    // The answer carries the result variable: a number 5 goes out as farok r#5, the text abc as
    // farok s#abc, any other kind as farok r#0. When the command fails, this step sends nothing.
    if (ok && Hooks().PeerSendHook) {
      ExprValue v;
      LookupVariableValue(kSresultVariable, v);
      std::string result = "r#0";
      if (v.kind == kValueNumber) result = "r#" + NumberToText(v.number);
      else if (v.kind == kValueText) result = "s#" + ExprValueText(v);
      Hooks().PeerSendHook(sender, "farok " + result);
    }
    RequestingPeer = previous;
  } else if (w == kFarRequest) {
    RunTableCommand(rest, ok);
  }
}

void RunInstanceText(std::string& text) {
  if (text.empty()) return;
  // The text is taken out before it runs, so a new one left meanwhile is kept for a later idle
  // call and the same one is not run twice.
  const std::string copy = std::move(text);
  text.clear();
  std::string word, rest;
  SplitFirst(copy, word, rest);
  const int w = LookupNetWord(word);
  bool ok = false;
  if (w == kUnblockFace) {
    if (RemoteNotices().unblockFace) RemoteNotices().unblockFace(rest);
  } else if (w == kFarCommand || w == kFarRequest) {
    RunTableCommand(rest, ok);
  } else {
    Quoted(58, "by the net ", copy);
  }
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) ReportRunError();
  if (ErrorCount() > 0 && ErrorStack) ShowErrorList(*ErrorStack);
}

void QdIdleProc() {
  if (!InstanceText.empty()) {
    RunInstanceText(InstanceText);
    InstanceSender = 0;
  }
  const RemoteNoticeWindow& win = RemoteNotices();
  if (!win.canRunQueued || !win.canRunQueued() || !RequestQueue) return;
  // One request per idle call (with the reactions queued right behind a command): the
  // window handles its events between two requests, so the grid stays responsive while a
  // hundred wait.
  if (!RequestQueue->empty && !PurgeRemoteQueue) {
    RemoteRequestBusy = true;
    // Both are read before RunOldest, which removes the record and so moves the next request into
    // place 0.
    const bool reaction = ReactionAt(0);
    const std::string sender = SenderAt(0);
    std::vector<std::string> replies;
    RunOldest(replies);
    if (!reaction) {
      while (!RequestQueue->empty && !PurgeRemoteQueue && ReactionAt(0) && SenderAt(0) == sender) RunOldest(replies);
      // Say the queue holds reaction R1, command C and reaction R2, all for one peer. R1 runs
      // first and its replies are held, since C still waits. The next call runs C and R2 and then
      // adds the held lines, so the peer gets the answer to C, then the replies of R2, then those
      // of R1.
      if (const auto held = heldReplies.find(sender); held != heldReplies.end()) {
        replies.insert(replies.end(), held->second.begin(), held->second.end());
        heldReplies.erase(held);
      }
      SendReplies(sender, replies);
    } else if (CommandQueuedFrom(sender)) {
      std::vector<std::string>& held = heldReplies[sender];
      held.insert(held.end(), replies.begin(), replies.end());
    } else {
      SendReplies(sender, replies);
    }
    RemoteRequestBusy = false;
  }
  // Looked at after the run, so a purge set by the request just run takes effect in the same call.
  if (PurgeRemoteQueue) {
    TailObjReset(*RequestQueue);
    PurgeRemoteQueue = 0;
    SendHeldReplies();  // no command is left for them to follow
  }
  if (!NetInstanceText.empty()) RunInstanceText(NetInstanceText);
}

void QueueNetReaction(const std::string& sender, int32_t number, const std::string& text) {
  if (NetReactionText.empty() || sender.empty()) return;
  std::string rest;
  int32_t w = SplitNetLine(text, rest);
  std::string args;
  if (w != 0) {
    args = std::to_string(w) + ",'" + rest + "'";
  } else {
    args = std::to_string(number) + ",'" + text + "'";
    w = number;
  }
  // The filter sees the same number that goes to the program: the one SplitNetLine found in the
  // line, otherwise that of the message. Zero never passes.
  if (w == 0 || !(w == kPrivate || w == NetReactionNumber || NetReactionNumber == 0)) return;
  // RunFarCommand looks this word up again, so it has to be one that LookupNetWord resolves to
  // kFarCommand. Message 5 with the plain text hello from PC1 and the program react then queues
  // react(5,'hello','PC1') behind it.
  std::string far = "FARCOMMAND";
  GetTableWord(4, kFarCommand, far);
  EnqueueRemoteRequest(far + " " + NetReactionText + "(" + args + ",'" + sender + "')", sender, true);
}

void InstallRemoteRequests() {
  // A second text that arrives before the first has run replaces it.
  LeaveNetInstanceText = [](const std::string& text) { NetInstanceText = text; };
  Hooks().NetRequestHook = [](int32_t kind, const std::string& request, const std::string& sender) {
    HandleNetRequest(kind, request, sender);
  };
  Hooks().NetReactionHook = QueueNetReaction;
}

}  // namespace qdw
