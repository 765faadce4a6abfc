#pragma once
// The main window's side of UDP messaging: the command that drives it (29), the command
// that applies a received datagram between frames (30), the receive hook that queues it,
// the receive time-out of the timer and the statistics shown over the frame.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

struct GlobalCommand;
struct ValueList;

// Command 29: (n, t) or (n, n, t); the text's first word selects OPEN, SEND, CLOSE, SHOW,
// ADDPLAYER, ONFIRSTRECEIVE or TIMEOUT.
void UdpCommand(const ValueList& v);
// Command 30: (t text, ...) as a program gives it, or no values for the oldest datagram
// the receive hook kept.
void ReceivedDatagramCommand(const ValueList& v);

// The receive hook that command 29 installs: counts the receipt, queues the first-receive
// program once and queues command 30 for a text ending in ";".
void ReceiveObjectDatagram(const std::string& address, int32_t port, const std::string& text);
// Datagrams kept for command 30 and not yet applied.
size_t PendingDatagrams();
// Applies the kept object states and exchange offers now, between the frames of a
// program's wait; a datagram that starts a program stays for command 30.
void ApplyPendingStates();
void ClearPendingDatagrams();

// Applies a state text (after its Ident field) to the scene object at a position; set by
// the scene objects' exchange.
extern std::function<void(int32_t position, const std::string& state)> ApplyObjectStateHook;

// Milliseconds on the exchange's clock, never 0 (0 marks "no receipt yet").
int32_t ExchangeTick();
// The timer's receive time-out at `timerTick`.
void CheckUdpTimeout(int32_t timerTick);
// "<frames per second>/<send rate>/<receive rate>", empty while UDP is off or there is no
// average frame time yet.
std::string FrameStatisticsText(double averageFrameMs);

}  // namespace kv
