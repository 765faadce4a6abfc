#include "qdw/foundation/language/RunError.h"

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

uint8_t RunErrorFlag = 0;
std::string RunErrorText;
uint8_t ProgramRunning = 0;
std::string CurrentProgramName;
std::string CurrentLineLabel;
const std::string* RunningLineLabel = nullptr;

namespace {
std::string suspendedText;
bool suspended = false;
// A command the user stopped fails for that reason; a failure the stop caused further on
// (a walk cut short, a rebuild not committed) does not replace it.
bool stoppedByUser = false;
}  // namespace

std::string ProgramPlaceText(std::string_view program, std::string_view label) {
  std::string t = !program.empty() && (program[0] == '/' || program[0] == '\\') ? "" : "/";
  t += program;
  t += '(';
  t += label;
  t += ')';
  return t;
}

void SetRunError(std::string_view text) {
  if (RunErrorFlag && stoppedByUser) return;
  stoppedByUser = false;
  std::string t(text);
  if (ProgramRunning) t += ProgramPlaceText(CurrentProgramName, LineLabel());
  RunErrorFlag = 1;
  RunErrorText = ShortText(t);
  RecordedIoError = 0;
}

void SetRunErrorWithText(int n, std::string_view text) { SetRunError(MessageWithText(n, text)); }

void SetRunErrorNumber(int n) { SetRunError(ReadMessageText(n)); }

void SetRunWriteError(std::string_view fileName, int io) { SetRunError(WriteErrorText(fileName, io) + ' '); }

namespace {

// True when one of the error's words (quotes and brackets aside) is the text, or the
// text as a table's file: a message names its file once.
bool NamesAlready(std::string_view error, std::string_view text) {
  const std::string want = UpcaseCyrText(TrimBlanks(text));
  if (want.empty()) return true;
  // A context of many words ("popup X.MNU") that names the error's file says it again.
  if (const size_t blank = want.rfind(' '); blank != std::string::npos)
    return want.find('.', blank) != std::string::npos && NamesAlready(error, want.substr(blank + 1));
  const std::string wantTable = UpcaseCyrText(AddBsfExtension(want));
  // A failure of a table's format names the table already.
  const std::string wantFormat = UpcaseCyrText(MakeFmtName(wantTable));
  size_t i = 0;
  while (i < error.size()) {
    while (i < error.size() && error[i] == ' ') ++i;
    size_t j = i;
    while (j < error.size() && error[j] != ' ') ++j;
    std::string_view word = error.substr(i, j - i);
    while (!word.empty() && std::string_view("\"'(,:").find(word.front()) != std::string_view::npos) word.remove_prefix(1);
    while (!word.empty() && std::string_view("\"'),:").find(word.back()) != std::string_view::npos) word.remove_suffix(1);
    const std::string upper = UpcaseCyrText(word);
    if (!upper.empty() && (upper == want || upper == wantTable || upper == wantFormat)) return true;
    i = j;
  }
  return false;
}

}  // namespace

void MoveErrorsToRunError(std::string_view text) {
  if (!ErrorStack) return;
  while (ErrorStack->count > 0) {
    const std::string error = HardStackTextAt(*ErrorStack, ErrorStack->count - 1);
    HardStackDelete(*ErrorStack, ErrorStack->count - 1);
    std::string t = error;
    if (!NamesAlready(error, text)) {
      t += ' ';
      t += text;
    }
    SetRunError(t);
  }
}

void SetStoppedRunError() {
  constexpr int kStoppedByUser = 247;
  SetRunErrorNumber(kStoppedByUser);
  stoppedByUser = true;
}

bool IsStoppedRunError() { return RunErrorFlag && stoppedByUser; }

void ClearRunError() {
  stoppedByUser = false;
  RunErrorFlag = 0;
  RunErrorText.clear();
}

void ReportRunError() {
  if (!RunErrorFlag) return;
  ReportErrorText(RunErrorText);
  ClearRunError();
}

void SuspendRunError() {
  if (!RunErrorFlag) return;
  suspendedText = RunErrorText;
  suspended = true;
  ClearRunError();
  RecordedIoError = 0;
}

void ResumeRunError() {
  // Without an earlier suspension there is nothing to bring back; setting the flag
  // here would stop the machine with an empty error.
  if (!suspended) return;
  RunErrorText = suspendedText;
  RunErrorFlag = 1;
  suspended = false;
  suspendedText.clear();
}

}  // namespace qdw
