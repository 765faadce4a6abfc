/*
 * Runs one line by trying the part before its first comma in a fixed order: an existing file runs
 * as a script, a global command word is queued, and anything else names a global variable that
 * takes the rest as its value. Failures are left in the current error, which callers have to
 * check. The time spent on whichever way was taken ends up in CommandLineTimeText.
 */
#include "kv/language/scripts/CommandLine.h"

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "platform/Paths.h"

namespace kv {

std::string CommandLineTimeText;

namespace {

constexpr int kEmptyCommandText = 162;
constexpr int32_t kMsPerDay = 86400000;

bool ErrorsClear() {
  return CurrentError.flag == 0 && !InternalError.flag && (!ErrorTextStack || ErrorTextStack->count == 0);
}

void RunCommandLine(const std::string& trimmed, bool& ok, std::string& result) {
  std::string line = trimmed;
  StripTextParentheses(line);
  // Only the first comma splits: "X, 1, 2" gives the head "X" and the tail "1, 2". Without a comma
  // the whole line is the head.
  const size_t comma = line.find(',');
  std::string head = TrimText(std::string_view(line).substr(0, comma));
  const std::string tail = comma == std::string::npos ? std::string() : TrimText(std::string_view(line).substr(comma + 1));
  while (head.size() >= 2 && head.front() == '\'' && head.back() == '\'') head = head.substr(1, head.size() - 2);

  // The file test comes first, so a file wins over a command word or variable of the same name.
  if (!head.empty() && platform::FileExists(head)) {
    RunScript(head, tail, ok, result);
    return;
  }
  int kind = 0, index = 0;
  if (ClassifyCommandWord(head, kind, index) && kind == kGlobalWords) {
    // A dropped command must not pass for a queued one.
    if (!QueueGlobalCommand(0, 0, index, tail)) SetCurrentErrorNumberText(134, head);
    return;
  }
  // SetGlobalFromText reports most failures itself. Error 38 is added only when it failed
  // silently, so that it does not cover a more exact error.
  if (!SetGlobalFromText(head, tail) && ErrorsClear()) SetCurrentErrorNumberText(38, head);
}

}  // namespace

void ExecCommandLine(std::string_view line, bool& ok, std::string& result) {
  const int32_t start = GetTimeOfDayMs();
  const std::string trimmed = TrimText(line);
  if (trimmed.empty()) {
    std::string text = InterfaceText(kEmptyCommandText);
    if (text.empty()) text = GetSystemMessage(kEmptyCommandText);
    SetCurrentError(text);
  } else {
    RunCommandLine(trimmed, ok, result);
  }
  // RunScript has put ScriptRunning back by now, so it is set here only when a script that is
  // still running issued this line.
  if (ScriptRunning && StatusTextHook) StatusTextHook("");
  int64_t elapsed = static_cast<int64_t>(GetTimeOfDayMs()) - start;
  // The clock restarts at midnight: from 86399000 to 500 the difference is -86398500, and adding a
  // day gives 1500 ms.
  if (elapsed < 0) elapsed += kMsPerDay;  // past midnight
  CommandLineTimeText = FormatMilliseconds(elapsed);
}

bool SetGlobalFromText(std::string_view name, std::string_view valueText) {
  const int32_t n = FindVarIndex(Globals, name);
  std::string value = TrimText(valueText);
  TypedValue v;
  double number = 0.0;
  if (ReadDecimalReal(value, number)) {
    SetValueNumber(v, number);
  } else if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
    // Only a pair of apostrophes is cut off here; double quotes stay in the value. The size test
    // keeps a single apostrophe from counting as a pair.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') value = value.substr(1, value.size() - 2);
    SetValueText(v, value);
  }

  if (n > 0) {
    const KvVarEntry& e = Globals.entries[static_cast<size_t>(n - 1)];
    // An existing variable keeps its kind: a text for a number variable is refused and the old
    // value stays.
    if (v.kind != e.value.kind) {
      SetCurrentErrorNumberText(62, name);
      return false;
    }
    // A true result from SetVarValue means that the value was not set.
    if (SetVarValue(Globals, n, ValueText(v), v.number)) {
      SetCurrentErrorNumberText(96, name);
      return false;
    }
    return true;
  }
  // A new name without a readable value fails without an error, which lets the caller choose the
  // message.
  if (v.kind == kValueNone) return false;
  const std::string upper = TextToUpper(TrimText(name));
  std::string errorText;
  if (CheckNewVarName(upper, &Globals, errorText)) {
    AddVariable(Globals, upper, v);
  } else {
    SetCurrentErrorNumberText(96, name);
  }
  // An error that was pending before the call also makes this false, even if the variable was
  // added.
  return ErrorsClear();
}

}  // namespace kv
