/*
 * Exercises the running of script files and the cache that holds their texts. A test writes
 * scripts into a temporary working folder and calls Run; RunScript passes the lines to
 * TestExecutor through LineExecutorHook, which records each one and may call RunScript again, and
 * that is how nesting arises. Results are read back from globals such as executed, notices,
 * CurrentError and ScriptDepth. Some tests skip the run and use GetCachedText, or OpenScript and
 * CloseScript, directly. Because the state is global, the fixture resets it before a test and
 * checks afterwards that no script was left open.
 */
#include "kv/language/scripts/ProgramCashObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/elements/KvVarType.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

struct Executed {
  std::string line;
  std::string label;
  int depth;
};

// The line executor of these tests: "RUN name args" runs a script, "FAIL" sets an error,
// "END" ends the script normally, "SELFONCE name" runs the script again only at depth 1;
// every line is recorded with its label and nesting depth.
std::vector<Executed> executed;
std::vector<std::string> notices;

void TestExecutor(std::string_view line, bool& ok, std::string& result) {
  // Recorded before the command acts: a nested RunScript works with its own label and depth, and
  // the calling line has to stand ahead of the lines it calls.
  executed.push_back({std::string(line), ScriptLineLabel, ScriptDepth});
  const std::string l(line);
  if (l.rfind("RUN ", 0) == 0) {
    const std::string rest = l.substr(4);
    // The first comma ends the name: "RUN x.kvs,1,2" gives "x.kvs" with the arguments "1,2".
    // Without a comma, npos makes substr take the whole rest as the name.
    const size_t comma = rest.find(',');
    RunScript(rest.substr(0, comma), comma == std::string::npos ? "" : rest.substr(comma + 1), ok, result);
  } else if (l.rfind("SELFONCE ", 0) == 0) {
    if (ScriptDepth == 1) RunScript(l.substr(9), "", ok, result);
  } else if (l == "FAIL") {
    SetCurrentError("boom");
  } else if (l == "END") {
    ScriptStopCode = kScriptEnded;
  } else if (l == "DEEPER") {
    // The guard keeps this recursion inside the limit; FOREVER has none and depends on RunScript
    // refusing the call.
    if (ScriptDepth < kScriptNestingMax) RunScript(ScriptName, "", ok, result);
  } else if (l == "FOREVER") {
    RunScript(ScriptName, "", ok, result);
  }
}

class Scripts : public kvtest::LanguageTest {
 protected:
  void SetUp() override {
    kvtest::LanguageTest::SetUp();
    CreateProgramCache();
    LineExecutorHook = TestExecutor;
    ScriptNoticeHook = [](std::string_view t) { notices.emplace_back(t); };
    // Both lists are namespace globals, so entries of the previous test would otherwise be counted
    // in this one.
    executed.clear();
    notices.clear();
  }
  void TearDown() override {
    FreeProgramCache();
    LineExecutorHook = nullptr;
    ScriptNoticeHook = nullptr;
    // A test that calls OpenScript must also call CloseScript, or these checks fail for it.
    EXPECT_EQ(ScriptDepth, 0);
    EXPECT_EQ(RunningScript, nullptr);
    EXPECT_EQ(ScriptVarTable, nullptr);
    EXPECT_EQ(CurrentVarTable, nullptr);
    kvtest::LanguageTest::TearDown();
  }
  // Drops ok and result; tests judge a run by CurrentError and the recorded lines.
  void Run(std::string_view name, std::string_view args = "") {
    bool ok = false;
    std::string result;
    RunScript(name, args, ok, result);
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> v;
    for (const auto& e : executed) v.push_back(e.line + "@" + e.label);
    return v;
  }
  // The flag makes this the working folder, so scripts are found by their bare names.
  testsupport::TempDir dir{true};
};

using Strings = std::vector<std::string>;

}  // namespace

// A leading number becomes the label; other lines get "#" and their place in the file, with
// skipped lines counted, so "spaced" on the fifth line is #5. A leading 0 is no label and stays in
// the text, while "30" is a label with nothing to run.
TEST_F(Scripts, LinesRunWithLabelsCommentsAndEmptyLinesSkipped) {
  // Static because the lambda captures nothing, and cleared because a static keeps its values if
  // the test is repeated.
  static std::vector<int> progress;
  progress.clear();
  PercentProgressHook = [](int32_t p) { progress.push_back(p); };
  dir.write("a.kvs", "FIRST\r\n\r\n: a comment\r\n20 CMD X\r\n   spaced   \r\n0 ZERO\r\n30\r\n");
  Run("a.kvs");
  PercentProgressHook = nullptr;
  ASSERT_EQ(progress.size(), 7u);  // every line read, empty ones too
  EXPECT_EQ(progress.front(), 0);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_LT(progress.back(), 100);
  EXPECT_EQ(Lines(), (Strings{"FIRST@#1", "CMD X@20", "spaced@#5", "0 ZERO@#6"}));
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(notices, (Strings{"&&a.kvs", "&&"}));
  EXPECT_EQ(RunningScriptCopy.name, "a.kvs");
}

TEST_F(Scripts, AnErrorInAnInnerScriptNamesTheCallingLine) {
  dir.write("inner.kvs", "1\n2\n3\n4\n5\n6\nFAIL\nNEVER\n");
  dir.write("outer.kvs", "A\nB\nRUN inner.kvs\nNEVER\n");
  Run("outer.kvs");
  // The text names the line that made the call, not the failing line of the inner script; run on
  // its own, inner.kvs therefore gives just "boom".
  EXPECT_EQ(CurrentError.text, "boom/outer.kvs(#3)");
  EXPECT_EQ(executed.back().line, "FAIL");
  EXPECT_EQ(executed.back().label, "#7");

  kvtest::ClearErrorState();
  Run("inner.kvs");
  EXPECT_EQ(CurrentError.text, "boom");

  // Each calling level adds its place, innermost first.
  kvtest::ClearErrorState();
  dir.write("top.kvs", "10 RUN outer.kvs\n");
  Run("top.kvs");
  EXPECT_EQ(CurrentError.text, "boom/outer.kvs(#3)/top.kvs(10)");
}

TEST_F(Scripts, NestingStopsAtTwentyOneLevels) {
  dir.write("deep.kvs", "DEEPER\nDONE\n");
  Run("deep.kvs");
  EXPECT_FALSE(CurrentError.flag);
  int deepest = 0;
  for (const auto& e : executed) deepest = std::max(deepest, e.depth);
  // Each level calls the next until the depth equals the limit, then every level goes on to its
  // own DONE, which is why the last one recorded has depth 1.
  EXPECT_EQ(deepest, kScriptNestingMax);
  EXPECT_EQ(executed.back().line, "DONE");
  EXPECT_EQ(executed.back().depth, 1);

  executed.clear();
  dir.write("loop.kvs", "FOREVER\nNEVER\n");
  Run("loop.kvs");
  ASSERT_TRUE(CurrentError.flag);
  // Only the start is compared, since each unwinding level appends one more "/loop.kvs(#1)". The
  // pending error also keeps all those levels from reaching NEVER.
  EXPECT_EQ(CurrentError.text.rfind(GetErrorMessage(46) + " loop.kvs/loop.kvs(#1)", 0), 0u);
  for (const auto& e : executed) EXPECT_NE(e.line, "NEVER");
}

TEST_F(Scripts, MissingScriptsGiveError40AndRunNothing) {
  Run("absent.kvs");
  EXPECT_EQ(CurrentError.text, GetErrorMessage(40) + " absent.kvs");
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(notices.empty());
}

TEST_F(Scripts, TheCacheKeepsThirtyTextsAndReloadsOnlyWhatItEvicted) {
  dir.write("a.kvs", "old");
  dir.write("b.kvs", "b");
  ProgramCashObj& cache = *ProgramCache;
  const auto first = GetCachedText(cache, "a.kvs");
  // Alternating two scripts never reloads them.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetCachedText(cache, "b.kvs")->block, "b");
    EXPECT_EQ(GetCachedText(cache, "a.kvs"), first);
  }
  EXPECT_EQ(ProgramCacheCount, 2);

  dir.write("a.kvs", "new");
  // Thirty new names fill the whole cache, so both a.kvs and b.kvs are pushed out, although a.kvs
  // was the last one used before the loop.
  for (int i = 0; i < 30; ++i) {
    const std::string name = "s" + std::to_string(i) + ".kvs";
    dir.write(name, name);
    GetCachedText(cache, name);
  }
  EXPECT_EQ(ProgramCacheCount, kProgramCacheCapacity);
  const auto again = GetCachedText(cache, "a.kvs");
  // The old text is still held in first, so its address cannot be reused and a different pointer
  // proves a reload.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->block, "new");
  EXPECT_EQ(first->block, "old");  // the evicted text lives on while someone holds it
  EXPECT_EQ(ProgramCacheCount, kProgramCacheCapacity);

  // A name without "." is read anew every time.
  dir.write("plain", "p");
  EXPECT_NE(GetCachedText(cache, "plain"), GetCachedText(cache, "plain"));

  DropCachedPrograms();
  EXPECT_EQ(ProgramCacheCount, 0);
  EXPECT_EQ(again->block, "new");
}

// Thirty-one inner scripts are one more than the cache holds, so the caller's own text is evicted
// while its lines are still being read.
TEST_F(Scripts, AScriptThatRunsThirtyOthersReadsOnInItsOwnText) {
  std::string calls;
  for (int i = 0; i < 31; ++i) {
    const std::string name = "s" + std::to_string(i) + ".kvs";
    dir.write(name, "IN" + std::to_string(i));
    calls += "RUN " + name + "\n";
  }
  dir.write("caller.kvs", calls + "AFTER1\nAFTER2\n");
  Run("caller.kvs");
  EXPECT_FALSE(CurrentError.flag);
  ASSERT_GE(executed.size(), 2u);
  EXPECT_EQ(executed[executed.size() - 2].line, "AFTER1");
  EXPECT_EQ(executed.back().line, "AFTER2");
  // Each of the 31 calls records its RUN line and one inner line, and the two closing lines bring
  // the total to 64.
  EXPECT_EQ(executed.size(), 31u * 2 + 2);
}

// Both levels share one cached text but need separate reading positions; with a shared one, B
// would run only at depth 2.
TEST_F(Scripts, AScriptThatRunsItselfReadsOnWhereItStopped) {
  dir.write("self.kvs", "SELFONCE self.kvs\nB\n");
  Run("self.kvs");
  std::vector<std::string> seen;
  for (const auto& e : executed) seen.push_back(e.line + "/" + std::to_string(e.depth));
  EXPECT_EQ(seen, (Strings{"SELFONCE self.kvs/1", "SELFONCE self.kvs/2", "B/2", "B/1"}));
}

// Commas split only inside the outer parentheses and outside quotes. Without parentheses the whole
// trimmed text is one argument, so " , , " gives ", ,", and an empty text gives none.
TEST_F(Scripts, ArgumentTexts) {
  struct Case {
    const char* text;
    Strings values;  // texts as written, numbers as "#n"
  } cases[] = {
      {"(1, 'a,b', 7)", {"#1", "a,b", "#7"}},
      {" , , ", {", ,"}},
      {"''quoted''", {"quoted"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.write("args.kvs", "X");
    ProgramObj p;
    OpenScript(p, "args.kvs", c.text);
    Strings got;
    for (int i = 0; i < p.args.count; ++i) {
      const TypedValue& v = p.args.values[static_cast<size_t>(i)];
      got.push_back(v.kind == kValueNumber ? "#" + std::to_string(static_cast<int>(v.number)) : ValueText(v));
    }
    EXPECT_EQ(got, c.values);
    EXPECT_EQ(ScriptDepth, 1);
    CloseScript(p);
    EXPECT_EQ(p.args.count, 0);
  }
}

TEST_F(Scripts, EachScriptHasItsOwnVariablesWhileItsLinesRun) {
  static KvVarType* seenTable = nullptr;
  static std::string seenName;
  LineExecutorHook = [](std::string_view, bool&, std::string&) {
    seenTable = CurrentVarTable;
    // The name is copied while the line runs, because the table is no longer current after the
    // script closes; the saved pointer is only compared with null.
    seenName = CurrentVarTable ? CurrentVarTable->name : "";
    TypedValue v;
    FindVarValue(nullptr, "STRINGDELIMITER", v);
    // A failed lookup is reported as a script error, which the CurrentError check after Run then
    // catches.
    if (ValueText(v) != "'") SetCurrentError("no predefined variables");
    ScriptStopCode = kScriptEnded;
  };
  dir.write("v.kvs", "ONE\nTWO\n");
  Run("v.kvs");
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_NE(seenTable, nullptr);
  EXPECT_EQ(seenName, "v.kvs");
  EXPECT_EQ(ScriptStopCode, kScriptRun);  // a normal end is reset
}

TEST_F(Scripts, TheDropCacheFlagEmptiesTheCacheOnClose) {
  dir.write("d.kvs", "X");
  ProgramObj p;
  OpenScript(p, "d.kvs", "");
  EXPECT_EQ(ProgramCacheCount, 1);
  // Set after opening, so it is CloseScript that has to act on it; the entry counted above must
  // then be gone.
  p.dropCache = 1;
  CloseScript(p);
  EXPECT_EQ(ProgramCacheCount, 0);
}
