// Outside programs: the command lines of the help viewer and the database manager, one
// instance of each, waiting for a program, and failures as error texts.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "ErrorStateReset.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/OutsideProcesses.h"
#include "platform/process/Processes.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for global state: paths, instance records, wait mode and error stack are shared by the
// whole program, so each is put back after a test.
class OutsideProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    ErrorMessageFileName = testsupport::BinDir() + "/KvErrorMessages.bsf";
    savedProgramDir_ = ProgramDir;
    // Programs are looked for in the temporary folder, so a test finds only what FakeProgram has
    // put there.
    ProgramDir = dir_.path();
    HelpViewerPath = dir_.path() + "\\Vodex.exe";
  }
  void TearDown() override {
    for (ProcessInstance* i : {&HelpViewerInstance, &QdWInstance}) {
      // A script still sleeping would outlive the test. The start time goes with the pid because
      // the system may give the same pid to another process later.
      if (i->counter > 0) platform::EndDetachedProcess({i->pid, i->startTime});
      *i = ProcessInstance{};
    }
    SetWaitForProcess("");
    ProgramDir = savedProgramDir_;
    HelpViewerPath = "Vodex.exe";
    QdWPath = "QdW.EXE";
    ResetErrorState();
  }
  static std::string TopError() {
    // The newest error is the last entry; an absent or empty stack gives an empty text.
    return ErrorTextStack && ErrorTextStack->count ? HardStackText(*ErrorTextStack, ErrorTextStack->count - 1) : "";
  }
  // A stand-in for an outside program of the suite: a script that waits.
  void FakeProgram(const char* name) {
    // The script sleeps long enough to be found running, and needs the execute bit set below to be
    // started directly.
    const std::string path = dir_.write(name, "#!/bin/sh\nsleep 30\n");
    ::chmod(path.c_str(), 0755);
  }

  testsupport::TempDir dir_;
  std::string savedProgramDir_;
};

TEST_F(OutsideProcesses, CommandLinesOfTheHelpViewerAndTheDatabaseManager) {
  EXPECT_EQ(HelpViewerCommandLine("KvMain.kvh", ""), HelpViewerPath + " /F KvMain.kvh");
  EXPECT_EQ(HelpViewerCommandLine("KvMain.kvh", "Start"), HelpViewerPath + " /F KvMain.kvh /S Start");
  EXPECT_EQ(HelpViewerCommandLine("", ""), HelpViewerPath);
  StartQdW("C:\\QDW", "", "", "DEMO");  // no QdW here: refused before anything starts
  // The path is set even though the start is refused, and the next command line is built from it.
  EXPECT_EQ(QdWPath, "C:\\QDW\\QdW.EXE");
  EXPECT_EQ(QdWCommandLine(".", " /PROG DEMO"), "C:\\QDW\\QdW.EXE /PROG DEMO .");
  EXPECT_EQ(TopError(), GetErrorMessage(40) + " C:\\QDW\\QdW.EXE");
}

TEST_F(OutsideProcesses, AMissingHelpViewerIsError40AndNothingStarts) {
  StartHelpViewer("KvMain.kvh", "");
  // Named as it is looked for here: `vodex` in the program folder.
  EXPECT_EQ(TopError(), GetErrorMessage(40) + " " + dir_.file("vodex"));
  EXPECT_EQ(HelpViewerInstance.counter, 0);
}

TEST_F(OutsideProcesses, StartingTheHelpViewerAgainEndsTheFirstOne) {
  FakeProgram("vodex");
  StartHelpViewer("A.KVH", "one");
  ASSERT_EQ(HelpViewerInstance.counter, 1) << TopError();
  // Copied before the second start, which overwrites the global instance record.
  const platform::DetachedProcess first{HelpViewerInstance.pid, HelpViewerInstance.startTime};
  EXPECT_TRUE(platform::IsDetachedProcessRunning(first));
  StartHelpViewer("B.KVH", "two");
  // The counter stays at 1 because the new viewer replaces the old one instead of joining it.
  EXPECT_EQ(HelpViewerInstance.counter, 1);
  EXPECT_NE(HelpViewerInstance.pid, first.pid);
  EXPECT_FALSE(platform::IsDetachedProcessRunning(first));
}

TEST_F(OutsideProcesses, WaitModeReturnsOnceTheProgramHasEnded) {
  SetWaitForProcess("**");
  EXPECT_EQ(WaitForProcessMode, 1);
  RunProcess("touch " + dir_.file("MARK"));
  // Checked at once, without polling: the file can only be relied on here because RunProcess
  // waited for touch to end.
  EXPECT_TRUE(std::filesystem::exists(dir_.file("MARK")));
  SetWaitForProcess("");
  EXPECT_EQ(WaitForProcessMode, 0);
  RunProcess("NOSUCHPROGRAM.EXE /X");
  // A find from the end limited to position 0 is a prefix test; whatever follows the command line
  // in the message is left open.
  EXPECT_EQ(TopError().rfind(GetErrorMessage(41) + " - execute NOSUCHPROGRAM.EXE /X ", 0), 0u) << TopError();
}

TEST_F(OutsideProcesses, TheWaitMarkerFileIsDeletedWhenWaitingStarts) {
  // The text that switches waiting on is also a file name, so a leftover file of that name is
  // placed here first.
  testsupport::TempDir here(true);
  here.write("**", "old");
  SetWaitForProcess("**");
  EXPECT_FALSE(std::filesystem::exists(here.file("**")));
}

}  // namespace
}  // namespace kvtest
