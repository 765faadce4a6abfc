// Events for the user's programs. A handler runs as a far request does: its errors are
// kept as the last-error text instead of opening a window in the middle of a frame or a
// mouse press, and nothing it does raises events of its own.
#include "kv/mainwindow/events/SceneEvents.h"

#include "kv/communicator/ChatClient.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

uint8_t DeliveringNetEvent = 0;

bool NetEventBound(int32_t code) { return !DeliveringNetEvent && !TrimText(EventCommandText(code)).empty(); }

bool DeliverNetEvent(int32_t code, std::string_view nick, std::string_view text, std::string& answer) {
  answer.clear();
  if (!NetEventBound(code) || ProgramClosing) return false;
  // An error already pending would be taken for the handler's.
  if (CurrentError.flag || HasPendingError()) return false;
  const std::string handler = TrimText(EventCommandText(code));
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
  return TrimText(answer) != "0" || !LastErrorText.empty();
}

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
