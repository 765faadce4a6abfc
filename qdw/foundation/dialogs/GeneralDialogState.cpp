/*
 * Holds the general dialog's shared answer and settings, turns replayed events into answers, and
 * applies the rules for typed numbers and marked prompts.
 */
#include "qdw/foundation/dialogs/GeneralDialogState.h"

#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

int32_t GeneralDialogAnswer = 0;
uint8_t GeneralDialogFirstPaint = 0;
int32_t PreferredDialogTop = -1;
std::string CurrentHelpTopic;

bool ApplyGeneralDialogEvent(const UserEvent& e) {
  // An event of another source or mode, like an unknown code, leaves the answer unchanged.
  if (e.source != kEventGeneralDialog || e.mode != kDialogEventMode) return false;
  switch (e.code) {
    case kDialogEventOk: GeneralDialogAnswer = 1; return true;
    case kDialogEventCancel: GeneralDialogAnswer = 2; return true;
    case kDialogEventNo: GeneralDialogAnswer = 3; return true;
    default: return false;
  }
}

int32_t ReadNumberEntry(std::string_view text) {
  int32_t value = 0;
  ReadIntegerText(text, value);  // a failed reading keeps what came before the fault
  return value;
}

int32_t LimitNumberEntry(int32_t value, int32_t minimum, int32_t maximum) {
  // The minimum is applied last and wins when the limits cross: 5 with minimum 10 and maximum 3
  // gives 10.
  if (value > maximum) value = maximum;
  if (value < minimum) value = minimum;
  return value;
}

bool TakePasswordMark(std::string& prompt) {
  if (prompt.size() < 2 || !prompt.starts_with("p#")) return false;
  prompt.erase(0, 2);
  return true;
}

}  // namespace qdw
