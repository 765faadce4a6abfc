/*
 * Keeps user decisions as 12-byte records on a shared stack and feeds them back in recorded order.
 * RecordUserEvent encodes and pushes, without looking at MacroRecording, so the caller decides
 * when to record. ReplayUserEvents decodes from ReplayPosition, a global cursor that lets the next
 * window continue where the last one stopped.
 */
#include "qdw/foundation/checks/MacroEvents.h"

#include <chrono>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

uint8_t MacroRecording = 0;
uint8_t MacroReplaying = 0;
int32_t ReplayPosition = 0;
int32_t ReplayDelay = 0;

namespace {

int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

constexpr int64_t kMicrosecondsPerTick = 864;

void PutLe32(unsigned char* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

int32_t GetLe32(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<int32_t>(u);
}

}  // namespace

int64_t (*WaitClockMicroseconds)() = SteadyMicroseconds;
bool (*WaitStopped)() = nullptr;

std::string EncodeUserEvent(const UserEvent& e) {
  std::string bytes(kUserEventSize, '\0');
  auto* p = reinterpret_cast<unsigned char*>(bytes.data());
  PutLe32(p, e.source);
  PutLe32(p + 4, e.mode);
  PutLe32(p + 8, e.code);
  return bytes;
}

UserEvent DecodeUserEvent(const void* bytes) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  return {GetLe32(p), GetLe32(p + 4), GetLe32(p + 8)};
}

// A missing stack, or one with another item size, counts as empty; this keeps UserEventAt from
// copying items of a different size into its 12-byte buffer.
int UserEventCount() { return UserEventStack && UserEventStack->itemSize == kUserEventSize ? UserEventStack->count : 0; }

UserEvent UserEventAt(int i) {
  unsigned char item[kUserEventSize] = {};
  if (i >= 0 && i < UserEventCount()) HardStackGet(*UserEventStack, i, item);
  return DecodeUserEvent(item);
}

void RecordUserEvent(int32_t source, int32_t mode, int32_t code) {
  if (UserEventStack && UserEventStack->itemSize == kUserEventSize && !HardStackIsFull(*UserEventStack))
    HardStackPush(*UserEventStack, EncodeUserEvent({source, mode, code}).data());
  if (Hooks().ShowRecorderStatus) Hooks().ShowRecorderStatus(0);
}

void ReplayUserEvents(const EventSources& sources, const std::function<bool(const UserEvent&)>& handler) {
  while (ReplayPosition >= 0 && ReplayPosition < UserEventCount() && !IsErrorPending()) {
    const UserEvent e = UserEventAt(ReplayPosition);
    // Returning before the position moves leaves this event for the window it belongs to.
    if (e.source < 0 || e.source > 255 || !sources.test(static_cast<size_t>(e.source))) return;
    // Advance before the handler runs: a handler that opens another window may start a nested
    // replay, which must begin at the following event.
    ++ReplayPosition;
    const bool goOn = !handler || handler(e);
    if (ReplayDelay > 0) WaitTicks(ReplayDelay);
    if (!goOn) return;
  }
}

void WaitTicks(int32_t n) {
  if (n <= 0) return;
  // A steady clock: a wall clock set back during the wait would stretch it by as much.
  const int64_t start = WaitClockMicroseconds();
  const int64_t span = static_cast<int64_t>(n) * kMicrosecondsPerTick;
  // Messages are processed at least once for a positive n, however short the wait.
  do {
    ProcessWindowMessages();
    if (WaitStopped && WaitStopped()) return;
  } while (WaitClockMicroseconds() - start <= span);
}

}  // namespace qdw
