#pragma once
// The error list: the collected errors in one window, after which the error stack is
// empty. Without a screen (the offscreen platform) the texts go to the standard error
// stream instead, so a headless run never waits for a click. Tests set the sink.
#include <string>
#include <vector>

namespace qdw {

extern void (*ErrorListSink)(const std::vector<std::string>& errors);

void ShowErrorList();
void ShowErrorTexts(const std::vector<std::string>& errors);
void ShowInfoDialog(const std::string& caption, const std::string& text);
bool AskOkCancel(const std::string& caption, const std::string& text);

}  // namespace qdw
