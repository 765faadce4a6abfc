#include "kv/mainwindow/ui/IdleLoop.h"

#include <QAbstractEventDispatcher>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "kv/mainwindow/behaviour/FrameClock.h"

namespace kv {

IdleLoop::IdleLoop(QObject* parent, Hooks hooks)
    : QObject(parent), hooks_(std::move(hooks)), clock_(new QTimer(this)), frameDue_(new QTimer(this)) {
  clock_->setObjectName("Timer1");
  connect(clock_, &QTimer::timeout, this, [this] { Tick(); });
  frameDue_->setSingleShot(true);
  frameDue_->setTimerType(Qt::PreciseTimer);
  connect(frameDue_, &QTimer::timeout, this, [this] { FrameTimeout(); });
  connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
    if (awake_) Post();
  });
}

void IdleLoop::Start(int32_t intervalMs) {
  running_ = true;
  awake_ = true;
  clock_->start(intervalMs);
}

void IdleLoop::Stop() {
  running_ = false;
  clock_->stop();
  frameDue_->stop();
}

void IdleLoop::Post() {
  // A window opened inside a pass waits in a loop of its own: a pass posted from there
  // could not run, and posting again at each empty queue would keep the thread busy.
  // The pass that ends decides about the next one.
  if (posted_ || !running_ || inPass_ || Held()) return;
  posted_ = true;
  QTimer::singleShot(0, this, [this] {
    posted_ = false;
    RunPass();
  });
}

void IdleLoop::RunPass() {
  // Held back, the work stays announced for the first empty queue after the program.
  if (inPass_ || !running_ || Held()) return;
  inPass_ = true;
  awake_ = false;
  ranSinceTick_ = true;
  if (hooks_.pass) hooks_.pass();
  inPass_ = false;
  awake_ = running_ && hooks_.workRemains && hooks_.workRemains();
  // A wanted frame comes as soon as it is due after this pass, not at the next tick.
  if (running_ && !awake_ && hooks_.frameWanted && hooks_.frameWanted())
    frameDue_->start(static_cast<int>(kFrameIntervalMs) + 1);
}

void IdleLoop::FrameTimeout() {
  // The frame clock has the last word: a pass before it has a frame due would only put
  // the frame off again.
  const double wait = hooks_.frameDueIn ? hooks_.frameDueIn() : -1;
  if (wait < 0) return Post();
  frameDue_->start(static_cast<int>(std::min(std::ceil(wait), kFrameIntervalMs)) + 1);
}

void IdleLoop::Tick() {
  awake_ = true;
  if (!ranSinceTick_) Post();
  ranSinceTick_ = false;
  if (hooks_.tick) hooks_.tick();
}

}  // namespace kv
