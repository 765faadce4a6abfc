/*
 * Gives the hook slots and the shared flags of the run-time system their storage and empty
 * starting values. Code in the upper layers stores a procedure in a slot, and lower code calls
 * through it without including the layer it reaches. ClearRunTimeHooks puts the table back to its
 * starting state, so a new slot needs its definition here, its declaration in the header and a
 * line in that function.
 */
#include "kv/foundation/RunTimeHooks.h"

#include "kv/foundation/RunStop.h"

namespace kv {

// Null is a constant initializer, so the slots are already empty before any start-up code that
// runs in another source file could fill one.
FindVarValueProc FindVarValueHook = nullptr;
FindGlobalValueProc FindGlobalValueHook = nullptr;
RunProgramProc RunProgramHook = nullptr;
RunProgramFileProc RunProgramFileHook = nullptr;
TextProc AboutBoxHook = nullptr;
CollectionPictureProc CollectionPictureHook = nullptr;
TextProc StatusTextHook = nullptr;
TextProc ScriptNoticeHook = nullptr;
IntProc PercentProgressHook = nullptr;
IntProc BaseProgressHook = nullptr;
LineExecutorProc LineExecutorHook = nullptr;
DebugStopProc DebugStopHook = nullptr;
ChooserProc ChooseFileHook = nullptr;
ChooserProc SelectPictureHook = nullptr;
ChooserProc BrowseCollectionHook = nullptr;
ChooserProc ChooseColorHook = nullptr;
ObjectPropertyProc ObjectPropertyHook = nullptr;
TableQueryProc TableQueryHook = nullptr;
QueryProc ChartQueryHook = nullptr;
QueryProc NetQueryHook = nullptr;
ObjectCommandProc ObjectCommandHook = nullptr;
ViewStatementProc ViewStatementHook = nullptr;
ChartStatementProc ChartStatementHook = nullptr;
CollectionStatementProc CollectionStatementHook = nullptr;
NoArgProc RepaintHook = nullptr;
NoArgProc ExpressionWindowHook = nullptr;
CompileProc CompileHook = nullptr;
NoArgProc DropCacheHook = nullptr;
BuiltinLookupProc BuiltinLookupHook = nullptr;
CallRoutineProc CallSubProgramHook = nullptr;
CallRoutineProc CallLibraryRoutineHook = nullptr;
RunLibraryRoutineProc RunLibraryRoutineHook = nullptr;
SetBreakpointProc SetBreakpointHook = nullptr;
GlobalCommandProc GlobalCommandHook = nullptr;
WordLookupProc WordLookupHook = nullptr;

// Borrowed, not owned: it is set and dropped as a bare pointer, and clearing it frees nothing.
KvVarType* CurrentVarTable = nullptr;

uint8_t MainRedrawFlag = 0;
uint8_t MainTimingFlag = 0;
uint8_t SwallowNextKey = 0;
int32_t ChartReferenceX = 0;
int32_t ChartReferenceY = 0;

// The redraw, timing and key flags and the chart reference point keep their values here; a caller
// that wants those fresh has to reset them itself.
void ClearRunTimeHooks() {
  // This slot is defined with the stop check in RunStop.cpp, but it is filled from above like the
  // others and so is emptied with them.
  LetEventsInHook = nullptr;
  FindVarValueHook = nullptr;
  FindGlobalValueHook = nullptr;
  RunProgramHook = nullptr;
  RunProgramFileHook = nullptr;
  AboutBoxHook = nullptr;
  CollectionPictureHook = nullptr;
  StatusTextHook = nullptr;
  ScriptNoticeHook = nullptr;
  PercentProgressHook = nullptr;
  BaseProgressHook = nullptr;
  LineExecutorHook = nullptr;
  DebugStopHook = nullptr;
  ChooseFileHook = nullptr;
  SelectPictureHook = nullptr;
  BrowseCollectionHook = nullptr;
  ChooseColorHook = nullptr;
  ObjectPropertyHook = nullptr;
  TableQueryHook = nullptr;
  ChartQueryHook = nullptr;
  NetQueryHook = nullptr;
  ObjectCommandHook = nullptr;
  ViewStatementHook = nullptr;
  ChartStatementHook = nullptr;
  CollectionStatementHook = nullptr;
  RepaintHook = nullptr;
  ExpressionWindowHook = nullptr;
  CompileHook = nullptr;
  DropCacheHook = nullptr;
  BuiltinLookupHook = nullptr;
  CallSubProgramHook = nullptr;
  CallLibraryRoutineHook = nullptr;
  RunLibraryRoutineHook = nullptr;
  SetBreakpointHook = nullptr;
  GlobalCommandHook = nullptr;
  WordLookupHook = nullptr;
  CurrentVarTable = nullptr;
}

}  // namespace kv
