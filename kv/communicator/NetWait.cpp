#include "kv/communicator/NetWait.h"

#include <QCoreApplication>
#include <QTimer>

#include "kv/foundation/RunStop.h"
#include "platform/Clock.h"

namespace kv::communicator {

NetWaitEnd WaitForNet(const std::function<bool()>& done, int64_t timeoutMs, const std::function<bool()>& stop) {
  const auto stopped = [&] { return stop ? stop() : (UserStopRequested | ProgramClosing) != 0; };
  const auto deadline = platform::Now() + std::chrono::milliseconds(timeoutMs);
  // A tick wakes the loop to look at the clock and the stop between events.
  QTimer tick;
  tick.start(10);
  for (;;) {
    if (done()) return NetWaitEnd::Done;
    if (stopped()) return NetWaitEnd::Stopped;
    if (platform::Now() >= deadline || !QCoreApplication::instance()) return NetWaitEnd::TimeUp;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
}

}  // namespace kv::communicator
