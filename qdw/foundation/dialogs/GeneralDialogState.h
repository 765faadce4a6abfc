#pragma once
// The state of the general dialog (information box, questions, text and number entry)
// that callers set before a question and read after it, and the rules of its answers.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/checks/MacroEvents.h"

namespace qdw {

// 0 none, 1 OK or Yes, 2 Cancel, 3 No.
extern int32_t GeneralDialogAnswer;
// Armed when a dialog is made; its first paint starts the replay of its events.
extern uint8_t GeneralDialogFirstPaint;
// Screen top for a Yes/No/Cancel question, used when greater than 0 (the grid sets it).
extern int32_t PreferredDialogTop;
// Help topic of the next question; empty disables its Help button.
extern std::string CurrentHelpTopic;

// Codes of the general dialog's events (source 31, mode 3).
constexpr int32_t kDialogEventMode = 3;
constexpr int32_t kDialogEventOk = 1001;
constexpr int32_t kDialogEventCancel = 1002;
constexpr int32_t kDialogEventNo = 1018;

// A replayed event: sets the answer and gives true when the dialog is to close.
bool ApplyGeneralDialogEvent(const UserEvent& e);

// The number typed into the entry: blanks skipped, reading ends at the first character
// that cannot continue the number, nothing readable gives 0.
int32_t ReadNumberEntry(std::string_view text);
// Above the maximum gives the maximum, then below the minimum the minimum.
int32_t LimitNumberEntry(int32_t value, int32_t minimum, int32_t maximum);

// A prompt beginning "p#" asks for a hidden entry; the mark is removed from the prompt.
bool TakePasswordMark(std::string& prompt);

}  // namespace qdw
