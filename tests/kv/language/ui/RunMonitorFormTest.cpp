// The run monitor window over the monitor's state, and the compiler window over a
// compiled program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "kv/language/system/RunTimeHookSetup.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/language/ProgramBuilder.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for the monitor and compiler window tests. SetUp puts the process-wide texts, hooks and
// visibility flag into a known state before each test, and TearDown undoes its part before the
// base fixture's own. Tests drive the monitor through its free functions and hooks, then read the
// result from the widgets of the window that Form finds.
class RunMonitorForm : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    // An earlier test of the binary may have left another configuration's texts loaded.
    ClearInterfaceTexts();
    ClearRunTimeHooks();
    SetRunTimeHooks();
    InstallRunMonitor();
    RunMonitorVisible = 1;
  }
  void TearDown() override {
    CloseRunMonitor();
    // The factory is a global, so it is emptied here to keep this window out of tests that run
    // later in the same binary.
    RunMonitorFactory = nullptr;
    ClearInterfaceTexts();
    LanguageTest::TearDown();
  }
  // Searches the live top-level widgets, hidden ones included, so a null result means the window
  // is gone and not merely hidden.
  static TKvForm7* Form() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<TKvForm7*>(w)) return f;
    return nullptr;
  }
};

TEST_F(RunMonitorForm, BarsClampMessagesRetitleAndHidingLastsBetweenRuns) {
  OpenRunMonitor("DEMO");
  TKvForm7* f = Form();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->windowTitle(), "DEMO");
  EXPECT_EQ(f->Label4->text(), "DEMO");
  EXPECT_FALSE(f->Button2->isVisible());
  // Both ends of the range are tried: 150 must show as 100, and -3 below must show as 0.
  PercentProgressHook(150);
  EXPECT_EQ(f->ProgressBar2->value(), 100);
  BaseProgressHook(40);
  EXPECT_EQ(f->ProgressBar1->value(), 40);
  SetRunProgress2(-3);
  EXPECT_EQ(f->ProgressBar2->value(), 0);
  // The title is expected without the leading ampersands and outer spaces, while Label4 keeps the
  // name given at opening.
  SetRunMessage("&&  Counting ");
  EXPECT_EQ(f->windowTitle(), "Counting");
  EXPECT_EQ(f->Label4->text(), "DEMO");
  SetRunNote("row 7");
  EXPECT_EQ(f->Label1->text(), "row 7");
  ShotOf(*f, "run-monitor-en");
  f->Button1->click();  // nothing runs: nothing stops
  EXPECT_EQ(UserStopRequested, 0);
  ShowRunMonitor(false);
  EXPECT_FALSE(f->isVisible());
  CloseRunMonitor();
  EXPECT_EQ(Form(), nullptr);
  OpenRunMonitor("AGAIN");
  ASSERT_NE(Form(), nullptr);
  EXPECT_FALSE(Form()->isVisible()) << "a hidden monitor stays hidden for later runs";
  RunMonitorVisible = 1;
}

TEST_F(RunMonitorForm, CaptionsComeFromTheInterfaceTexts) {
  // The texts go in as CP1251 bytes and are compared with UTF-8 literals, so a missing conversion
  // fails here.
  SetInterfaceText(13, "\xCE\xF2\xEA\xE0\xE7");          // Отказ
  SetInterfaceText(250, "\xCA\xEE\xEC\xE0\xED\xE4\xE0:");  // Команда:
  SetInterfaceText(369, "\xCF\xF0\xEE\xF6\xE5\xF1:");    // Процес:
  OpenRunMonitor("\xC4\xE5\xEC\xEE");                      // Демо
  TKvForm7* f = Form();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Button1->text(), QString::fromUtf8("Отказ"));
  EXPECT_EQ(f->Label2->text(), QString::fromUtf8("Команда:"));
  EXPECT_EQ(f->Label3->text(), QString::fromUtf8("Процес:"));
  EXPECT_EQ(f->windowTitle(), QString::fromUtf8("Демо"));
  SetRunProgress1(60);
  ShotOf(*f, "run-monitor-bg");
}

// A script alone ends quietly at its next line; a program around it hears the stop.
TEST_F(RunMonitorForm, CancelStopsTheRunningScriptAndTheProgramAroundIt) {
  OpenRunMonitor("SCRIPT");
  // No script really runs; the flags are set by hand to put the cancel button in each situation.
  ScriptRunning = 1;
  Form()->Button1->click();
  EXPECT_EQ(ScriptStopCode, kScriptInterrupted);
  EXPECT_EQ(UserStopRequested, 0);
  EXPECT_FALSE(Form()->close()) << "closing is refused while a script runs";
  // Cleared so that the second click has to set the code again, not pass on the first one's value.
  ScriptStopCode = 0;
  ProgramRunning = 1;
  Form()->Button1->click();
  EXPECT_EQ(ScriptStopCode, kScriptInterrupted);
  EXPECT_EQ(UserStopRequested, 1);
  // The flags are globals and must be reset before the last close, which is expected to be
  // accepted once nothing runs.
  ScriptRunning = 0;
  ProgramRunning = 0;
  ScriptStopCode = 0;
  UserStopRequested = 0;
  EXPECT_TRUE(Form()->close());
}

TEST_F(RunMonitorForm, TheCompilerWindowListsProceduresVariablesAndLabels) {
  LoadBuiltCommandWords();
  InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
  // Declared outside the block to outlive the builder, and before the form so that the form is
  // destroyed first.
  std::unique_ptr<TProg> p;
  {
    ProgramBuilder b("SHAPES");
    b.Sub("AREA", "W : NUMBER; H : NUMBER", 1);
    b.Vars("TMP 0");
    b.SetResult("W * H");
    b.EndSub();
    b.Main();
    b.Vars("NAME 'box'; SIDE 4");
    AddLabel(b.Top().labels, "AGAIN");
    b.Result(1);
    b.SetResult("AREA(SIDE, SIDE)");
    b.EndMain();
    p = b.Take();
  }
  auto form = BuildCompForm(*p);
  EXPECT_EQ(form->windowTitle(), "Kv Compiler SHAPES.KVP");
  // Two rows, the main program and AREA, though the label counts only the one procedure. The
  // assertion also guards the item(1) dereference below.
  ASSERT_EQ(form->ProcBox->count(), 2);
  EXPECT_EQ(form->ProcLabel->text(), "Procedures:1");
  EXPECT_EQ(form->VarBox->count(), 2);
  EXPECT_EQ(form->LabBox->count(), 1);
  form->ChooseProcedure(1);
  // Row 1 is AREA: its parameters W and H plus the local TMP make 3, against NAME and SIDE for the
  // main program.
  EXPECT_EQ(form->VarBox->count(), 3);
  EXPECT_EQ(form->StateLabel->text(), form->ProcBox->item(1)->text());
  form->ChooseVariable(2);
  EXPECT_EQ(form->ReportLabel->text(), form->VarBox->item(2)->text());
  form->resize(720, 300);
  ShotOf(*form, "compiler-window");
  DoneVarTable(Globals);
  FreeFunctionLists();
}

}  // namespace
}  // namespace kvtest
