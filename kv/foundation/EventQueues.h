#pragma once
// The main program's event queues: window events of interest wait in InputQueue until the
// idle loop routes them (mouse-button state, a few keys turned into global commands, the
// event monitor); global commands from keys, menus, programs and the communicator wait in
// GlobalCommandQueue for the main window's dispatcher. Both are bounded rings of
// fixed-size records (HardTail) that drop what does not fit and say so in their status.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

// Colour values: red in bits 0..7, green 8..15, blue 16..23.
constexpr uint32_t KvRgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// Where a queue draws its filling: spans [x0, x1) across the bar's full height.
class HardTailBar {
 public:
  virtual ~HardTailBar() = default;
  virtual int32_t BarWidth() const = 0;
  virtual void FillBarSpan(int32_t x0, int32_t x1, uint32_t color) = 0;
};

constexpr int32_t kTailOk = 0;
constexpr int32_t kTailOverflow = 1;   // a put found the queue full
constexpr int32_t kTailUnderflow = 2;  // a get found it empty

// A FIFO ring of capacity + 1 records: it reports full only after the put that makes the
// count capacity + 1. Both indices advance before use, so slot 0 is used only after a
// wrap. A status stays until the queue is set up again.
struct HardTail {
  std::unique_ptr<uint8_t[]> ring;  // (capacity + 1) * recordSize bytes, counted
  int32_t readIndex = 0;
  int32_t writeIndex = 0;
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t status = kTailOk;
  int32_t recordSize = 0;
  int32_t ringBytes = 0;
  uint8_t wrapped = 0;
  uint8_t empty = 1;
  uint8_t full = 1;
  HardTailBar* bar = nullptr;

  HardTail() = default;
  ~HardTail();  // a ring still held is uncounted
  HardTail(const HardTail&) = delete;
  HardTail& operator=(const HardTail&) = delete;
};

// A negative capacity counts as 0 and a record size below 1 as 1; a ring that would not
// fit in 2 GB is refused: the queue then stays empty and full, so puts are dropped.
void InitHardTail(HardTail& q, int32_t capacity, int32_t recordSize, HardTailBar* bar);
void DoneHardTail(HardTail& q);
void NewHardTail(std::unique_ptr<HardTail>& var, int32_t capacity, int32_t recordSize, HardTailBar* bar);
void FreeHardTail(std::unique_ptr<HardTail>& var);
// Copies recordSize bytes in / out. False (status 1 / 2) when nothing was stored / taken.
bool PutHardTail(HardTail& q, const void* record);
bool GetHardTail(HardTail& q, void* out);
void DrawHardTailBar(HardTail& q);
// "max:100 num:0 i1:0 i2:0 empty:-1"
std::string HardTailStatusText(const HardTail& q);
// The status text of InputQueue; empty while it does not exist.
std::string GetHardTailStatus();

// ---- Records ----

constexpr int32_t kInputEventSize = 288;
constexpr int32_t kGlobalCommandSize = 272;

struct InputEvent {
  int32_t message = 0;  // the window message number (256 key down, 513 left button down...)
  int32_t wParam = 0;
  int32_t lParam = 0;
  int32_t x = 0;
  int32_t y = 0;
  double time = 0;   // platform date-time of the event
  std::string text;  // at most 255 characters
};

constexpr int32_t kGlobalCommandByNumber = 5;
constexpr int32_t kGlobalCommandByName = 10;

struct GlobalCommand {
  int32_t x = 0;  // a position in the main view that goes with the command
  int32_t y = 0;
  int32_t kind = kGlobalCommandByNumber;
  int32_t number = 0;  // index into the Global word table
  std::string text;    // the argument list; for kind 10 the command word first
  // A running program's own GLOBAL statement, which a failed compile or program run stops.
  // Never queued.
  bool fromStatement = false;
};

// The record layouts in the queues (texts as a length byte and 255 characters).
void PackInputEvent(const InputEvent& e, uint8_t* record);
InputEvent UnpackInputEvent(const uint8_t* record);
void PackGlobalCommand(const GlobalCommand& c, uint8_t* record);
GlobalCommand UnpackGlobalCommand(const uint8_t* record);

bool PutInputEvent(HardTail& q, const InputEvent& e);
bool GetInputEvent(HardTail& q, InputEvent& e);
bool PutGlobalCommand(HardTail& q, const GlobalCommand& c);
bool GetGlobalCommand(HardTail& q, GlobalCommand& c);

// ---- The global queues ----

constexpr int32_t kInputQueueCapacity = 100;
constexpr int32_t kAuxiliaryQueueCapacity = 5;
constexpr int32_t kAuxiliaryRecordSize = 256;
constexpr int32_t kGlobalCommandQueueCapacity = 50;

extern std::unique_ptr<HardTail> InputQueue;
extern std::unique_ptr<HardTail> AuxiliaryQueue;
extern std::unique_ptr<HardTail> GlobalCommandQueue;

void CreateEventQueues();
void FreeEventQueues();

// Puts {x, y, 5, number, text} into GlobalCommandQueue; false when it was full (or does
// not exist) and the command was dropped.
bool QueueGlobalCommand(int32_t x, int32_t y, int32_t number, std::string_view text);
// A by-name command becomes by-number: number := the Global word of its first word (0
// when it is none), text := the rest.
void ResolveGlobalCommand(GlobalCommand& command);

// ---- Keyboard and mouse state ----

extern uint8_t CtrlDown;
extern uint8_t ChatTyping;     // the user is typing a chat line in the main view
extern uint8_t ChatConnected;  // the communicator is connected to its server
extern std::string ChatLine;
extern uint8_t LeftButtonState;  // 0 up, 1 down
extern uint8_t RightButtonState;
extern uint8_t MiddleButtonState;

// Whether the application's main form is the active window; set by the main window.
// While unset the main window counts as not active.
extern std::function<bool()> MainWindowActiveHook;

// The global command that carries the main view's actions; its first argument is the
// action word.
constexpr int32_t kSceneGlobalCommand = 6;

// Takes the oldest input event, if any, and routes it.
void ProcessInputEvent();
// Mouse buttons, then keys; the monitor shows the event when it is visible.
void RouteInputEvent(const InputEvent& e);
void KeyToGlobalCommand(const InputEvent& e);

// ---- Event monitor ----

// The line the monitor shows for an event.
std::string EventLine(const InputEvent& e);

struct EventMonitorTexts {
  std::string label1;  // the input queue's status
  std::string label2;  // the event
  std::string label3;  // cleared
  std::string label4;  // left, right and middle button
  std::string label5;
  std::string label6;
};
EventMonitorTexts MakeEventMonitorTexts(const InputEvent& e);

// The monitor window as the routing sees it; the window layer implements it.
class EventMonitorView {
 public:
  virtual ~EventMonitorView() = default;
  virtual bool MonitorVisible() const = 0;
  // Shows the texts and brings the window to the front.
  virtual void ShowEventTexts(const EventMonitorTexts& texts) = 0;
  virtual HardTailBar* MonitorFillBar() = 0;
};

// Makes the (hidden) monitor window; set by the window layer. Without it there is no
// monitor and the input queue has no fill bar.
extern std::function<std::unique_ptr<EventMonitorView>()> EventMonitorFactory;
extern std::unique_ptr<EventMonitorView> EventMonitor;

// Creates the monitor (hidden, once) and the queues; the monitor's bar becomes the input
// queue's fill bar.
void CreateEventMonitor();
// Frees the queues, then the monitor.
void FreeEventMonitor();

}  // namespace kv
