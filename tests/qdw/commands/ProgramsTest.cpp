#include <gtest/gtest.h>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

class ProgramsTest : public qdwtest::CommandMachineTest {
 protected:
  // Writes a program from lines joined by CR LF.
  void Program(const std::string& name, std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir.write(name, text);
  }
  static std::string RunProgram(const std::string& name, const std::string& args = "") {
    ExecuteProgramFile(name, args);
    return TakeRunError();
  }
};

TEST_F(ProgramsTest, LinesLabelsAndRemarks) {
  // "0 X=..." is no label, and no assignment: a new name takes a value only with "=".
  Program("P.PRG", {"X=1", ": a remark X=100", "", "100 X=X+1", "0 X=X*10", "Y=1/0"});
  EXPECT_EQ(RunProgram("P.PRG"), ReadMessageText(58) + " 0/P.PRG(#5)");
  EXPECT_EQ(Number("X"), 2);
}

// A line longer than a command line may be is refused where it stands, never cut to
// its first 255 characters and run (nor does the program go on after it).
TEST_F(ProgramsTest, OverlongLinesAreRefusedNotCut) {
  const std::string longLine = "X=1" + std::string(270, ' ') + "+1";
  Program("LONG.PRG", {"X=0", longLine, "Y=X"});
  EXPECT_EQ(Run("Y=5"), "");
  EXPECT_EQ(Run("RUN LONG.PRG"),
            ReadMessageText(66) + " X=1" + std::string(17, ' ') + "... (over 255 characters)/LONG.PRG(#2)");
  EXPECT_EQ(Number("X"), 0);
  EXPECT_EQ(Number("Y"), 5);
  // 255 characters is still a line.
  Program("EDGE.PRG", {"X=1" + std::string(250, ' ') + "+1"});
  EXPECT_EQ(Run("RUN EDGE.PRG"), "");
  EXPECT_EQ(Number("X"), 2);
}

TEST_F(ProgramsTest, ArgumentsAndProgramsAsFunctions) {
  Program("SQ.PRG", {"SRESULT$=(X)*(X)"});
  EXPECT_EQ(Run("X=7"), "");
  EXPECT_EQ(Eval("SQ.PRG(0)+1"), "50");
  Program("NAME.PRG", {"SRESULT$='it''s'"});
  EXPECT_EQ(Eval("NAME.PRG()+'!'"), "error: Empty expression");  // () is an empty item
  EXPECT_EQ(Eval("NAME.PRG(1)+'!'"), "'it''s!'");
}

TEST_F(ProgramsTest, RunErrorsNameEveryProgramLevel) {
  Program("INNER.PRG", {"A=1", "A=1/0"});
  Program("OUTER.PRG", {"B=1", "100 RUN INNER.PRG"});
  EXPECT_EQ(RunProgram("OUTER.PRG"), "Division by zero/INNER.PRG(#2)/OUTER.PRG(100)");
  EXPECT_EQ(ProgramNesting, 0);
  EXPECT_EQ(ProgramRunning, 0);
  EXPECT_EQ(RunProgram("MISSING.PRG"), "File not found: MISSING.PRG");
  // Named from the root, each level keeps one "/".
  testsupport::TempDir away{true};
  const std::string inner = away.write("INNER.PRG", "A=1/0\r\n"), outer = away.file("OUTER.PRG");
  away.write("OUTER.PRG", "100 RUN " + inner + "\r\n");
  EXPECT_EQ(RunProgram(outer), "Division by zero" + inner + "(#1)" + outer + "(100)");
}

TEST_F(ProgramsTest, NestingStopsAtThirtyOneLevels) {
  Program("DEEP.PRG", {"N=N+1", "RUN DEEP.PRG"});
  EXPECT_EQ(Run("N=0"), "");
  const std::string error = RunProgram("DEEP.PRG");
  EXPECT_EQ(error.rfind("Programs nested too deep: DEEP.PRG/DEEP.PRG(#2)", 0), 0u) << error;
  EXPECT_EQ(Number("N"), 31);
  EXPECT_EQ(ProgramNesting, 0);
  // As a function calling itself: the same limit, no native stack overflow.
  Program("F.PRG", {"SRESULT$=F.PRG(1)"});
  EXPECT_NE(RunProgram("F.PRG").find("Programs nested too deep"), std::string::npos);
}

TEST_F(ProgramsTest, TheCacheReadsAProgramOnceAndDropsTheLeastRecentlyUsed) {
  Program("C.PRG", {"X=1"});
  EXPECT_EQ(RunProgram("C.PRG"), "");
  Program("C.PRG", {"X=2"});
  EXPECT_EQ(RunProgram("C.PRG"), "");
  EXPECT_EQ(Number("X"), 2);  // changed since it was read: read again by the next command
  EXPECT_EQ(ProgramCacheCount, 1);
  for (int i = 0; i < 80; ++i) {
    Program("P" + std::to_string(i) + ".PRG", {"Y=1"});
    EXPECT_EQ(RunProgram("P" + std::to_string(i) + ".PRG"), "");
  }
  EXPECT_EQ(ProgramCacheCount, 80);
  EXPECT_EQ(RunProgram("C.PRG"), "");
  EXPECT_EQ(Number("X"), 2);  // dropped, so read again
  // A name without "." is never found in the cache.
  Program("NODOT", {"Y=1"});
  const int before = ProgramCacheCount;
  EXPECT_EQ(RunProgram("NODOT"), "");
  EXPECT_EQ(ProgramCacheCount, before);  // full: one in, one out
}

TEST_F(ProgramsTest, AProgramKeepsItsTextWhileTheCacheDropsIt) {
  // The caller's text leaves the cache while it still runs.
  std::string text = "K=0\r\n";
  for (int i = 0; i < 85; ++i) {
    Program("Q" + std::to_string(i) + ".PRG", {"K=K+1"});
    text += "RUN Q" + std::to_string(i) + ".PRG\r\n";
  }
  text += "DONE=1\r\n";
  dir.write("MAIN.PRG", text);
  EXPECT_EQ(RunProgram("MAIN.PRG"), "");
  EXPECT_EQ(Number("K"), 85);
  EXPECT_EQ(Number("DONE"), 1);
}

TEST_F(ProgramsTest, BlockIfElseEndIf) {
  Program("IF.PRG", {"IF X>1", "  Y=1", "  IF 0", "    Y=99", "  ELSE", "    Z=1", "  ENDIF", "ELSE", "  Y=2",
                     "  IF 1 THEN Y=98", "ENDIF", "W=1"});
  EXPECT_EQ(Run("X=5"), "");
  EXPECT_EQ(RunProgram("IF.PRG"), "");
  EXPECT_EQ(Number("Y"), 1);
  EXPECT_EQ(Number("Z"), 1);
  EXPECT_EQ(Number("W"), 1);
  EXPECT_EQ(Run("X=0"), "");
  EXPECT_EQ(RunProgram("IF.PRG"), "");
  EXPECT_EQ(Number("Y"), 98);
}

TEST_F(ProgramsTest, OneLineIf) {
  EXPECT_EQ(Run("X=2"), "");
  EXPECT_EQ(Run("IF X>1 THEN Y=1 ELSE Y=2"), "");
  EXPECT_EQ(Number("Y"), 1);
  EXPECT_EQ(Run("if x>5 then Y=1 else Y=2"), "");
  EXPECT_EQ(Number("Y"), 2);
  EXPECT_EQ(Run("IF X>1"), "Missing part or bad syntax: IF X>1");  // a block needs a program
}

TEST_F(ProgramsTest, BlockErrors) {
  // An IF without its ENDIF is said at the IF, before its lines run, however the
  // program would have ended.
  for (const char* end : {"X=1", "QUIT", "END -"}) {
    Program("OPEN.PRG", {"X=0", "IF 1", end, "X=2"});
    EXPECT_EQ(RunProgram("OPEN.PRG"), "IF without ENDIF/OPEN.PRG(#2)") << end;
    EXPECT_EQ(Number("X"), 0) << end;
    StopRequest = 0;
  }
  Program("NESTED.PRG", {"IF 1", "  IF 1", "  ENDIF", "10 X=3"});
  EXPECT_EQ(RunProgram("NESTED.PRG"), "IF without ENDIF/NESTED.PRG(#1)");
  // An end inside a closed block, an ENDIF with a label and an assignment that begins
  // like the word are what they are.
  Program("CLOSED.PRG", {"IF 1", "  IFFY=1", "  IF 0 THEN X=9", "  END -", "10 ENDIF"});
  EXPECT_EQ(RunProgram("CLOSED.PRG"), "");
  EXPECT_EQ(Number("IFFY"), 1);
  Program("SKIP.PRG", {"IF 0", "X=1"});
  EXPECT_EQ(RunProgram("SKIP.PRG"), "No ELSE or ENDIF for IF/SKIP.PRG(#1)");
  Program("ELSE.PRG", {"ELSE"});
  EXPECT_EQ(RunProgram("ELSE.PRG"), "ELSE without IF/ELSE.PRG(#1)");
  Program("ENDIF.PRG", {"ENDIF"});
  EXPECT_EQ(RunProgram("ENDIF.PRG"), "ENDIF without IF/ENDIF.PRG(#1)");
  std::string deep;
  for (int i = 0; i < 31; ++i) deep += "IF 1\r\n";
  for (int i = 0; i < 31; ++i) deep += "ENDIF\r\n";
  dir.write("DEEP.PRG", deep);
  EXPECT_EQ(RunProgram("DEEP.PRG"), "If/Then overflow/DEEP.PRG(#31)");
  deep.clear();
  for (int i = 0; i < 30; ++i) deep += "IF 1\r\n";
  for (int i = 0; i < 30; ++i) deep += "ENDIF\r\n";
  dir.write("DEEP30.PRG", deep);
  EXPECT_EQ(RunProgram("DEEP30.PRG"), "");
}

TEST_F(ProgramsTest, LabelsSubroutinesAndLineCounting) {
  Program("LOOP.PRG", {"I=0", "10 I=I+1", "IF I<5 THEN GOTO 10", "GOTO #END", "I=100", "#END S=1"});
  EXPECT_EQ(RunProgram("LOOP.PRG"), "Unknown command or word: #END/LOOP.PRG(#6)");
  EXPECT_EQ(Number("I"), 5);
  Program("SUB.PRG", {"N=0", "CALL 100", "CALL 100", "GOTO 999", "100 N=N+1", "RETURN", "999 X=N/0"});
  EXPECT_EQ(RunProgram("SUB.PRG"), "Division by zero/SUB.PRG(999)");
  EXPECT_EQ(Number("N"), 2);
  Program("LBL.PRG", {"GOTO 5"});
  EXPECT_EQ(RunProgram("LBL.PRG"), "Label not found: 5/LBL.PRG(#1)");
  EXPECT_EQ(Run("RETURN"), "Return without a call: ");
  // Lines skipped by IF count, so later lines carry their own numbers.
  Program("COUNT.PRG", {"IF 0", "X=1", "ENDIF", "Y=1/0"});
  EXPECT_EQ(RunProgram("COUNT.PRG"), "Division by zero/COUNT.PRG(#4)");
}

TEST_F(ProgramsTest, GotoFindsTheFirstLineOfItsNumberAfterTheTextChanges) {
  // Labels written with zeros or blanks in front, a label given twice, jumps back and
  // forth, and the numbering of the lines after a jump.
  Program("JUMP.PRG", {"X=0", "GOTO 10+10", "  020 X=X+1", "IF X<3 THEN GOTO 20", "GOTO 30", "20 X=100",
                       "30 Y=X", "Z=1/0"});
  EXPECT_EQ(RunProgram("JUMP.PRG"), "Division by zero/JUMP.PRG(#8)");
  EXPECT_EQ(Number("Y"), 3);
  for (const char* target : {"2.5", "-20", "99"}) {
    Program("MISS.PRG", {"10 X=1", "GOTO " + std::string(target)});
    ClearProgramCache();
    EXPECT_EQ(RunProgram("MISS.PRG"), "Label not found: " + std::string(target) + "/MISS.PRG(#2)");
  }
  // The same name with other lines: the jump follows the new text.
  Program("JUMP.PRG", {"X=0", "GOTO 20", "30 X=X+5", "20 X=X+1", "IF X<10 THEN GOTO 30"});
  ClearProgramCache();
  EXPECT_EQ(RunProgram("JUMP.PRG"), "");
  EXPECT_EQ(Number("X"), 13);
}

TEST_F(ProgramsTest, JumpsInBothBranchesOfAnIfAndALabelThatIsMissing) {
  // Each branch jumps; the lines they reach were read once and are passed again and
  // again, until the ELSE branch names a line that is not there.
  Program("BOTH.PRG", {"I=0", "A=0", "B=0", "10 I=I+1", "IF I MOD 2=0 THEN GOTO 20 ELSE GOTO 30",
                       "20 A=A+1", "GOTO 40", "30 B=B+1", "40 IF I<7 THEN GOTO 10 ELSE GOTO 77", "77 X=1"});
  EXPECT_EQ(RunProgram("BOTH.PRG"), "");
  EXPECT_EQ(Number("A"), 3);
  EXPECT_EQ(Number("B"), 4);
  EXPECT_EQ(Number("X"), 1);
  Program("GONE.PRG", {"I=0", "10 I=I+1", "IF I<3 THEN GOTO 10 ELSE GOTO 77", "X=2"});
  EXPECT_EQ(RunProgram("GONE.PRG"), "Label not found: 77/GONE.PRG(#3)");
  EXPECT_EQ(Number("I"), 3);
  // A label given twice: every jump goes to the first.
  Program("TWICE.PRG", {"I=0", "GOTO 10", "10 I=I+1", "10 I=I+100", "IF I<250 THEN GOTO 10"});
  EXPECT_EQ(RunProgram("TWICE.PRG"), "");
  EXPECT_EQ(Number("I"), 303);
}

// Each line of a loop reports to the window, the GOTO after THEN too, and a stop asked
// for from the window while that GOTO runs ends the program before the next line.
TEST_F(ProgramsTest, AJumpAfterThenReportsAndHearsAStopLikeAnyLine) {
  static int reports;
  reports = 0;
  Hooks().ReportWindowCaption = [](const std::string&) {
    if (++reports == 48) StopRequest = 1;
  };
  Program("LOOP.PRG", {"I=0", "10 I=I+1", "IF I<100 THEN GOTO 10"});
  EXPECT_EQ(RunProgram("LOOP.PRG"), "");
  // "I=0", then three reports a pass (I=I+1, the GOTO, the IF line): the 48th is the
  // 16th pass's GOTO, and its IF line still reports.
  EXPECT_EQ(reports, 49);
  EXPECT_EQ(StopRequest, 1);
  StopRequest = 0;  // evaluations end while it is set
  EXPECT_EQ(Number("I"), 16);
}

TEST_F(ProgramsTest, LoopsOverCellsSeeWritesAndStopWhereTheGeneralRoadWould) {
  // Column 3 of T holds 2.5, -3, x (no number: 0) and 1e3; a cell put during the loop
  // is read back, and reading past the last row stops on that line.
  Program("SUM.PRG", {"S=0", "R=1", "10 S=S+(R,3)*1", "IF R=2 THEN PUT (3,3) '4'", "R=R+1",
                      "IF R<=4 THEN GOTO 10", "S=S+(R,3)"});
  EXPECT_EQ(RunProgram("SUM.PRG"), "Bad argument/SUM.PRG(#7)");
  EXPECT_EQ(Number("S"), 1003.5);
  // Errors of arithmetic met in a later pass of a line keep their texts and lines.
  Program("DIV.PRG", {"I=0", "10 I=I+1", "Y=12/(I-3)", "IF I<5 THEN GOTO 10"});
  EXPECT_EQ(RunProgram("DIV.PRG"), "Division by zero/DIV.PRG(#3)");
  EXPECT_EQ(Number("Y"), -12);
  // An operand that turns from number to text (as the call result may) is read as a
  // text from then on.
  Program("TYPE.PRG", {"SRESULT$=1", "Y=0", "I=0", "10 I=I+1", "Y=Y+SRESULT$", "IF I=2 THEN SRESULT$='a'",
                       "IF I<4 THEN GOTO 10"});
  EXPECT_EQ(RunProgram("TYPE.PRG"), "Type mismatch: Y=?='2a'/TYPE.PRG(#5)");
  Program("BIG.PRG", {"X=1E300", "10 X=X*1E5", "GOTO 10"});
  EXPECT_EQ(RunProgram("BIG.PRG"), Eval("1E300*1E300").substr(7) + "/BIG.PRG(10)");
}

TEST_F(ProgramsTest, AFileMadeDuringARunIsRunByTheNextLineNamingIt) {
  Program("SRC.PRG", {"HITS=HITS+1"});
  // RUNME is a variable (which takes a value without "=") until a command copies a
  // program to that name; then the same line runs it.
  Program("MID.PRG", {"HITS=0", "RUNME=0", "N=0", "10 N=N+1", "RUNME (7)", "IF N=1 THEN FILECOPY SRC.PRG RUNME",
                      "IF N<3 THEN GOTO 10"});
  EXPECT_EQ(RunProgram("MID.PRG"), "");
  EXPECT_EQ(Number("RUNME"), 7);
  EXPECT_EQ(Number("HITS"), 2);
  // Made between two runs of a program, from outside any program.
  Program("LATE.PRG", {"LATER (1)"});
  EXPECT_EQ(Run("LATER=0"), "");
  EXPECT_EQ(RunProgram("LATE.PRG"), "");
  EXPECT_EQ(Number("LATER"), 1);
  Program("LATER", {"HITS=HITS+10"});
  EXPECT_EQ(RunProgram("LATE.PRG"), "");
  EXPECT_EQ(Number("HITS"), 12);
}

TEST_F(ProgramsTest, LinesRunAgainFollowTheVariablesAsTheyAreNow) {
  // The loop's lines keep what they worked out; variables cleared and made again in
  // another order, and a name that turns from number to text, are still seen as they are.
  Program("VARS.PRG", {"N=0", "S=0", "10 N=N+1", "S=S+N", "IF N<>2 THEN GOTO 20", "CLEARVARS", "S=100", "N=2",
                       "20 IF N<4 THEN GOTO 10", "S=S+N", "S='x'"});
  EXPECT_EQ(RunProgram("VARS.PRG"), "Type mismatch: S=?='x'/VARS.PRG(#11)");
  EXPECT_EQ(Number("S"), 111);
  EXPECT_EQ(Number("N"), 4);
}

TEST_F(ProgramsTest, SubroutinesThirtyDeep) {
  Program("REC.PRG", {"D=0", "CALL 10", "GOTO 99", "10 D=D+1", "IF D<LIMIT THEN CALL 10", "RETURN", "99 DONE=1"});
  EXPECT_EQ(Run("LIMIT=30"), "");
  EXPECT_EQ(RunProgram("REC.PRG"), "");
  EXPECT_EQ(Number("D"), 30);
  EXPECT_EQ(Run("LIMIT=31"), "");
  EXPECT_EQ(RunProgram("REC.PRG").rfind("Subroutines nested too deep: 10", 0), 0u);
  while (CallStack->count > 0) HardStackDelete(*CallStack, 0);
}

TEST_F(ProgramsTest, RunStopAndEnd) {
  EXPECT_EQ(Run("RUN :"), "");
  EXPECT_EQ(Run("RUN X=3"), "");
  EXPECT_EQ(Number("X"), 3);
  EXPECT_EQ(Run("RUN ()"), "Empty program name");
  Program("ARGS.PRG", {"SRESULT$='ran'"});
  EXPECT_EQ(Run("RUN ARGS.PRG(1,2)"), "");
  EXPECT_EQ(Text("SRESULT$"), "ran");
  EXPECT_EQ(Run("RUN ARGS.PRG((1),(2))"), "");  // first and last argument in parentheses
  Program("STOP3.PRG", {"A=1", "STOP 3", "A=2"});
  Program("CALLER.PRG", {"RUN STOP3.PRG", "B=1"});
  EXPECT_EQ(RunProgram("CALLER.PRG"), "");
  EXPECT_EQ(Number("A"), 1);
  EXPECT_EQ(Number("B"), 1);  // 3 ends only the current program
  Program("STOP1.PRG", {"A=5", "STOP 1", "A=6"});
  Program("CALLER1.PRG", {"RUN STOP1.PRG", "B=5"});
  EXPECT_EQ(RunProgram("CALLER1.PRG"), "");
  EXPECT_EQ(StopRequest, 1);  // any other value ends every level
  EXPECT_EQ(Run("STOP 0"), "");
  EXPECT_EQ(Number("A"), 5);
  EXPECT_EQ(Number("B"), 1);
  Program("END.PRG", {"E=1", "END -", "E=2"});
  EXPECT_EQ(RunProgram("END.PRG"), "");
  EXPECT_EQ(Number("E"), 1);
  Program("ENDDEEP.PRG", {"RUN END.PRG"});
  EXPECT_EQ(RunProgram("ENDDEEP.PRG"), "Program ends only at the top level; depth 2/END.PRG(#2)/ENDDEEP.PRG(#1)");
  EXPECT_EQ(Run("QUIT"), "");
  EXPECT_EQ(StopRequest, 2);  // no main window here
}

}  // namespace

namespace {

class ProgramCacheTest : public ProgramsTest {};

TEST_F(ProgramCacheTest, NamesWithBlanksAndOtherFoldersAreOtherPrograms) {
  dir.write("MY ONE.PRG", "X=1\r\n");
  dir.write("MY TWO.PRG", "X=2\r\n");
  EXPECT_EQ(Run("RUN (0) 'MY ONE.PRG'"), "");  // a name after the group is a file argument
  EXPECT_EQ(Number("X"), 1);
  EXPECT_EQ(Run("RUN (0) 'MY TWO.PRG'"), "");
  EXPECT_EQ(Number("X"), 2);
  dir.write("A.PRG", "Y=1\r\n");
  dir.write("SUB/A.PRG", "Y=2\r\n");
  EXPECT_EQ(Run("RUN A.PRG"), "");
  EXPECT_EQ(Run("CHDIR SUB"), "");
  EXPECT_EQ(Run("RUN A.PRG"), "");
  EXPECT_EQ(Number("Y"), 2);
  EXPECT_EQ(Run("CHDIR .."), "");
}

}  // namespace

TEST_F(ProgramsTest, CellReadsSeeEveryWriteBeforeThem) {
  // Reads in a loop are served from records read ahead: a cell put, a row deleted (the
  // table rebuilt and opened again) and the file changed by another program between two
  // commands are all seen by the next read.
  Program("CELLS.PRG", {"A=SCELL(1,2)", "PUT (1,2) 'fig'", "B=SCELL(1,2)", "INSERT -1, 1", "C=SCELL(1,2)",
                        "PUT (2,2) 'kiwi'", "D=SCELL(2,2)"});
  EXPECT_EQ(RunProgram("CELLS.PRG"), "");
  EXPECT_EQ(Eval("A+B+C+D"), "'applefigpearkiwi'");
  EXPECT_EQ(Run("G=SCELL(3,2)"), "");
  std::string record = "7    lime    0   ";
  FILE* f = std::fopen(dir.file("T.BSF").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 3 * static_cast<long>(record.size()), SEEK_SET);
  std::fwrite(record.data(), 1, record.size(), f);
  std::fclose(f);
  EXPECT_EQ(Run("H=SCELL(3,2)"), "");
  EXPECT_EQ(Eval("G+H"), "'plumlime'");
}

namespace {

// A program named on a command line runs its lines as steps of their own where it can;
// run straight (from no line) every line takes the dispatcher. Both end the same: the
// same run error on the same line, the same variables, the same reports to the window.
TEST_F(ProgramsTest, ANamedProgramEndsAsOneRunStraight) {
  struct Case {
    std::vector<std::string> lines;
    std::string error, value;  // the run error, and Eval("V")
  };
  const Case cases[] = {
      {{"I=0", "S=0", "10 I=I+1", "S=S+I*2-1", "IF I<300 THEN GOTO 10", "V=S"}, "", "90000"},
      {{"I=0", "V=0", "10 I=I+1", "V=V-2*I+I*I*3/I-1", "IF 7>I THEN GOTO 10"}, "", "21"},
      // Errors met in a later pass keep their lines, numbered or labelled.
      {{"I=0", "10 I=I+1", "V=12/(I-3)", "IF I<5 THEN GOTO 10"}, "Division by zero/P.PRG(#3)", "-12"},
      {{"V=1E300", "10 V=V*1E5", "GOTO 10"}, Eval("1E300*1E300").substr(7) + "/P.PRG(10)", "1e+305"},
      {{"I=0", "10 I=I+1", "IF I<50 THEN GOTO 10", "V=I", "Z=1/0"}, "Division by zero/P.PRG(#5)", "50"},
      {{"I=0", "10 I=I+1", "V=12/(I-5)", "GOTO 10"}, "Division by zero/P.PRG(#3)", "-12"},
      // Operands of the assignment and of the condition turn to texts.
      {{"SRESULT$=1", "V=0", "I=0", "10 I=I+1", "V=V+SRESULT$", "IF I=2 THEN SRESULT$='a'", "IF I<4 THEN GOTO 10"},
       "Type mismatch: V=?='2a'/P.PRG(#5)", "2"},
      {{"SRESULT$=0", "V=0", "10 V=V+1", "IF V=3 THEN SRESULT$='a'", "IF SRESULT$<1 THEN GOTO 10"}, "", "3"},
      // Variables made and cleared between passes.
      {{"I=0", "10 I=I+1", "IF I=5 THEN A=1", "IF I=9 THEN B=I", "IF I<12 THEN GOTO 10", "V=A+B+I"}, "", "22"},
      {{"N=0", "S=0", "10 N=N+1", "S=S+N", "IF N<>2 THEN GOTO 20", "CLEARVARS", "S=100", "N=2",
        "20 IF N<4 THEN GOTO 10", "V=S+N"},
       "", "111"},
      // The ELSE branch, a label given twice, a stop and a block IF inside the loop.
      {{"I=0", "V=0", "10 I=I+1", "IF I MOD 2=0 THEN GOTO 20 ELSE GOTO 30", "20 V=V+1", "30 IF I<9 THEN GOTO 10"},
       "", "4"},
      {{"V=0", "GOTO 10", "10 V=V+1", "10 V=V+100", "IF V<250 THEN GOTO 10"}, "", "303"},
      {{"V=0", "10 V=V+1", "IF V=40 THEN STOP 3", "GOTO 10"}, "", "40"},
      {{"V=0", "I=0", "10 I=I+1", "IF I MOD 3=0", "V=V+10", "ELSE", "V=V+1", "ENDIF", "IF I<9 THEN GOTO 10"}, "",
       "36"},
      // Another program, with a loop of its own, run inside the loop.
      {{"V=0", "I=0", "10 I=I+1", "Q.PRG", "IF I<6 THEN GOTO 10", "V=V+I"}, "", "42"},
  };
  dir.write("Q.PRG", "J=0\r\n20 J=J+1\r\nV=V+J\r\nIF J<3 THEN GOTO 20\r\n");
  static int reports;
  Hooks().ReportWindowCaption = [](const std::string&) { ++reports; };
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& l : c.lines) text += l + "\r\n";
    SCOPED_TRACE(text);
    std::string outcome[2];
    int reported[2];
    for (int named = 0; named < 2; ++named) {
      Run("CLEARVARS");
      ClearProgramCache();
      dir.write("P.PRG", text);
      reports = 0;
      outcome[named] = named ? Run("P.PRG") : RunProgram("P.PRG");
      StopRequest = 0;
      reported[named] = reports;
      EXPECT_EQ(outcome[named], c.error);
      EXPECT_EQ(Eval("V"), c.value);
    }
    EXPECT_EQ(reported[1], reported[0]);
    EXPECT_GT(reported[1], 0);
  }
}

}  // namespace
