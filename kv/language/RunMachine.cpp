/*
 * Runs compiled programs: it takes or loads a program, checks its arguments, sets up the run's
 * tables and executes the code stream, through a loop over decoded statements or statement by
 * statement. A run passes from RunProgram or RunLibrary through RunScope and PreparedProgram to
 * RunBody, which makes one call and hands its frame to RunRoutine. Expressions that call routines
 * come back in through the Call functions, so calls nest on the native stack. Failures travel in
 * the shared CurrentError flag, which the steps test before they go on. The globals for frame,
 * tables and running code are saved and put back by scope objects, so their nesting order matters.
 */
#include "kv/language/RunMachine.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/BuiltinFunctions.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunExpressionCache.h"
#include "kv/language/RunMonitor.h"
#include "kv/language/TProg.h"
#include "platform/Paths.h"

namespace kv {

// State of the innermost run only: RunScope moves the outer run's state aside and starts with a
// fresh one.
RunStateType RunState;
// Points at a frame that lives on RunBody's native stack, so it holds only while that call is
// active.
RunFrame* CurrentFrame = nullptr;
TProg* RunTopProgram = nullptr;
uint8_t ProgramRunning = 0;
uint8_t DebugMode = 0;
std::string BreakpointProgramName;
// Negative means no breakpoint; RunProgram places one only for a line of 0 or more.
int32_t BreakpointLine = -1;
// Emptied when an outermost run starts, so an error inside nested runs keeps its place until the
// next such run.
std::string LastRunErrorFile;
int32_t LastRunErrorLine = 0;
// A modification time in seconds, as FileAge gives it. RunProgramFile rebuilds a compiled file
// with an earlier time; 0 or less turns that check off.
int64_t ProgramFileAge = 0;

namespace {

// Holds the frames of the current run alone, since RunScope swaps the outer ones out; a size of 1
// therefore means the run's outermost routine.
std::vector<RunFrame*> FrameStack;
TProg* CodeProgram = nullptr;  // the program whose code runs

// ---- the native stack ----
// Calls nest through the expression evaluator, so deep recursion in a program is deep
// recursion here. The run ends with a run error well before the thread's stack does.
const char* ComputeStackLimit() {
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (!base || size == 0) return nullptr;
  // The stack grows down towards its base, so the limit lies this far above it. An 8 MB stack
  // keeps a quarter, 2 MB; a 1 MB stack keeps 512 KB, because its quarter would be smaller.
  const size_t reserve = std::max<size_t>(size / 4, 512 * 1024);
  // With a stack of 512 KB or less there is no room for the reserve; the null limit turns the
  // check off rather than failing every call.
  if (reserve >= size) return nullptr;
  return static_cast<const char*>(base) + reserve;
}

bool NativeStackLow() {
  // Worked out once per thread, because each thread has its own stack.
  thread_local const char* limit = ComputeStackLimit();
  return limit && static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

// Blocks nest by recursion too; a code stream from a file may nest them without end.
bool NestedTooDeep() {
  // Sets the run error itself, so a caller only has to leave its statement.
  if (!NativeStackLow()) return false;
  SetCurrentErrorNumber(kErrCallsTooDeep);
  return true;
}

// ---- fresh variables per call ----
// A call runs on a copy of its program's variables. The copies are kept per call depth
// and refreshed in place when the same program comes back, so a recursive routine does
// not build a 500-entry table on every call.
struct VarCopy {
  const TProg* owner = nullptr;
  uint64_t stamp = 0;  // the owner's code stamp when the copy was made: a program loaded
                       // where a freed one was has another
  std::unique_ptr<KvVarType> table;
};
std::vector<VarCopy> VarPool;
// Number of slots in use. Slots from this index on belong to no call and keep their tables for the
// next one.
size_t VarPoolDepth = 0;

// A call's copy bears its program's name (TakeVarCopy), so the names stay where they are.
void SwapVarTables(KvVarType& a, KvVarType& b) {
  // Only the contents change places. The address of p.variables stays the same, so LocalVarTable
  // and TopVarTable can point at it while it holds the call's values and the pool slot holds the
  // earlier ones.
  std::swap(a.entries, b.entries);
  std::swap(a.capacity, b.capacity);
  std::swap(a.count, b.count);
  std::swap(a.entryBytes, b.entryBytes);
  std::swap(a.keepNames, b.keepNames);
}

// The caller must give the slot back by lowering VarPoolDepth, which CallScope does. The table is
// held by pointer, so the returned reference stays good when a nested call makes VarPool grow.
KvVarType& TakeVarCopy(const TProg& p) {
  if (VarPoolDepth == VarPool.size()) VarPool.emplace_back();
  VarCopy& slot = VarPool[VarPoolDepth++];
  const KvVarType& source = p.variables;
  // The quick road copies values only, so it needs a table of the same shape: same program
  // address, same count, and either the same code stamp or the same table name. Otherwise the
  // whole table is copied anew.
  if (slot.table && slot.owner == &p && slot.table->count == source.count &&
      (slot.stamp == p.codeStamp || slot.table->name == source.name)) {
    for (int32_t i = 0; i < source.count; ++i)
      CopyValue(source.entries[static_cast<size_t>(i)].value, slot.table->entries[static_cast<size_t>(i)].value);
  } else {
    if (!slot.table) slot.table = std::make_unique<KvVarType>();
    CopyVarTable(*slot.table, source);
    slot.owner = &p;
  }
  // Set on both roads, so that a slot accepted by its table name matches by stamp the next time.
  slot.stamp = p.codeStamp;
  return *slot.table;
}

void ReleaseVarPool() {
  // A nested run can end while calls of the outer run still hold slots. Clearing the pool then
  // would take away the tables that their CallScope swaps back.
  if (VarPoolDepth == 0) VarPool.clear();
}

// ---- arguments ----
// A call's arguments come as values parsed from a text or as evaluated elements; both
// are read and written back the same way.
struct ValueArgs {
  // A reference, so values stored back by a call land in the caller's own list.
  ValueList& list;
  int32_t count() const { return list.count; }
  int kind(int32_t i) const { return list.values[static_cast<size_t>(i)].kind; }
  const TypedValue& value(int32_t i) const { return list.values[static_cast<size_t>(i)]; }
  void Bind(int32_t i, TypedValue& variable) const { CopyValue(value(i), variable); }
  void Store(int32_t i, const TypedValue& v) { CopyValue(v, list.values[static_cast<size_t>(i)]); }
};

struct LineArgs {
  RunElLine& line;
  int32_t count() const { return line.count(); }
  int kind(int32_t i) const { return line.items[static_cast<size_t>(i)]->type; }
  void Bind(int32_t i, TypedValue& variable) const {
    const RunElType& e = *line.items[static_cast<size_t>(i)];
    // An element that is not text is bound as a number; ArgumentsMatch has compared the kinds
    // before this is reached.
    if (e.type == kTypeText) SetValueText(variable, e.text);
    else SetValueNumber(variable, e.number);
  }
  void Store(int32_t i, const TypedValue& v) {
    RunElType& e = *line.items[static_cast<size_t>(i)];
    // The element takes over the variable's kind along with its value.
    if (v.kind == kValueText) {
      e.type = kTypeText;
      SetRunElText(e, ValueText(v));
    } else {
      e.type = kTypeNumber;
      e.number = v.number;
    }
  }
};

// Numbers evaluated by the run machine's expression steps; nothing is handed back.
struct NumberArgs {
  // Borrowed from the caller, and must stay valid until the arguments are bound.
  const double* values;
  int32_t n;
  int32_t count() const { return n; }
  int kind(int32_t) const { return kTypeNumber; }
  void Bind(int32_t i, TypedValue& variable) const { SetValueNumber(variable, values[i]); }
  // RunBody still calls this for by-reference parameters; the empty body is what drops the values.
  void Store(int32_t, const TypedValue&) {}
};

template <typename Args>
bool ArgumentsMatch(const TProg& p, const Args& args) {
  // The count is compared first, which keeps the signature index below in range.
  if (args.count() != static_cast<int32_t>(p.signature.size())) return false;
  for (int32_t i = 0; i < args.count(); ++i)
    if (args.kind(i) != static_cast<uint8_t>(p.signature[static_cast<size_t>(i)])) return false;
  // Each signature character is compared as a raw kind code, not as a readable letter or digit.
  return true;
}

void SetSourceSuffix(std::string_view fileName) {
  if (!CurrentError.flag) return;
  if (!LastRunErrorFile.empty()) return;  // the first error's place stays
  LastRunErrorFile = ApplyFileExtension(fileName, "KVP", true);
  LastRunErrorLine = RunState.errorLine;
  // The compiler counts source lines from 1, so the line stands as it was recorded.
  CurrentError.text = CutText(CurrentError.text + "/" + LastRunErrorFile + " Line " +
                              std::to_string(std::max(RunState.errorLine, 0)));
}

// Meant for the time after a nested run's scope has closed. CurrentFrame is then again the routine
// that started the run, and marking it makes that routine end as well.
void MarkFrameFailed() {
  if (CurrentFrame && CurrentError.flag) {
    CurrentFrame->errorFlag = 1;
    CurrentFrame->text = CurrentError.text;
  }
}

// ---- one call ----

// Undoes a call on every road out, an exception's included.
struct CallScope {
  // The initializers below read the globals at construction, so the scope has to be created before
  // RunBody changes any of them.
  TProg& p;
  KvVarType* savedLocal = LocalVarTable;
  KvVarType* savedTop = TopVarTable;
  RunFrame* savedFrame = CurrentFrame;
  TProg* savedCode = CodeProgram;
  int32_t savedPosition;
  double savedResultNumber;
  std::string savedResultText;
  bool swapped = false;
  bool pushed = false;
  bool traced = false;

  explicit CallScope(TProg& program)
      : p(program),
        savedPosition(program.position),
        savedResultNumber(program.resultNumber),
        savedResultText(std::move(program.resultText)) {
    // A moved-from string may hold anything, so it is emptied explicitly.
    program.resultText.clear();
  }
  // The flags tell how far RunBody got, so a call that fails half way undoes only the steps it
  // took. Results and by-reference values must be read before this runs, because it puts the
  // earlier variables and result back.
  ~CallScope() {
    if (traced && RunState.trace && RunState.trace->count > 0) PopHardStack(*RunState.trace, nullptr, false);
    if (pushed) FrameStack.pop_back();
    CurrentFrame = savedFrame;
    CodeProgram = savedCode;
    LocalVarTable = savedLocal;
    TopVarTable = savedTop;
    if (swapped) {
      // Nested calls have released their slots by now, so the topmost one is this call's. The swap
      // brings back the values p.variables had before the call.
      SwapVarTables(p.variables, *VarPool[VarPoolDepth - 1].table);
      --VarPoolDepth;
    }
    // A recursive call shares the TProg with its caller, which goes on reading code from this
    // position.
    p.position = savedPosition;
    p.resultNumber = savedResultNumber;
    p.resultText = std::move(savedResultText);
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// Turns the routine's result into an immediate element. The kind is forced into 0 to 2, so 7
// becomes 2 and -1 becomes 0; a kind that is neither text nor number leaves the element without a
// value.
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

// Reads the number without looking at resultKind, so it suits only routines that return one.
void StoreResult(const TProg& p, double& result) { result = p.resultNumber; }

void RunRoutine(RunFrame& frame);

// Makes one call of p: checks the arguments, swaps in a fresh copy of the variables, binds the
// arguments, runs the code and hands back the result. Returns false when an error is pending, and
// then neither the result nor a by-reference argument has been written.
template <typename Args, typename Result>
bool RunBody(TProg& p, Args& args, Result* result) {
  if (!ArgumentsMatch(p, args)) {
    SetCurrentErrorNumberText(kErrArgumentsMismatch, p.name);
    return false;
  }
  // Two limits guard the nesting: a fixed number of frames per run, and the room left on the
  // native stack, which expressions use up at varying rates. Both are tested before anything is
  // changed.
  if (static_cast<int32_t>(FrameStack.size()) >= kFrameStackCapacity || NativeStackLow()) {
    SetCurrentErrorNumberText(kErrCallsTooDeep, p.name);
    return false;
  }
  // From here on the scope undoes the call, so the early return in the binding loop needs no
  // clean-up of its own.
  CallScope scope(p);
  KvVarType& copy = TakeVarCopy(p);
  SwapVarTables(p.variables, copy);
  // Set only after the swap; the destructor would otherwise exchange tables that were never
  // exchanged.
  scope.swapped = true;
  p.position = 0;
  p.resultNumber = 0.0;
  p.resultText.clear();
  for (int32_t i = 0; i < args.count(); ++i) {
    // Parameters are the first variables of the table, counted from 1: argument 0 goes to item 1,
    // which is entries[0], where the write-back below reads it again.
    KvVarEntry* v = GetVarTableItem(p.variables, i + 1);
    if (!v || v->value.kind != args.kind(i)) {
      SetCurrentErrorNumberText(kErrArgumentsMismatch, p.name);
      return false;
    }
    args.Bind(i, v->value);
  }

  RunFrame frame;
  frame.program = &p;
  // This is the program whose run it is, not the calling routine; DebugCheck passes it to the
  // debugger together with the line.
  frame.caller = RunTopProgram;
  FrameStack.push_back(&frame);
  scope.pushed = true;
  CurrentFrame = &frame;
  CodeProgram = &p;
  LocalVarTable = &p.variables;
  // Only the run's outermost routine supplies the top table. Routines called from it go on seeing
  // its variables there.
  if (FrameStack.size() == 1) TopVarTable = &p.variables;
  if (DebugMode && RunState.trace) {
    PushHardStackText(*RunState.trace, DescribeCall(p));
    scope.traced = true;
  }
  // DebugCheck compares this depth with stepDepth to pass over the statements of deeper calls.
  ++RunState.callDepth;
  frame.state = kFrameRunning;
  RunRoutine(frame);
  --RunState.callDepth;

  // A stop request is no error, so a routine ended by EXIT still delivers its result and its
  // by-reference values.
  if (frame.errorFlag || CurrentError.flag) return false;
  if (result) StoreResult(p, *result);
  for (int32_t i = 0; i < args.count(); ++i) {
    // A mask shorter than the argument list counts as '0' for the rest. With the mask "01" and
    // three arguments only the second is written back. The scope is still open here, so
    // p.variables still holds the call's values.
    const char mode = static_cast<size_t>(i) < p.byRefMask.size() ? p.byRefMask[static_cast<size_t>(i)] : '0';
    if (mode == '1' || mode == '2') args.Store(i, p.variables.entries[static_cast<size_t>(i)].value);
  }
  return true;
}

// ---- a run's tables ----

// Step 3 of a run and its undoing: the program's variables as the top table, a library
// list, a function level with its libraries and sub-programs.
struct PreparedProgram {
  TProg& p;
  KvVarType* savedTop = TopVarTable;
  KvVarType* savedLocal = LocalVarTable;
  TProg* savedRunTop = RunTopProgram;
  int32_t savedFixed = 0;
  bool functions = false;
  bool libraries = false;

  explicit PreparedProgram(TProg& program) : p(program) {
    TopVarTable = &p.variables;
    LocalVarTable = nullptr;
    // At least one slot is asked for even when the program has no libraries, so a list is pushed
    // on every run and the destructor has one to pop.
    PushLibraryList(std::max(p.libraries.count(), 1));
    libraries = true;
    RunTopProgram = &p;
    PushFunctionList();
    // No current list after the push means that no function level was added; the destructor then
    // must not pop one.
    functions = CurrentFunctionList() != nullptr;
    if (!functions) return;
    FuncListType& list = *CurrentFunctionList();
    // The libraries are loaded before the sub-programs are added, so fixedCount grows by their
    // entries first.
    list.fixedCount += LoadProgramLibraries(p);
    for (const auto& sub : p.subPrograms.items) {
      if (CurrentError.flag || CompileError.flag) break;
      if (AddFunction(list, sub->name, sub->signature, kOriginSubProgram, sub->resultKind, sub->byRefMask) == 0) {
        // The compile error is turned into a run error and cleared, so it does not linger for a
        // later test of the flag.
        SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text);
        ClearCompileError();
      }
    }
  }
  // Undoes the constructor in reverse: the function level goes before the library list that it was
  // built on.
  ~PreparedProgram() {
    if (functions) PopFunctionList();
    if (libraries) PopLibraryList();
    RunTopProgram = savedRunTop;
    TopVarTable = savedTop;
    LocalVarTable = savedLocal;
  }
  PreparedProgram(const PreparedProgram&) = delete;
  PreparedProgram& operator=(const PreparedProgram&) = delete;
};

// Everything a run changes, put back when it ends.
struct RunScope {
  RunStateType savedState;
  std::vector<RunFrame*> savedFrames;
  RunFrame* savedFrame = CurrentFrame;
  TProg* savedCode = CodeProgram;
  uint8_t savedRunning = ProgramRunning;

  RunScope() {
    // State and frames are moved aside before the fresh state is set. The nested run so starts
    // with call depth 0 and an empty frame stack, and its first routine becomes the outermost one.
    savedState = std::move(RunState);
    savedFrames.swap(FrameStack);
    RunState = RunStateType{};
    ProgramRunning = 1;
    CurrentFrame = nullptr;
    if (DebugMode) NewHardStack(RunState.trace, kTraceStackCapacity, 256);
  }
  ~RunScope() {
    // Read before the saved state overwrites it, because the request must outlive this run.
    const uint8_t stop = RunState.stopFlag;
    // Freed before the assignment below replaces the pointer with the outer run's trace.
    if (RunState.trace) FreeHardStack(RunState.trace);
    RunState = std::move(savedState);
    RunState.stopFlag |= stop;  // EXIT 2 ends the runs around this one too
    // When no run surrounds this one, the request has done its work; left set, it would stop the
    // next run at its first statement.
    if (savedFrames.empty() && !savedRunning) RunState.stopFlag = 0;
    FrameStack.swap(savedFrames);
    CurrentFrame = savedFrame;
    CodeProgram = savedCode;
    ProgramRunning = savedRunning;
    ReleaseVarPool();
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;
};

struct MonitorScope {
  // The destructor closes the monitor on early exits and exceptions too.
  explicit MonitorScope(std::string_view title) { OpenRunMonitor(title); }
  ~MonitorScope() { CloseRunMonitor(); }
};

bool Stopped(const RunFrame& frame) {
  // CurrentError.flag is not tested here. ExecStatement turns it into errorFlag; loops that read
  // code words themselves have to test it as well.
  return frame.errorFlag || frame.exitFlag || RunState.stopFlag || ProgramClosing;
}

void Jump(TProg& p, int32_t target) {
  // Targets are byte positions from the start of the code. The end itself is accepted; the next
  // read there finds no word and raises the error.
  if (target < 0 || target > p.length) {
    SetCurrentErrorNumberText(kErrBadJump, std::to_string(target));
    return;
  }
  p.position = target;
}

// The threshold works on both signs: 0.5 and -0.5 are true, 0.49 is false, and a NaN is false
// because the comparison fails.
bool IsTrue(double x) { return std::fabs(x) >= 0.5; }

// ---- debugging ----

int32_t LineOfPosition(const TProg& p, int32_t position) {
  // Routine 0 is the program itself, 1 and up are its sub-programs; a negative number is treated
  // as 0.
  return FindLineOfPosition(p, std::max(RunState.routine, 0), position, true);
}

// A breakpoint is a negated opcode in the code: -5 is opcode 5 with a stop before it. The opcode
// comes back positive through the reference, so the caller can execute it after the stop.
void DebugCheck(TProg& p, int32_t& opcode, int32_t opPosition, const RunFrame& frame) {
  bool stop = opcode < 0;
  const int32_t code = std::abs(opcode);
  if (RunState.stepFlag && !stop) {
    const int32_t line = LineOfPosition(p, opPosition);
    // These opcodes steer the flow around a statement, so stepping does not stop on them.
    const bool excluded = (code == kOpcEnd && frame.state == kFrameAfterIf) ||
                          (code == kOpcJump && frame.state == kFrameRunning) || code == kOpcEndLoopBody ||
                          code == kOpcIf;
    // Comparing with the last line stopped at gives one stop for a line with several statements.
    // Without stepInto, code in calls deeper than stepDepth is passed over.
    if (line > 0 && line != RunState.lastStoppedLine && !excluded &&
        (RunState.stepInto || RunState.callDepth <= RunState.stepDepth)) {
      stop = true;
      RunState.stepFlag = 0;
    }
  }
  if (!stop) return;
  if (opcode < 0) {
    opcode = code;
    std::memcpy(p.code.data() + opPosition, &opcode, 4);  // a breakpoint fires once
    // Decoded statements are kept under the code stamp, so a write into the code has to be
    // reported.
    CodeChanged(p);
  }
  const int32_t line = LineOfPosition(p, opPosition);
  RunState.lastStoppedLine = line;
  if (DebugStopHook) DebugStopHook(frame.caller ? frame.caller : &p, line);
}

// ---- statements ----

// The common case inline; anything unusual (an error pending, the end of the code) takes
// FetchInt32's road with its error.
[[gnu::always_inline]] inline int32_t CodeWord(TProg& program) {
  const int32_t at = program.position;
  // The remaining length is taken by subtraction, since at + 4 could overflow for a damaged
  // position.
  if (!CurrentError.flag && at >= 0 && program.length <= program.capacity() && program.length - at >= 4) {
    int32_t v;
    // Words need not be aligned in the stream, hence the copy instead of a cast.
    std::memcpy(&v, program.code.data() + at, 4);
    program.position = at + 4;
    return v;
  }
  return FetchInt32(program);
}

// A condition and the word that follows it; false with the error set when it fails or
// gives a text.
bool ReadCondition(TProg& p, bool& truth) {
  // On success the position stands at the branch target, which the caller reads next. The result
  // is tested before the following word is skipped, so a failed expression reads no further.
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return false;
  if (type != kTypeNumber) {
    SetCurrentErrorNumber(kErrTextCondition);
    return false;
  }
  CodeWord(p);  // 9
  truth = IsTrue(number);
  return true;
}

// Stores an evaluated value in variable n of the table, by := or APPEND.
void StoreAssigned(KvVarType* table, int32_t n, int32_t type, const std::string& text, double number, bool append) {
  // Shared by the statement executor and the decoded loop, so both store and fail alike. A
  // variable keeps its kind: assigning a text to a number variable is an error, not a conversion.
  KvVarEntry* v = table ? GetVarTableItem(*table, n) : nullptr;
  if (!v) {
    SetCurrentErrorNumberText(kErrBadVariable, std::to_string(n));
    return;
  }
  if (v->value.kind != type) {
    SetCurrentErrorNumberText(kErrValueKind, HeapStringText(v->name));
    return;
  }
  if (type == kTypeNumber) {
    // APPEND adds numbers and joins texts: 5 with 3 becomes 8, while "ab" with "cd" becomes
    // "abcd".
    v->value.number = append ? v->value.number + number : number;
  } else if (append) {
    SetValueText(v->value, ValueText(v->value) + text);
  } else {
    SetValueText(v->value, text);
  }
}

void ExecAssign(TProg& p, KvVarType* table, bool append) {
  const int32_t n = CodeWord(p);
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return;
  // The variable is looked up only after the expression has run, because a recursive call in it
  // exchanges the table's contents and puts them back.
  StoreAssigned(table, n, type, text, number, append);
}

// Runs a loop from the stream: marker, condition, exit position, body marker, body, and the
// position to go back to. That position leads to the marker again, which is why each round starts
// by reading it.
void ExecWhile(RunFrame& frame) {
  TProg& p = *frame.program;
  const int32_t savedState = frame.state;
  frame.state = kFrameInLoop;
  while (!Stopped(frame) && !CurrentError.flag) {
    const int32_t markerPosition = p.position;
    int32_t marker = CodeWord(p);  // 26
    if (DebugMode) DebugCheck(p, marker, markerPosition, frame);
    bool truth = false;
    if (!ReadCondition(p, truth)) break;
    const int32_t exit = CodeWord(p);
    if (CurrentError.flag) break;
    // The exit position has been read in either case, so a true condition goes on directly at the
    // body's marker.
    if (!truth) {
      Jump(p, exit);
      break;
    }
    const int32_t bodyPosition = p.position;
    int32_t body = CodeWord(p);  // 27
    if (DebugMode) DebugCheck(p, body, bodyPosition, frame);
    // Returns when the end mark of the body sets the awaited state, or early on an error, EXIT or
    // stop request; the next line tells these apart before more words are read.
    RunBlock(frame, kFrameEndOfLoopBody);
    if (Stopped(frame) || CurrentError.flag) break;
    frame.state = kFrameInLoop;
    CodeWord(p);  // 9
    const int32_t start = CodeWord(p);
    if (CurrentError.flag) break;
    Jump(p, start);
  }
  // The enclosing block tests frame.state for its own end, so the loop's state must not remain.
  frame.state = savedState;
}

// Evaluates the selector, jumps to the label table and tries its records in order; the first match
// runs its branch. The table holds a count, a word for the kind and then records of fixed size.
void ExecCase(RunFrame& frame) {
  TProg& p = *frame.program;
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  CodeWord(p);  // 9
  const int32_t table = CodeWord(p);
  if (CurrentError.flag) return;
  Jump(p, table);
  const int32_t count = CodeWord(p);
  CodeWord(p);  // the selector's kind
  if (CurrentError.flag) return;
  // The product is formed in 64 bits, so a huge count cannot wrap round and pass. Once this test
  // holds, the 32-bit sum below stays within the code.
  if (count < 0 || static_cast<int64_t>(count) * kCaseRecordBytes > p.length - p.position) {
    SetCurrentErrorNumberText(kErrCannotExecute, "cannot read buffer");
    return;
  }
  const int32_t records = p.position;
  const int32_t behind = records + count * kCaseRecordBytes;
  for (int32_t i = 0; i < count && !CurrentError.flag; ++i) {
    // The position is set anew for each record, because the previous fetch has moved it.
    p.position = records + i * kCaseRecordBytes;
    const CaseRecord r = FetchCaseRecord(p);
    bool match = false;
    // Kind 0 is the ELSE record and matches whatever the selector is, so records behind it are not
    // reached.
    if (r.kind == 0) {
      match = true;
    } else {
      int32_t kind = r.valueKind;
      double n = r.number;
      std::string t = r.text;
      // Such a label names a variable, read when the CASE runs: L from the local table, G from the
      // top table. Its value replaces the one in the record.
      if (r.kind == 'L' || r.kind == 'G') {
        KvVarType* vars = r.kind == 'L' ? LocalVarTable : &CurrentTopTable();
        KvVarEntry* v = vars ? GetVarTableItem(*vars, r.variable) : nullptr;
        if (!v) {
          SetCurrentErrorNumberText(kErrBadVariable, std::to_string(r.variable));
          return;
        }
        kind = v->value.kind;
        n = v->value.number;
        t = ValueText(v->value);
      }
      // Kinds are checked only for records reached before a match; a later label of the wrong kind
      // raises nothing.
      if (kind != type) {
        SetCurrentErrorNumber(kErrWrongKind);
        return;
      }
      // Numbers are compared after rounding, so a selector of 2.2 takes the branch labelled 2.
      // Texts must be identical.
      match = type == kTypeNumber ? RoundHalfEven(n) == RoundHalfEven(number) : t == text;
    }
    if (!match) continue;
    Jump(p, r.branch);
    if (CurrentError.flag) return;
    const int32_t savedState = frame.state;
    frame.state = kFrameInCase;
    RunBlock(frame, kFrameEndOfCase);
    if (!Stopped(frame)) frame.state = savedState;
    return;
  }
  // No label matched and there is no ELSE: on behind the table and its end mark.
  Jump(p, behind + 4);
}

void ExecExit(RunFrame& frame) {
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(*frame.program, text, number);
  if (CurrentError.flag) return;
  if (type != kTypeNumber) {
    SetCurrentErrorNumber(kErrWrongKind);
    return;
  }
  // The comparison is exact, so 1.5 is an error. Code 1 marks only this frame, and the caller goes
  // on; code 2 sets the run's flag, which RunScope passes on outwards.
  if (number == 1) frame.exitFlag = 1;
  else if (number == 2) RunState.stopFlag = 1;
  else SetCurrentErrorNumberText(kErrBadExitCode, RealToText(number));
}

// Sets the result without leaving the routine, so a later RESULT replaces an earlier one of the
// same kind.
void ExecResult(TProg& p) {
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return;
  if (type == kTypeText) p.resultText = std::move(text);
  else p.resultNumber = number;
}

}  // namespace

// Gives the modification time in whole seconds, so a newer file has the larger value;
// 1,999,999,999 nanoseconds become 1. A negative time from the platform comes back as -1.
int64_t FileAge(std::string_view name) {
  const int64_t t = platform::FileModifiedTime(name);
  return t < 0 ? -1 : t / 1'000'000'000;
}

TProg* RunningCode() { return CodeProgram; }

int32_t ReadCodeWord(TProg& program) { return CodeWord(program); }

// Reads an expression stored as a length word and that many bytes, and returns its kind, or 0 when
// the length cannot be read or does not fit. The outputs are cleared first, so they hold no
// earlier value then.
int32_t EvaluateCodeExpression(TProg& p, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  const int32_t n = CodeWord(p);
  if (CurrentError.flag) return 0;
  if (n < 0 || n > p.length - p.position) {
    SetCurrentErrorNumberText(kErrCannotExecute, "cannot read buffer");
    return 0;
  }
  const int32_t at = p.position;
  p.position += n;
  // The blob may call routines that run code of this same program; its position is kept
  // by them, so reading goes on behind the blob.
  return EvaluateCodeBlob(p, at, n, text, number);
}

// Executes statements until one sets the awaited state. The frame must not be in that state on
// entry, or nothing runs. The former state is put back afterwards, so the end of an inner block
// does not end the outer one; after an error or a stop it stays as it is.
void RunBlock(RunFrame& frame, int32_t state) {
  const int32_t saved = frame.state;
  while (frame.state != state && !Stopped(frame)) ExecStatement(frame, state);
  if (!frame.errorFlag && !RunState.stopFlag) frame.state = saved;
}

namespace {

void ExecOpcode(RunFrame& frame, TProg& p, int32_t opcode) {
  switch (opcode) {
    case kOpcNop:
    case kOpcBeforeIf:
    case kOpcBeforeElse:
      break;
    case kOpcEndSub:
    case kOpcEndMain:
    case kOpcEnd:
      // The end of a block and the end of a routine look alike here; which one it is depends on
      // the RunBlock that waits for this state.
      frame.state = kFrameEndOfBlock;
      break;
    case kOpcCall: {
      std::string text;
      double number = 0.0;
      // Called for its effects only; the value is dropped.
      EvaluateCodeExpression(p, text, number);
      break;
    }
    case kOpcAssignLocal:
      ExecAssign(p, LocalVarTable, false);
      break;
    case kOpcAssignTop:
      ExecAssign(p, &CurrentTopTable(), false);
      break;
    case kOpcAppendLocal:
      ExecAssign(p, LocalVarTable, true);
      break;
    case kOpcAppendTop:
      ExecAssign(p, &CurrentTopTable(), true);
      break;
    case kOpcCommand:
      ExecRunCommand(p);
      break;
    case kOpcJump: {
      const int32_t target = CodeWord(p);
      if (!CurrentError.flag) Jump(p, target);
      // The decoded loop sets the flag at its jumps too, so both roads leave it alike.
      ProgramRunning = 1;
      break;
    }
    case kOpcResult:
      ExecResult(p);
      break;
    case kOpcGoto: {
      const int32_t n = CodeWord(p);
      if (CurrentError.flag) break;
      // Labels count from 1, so label 1 is labels[0]. The stored count and the real size are both
      // tested because they are separate values.
      if (n < 1 || n > p.labels.count || static_cast<size_t>(n) > p.labels.labels.size()) {
        SetCurrentErrorNumberText(kErrBadJump, std::to_string(n));
        break;
      }
      Jump(p, p.labels.labels[static_cast<size_t>(n - 1)].position);
      break;
    }
    case kOpcBegin:
      // Each nested block takes native stack, so the room is tested before going deeper.
      if (NestedTooDeep()) break;
      RunBlock(frame, kFrameEndOfBlock);
      break;
    case kOpcEndIf:
      // Ends no block; DebugCheck uses this state to pass over an end that follows an IF.
      frame.state = kFrameAfterIf;
      break;
    case kOpcWhile:
      if (!NestedTooDeep()) ExecWhile(frame);
      break;
    case kOpcEndLoopBody:
      frame.state = kFrameEndOfLoopBody;
      break;
    case kOpcCase:
      if (!NestedTooDeep()) ExecCase(frame);
      break;
    case kOpcEndCase:
      frame.state = kFrameEndOfCase;
      break;
    case kOpcIf: {
      bool truth = false;
      if (!ReadCondition(p, truth)) break;
      const int32_t elsePosition = CodeWord(p);
      // The THEN part is the statement that follows; a false condition goes on at the
      // ELSE part (or the end of the IF).
      if (!CurrentError.flag && !truth) Jump(p, elsePosition);
      break;
    }
    case kOpcExit:
      ExecExit(frame);
      break;
    case kOpcGlobalCommand:
      ExecGlobalCommandWord(p);
      break;
    default:
      SetCurrentErrorNumberText(kErrUnknownOpcode, std::to_string(opcode));
      break;
  }
}

}  // namespace

// Executes one statement and turns a pending error into the frame's error flag, with its line.
// Only range and overflow errors are caught; other exceptions pass through, and the scope objects
// undo the calls on the way.
void ExecStatement(RunFrame& frame, int32_t /*state*/) {
  TProg& p = *frame.program;
  const int32_t opPosition = p.position;
  int32_t opcode = CodeWord(p);
  if (DebugMode && !CurrentError.flag) DebugCheck(p, opcode, opPosition, frame);
  if (CurrentError.flag) frame.errorFlag = 1;
  // The opcode has been read by now, but a statement is not begun once a stop is requested.
  if (!frame.errorFlag && !RunState.stopFlag && !ProgramClosing) {
    // A range or overflow in a statement is a run error of its line, like any other.
    try {
      ExecOpcode(frame, p, opcode);
    } catch (const RangeError& e) {
      SetCurrentError(e.what());
    } catch (const OverflowError& e) {
      SetCurrentError(e.what());
    }
  }
  if (CurrentError.flag) {
    frame.errorFlag = 1;
    // The innermost statement fails first, then those of its callers in the same run. Keeping the
    // first line names the place where the error arose.
    if (!RunState.errorLineSet) {
      RunState.errorLineSet = 1;
      // Reading stands behind the code used, so the byte before it still belongs to the failing
      // statement. Without the -1 an error at a statement's end would be put on the next line.
      RunState.errorLine = std::max(LineOfPosition(p, p.position - 1), -1);
    }
  }
}

namespace {

// ---- the dispatch loop ----
// A routine's statements are decoded once under the code stamp and run in one loop:
// blocks and loops become jumps between code positions, each expression is found without
// a search, and the loop answers to stop requests before every statement. Anything else
// (commands, CASE, EXIT, damaged code) is the statement executor's, on the same positions.
enum : uint8_t {
  kInStatement,  // by ExecStatement
  kInNext,       // a marker
  kInBegin,
  kInEnd,
  kInJump,
  // The order from here to kInResult matters: DecodeStatement tests it as a range.
  kInCondition,  // IF or a WHILE's condition: on at `next` when true, else at `target`
  kInAssignLocal,
  kInAssignTop,
  kInAppendLocal,
  kInAppendTop,
  kInCall,
  kInResult,
};

// Needed because the loop counts blocks instead of recursing, so the native stack does not limit
// them.
constexpr int32_t kMaxBlockNesting = 10000;

// Reads a word without moving the position or setting an error, since decoding must leave no
// trace. For code shorter than 4 bytes the bound is negative, and every position is refused.
bool WordAt(const TProg& p, int32_t at, int32_t& v) {
  if (at < 0 || at > p.length - 4) return false;
  std::memcpy(&v, p.code.data() + at, 4);
  return true;
}

// With the length word at 20 holding 12, the expression covers 24 up to 36 and blobEnd is 36.
bool ExpressionAt(RunDecodedCode& code, const TProg& p, int32_t at, RunInstruction& in) {
  int32_t n = 0;
  if (!WordAt(p, at, n) || n < 0 || n > p.length - (at + 4)) return false;
  in.at = at + 4;
  in.size = n;
  in.blobEnd = at + 4 + n;
  in.expression = DecodeCodeBlob(code, p, in.at, n);
  return true;
}

// Fills a working copy and returns it only when all parts are readable. Otherwise the untouched
// form goes back, so ExecStatement runs the statement and raises its usual errors when it is
// reached.
RunInstruction DecodeStatementForm(RunDecodedCode& code, const TProg& p, int32_t at) {
  RunInstruction in;
  in.position = at;
  in.op = kInStatement;
  int32_t opcode = 0;
  if (!WordAt(p, at, opcode)) return in;
  RunInstruction d = in;
  d.next = at + 4;
  int32_t word = 0;
  const auto jumpTarget = [&](int32_t where) {
    // Accepts the same range as Jump, the end of the code included.
    return WordAt(p, where, d.target) && d.target >= 0 && d.target <= p.length;
  };
  switch (opcode) {
    case kOpcNop:
    case kOpcBeforeIf:
    case kOpcBeforeElse:
    case kOpcEndIf:
    case kOpcWhile:
    case kOpcEndLoopBody:
      // These have no effect of their own in the loop; the jumps and conditions around them carry
      // the flow.
      d.op = kInNext;
      return d;
    case kOpcBegin:
      d.op = kInBegin;
      return d;
    case kOpcEnd:
    case kOpcEndSub:
    case kOpcEndMain:
      d.op = kInEnd;
      return d;
    case kOpcJump:
      if (!jumpTarget(at + 4)) return in;
      d.op = kInJump;
      return d;
    case kOpcIf:
      if (!ExpressionAt(code, p, at + 4, d) || !WordAt(p, d.blobEnd, word) || !jumpTarget(d.blobEnd + 4)) return in;
      d.op = kInCondition;
      // Behind the expression come one word and the target. An IF at 100 with 20 bytes of
      // expression has its length at 104, the bytes from 108, the word at 128, the target at 132
      // and its THEN part at 136.
      d.next = d.blobEnd + 8;
      return d;
    case kOpcWhileCondition:
      if (!ExpressionAt(code, p, at + 4, d) || !WordAt(p, d.blobEnd, word) || !jumpTarget(d.blobEnd + 4) ||
          !WordAt(p, d.blobEnd + 8, word))
        return in;
      d.op = kInCondition;
      // A WHILE has one more word before its body, the body's marker, so its next statement lies 4
      // bytes further on than an IF's.
      d.next = d.blobEnd + 12;
      return d;
    case kOpcAssignLocal:
    case kOpcAssignTop:
    case kOpcAppendLocal:
    case kOpcAppendTop:
      // The variable's number stands between opcode and expression, which moves the expression 4
      // bytes back.
      if (!WordAt(p, at + 4, d.variable) || !ExpressionAt(code, p, at + 8, d)) return in;
      d.op = opcode == kOpcAssignLocal ? kInAssignLocal
             : opcode == kOpcAssignTop ? kInAssignTop
             : opcode == kOpcAppendLocal ? kInAppendLocal
                                          : kInAppendTop;
      d.next = d.blobEnd;
      return d;
    case kOpcCall:
    case kOpcResult:
      if (!ExpressionAt(code, p, at + 4, d)) return in;
      d.op = opcode == kOpcCall ? kInCall : kInResult;
      d.next = d.blobEnd;
      return d;
    default:
      return in;
  }
}

// The typed form of a decoded number statement: its expression's operands, and the
// variable an assignment writes, checked once against the routine's own table.
void DecodeNumberForm(const TProg& p, RunInstruction& d) {
  const bool topIsLocals = TopVarTable == &p.variables;
  // The form holds slots of the routine's own table, so it is worked out only while that table is
  // the local one. Operands left at 0 send the statement down the general road.
  if (LocalVarTable != &p.variables || !NumberFormOf(d.expression, p.variables, topIsLocals, d.number)) return;
  if (d.op == kInCondition || d.op == kInResult) return;
  const bool top = d.op == kInAssignTop || d.op == kInAppendTop;
  const KvVarType& t = p.variables;
  // A top variable qualifies only when the top table is this same table. The kind is checked here
  // because ExecNumber writes without looking.
  const bool number = (!top || topIsLocals) && d.variable >= 1 && d.variable <= t.count &&
                      t.entries[static_cast<size_t>(d.variable - 1)].value.kind == kValueNumber;
  if (number) {
    d.assigned.slot = d.variable - 1;
    // Notes that the form relies on the top table being the routine's own; ExecDecoded tests that
    // again at each execution.
    d.number.top = d.number.top || top;
  } else {
    // Drops a form whose operands fit but whose target does not, so StoreAssigned can report the
    // problem.
    d.number.operands = 0;
  }
}

RunInstruction DecodeStatement(RunDecodedCode& code, const TProg& p, int32_t at) {
  RunInstruction d = DecodeStatementForm(code, p, at);
  // A call is left out because its value is dropped, so a typed result would serve nothing.
  if (d.op >= kInCondition && d.op <= kInResult && d.op != kInCall) DecodeNumberForm(p, d);
  return d;
}

RunInstruction Outside(int32_t at) {
  RunInstruction in;
  in.position = at;  // ExecStatement reports it
  return in;
}

// Finds the statement at a position, decoding it on first use. Returned references and the links
// in Follow point into code.statements, so that container must not move its elements when it
// grows.
const RunInstruction& StatementAt(RunDecodedCode& code, const TProg& p, int32_t at, RunInstruction& outside) {
  // One slot per byte position and one for the end of the code, because jumps may lead there.
  if (code.statementAt.empty()) code.statementAt.assign(static_cast<size_t>(std::max(p.length, 0)) + 1, 0);
  if (at < 0 || static_cast<size_t>(at) >= code.statementAt.size()) return outside = Outside(at);
  int32_t& slot = code.statementAt[static_cast<size_t>(at)];
  if (slot == 0) {
    code.statements.push_back(DecodeStatement(code, p, at));
    // Stored plus one, so that 0 can mean not decoded yet: the first statement gets 1 and is read
    // from index 0.
    slot = static_cast<int32_t>(code.statements.size());
  }
  return code.statements[static_cast<size_t>(slot - 1)];
}

// The statement at `at` behind `in`: the usual ways on are linked once found.
const RunInstruction& Follow(RunDecodedCode& code, const TProg& p, const RunInstruction& in, int32_t at,
                             RunInstruction& outside) {
  // The outside form is a buffer overwritten for each stray position, so it neither keeps links
  // nor becomes the goal of one. A position that is neither next nor target is looked up each
  // time.
  const RunInstruction** link = &in == &outside ? nullptr
                                : at == in.next  ? &in.nextLink
                                : at == in.target ? &in.targetLink
                                                  : nullptr;
  if (link && *link) return **link;
  const RunInstruction& found = StatementAt(code, p, at, outside);
  if (link && &found != &outside) *link = &found;
  return found;
}

// The expression of a decoded statement, read as ExecStatement reads it: an error's line
// is the one where reading stands behind the expression.
int32_t Evaluate(TProg& p, const RunInstruction& in, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  p.position = in.blobEnd;
  return EvaluateDecodedBlob(p, in.expression, in.at, in.size, text, number);
}

void AssignDecoded(TProg& p, const RunInstruction& in, KvVarType* table, bool append) {
  std::string text;
  double number = 0.0;
  const int32_t type = Evaluate(p, in, text, number);
  if (CurrentError.flag) return;
  StoreAssigned(table, in.variable, type, text, number, append);
}

// A statement of typed number operands; false when it failed.
bool ExecNumber(TProg& p, const RunInstruction& in, int32_t& at) {
  KvVarType& locals = p.variables;
  p.position = in.blobEnd;  // an error's line, as Evaluate leaves it
  double x = 0.0;
  // On failure `at` is left alone; it moves on only once a value is there.
  if (!RunNumberForm(in.number, locals, x)) return false;
  at = in.next;
  switch (in.op) {
    case kInCondition:
      if (!IsTrue(x)) at = in.target;
      return true;
    case kInAssignLocal:
    case kInAssignTop:
      // Written without a check: the slot and its kind were tested on decoding, and ExecDecoded
      // has just confirmed the table.
      locals.entries[static_cast<size_t>(in.assigned.slot)].value.number = x;
      return true;
    case kInAppendLocal:
    case kInAppendTop:
      locals.entries[static_cast<size_t>(in.assigned.slot)].value.number += x;
      return true;
    default:  // kInResult
      p.resultNumber = x;
      return true;
  }
}

// False when the statement failed; `at` is where the routine goes on.
bool ExecDecoded(RunFrame& frame, TProg& p, const RunInstruction& in, int32_t& at, int32_t& depth) {
  // The same routine can run later under another top table, so the typed form is used only while
  // the tables are those it was decoded for.
  if (in.number.operands && LocalVarTable == &p.variables && (!in.number.top || TopVarTable == &p.variables))
    return ExecNumber(p, in, at);
  std::string text;
  double number = 0.0;
  switch (in.op) {
    case kInNext:
      at = in.next;
      return true;
    case kInBegin:
      // Only a damaged file nests blocks this deep; it ends as the nesting executor did.
      if (++depth > kMaxBlockNesting) {
        p.position = in.next;
        SetCurrentErrorNumber(kErrCallsTooDeep);
        return false;
      }
      at = in.next;
      return true;
    case kInEnd:
      // At depth 0 the end is the routine's own, and -1 ends the loop. A body with one inner block
      // goes from 0 to 1 and back to 0 before its last end gives -1.
      if (depth == 0) {
        at = -1;
        return true;
      }
      --depth;
      at = in.next;
      return true;
    case kInJump:
      at = in.target;
      ProgramRunning = 1;
      return true;
    case kInCondition: {
      const int32_t type = Evaluate(p, in, text, number);
      if (CurrentError.flag) return false;
      if (type != kTypeNumber) {
        SetCurrentErrorNumber(kErrTextCondition);
        return false;
      }
      at = IsTrue(number) ? in.next : in.target;
      return true;
    }
    case kInAssignLocal:
    case kInAssignTop:
    case kInAppendLocal:
    case kInAppendTop: {
      const bool local = in.op == kInAssignLocal || in.op == kInAppendLocal;
      AssignDecoded(p, in, local ? LocalVarTable : &CurrentTopTable(), in.op == kInAppendLocal || in.op == kInAppendTop);
      at = in.next;
      return !CurrentError.flag;
    }
    case kInCall:
      Evaluate(p, in, text, number);
      at = in.next;
      return !CurrentError.flag;
    case kInResult: {
      const int32_t type = Evaluate(p, in, text, number);
      if (CurrentError.flag) return false;
      if (type == kTypeText) p.resultText = std::move(text);
      else p.resultNumber = number;
      at = in.next;
      return true;
    }
    default:
      // The executor works on p.position, which the loop does not keep up to date, so the position
      // is handed over before and taken back after.
      p.position = in.position;
      ExecStatement(frame, kFrameEndOfBlock);
      at = p.position;
      return !frame.errorFlag;
  }
}

// Records a failure as the end of ExecStatement does; if that has already noted a line, the line
// stays.
void DecodedFailed(RunFrame& frame, TProg& p) {
  frame.errorFlag = 1;
  if (!RunState.errorLineSet) {
    RunState.errorLineSet = 1;
    RunState.errorLine = std::max(LineOfPosition(p, p.position - 1), -1);
  }
}

// The body of the frame's routine, as RunBlock(frame, kFrameEndOfBlock) runs it.
void RunRoutine(RunFrame& frame) {
  TProg& p = *frame.program;
  // Under the debugger statements stop where they start; labels may leave a block by
  // GOTO, which only the block-by-block executor follows as it always has.
  if (DebugMode || p.labels.count > 0) {
    RunBlock(frame, kFrameEndOfBlock);
    return;
  }
  RunDecodedCode& code = DecodedCodeOf(p);
  struct Busy {
    // The reference is to the counter itself, since ++ yields it. The count shows that a loop
    // holds references into the decoded code, recursive calls included, and is lowered on
    // exceptions too.
    int32_t& count;
    ~Busy() { --count; }
  } busy{++code.busy};
  // The loop's true position; p.position is set only where an expression, the executor or an error
  // line needs it.
  int32_t at = p.position;
  int32_t depth = 0;
  RunInstruction outside;
  try {
    const RunInstruction* in = nullptr;
    while (at >= 0 && !Stopped(frame)) {
      // An error already pending belongs to the statement about to start. ExecStatement notes its
      // line and marks the frame without executing it.
      if (CurrentError.flag) {
        p.position = at;
        ExecStatement(frame, kFrameEndOfBlock);
        return;
      }
      in = in ? &Follow(code, p, *in, at, outside) : &StatementAt(code, p, at, outside);
      if (!ExecDecoded(frame, p, *in, at, depth)) {
        if (CurrentError.flag) DecodedFailed(frame, p);
        return;
      }
    }
  } catch (const RangeError& e) {
    // A range or overflow in a statement is a run error of its line, like any other.
    SetCurrentError(e.what());
    DecodedFailed(frame, p);
  } catch (const OverflowError& e) {
    SetCurrentError(e.what());
    DecodedFailed(frame, p);
  }
}

}  // namespace

// Runs a program as a run of its own, with arguments given as comma-separated text. The result
// comes back as text with its kind; on failure the kind is 0, the text is empty and CurrentError
// tells why.
void RunProgram(TProg* program, std::string_view name, std::string_view args, int32_t& resultKind,
                std::string& resultText) {
  resultKind = 0;
  resultText.clear();
  if (!program) {
    SetCurrentError("nil program");
    return;
  }
  // Has to come before RunScope, which empties the frame stack and sets ProgramRunning and would
  // make each run look nested.
  if (FrameStack.empty() && !ProgramRunning) {
    LastRunErrorFile.clear();
    LastRunErrorLine = 0;
  }
  {
    RunScope run;
    ValueList list;
    ParseValueList(args, list, MakeSeparatorSet(","));
    {
      MonitorScope monitor(program->name.empty() ? name : std::string_view(program->name));
      // Created after the monitor, so the tables are taken down before the monitor closes.
      PreparedProgram prepared(*program);
      // Names are compared without regard to case. The breakpoint is placed again for each run
      // because firing removes it from the code.
      if (DebugMode && TextToUpper(program->name) == TextToUpper(BreakpointProgramName) && BreakpointLine >= 0)
        SetBreakpoint(program, BreakpointLine);
      if (!CurrentError.flag) {
        if (!MatchValueSignature(list, program->signature)) {
          SetCurrentErrorNumberText(kErrArgumentsMismatch, args);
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
    // Must stay inside the run's scope: the error line is in this run's state, which the closing
    // scope replaces.
    SetSourceSuffix(name.empty() ? std::string_view(program->programName) : name);
  }
  MarkFrameFailed();
}

// Finds a compiled program by name, rebuilds it from its source if it is out of date, loads it,
// runs it and frees it.
void RunProgramFile(std::string_view fileName, std::string_view args, std::string& resultText,
                    int32_t& resultKind) {
  resultText.clear();
  resultKind = 0;
  std::string name = TrimText(fileName);
  if (SplitFileName(name).ext.empty()) name = ApplyFileExtension(name, "PCC", true);
  if (!FindFileOnSearchPath(name, FileTypeOfExtension("PCC"))) {
    SetCurrentErrorNumberText(kErrFileNotFound, name);
    return;
  }
  const int64_t age = FileAge(name);
  const std::string source = ApplyFileExtension(name, "KVP", true);
  // A limit of 1000 rebuilds a file from 900 but not one from 1000. A time of -1 never counts as
  // old, and without a source the compiled file is used as it is.
  if (ProgramFileAge > 0 && age >= 0 && age < ProgramFileAge && FileAge(source) >= 0 && CompileHook) {
    CompileHook(source);
    if (CompileError.flag) {
      // After a failed rebuild the run is given up, so the outdated program is not run in its
      // place.
      CollectErrors(source);
      return;
    }
  }
  CompilerProcessType handle;
  LoadCompiledProgram(handle, name);
  if (CompileError.flag) {
    SetCurrentErrorNumberText(kErrCannotExecute, CompileError.text + " " + name);
    // The text has been copied into the run error, so the compile error can go.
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
  // Numbers count from 1 within the program of the current run; during a library call that is the
  // library's file, not the program that called it.
  TProg* top = RunTopProgram;
  if (top && n >= 1 && n <= top->subPrograms.count()) return top->subPrograms.items[static_cast<size_t>(n - 1)].get();
  SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(n));
  return nullptr;
}

// Runs sub-program n as the current routine, which is put back however the body ends.
template <typename Args, typename Result>
void RunSubProgram(int32_t n, TProg& sub, Args& a, Result* result) {
  struct Restore {
    int32_t r;
    ~Restore() { RunState.routine = r; }
  } restore{RunState.routine};
  // Error lines are looked up by this number, so it must name the sub-program while its body runs,
  // and the caller again afterwards.
  RunState.routine = n;
  RunBody(sub, a, result);
}

}  // namespace

void CallSubProgram(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result) {
  TProg* sub = SubProgramOf(n);
  if (!sub) return;
  LineArgs a{args};
  RunSubProgram(n, *sub, a, &result);
  // RunBody has written by-reference values into args; here they pass on to the caller's elements.
  // With differing counts the positions would not correspond, so nothing is copied.
  if (outParams.count() == args.count()) {
    for (int32_t i = 0; i < args.count(); ++i) {
      RunElType& o = *outParams.items[static_cast<size_t>(i)];
      // Only elements that stand for a variable take a value back; others have nowhere to keep it.
      if (o.kind != kElGlobal && o.kind != kElLocal) continue;
      const RunElType& v = *args.items[static_cast<size_t>(i)];
      o.number = v.number;
      o.text = v.text;
    }
  }
}

void CallSubProgramNumbers(int32_t n, const double* args, int32_t count, double& result) {
  // Stays 0 when the sub-program is unknown or its call fails.
  result = 0.0;
  TProg* sub = SubProgramOf(n);
  if (!sub) return;
  NumberArgs a{args, count};
  RunSubProgram(n, *sub, a, &result);
}

namespace {

// The routine of a library entry of the running program: its file's top program or one
// of its sub-programs; nullptr (with the run error set) when there is none.
TProg* LibraryRoutine(int32_t slot, int32_t routine, TProg*& file) {
  // Slots count from 1, and routine 0 is the file's top program. The file is set even when the
  // routine is missing; the error then names both, as in "3/7".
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
    // A library routine gets a run of its own, with fresh state and its file's tables, so its
    // frame becomes the outermost and its variables the top table.
    RunScope run;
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
  // Looked up before RunLibrary starts, because preparing the library's file pushes a library list
  // of its own and slot numbers would then refer to that one.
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
  ParseValueList(args, list, MakeSeparatorSet(","));
  if (!MatchValueSignature(list, routine->signature)) {
    SetCurrentErrorNumberText(kErrArgumentsMismatch, routine->name);
    return;
  }
  ValueArgs a{list};
  RunElType r;
  RunLibrary(*file, *routine, routineIndex, a, &r);
  // The result stays empty on an error; numbers are returned as text.
  if (!CurrentError.flag) result = r.type == kTypeText ? r.text : RealToText(r.number);
}

// Negates the opcode where the line's code starts. Nothing changes when the line has no code or
// its opcode is one of those refused below.
void SetBreakpoint(TProg* program, int32_t line) {
  if (!program) return;
  // The statement starts at the first code of its line (a line's code is noted piece by
  // piece, its opcode first), in the program or else in its sub-programs.
  TProg* code = nullptr;
  int32_t position = -1;
  auto search = [&](TProg& p, int32_t owner) {
    // The owner is 0 for the program and k for its sub-program k, so entries of another routine
    // with the same line are passed by.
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
  // A negative opcode already bears a breakpoint, and negating it again would remove it. The
  // listed low bytes are opcodes that take none.
  if (opcode <= 0 || low == 0 || low == 6 || low == 7 || low == 10 || low == 18 || low == 22 || low == 23 || low >= 27)
    return;
  opcode = -opcode;
  std::memcpy(code->code.data() + position, &opcode, 4);
  CodeChanged(*code);
  // Updated only after the opcode was marked, so a refused line leaves the earlier value in place.
  BreakpointLine = line;
}

// Has to be called before anything uses these hooks, since they are the way in for callers that do
// not name the functions directly.
void SetRunMachineHooks() {
  RunProgramHook = RunProgram;
  RunProgramFileHook = RunProgramFile;
  CallSubProgramHook = CallSubProgram;
  CallLibraryRoutineHook = CallLibraryRoutine;
  RunLibraryRoutineHook = RunLibraryRoutine;
  SetBreakpointHook = SetBreakpoint;
}

}  // namespace kv
