// Requests of network peers reach the main window one per idle pass: the window keeps
// handling its own events while a full queue drains.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/tablewindow/RemoteRequests.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

class OutsideRequestsTest : public qdwtest::TableWindowTest {
 protected:
  void TearDown() override {
    form.reset();
    RemoteNotices() = {};
    TableWindowTest::TearDown();
  }
  std::unique_ptr<TForm4> form;
};

TEST_F(OutsideRequestsTest, TheGridStaysResponsiveWhileAHundredRequestsRun) {
  form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw")});
  form->endProcess = [](int) {};
  form->show();
  ASSERT_TRUE(form->Started());
  RemoteNotices().canRunQueued = [] { return true; };  // as when connected
  for (int i = 0; i < 100; ++i) Hooks().NetRequestHook(2, "FARREQUEST N" + std::to_string(i) + "=" + std::to_string(i), "ann");
  EXPECT_EQ(QueuedRemoteRequests(), 100);
  // A real event loop: the idle run comes when the loop is about to wait.
  int ticks = 0, seenWhileQueued = 0;
  QEventLoop loop;
  QTimer tick, deadline;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    if (QueuedRemoteRequests() > 0) ++seenWhileQueued;
    if (QueuedRemoteRequests() == 0) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start(1);
  deadline.start(60000);
  loop.exec();
  EXPECT_EQ(QueuedRemoteRequests(), 0);
  EXPECT_GE(seenWhileQueued, 10);  // the window's own events ran between the requests
}

}  // namespace
