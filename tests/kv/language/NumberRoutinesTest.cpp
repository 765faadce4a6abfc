// Programs whose routines hold only numbers, compiled from source and run by name: calls
// and recursion in every place a call may stand, what a routine's variables hold around a
// call, results, parameters, run errors deep inside recursion with their lines, the
// deepest recursion allowed, the module's variables used from inside, and a stop request.
#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunMachine.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

using namespace kv;

class NumberRoutines : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    CompileDebugOption = 1;  // run errors tell their line
  }
  void TearDown() override {
    CompileDebugOption = 0;
    ProgramFolderTest::TearDown();
  }

  // The source's lines are written one per line here and joined with CR in the file.
  std::string RunSource(std::string_view name, std::string_view source, std::string_view args) {
    std::string text(source);
    for (char& c : text)
      if (c == '\n') c = '\r';
    return Program(name, text, args);
  }

  // A run error as the run gives it back: the message, the source file and its line.
  std::string Fails(std::string_view name, const std::string& message, int line) {
    return "error: " + message + "/" + std::string(name) + ".KVP Line " +
           std::to_string(line);
  }

  struct Case {
    const char* name;
    const char* source;
    const char* args;
    std::string expected;
  };
  void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + "(" + c.args + ")");
      EXPECT_EQ(RunSource(c.name, c.source, c.args), c.expected);
      EXPECT_EQ(RunState.stopFlag, 0);
      EXPECT_EQ(ProgramRunning, 0);
    }
  }
};

constexpr const char* kFib = R"(MODULE FIB(N: NUMBER): NUMBER;
FUNCTION F(K: NUMBER): NUMBER;
BEGIN
  IF K < 2 THEN RESULT K ELSE RESULT F(K - 1) + F(K - 2);
END;
BEGIN
  RESULT F(N);
END.
)";

// Hofstadter's female and male sequences: each calls the other, on a call's result.
constexpr const char* kMutual = R"(MODULE MUTUAL(N: NUMBER): TEXT;
VAR I: NUMBER; T: TEXT;
FUNCTION M(K: NUMBER): NUMBER; FORWARD;
FUNCTION FEM(K: NUMBER): NUMBER;
BEGIN
  IF K = 0 THEN RESULT 1 ELSE RESULT K - M(FEM(K - 1));
END;
FUNCTION M(K: NUMBER): NUMBER;
BEGIN
  IF K = 0 THEN RESULT 0 ELSE RESULT K - FEM(M(K - 1));
END;
FUNCTION EVEN(K: NUMBER): NUMBER; FORWARD;
FUNCTION UNEVEN(K: NUMBER): NUMBER;
BEGIN
  IF K = 0 THEN RESULT 0 ELSE RESULT EVEN(K - 1);
END;
FUNCTION EVEN(K: NUMBER): NUMBER;
BEGIN
  IF K = 0 THEN RESULT 1 ELSE RESULT UNEVEN(K - 1);
END;
BEGIN
  WHILE I <= N DO
  BEGIN
    T := T + FEM(I) + M(I) + ' ';
    I := I + 1;
  END;
  RESULT T + EVEN(N * 20) + UNEVEN(N * 20 + 1);
END.
)";

// Calls in a WHILE body and condition, IF and CASE conditions, and as arguments of calls.
constexpr const char* kPlaces = R"(MODULE PLACES(N: NUMBER): TEXT;
VAR I, S: NUMBER; T: TEXT;
FUNCTION SQ(K: NUMBER): NUMBER;
BEGIN
  RESULT K * K;
END;
FUNCTION ADD(A, B: NUMBER): NUMBER;
BEGIN
  RESULT A + B;
END;
FUNCTION SUMSQ(K: NUMBER): NUMBER;
VAR J, R: NUMBER;
BEGIN
  WHILE J < K DO
  BEGIN
    J := J + 1;
    R := ADD(R, SQ(J));
  END;
  RESULT R;
END;
BEGIN
  WHILE I < N DO
  BEGIN
    I := I + 1;
    S := S + SQ(I);
  END;
  T := '' + S + '=' + SUMSQ(N);
  I := 0;
  WHILE SQ(I) < N DO I := I + 1;
  T := T + '/' + I;
  IF SQ(N) > ADD(N, N) THEN T := T + '/big' ELSE T := T + '/small';
  T := T + '/' + SQ(SQ(N)) + '/' + ADD(SQ(2), ADD(N, SQ(N)));
  CASE SQ(N) OF
    1: T := T + '/one';
    4: T := T + '/four';
    ELSE T := T + '/more';
  END;
  CASE ADD(SQ(N), -SQ(N)) OF
    0: T := T + '/zero';
  END;
  RESULT T;
END.
)";

// CASE in a recursion and in the module's loop: a selector is rounded half to even (2.5
// takes 2, 3.5 takes 4, -0.5 takes 0), labels are tried in order, and ELSE takes the rest.
constexpr const char* kCases = R"(MODULE CASES(N: NUMBER): NUMBER;
VAR R, I: NUMBER;
FUNCTION F(K: NUMBER): NUMBER;
BEGIN
  CASE K OF
    1: RESULT 10;
    2: RESULT 20;
    -1: RESULT F(K + 2) * 3;
    ELSE IF K > 0 THEN RESULT F(K - 1) + 1 ELSE RESULT -100;
  END;
END;
BEGIN
  R := F(N);
  CASE R + 0.5 OF
    10: R := R + 1000;
    21: R := R + 2000;
  END;
  WHILE I < 3 DO
  BEGIN
    I := I + 1;
    CASE I * 2 - N OF
      0: R := R + 0.25;
      2: R := R + 0.5;
      4: R := R + 0.75;
    END;
  END;
  RESULT R;
END.
)";

// GOTO into a loop's body from outside (the loop goes on from its condition) and GOTO
// back and out within a recursive routine.
constexpr const char* kGotoInto = R"(MODULE GOTOS(N: NUMBER): NUMBER;
VAR I, S: NUMBER;
LABEL A;
BEGIN
  GOTO A;
  WHILE I < N DO
  BEGIN
    I := I + 1;
A:  S := S * 10 + I;
  END;
  RESULT S;
END.
)";
constexpr const char* kGotoBack = R"(MODULE GOTOB(N: NUMBER): TEXT;
VAR T: TEXT;
FUNCTION F(K: NUMBER): NUMBER;
VAR C: NUMBER;
LABEL L, E;
BEGIN
L: C := C + K + 1;
  IF C > 20 THEN GOTO E;
  IF K > 0 THEN C := C + F(K - 1);
  GOTO L;
E: RESULT C;
END;
BEGIN
  T := '' + F(N);
  RESULT T;
END.
)";

TEST_F(NumberRoutines, CallsAndRecursionGiveTheirResultsWhereverACallStands) {
  RunCases({
      {"FIB", kFib, "0", "0"},
      {"FIB", kFib, "1", "1"},
      {"FIB", kFib, "15", "610"},
      // Arguments the module's parameters do not take stop the run before its first
      // statement; the heading that declares them is named.
      {"FIB", kFib, "'x'",
       Fails("FIB", GetErrorMessage(kErrArgumentsMismatch) + " 'x', the program takes FIB(N:NUMBER):NUMBER", 1)},
      {"FIB", kFib, "1,2",
       Fails("FIB", GetErrorMessage(kErrArgumentsMismatch) + " 1,2, the program takes FIB(N:NUMBER):NUMBER", 1)},
      {"FIB", kFib, "",
       Fails("FIB", GetErrorMessage(kErrArgumentsMismatch) + " (), the program takes FIB(N:NUMBER):NUMBER", 1)},
      {"MUTUAL", kMutual, "6", "10 10 21 22 32 33 44 11"},
      {"PLACES", kPlaces, "1", "1=1/1/small/1/6/one/zero"},
      {"PLACES", kPlaces, "2", "5=5/2/small/16/10/four/zero"},
      {"PLACES", kPlaces, "3", "14=14/2/big/81/16/more/zero"},
      {"CASES", kCases, "1", "1010"},
      {"CASES", kCases, "2.5", "21.5"},
      {"CASES", kCases, "3.5", "21.75"},
      {"CASES", kCases, "-0.5", "-98.75"},
      {"CASES", kCases, "-1", "30"},
      {"CASES", kCases, "7", "25"},
      {"GOTOS", kGotoInto, "0", "0"},
      {"GOTOS", kGotoInto, "4", "1234"},
      {"GOTOB", kGotoBack, "3", "50"},
      {"GOTOB", kGotoBack, "6", "78"},
  });
}

// A routine's variables at the start of a call and after the calls it makes: a call from
// outside starts from the declared values (COUNT keeps nothing), a recursive call from a
// copy of its caller's values as they are at the call (DOWN adds up 30, 20 and 10), and
// the caller's own values come back unchanged (KEEP).
constexpr const char* kLocals = R"(MODULE LOCALS(N: NUMBER): TEXT;
VAR T: TEXT;
FUNCTION COUNT(K: NUMBER): NUMBER;
VAR C: NUMBER;
BEGIN
  C := C + K;
  RESULT C;
END;
FUNCTION DOWN(K: NUMBER): NUMBER;
VAR V: NUMBER;
BEGIN
  IF K = 0 THEN RESULT V ELSE
  BEGIN
    V := V + K * 10;
    RESULT DOWN(K - 1);
  END;
END;
FUNCTION KEEP(K: NUMBER): NUMBER;
VAR V, W: NUMBER;
BEGIN
  V := K;
  IF K > 0 THEN W := KEEP(K - 1);
  RESULT V * 100 + W + K;
END;
BEGIN
  T := '' + COUNT(1) + COUNT(2) + COUNT(3);
  RESULT T + '/' + DOWN(N) + '/' + KEEP(N);
END.
)";

// The same with a text among the routine's variables.
constexpr const char* kLocalsText = R"(MODULE LOCALST(N: NUMBER): TEXT;
FUNCTION DOWN(K: NUMBER): TEXT;
VAR V: NUMBER; S: TEXT;
BEGIN
  IF K = 0 THEN RESULT S + V ELSE
  BEGIN
    V := V + K * 10;
    S := S + K;
    RESULT DOWN(K - 1);
  END;
END;
BEGIN
  RESULT DOWN(N);
END.
)";

TEST_F(NumberRoutines, ARecursiveCallStartsFromItsCallersValuesAndLeavesThemAsTheyWere) {
  RunCases({
      {"LOCALS", kLocals, "3", "123/60/606"},
      {"LOCALS", kLocals, "0", "123/0/0"},
      {"LOCALST", kLocalsText, "3", "32160"},
  });
}

// A result set twice, never, or before the body goes on; a callee's result never becomes
// its caller's (INNER, LATER); a module variable in an expression is read where it stands,
// before the call to its right (INNER) or after the call to its left (LATER).
constexpr const char* kResults = R"(MODULE RESULTS(N: NUMBER): TEXT;
VAR X: NUMBER; T: TEXT;
FUNCTION TWICE(K: NUMBER): NUMBER;
BEGIN
  RESULT K;
  RESULT K * 2;
END;
FUNCTION NONE(K: NUMBER): NUMBER;
BEGIN
  X := K;
END;
FUNCTION ON(K: NUMBER): NUMBER;
BEGIN
  RESULT K;
  K := K + 5;
  X := X + K;
END;
FUNCTION MAYBE(K: NUMBER): NUMBER;
BEGIN
  IF K > 0 THEN RESULT K;
END;
FUNCTION INNER(K: NUMBER): NUMBER;
BEGIN
  IF K > 0 THEN X := X + INNER(K - 1) ELSE RESULT 99;
END;
FUNCTION LATER(K: NUMBER): NUMBER;
BEGIN
  IF K > 0 THEN X := LATER(K - 1) + X ELSE RESULT 99;
END;
BEGIN
  T := '' + TWICE(N);
  T := T + '/' + NONE(N) + ',' + X;
  T := T + '/' + ON(N) + ',' + X;
  T := T + '/' + MAYBE(N) + ',' + MAYBE(0);
  X := 0;
  T := T + '/' + INNER(2) + ',' + X;
  X := 0;
  T := T + '/' + LATER(2) + ',' + X;
  RESULT T;
END.
)";

TEST_F(NumberRoutines, TheLastResultSetCountsAndAnUnsetResultIsZero) {
  RunCases({
      {"RESULTS", kResults, "4", "8/0,4/4,13/4,0/0,0/0,99"},
  });
}

// A value parameter changed inside leaves the caller's variable; a reference parameter
// writes it back when the call returns, at every level of a recursion (CNT).
constexpr const char* kParams = R"(MODULE PARAMS(N: NUMBER): TEXT;
VAR A, B: NUMBER;
FUNCTION BUMP(K: NUMBER): NUMBER;
BEGIN
  K := K + 1;
  RESULT K;
END;
FUNCTION INC(@K: NUMBER): NUMBER;
BEGIN
  K := K + 1;
  RESULT K * 10;
END;
FUNCTION CNT(@K: NUMBER; L: NUMBER): NUMBER;
BEGIN
  K := K + 1;
  IF L > 0 THEN CNT(K, L - 1);
  RESULT K;
END;
BEGIN
  A := N;
  B := BUMP(A);
  RESULT '' + A + ',' + B + '/' + INC(A) + ',' + A + '/' + INC(A + 1) + ',' + A + '/' + CNT(B, 4) + ',' + B;
END.
)";

// A call with a wrong argument: the statement is written in, the routine takes one number.
std::string ArgumentProgram(const std::string& statement) {
  return "MODULE ARGS: NUMBER;\nVAR R: NUMBER;\n"
         "FUNCTION G(K: NUMBER): NUMBER;\nBEGIN\n  RESULT K + 1;\nEND;\n"
         "FUNCTION H(A, B: NUMBER): NUMBER;\nBEGIN\n  RESULT A * 10 + B;\nEND;\n"
         "BEGIN\n  " +
         statement + ";\n  RESULT R;\nEND.\n";
}

TEST_F(NumberRoutines, ValueParametersStayWithTheCallAndArgumentsMustFit) {
  RunCases({
      {"PARAMS", kParams, "3", "3,4/40,4/60,4/9,9"},
  });
  struct Bad {
    std::string statement;
    std::string expected;
  };
  const Bad bad[] = {
      {"R := H(2, 3) + H(G(1), G(G(2)))", "47"},
      {"R := G(1, 2)", "compile: Invalid arguments (G) line 12"},
      {"R := H(1)", "compile: Invalid arguments (H) line 12"},
      {"R := H()", "compile: Invalid arguments (H) line 12"},
      {"R := G", "compile: Unknown operand (G) line 12"},
      {"R := G('a')", "compile: Invalid arguments (G) line 12"},
      {"R := G('a' + 1)", "compile: Invalid arguments (G) line 12"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.statement);
    EXPECT_EQ(RunSource("ARGS", ArgumentProgram(b.statement), ""), b.expected);
  }
}

// A run error at the bottom of a recursion of depth D, on line 8.
std::string DeepProgram(const char* expression) {
  return std::string("MODULE DEEP(D: NUMBER): NUMBER;\n"
                     "FUNCTION F(N: NUMBER): NUMBER;\n"
                     "VAR R: NUMBER;\n"
                     "BEGIN\n"
                     "  IF N > 1 THEN RESULT F(N - 1) + 1 ELSE\n"
                     "  BEGIN\n"
                     "    R := 1;\n"
                     "    R := ") +
         expression +
         ";\n"
         "    RESULT R;\n"
         "  END;\n"
         "END;\n"
         "BEGIN\n"
         "  RESULT F(D);\n"
         "END.\n";
}

TEST_F(NumberRoutines, RunErrorsDeepInARecursionTellTheirLine) {
  struct Fault {
    const char* expression;
    std::string message;
  };
  const Fault faults[] = {
      {"R / (N - 1)", GetErrorMessage(kErrDivisionByZero)},
      {"N DIV 0.4", GetErrorMessage(kErrDivisionByZero)},
      {"N MOD (N - 1)", GetErrorMessage(kErrDivisionByZero)},
      {"10 ^ 30 DIV 3", GetErrorMessage(31)},
      {"N MOD 10 ^ 30", GetErrorMessage(31)},
      {"2 ^ (1023 + N)", GetErrorMessage(kErrPowerExponent)},
      {"(0 - N) ^ 0.5", GetErrorMessage(kErrPowerOfNegative)},
      {"10 ^ 200 * 10 ^ 200", GetErrorMessage(kErrPowerOverflow)},
      {"LN(N - 1)", GetErrorMessage(kErrLogarithm)},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.expression);
    const std::string source = DeepProgram(f.expression);
    for (const char* depth : {"1", "5", "500"}) {
      SCOPED_TRACE(depth);
      EXPECT_EQ(RunSource("DEEP", source, depth), Fails("DEEP", f.message, 8));
    }
  }
  // Failing on the way back up, in a caller once its call has returned: the caller's line.
  const char* upper =
      "MODULE UPPER(D: NUMBER): NUMBER;\nFUNCTION F(N: NUMBER): NUMBER;\nBEGIN\n"
      "  IF N > 1 THEN RESULT F(N - 1) / (N - 3) ELSE RESULT 1;\nEND;\nBEGIN\n  RESULT F(D) * 2;\nEND.\n";
  EXPECT_EQ(RunSource("UPPER", upper, "2"), "-2");
  for (const char* depth : {"3", "5", "500"}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(RunSource("UPPER", upper, depth), Fails("UPPER", GetErrorMessage(kErrDivisionByZero), 4));
  }
}

constexpr const char* kLimit = R"(MODULE LIMIT(D: NUMBER): NUMBER;
FUNCTION F(N: NUMBER): NUMBER;
BEGIN
  IF N > 1 THEN RESULT F(N - 1) + 1 ELSE RESULT 1;
END;
BEGIN
  RESULT F(D);
END.
)";

// Runs the work on a thread whose stack has room for the deepest recursion allowed.
void OnRoomyStack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{256} << 20);
  pthread_t thread;
  const auto body = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The same recursion through a routine with a text variable.
constexpr const char* kLimitText = R"(MODULE LIMITT(D: NUMBER): NUMBER;
FUNCTION F(N: NUMBER): NUMBER;
VAR T: TEXT;
BEGIN
  IF N > 1 THEN RESULT F(N - 1) + 1 ELSE RESULT 1;
END;
BEGIN
  RESULT F(D);
END.
)";

// Routines of numbers keep their calls on the run's own stack of frames, so its capacity
// is the limit on any thread. Others recurse on the native stack: on the test's own stack
// that run ends in the error before the stack runs out, at a depth that depends on the
// build; given room, the frame stack's capacity is the limit there too.
TEST_F(NumberRoutines, RecursionEndsInARunErrorOneCallBeyondTheDeepestAllowed) {
  const std::string tooDeep = Fails("LIMIT", GetErrorMessage(kErrCallsTooDeep) + " F", 4);
  EXPECT_EQ(RunSource("LIMIT", kLimit, "9999"), "9999");
  EXPECT_EQ(Run("LIMIT", "10000"), tooDeep);
  EXPECT_EQ(Run("LIMIT", "1000000"), tooDeep);

  const std::string textTooDeep = Fails("LIMITT", GetErrorMessage(kErrCallsTooDeep) + " F", 5);
  EXPECT_EQ(RunSource("LIMITT", kLimitText, "1000"), "1000");
  EXPECT_EQ(Run("LIMITT", "10000"), textTooDeep);
  EXPECT_EQ(Run("LIMITT", "1000000"), textTooDeep);
  std::string deepest, beyond;
  OnRoomyStack([&] {
    deepest = Run("LIMITT", "9999");
    beyond = Run("LIMITT", "10000");
  });
  EXPECT_EQ(deepest, "9999");
  EXPECT_EQ(beyond, textTooDeep);
}

// The module's variables (its parameter too) read and written from every level.
constexpr const char* kTops = R"(MODULE TOPS(N: NUMBER): TEXT;
VAR CALLS, DEEPEST: NUMBER;
FUNCTION F(K, D: NUMBER): NUMBER;
BEGIN
  CALLS := CALLS + 1;
  IF D > DEEPEST THEN DEEPEST := D;
  IF K < 2 THEN RESULT K ELSE RESULT F(K - 1, D + 1) + F(K - 2, D + 1);
END;
FUNCTION G(K: NUMBER): NUMBER;
VAR CALLS: NUMBER;
BEGIN
  CALLS := K * 1000;
  APPEND(DEEPEST, N);
  IF K > 0 THEN RESULT G(K - 1) + CALLS ELSE RESULT CALLS;
END;
BEGIN
  RESULT '' + F(N, 1) + '/' + CALLS + '/' + DEEPEST + '/' + G(3) + '/' + CALLS + '/' + DEEPEST;
END.
)";

// The same in a module of numbers, whose variables a call changes while the module's own
// expression still reads them: each is read where it stands (M before INC, after INC).
constexpr const char* kTopsNumbers = R"(MODULE TOPN(A: NUMBER): NUMBER;
VAR M, R: NUMBER;
FUNCTION INC(X: NUMBER): NUMBER;
BEGIN
  M := M + X;
  RESULT M;
END;
FUNCTION H(K: NUMBER): NUMBER;
BEGIN
  APPEND(M, K);
  IF K > 0 THEN RESULT H(K - 1) + M ELSE RESULT INC(1) - M;
END;
BEGIN
  M := A;
  R := M + INC(1);
  R := R * 100 + (INC(1) + M);
  R := R * 100 + H(2);
  RESULT R * 100 + M;
END.
)";

TEST_F(NumberRoutines, RoutinesShareTheModuleVariablesAtEveryLevel) {
  RunCases({
      {"TOPS", kTops, "10", "55/177/10/6000/177/50"},
      {"TOPN", kTopsNumbers, "1", "3061407"},
      {"TOPN", kTopsNumbers, "-2", "-2999196"},
  });
}

// LEAVE 2 at the bottom of a recursion, inside a long loop, ends every level; LEAVE 1
// (when D MOD 3 is 1) only the routine.
constexpr const char* kStop = R"(MODULE STOP(D: NUMBER): NUMBER;
VAR HITS: NUMBER;
FUNCTION F(N: NUMBER): NUMBER;
VAR I: NUMBER;
BEGIN
  IF N > 1 THEN RESULT F(N - 1) + 1 ELSE
  BEGIN
    WHILE I < 1000000000 DO
    BEGIN
      I := I + 1;
      HITS := HITS + 1;
      IF I = 50 THEN LEAVE D MOD 3;
    END;
  END;
  HITS := HITS + 1000;
END;
BEGIN
  RESULT -1;
  HITS := F(D) + HITS;
  RESULT HITS + 7;
END.
)";

TEST_F(NumberRoutines, AStopRequestDeepInARecursionEndsTheRun) {
  const std::pair<const char*, const char*> cases[] = {{"2", "-1"}, {"200", "-1"}, {"1", "57"}};
  for (const auto& [depth, expected] : cases) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(RunSource("STOP", kStop, depth), expected);
    EXPECT_EQ(RunState.stopFlag, 0) << "the next run may start";
  }
  EXPECT_EQ(Run("STOP", "1"), "57");
}

}  // namespace
}  // namespace kvtest
