/*
 * Receiving and applying are two separate steps. ReceiveObjectDatagram stamps the receipt, keeps
 * the text in `pending` and queues command 30, which later takes the oldest entry and hands it to
 * ApplyDatagram. ApplyPendingStates empties the same list earlier, leaving only the datagrams that
 * start programs. The first and last receive ticks in the shared Udp object serve both the receive
 * rate and the time-out, with 0 standing for no receipt yet.
 */
#include "kv/mainwindow/events/UdpExchange.h"

#include <cmath>
#include <cstdio>
#include <deque>

#include "kv/communicator/KvUDP.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"

namespace kv {

using communicator::Udp;

// While this is unset, state datagrams are passed over.
std::function<void(int32_t position, const std::string& state)> ApplyObjectStateHook;

namespace {

constexpr int32_t kErrBadUdpArguments = 28;
constexpr int32_t kRunProgramCommand = 8;
constexpr int32_t kDatagramCommand = 30;
// Beyond this many waiting datagrams a new one is not kept, though its receipt still moves the
// ticks.
constexpr size_t kMaxPendingDatagrams = 1000;

// The address travels with the text because the sender is checked when the datagram is applied,
// not when it arrives.
struct PendingDatagram {
  std::string text;
  std::string address;
};
// Peer text waits here instead of in the command queue, so it is never parsed as values.
std::deque<PendingDatagram> pending;

// A text literal of the value lists: peer or user text stays one text.
std::string Quoted(std::string_view text) {
  // A quote inside is doubled, so it cannot end the literal early: it's becomes 'it''s'.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

void QueueProgram(const std::string& program, const char* reason) {
  // The program sees the reason as its parameter: "1" for a first receipt, "2" for a time-out. An
  // empty name means no program was set, and nothing is queued.
  if (!program.empty()) QueueGlobalCommand(0, 0, kRunProgramCommand, Quoted(program) + ",'" + reason + "'");
}

// A peer names a program in the current folder, never a path.
bool PlainFileName(std::string_view name) {
  // The colon keeps out drive names such as "C:x". Two dots are refused anywhere, so "a..b" fails
  // as well.
  return !name.empty() && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

// A peer's datagram that says nothing known is passed over; a program's own is named.
void ApplyDatagram(const std::string& text, const std::string* peerAddress) {
  // The datagram's first word is skipped unread, and the first character after it selects the
  // action. A null `peerAddress` means that a program of this side gave the text.
  const std::string rest = SplitTextFirstWord(text).tail;
  const char selector = rest.empty() ? '\0' : rest[0];
  if (!peerAddress && selector != 'E' && selector != 'P' && selector != 'S') return SayUnknownWord("DATAGRAM", text);
  if (rest.empty()) return;
  const std::string argument = TrimText(std::string_view(rest).substr(1));
  switch (selector) {
    case 'E': {
      double value = 0;
      // Only the value 1 sets the flag; any other offer changes nothing.
      if (TryTextToReal(GetNthWord(argument, 1), value) && value == 1) Udp().exchangeFlag = 1;
      return;
    }
    case 'P': {
      // Only partners may start a program here, and only one in the current folder.
      if (peerAddress && Udp().FindUdpPeerByAddress(*peerAddress) == 0) return;
      const TextSplit program = SplitTextFirstWord(argument);
      // The name test holds for a program's own datagram too; only the partner test above is left
      // out for it.
      if (!PlainFileName(program.head) || !platform::FileExists(program.head)) return;
      CompileAndRunProgram(program.head, program.tail);
      FlushCurrentError();
      return;
    }
    case 'S': {
      // "S pump7;abc" looks for the object with the ident "pump7" and hands "abc" to the hook. An
      // ident that is not found is passed over.
      const TextSplit state = SplitTextAtChar(argument, ';');
      const int32_t position = FindObjectByIdent(state.head);
      if (position > 0 && ApplyObjectStateHook) ApplyObjectStateHook(position, state.tail);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void UdpCommand(const ValueList& v) {
  if (!MatchValueLetters(v, "t") && !MatchValueLetters(v, "nt") && !MatchValueLetters(v, "nnt"))
    return PushErrorNumber(kErrBadUdpArguments);
  auto& udp = Udp();
  // Set before the word is acted on, so the hook is already in place when OPEN starts the
  // exchange.
  udp.receiveHook = ReceiveObjectDatagram;
  // The text is the last value in all three accepted forms; the numbers before it are not used.
  // "SEND hello there" splits into the word SEND and the tail "hello there".
  const TextSplit s = SplitTextFirstWord(ValueText(v.values[static_cast<size_t>(v.count - 1)]));
  const std::string word = TextToUpper(s.head);
  if (word == "OPEN") {
    udp.OpenUdp(s.tail);
  } else if (word == "SEND") {
    udp.UdpSendText(s.tail, true);
  } else if (word == "CLOSE") {
    udp.CloseUdp();
  } else if (word == "SHOW") {
    udp.ShowUdpWindow();
  } else if (word == "ADDPLAYER") {
    const TextSplit peer = SplitTextAtChar(s.tail, ';');
    udp.AddUdpPeer(peer.head, peer.tail);
  } else if (word == "ONFIRSTRECEIVE") {
    TextSplit programs = SplitTextFirstWord(s.tail);
    StripTextQuotes(programs.head);
    StripTextQuotes(programs.tail);
    udp.SetUdpFirstReceivePrograms(programs.head, programs.tail);
  } else if (word == "TIMEOUT") {
    udp.SetUdpTimeout(s.tail);
  } else {
    SayUnknownWord("UDP", word);
  }
}

void ReceivedDatagramCommand(const ValueList& v) {
  if (v.count == 0) {
    // An empty list is normal here: ApplyPendingStates may have applied the datagram while its
    // command was still waiting in the queue.
    if (pending.empty()) return;
    // Taken off the list before it is applied, so whatever runs meanwhile cannot meet the same
    // datagram again.
    const PendingDatagram d = std::move(pending.front());
    pending.pop_front();
    return ApplyDatagram(d.text, &d.address);
  }
  if (v.values[0].kind != kValueText) return PushErrorNumber(kErrBadUdpArguments);
  ApplyDatagram(ValueText(v.values[0]), nullptr);
}

void ReceiveObjectDatagram(const std::string& address, int32_t /*port*/, const std::string& text) {
  // A datagram that comes during a pending error or while closing is dropped whole, without a
  // tick.
  if (HasPendingError() || ProgramClosing) return;
  auto& udp = Udp();
  const std::string t = TrimText(text);
  const int32_t tick = ExchangeTick();
  if (udp.firstReceiveTick == 0) {
    udp.firstReceiveTick = tick;
    udp.lastReceiveTick = tick;
    QueueProgram(udp.firstReceiveProgram, "1");
  } else {
    udp.lastReceiveTick = tick;
  }
  if (!t.empty() && t.back() == ';' && pending.size() < kMaxPendingDatagrams) {
    // The closing ";" marks a text meant for command 30 and is cut off: "KV S a;x;" is kept as "KV
    // S a;x".
    pending.push_back({t.substr(0, t.size() - 1), address});
    // If the command queue refuses, the datagram is taken back, since no command would come to
    // fetch it.
    if (!QueueGlobalCommand(0, 0, kDatagramCommand, "")) pending.pop_back();
  }
  // Widened to 64 bits before subtracting. The rate is in bytes per millisecond: 5000 bytes over
  // 250 ms give 20. At the first receipt, or when the clock has started over, the span is not
  // positive and the rate is 0.
  const int64_t span = int64_t{udp.lastReceiveTick} - udp.firstReceiveTick;
  udp.receiveRate = span > 0 ? udp.bytesReceived * 1.0 / static_cast<double>(span) : 0;
}

size_t PendingDatagrams() { return pending.size(); }

void ApplyPendingStates() {
  std::deque<PendingDatagram> kept;
  // Taken first: applying a state may let events in, and more datagrams with them.
  std::deque<PendingDatagram> now;
  now.swap(pending);
  for (PendingDatagram& d : now) {
    // Finds the selector the same way as ApplyDatagram; the two must agree on where it stands.
    const std::string rest = SplitTextFirstWord(d.text).tail;
    if (!rest.empty() && rest[0] == 'P')
      kept.push_back(std::move(d));
    else
      ApplyDatagram(d.text, &d.address);
  }
  // What came meanwhile follows what was kept, in the order it came.
  for (PendingDatagram& d : pending) kept.push_back(std::move(d));
  pending.swap(kept);
}
void ClearPendingDatagrams() { pending.clear(); }

// The remainder keeps the tick within 1..2000000000, which fits in 32 bits; the + 1 keeps it off
// 0. The clock starts over after about 23 days.
int32_t ExchangeTick() { return static_cast<int32_t>(std::fmod(SceneNowMs(), 2.0e9)) + 1; }

void CheckUdpTimeout(int32_t timerTick) {
  auto& udp = Udp();
  if (!udp.IsOpen()) return;
  const int64_t first = udp.firstReceiveTick, last = udp.lastReceiveTick, now = timerTick;
  // At least two receipts at different ticks are needed, so a single datagram never leads to a
  // time-out.
  if (last <= first || now <= last) return;
  // With a time-out of 5000 and the last receipt at 12000, tick 17000 still passes and 17001
  // queues the program.
  if (now - last > udp.timeout) {
    if (udp.timeoutProgram.empty()) return;
    QueueProgram(udp.timeoutProgram, "2");
    // Once per silence: the next datagram counts as a first receipt again.
    udp.firstReceiveTick = 0;
    udp.lastReceiveTick = 0;
  } else if (last - first > udp.timeout) {
    // The receipts have gone on for longer than the time-out, so the span and its byte count start
    // anew, and the rate follows recent traffic instead of the whole exchange.
    udp.firstReceiveTick = 0;
    udp.bytesReceived = 0;
  }
}

std::string FrameStatisticsText(double averageFrameMs) {
  const auto& udp = Udp();
  // Written as a negated comparison so that a NaN average is turned away along with zero and
  // negative ones.
  if (!udp.IsOpen() || !(averageFrameMs > 0)) return {};
  char text[96];
  // An average of 40 ms shows as 25.0 frames per second.
  std::snprintf(text, sizeof text, "%.1f/%.1f/%.1f", 1000.0 / averageFrameMs, udp.sendRate, udp.receiveRate);
  return text;
}

}  // namespace kv
