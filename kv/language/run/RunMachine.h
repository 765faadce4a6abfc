#pragma once
// The run machine: executes the code stream of compiled programs. It is entered with a
// program file by name, with a loaded program tree, from inside an expression (a
// sub-program or a library routine) and from dialog buttons (a library routine with an
// argument text). Every entry saves the run state it changes and restores it on the way
// out, on the road of a range or overflow exception too, so runs nest and the run-time
// stays usable after a failed program.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/SystemUtilities.h"

namespace kv {

struct HardStack;
struct RunElLine;
struct RunElType;
struct TProg;

constexpr int32_t kFrameStackCapacity = 10000;
constexpr int32_t kTraceStackCapacity = 1000;

// Run errors of the statements.
constexpr int32_t kErrArgumentsMismatch = 28;
constexpr int32_t kErrNothingLoaded = 35;
constexpr int32_t kErrWrongKind = 93;
constexpr int32_t kErrUnknownOpcode = 95;
constexpr int32_t kErrBadVariable = 96;
constexpr int32_t kErrTextCondition = 98;
constexpr int32_t kErrBadJump = 99;
constexpr int32_t kErrBadExitCode = 137;
constexpr int32_t kErrCallsTooDeep = 143;
constexpr int32_t kErrTextExpected = 146;
constexpr int32_t kErrNumberExpected = 147;
constexpr int32_t kErrOutOfMemory = 170;
constexpr int32_t kErrInternalFault = 171;

// For a catch block around statements: the exception being handled becomes the run error
// of the statement it ended (a range or an overflow its own text, memory refused and any
// other fault their messages), so the program stops at its line and Kv goes on.
void SetStatementExceptionError();

// Frame states.
constexpr int32_t kFrameRunning = 1;
constexpr int32_t kFrameEndOfBlock = 2;
constexpr int32_t kFrameAfterIf = 3;
constexpr int32_t kFrameEndOfLoopBody = 4;
constexpr int32_t kFrameEndOfCase = 5;
constexpr int32_t kFrameInLoop = 6;
constexpr int32_t kFrameInCase = 7;
// The routine's own end was met: every block still open ends with it (a GOTO may have
// left blocks without their ends).
constexpr int32_t kFrameEndOfRoutine = 8;

struct RunStateType {
  int32_t routine = -1;  // -1 no run, 0 the top program, n its sub-program n
  std::unique_ptr<HardStack> trace;  // debug mode: descriptions of the calls
  int32_t lastStoppedLine = 0;
  int32_t callDepth = 0;
  int32_t stepDepth = 0;
  int32_t traceCount = 0;
  uint8_t stopFlag = 0;  // ends every run: EXIT 2, a queued global command, the debugger
  uint8_t stepFlag = 0;
  uint8_t stepInto = 0;
  int32_t errorLine = -1;  // source line (from 1) of the first error, -1 unknown
  uint8_t errorLineSet = 0;
  int32_t subProgramCount = 0;
};

extern RunStateType RunState;
// The frame of the statements that run; none outside runs.
extern RunFrame* CurrentFrame;
// The top program of the running run (its functions and libraries are current).
extern TProg* RunTopProgram;
extern uint8_t ProgramRunning;
// Frames open in this run: the callers' frames live on the native stack, with their calls.
extern int32_t FrameDepth;
// Whether the run is asked to stop (EXIT 2, the person's stop) or the program to close;
// every so often it lets the windows in (RunStop.h).
inline bool RunStopRequested() { return StopWanted() || RunState.stopFlag; }
// A stop the person asked for, seen by the run at `position` of `p` (routine `owner`, or
// the current routine), ends the run as an error of that statement's line, so that every
// caller hears it and the place is shown.
void NoteUserStop(const TProg& p, int32_t position, int32_t owner = -1);
// A number's truth as conditions take it.
inline bool IsTrue(double x) { return x >= 0.5 || x <= -0.5; }
// Debug mode (the program editor's debug run) and the breakpoint it set by name.
extern uint8_t DebugMode;
extern std::string BreakpointProgramName;
extern int32_t BreakpointLine;
// The source (KVP) and line (from 1) of the first error of the latest run; kept until
// its user clears them (empty name: none).
extern std::string LastRunErrorFile;
extern int32_t LastRunErrorLine;
// The date of the run-time's own executable: compiled files older than it are compiled
// again from their source before they run (seconds; 0 unknown).
extern int64_t ProgramFileAge;

// The modification time of a file in seconds, -1 when it does not exist.
int64_t FileAge(std::string_view name);

void RunProgramFile(std::string_view fileName, std::string_view args, std::string& resultText,
                    int32_t& resultKind);
// Compiles `source` (through the compile hook when there is one) for whoever asked: false
// when it failed, the failure then the current error, naming the source and the line
// where it failed, which is also where the program editor shows a run's error.
bool CompileForCaller(std::string_view source);
void RunProgram(TProg* program, std::string_view name, std::string_view args, int32_t& resultKind,
                std::string& resultText);
void CallSubProgram(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result);
// CallSubProgram for number arguments passed by value and a number result (the callers
// have checked the function's kinds).
void CallSubProgramNumbers(int32_t n, const double* args, int32_t count, double& result);
// The same for sub-program n already found (SubProgramOfRun).
void CallSubProgramNumbers(TProg& sub, int32_t n, const double* args, int32_t count, double& result);
// Sub-program n of the running top program; nullptr when there is none.
TProg* SubProgramOfRun(int32_t n);
void CallLibraryRoutine(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result);
void RunLibraryRoutine(int32_t slot, int32_t routine, std::string_view args, std::string& result);
void SetBreakpoint(TProg* program, int32_t line);
// The debugger's stop at a line of the program (or library) of that name: placed in the
// programs of the run in progress and in those it loads later.
void SetBreakpointByName(std::string_view programName, int32_t line);

void RunBlock(RunFrame& frame, int32_t state);
void ExecStatement(RunFrame& frame, int32_t state);

// Operands of the code stream, for the statements and the built-in commands: a word,
// and an expression evaluated where it lies (1 number, 2 text, 0 after an error).
int32_t ReadCodeWord(TProg& program);
int32_t EvaluateCodeExpression(TProg& program, std::string& text, double& number);
// The program whose code runs (a sub-program or the top program); none outside runs.
TProg* RunningCode();

// Built-in commands (opcode 7) and the global command word (opcode 30).
void ExecRunCommand(TProg& program);
void ExecGlobalCommandWord(TProg& program);

// Installs the entries above into their hook slots.
void SetRunMachineHooks();

}  // namespace kv
