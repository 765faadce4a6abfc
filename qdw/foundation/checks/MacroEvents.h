#pragma once
// The macro recorder: while recording, the table window, its menus and the dialogs note
// each user decision as a small event; a recording is saved, loaded and replayed, each
// window replaying the events that belong to it when it opens.
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

namespace qdw {

// 12 bytes little-endian in the user-event stack and in macro files.
struct UserEvent {
  int32_t source = 0;
  int32_t mode = 0;
  int32_t code = 0;
};
constexpr int32_t kUserEventSize = 12;

// Sources of events.
constexpr int32_t kEventGrid = 11;
constexpr int32_t kEventMainMenu = 12;
constexpr int32_t kEventToolMenu = 13;
constexpr int32_t kEventPopupMenu = 14;
constexpr int32_t kEventNomenclatureViewer = 21;
constexpr int32_t kEventGeneralDialog = 31;  // also the run-time menu
constexpr int32_t kEventDialog = 41;

std::string EncodeUserEvent(const UserEvent& e);
UserEvent DecodeUserEvent(const void* bytes);
int UserEventCount();
UserEvent UserEventAt(int i);  // 0 the oldest

// Recorder state, set by the table window's commands.
extern uint8_t MacroRecording;
extern uint8_t MacroReplaying;
extern int32_t ReplayPosition;  // index of the next event to replay
extern int32_t ReplayDelay;     // in ticks of 0.864 ms (a hundred-millionth of a day)

// Pushes the event while the stack has room and refreshes the recorder's display.
void RecordUserEvent(int32_t source, int32_t mode, int32_t code);

using EventSources = std::bitset<256>;
// Replays events from the replay position while they come from one of `sources`; stops
// at the first event of another window, which replays it when it opens, and when the
// handler gives false (its window has closed: the next events belong to the next one).
void ReplayUserEvents(const EventSources& sources, const std::function<bool(const UserEvent&)>& handler);

// Waits until more than n ticks have passed, processing window messages on every pass;
// it ends at once when WaitStopped says the person stopped the program.
void WaitTicks(int32_t n);
// The command machine's stop flags, as the waits below it see them; null: never stopped.
extern bool (*WaitStopped)();
// The clock of the waits, in microseconds of a steady clock; tests set their own.
extern int64_t (*WaitClockMicroseconds)();

}  // namespace qdw
