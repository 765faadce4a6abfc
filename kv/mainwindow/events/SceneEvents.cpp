// Events for the user's programs. A handler runs as a far request does: its errors are
// kept as the last-error text instead of opening a window in the middle of a frame or a
// mouse press, and nothing it does raises events of its own.
#include "kv/mainwindow/events/SceneEvents.h"

#include <algorithm>
#include <cstring>

#include "kv/communicator/ChatClient.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

namespace {
// 4 bytes of code, 1 byte of length and 255 bytes of text.
constexpr size_t kBindingSize = 260;

// Lays out one binding: the code in bytes 0..3, the length in byte 4, the text from byte 5. The
// text is padded with blanks, so whoever reads it back has to trim it; what goes beyond 255 bytes
// is cut.
std::string BindingRecord(int32_t code, std::string_view text) {
  std::string r(kBindingSize, '\0');
  std::memcpy(r.data(), &code, 4);
  const std::string padded = PadText(CutText(text), ' ', 255, kSideRight);
  r[4] = static_cast<char>(std::min<size_t>(padded.size(), 255));
  std::memcpy(r.data() + 5, padded.data(), std::min<size_t>(padded.size(), 255));
  return r;
}

// Gives the 0-based place of the code's record, or -1 when there is none or no stack. The code is
// copied out with memcpy because the item is raw bytes with no promised alignment.
int32_t FindBinding(int32_t code) {
  if (!NetHandlerStack) return -1;
  for (int32_t i = 0; i < NetHandlerStack->count; ++i) {
    int32_t c = 0;
    std::memcpy(&c, GetHardStackItemPtr(*NetHandlerStack, i), 4);
    if (c == code) return i;
  }
  return -1;
}
}  // namespace

// Keeps at most one record per code. With `replace` a text overwrites the old binding and a blank
// text deletes it; without `replace` an existing binding stays untouched.
void BindEventCommand(int32_t code, std::string_view text, bool replace) {
  if (!NetHandlerStack) return;
  const int32_t at = FindBinding(code);
  const bool blank = TrimText(text).empty();
  if (at >= 0) {
    if (!replace) return;
    if (blank) return DeleteHardStackItem(*NetHandlerStack, at);
    const std::string r = BindingRecord(code, text);
    std::memcpy(GetHardStackItemPtr(*NetHandlerStack, at), r.data(), kBindingSize);
    return;
  }
  // Only a replacing call ignores a blank text here. A call without `replace` stores it, and that
  // record then holds the code's place, though NetEventBound treats it as unbound.
  if (replace && blank) return;
  // A full stack refuses the new binding without an error.
  if (NetHandlerStack->count >= NetHandlerStack->capacity) return;
  const std::string r = BindingRecord(code, text);
  PushHardStack(*NetHandlerStack, r.data());
}

std::string EventCommandText(int32_t code) {
  const int32_t at = FindBinding(code);
  if (at < 0) return {};
  const uint8_t* p = GetHardStackItemPtr(*NetHandlerStack, at);
  // The length byte is read as unsigned, so lengths above 127 come out right. The padding is still
  // there.
  return std::string(reinterpret_cast<const char*>(p + 5), p[4]);
}

uint8_t DeliveringNetEvent = 0;

bool NetEventBound(int32_t code) { return !DeliveringNetEvent && !TrimText(EventCommandText(code)).empty(); }

// True means the handler was run, not that it succeeded. After a failure the answer is empty and
// LastErrorText is not, which is how callers tell the two apart.
bool DeliverNetEvent(int32_t code, std::string_view nick, std::string_view text, std::string& answer) {
  answer.clear();
  if (!NetEventBound(code) || ProgramClosing) return false;
  // An error already pending would be taken for the handler's.
  if (CurrentError.flag || HasPendingError()) return false;
  const std::string handler = TrimText(EventCommandText(code));
  // Holds the delivery state for the length of the call and undoes it on every way out. `quiet`
  // gets the old QuietErrors before the constructor's body overwrites it. The delivery flag can
  // simply go back to 0, because NetEventBound has already refused a nested delivery.
  struct Far {
    uint8_t quiet = QuietErrors;
    Far() {
      DeliveringNetEvent = 1;
      QuietErrors = 1;
      LastErrorText.clear();
    }
    ~Far() {
      DeliveringNetEvent = 0;
      QuietErrors = quiet;
    }
  } far;
  std::string program, params;
  SplitStartProgram(handler, program, params);
  // The program gets the event's own argument; parameters written in the binding are split off the
  // name and not passed on.
  if (!CompileAndRunProgram(program, communicator::NetEventArgument(code, nick, text), answer)) {
    answer.clear();
    LastErrorText.clear();
    FlushCurrentError();
    ShowCollectedErrors();  // quiet: only the last-error text keeps it
    if (LastErrorText.empty()) LastErrorText = "error";
  }
  return true;
}

void AnnounceSubCommand(int32_t code, std::string_view text) {
  std::string answer;
  DeliverNetEvent(code, "*", text, answer);
}

// No event is raised while a global command is running. The text is the world point followed by
// "R", or by "L", the number of the object hit (0 for none) and its title.
bool ReportChartMouse(int32_t code, int32_t screenX, int32_t screenY) {
  if (GlobalCommandNesting != 0 || !NetEventBound(code)) return false;
  IPoint p;
  MapScreenToWorld({screenX, screenY}, p);
  std::string text = RealToText(p.x) + " " + RealToText(p.y);
  if (code == 20010) {
    std::string title;
    const int32_t n = ObjectSet ? HitTestObjects(screenX, screenY, "", title) : 0;
    text += " L " + std::to_string(n) + " " + title;
  } else {
    text += " R";
  }
  std::string answer;
  if (!DeliverNetEvent(code, ".", text, answer)) return false;
  // LastErrorText was cleared at the start of the delivery, so a text in it now comes from this
  // handler. An empty answer also takes the click.
  return TrimText(answer) != "0" || !LastErrorText.empty();
}

// For position 4, code 20001 sends "M 4" followed by the object's X and Y, while 20012..20015 send
// just "4". Any other code is refused.
bool ReportObjectEvent(int32_t code, int32_t position) {
  std::string text = std::to_string(position);
  if (code == 20001) {
    const TKvObject* o = ObjectSet ? ObjectSet->At(position) : nullptr;
    if (!o) return false;
    text = "M " + text + " " + std::to_string(o->X) + " " + std::to_string(o->Y);
  } else if (code < 20012 || code > 20015) {
    return false;
  }
  std::string answer;
  return DeliverNetEvent(code, ".", text, answer);
}

}  // namespace kv
