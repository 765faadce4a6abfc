#pragma once
// The run-time hook table: procedure slots through which the lower layers call services
// that live higher up (the run machine, dialogs, the main window, charts, the
// communicator) without including them. Every slot is empty until its server fills it:
// the run-time start fills the run-time system's own (SetRunTimeHooks), the main window
// the rest right after the system has started. A caller tests only the slots that may
// still be empty when it runs (ChooseFileHook, DebugStopHook, and any slot in code that
// can run without a main window).
//
// Also here: the few flags that the main window, the chart model and the run-time system
// share and that lower layers read or set.
#include <cstdint>
#include <string>
#include <string_view>

class QImage;

namespace kv {

struct TypedValue;
struct KvVarType;
struct TProg;
struct RunElType;
struct RunElLine;
struct PixCollObj;
struct GlobalCommand;

// Value lookup by name; `out` keeps kind 0 when nothing is found.
using FindVarValueProc = void (*)(KvVarType* table, std::string_view name, TypedValue& out);
using FindGlobalValueProc = void (*)(std::string_view name, TypedValue& out);

// Runs a loaded program tree / a compiled program file with an argument text.
using RunProgramProc = void (*)(TProg* program, std::string_view name, std::string_view args,
                                int32_t& resultKind, std::string& resultText);
using RunProgramFileProc = void (*)(std::string_view fileName, std::string_view args,
                                    std::string& resultText, int32_t& resultKind);

using TextProc = void (*)(std::string_view text);
using IntProc = void (*)(int32_t value);
using NoArgProc = void (*)();

// Picture n (1-based) of a collection; false (and `out` untouched) when there is none.
using CollectionPictureProc = bool (*)(int32_t n, PixCollObj* collection, QImage& out);

// The dialog-form line executor: runs a line or a dialog file; `ok` when it produced a
// result (a dialog closed with OK), which is then in `result`.
using LineExecutorProc = void (*)(std::string_view line, bool& ok, std::string& result);

using DebugStopProc = void (*)(TProg* calling, int32_t sourceLine);

// The chooser shape of FILEDLG: `name` the start name in and the chosen name out, `value`
// the entry value in and the chosen index (or colour) out, `second` a second result.
using ChooserProc = void (*)(bool& accepted, std::string& name, int32_t& value, int32_t& second);

using ObjectPropertyProc = void (*)(int32_t& object, std::string_view word, int32_t number,
                                    std::string& out);
using TableQueryProc = void (*)(std::string_view name, int32_t kind, int32_t mode, std::string& out,
                                int32_t number);
// Chart and network queries: a task text and numbers in, the answer text out.
using QueryProc = void (*)(std::string_view text, int32_t a, int32_t b, std::string& out, int32_t c);

using ObjectCommandProc = void (*)(int32_t a, int32_t b, std::string_view text);
using ViewStatementProc = void (*)(std::string_view word, double a, double b, double c, double d);
using ChartStatementProc = void (*)(std::string_view word, std::string_view text, double a, double b,
                                    double c, double d);
using CollectionStatementProc = void (*)(std::string_view word, std::string_view fileName, int32_t n);

using CompileProc = void (*)(std::string_view sourceFileName);
// Index of a function of the current function list by name; 0 when there is none.
using BuiltinLookupProc = void (*)(std::string_view name, int32_t& index);
// Calls callable n with its argument line; out-parameters go back through `outParams`,
// the result into `result`.
using CallRoutineProc = void (*)(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result);
using RunLibraryRoutineProc = void (*)(int32_t slot, int32_t routine, std::string_view args,
                                       std::string& result);
using SetBreakpointProc = void (*)(TProg* program, int32_t line);
using GlobalCommandProc = void (*)(const GlobalCommand& command);
// Index of a word in word table `table` (1..9); 0 when absent.
using WordLookupProc = int32_t (*)(std::string_view word, int32_t table);

extern FindVarValueProc FindVarValueHook;
extern FindGlobalValueProc FindGlobalValueHook;
extern RunProgramProc RunProgramHook;
extern RunProgramFileProc RunProgramFileHook;
extern TextProc AboutBoxHook;
extern CollectionPictureProc CollectionPictureHook;
extern TextProc StatusTextHook;
extern TextProc ScriptNoticeHook;
extern IntProc PercentProgressHook;
extern IntProc BaseProgressHook;
extern LineExecutorProc LineExecutorHook;
extern DebugStopProc DebugStopHook;
extern ChooserProc ChooseFileHook;
extern ChooserProc SelectPictureHook;
extern ChooserProc BrowseCollectionHook;
extern ChooserProc ChooseColorHook;
extern ObjectPropertyProc ObjectPropertyHook;
extern TableQueryProc TableQueryHook;
extern QueryProc ChartQueryHook;
extern QueryProc NetQueryHook;
extern ObjectCommandProc ObjectCommandHook;
extern ViewStatementProc ViewStatementHook;
extern ChartStatementProc ChartStatementHook;
extern CollectionStatementProc CollectionStatementHook;
extern NoArgProc RepaintHook;
extern NoArgProc ExpressionWindowHook;
extern CompileProc CompileHook;
extern NoArgProc DropCacheHook;
extern BuiltinLookupProc BuiltinLookupHook;
extern CallRoutineProc CallSubProgramHook;
extern CallRoutineProc CallLibraryRoutineHook;
extern RunLibraryRoutineProc RunLibraryRoutineHook;
extern SetBreakpointProc SetBreakpointHook;
extern GlobalCommandProc GlobalCommandHook;
extern WordLookupProc WordLookupHook;

// The table in which value lists resolve names first: a running script's own, else none.
extern KvVarType* CurrentVarTable;

// Empties every slot and CurrentVarTable (a process starts so; tests start over with it).
void ClearRunTimeHooks();

// Set by the wait command, read and cleared by the main window: redraw the scene objects
// on the next repaint / time the frames.
extern uint8_t MainRedrawFlag;
extern uint8_t MainTimingFlag;
// Set when a dialog form with a table closes, read and cleared by the main window: the
// key that ended the form (its release or repeat) must not reach the main window.
extern uint8_t SwallowNextKey;

// The chart's shared reference point, kept by the chart model; configured global
// commands take their position from it.
extern int32_t ChartReferenceX;
extern int32_t ChartReferenceY;

}  // namespace kv
