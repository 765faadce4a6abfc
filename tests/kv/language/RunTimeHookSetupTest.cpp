#include "kv/language/system/RunTimeHookSetup.h"

#include <gtest/gtest.h>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "tests/kv/foundation/ErrorStateReset.h"

using namespace kv;

namespace {

class HookSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    ClearRunTimeHooks();
    SetRunTimeHooks();
  }
  void TearDown() override {
    ClearRunTimeHooks();
    kvtest::ResetErrorState();
  }
};

}  // namespace

TEST_F(HookSetup, FillsItsOwnSlotsAndLeavesTheMainWindowsEmpty) {
  const void* own[] = {
      (void*)FindVarValueHook,   (void*)FindGlobalValueHook,   (void*)RunProgramHook,
      (void*)RunProgramFileHook, (void*)AboutBoxHook,          (void*)CollectionPictureHook,
      (void*)StatusTextHook,     (void*)ScriptNoticeHook,      (void*)PercentProgressHook,
      (void*)BaseProgressHook,   (void*)LineExecutorHook,      (void*)SelectPictureHook,
      (void*)DropCacheHook,      (void*)BuiltinLookupHook,     (void*)CallSubProgramHook,
      (void*)CallLibraryRoutineHook, (void*)RunLibraryRoutineHook, (void*)SetBreakpointHook,
      (void*)TableQueryHook};
  EXPECT_EQ(WordLookupHook, &FindTableWord);
  for (const void* p : own) EXPECT_NE(p, nullptr);

  // "none" until their windows install them, or filled by the main window.
  const void* later[] = {
      (void*)DebugStopHook,        (void*)ChooseFileHook,       (void*)BrowseCollectionHook,
      (void*)ChooseColorHook,      (void*)ObjectPropertyHook,
      (void*)ChartQueryHook,       (void*)NetQueryHook,         (void*)ObjectCommandHook,
      (void*)ViewStatementHook,    (void*)ChartStatementHook,   (void*)CollectionStatementHook,
      (void*)RepaintHook,          (void*)ExpressionWindowHook, (void*)CompileHook,
      (void*)GlobalCommandHook};
  for (const void* p : later) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(CurrentVarTable, nullptr);
}

TEST_F(HookSetup, StandInsNeverPretendARunSucceeded) {
  std::string text = "stale";
  int32_t kind = 7;
  RunProgramFileHook("DEMO.PCC", "1,2", text, kind);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(text, "");
  ASSERT_TRUE(CurrentError.flag);
  EXPECT_NE(CurrentError.text.find("DEMO.PCC"), std::string::npos);

  ClearCurrentError();
  std::string out = "x";
  RunLibraryRoutineHook(1, 2, "", out);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(CurrentError.flag);
}

TEST_F(HookSetup, LookupStandInsFindNothingQuietly) {
  int32_t index = 5;
  BuiltinLookupHook("SIN", index);
  EXPECT_EQ(index, 0);

  bool accepted = true;
  std::string name = "A.VPE";
  int32_t value = 2, second = 0;
  SelectPictureHook(accepted, name, value, second);
  EXPECT_FALSE(accepted);

  StatusTextHook("status");
  ScriptNoticeHook("&&SCRIPT");
  PercentProgressHook(50);
  BaseProgressHook(3);
  DropCacheHook();
  // One check at the end covers the lookup, the picture choice and the five notice calls, since an
  // error from one of them would still be flagged here.
  EXPECT_FALSE(CurrentError.flag);
}
