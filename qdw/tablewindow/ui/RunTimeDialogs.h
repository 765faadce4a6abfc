#pragma once
// The two windows that programs build for their users: the run-time menu (up to seven
// buttons read from the current table) and the input dialog (up to eight labelled fields).
#include <cstdint>
#include <string>

namespace qdw {

// The number of the button pressed (1 to 7), 0 for Cancel; also left in `chosen`.
int32_t RunRuntimeMenu(int32_t& chosen);
// result 1 OK, 2 Cancel; on OK the first min(count, 8) values take the edited texts.
void RunInputDialog(const std::string& caption, const std::string& title, const std::string& help, double& result,
                    int32_t count, std::string* labels, std::string* values);

}  // namespace qdw

namespace qdw {

// A message window that does not wait; a second call replaces its caption and text.
void ShowMessageForm(const std::string& caption, const std::string& text);
// Closes it when it is shown.
void CloseMessageForm();
bool IsMessageFormShown();

}  // namespace qdw
