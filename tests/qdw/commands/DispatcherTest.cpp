#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

class DispatcherTest : public qdwtest::CommandMachineTest {};

TEST_F(DispatcherTest, AssignmentsWithAndWithoutEquals) {
  EXPECT_EQ(Run("X=2+3"), "");
  EXPECT_EQ(Number("X"), 5);
  EXPECT_EQ(Run("x 2*3"), "");
  EXPECT_EQ(Number("X"), 6);
  EXPECT_EQ(Run("X="), "Empty expression");
  // A new variable is made by "=" only: a new word followed by anything else is a
  // command this language does not know.
  EXPECT_EQ(Run("ABC(1)"), "Unknown command or word: ABC");
  EXPECT_EQ(Run("ABC=(1)"), "");
  EXPECT_EQ(Number("ABC"), 1);
  EXPECT_EQ(Run("ABC (2)"), "");  // a variable there takes a value without "="
  EXPECT_EQ(Number("ABC"), 2);
  EXPECT_EQ(Run("XYZZY(1,2)"), "Unknown command or word: XYZZY");
  EXPECT_EQ(Run("XYZZY ('a,b', (1, 2))"), "Unknown command or word: XYZZY");
  EXPECT_EQ(Eval("XYZZY"), "error: Unknown operand: XYZZY ");
  EXPECT_EQ(Run("1X=5"), "");  // a valid name, though expressions cannot read it
  EXPECT_EQ(Run("X.Y=5"), "Unknown command or word: X.Y");
  EXPECT_EQ(Run("=5"), "Unknown command or word: ");
  EXPECT_EQ(Run(""), "Empty expression");
  // With "=", or for a variable there is, the value's own error is said.
  for (const char* line : {"OPN HELLO WORLD", "OPN", "OPN (1+", "OPN HELLO", "OPN 'T'", "OPN 1, 2"})
    EXPECT_EQ(Run(line), "Unknown command or word: OPN") << line;
  EXPECT_EQ(Run("OPN=1 2"), "Operator expected");
  EXPECT_EQ(Run("X HELLO"), "Unknown operand: HELLO ");
  EXPECT_EQ(Run("X=(1+"), "Unmatched \"(\": its \")\" is missing");
}

TEST_F(DispatcherTest, KindsOfVariablesStayExceptForTheResultVariable) {
  EXPECT_EQ(Run("X=1"), "");
  EXPECT_EQ(Run("X='abc'"), "Type mismatch: X=?='abc'");
  EXPECT_EQ(Run("S='a'"), "");
  EXPECT_EQ(Run("S=S+'b'"), "");
  EXPECT_EQ(Text("S"), "ab");
  EXPECT_EQ(Run("SRESULT$=5"), "");
  EXPECT_EQ(Number("SRESULT$"), 5);
  EXPECT_EQ(Run("SRESULT$='x'"), "");
  EXPECT_EQ(Text("SRESULT$"), "x");
}

TEST_F(DispatcherTest, SystemVariables) {
  EXPECT_EQ(Eval("PI*2"), "6.28318530717959");
  EXPECT_EQ(Eval("E"), "2.71828182845905");
  EXPECT_EQ(Run("BLOCKR1=3.5"), "");  // halves to the even neighbour
  EXPECT_EQ(CurrentTable->status->blockFirstRow, 4);
  EXPECT_EQ(Eval("BLOCKR1"), "4");
  CurrentTable->status->blockLastColumn = 2;
  EXPECT_EQ(Eval("BLOCKC2"), "2");
  EXPECT_EQ(Run("USERSCONNECTED=7"), "");
  EXPECT_EQ(Eval("USERSCONNECTED"), "0");  // the live count, not the stored value
  LastSenderName = "peer";
  EXPECT_EQ(Eval("LASTSENDER"), "'peer'");
  LastSenderName.clear();
}

TEST_F(DispatcherTest, BlockFormsAndNonCommandWordsFindTheirRoad) {
  // The one-word block form reaches the block command.
  EXPECT_EQ(Run("BSORT(1,1,2)"), "Bad block");
  // THEN as first word is no command: it becomes an assignment.
  EXPECT_EQ(Run("THEN=4"), "");
  EXPECT_EQ(Number("THEN"), 4);
}

TEST_F(DispatcherTest, AFirstWordNamingAFileRunsItAsAProgram) {
  dir.write("SETX.PRG", "X=(1)+1\r\n");
  EXPECT_EQ(Run("SETX.PRG"), "");
  EXPECT_EQ(Number("X"), 2);
}

TEST_F(DispatcherTest, OverlongLinesAreRefused) {
  const std::string line = "X=1" + std::string(253, ' ') + "+1";
  ASSERT_GT(line.size(), 255u);
  EXPECT_NE(Run(line).find("over 255 characters"), std::string::npos);
  EXPECT_EQ(Eval("X"), "error: Unknown operand: X ");
}

TEST_F(DispatcherTest, ALineThatRunsItselfStopsWithARunError) {
  EXPECT_EQ(Run("L='RUN @L'"), "");
  EXPECT_NE(Run("RUN @L").find("Programs nested too deep"), std::string::npos);
}

// Whatever a command's work throws ends that line with a run error: a program stops at
// the line as after any error, and the machine takes the next line.
TEST_F(DispatcherTest, AnExceptionEndsItsLineWithARunErrorAndTheMachineGoesOn) {
  static int thrown = 0;
  thrown = 0;
  Hooks().SetProgressPosition = [](int) {
    if (thrown++ == 0) throw std::runtime_error("gauge gone");
    throw std::bad_alloc();
  };
  dir.write("P.PRG", "X=1\r\nPROGRESS 5\r\nX=2\r\n");
  EXPECT_EQ(Run("P.PRG"), ReadMessageText(238) + " gauge gone/P.PRG(#2)");
  EXPECT_EQ(Number("X"), 1);
  EXPECT_EQ(ProgramRunning, 0);
  EXPECT_EQ(Run("PROGRESS 7"), ReadMessageText(237) + " PROGRESS 7");
  EXPECT_EQ(Run("X=3"), "");
  EXPECT_EQ(Number("X"), 3);
}

// A throw between a program's lines (here the window's gauge, as the next line is counted)
// ends the program as a failed line does: the run is over, and what is typed next is no
// line of that program.
TEST_F(DispatcherTest, AnExceptionBetweenAProgramsLinesEndsTheProgramAsAFailedLine) {
  static int counted = 0;
  counted = 0;
  Hooks().SetProgramProgress = [](int) {
    if (++counted == 2) throw std::runtime_error("gauge gone");
  };
  dir.write("P.PRG", "X=1\r\nX=2\r\nX=3\r\n");
  // The gauge follows the outermost program only: Q's second line is where it throws.
  dir.write("Q.PRG", "RUN P.PRG\r\nY=1\r\n");
  const struct {
    const char* program;
    double x;
  } cases[] = {{"P.PRG", 1}, {"Q.PRG", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    counted = 0;
    ASSERT_EQ(Run("X=0"), "");
    const std::string error = Run(c.program);
    EXPECT_EQ(error.rfind(ReadMessageText(238) + " gauge gone/" + c.program + "(#", 0), 0u) << error;
    EXPECT_EQ(Number("X"), c.x);
    EXPECT_EQ(ProgramRunning, 0);
    EXPECT_EQ(RunningProgram, nullptr);
    EXPECT_EQ(ProgramNesting, 0);
    EXPECT_EQ(Run("X=1/0"), "Division by zero");
  }
  EXPECT_EQ(Eval("Y"), "error: Unknown operand: Y ");
  Hooks().SetProgramProgress = nullptr;
  EXPECT_EQ(Run("Q.PRG"), "");
  EXPECT_EQ(Number("X"), 3);
  EXPECT_EQ(Number("Y"), 1);
}

TEST_F(DispatcherTest, DdeModeRefusesLinesNotFromTheDdeServer) {
  static int asked = 0;
  asked = 0;
  Hooks().AskUser = [](const std::string& caption, const std::string& text, int kind, int& result) {
    EXPECT_EQ(caption, "DDE mode");
    EXPECT_EQ(text, "Cannot accept internal commands");
    EXPECT_EQ(kind, 1);
    result = 1;
    ++asked;
  };
  DdeMode = 1;
  EXPECT_EQ(Run("X=1"), "");
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Eval("X"), "error: Unknown operand: X ");
  ServingDde = 1;
  ExecuteCommandLine("X=1");
  EXPECT_EQ(Number("X"), 1);
  ExecuteCommandLine("Y=1/0");
  EXPECT_FALSE(RunErrorFlag);
  EXPECT_EQ(ErrorCount(), 0);
  EXPECT_EQ(DdeReply, "Division by zero");
}

TEST_F(DispatcherTest, HooksReachTheMachine) {
  ASSERT_TRUE(Hooks().ExecuteCommandHook);
  Hooks().ExecuteCommandHook("Z=41+1");
  double z = 0;
  Hooks().EvalNumberInto("Z", z);
  EXPECT_EQ(z, 42);
  ExprValue v;
  Hooks().EvalValueHook("'a'+'b'", v);
  EXPECT_EQ(ExprValueText(v), "ab");
}

}  // namespace
