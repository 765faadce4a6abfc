/*
 * Moves input events and global commands through ring queues of fixed-size byte records, and keeps
 * the key, button and chat state that the events change. ProcessInputEvent takes one event off
 * InputQueue; RouteInputEvent updates the button flags or hands it to KeyToGlobalCommand, which
 * may put a command into GlobalCommandQueue. CreateEventQueues or CreateEventMonitor has to run
 * first: without the queues no input is processed and commands are refused. A visible monitor
 * shows the routed events and the fill of the input queue.
 */
#include "kv/foundation/EventQueues.h"

#include <cstring>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

std::unique_ptr<HardTail> InputQueue;
std::unique_ptr<HardTail> AuxiliaryQueue;
std::unique_ptr<HardTail> GlobalCommandQueue;

uint8_t CtrlDown = 0;
uint8_t ChatTyping = 0;
uint8_t ChatConnected = 0;
std::string ChatLine;
uint8_t LeftButtonState = 0;
uint8_t RightButtonState = 0;
uint8_t MiddleButtonState = 0;

std::function<bool()> MainWindowActiveHook;
std::function<std::unique_ptr<EventMonitorView>()> EventMonitorFactory;
std::unique_ptr<EventMonitorView> EventMonitor;

namespace {

// Counts back the bytes InitHardTail counted, so it has to run before ringBytes changes. With the
// ring gone it does nothing, which lets the destructor follow DoneHardTail.
void ReleaseRing(HardTail& q) {
  if (q.ring) {
    q.ring.reset();
    CountRelease(q.ringBytes);
  }
}

uint8_t* Slot(HardTail& q, int32_t index) {
  return q.ring.get() + static_cast<size_t>(index) * static_cast<size_t>(q.recordSize);
}

void PutInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
int32_t GetInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A short string field: length byte, then 255 character bytes.
void PutShortText(uint8_t* p, std::string_view text) {
  // Clears the whole field, so that no stray bytes remain behind a short text. Longer texts are
  // cut to kShortTextMax.
  std::memset(p, 0, 256);
  const size_t n = text.size() > kShortTextMax ? kShortTextMax : text.size();
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}
std::string GetShortText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Without a hook the window counts as inactive, and the keys that ask for it queue nothing.
bool MainWindowActive() { return MainWindowActiveHook && MainWindowActiveHook(); }

void QueueAction(const InputEvent& e, const char* action) { QueueGlobalCommand(e.x, e.y, kSceneGlobalCommand, action); }

std::string Hex(int32_t v) { return "$" + FormatHex8(static_cast<uint32_t>(v)); }

}  // namespace

// ---- HardTail ----

HardTail::~HardTail() { ReleaseRing(*this); }

// On a queue already set up, the old ring is released and its records are lost. Capacity is the
// highest slot index, so the ring has capacity + 1 slots: capacity 3 with records of 10 bytes
// takes 40 bytes. Out-of-range arguments are raised to 0 and 1.
void InitHardTail(HardTail& q, int32_t capacity, int32_t recordSize, HardTailBar* bar) {
  ReleaseRing(q);
  if (capacity < 0) capacity = 0;
  if (recordSize < 1) recordSize = 1;
  q.capacity = capacity;
  q.recordSize = recordSize;
  q.readIndex = 0;
  q.writeIndex = 0;
  q.count = 0;
  q.status = kTailOk;
  q.wrapped = 0;
  q.bar = bar;
  const int64_t bytes = (static_cast<int64_t>(capacity) + 1) * recordSize;
  if (bytes > INT32_MAX) {
    // Too large for the 32-bit byte count: the queue stays without a ring and is marked both empty
    // and full, so puts and gets fail with a status.
    q.ringBytes = 0;
    q.empty = 1;
    q.full = 1;
    DrawHardTailBar(q);
    return;
  }
  q.ringBytes = static_cast<int32_t>(bytes);
  q.ring = std::make_unique<uint8_t[]>(static_cast<size_t>(bytes));
  CountAllocation(q.ringBytes);
  q.empty = 1;
  q.full = 0;
  DrawHardTailBar(q);
}

// Leaves a queue that refuses puts and gets until InitHardTail sets it up again.
void DoneHardTail(HardTail& q) {
  ReleaseRing(q);
  q.readIndex = 0;
  q.writeIndex = 0;
  q.capacity = 0;
  q.count = 0;
  q.status = kTailOk;
  q.recordSize = 0;
  q.ringBytes = 0;
  q.wrapped = 0;
  q.empty = 1;
  q.full = 1;
  q.bar = nullptr;
}

void NewHardTail(std::unique_ptr<HardTail>& var, int32_t capacity, int32_t recordSize, HardTailBar* bar) {
  var = std::make_unique<HardTail>();
  InitHardTail(*var, capacity, recordSize, bar);
}

void FreeHardTail(std::unique_ptr<HardTail>& var) {
  if (!var) return;
  DoneHardTail(*var);
  var.reset();
}

// An index names the slot used last, so it moves on before the copy. With capacity 2 the first
// three records go to slots 1, 2 and 0; count is then 3 = capacity + 1 and the queue is full.
// Equal indexes can mean empty or full, so count decides.
bool PutHardTail(HardTail& q, const void* record) {
  bool stored = false;
  if (q.full || !q.ring) {
    // The new record is dropped and the waiting ones are kept. A later put or get that succeeds
    // does not reset the status.
    q.status = kTailOverflow;
  } else {
    if (q.writeIndex < q.capacity) {
      ++q.writeIndex;
    } else {
      q.writeIndex = 0;
      q.wrapped = 1;
    }
    std::memcpy(Slot(q, q.writeIndex), record, static_cast<size_t>(q.recordSize));
    ++q.count;
    q.empty = 0;
    q.full = q.count == q.capacity + 1;
    stored = true;
  }
  DrawHardTailBar(q);
  return stored;
}

bool GetHardTail(HardTail& q, void* out) {
  bool taken = false;
  if (q.empty || !q.ring) {
    q.status = kTailUnderflow;
  } else {
    if (q.readIndex < q.capacity) {
      ++q.readIndex;
    } else {
      q.readIndex = 0;
      q.wrapped = 0;
    }
    std::memcpy(out, Slot(q, q.readIndex), static_cast<size_t>(q.recordSize));
    --q.count;
    q.full = 0;
    // An emptied queue starts over: the next record goes to slot 1 again and the bar has no
    // wrapped part.
    if (q.count == 0) {
      q.empty = 1;
      q.readIndex = 0;
      q.writeIndex = 0;
      q.wrapped = 0;
    }
    taken = true;
  }
  DrawHardTailBar(q);
  return taken;
}

void DrawHardTailBar(HardTail& q) {
  if (!q.bar) return;
  const int32_t w = q.bar->BarWidth();
  if (w <= 0) return;
  const int64_t slots = static_cast<int64_t>(q.capacity) + 1;
  // With 10 slots and a bar 100 wide, read index 2 and write index 5 give r = 20 and p = 50, and
  // 20 to 50 is painted as used. The 64-bit product keeps large indexes from overflowing.
  const int32_t r = static_cast<int32_t>(w * static_cast<int64_t>(q.readIndex) / slots);
  const int32_t p = static_cast<int32_t>(w * static_cast<int64_t>(q.writeIndex) / slots);
  // Dim colours once the queue has over- or underflowed.
  const bool ok = q.status == kTailOk;
  const uint32_t freeColor = ok ? KvRgb(80, 176, 80) : KvRgb(112, 144, 112);
  const uint32_t usedColor = ok ? KvRgb(192, 80, 80) : KvRgb(160, 112, 112);
  auto fill = [&](int32_t x0, int32_t x1, uint32_t c) {
    if (x0 < x1) q.bar->FillBarSpan(x0, x1, c);
  };
  if (!q.wrapped) {
    fill(0, w, freeColor);
    fill(r, p, usedColor);
    fill(p, w, freeColor);
  } else {
    // After a wrap the free part lies in the middle: in that bar, write index 2 and read index 7
    // leave 20 to 70 free.
    fill(0, w, usedColor);
    fill(p, r, freeColor);
    fill(r, w, usedColor);
  }
}

std::string HardTailStatusText(const HardTail& q) {
  return "max:" + RealToText(q.capacity) + " num:" + RealToText(q.count) + " i1:" + RealToText(q.readIndex) +
         " i2:" + RealToText(q.writeIndex) + " empty:" + (q.empty ? "-1" : "0");
}

std::string GetHardTailStatus() { return InputQueue ? HardTailStatusText(*InputQueue) : std::string(); }

// ---- Records ----

void PackInputEvent(const InputEvent& e, uint8_t* record) {
  // Also zeroes the gap at bytes 20 to 23, which no field fills.
  std::memset(record, 0, kInputEventSize);
  PutInt32(record + 0, e.message);
  PutInt32(record + 4, e.wParam);
  PutInt32(record + 8, e.lParam);
  PutInt32(record + 12, e.x);
  PutInt32(record + 16, e.y);
  std::memcpy(record + 24, &e.time, 8);  // the real sits on its 8-byte boundary
  PutShortText(record + 32, e.text);
}

InputEvent UnpackInputEvent(const uint8_t* record) {
  InputEvent e;
  e.message = GetInt32(record + 0);
  e.wParam = GetInt32(record + 4);
  e.lParam = GetInt32(record + 8);
  e.x = GetInt32(record + 12);
  e.y = GetInt32(record + 16);
  std::memcpy(&e.time, record + 24, 8);
  e.text = GetShortText(record + 32);
  return e;
}

void PackGlobalCommand(const GlobalCommand& c, uint8_t* record) {
  // Four numbers and a 256-byte text fill bytes 0 to 271 without a gap, so nothing is cleared
  // first.
  PutInt32(record + 0, c.x);
  PutInt32(record + 4, c.y);
  PutInt32(record + 8, c.kind);
  PutInt32(record + 12, c.number);
  PutShortText(record + 16, c.text);
}

GlobalCommand UnpackGlobalCommand(const uint8_t* record) {
  GlobalCommand c;
  c.x = GetInt32(record + 0);
  c.y = GetInt32(record + 4);
  c.kind = GetInt32(record + 8);
  c.number = GetInt32(record + 12);
  c.text = GetShortText(record + 16);
  return c;
}

// The typed puts and gets work only on queues of their record size, so a record never
// reaches past a slot.
bool PutInputEvent(HardTail& q, const InputEvent& e) {
  if (q.recordSize != kInputEventSize) return false;
  uint8_t record[kInputEventSize];
  PackInputEvent(e, record);
  return PutHardTail(q, record);
}

bool GetInputEvent(HardTail& q, InputEvent& e) {
  if (q.recordSize != kInputEventSize) return false;
  uint8_t record[kInputEventSize];
  if (!GetHardTail(q, record)) return false;
  e = UnpackInputEvent(record);
  return true;
}

bool PutGlobalCommand(HardTail& q, const GlobalCommand& c) {
  if (q.recordSize != kGlobalCommandSize) return false;
  uint8_t record[kGlobalCommandSize];
  PackGlobalCommand(c, record);
  return PutHardTail(q, record);
}

bool GetGlobalCommand(HardTail& q, GlobalCommand& c) {
  if (q.recordSize != kGlobalCommandSize) return false;
  uint8_t record[kGlobalCommandSize];
  if (!GetHardTail(q, record)) return false;
  c = UnpackGlobalCommand(record);
  return true;
}

// ---- The global queues ----

void CreateEventQueues() {
  // Queues that already exist are replaced, and records still waiting in them are lost.
  NewHardTail(InputQueue, kInputQueueCapacity, kInputEventSize, nullptr);
  NewHardTail(AuxiliaryQueue, kAuxiliaryQueueCapacity, kAuxiliaryRecordSize, nullptr);
  NewHardTail(GlobalCommandQueue, kGlobalCommandQueueCapacity, kGlobalCommandSize, nullptr);
}

void FreeEventQueues() {
  FreeHardTail(InputQueue);
  FreeHardTail(AuxiliaryQueue);
  FreeHardTail(GlobalCommandQueue);
}

bool QueueGlobalCommand(int32_t x, int32_t y, int32_t number, std::string_view text) {
  if (!GlobalCommandQueue) return false;
  GlobalCommand c;
  c.x = x;
  c.y = y;
  c.kind = kGlobalCommandByNumber;
  c.number = number;
  c.text = CutText(text);
  return PutGlobalCommand(*GlobalCommandQueue, c);
}

// Looks up the first word for the number and keeps only the rest as text. It must run once per
// command: a second call would take the next word for the command.
void ResolveGlobalCommand(GlobalCommand& command) {
  const TextSplit s = SplitTextCommandWord(command.text);
  command.number = FindGlobalCommandWord(s.head);
  command.kind = kGlobalCommandByNumber;
  command.text = s.tail;
}

// ---- Routing ----

void ProcessInputEvent() {
  // Handles one event a call. It is off the queue before it is routed, so the monitor's status
  // text no longer counts it.
  if (!InputQueue || InputQueue->empty) return;
  InputEvent e;
  if (GetInputEvent(*InputQueue, e)) RouteInputEvent(e);
}

// Acts on key down (256), and on key up (257) only to release CtrlDown. The release does not ask
// for an active window, or the flag could stay set after the window was left.
void KeyToGlobalCommand(const InputEvent& e) {
  if (e.message == 257) {
    if (e.wParam == 17) CtrlDown = 0;
    return;
  }
  if (e.message != 256) return;
  switch (e.wParam) {
    case 13:
      if (!MainWindowActive()) break;
      // The same key ends chat typing or starts what is selected. Typing ends even when no
      // connection is there to send the line.
      if (ChatTyping) {
        if (ChatConnected) QueueAction(e, "'SENDCHATMSG',0,0,0");
        ChatTyping = 0;
      } else {
        QueueAction(e, "'STARTSELECTED',0,0,0");
      }
      break;
    case 17:
      CtrlDown = 1;
      break;
    case 32:
      // Has no effect while typing goes on, so the line is not cleared halfway.
      if (ChatConnected && !ChatTyping) {
        QueueAction(e, "'CLEARSELECTION',0,0,0");
        ChatTyping = 1;
        ChatLine.clear();
      }
      break;
    case 46:
      if (MainWindowActive()) QueueAction(e, "'DELETESELECTED',0,0,0");
      break;
    case 65:
      if (CtrlDown && MainWindowActive()) QueueAction(e, "'SELECTALL',0,0,0");
      break;
    default:
      break;
  }
}

// KeyToGlobalCommand also gets the mouse messages without a case here, such as a move (512) or
// double click (515), and ignores them.
void RouteInputEvent(const InputEvent& e) {
  switch (e.message) {
    case 513: LeftButtonState = 1; break;
    case 514: LeftButtonState = 0; break;
    case 516: RightButtonState = 1; break;
    case 517: RightButtonState = 0; break;
    case 519: MiddleButtonState = 1; break;
    case 520: MiddleButtonState = 0; break;
    default: KeyToGlobalCommand(e); break;
  }
  // Comes last, so the texts show the button state after this event.
  if (EventMonitor && EventMonitor->MonitorVisible()) EventMonitor->ShowEventTexts(MakeEventMonitorTexts(e));
}

// ---- Event monitor ----

std::string EventLine(const InputEvent& e) {
  const std::string keyParams = Hex(e.wParam) + " " + Hex(e.lParam);
  switch (e.message) {
    case 80: return "key80 Up " + keyParams;
    case 256: return "key down " + keyParams;
    case 257: return "key up   " + keyParams;
    case 260: return "key 260d " + keyParams;
    case 261: return "keyUp261 " + keyParams;
    case 512: {
      std::string line = "mouse move " + std::to_string(e.x) + "/" + std::to_string(e.y);
      // Pads a short position so that the parameters line up: mouse move 10/20 has 16 characters
      // and gets 4 spaces. Longer lines are not cut.
      if (line.size() < 20) line.resize(20, ' ');
      return line + keyParams;
    }
    case 513: return "l mouse down";
    case 514: return "l mouse up";
    case 515: return "l button double click";
    case 516: return "r mouse down";
    case 517: return "r mouse up";
    case 518: return "r button double click";
    case 519: return "m mouse down";
    case 520: return "m mouse up";
    case 522: {
      const uint32_t w = static_cast<uint32_t>(e.wParam);
      return "mouse wheels $" + FormatHex8(w & 0xFF000000u) + " " + (w < 16777216u ? "DOWN" : "UP");
    }
    default: return "?";
  }
}

EventMonitorTexts MakeEventMonitorTexts(const InputEvent& e) {
  EventMonitorTexts t;
  t.label1 = GetHardTailStatus();
  t.label2 = EventLine(e);
  t.label4 = LeftButtonState ? "Left Button DOWN" : "Left Button Up";
  t.label5 = RightButtonState ? "Right Button DOWN" : "Right Button Up";
  t.label6 = MiddleButtonState ? "Middle Button DOWN" : "Middle Button Up";
  return t;
}

void CreateEventMonitor() {
  if (!EventMonitor && EventMonitorFactory) EventMonitor = EventMonitorFactory();
  CreateEventQueues();
  if (EventMonitor && InputQueue) {
    // Attached only now, because CreateEventQueues has just made a new input queue without a bar.
    InputQueue->bar = EventMonitor->MonitorFillBar();
    DrawHardTailBar(*InputQueue);
  }
}

void FreeEventMonitor() {
  // The input queue draws on the monitor's bar, so it goes first.
  FreeEventQueues();
  EventMonitor.reset();
}

}  // namespace kv
