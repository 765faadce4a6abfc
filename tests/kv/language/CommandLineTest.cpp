/*
 * Runs command lines through ExecCommandLine and checks the three things a line can do here: run a
 * script file, queue a global command word, or set a global variable. The fixture builds the word
 * table, program cache, event queues and globals for each test and frees them in reverse order.
 * Its hooks note what a running script causes in scriptArgs and statusCalls, and errors are read
 * from CurrentError.
 */
#include "kv/language/scripts/CommandLine.h"

#include <gtest/gtest.h>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

// The hooks capture nothing, so what they note has to live outside the fixture; SetUp empties both
// for each test.
std::vector<std::string> scriptArgs;
int statusCalls = 0;

class CommandLines : public kvtest::LanguageTest {
 protected:
  void SetUp() override {
    kvtest::LanguageTest::SetUp();
    kvtest::LoadBuiltCommandWords();
    CreateProgramCache();
    CreateEventQueues();
    InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
    InitGlobals();
    scriptArgs.clear();
    statusCalls = 0;
    // Called for a line of the running script, so a script of one line notes its arguments once.
    // Numbers are cut to whole ones: 1 becomes "1".
    LineExecutorHook = [](std::string_view line, bool& ok, std::string& result) {
      for (int i = 0; i < RunningScript->args.count; ++i) {
        const TypedValue& v = RunningScript->args.values[static_cast<size_t>(i)];
        scriptArgs.push_back(v.kind == kValueNumber ? std::to_string(static_cast<int>(v.number)) : ValueText(v));
      }
      // A nested command line while the script runs.
      ExecCommandLine(line, ok, result);
    };
    StatusTextHook = [](std::string_view) { ++statusCalls; };
  }
  void TearDown() override {
    LineExecutorHook = nullptr;
    StatusTextHook = nullptr;
    DoneVarTable(Globals);
    FreeEventQueues();
    FreeProgramCache();
    kvtest::LanguageTest::TearDown();
  }
  void Exec(std::string_view line) {
    bool ok = false;
    std::string result;
    ExecCommandLine(line, ok, result);
  }
  testsupport::TempDir dir{true};
};

}  // namespace

TEST_F(CommandLines, AFileNameRunsThatScriptWithTheRestAsArguments) {
  // This line reaches ExecCommandLine through the hook, while the outer call is still running the
  // script.
  dir.write("run.kvs", "COUNTER, 41\n");
  Exec("  ('run.kvs' , 1, 'two')  ");
  EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(scriptArgs, (std::vector<std::string>{"1", "two"}));
  // The script's line set a global; the status text was cleared while the script ran.
  EXPECT_EQ(GetVarNumber(Globals, FindVarIndex(Globals, "COUNTER")), 41);
  EXPECT_EQ(statusCalls, 1);
  EXPECT_FALSE(CommandLineTimeText.empty());
  EXPECT_EQ(CommandLineTimeText.back(), 's');
}

TEST_F(CommandLines, AGlobalCommandWordIsQueued) {
  Exec("edit, 'A.KVC'");
  EXPECT_FALSE(CurrentError.flag);
  GlobalCommand c;
  ASSERT_TRUE(GetGlobalCommand(*GlobalCommandQueue, c));
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.kind, kGlobalCommandByNumber);
  EXPECT_EQ(c.number, FindGlobalCommandWord("EDIT"));
  // The text after the word is queued with its quotes, and the lower-case "edit" still finds EDIT.
  EXPECT_EQ(c.text, "'A.KVC'");

  // A command the full queue cannot take is reported, not lost in silence.
  for (int i = 0; i <= kGlobalCommandQueueCapacity; ++i) Exec("REDRAW");
  // The loop queues kGlobalCommandQueueCapacity + 1 commands without an error; the next one is
  // refused.
  EXPECT_FALSE(CurrentError.flag);
  Exec("REDRAW");
  EXPECT_EQ(CurrentError.text, GetErrorMessage(134) + " REDRAW");
}

TEST_F(CommandLines, SettingGlobals) {
  struct Case {
    const char* line;
    std::string error;  // empty: none
  } cases[] = {
      {"STRINGDELIMITER, '\"'", ""},
      {"STRINGDELIMITER, word", GetErrorMessage(62) + " STRINGDELIMITER"},
      {"PI, 'text'", GetErrorMessage(62) + " PI"},
      {"PI, 3", ""},
      {"newnum, 5", ""},
      {"NEWTEXT, 'hello'", ""},
      {"NEWQUOTE, \"dq\"", ""},
      {"NOTAIL", GetErrorMessage(38) + " NOTAIL"},
      {"NOVALUE, word", GetErrorMessage(38) + " NOVALUE"},
      {"1BAD, 5", GetErrorMessage(96) + " 1BAD"},
      {"SETCELL, 5", GetErrorMessage(96) + " SETCELL"},
      {"   ", GetSystemMessage(162)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Errors are cleared between cases but globals are not, so the checks after the loop see what
    // all cases left together.
    kvtest::ClearErrorState();
    Exec(c.line);
    EXPECT_EQ(CurrentError.text, c.error);
  }
  // The refused "word" leaves the earlier delimiter in place.
  EXPECT_EQ(GetVarTextByName(Globals, "STRINGDELIMITER"), "\"");
  EXPECT_EQ(GetVarNumber(Globals, FindVarIndex(Globals, "PI")), 3);
  EXPECT_EQ(GetVarNumber(Globals, FindVarIndex(Globals, "NEWNUM")), 5);
  EXPECT_EQ(GetVarTextByName(Globals, "NEWTEXT"), "hello");
  // Single quotes are taken off a text, as for NEWTEXT, while double quotes stay part of the
  // value.
  EXPECT_EQ(GetVarTextByName(Globals, "NEWQUOTE"), "\"dq\"");
  // Index 0 means not found: a refused line adds no variable.
  EXPECT_EQ(FindVarIndex(Globals, "NOTAIL"), 0);
  EXPECT_EQ(FindVarIndex(Globals, "1BAD"), 0);
}

TEST_F(CommandLines, SetGlobalFromTextReportsAFullTable) {
  // InitGlobals has already taken some slots, so filling starts at the present count.
  for (int i = Globals.count; i < kVarTableCapacity; ++i) {
    ASSERT_TRUE(SetGlobalFromText("G" + std::to_string(i), "1"));
  }
  EXPECT_FALSE(SetGlobalFromText("ONEMORE", "1"));
  EXPECT_EQ(kvtest::TopErrorText(), GetErrorMessage(1));
  EXPECT_EQ(Globals.count, kVarTableCapacity);
}
