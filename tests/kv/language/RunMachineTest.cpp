// The run machine on programs built by hand: statements, calls, recursion, errors with
// their source line, nesting limits and the state left for the next run.
#include <gtest/gtest.h>

#include <cstring>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/RunTimeHookSetup.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/ProgramBuilder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Each test builds a program with ProgramBuilder, runs it through Run and compares the result or
// the error text. Tables, hooks and run state are globals shared by all tests, so SetUp prepares
// them anew and TearDown releases them.
class RunMachine : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    LoadBuiltCommandWords();
    ClearRunTimeHooks();
    SetRunTimeHooks();
    InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
    // The debug mode is a global that the breakpoint test switches on, so every test here starts
    // with it off.
    DebugMode = 0;
  }
  void TearDown() override {
    ClearCompileError();
    DoneVarTable(Globals);
    FreeFunctionLists();
    LanguageTest::TearDown();
  }

  // Runs the program with the argument text: the result as text, or "error: " and the
  // current error text.
  static std::string Run(TProg& program, std::string_view args = "") {
    int32_t kind = 0;
    std::string result;
    // Read before the run, because RunProgram must put back both table pointers and the function
    // list depth whether the program succeeds or fails.
    KvVarType* top = TopVarTable;
    KvVarType* local = LocalVarTable;
    const int32_t depth = FunctionListDepth();
    RunProgram(&program, program.programName, args, kind, result);
    EXPECT_EQ(TopVarTable, top);
    EXPECT_EQ(LocalVarTable, local);
    EXPECT_EQ(FunctionListDepth(), depth);
    if (CurrentError.flag) {
      // The text is copied before the errors are cleared, and clearing them lets the next Run in
      // the same test start without an old error.
      std::string text = "error: " + CurrentError.text;
      ClearAllErrors();
      return text;
    }
    return result;
  }

  // What must hold between two runs, also after one that ended in an error or an EXIT. Run does
  // not check this itself, so a test that needs it has to call it.
  static void ExpectCleanState() {
    EXPECT_EQ(CurrentFrame, nullptr);
    EXPECT_EQ(RunTopProgram, nullptr);
    EXPECT_EQ(ProgramRunning, 0);
    EXPECT_EQ(RunState.stopFlag, 0);
    EXPECT_EQ(RunMonitorNow(), nullptr);
  }
};

// FUNCTION FIB(N : NUMBER) : NUMBER; IF N < 2 THEN RESULT N ELSE RESULT FIB(N-1)+FIB(N-2)
std::unique_ptr<TProg> FibProgram(ProgramBuilder& b) {
  b.Sub("FIB", "N : NUMBER", 1);
  // The value returned by If goes to Else, and the one returned by Else goes to EndIf. Passing
  // them on in this order ties the three calls to the same IF.
  const int32_t elseAt = b.If("N < 2");
  b.SetResult("N");
  const int32_t endAt = b.Else(elseAt);
  b.SetResult("FIB(N - 1) + FIB(N - 2)");
  b.EndIf(endAt);
  b.EndSub();
  b.Main();
  b.Params("K : NUMBER");
  b.Result(1);
  b.SetResult("FIB(K)");
  b.EndMain();
  return b.Take();
}

TEST_F(RunMachine, LoopsAssignmentsAndAppendsComputeTheirResults) {
  ProgramBuilder b("SUMS");
  b.Vars("S, I : NUMBER; T : TEXT");
  b.Result(2);
  b.Assign("I", "1");
  auto loop = b.While("I <= 10");
  b.Begin();
  // With true as the third argument the value is added to the old one. S becomes 1 + 2 + ... + 10
  // = 55 and T gains one x in each of ten turns.
  b.Assign("S", "I", true);
  b.Assign("T", "'x'", true);
  b.Assign("I", "I + 1");
  b.End();
  b.EndWhile(loop);
  b.SetResult("T + S");
  b.EndMain();
  auto p = b.Take();
  EXPECT_EQ(Run(*p), "xxxxxxxxxx55");
  EXPECT_EQ(Run(*p), "xxxxxxxxxx55") << "each run starts from the program's own variables";
  ExpectCleanState();
}

// Each turn adds four characters, so 100 turns ask for 400 and the text must stop at 255. After 63
// turns S has 252; turn 64 adds 'abc' and reaches the limit, and its 'd' and everything later is
// dropped.
TEST_F(RunMachine, TextsLengthenedInALoopStopAtTheLongestText) {
  ProgramBuilder b("GROW");
  b.Vars("S : TEXT; P : TEXT; I : NUMBER");
  b.Result(2);
  auto loop = b.While("I < 100");
  b.Begin();
  b.Assign("S", "S + 'abc'");
  b.Assign("S", "'d'", true);
  // P grows at its front instead of its end. It reaches 100 characters, stays below the limit and
  // is not part of the result.
  b.Assign("P", "'x' + P");
  b.Assign("I", "I + 1");
  b.End();
  b.EndWhile(loop);
  b.SetResult("S");
  b.EndMain();
  auto p = b.Take();
  std::string grown;
  // 64 times four characters make 256, and the cut to 255 takes off the last 'd'.
  for (int i = 0; i < 64; ++i) grown += "abcd";
  grown.resize(255);
  EXPECT_EQ(Run(*p), grown);
  EXPECT_EQ(Run(*p), grown) << "the next run starts from the empty text again";
}

TEST_F(RunMachine, IfTakesThenForHalfAndMoreElseBelow) {
  // The -0.5 shows that size counts and not sign: a plain test for x >= 0.5 would send it to ELSE.
  for (auto [x, expected] : {std::pair{"0.4", "else"}, {"-0.5", "then"}, {"0.5", "then"}, {"0", "else"}}) {
    SCOPED_TRACE(x);
    ProgramBuilder b("IFS");
    b.Params("X : NUMBER");
    b.Result(2);
    const int32_t elseAt = b.If("X");
    b.SetResult("'then'");
    const int32_t endAt = b.Else(elseAt);
    b.SetResult("'else'");
    b.EndIf(endAt);
    b.EndMain();
    auto p = b.Take();
    EXPECT_EQ(Run(*p, x), expected);
  }
}

// CASE T OF 'a': RESULT 'lower'; 'A': RESULT 'upper'; [ELSE RESULT 'other'] END
std::unique_ptr<TProg> CaseProgram(bool withElse) {
  ProgramBuilder b("CASES");
  b.Params("T : TEXT");
  b.Vars("R : TEXT");
  b.Result(2);
  b.Assign("R", "'none'");
  // The CASE is laid out word by word: the expression, a jump to the table, the branches, then the
  // table with its records. The table comes last because its records need the positions of the
  // branches.
  b.W(kOpcCase);
  b.X("T");
  b.W(kOpcJump);
  const int32_t tableAt = b.Pos();
  b.W(0);
  struct Branch {
    char kind;
    const char* label;
    const char* result;
    int32_t branch = 0;
    int32_t jumpAt = 0;
  };
  std::vector<Branch> branches = {{'I', "a", "'lower'"}, {'I', "A", "'upper'"}};
  // ELSE is a record too, with kind 0 and no label, and it stands last in the table.
  if (withElse) branches.push_back({0, "", "'other'"});
  for (Branch& br : branches) {
    br.branch = b.Pos();
    b.Assign("R", br.result);
    b.W(kOpcJump);
    br.jumpAt = b.Pos();
    b.W(0);
  }
  // Fills in the jump target left as 0 above, now that the branches are written and the table's
  // start is known.
  b.Patch(tableAt, b.Pos());
  // The position just after the table: 8 bytes for the two words in front, then the records. The
  // end of each branch jumps here, onto the end-of-case word, so this sum must change with any
  // change to the table's layout.
  const int32_t behind = b.Pos() + 8 + static_cast<int32_t>(branches.size()) * kCaseRecordBytes;
  b.W(static_cast<int32_t>(branches.size()));
  b.W(2);
  for (Branch& br : branches) {
    b.Patch(br.jumpAt, behind);
    CaseRecord r;
    r.kind = br.kind;
    r.valueKind = br.kind ? 2 : 0;
    r.text = br.label;
    r.branch = br.branch;
    r.end = behind;
    const auto bytes = CaseRecordBytes(r);
    EmitCode(bytes.data(), kCaseRecordBytes);
  }
  b.W(kOpcEndCase);
  b.SetResult("R");
  b.EndMain();
  return b.Take();
}

TEST_F(RunMachine, CaseMatchesTextsExactlyAndGoesOnWhenNothingMatches) {
  auto p = CaseProgram(false);
  EXPECT_EQ(Run(*p, "'a'"), "lower");
  EXPECT_EQ(Run(*p, "'A'"), "upper");
  // No record matches, so R keeps the 'none' it was given before the CASE.
  EXPECT_EQ(Run(*p, "'b'"), "none");
  auto q = CaseProgram(true);
  EXPECT_EQ(Run(*q, "'b'"), "other");
  ExpectCleanState();
}

TEST_F(RunMachine, RecursiveSubProgramsGetTheirOwnVariablesAtEveryLevel) {
  ProgramBuilder b("FIBS");
  auto p = FibProgram(b);
  // Each level calls FIB twice, and N must still be its own value after FIB(N - 1) returns, or
  // FIB(N - 2) would get the wrong argument and the sum would not be 610.
  EXPECT_EQ(Run(*p, "15"), "610");
  EXPECT_EQ(Run(*p, "1"), "1");
  ExpectCleanState();
}

// Each level's texts and numbers come back to it when the level below returns, and a
// level starts with the values its caller's level holds at the call.
TEST_F(RunMachine, EveryLevelOfARecursionGetsItsOwnValuesBackAfterTheCallsBelowIt) {
  ProgramBuilder b("LEVELS");
  b.Sub("R", "N : NUMBER", 2);
  b.Vars("T : TEXT; S : TEXT; D : NUMBER; E : TEXT");
  // Reads D before this level sets it, so E shows the value taken over from the caller: 0 at N =
  // 2, then 2 at N = 1 and 1 at N = 0.
  b.Assign("E", "'[' + D + ']'");
  b.Assign("T", "'x' + N");
  b.Assign("D", "N");
  const int32_t elseAt = b.If("N > 0");
  b.Assign("S", "R(N - 1)");
  const int32_t endAt = b.Else(elseAt);
  b.Assign("S", "'<' + T + D + '>'");
  b.EndIf(endAt);
  // T, D and E are read after the call below has set variables of the same names, so a level that
  // did not get its own back would print the deeper ones.
  b.SetResult("T + D + E + S + '.'");
  b.EndSub();
  b.Main();
  b.Vars("T 'top'");
  b.Result(2);
  b.SetResult("R(2) + T");
  b.EndMain();
  auto p = b.Take();
  // From the inside out: N = 0 gives x00[1]<x00>. and N = 1 puts x11[2] in front and a dot behind,
  // then N = 2 does the same with x22[0]. The main program's own T adds top, untouched by the T
  // inside R.
  EXPECT_EQ(Run(*p), "x22[0]x11[2]x00[1]<x00>...top");
  EXPECT_EQ(Run(*p), "x22[0]x11[2]x00[1]<x00>...top");
  ExpectCleanState();
}

TEST_F(RunMachine, ReferenceParametersReachTheCallerWhenTheCallReturns) {
  ProgramBuilder b("REFS");
  // FUNCTION BUMP(@X : NUMBER; @T : TEXT; Y : NUMBER) : NUMBER
  b.Sub("BUMP", "X : NUMBER; T : TEXT; Y : NUMBER", 1, "120");
  b.Assign("X", "X + Y");
  b.Assign("T", "T + '!'");
  // Y is not a reference parameter, so this 0 must not reach B, which still prints as 5.
  b.Assign("Y", "0");
  b.SetResult("X");
  b.EndSub();
  b.Main();
  b.Vars("A 1; S 'hi'; B 5; R 0");
  b.Result(2);
  b.Assign("R", "BUMP(A, S, B)");
  b.SetResult("A + ' ' + S + ' ' + B + ' ' + R");
  b.EndMain();
  auto p = b.Take();
  // X becomes 1 + 5 = 6, which comes back in A and, as the function's result, in R.
  EXPECT_EQ(Run(*p), "6 hi! 5 6");
}

TEST_F(RunMachine, ExitOneLeavesTheSubProgramAndExitTwoEndsTheWholeRun) {
  ProgramBuilder b("EXITS");
  b.Sub("LEAVE", "M : NUMBER", 1);
  b.SetResult("1");
  // With M = 1 the result 1 set before it stands and the 2 is never set. With M = 2 the main
  // program ends as well, before it has set any result.
  b.Exit("M");
  b.SetResult("2");
  b.EndSub();
  b.Main();
  b.Params("M : NUMBER");
  b.Vars("S 'start'");
  b.Result(2);
  b.Assign("S", "S + LEAVE(M)");
  b.Assign("S", "'after'", true);
  b.SetResult("S");
  b.EndMain();
  auto p = b.Take();
  EXPECT_EQ(Run(*p, "1"), "start1after");
  EXPECT_EQ(Run(*p, "2"), "") << "nothing after the EXIT 2 ran";
  // A code of 3 is a run error. The program has no line marks, so the line is given as 0.
  EXPECT_EQ(Run(*p, "3"), "error: " + GetErrorMessage(kErrBadExitCode) + " 3/EXITS.KVP Line 0");
  ExpectCleanState();
}

TEST_F(RunMachine, ArgumentsOfTheWrongKindRunNoStatement) {
  ProgramBuilder b("KINDS");
  b.Params("N : NUMBER");
  b.Result(1);
  b.SetResult("N");
  b.EndMain();
  auto p = b.Take();
  // What was given and what the heading asks for; no line known.
  EXPECT_EQ(Run(*p, "'text'"), "error: " + GetErrorMessage(kErrArgumentsMismatch) +
                                   " 'text', the program takes KINDS(N:NUMBER):NUMBER/KINDS.KVP Line 0");
  // The same program object runs normally after the refused call, so a mismatch leaves nothing
  // behind in it.
  EXPECT_EQ(Run(*p, "7"), "7");
}

TEST_F(RunMachine, AnErrorCarriesItsSourceLineOnce) {
  ProgramBuilder b("LINES", true);
  b.Vars("N 0");
  b.Result(1);
  b.Line(2);
  b.Assign("N", "1");
  b.Line(3);
  b.Assign("N", "N / 0");
  b.Line(4);
  b.SetResult("N");
  b.EndMain();
  auto p = b.Take();
  // The whole text is compared, so a program name and line added a second time on the way out
  // would fail here.
  EXPECT_EQ(Run(*p), "error: " + GetErrorMessage(19) + "/LINES.KVP Line 3");
  // Run has already cleared the errors, so this line number must outlast ClearAllErrors.
  EXPECT_EQ(LastRunErrorLine, 3);
}

TEST_F(RunMachine, ABreakpointStopsOnceAtItsLineInDebugMode) {
  ProgramBuilder b("STEPS", true);
  b.Vars("N 0");
  b.Result(1);
  b.Line(2);
  b.Assign("N", "1");
  b.Line(3);
  b.Assign("N", "N + 1");
  b.Line(4);
  b.SetResult("N");
  b.EndMain();
  auto p = b.Take();
  // The hook's lambda captures nothing and can reach the vector only because it is static. A
  // static vector also keeps its contents, so it is emptied before use.
  static std::vector<int32_t> stops;
  stops.clear();
  DebugStopHook = [](TProg*, int32_t line) { stops.push_back(line); };
  DebugMode = 1;
  BreakpointProgramName = "STEPS";
  BreakpointLine = 3;
  EXPECT_EQ(Run(*p), "2");
  EXPECT_EQ(stops, std::vector<int32_t>{3});
  stops.clear();
  // With -1 no line matches, and the hook must stay silent although the debug mode and the program
  // name are still set.
  BreakpointLine = -1;
  EXPECT_EQ(Run(*p), "2");
  EXPECT_TRUE(stops.empty()) << "a breakpoint fires once";
  DebugMode = 0;
  BreakpointProgramName.clear();
}

TEST_F(RunMachine, RunawayRecursionStopsWithTheRunErrorAndTheNextRunWorks) {
  ProgramBuilder b("DEEP");
  b.Sub("DOWN", "N : NUMBER", 1);
  // There is no end condition, so only the machine's own limit on nested calls can stop it.
  b.SetResult("DOWN(N + 1)");
  b.EndSub();
  b.Main();
  b.Result(1);
  b.SetResult("DOWN(1)");
  b.EndMain();
  auto p = b.Take();
  const std::string r = Run(*p);
  // rfind with position 0 finds the text only at the very start, so this is a prefix check; what
  // follows the sub-program's name is left open.
  EXPECT_EQ(r.rfind("error: " + GetErrorMessage(kErrCallsTooDeep) + " DOWN", 0), 0u) << r;
  ExpectCleanState();
  ProgramBuilder f("FIBS");
  auto fib = FibProgram(f);
  EXPECT_EQ(Run(*fib, "10"), "55");
}

TEST_F(RunMachine, BlocksNestedWithoutEndStopWithTheRunError) {
  ProgramBuilder b("NEST");
  auto p = b.Take();
  constexpr int32_t kDepth = 300000;  // more than any stack holds, as a damaged file may
  // The code is written directly as 4-byte words: 300,000 BEGINs, not one of them closed, and a
  // single end word, 1,200,004 bytes in all.
  p->code.assign(static_cast<size_t>(kDepth + 1) * 4, 0);
  const int32_t begin = kOpcBegin;
  for (int32_t i = 0; i < kDepth; ++i) std::memcpy(p->code.data() + i * 4, &begin, 4);
  const int32_t end = kOpcEndMain;
  std::memcpy(p->code.data() + kDepth * 4, &end, 4);
  // length is kept apart from the vector's size and must be set again after the code is replaced
  // by hand.
  p->length = static_cast<int32_t>(p->code.size());
  const std::string r = Run(*p);
  EXPECT_EQ(r.rfind("error: " + GetErrorMessage(kErrCallsTooDeep), 0), 0u) << r.substr(0, 80);
  ExpectCleanState();
}

TEST_F(RunMachine, ARangeErrorLeavesTheRunTimeReadyForTheNextProgram) {
  ProgramBuilder b("RANGE");
  b.Sub("HUGE", "N : NUMBER", 1);
  b.SetResult("N DIV 2");
  b.EndSub();
  b.Main();
  b.Result(1);
  // 10 ^ 30 is fine as a real but far outside the integers that DIV works on, so the error arises
  // inside the sub-program while the main program's call is still open.
  b.SetResult("HUGE(10 ^ 30)");
  b.EndMain();
  auto p = b.Take();
  int32_t kind = 0;
  std::string result;
  const int32_t depth = FunctionListDepth();
  KvVarType* top = TopVarTable;
  // Called directly instead of through Run to pass a file name ending in .PCC; the error must
  // still name the source as RANGE.KVP.
  RunProgram(p.get(), "RANGE.PCC", "", kind, result);
  EXPECT_EQ(CurrentError.text.rfind(GetErrorMessage(31), 0), 0u) << "a run error of the program";
  EXPECT_NE(CurrentError.text.find("/RANGE.KVP Line"), std::string::npos) << CurrentError.text;
  EXPECT_EQ(FunctionListDepth(), depth);
  EXPECT_EQ(TopVarTable, top);
  ExpectCleanState();
  ClearAllErrors();
  ProgramBuilder f("FIBS");
  auto fib = FibProgram(f);
  EXPECT_EQ(Run(*fib, "12"), "144");
}

TEST_F(RunMachine, ProgramFilesRunByNameAndMissingOnesAreError40) {
  testsupport::TempDir dir;
  ProgramBuilder b("FIBS");
  auto p = FibProgram(b);
  const std::string file = dir.path() + "/FIBS.PCC";
  // The program is written out and then loaded by name, so the run below also proves that the file
  // form keeps the code, the sub-program and the parameters intact.
  ASSERT_EQ(WriteProgramFile(*p, file), 0);
  std::string result;
  int32_t kind = 0;
  RunProgramFile(file, "20", result, kind);
  EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(result, "6765");
  EXPECT_EQ(kind, 1);
  RunProgramFile(dir.path() + "/NONE.PCC", "", result, kind);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(40) + " " + dir.path() + "/NONE.PCC");
}

TEST_F(RunMachine, BadCodeIsARunErrorNotACrash) {
  struct Case {
    const char* name;
    std::vector<int32_t> words;
    int32_t error;
  };
  // Each case is a few raw words. Jump target 5000 lies far beyond two words of code, label 3 does
  // not exist even when L is added, and the program declares no variable 9.
  const Case cases[] = {
      {"unknown opcode", {77}, kErrUnknownOpcode},
      {"jump outside", {kOpcJump, 5000}, kErrBadJump},
      {"label outside", {kOpcGoto, 3}, kErrBadJump},
      {"code runs out", {kOpcNop}, kErrCannotExecute},
      {"variable outside", {kOpcAssignTop, 9}, kErrCannotExecute},
      {"block ends twice", {kOpcBegin, kOpcEnd, kOpcEnd, kOpcNop}, kErrCannotExecute},
  };
  // A routine with labels runs by another road; its label L lies where `labelAt` says.
  for (const int32_t labelAt : {-1, 0, 100000}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " label at " + std::to_string(labelAt));
      ProgramBuilder b("BAD");
      for (int32_t w : c.words) b.W(w);
      // Cuts the code to the words emitted, so a read past the last one leaves the vector instead
      // of finding spare bytes.
      b.Current().code.resize(static_cast<size_t>(b.Current().length));
      auto p = b.Take();
      // -1 adds no label, 0 puts it at the start of the code and 100000 far outside it. Every case
      // runs under all three.
      if (labelAt >= 0) {
        AddLabel(p->labels, "L");
        SetLabelPosition(p->labels, "L", labelAt);
      }
      const std::string r = Run(*p);
      // Without labels the second END ends the routine before the code runs out.
      const bool ends = labelAt < 0 && c.words.size() == 4;
      // Only the case whose block ends twice has four words. It ends without an error and without
      // a result being set, and gives 0.
      if (ends) EXPECT_EQ(r, "0");
      else EXPECT_EQ(r.rfind("error: " + GetErrorMessage(c.error), 0), 0u) << r;
    }
  }
  {
    SCOPED_TRACE("a label outside the code");
    ProgramBuilder b("BAD");
    // Here label 1 does exist, so the lookup succeeds and it is the stored position that must be
    // checked against the code's length.
    b.W(kOpcGoto);
    b.W(1);
    auto p = b.Take();
    AddLabel(p->labels, "L");
    SetLabelPosition(p->labels, "L", 100000);
    const std::string r = Run(*p);
    EXPECT_EQ(r.rfind("error: " + GetErrorMessage(kErrBadJump), 0), 0u) << r;
  }
  // Checked once after all the failed runs, since state left behind by any of them could still
  // show here.
  ExpectCleanState();
}

}  // namespace
}  // namespace kvtest
