/*
 * Turns a stack of error texts into one list and shows it in a window, on standard error when no
 * view is installed, or answers a network peer with a single error. Filling and showing are
 * separate steps that meet in OpenErrorList: a filling function creates the content, and
 * RunOpenList shows it and then releases it. New errors may replace the content of an existing
 * list, while text lists and agree questions give way to it.
 */
#include "qdw/foundation/dialogs/ErrorList.h"

#include <cstdio>

#include "platform/ConsoleText.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

uint8_t RemoteRequestFlag = 0;
std::string RequestingPeer;
int32_t EditLockMode = 2;
int32_t AgreeFlag = 0;
ErrorListView* ErrorListWindows = nullptr;
std::unique_ptr<ErrorListContent> OpenErrorList;

namespace {

// True from just before RunModal until it returns, so errors raised meanwhile refill the visible
// window instead of opening another.
bool errorListShown = false;

std::string MemoryLabel() { return LanguageSays("m:", "п:") + NumberToText(CountedMemBytes()); }

// Shows the open list modally and releases it; a list that is already on screen is
// not shown a second time.
void RunOpenList() {
  if (!OpenErrorList || errorListShown) return;
  errorListShown = true;
  if (ErrorListWindows) {
    ErrorListWindows->RunModal(*OpenErrorList);
  } else {
    platform::WriteErrorLine(OpenErrorList->heading);
    for (const auto& line : OpenErrorList->lines) platform::WriteErrorLine("  " + line);
  }
  errorListShown = false;
  // RunModal works on a reference to this content, so it is released only afterwards. A list left
  // here would make ShowTextListWindow and ShowAgreeWindow return at once.
  OpenErrorList.reset();
}

ErrorListContent& CreateOpenList() {
  if (!OpenErrorList) OpenErrorList = std::make_unique<ErrorListContent>();
  return *OpenErrorList;
}

void AnswerPeer(HardStack& stack) {
  // The newest stack text comes first, then the pending text for an empty stack. If that yields
  // nothing, the recorded I/O number serves, so 5 is sent as "farerror 5".
  std::string answer = stack.count > 0 ? HardStackPopText(stack) : PendingErrorText;
  if (answer.empty() && RecordedIoError != 0) answer = std::to_string(RecordedIoError);
  // Only the newest error reaches the peer; the older ones are dropped.
  HardStackClear(stack);
  RecordedIoError = 0;
  PendingErrorText.clear();
  if (Hooks().PeerSendHook) Hooks().PeerSendHook(RequestingPeer, ShortText("farerror " + ShortText(answer)));
}

}  // namespace

void FillErrorWindow(HardStack& stack) {
  ErrorListContent& c = CreateOpenList();
  // The content may come from an earlier fill or be on screen now, so old lines and the agree
  // button are taken away first.
  c.lines.clear();
  c.heading = CaptionText(233);
  c.title = CaptionText(234);
  c.closeCaption = CaptionText(188);
  c.agreeButton = false;
  RecordedIoError = 0;
  // Noted before the loop drains the stack; tested afterwards, the pending text would be added
  // every time.
  const bool wasEmpty = stack.count == 0;
  while (stack.count > 0) {
    std::string t = HardStackPopText(stack);
    // "n##text": the number is for programs, the user reads the text.
    const size_t mark = t.find("##");
    // Cuts through the first mark, so "86##Locked" is listed as "Locked".
    if (mark != std::string::npos) t.erase(0, mark + 2);
    c.lines.push_back(std::move(t));
  }
  if (wasEmpty && !PendingErrorText.empty()) c.lines.push_back(PendingErrorText);
  PendingErrorText.clear();
  if (errorListShown && ErrorListWindows) ErrorListWindows->Refill(c);
}

void ShowPreparedErrorWindow() {
  if (!errorListShown) RunOpenList();
}

void ShowErrorList(HardStack& stack) {
  if (RemoteRequestFlag) {
    AnswerPeer(stack);
    return;
  }
  FillErrorWindow(stack);
  OpenErrorList->memoryLabel = MemoryLabel();
  RunOpenList();
}

void ShowTextListWindow(const HardStack& stack, const std::string& heading, const std::string& title) {
  // A list that is filled but not yet shown also blocks this one, so prepared errors are not
  // overwritten.
  if (OpenErrorList) return;
  ErrorListContent& c = CreateOpenList();
  c.heading = heading;
  c.title = title;
  c.closeCaption = CaptionText(188);
  c.memoryLabel = MemoryLabel();
  for (int i = 0; i < stack.count; ++i) c.lines.push_back(HardStackTextAt(stack, i));
  RunOpenList();
}

int32_t ShowAgreeWindow(const std::string& title, const std::string& heading, const HardStack& stack) {
  // Cleared before the early return, so an answer to an earlier question cannot be taken for this
  // one.
  AgreeFlag = 0;
  if (OpenErrorList) return 0;
  ErrorListContent& c = CreateOpenList();
  c.title = title;
  c.heading = heading;
  c.closeCaption = CaptionText(199);
  c.agreeCaption = CaptionText(197);
  c.agreeButton = true;
  for (int i = 0; i < stack.count; ++i) c.lines.push_back(HardStackTextAt(stack, i));
  RunOpenList();
  return AgreeFlag;
}

bool IsEditAllowed() { return EditLockMode == 2; }

bool RequireEditUnlocked() {
  if (IsEditAllowed()) return true;
  ReportErrorNumber(86);
  // Without an error stack there is no list to show, but editing is still refused.
  if (ErrorStack) ShowErrorList(*ErrorStack);
  return false;
}

}  // namespace qdw
