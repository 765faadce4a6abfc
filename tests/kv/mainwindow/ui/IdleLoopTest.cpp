// The idle pass and frame clock of the main window on their own: a pass when the queue
// empties while there is work, none inside a pass, the clock's tick for loops that never
// block, and passes at frame pace while a frame is wanted, once the frame clock has it due.
#include "kv/mainwindow/ui/IdleLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include "tests/support/QtWait.h"

namespace {

using kv::IdleLoop;

struct Counts {
  int passes = 0;
  int ticks = 0;
  int deepest = 0;
  int depth = 0;
  bool work = false;
  bool moving = false;
};

// Runs a loop that blocks when its queue is empty, as the program's own does, until
// `done` or the time-out.
template <typename Done>
bool Until(Done done, int timeoutMs) {
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  look.start(2);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

IdleLoop::Hooks HooksFor(Counts& c, std::function<void()> during = nullptr) {
  IdleLoop::Hooks h;
  h.pass = [&c, during] {
    ++c.passes;
    c.deepest = std::max(c.deepest, ++c.depth);
    if (during) during();
    --c.depth;
  };
  h.workRemains = [&c] { return c.work; };
  h.frameWanted = [&c] { return c.moving; };
  h.tick = [&c] { ++c.ticks; };
  return h;
}

TEST(IdleLoop, APassRunsWhenTheQueueEmptiesAndAgainOnlyWhenWoken) {
  Counts c;
  IdleLoop loop(nullptr, HooksFor(c));
  loop.Start(10000);  // no tick in this test
  ASSERT_TRUE(Until([&] { return c.passes == 1; }, testsupport::kWaitMs));
  EXPECT_FALSE(Until([&] { return c.passes > 1; }, 50)) << "no work, no pass";
  loop.Wake();
  ASSERT_TRUE(Until([&] { return c.passes == 2; }, testsupport::kWaitMs));
  loop.Stop();
  loop.Wake();
  EXPECT_FALSE(Until([&] { return c.passes > 2; }, 50)) << "a stopped loop runs no pass";
}

TEST(IdleLoop, APassThatProcessesEventsIsNeverEnteredAgain) {
  Counts c;
  c.work = true;
  int inner = 0;
  // The pass waits for the clock inside a nested loop, as a program's wait does.
  IdleLoop loop(nullptr, HooksFor(c, [&] {
                  const int ticks = c.ticks;
                  if (inner++ == 0) Until([&] { return c.ticks > ticks + 2; }, testsupport::kWaitMs);
                }));
  loop.Start(5);
  ASSERT_TRUE(Until([&] { return c.passes >= 3; }, testsupport::kWaitMs));
  loop.Stop();
  EXPECT_EQ(c.deepest, 1);
}

// Counts the calls posted to an object (a pass is posted as one).
struct PostedCalls : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MetaCall) ++count;
    return false;
  }
};

// A window opened inside a pass (a dialog of the start program) waits in a loop of its
// own, which blocks when its queue is empty; nothing is posted that could not run.
TEST(IdleLoop, AWindowWaitingInsideAPassCostsNothing) {
  Counts c;
  c.work = true;
  PostedCalls posted;
  int whileWaiting = -1;
  IdleLoop* self = nullptr;
  IdleLoop loop(nullptr, HooksFor(c, [&] {
                  if (whileWaiting >= 0) return;
                  self->installEventFilter(&posted);
                  const int ticks = c.ticks;
                  Until([&] { return c.ticks > ticks + 3; }, testsupport::kWaitMs);
                  self->removeEventFilter(&posted);
                  whileWaiting = posted.count;
                  c.work = false;
                }));
  self = &loop;
  loop.Start(5);
  ASSERT_TRUE(Until([&] { return whileWaiting >= 0; }, testsupport::kWaitMs));
  loop.Stop();
  EXPECT_EQ(whileWaiting, 0);
  EXPECT_EQ(c.deepest, 1);
}

TEST(IdleLoop, TheClockBringsThePassRoundInALoopThatNeverBlocks) {
  Counts c;
  IdleLoop loop(nullptr, HooksFor(c));
  loop.Start(5);
  // Only posted events and timers: the queue never announces that it is empty.
  const int before = c.passes;
  const QDeadlineTimer deadline(testsupport::kWaitMs);
  while (c.ticks < 4 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents);
  loop.Stop();
  EXPECT_GE(c.ticks, 4);
  EXPECT_GT(c.passes, before);
}

// Passes that came sooner than the frame clock allows would each put the frame off again:
// a frame that is wanted but not due costs no pass until it is.
TEST(IdleLoop, AWantedFrameHasItsPassOnlyOnceTheFrameClockHasItDue) {
  Counts c;
  c.moving = true;
  double dueIn = 5;
  IdleLoop::Hooks hooks = HooksFor(c);
  hooks.frameDueIn = [&dueIn] { return dueIn; };
  IdleLoop loop(nullptr, std::move(hooks));
  loop.Start(10000);
  ASSERT_TRUE(Until([&] { return c.passes == 1; }, testsupport::kWaitMs));
  EXPECT_FALSE(Until([&] { return c.passes > 1; }, 60)) << "the frame clock stands still";
  dueIn = -1;
  EXPECT_TRUE(Until([&] { return c.passes > 1; }, testsupport::kWaitMs));
  loop.Stop();
}

TEST(IdleLoop, AMovingSceneHasPassesAtFramePace) {
  Counts c;
  c.moving = true;
  IdleLoop loop(nullptr, HooksFor(c));
  loop.Start(10000);  // the clock plays no part here
  ASSERT_TRUE(Until([&] { return c.passes >= 5; }, testsupport::kWaitMs));
  c.moving = false;
  const int passes = c.passes;
  EXPECT_FALSE(Until([&] { return c.passes > passes + 1; }, 50)) << "a still scene asks for no frames";
  loop.Stop();
}

}  // namespace
