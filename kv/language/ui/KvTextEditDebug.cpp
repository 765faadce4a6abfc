// Compiling, running and debugging from the text editor: the compiled state, run to the
// caret, steps and the stops of the run machine.
#include "kv/language/ui/KvTextEditForm.h"

#include <QEventLoop>
#include <QLabel>
#include <QStatusBar>
#include <algorithm>
#include <functional>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

std::string TKvEditForm1::CompiledName() const {
  const std::string base = !mainProgram_.empty() ? mainProgram_ : StripFileExtension(CurrentFile()->name);
  return ApplyFileExtension(base, "PCC", true);
}

void TKvEditForm1::DropCompiled() {
  // The program that runs stays alive until its run is back.
  if (running_ && loaded_) retired_.push_back(std::move(loaded_));
  loaded_.reset();
  for (auto& f : files_) f->debugMargin = 0;
}

bool TKvEditForm1::CompileEditorProgram() {
  TCFile& f = *CurrentFile();
  stb->clearMessage();
  // The answer to "Save it?" holds: Cancel (or a save that failed) compiles nothing, No
  // compiles the file as it is on disk.
  bool declined = false;
  if (!AskSaveEditorFile(f, &declined)) return false;
  // A new program is compiled from its file: with the naming dialog cancelled there is
  // none, and that is the user's choice, not an error.
  if (NeverSaved(f) && !declined) SaveEditorFileAs();
  if (NeverSaved(f)) return false;
  if (running_) {
    PushErrorText(ConfigurationSays("Program is running, you need to stop it first", "Програмата работи, първо я спрете"));
    return false;
  }
  f.debugLine = -1;
  DropCompiled();
  f.running = 0;
  const std::string compiled = CompiledName();
  const std::string source = ApplyFileExtension(compiled, "KVP", true);
  ClearFirstCompileError();
  // The margin marks and the stops need the line table.
  CompileProgramFileWithLines(source);
  RunState.stepInto = 0;
  compileMessage_ = CompileError.flag ? CompileError.text : std::string();
  ebox->tip.clear();
  if (!CompileError.flag) {
    f.text.changeCallback = [this](int32_t) {
      if (!loaded_) return;
      DropCompiled();
      PaintMargin();
    };
    loaded_ = std::make_unique<TProg>();
    ReadProgramFile(*loaded_, compiled);
    if (CompileError.flag) {
      compileMessage_ = CompileError.text;
      loaded_.reset();
    } else {
      // Only the text that was compiled is marked so; after No that is the file on disk.
      f.debugMargin = declined ? 0 : 1;
      panels[2]->setText(declined ? Said("Compiled %1 from the file on disk", "Компилиран е %1 от файла на диска")
                                        .arg(Q(compiled))
                                  : Said("Compiled %1", "Компилиран е %1").arg(Q(compiled)));
      PaintFile();
      return true;
    }
  }
  // Bring the error to its line, in its own file when it lies in another one, unless the
  // text shown there is not what was compiled.
  const std::string errorFile = MakeWorkDirRelative(FirstCompileErrorFile.empty() ? source : FirstCompileErrorFile);
  TCFile* target = ShowFileOf(errorFile);
  panels[2]->setText(Q(compileMessage_));
  stb->setToolTip(Q(compileMessage_));
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  if (!target->text.modified) GoToDebugLine(*target, FirstCompileErrorLine - 1);
  PaintFile();
  // The error list names the source and the line, as every road that compiles does.
  PushErrorText(FirstCompileErrorLine > 0 ? compileMessage_ + ProgramPlaceText(errorFile, FirstCompileErrorLine)
                                          : compileMessage_);
  ClearCompileError();
  return false;
}

TCFile* TKvEditForm1::ShowFileOf(const std::string& name) {
  if (const int32_t n = FindOpen(name)) {
    if (n != current_) SwitchEditorFile(n);
    return CurrentFile();
  }
  std::string found = MakeWorkDirRelative(name);
  if (platform::FileExists(found) || FindFileOnSearchPath(found, 1)) OpenEditorFile(found, true);
  return CurrentFile();
}

void TKvEditForm1::ShowLastRunError() {
  if (editorType_ != 1 || LastRunErrorFile.empty() || LastRunErrorLine <= 0) return;
  const int32_t n = FindOpen(LastRunErrorFile);
  if (n == 0) return;
  const std::string file = File(n).name;
  const int32_t line = LastRunErrorLine;
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  SwitchEditorFile(n);
  GoToDebugLine(File(n), line - 1);
  PaintFile();
  ShowMessageWindow(GetErrorMessage(33) + " /" + file + "/", "/#" + std::to_string(line));
}

void TKvEditForm1::GoToDebugLine(TCFile& f, int32_t line) {
  if (line < 0) return;
  f.debugLine = line;
  RecomputeView();
  if (!(line > f.topLine && line < f.bottomLine)) f.topLine = std::max(line - visibleLines_ / 2, 0);
  f.leftColumn = 0;
  f.caretLine = line;
}

void TKvEditForm1::RunEditorProgram() {
  TCFile& f = *CurrentFile();
  if (running_) return PushErrorText(ConfigurationSays("Program is already running", "Програмата вече работи"));
  if (f.fileType == 12) {
    runDialog_ = true;
    lastOpened_ = f.name;
    close();
    return;
  }
  f.debugLine = -1;
  if (!CompileEditorProgram()) return;
  f.running = 1;
  PaintFile();
  RunState.stepInto = 0;
  runToLine_ = -1;
  int32_t kind = 0;
  std::string result;
  running_ = true;
  if (RunProgramHook) RunProgramHook(loaded_.get(), CompiledName(), f.parameters, kind, result);
  running_ = false;
  retired_.clear();
  f.running = 0;
  // The error is brought to its line where the text shown is what ran.
  if (CurrentError.flag && !LastRunErrorFile.empty()) {
    TCFile* target = ShowFileOf(LastRunErrorFile);
    if (!target->text.modified) {
      target->debugMargin = 1;
      GoToDebugLine(*target, LastRunErrorLine - 1);
    }
  }
  // The editor has shown its own run's error; none is left for its next opening.
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  ClearCompileError();
  FlushCurrentError();
  PaintFile();
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
  }
}

void TKvEditForm1::RunToCaret() {
  TCFile& f = *CurrentFile();
  runToLine_ = f.caretLine;
  // The stop belongs to the program of the caret's file, the main program's or a library
  // it names.
  runToProgram_ = TextToUpper(StripFileExtension(GetFileBaseName(f.name)));
  if (debugRunning_) {
    SetBreakpointByName(runToProgram_, f.caretLine + 1);
  } else if (!f.debugMargin) {
    if (!CompileEditorProgram()) return;
  }
  // A program the main one does not load itself (a dialog form's code, a program run by
  // name) is compiled with its lines too, or the stop has no place in it.
  if (!debugRunning_ && loaded_ && TextToUpper(loaded_->name) != runToProgram_ &&
      TextToUpper(f.name).ends_with(".KVP")) {
    ClearCompileError();
    CompileProgramFileWithLines(f.name);
    if (CompileError.flag) {
      PushErrorText(CompileError.text + ProgramPlaceText(f.name, FirstCompileErrorLine));
      ClearCompileError();
      return;
    }
  }
  if (debugRunning_) return ContinueRun(false);
  StartDebugRun();
}

void TKvEditForm1::StartDebugRun() {
  TCFile& f = *CurrentFile();
  if (!loaded_) return;
  debugRunning_ = true;
  RunState.stepInto = 0;
  f.running = 1;
  DebugMode = 1;
  BreakpointProgramName = runToLine_ >= 0 && !runToProgram_.empty() ? runToProgram_ : loaded_->name;
  BreakpointLine = runToLine_ >= 0 ? runToLine_ + 1 : -1;
  int32_t kind = 0;
  std::string result;
  const std::string compiled = CompiledName();
  running_ = true;
  if (RunProgramHook) RunProgramHook(loaded_.get(), compiled, f.parameters, kind, result);
  running_ = false;
  retired_.clear();
  DebugMode = 0;
  BreakpointProgramName.clear();
  BreakpointLine = -1;
  for (auto& file : files_) file->running = 0;
  debugRunning_ = false;
  if (CurrentError.flag && LastRunErrorLine > 0 && !CurrentFile()->text.modified)
    GoToDebugLine(*CurrentFile(), LastRunErrorLine - 1);
  LastRunErrorFile.clear();
  LastRunErrorLine = -1;
  ClearCompileError();
  FlushCurrentError();
  stopRequest_ = false;
  for (auto& file : files_) file->debugLine = -1;
  runToLine_ = -1;
  runToProgram_.clear();
  PaintFile();
  UpdateEditorMenus();
  if (closeAfterRun_) {
    closeAfterRun_ = false;
    close();
  }
}

void TKvEditForm1::ContinueRun(bool stop) {
  // A stop goes the way of every other stop road, which wakes the held run.
  if (stop) RequestRunStop();
  stopRequest_ = stopRequest_ || stop;
  continue_ = true;
  if (stepLoop_) stepLoop_->quit();
}

void TKvEditForm1::Step(bool into) {
  RunState.stepFlag = 1;
  RunState.stepInto = into ? 1 : 0;
  RunState.stepDepth = RunState.callDepth;
  ContinueRun(false);
}

void TKvEditForm1::EditorStepHandler(TProg* program, int32_t line) {
  if (!isVisible()) {
    RunState.stopFlag = 1;
    return;
  }
  TProg* previous = stopped_;
  stopped_ = program;
  const std::string source = MakeWorkDirRelative(ApplyFileExtension(
      program && !program->programName.empty() ? program->programName : CompiledName(), "KVP", true));
  TCFile& f = *ShowFileOf(source);
  // A text changed since it was saved is not what runs: it is not marked as compiled.
  if (!f.text.modified) f.debugMargin = 1;
  f.running = 1;
  QEventLoop loop;
  stepLoop_ = &loop;
  continue_ = false;
  stopRequest_ = false;
  // The run monitor's Cancel, Escape in it and Ctrl+Break reach the held run too.
  std::function<void()> outerWake = std::move(HeldRunWakeHook);
  HeldRunWakeHook = [this] {
    stopRequest_ = true;
    continue_ = true;
    if (stepLoop_) stepLoop_->quit();
  };
  UpdateEditorMenus();
  panels[2]->setText(Said("Running..", "Изпълнява се.."));
  GoToDebugLine(f, line - 1);
  PaintFile();
  if (!continue_ && !UserStopRequested) loop.exec();
  HeldRunWakeHook = std::move(outerWake);
  stepLoop_ = nullptr;
  f.debugLine = -1;
  LastRunErrorLine = -1;
  LastRunErrorFile.clear();
  ShowEditorErrors();
  ebox->tip.clear();
  tipText_.clear();
  if (isVisible()) PaintFile();
  panels[2]->clear();
  stopped_ = previous;
  UpdateEditorMenus();
  // The run ends at this line as stopped by the user, and says so.
  if (stopRequest_) UserStopRequested = 1;
}

void TKvEditForm1::ShowStack() {
  if (debugRunning_ && RunState.trace) ShowErrorListWindow(InterfaceText(232), RunState.trace.get());
}

void TKvEditForm1::Inspect() {
  if (loaded_) ShowProgramStructure(*loaded_);
}

}  // namespace kv
