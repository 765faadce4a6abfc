#pragma once
// The error list: what the error-list window shows of the error stack, of any list of
// texts and of a list the user is asked to agree to, and the answer to a network peer
// in place of the window while a peer's command is carried out. The window itself lives
// in the windows library, which installs its view here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

// Table window state read here: set while a command from a network peer runs.
extern uint8_t RemoteRequestFlag;
extern std::string RequestingPeer;
// 2 allows editing; any other value locks the tables against it.
extern int32_t EditLockMode;
// 1 after a click on the agree button of ShowAgreeWindow.
extern int32_t AgreeFlag;

struct ErrorListContent {
  std::string title;
  std::string heading;
  std::string closeCaption;
  std::string agreeCaption;
  bool agreeButton = false;
  std::string memoryLabel;   // kept for the hidden memory label
  std::vector<std::string> lines;
};

// The window road. Unset (no display), a list goes to standard error.
class ErrorListView {
 public:
  virtual ~ErrorListView() = default;
  // Shows the content modally and returns when the user has closed the window.
  virtual void RunModal(const ErrorListContent& content) = 0;
  // New content for the window that is shown at the moment.
  virtual void Refill(const ErrorListContent& content) = 0;
};
extern ErrorListView* ErrorListWindows;

// The one error-list window while it exists (filled, or filled and shown); else null.
extern std::unique_ptr<ErrorListContent> OpenErrorList;

// Shows the stack's errors, newest first, and clears the error state; while a peer's
// command runs, sends the newest error to the peer instead.
void ShowErrorList(HardStack& stack);
// Fills the window (created when none exists) from the stack without showing it.
void FillErrorWindow(HardStack& stack);
void ShowPreparedErrorWindow();
// Texts of 256-byte items, oldest first; the stack is left as it is.
void ShowTextListWindow(const HardStack& stack, const std::string& heading, const std::string& title);
// 1 when the user clicked the agree button, else 0.
int32_t ShowAgreeWindow(const std::string& title, const std::string& heading, const HardStack& stack);

bool IsEditAllowed();
// False with message 86 shown when the tables are locked against editing.
bool RequireEditUnlocked();

}  // namespace qdw
