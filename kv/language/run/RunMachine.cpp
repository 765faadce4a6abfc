#include "kv/language/run/RunMachine.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunExpressionCache.h"
#include "kv/language/run/RunInterpreter.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/run/RunNativeStack.h"
#include "kv/language/run/RunVarPool.h"
#include "platform/Paths.h"

namespace kv {

RunStateType RunState;
RunFrame* CurrentFrame = nullptr;
TProg* RunTopProgram = nullptr;
uint8_t ProgramRunning = 0;
uint8_t DebugMode = 0;
std::string BreakpointProgramName;
int32_t BreakpointLine = -1;
std::string LastRunErrorFile;
int32_t LastRunErrorLine = 0;
int64_t ProgramFileAge = 0;

int32_t FrameDepth = 0;

namespace {

TProg* CodeProgram = nullptr;  // the program whose code runs

// ---- arguments ----
// A call's arguments come as values parsed from a text or as evaluated elements; both
// are read and written back the same way.
struct ValueArgs {
  static constexpr bool kHandsBack = true;
  static constexpr bool kNumbers = false;
  ValueList& list;
  int32_t count() const { return list.count; }
  int kind(int32_t i) const { return list.values[static_cast<size_t>(i)].kind; }
  const TypedValue& value(int32_t i) const { return list.values[static_cast<size_t>(i)]; }
  void Bind(int32_t i, TypedValue& variable) const { CopyValue(value(i), variable); }
  void Store(int32_t i, const TypedValue& v) { CopyValue(v, list.values[static_cast<size_t>(i)]); }
};

struct LineArgs {
  static constexpr bool kHandsBack = true;
  static constexpr bool kNumbers = false;
  RunElLine& line;
  int32_t count() const { return line.count(); }
  int kind(int32_t i) const { return line.items[static_cast<size_t>(i)]->type; }
  void Bind(int32_t i, TypedValue& variable) const {
    const RunElType& e = *line.items[static_cast<size_t>(i)];
    if (e.type == kTypeText) SetValueText(variable, e.text);
    else SetValueNumber(variable, e.number);
  }
  void Store(int32_t i, const TypedValue& v) {
    RunElType& e = *line.items[static_cast<size_t>(i)];
    if (v.kind == kValueText) {
      e.type = kTypeText;
      SetRunElText(e, ValueText(v));
    } else {
      e.type = kTypeNumber;
      e.number = v.number;
    }
  }
};

// Numbers evaluated by the run machine's expression steps, passed by value.
struct NumberArgs {
  static constexpr bool kHandsBack = false;
  static constexpr bool kNumbers = true;
  const double* values;
  int32_t n;
  int32_t count() const { return n; }
  int kind(int32_t) const { return kTypeNumber; }
  void Bind(int32_t i, TypedValue& variable) const {
    if (variable.kind == kValueNumber) variable.number = values[i];
    else SetValueNumber(variable, values[i]);
  }
};

template <typename Args>
bool ArgumentsMatch(const TProg& p, const Args& args) {
  if (args.count() != static_cast<int32_t>(p.signature.size())) return false;
  for (int32_t i = 0; i < args.count(); ++i)
    if (args.kind(i) != static_cast<uint8_t>(p.signature[static_cast<size_t>(i)])) return false;
  return true;
}

void SetSourceSuffix(std::string_view fileName) {
  if (!CurrentError.flag) return;
  // The error says what failed; an I/O result its statement left pending beside it would
  // only keep it from being shown.
  IoErrorCode = 0;
  if (!LastRunErrorFile.empty()) return;  // the first error's place stays
  // The source as it is on disk, where the editor finds it.
  LastRunErrorFile = platform::OnDiskName(ApplyFileExtension(fileName, "KVP", true));
  LastRunErrorLine = RunState.errorLine;
  // The compiler counts source lines from 1, so the line stands as it was recorded.
  CurrentError.text = CutText(CurrentError.text + ProgramPlaceText(LastRunErrorFile, std::max(RunState.errorLine, 0)));
}

void MarkFrameFailed() {
  if (CurrentFrame && CurrentError.flag) {
    CurrentFrame->errorFlag = 1;
    CurrentFrame->text = CurrentError.text;
  }
}

// ---- one call ----

// Result texts of the calls a recursion covers; most calls give numbers and keep none.
std::vector<std::string> KeptResultTexts;

// Undoes a call on every road out, an exception's included.
struct CallScope {
  TProg& p;
  KvVarType* savedLocal = LocalVarTable;
  KvVarType* savedTop = TopVarTable;
  RunFrame* savedFrame = CurrentFrame;
  TProg* savedCode = CodeProgram;
  int32_t savedPosition;
  double savedResultNumber;
  KeptValues kept;
  bool keptText = false;
  bool pushed = false;
  bool traced = false;

  explicit CallScope(TProg& program)
      : p(program), savedPosition(program.position), savedResultNumber(program.resultNumber) {
    if (!program.resultText.empty()) {
      KeptResultTexts.push_back(std::move(program.resultText));
      program.resultText.clear();
      keptText = true;
    }
  }
  ~CallScope() {
    if (traced && RunState.trace && RunState.trace->count > 0) PopHardStack(*RunState.trace, nullptr, false);
    if (pushed) --FrameDepth;
    CurrentFrame = savedFrame;
    CodeProgram = savedCode;
    LocalVarTable = savedLocal;
    TopVarTable = savedTop;
    RestoreCallVariables(p.variables, kept);
    p.position = savedPosition;
    p.resultNumber = savedResultNumber;
    if (keptText) {
      p.resultText = std::move(KeptResultTexts.back());
      KeptResultTexts.pop_back();
    } else if (!p.resultText.empty()) {
      p.resultText.clear();
    }
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

void StoreResult(const TProg& p, RunElType& result) {
  ClearRunEl(result);
  result.kind = kElImmediate;
  result.op = kOpPlus;
  result.type = static_cast<uint16_t>(std::clamp(p.resultKind, 0, 2));
  if (result.type == kTypeText) {
    result.size = 256;
    SetRunElText(result, p.resultText);
  } else if (result.type == kTypeNumber) {
    result.size = 8;
    result.number = p.resultNumber;
  }
}

void StoreResult(const TProg& p, double& result) { result = p.resultNumber; }

template <typename Args, typename Result>
bool RunBody(TProg& p, Args& args, Result* result) {
  RunDecodedCode& code = p.decoded && p.decoded->stamp == p.codeStamp ? *p.decoded : DecodedCodeOf(p);
  if (code.call.held < 0) code.call = MakeCallTemplate(p);
  const CallTemplate& form = code.call;
  const bool numbers = Args::kNumbers && form.numbers && form.numberParameters == args.count();
  if (!numbers && !ArgumentsMatch(p, args)) {
    SetCurrentErrorNumberText(kErrArgumentsMismatch, p.name);
    return false;
  }
  if (FrameDepth >= kFrameStackCapacity || NativeStackLow()) {
    SetCurrentErrorNumberText(kErrCallsTooDeep, p.name);
    return false;
  }
  CallScope scope(p);
  scope.kept = SaveCallVariables(form, p.variables);
  p.position = 0;
  p.resultNumber = 0.0;
  if (numbers && scope.kept.numbers) {
    // The template and the kept values both say the parameters are number variables.
    KvVarEntry* e = p.variables.entries.data();
    for (int32_t i = 0; i < args.count(); ++i) args.Bind(i, e[i].value);
  } else {
    for (int32_t i = 0; i < args.count(); ++i) {
      KvVarEntry* v = GetVarTableItem(p.variables, i + 1);
      if (!v || v->value.kind != args.kind(i)) {
        SetCurrentErrorNumberText(kErrArgumentsMismatch, p.name);
        return false;
      }
      args.Bind(i, v->value);
    }
  }

  RunFrame frame;
  frame.program = &p;
  frame.caller = RunTopProgram;
  ++FrameDepth;
  scope.pushed = true;
  CurrentFrame = &frame;
  CodeProgram = &p;
  LocalVarTable = &p.variables;
  if (FrameDepth == 1) TopVarTable = &p.variables;
  if (DebugMode && RunState.trace) {
    PushHardStackText(*RunState.trace, DescribeCall(p));
    scope.traced = true;
  }
  ++RunState.callDepth;
  frame.state = kFrameRunning;
  RunRoutine(frame);
  --RunState.callDepth;
  // Every road out of a stopped routine notes where; this is for one that did not.
  if (UserStopRequested) NoteUserStop(p, p.position);

  if (frame.errorFlag || CurrentError.flag) return false;
  if (result) StoreResult(p, *result);
  if constexpr (Args::kHandsBack) {
    for (int32_t i = 0; i < args.count(); ++i) {
      const char mode = static_cast<size_t>(i) < p.byRefMask.size() ? p.byRefMask[static_cast<size_t>(i)] : '0';
      if (mode == '1' || mode == '2') args.Store(i, p.variables.entries[static_cast<size_t>(i)].value);
    }
  }
  return true;
}

// ---- a run's tables ----

// The programs the runs in progress have prepared and the libraries they loaded: a stop
// asked for by a program's name is placed in every one of that name.
std::vector<TProg*> PreparedPrograms;

void PlaceNamedBreakpoint(TProg& p) {
  if (DebugMode && BreakpointLine >= 0 && !BreakpointProgramName.empty() &&
      TextToUpper(p.name) == TextToUpper(BreakpointProgramName))
    SetBreakpoint(&p, BreakpointLine);
}

// Step 3 of a run and its undoing: the program's variables as the top table, a library
// list, a function level with its libraries and sub-programs.
struct PreparedProgram {
  TProg& p;
  KvVarType* savedTop = TopVarTable;
  KvVarType* savedLocal = LocalVarTable;
  TProg* savedRunTop = RunTopProgram;
  size_t savedPrepared = PreparedPrograms.size();
  bool functions = false;
  bool libraries = false;

  explicit PreparedProgram(TProg& program) : p(program) {
    PreparedPrograms.push_back(&p);
    TopVarTable = &p.variables;
    LocalVarTable = nullptr;
    // A run nested past the library lists' stack stops with its error, before anything
    // of it is prepared.
    libraries = PushLibraryList(std::max(p.libraries.count(), 1));
    if (!libraries) return;
    RunTopProgram = &p;
    PushFunctionList();
    functions = CurrentFunctionList() != nullptr;
    if (!functions) return;
    FuncListType& list = *CurrentFunctionList();
    list.fixedCount += LoadProgramLibraries(p);
    // The libraries are loaded afresh for each run: the debugger's stop in one of them is
    // placed as it loads.
    if (ProgramLibraryType* loaded = CurrentLibraryList()) {
      for (const auto& library : loaded->programs) {
        if (!library) continue;
        PreparedPrograms.push_back(library.get());
        PlaceNamedBreakpoint(*library);
      }
    }
    for (const auto& sub : p.subPrograms.items) {
      if (CurrentError.flag || CompileError.flag) break;
      if (AddFunction(list, sub->name, sub->signature, kOriginSubProgram, sub->resultKind, sub->byRefMask) == 0) {
        SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
        ClearCompileError();
      }
    }
  }
  ~PreparedProgram() {
    if (functions) PopFunctionList();
    if (libraries) PopLibraryList();
    RunTopProgram = savedRunTop;
    TopVarTable = savedTop;
    LocalVarTable = savedLocal;
    PreparedPrograms.resize(savedPrepared);
  }
  PreparedProgram(const PreparedProgram&) = delete;
  PreparedProgram& operator=(const PreparedProgram&) = delete;
};

// Everything a run changes, put back when it ends. A library routine's run goes on with
// its caller's debugging: the trace, the call depth and a step asked for, so that the
// debugger steps into the routine, over it, and out of it as into a sub-program.
struct RunScope {
  RunStateType savedState;
  int32_t savedFrames = FrameDepth;
  RunFrame* savedFrame = CurrentFrame;
  TProg* savedCode = CodeProgram;
  uint8_t savedRunning = ProgramRunning;
  bool debugging = false;

  explicit RunScope(bool continuesDebugging = false) {
    // A stop asked for an earlier run is not this run's.
    if (FrameDepth == 0 && !ProgramRunning) UserStopRequested = 0;
    savedState = std::move(RunState);
    FrameDepth = 0;
    RunState = RunStateType{};
    ProgramRunning = 1;
    if (!savedRunning) KeepNamedBases(true);
    CurrentFrame = nullptr;
    debugging = continuesDebugging && DebugMode && savedState.trace;
    if (debugging) {
      RunState.trace = std::move(savedState.trace);
      RunState.callDepth = savedState.callDepth;
      RunState.stepFlag = savedState.stepFlag;
      RunState.stepInto = savedState.stepInto;
      RunState.stepDepth = savedState.stepDepth;
    } else if (DebugMode) {
      NewHardStack(RunState.trace, kTraceStackCapacity, 256);
    }
  }
  ~RunScope() {
    const uint8_t stop = RunState.stopFlag;
    if (debugging) {
      savedState.trace = std::move(RunState.trace);
      savedState.stepFlag = RunState.stepFlag;
      savedState.stepInto = RunState.stepInto;
      savedState.stepDepth = RunState.stepDepth;
    }
    if (RunState.trace) FreeHardStack(RunState.trace);
    RunState = std::move(savedState);
    RunState.stopFlag |= stop;  // EXIT 2 ends the runs around this one too
    if (savedFrames == 0 && !savedRunning) {
      RunState.stopFlag = 0;
      UserStopRequested = 0;
    }
    FrameDepth = savedFrames;
    CurrentFrame = savedFrame;
    CodeProgram = savedCode;
    // The bases it kept open by name close as the program ends.
    if (!savedRunning) KeepNamedBases(false);
    ProgramRunning = savedRunning;
    ReleaseVarPool();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

struct MonitorScope {
  explicit MonitorScope(std::string_view title) { OpenRunMonitor(title); }
  ~MonitorScope() { CloseRunMonitor(); }
};
}  // namespace

int64_t FileAge(std::string_view name) {
  const int64_t t = platform::FileModifiedTime(name);
  return t < 0 ? -1 : t / 1'000'000'000;
}

TProg* RunningCode() { return CodeProgram; }

void NoteUserStop(const TProg& p, int32_t position, int32_t owner) {
  // Another error (or a close) that came first stays as it is.
  if (!UserStopRequested || CurrentError.flag) return;
  SetCurrentError(ConfigurationSays(kStoppedByUserText, "Спряно от потребителя"));
  if (!RunState.errorLineSet) {
    RunState.errorLineSet = 1;
    RunState.errorLine = std::max(FindLineOfPosition(p, owner >= 0 ? owner : std::max(RunState.routine, 0), position, true), -1);
  }
}

void RunProgram(TProg* program, std::string_view name, std::string_view args, int32_t& resultKind,
                std::string& resultText) {
  resultKind = 0;
  resultText.clear();
  if (!program) {
    SetCurrentErrorNumberText(kErrNothingLoaded, platform::OnDiskName(name));
    return;
  }
  if (FrameDepth == 0 && !ProgramRunning) {
    LastRunErrorFile.clear();
    LastRunErrorLine = 0;
  }
  // A run nested too deep never started: the statement that asked for it is the place.
  bool tooDeep = false;
  {
    RunScope run;
    // What throws outside the statements (the program's preparation, a library it loads)
    // ends the run with its error too, never the window the run started from.
    try {
      ValueList list;
      size_t emptyNumber = 0;
      ParseArgumentList(args, list, program->signature, &emptyNumber);
      {
        MonitorScope monitor(program->name.empty() ? name : std::string_view(program->name));
        PreparedProgram prepared(*program);
        tooDeep = !prepared.libraries;
        // A library that would not load stops the program before its first statement.
        if (CurrentError.flag && !tooDeep) {
          RunState.errorLineSet = 1;
          RunState.errorLine = FindHeaderLine(*program);
        }
        if (DebugMode && TextToUpper(program->name) == TextToUpper(BreakpointProgramName) && BreakpointLine >= 0)
          SetBreakpoint(program, BreakpointLine);
        if (!CurrentError.flag) {
          if (!MatchValueSignature(list, program->signature)) {
            // What the caller gave, and what the program's heading asks for.
            SetCurrentErrorNumberText(kErrArgumentsMismatch,
                                      (args.empty() ? std::string("()") : std::string(args)) +
                                          (emptyNumber == 0 ? std::string()
                                                            : ConfigurationSays(", nothing for number parameter ",
                                                                                ", няма нищо за числовия параметър ") +
                                                                  std::to_string(emptyNumber)) +
                                          ConfigurationSays(", the program takes ", ", програмата приема ") +
                                          DescribeProgramHeading(*program));
            // No statement ran: the heading that declares the parameters is the place.
            RunState.errorLineSet = 1;
            RunState.errorLine = FindHeaderLine(*program);
          } else {
            RunState.routine = 0;
            RunState.subProgramCount = program->subPrograms.count();
            ValueArgs a{list};
            RunElType result;
            if (RunBody(*program, a, &result)) {
              resultKind = result.type;
              resultText = result.type == kTypeText ? result.text : RealToText(result.number);
            }
          }
        }
      }
    } catch (...) {
      SetStatementExceptionError();
    }
    if (!tooDeep) SetSourceSuffix(name.empty() ? std::string_view(program->programName) : name);
  }
  MarkFrameFailed();
}

bool CompileForCaller(std::string_view source) {
  ClearFirstCompileError();
  ClearCompileError();
  if (CompileHook) CompileHook(source);
  else CompileProgramFileWithLines(source);
  if (!CompileError.flag) return true;
  ReportCompileFailure(source);
  ClearCompileError();
  if (LastRunErrorFile.empty() && !FirstCompileErrorFile.empty() && FirstCompileErrorLine > 0) {
    LastRunErrorFile = platform::OnDiskName(FirstCompileErrorFile);
    LastRunErrorLine = FirstCompileErrorLine;
  }
  return false;
}

void RunProgramFile(std::string_view fileName, std::string_view args, std::string& resultText,
                    int32_t& resultKind) {
  resultText.clear();
  resultKind = 0;
  std::string name = TrimText(fileName);
  if (SplitFileName(name).ext.empty()) name = ApplyFileExtension(name, "PCC", true);
  if (!FindFileOnSearchPath(name, FileTypeOfExtension("PCC"))) {
    SetCurrentErrorNumberText(kErrFileNotFound, platform::OnDiskName(name));
    return;
  }
  AskingProgramScope asking(name);
  const int64_t age = FileAge(name);
  const std::string source = ApplyFileExtension(name, "KVP", true);
  if (ProgramFileAge > 0 && age >= 0 && age < ProgramFileAge && FileAge(source) >= 0 && CompileHook &&
      !CompileForCaller(source))
    return;
  CompilerProcessType handle;
  LoadCompiledProgram(handle, name);
  if (CompileError.flag) {
    SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
    ClearCompileError();
    handle.program.reset();
    return;
  }
  if (!handle.program) {
    SetCurrentErrorNumberText(kErrNothingLoaded, name);
    return;
  }
  // The program has returned by the time this runs, so it is freed even when the
  // process is closing: the tear-down waits for it.
  struct Free {
    CompilerProcessType& h;
    ~Free() { h.program.reset(); }
  } free{handle};
  RunProgram(handle.program.get(), name, args, resultKind, resultText);
}

namespace {

// Sub-program n of the running program, or nullptr with the run error set.
TProg* SubProgramOf(int32_t n) {
  TProg* sub = SubProgramOfRun(n);
  if (!sub) SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(n));
  return sub;
}

// Runs sub-program n as the current routine, which is put back however the body ends.
template <typename Args, typename Result>
void RunSubProgram(int32_t n, TProg& sub, Args& a, Result* result) {
  struct Restore {
    int32_t r;
    ~Restore() { RunState.routine = r; }
  } restore{RunState.routine};
  RunState.routine = n;
  RunBody(sub, a, result);
}

}  // namespace

void CallSubProgram(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result) {
  TProg* sub = SubProgramOf(n);
  if (!sub) return;
  LineArgs a{args};
  RunSubProgram(n, *sub, a, &result);
  if (outParams.count() == args.count()) {
    for (int32_t i = 0; i < args.count(); ++i) {
      RunElType& o = *outParams.items[static_cast<size_t>(i)];
      if (o.kind != kElGlobal && o.kind != kElLocal) continue;
      const RunElType& v = *args.items[static_cast<size_t>(i)];
      o.number = v.number;
      o.text = v.text;
    }
  }
}

void CallSubProgramNumbers(int32_t n, const double* args, int32_t count, double& result) {
  result = 0.0;
  TProg* sub = SubProgramOf(n);
  if (!sub) return;
  NumberArgs a{args, count};
  RunSubProgram(n, *sub, a, &result);
}

void CallSubProgramNumbers(TProg& sub, int32_t n, const double* args, int32_t count, double& result) {
  result = 0.0;
  NumberArgs a{args, count};
  RunSubProgram(n, sub, a, &result);
}

TProg* SubProgramOfRun(int32_t n) {
  TProg* top = RunTopProgram;
  return top && n >= 1 && n <= top->subPrograms.count() ? top->subPrograms.items[static_cast<size_t>(n - 1)].get()
                                                          : nullptr;
}

namespace {

// The routine of a library entry of the running program: its file's top program or one
// of its sub-programs; nullptr (with the run error set) when there is none.
TProg* LibraryRoutine(int32_t slot, int32_t routine, TProg*& file) {
  ProgramLibraryType* list = CurrentLibraryList();
  file = list && slot >= 1 && slot <= list->count() ? list->programs[static_cast<size_t>(slot - 1)].get() : nullptr;
  TProg* r = !file ? nullptr
             : routine == 0 ? file
             : routine >= 1 && routine <= file->subPrograms.count()
                 ? file->subPrograms.items[static_cast<size_t>(routine - 1)].get()
                 : nullptr;
  if (!r) SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(slot) + "/" + std::to_string(routine));
  return r;
}

template <typename Args>
void RunLibrary(TProg& file, TProg& routine, int32_t routineIndex, Args& args, RunElType* result) {
  {
    RunScope run(true);
    RunState.routine = routineIndex;
    PreparedProgram prepared(file);
    if (!CurrentError.flag) RunBody(routine, args, result);
    SetSourceSuffix(file.programName.empty() ? std::string_view(file.name) : std::string_view(file.programName));
  }
  MarkFrameFailed();
}

}  // namespace

void CallLibraryRoutine(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result) {
  TProg* top = RunTopProgram;
  if (!top || n < 1 || n > top->libraries.count()) {
    SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(n));
    return;
  }
  const TLibraryEntry& entry = top->libraries.entries[static_cast<size_t>(n - 1)];
  TProg* file = nullptr;
  TProg* routine = LibraryRoutine(entry.slot, entry.routine, file);
  if (!routine) return;
  LineArgs a{args};
  RunLibrary(*file, *routine, entry.routine, a, &result);
  if (outParams.count() == args.count()) {
    for (int32_t i = 0; i < args.count(); ++i) {
      RunElType& o = *outParams.items[static_cast<size_t>(i)];
      if (o.kind != kElGlobal && o.kind != kElLocal) continue;
      o.number = args.items[static_cast<size_t>(i)]->number;
      o.text = args.items[static_cast<size_t>(i)]->text;
    }
  }
}

void RunLibraryRoutine(int32_t slot, int32_t routineIndex, std::string_view args, std::string& result) {
  result.clear();
  TProg* file = nullptr;
  TProg* routine = LibraryRoutine(slot, routineIndex, file);
  if (!routine) return;
  ValueList list;
  ParseArgumentList(args, list, routine->signature);
  if (!MatchValueSignature(list, routine->signature)) {
    SetCurrentErrorNumberText(kErrArgumentsMismatch, routine->name);
    return;
  }
  ValueArgs a{list};
  RunElType r;
  // Run to cursor in a routine a dialog's button runs: its program was loaded by the
  // dialog, not by the run, so the stop is placed as the button runs it.
  PlaceNamedBreakpoint(*file);
  // A dialog's button runs this from its slot: nothing thrown may leave it.
  try {
    RunLibrary(*file, *routine, routineIndex, a, &r);
  } catch (...) {
    SetStatementExceptionError();
  }
  if (!CurrentError.flag) result = r.type == kTypeText ? r.text : RealToText(r.number);
}

void SetBreakpoint(TProg* program, int32_t line) {
  if (!program) return;
  // The statement starts at the first code of its line (a line's code is noted piece by
  // piece, its opcode first), in the program or else in its sub-programs.
  TProg* code = nullptr;
  int32_t position = -1;
  auto search = [&](TProg& p, int32_t owner) {
    for (const LineTableEntry& e : p.lineTable) {
      if (e.kind == kLineCode && e.line == line && e.owner == owner) {
        code = &p;
        position = e.first;
        return true;
      }
    }
    return false;
  };
  if (!search(*program, 0)) {
    for (int32_t k = 1; k <= program->subPrograms.count(); ++k)
      if (search(*program->subPrograms.items[static_cast<size_t>(k - 1)], k)) break;
  }
  if (!code || position < 0 || position > code->length - 4) return;
  int32_t opcode = 0;
  std::memcpy(&opcode, code->code.data() + position, 4);
  const int32_t low = opcode & 0xFF;
  if (opcode <= 0 || low == 0 || low == 6 || low == 7 || low == 10 || low == 18 || low == 22 || low == 23 || low >= 27)
    return;
  opcode = -opcode;
  std::memcpy(code->code.data() + position, &opcode, 4);
  CodeChanged(*code);
  BreakpointLine = line;
}

void SetBreakpointByName(std::string_view programName, int32_t line) {
  BreakpointProgramName = std::string(programName);
  BreakpointLine = line;
  for (TProg* p : PreparedPrograms) PlaceNamedBreakpoint(*p);
}

void SetRunMachineHooks() {
  RunProgramHook = RunProgram;
  RunProgramFileHook = RunProgramFile;
  CallSubProgramHook = CallSubProgram;
  CallLibraryRoutineHook = CallLibraryRoutine;
  RunLibraryRoutineHook = RunLibraryRoutine;
  SetBreakpointHook = SetBreakpoint;
}

}  // namespace kv
