// Kv programs end to end: the run-time starts from a program folder, each source in
// programs/ compiles through the compile driver into its PCC file and runs by name.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

using ProgramSuite = ProgramFolderTest;

TEST_F(ProgramSuite, EachProgramCompilesAndRunsWithItsResult) {
  struct Case {
    const char* name;
    const char* args;
    const char* result;
  };
  const Case cases[] = {
      {"LOOPS", "4", "20"},
      {"LOOPS", "0", "0"},
      {"BRANCH", "12,'a'", "big-lower"},
      {"BRANCH", "1,'x'", "small-other one"},
      {"BRANCH", "2,'A'", "small-upper two"},
      {"BRANCH", "2.5,'b'", "small-other two"},  // number labels match the value rounded half to even
      {"BRANCH", "3,'A'", "small-upper"},
      {"SUBS", "", "Hello, Kv 12 4,3"},
      {"RECURSE", "20", "6885"},
      {"TEXTS", "'Hello world'", "Hel/11/4/world</world/10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CompileAndRun(c.name, c.args), c.result);
    EXPECT_TRUE(std::filesystem::exists(dir_.file(std::string(c.name) + ".PCC")));
  }
}

TEST_F(ProgramSuite, ABaseProgramWritesItsCellsBlocksAndRows) {
  ASSERT_NE(CurrentBase, nullptr);
  const int32_t rows = CurrentBase->rowCount;
  EXPECT_EQ(CompileAndRun("BASES", "'SCORES'"), "3");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("SCORES.BSF")));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("SCORES.FMT")));
  EXPECT_EQ(TrimText(ReadBaseCell(*CurrentBase, 2, 1)), "row 2");
  EXPECT_EQ(TrimText(ReadBaseCell(*CurrentBase, 3, 2)), "9");
  EXPECT_EQ(TrimText(ReadBaseCell(*CurrentBase, 5, 3)), "-");
  EXPECT_EQ(CurrentBase->rowCount, rows + 2);
}

TEST_F(ProgramSuite, RunErrorsStopTheProgramAndTheNextOneRuns) {
  CompileDebugOption = 1;  // with the source-line table, errors tell their line
  EXPECT_EQ(CompileAndRun("FAULTS", "4"), "4");
  CompileDebugOption = 0;
  const std::string zero = Run("FAULTS", "1");
  EXPECT_EQ(zero.rfind("error: " + GetErrorMessage(19), 0), 0u) << zero;
  EXPECT_NE(zero.find("/FAULTS.KVP Line 10"), std::string::npos) << zero;
  EXPECT_EQ(LastRunErrorLine, 10);

  EXPECT_EQ(Run("FAULTS", "2"), "error: " + GetErrorMessage(31) + "/FAULTS.KVP Line 11");

  const std::string deep = Run("FAULTS", "3");
  EXPECT_EQ(deep.rfind("error: " + GetErrorMessage(kErrCallsTooDeep), 0), 0u) << deep;
  EXPECT_EQ(Run("RECURSE", "10"), "error: " + GetErrorMessage(40) + " " + dir_.file("RECURSE.PCC"));
  EXPECT_EQ(CompileAndRun("RECURSE", "10"), "175");
  EXPECT_EQ(Run("FAULTS", "6"), "error: " + GetErrorMessage(19) + "/FAULTS.KVP Line 18");
  EXPECT_EQ(Run("FAULTS", "5"), "5");
}

// A CASE on a label that names a variable sits in the same loop as one on constants; a
// selector that fails stops the run at its line.
TEST_F(ProgramSuite, CasesInALoopChooseTheirBranchesAndAFailingSelectorTellsItsLine) {
  CompileDebugOption = 1;
  EXPECT_EQ(CompileAndRun("CHOICE", "4,1"), "ab.!.");
  CompileDebugOption = 0;
  EXPECT_EQ(Run("CHOICE", "0,1"), "");
  EXPECT_EQ(Run("CHOICE", "2,0"),
            "error: " + GetErrorMessage(19) + "/CHOICE.KVP Line 14");
  EXPECT_EQ(Run("CHOICE", "3,1"), "ab.!");
}

// Signs carried into and out of one operand or two, in assignments, appends, conditions
// and results; an error's line.
TEST_F(ProgramSuite, NumberStatementsKeepTheirSignsAndErrorLines) {
  struct Case {
    const char* statement;
    std::string result;  // -R when R + 3 is true, else 100
  };
  const Case cases[] = {
      {"R := -X", "100"},
      {"R := -X + 1", "2"},
      {"R := -X < 1", "-1"},
      {"R := -X * 2", "6"},
      {"R := 1 - X", "2"},
      {"APPEND(R, -X - 1)", "1"},
      {"R := -X / 0", "error: " + GetErrorMessage(19) + "/SIGNS.KVP Line 5"},
      {"IF -X THEN R := 7", "-7"},
  };
  CompileDebugOption = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    dir_.write("SIGNS.KVP", std::string("MODULE SIGNS(X: NUMBER): NUMBER;\rVAR R: NUMBER;\rBEGIN\r") +
                                "R := X;\r" + c.statement + ";\rIF R + 3 THEN RESULT -R ELSE RESULT 100;\rEND.\r");
    EXPECT_EQ(CompileAndRun("SIGNS", "3"), c.result);
  }
  CompileDebugOption = 0;
}

// Every comparison, lengths of texts (local and top, alone and inside longer
// expressions), constant texts, and calls of a sub-program inside conditions,
// assignments and appends; a call that fails stops the run at the line that failed.
TEST_F(ProgramSuite, LoopsOnComparisonsLengthsAndCallsGiveTheirResults) {
  struct Case {
    const char* statements;
    std::string result;  // R * 100 + LENSTR(S)
  };
  const Case cases[] = {
      {"WHILE R < X DO R := R + 1", "300"},
      {"WHILE R <= X DO R := R + 1", "400"},
      {"WHILE X > R DO R := R + 1", "300"},
      {"WHILE X >= R DO R := R + 1", "400"},
      {"WHILE R <> X DO R := R + 1", "300"},
      {"IF R = 0 THEN R := X - 1", "200"},
      {"WHILE LENSTR(S) < 5 DO S := S + 'ab'", "6"},
      {"S := 'xyz'; WHILE R < 2 DO BEGIN S := S + 'ab'; R := R + 1; END; S := 'q'", "201"},
      {"S := 'abcd'; R := LENSTR(S) - 1", "304"},
      {"S := 'ab'; APPEND(R, LENSTR(S)); APPEND(S, 'c')", "203"},
      {"R := G(X) + G(1)", "2800"},
      {"IF G(X) > 12 THEN R := 1", "100"},
      {"WHILE G(R + 1) < 16 DO R := R + 1", "400"},
      {"APPEND(R, G(2))", "1200"},
      {"R := -G(2) * 2", "-2400"},
      {"R := G(-X + 5)", "1200"},
      {"R := G(X * 2 - 4) - G(-1 + 2)", "-300"},
      {"R := G(-(X - 5))", "1200"},
      {"R := -(G(1) - G(2))", "-300"},
      {"R := -G(X - 1) + G(X - 2)", "300"},
      {"R := G(0)", "error: " + GetErrorMessage(19) + "/TYPED.KVP Line 7"},
      {"WHILE ABS(R - X) > 0 DO R := R + 1", "300"},
      {"R := -ABS(-X) + ROUND(2.5) * G(2)", "2100"},
      {"S := 'ab'; R := LN(LENSTR(S) - 2)",
       "error: " + GetErrorMessage(kErrLogarithm) + "/TYPED.KVP Line 10"},
  };
  CompileDebugOption = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statements);
    dir_.write("TYPED.KVP", std::string("MODULE TYPED(X: NUMBER): NUMBER;\rVAR R: NUMBER; S: TEXT;\r"
                                        "FUNCTION G(K: NUMBER): NUMBER;\rVAR T: TEXT; N: NUMBER;\rBEGIN\r"
                                        "  WHILE N < K DO BEGIN T := T + 'ab'; N := N + 1; END;\r"
                                        "  RESULT LENSTR(T) + N + 12 / K;\rEND;\rBEGIN\r") +
                                c.statements + ";\rRESULT R * 100 + LENSTR(S);\rEND.\r");
    EXPECT_EQ(CompileAndRun("TYPED", "3"), c.result);
  }
  CompileDebugOption = 0;
}

// Number expressions with calls and signs give one value whether the routine reads its
// own variables (the main routine) or another routine's (a function reading the module's).
TEST_F(ProgramSuite, AnExpressionWithCallsGivesOneValueInEveryRoutine) {
  struct Case {
    const char* expression;
    const char* value;
  };
  const Case cases[] = {
      {"G(-X + 5) - G(X)", "-3"},
      {"-(G(1) - G(X * 2))", "15"},
      {"-G(X - 1) * G(-(X - 5))", "-49"},
      {"X - G(X) / 2 + G(0 - X)", "-10"},
      {"ABS(-G(-X)) - G(ROUND(1.5))", "1"},
      {"G(G(1) - X) * 2", "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    dir_.write("BOTH.KVP", std::string("MODULE BOTH(X: NUMBER): TEXT;\rVAR R: NUMBER;\r"
                                       "FUNCTION G(K: NUMBER): NUMBER;\rBEGIN\r  RESULT K * 3 + 1;\rEND;\r"
                                       "FUNCTION H(Z: NUMBER): NUMBER;\rBEGIN\r  RESULT ") +
                               c.expression + ";\rEND;\rBEGIN\r  R := " + c.expression +
                               ";\r  RESULT '' + R + '/' + H(0);\rEND.\r");
    EXPECT_EQ(CompileAndRun("BOTH", "3"), std::string(c.value) + "/" + c.value);
  }
}

// Each call level gets its own variables and its own result back from the calls below
// it, whether the routine holds numbers only or texts too; a call that changes a
// routine's variables leaves nothing behind for its next call.
TEST_F(ProgramSuite, EveryCallLevelGetsItsVariablesAndItsResultBack) {
  dir_.write("FRAMES.KVP", "MODULE FRAMES(X: NUMBER): TEXT;\r"
                           "FUNCTION S(N: NUMBER): NUMBER;\rVAR A, B: NUMBER;\rBEGIN\r"
                           "  A := N * 10;\r  IF N > 0 THEN B := S(N - 1);\r  RESULT A + B + N;\rEND;\r"
                           "FUNCTION T(N: NUMBER): TEXT;\rVAR U: TEXT; C: NUMBER;\rBEGIN\r"
                           "  RESULT 'r' + N + C;\r  C := C + 1;\r  IF N > 0 THEN U := T(N - 1);\rEND;\r"
                           "BEGIN\r  RESULT '' + S(X) + T(X) + T(1);\rEND.\r");
  EXPECT_EQ(CompileAndRun("FRAMES", "3"), "66r30r10");
  EXPECT_EQ(Run("FRAMES", "0"), "0r00r10");
}

// A GOTO inside a block of a loop body or a CASE item leaves them: the routine goes on
// at the label, in the loop that holds it if any, and ends at its own end.
TEST_F(ProgramSuite, AJumpOutOfALoopBodyGoesOnAtItsLabelAndEndsWithTheRoutine) {
  dir_.write("JUMPS.KVP", "MODULE JUMPS(X: NUMBER): NUMBER;\rVAR R: NUMBER;\rLABEL DONE;\r"
                          "FUNCTION G(K: NUMBER): NUMBER;\rVAR N: NUMBER;\rLABEL OUT;\rBEGIN\r"
                          "  WHILE N < 10 DO BEGIN N := N + 1; IF N = K THEN BEGIN GOTO OUT; END; END;\r"
                          "  N := N + 100;\r"
                          "  OUT: RESULT N * 10;\rEND;\rBEGIN\r"
                          "WHILE R < 50 DO BEGIN R := R + G(X); IF R > 20 THEN BEGIN GOTO DONE; END; END;\r"
                          "R := R + 5000;\r"
                          "DONE: RESULT R + 1;\rEND.\r");
  EXPECT_EQ(CompileAndRun("JUMPS", "3"), "31");
  EXPECT_EQ(Run("JUMPS", "2"), "41");
  EXPECT_EQ(Run("JUMPS", "12"), "1101");
  dir_.write("JUMPS2.KVP", "MODULE JUMPS2(X: NUMBER): NUMBER;\rVAR R, I, J: NUMBER;\rLABEL NEXT, OUT;\rBEGIN\r"
                           "WHILE I < 3 DO BEGIN I := I + 1; J := 0;\r"
                           "  WHILE J < 5 DO BEGIN J := J + 1; IF J = X THEN BEGIN GOTO NEXT; END; R := R + 1; END;\r"
                           "  NEXT: R := R + 100;\rEND;\r"
                           "CASE X OF 2: BEGIN GOTO OUT; END; END;\r"
                           "R := R + 5000;\r"
                           "OUT: RESULT R;\rEND.\r");
  EXPECT_EQ(CompileAndRun("JUMPS2", "2"), "303");
  EXPECT_EQ(Run("JUMPS2", "9"), "5315");
  // Jumping back out of blocks again and again does not pile them up.
  dir_.write("JUMPS3.KVP", "MODULE JUMPS3(X: NUMBER): NUMBER;\rVAR I: NUMBER;\rLABEL BACK;\rBEGIN\rBEGIN\r"
                           "BACK: I := I + 1;\rIF I < X THEN BEGIN GOTO BACK; END;\rEND;\rRESULT I + 1;\rEND.\r");
  EXPECT_EQ(CompileAndRun("JUMPS3", "100000"), "100001");
  // Into a block past its BEGIN: its END is passed over; and a recursive routine with a
  // label keeps its own values at every level.
  dir_.write("JUMPS4.KVP", "MODULE JUMPS4(X: NUMBER): NUMBER;\rVAR R: NUMBER;\rLABEL IN;\r"
                           "FUNCTION F(K: NUMBER): NUMBER;\rVAR V: NUMBER;\rLABEL L;\rBEGIN\r"
                           "  IF K < 2 THEN BEGIN V := K; GOTO L; END;\r  V := F(K - 1) + F(K - 2);\r"
                           "  L: RESULT V;\rEND;\rBEGIN\r"
                           "GOTO IN;\rBEGIN R := R + 1;\rIN: R := R + 10;\rEND;\rRESULT R + F(X);\rEND.\r");
  EXPECT_EQ(CompileAndRun("JUMPS4", "10"), "65");
}

// A GOTO into a loop body from outside the loop: the body's end goes back to the loop's
// condition, the same under the debugger as in a plain run, errors and their lines too;
// into a CASE item, the item's end goes on behind the CASE.
TEST_F(ProgramSuite, AJumpIntoALoopBodyRunsTheLoopOnAlikeUnderTheDebugger) {
  struct Case {
    const char* name;
    const char* body;
    std::string result;
  };
  const Case cases[] = {
      {"INTO", "GOTO A;\rWHILE I < 3 DO BEGIN I := I + 1; A: S := S + I; END;\r", "0123"},
      {"INNER",
       "WHILE I < 2 DO BEGIN I := I + 1; S := S + '/';\r"
       "  IF I = 1 THEN BEGIN J := 1; GOTO A; END;\r  J := 0;\r"
       "  WHILE J < 3 DO BEGIN J := J + 1; A: S := S + J; END;\rEND;\r",
       "/123/123"},
      {"BOTH",
       "GOTO A;\rWHILE I < 2 DO BEGIN I := I + 1; J := 0;\r"
       "  WHILE J < 2 DO BEGIN J := J + 1; A: S := S + I + J; END;\r  S := S + '/';\rEND;\r",
       "000102/1112/2122/"},
      {"FAILS", "GOTO A;\rWHILE I < 5 DO BEGIN I := I + 1;\rA: S := S + 10 / (2 - I);\rEND;\r",
       "error: " + GetErrorMessage(19) + "/FAILS.KVP Line 7"},
      {"CASEIN",
       "GOTO A;\rCASE I OF 1: BEGIN S := S + 'x'; A: S := S + 'y'; END; 2: S := S + 'z'; END;\r"
       "S := S + '.';\r",
       "y."},
  };
  CompileDebugOption = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = Program(c.name,
                                      std::string("MODULE ") + c.name +
                                          ": TEXT;\rVAR I, J: NUMBER; S: TEXT;\rLABEL A;\rBEGIN\r" + c.body +
                                          "RESULT S;\rEND.\r");
    EXPECT_EQ(plain, c.result);
    const int32_t plainLine = LastRunErrorLine;
    DebugMode = 1;
    EXPECT_EQ(Run(c.name, ""), c.result);
    DebugMode = 0;
    EXPECT_EQ(LastRunErrorLine, plainLine);
  }
  CompileDebugOption = 0;
}

TEST_F(ProgramSuite, CompiledFilesOlderThanTheRunTimeAreCompiledAgainFromTheirSource) {
  EXPECT_EQ(CompileAndRun("LOOPS", "3"), "10");
  const std::string source = dir_.read("LOOPS.KVP");
  dir_.write("LOOPS.KVP", source.substr(0, source.find("RESULT S;")) + "RESULT S * 2;\rEND.\r");
  EXPECT_EQ(Run("LOOPS", "3"), "10") << "a compiled file newer than the run-time runs as it is";
  const int64_t saved = ProgramFileAge;
  ProgramFileAge = FileAge(dir_.file("LOOPS.PCC")) + 10;
  EXPECT_EQ(Run("LOOPS", "3"), "20");
  std::filesystem::remove(dir_.file("LOOPS.KVP"));
  ProgramFileAge = FileAge(dir_.file("LOOPS.PCC")) + 10;
  EXPECT_EQ(Run("LOOPS", "3"), "20") << "without its source the old file runs";
  ProgramFileAge = saved;
}

TEST_F(ProgramSuite, ALibraryIsCompiledInsideTheCompileAndItsRoutinesRun) {
  dir_.write("MATHLIB.KVP",
             "MODULE MATHLIB;\rFUNCTION TWICE(A: NUMBER): NUMBER;\rBEGIN\rRESULT A * 2;\rEND;\r"
             "FUNCTION SQUARE(@A: NUMBER): NUMBER;\rBEGIN\rA := A * A;\rRESULT A;\rEND;\rBEGIN\rEND.\r");
  dir_.write("USER.KVP",
             "MODULE USER(N: NUMBER): TEXT;\rLIBRARY\rMATHLIB;\rVAR M: NUMBER;\rBEGIN\rM := N;\rSQUARE(M);\r"
             "RESULT TWICE(N) + ' ' + M;\rEND.\r");
  const int32_t depth = FunctionListDepth();
  CompileProgramFile(dir_.file("USER.KVP"));
  ASSERT_FALSE(CompileError.flag) << CompileError.text;
  EXPECT_TRUE(std::filesystem::exists(dir_.file("MATHLIB.PCC"))) << "compiled from inside the compile";
  EXPECT_EQ(FunctionListDepth(), depth);
  EXPECT_EQ(TopVarTable, nullptr);
  EXPECT_EQ(CompilerProcess.program, nullptr);
  EXPECT_EQ(Run("USER", "21"), "42 441");
}

TEST_F(ProgramSuite, CompileErrorsNameTheFirstFailingSourceAndWriteNoFile) {
  dir_.write("BROKEN.KVP", "MODULE BROKEN;\rBEGIN\rX := 1;\rEND.\r");
  CompileProgramFile(dir_.file("BROKEN.KVP"));
  EXPECT_TRUE(CompileError.flag);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("BROKEN.PCC")));
  EXPECT_EQ(FirstCompileErrorFile, dir_.file("BROKEN.KVP"));
  EXPECT_EQ(FirstCompileErrorLine, 3);
  ClearCompileError();
  CompileProgramFile(dir_.file("NONE.KVP"));
  EXPECT_EQ(CompileError.text, GetErrorMessage(40) + " (" + dir_.file("NONE.KVP") + ")");
  EXPECT_EQ(FirstCompileErrorFile, dir_.file("BROKEN.KVP")) << "the first location stays";
  ClearCompileError();
  EXPECT_EQ(TopVarTable, nullptr);
  EXPECT_EQ(CompilerProcess.program, nullptr);
}

// Sources the compiler cannot take as written are refused with their line, and no compiled
// file is left to run in their place.
TEST_F(ProgramSuite, SourcesThatCannotCompileAsWrittenAreRefused) {
  std::string deep = "MODULE DEEP: NUMBER;\r\nBEGIN\r\n";
  for (int i = 0; i < 201; ++i) deep += "BEGIN\r\n";
  for (int i = 0; i < 201; ++i) deep += "END;\r\n";
  deep += "RESULT 1;\r\nEND.\r\n";
  std::string big = "MODULE BIG: NUMBER;\r\nBEGIN\r\n";
  while (big.size() < 66000) big += "{ a comment line that only fills the source up }\r\n";
  big += "RESULT 1;\r\nEND.\r\n";
  const auto program = [](const char* name, const std::string& body) {
    return std::string("MODULE ") + name + ": NUMBER;\r\nVAR N: NUMBER;\r\nBEGIN\r\n" + body + "RESULT N;\r\nEND.\r\n";
  };
  struct Case {
    const char* name;
    std::string source;
    std::string expected;
  };
  const Case cases[] = {
      {"DEEP", deep, "compile: " + GetErrorMessage(145) + " line 203"},
      {"BIG", big, "compile: " + GetErrorMessage(36) + " line 1312"},
      {"STUCK1", program("STUCK1", "N := 6 DIV2;\r\n"), "compile:"},
      {"STUCK2", program("STUCK2", "N := 7MOD 2;\r\n"), "compile:"},
      {"STUCK3", program("STUCK3", "N := 1 AND2;\r\n"), "compile:"},
      {"APART2", program("APART2", "N := 6 DIV(2);\r\n"), "3"},
      {"APART4", program("APART4", "N := 7 MOD 2;\r\n"), "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write(std::string(c.name) + ".KVP", c.source);
    const std::string got = CompileAndRun(c.name, "");
    EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << got;
    EXPECT_EQ(std::filesystem::exists(dir_.file(std::string(c.name) + ".PCC")), c.expected.rfind("compile:", 0) != 0);
    EXPECT_FALSE(InternalError.flag) << InternalError.text;
  }
}

// A built-in function is called as a statement like any other, DIALOG too, whose word the
// window's commands share; a form that is not there names its file; an argument of the
// wrong kind says which kind is wanted.
TEST_F(ProgramSuite, MessagesSayWhatIsWrong) {
  struct Case {
    const char* statement;
    std::string expected;
  };
  const Case cases[] = {
      {"DIALOG('NOSUCH', '');", "error: " + GetErrorMessage(40) + " NOSUCH.DLG/SAYS.KVP Line 4"},
      {"N := DIALOG('NOSUCH', '');", "error: " + GetErrorMessage(40) + " NOSUCH.DLG/SAYS.KVP Line 4"},
      {"EXPORTTEXT('OUT.TXT', 1, 1, 1, 1, 0);", "compile: " + GetErrorMessage(146) + " (0) line 4"},
      {"FILLBLOCK(1, 1, 1, '1', 'x');", "compile: " + GetErrorMessage(147) + " ('1') line 4"},
      {"IF 'yes' THEN N := 1;", "compile: " + GetErrorMessage(98) + " ('yes') line 4"},
  };
  CompileDebugOption = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    EXPECT_EQ(Program("SAYS", std::string("MODULE SAYS: NUMBER;\r\nVAR N: NUMBER;\r\nBEGIN\r\n  ") + c.statement +
                                  "\r\n  RESULT N;\r\nEND.\r\n"),
              c.expected);
  }
  CompileDebugOption = 0;
}

// Texts padded in front, as cells and formatted numbers are, start with their first word.
TEST_F(ProgramSuite, WordsAreCountedFromTheFirstOneAfterLeadingBlanks) {
  EXPECT_EQ(Program("WORDS",
                    "MODULE WORDS: TEXT;\r\nVAR S: TEXT;\r\nBEGIN\r\n"
                    "  S := '  apples pears';\r\n"
                    "  RESULT WORDN(S, 1) + '|' + WORDN(S, 2) + '|' + WORDN(S, 3) + '|' + WORDN(NUMFORMAT(2.5, 8, 1, 0), 1) +\r\n"
                    "    '|' + WORDN('', 1) + '|' + WORDN('   ', 2);\r\nEND.\r\n"),
            "apples|pears||2.5||");
}

// A statement holds 255 characters whatever the lines it stands on: its indentation, and
// that of the lines it goes on to, are not counted, nor is what else shares its line.
TEST_F(ProgramSuite, StatementsAreMeasuredWithoutTheirIndentation) {
  const std::string full = "S := '" + std::string(246, 'x') + "';";  // 254 characters with its ";"
  const std::string over = "S := '" + std::string(249, 'x') + "';";  // 256 without
  const std::string goesOn = "S := '" + std::string(200, 'x') + "' +\r\n" + std::string(40, ' ') + "'" +
                             std::string(30, 'y') + "';";
  struct Case {
    const char* name;
    std::string statements;
    std::string expected;
  };
  const Case cases[] = {
      {"FLUSH", full, "246"},
      {"INDENTED", "  " + full, "246"},
      {"GOESON", "  " + goesOn, "230"},
      {"SHARED", "N := 1; " + full + " N := 2;", "246"},
      {"OVER", "  " + over, "compile: " + GetErrorMessage(37) + " line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = Program(c.name, std::string("MODULE ") + c.name + ": NUMBER;\r\nVAR S: TEXT; N: NUMBER;\r\n" +
                                                "BEGIN\r\n" + c.statements + "\r\n  RESULT LENSTR(S);\r\nEND.\r\n");
    EXPECT_EQ(got, c.expected);
  }
}

// A tab indents and separates where a blank does; inside a string it stays a tab.
TEST_F(ProgramSuite, TabsIndentAndSeparateAsBlanksDo) {
  const std::string source =
      "MODULE\tTABS(X: NUMBER): TEXT;\r\nVAR\tR: TEXT;\r\nBEGIN\r\n"
      "\tIF\tX > 1\tTHEN\r\n\t\tR := 'big\tone'\r\n\tELSE\r\n\t\tR := 'small';\r\n\tRESULT\tR;\r\nEND.\r\n";
  EXPECT_EQ(Program("TABS", source, "2"), "big\tone");
  EXPECT_EQ(Run("TABS", "1"), "small");
}

}  // namespace
}  // namespace kvtest
