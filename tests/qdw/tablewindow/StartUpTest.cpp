/*
 * Checks starting and stopping the program's process-wide state: the outcome of a start, the
 * choice of the first table, and the state files written at shutdown. Start points the program
 * folder at the test's temporary folder, where the fixture has put copies of the shipped tables.
 * Results are read from globals such as CurrentTableName and WindowMode, so tests set these by
 * hand between steps to tell a fresh result from a leftover. A running system is shut down before
 * the next start.
 */
#include "qdw/tablewindow/StartUp.h"

#include <gtest/gtest.h>

#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

class StartUpTest : public qdwtest::TableWindowTest {
 protected:
  // A set ErrorStack is the sign that a start still needs its shutdown. That comes before the base
  // class clears the program folder and the hooks.
  void TearDown() override {
    if (ErrorStack) SystemShutdown();
    TableWindowTest::TearDown();
  }
  StartOutcome Start() {
    SetProgramFolder(dir.path());
    return SystemStart(1280, nullptr);
  }
};

TEST_F(StartUpTest, StartsOnTheShippedDataWithTheWelcomeTable) {
  ASSERT_EQ(Start(), StartOutcome::Running);
  EXPECT_EQ(ScaleByScreen(10), 20);
  EXPECT_TRUE(IsSameFileName(DefaultTableName, InProgramFolder("WELCOME_E.BSF")));
  ASSERT_TRUE(ChooseFirstTable(""));
  EXPECT_TRUE(IsSameFileName(CurrentTableName, InProgramFolder("WELCOME_E.BSF")));
}

TEST_F(StartUpTest, WithoutTheBlankTableTheFirstStageFails) {
  // The blank table is among the files the fixture copied, so it has to go before Start looks for
  // it.
  std::filesystem::remove(dir.file("QdWBLANK.BSF"));
  EXPECT_EQ(Start(), StartOutcome::FailedEarly);
  EXPECT_TRUE(StartupFailed);
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_NE(ErrorTextAt(0).find("\" not found - cannot continue"), std::string::npos);
  EXPECT_EQ(ErrorTextAt(0)[0], '"');
  // The failed start leaves its stacks in place, as the error could still be read above; they are
  // released after the last look at it.
  FreeFoundationStacks();
}

TEST_F(StartUpTest, FirstTableFromCommandLineRecentListOrDefault) {
  WriteTable("A", {5}, {"a"});
  WriteTable("B", {5}, {"b"});
  ASSERT_EQ(Start(), StartOutcome::Running);
  PushRecentLine(*RecentTableList, "B.BSF 1 1 1 1 0 0 0 0 0 0");
  // A command-line table wins over the recent list.
  ASSERT_TRUE(ChooseFirstTable("A.BSF"));
  EXPECT_EQ(CurrentTableName, "A.BSF");
  // Without one (or naming the welcome table) the newest recent table is shown.
  CurrentTableName = DefaultTableName;
  ASSERT_TRUE(ChooseFirstTable(""));
  EXPECT_EQ(CurrentTableName, "B.BSF");
  // ChooseFirstTable leaves its choice in CurrentTableName. Without this reset, B.BSF from the
  // previous call would pass for the answer of the next one.
  CurrentTableName = DefaultTableName;
  ASSERT_TRUE(ChooseFirstTable(DefaultTableName));
  EXPECT_EQ(CurrentTableName, "B.BSF");
  // A recent table that was deleted falls back to the blank table.
  std::filesystem::remove(dir.file("B.BSF"));
  CurrentTableName = DefaultTableName;
  ASSERT_TRUE(ChooseFirstTable(""));
  EXPECT_TRUE(IsSameFileName(CurrentTableName, SystemPaths().blankTable));
}

TEST_F(StartUpTest, StateIsWrittenAtShutdownAndReadBack) {
  ASSERT_EQ(Start(), StartOutcome::Running);
  WindowMode = 1;
  WindowBounds = {10, 20, 300, 200};
  PushRecentLine(*RecentTableList, "X.BSF 1 1 1 1 0 0 0 0 0 0");
  SystemShutdown();
  ASSERT_TRUE(std::filesystem::exists(dir.file("QdWInitState.sys")));
  // Both values are spoiled between the runs, so mode 1 and the bounds 10, 20, 300, 200 can only
  // come back from the file.
  WindowMode = 2;
  WindowBounds = {};
  ASSERT_EQ(Start(), StartOutcome::Running);
  EXPECT_EQ(WindowMode, 1);
  EXPECT_EQ(WindowBounds, (std::array<int32_t, 4>{10, 20, 300, 200}));
  ASSERT_EQ(RecentTableList->count, 1);
  // No file of another name is left beside it: it was replaced whole.
  int files = 0;
  // Any name containing QdWInitState counts, so a leftover temporary or backup copy would make the
  // total 2.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().find("QdWInitState") != std::string::npos) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(StartUpTest, DamagedStateFileStartsWithDefaults) {
  // Three kinds of damage, each with its own start and shutdown: 7 bytes of text, 300 bytes of
  // 0xFF and an empty file.
  for (const std::string& bytes : {std::string("garbage"), std::string(300, '\xFF'), std::string()}) {
    dir.write("QdWInitState.sys", bytes);
    ASSERT_EQ(Start(), StartOutcome::Running) << bytes.size();
    EXPECT_EQ(ErrorCount(), 0);
    EXPECT_EQ(RecentTableList->count, 0);
    SaveStateOnExit = false;
    SystemShutdown();
    SaveStateOnExit = true;
    // With saving switched off the damaged file stays as it was.
    EXPECT_EQ(dir.read("QdWInitState.sys"), bytes);
  }
}

TEST_F(StartUpTest, ShutdownEndsTheNetworkClientAndSavesItsStateWhenAsked) {
  ASSERT_EQ(Start(), StartOutcome::Running);
  CreateNetClient();
  EXPECT_EQ(InstanceLinkMode, 2);
  ClientAutoSave = true;
  ConfiguredNick = "keeper";
  SystemShutdown();
  EXPECT_FALSE(IsClientCreated());
  EXPECT_EQ(InstanceLinkMode, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("QdWClientState.ini")));
  // The fixture's reset does not cover the client settings changed here, so they are reset before
  // another test can see them.
  ClientSettingsReset(10);
}

}  // namespace
