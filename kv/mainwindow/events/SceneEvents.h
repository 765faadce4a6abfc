#pragma once
// Events for the user's programs: an object moved, was hurt or killed, the mouse went down
// on the main chart, a sub-command is about to act. Each runs the program that global
// command 27 bound to its code, with the argument "<code>,'<nick>:<text>'", and hands
// back the program's result text.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// Command 27: event code -> command text bindings.
void BindEventCommand(int32_t code, std::string_view text, bool replace);
std::string EventCommandText(int32_t code);

// Set while a handler runs: what a handler does raises no events of its own.
extern uint8_t DeliveringNetEvent;

// False when no program is bound to the code (or an event is being delivered); the
// handler's result text is then empty.
bool DeliverNetEvent(int32_t code, std::string_view nick, std::string_view text, std::string& answer);
bool NetEventBound(int32_t code);

// 20002..20008: a sub-command announces itself before it acts.
void AnnounceSubCommand(int32_t code, std::string_view text);
// 20010 (left) and 20011 (right) at a point of the chart box; true when the handler took
// the click (it answered anything but "0", or failed).
bool ReportChartMouse(int32_t code, int32_t screenX, int32_t screenY);
// 20001, and 20012..20015 with the object's position; false when no handler is bound.
bool ReportObjectEvent(int32_t code, int32_t position);

}  // namespace kv
