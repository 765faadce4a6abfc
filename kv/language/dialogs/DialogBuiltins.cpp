/*
 * Puts files, pictures, collections, colours, messages and whole dialogs before the user on behalf
 * of a running program. InstallDialogBuiltins enters the functions in the built-in table; each
 * then reads its arguments by number and leaves its answer in the result. Dialog hands a line to
 * LineExecutorHook and keeps the returned text in LastDialogResult.
 */
#include "kv/language/dialogs/DialogBuiltins.h"

#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

namespace {

using Args = RunElLine;
using Result = RunElType;

void FileDialog(Args& a, Result& r) {
  const int32_t k = ArgWhole(a, 2);
  ChooserProc hook = nullptr;
  // The last digit of the second argument picks the chooser, wrapped into 0..9 so that a negative
  // number works too: 23 and -7 both give 3. The hook still gets the whole number as its starting
  // value.
  switch (((k % 10) + 10) % 10) {
    case 1: hook = ChooseFileHook; break;
    case 2: hook = SelectPictureHook; break;
    case 3: hook = BrowseCollectionHook; break;
    case 4: hook = ChooseColorHook; break;
    default: break;
  }
  if (!hook) return;
  bool accepted = false;
  std::string name = ArgText(a, 1);
  int32_t value = k, second = 0;
  hook(accepted, name, value, second);
  if (!accepted) return;
  // The colour chooser's answer is no file name but a mark, "C", as programs have always got it.
  std::string text = hook == ChooseColorHook ? TextToUpper(name) : MakeWorkDirRelative(name);
  if (value > 0) text += " /" + std::to_string(value);
  SetResultText(r, text);
}

void ShowMessage(Args& a, Result& r) {
  std::string text = ArgText(a, 2);
  // After "@" comes either a quoted text, shown as written, or a variable's name, replaced by its
  // value; a name not found is itself shown, in upper case.
  if (!text.empty() && text[0] == '@') {
    std::string rest = TrimText(text.substr(1));
    if (rest.size() >= 2 && rest.front() == '\'' && rest.back() == '\'') {
      text = "@" + rest.substr(1, rest.size() - 2);
    } else {
      rest = TextToUpper(rest);
      TypedValue v;
      FindNamedVariable(rest, v);
      text = "@" + (v.kind == kValueText ? ValueText(v) : v.kind == kValueNumber ? RealToText(v.number) : rest);
    }
  }
  ShowMessageWindow(ArgText(a, 1), text);
  SetResultNumber(r, 1);
}

void Dialog(Args& a, Result& r) {
  SetResultNumber(r, 0);
  if (!LineExecutorHook) return;
  std::string line = TrimText(ArgText(a, 1));
  const std::string parameters = TrimText(ArgText(a, 2));
  if (!parameters.empty()) line += "(" + parameters + ")";
  // Without this check a misspelt file name would be taken for a word of the description language.
  if (DialogFileMissing(line)) return;
  bool ok = false;
  std::string result;
  LineExecutorHook(line, ok, result);
  if (CurrentError.flag || !ok) return;
  LastDialogResult = result;
  SetResultNumber(r, 1);
}

}  // namespace

void InstallDialogBuiltins() {
  SetBuiltinFunction(39, FileDialog);
  SetBuiltinFunction(63, ShowMessage);
  SetBuiltinFunction(64, Dialog);
}

}  // namespace kv
