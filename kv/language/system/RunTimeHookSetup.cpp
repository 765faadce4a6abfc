/*
 * Fills the hook slots through which other code reaches variables, dialogs, bases, scripts and the
 * run machine. Some slots get working procedures; others get local ones that report a missing
 * feature as the current error or quietly do nothing, so a call through them still meets a
 * procedure. Slots are plain assignments, so where two steps write the same one, the later step
 * wins.
 */
#include "kv/language/system/RunTimeHookSetup.h"

#include <string>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/builtins/BaseBuiltins.h"
#include "kv/language/dialogs/DialogBuiltins.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/TextExpression.h"
#include "kv/language/scripts/ProgramCashObj.h"

namespace kv {

namespace {

// Builds texts such as "running programs is not available X". An empty name adds no trailing
// blank.
void ReportNotAvailable(std::string_view what, std::string_view name) {
  std::string text(what);
  text += " is not available";
  if (!name.empty()) {
    text += ' ';
    text += name;
  }
  SetCurrentError(text);
}


void RunNoProgram(TProg*, std::string_view name, std::string_view, int32_t& resultKind,
                  std::string& resultText) {
  // The results are emptied before the error is set, so the caller does not take values from an
  // earlier run for this one's.
  resultKind = 0;
  resultText.clear();
  ReportNotAvailable("running programs", name);
}

void RunNoProgramFile(std::string_view fileName, std::string_view, std::string& resultText,
                      int32_t& resultKind) {
  resultKind = 0;
  resultText.clear();
  ReportNotAvailable("running programs", fileName);
}

void NoAboutBox(std::string_view) {}
bool NoCollectionPicture(int32_t, PixCollObj*, QImage&) { return false; }

// Only accepted is written; the text and the two numbers keep what the caller had in them.
void NoPictureSelector(bool& accepted, std::string&, int32_t&, int32_t&) { accepted = false; }
// Serves two slots, sub-programs and library routines, and leaves the lines and the result element
// untouched: the error is the only sign of failure.
void NoRoutine(int32_t, RunElLine&, RunElLine&, RunElType&) { ReportNotAvailable("calling routines", ""); }

void NoLibraryRoutine(int32_t, int32_t, std::string_view, std::string& result) {
  result.clear();
  ReportNotAvailable("library routines", "");
}

void NoBreakpoint(TProg*, int32_t) {}

}  // namespace

void SetRunTimeHooks() {
  FindVarValueHook = FindVarValue;
  FindGlobalValueHook = FindGlobalValue;
  RunProgramHook = RunNoProgram;
  RunProgramFileHook = RunNoProgramFile;
  AboutBoxHook = NoAboutBox;
  CollectionPictureHook = NoCollectionPicture;
  InstallDialogForms();
  InstallBaseBuiltins();
  InstallDialogBuiltins();
  SelectPictureHook = NoPictureSelector;
  DropCacheHook = DropCachedPrograms;
  BuiltinLookupHook = LookupCurrentFunction;
  CallSubProgramHook = NoRoutine;
  CallLibraryRoutineHook = NoRoutine;
  RunLibraryRoutineHook = NoLibraryRoutine;
  SetBreakpointHook = NoBreakpoint;
  WordLookupHook = FindTableWord;
  CurrentBaseCellHook = CurrentBaseCell;
  // Comes after the single assignments, so a slot that it also sets keeps the run machine's
  // procedure. Moving it up would let the procedures above replace it.
  SetRunMachineHooks();
  // Until the program cache exists, its creation cannot give these their procedures.
  SetNotificationHooks();
}

}  // namespace kv
