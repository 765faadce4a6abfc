#pragma once
// The global commands: the main program's own verbs, numbered 1 to 30, run at once or from
// the global-command queue. The dispatcher has no display; what a command needs of the
// window (menus, dialogs, the view, closing) it asks of the window's action table
// (WindowActions.h), and a command whose window part is not in the program says so plainly.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct GlobalCommand;

// Command 16 keeps the result of its dialog form in LastDialogResult (DialogForms.h).

void ExecGlobalCommand(const GlobalCommand& command);
// "is not available in this program" as the configuration's texts say it, for a command
// whose window part the program lacks.
std::string NotAvailableText();
// The oldest queued command; one queued by name runs in quiet mode.
void RunNextGlobalCommand();
// A menu item's command text: a global word and its arguments.
void ExecCommandText(std::string_view text);
// A button's command: queued, never run at once. False when it named no global word
// (the error is then pending).
bool QueueButtonCommand(std::string_view text, int32_t x, int32_t y);
// What a finished drag of the selection queues: one "MOVEREL" per selected object and a
// repaint; nothing when the move is 0.
void QueueSelectionMove(int32_t dx, int32_t dy, int32_t x, int32_t y);

// Command 18 waits this long for QdW's answer.
constexpr int32_t kDdeReplyWaitMs = 3000;
constexpr const char* kNoAnswerFromQdW = "there was no answer from qd";
// In front of what QdW answered in place of "OK": its error, or a value it was asked for.
constexpr const char* kQdWAnswered = "qd answered: ";

// The object popups of the main chart ("KVLBEDITMENU1", "KVLBEDITMENU2", "KVLBNEWMENU"):
// the top-level items (0-based, separators counted) to enable or disable for the
// selection and the clipboard as they are; nothing for any other menu file.
struct PopupItemState {
  int32_t position;
  bool enabled;
};
std::vector<PopupItemState> ObjectPopupMenuAdjustments(std::string_view fileName, int32_t itemCount);

// A packed base is a cabinet with this set identifier.
constexpr int32_t kPackedBaseSetId = 23;
constexpr const char* kPackedBaseWorkConfiguration = "KVWORK_.CFG";
// Unpacks a packed base into the current folder once `confirm` agrees, and names the
// configuration to open then: the base's own name with CFG, else KVWORK_.CFG, else none.
// `valid` is false when the file is no packed base (nothing is asked or unpacked).
std::string UnpackBase(std::string_view file, const std::function<bool()>& confirm, bool& valid);

}  // namespace kv
