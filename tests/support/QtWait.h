#pragma once
// Lets the event loop run until a condition holds, as socket and window tests wait.
// Qt tests only.
#include <QTest>

#include <functional>

namespace testsupport {

// How long a test waits for what must come: a minute. A quiet machine needs milliseconds;
// the sanitizer build on a machine whose other cores build and test needs tens of seconds
// for a program to start or a window to show. A wait that is met costs no more for it.
constexpr int kWaitMs = 60000;

inline bool WaitFor(const std::function<bool()>& done, int ms = kWaitMs) { return QTest::qWaitFor(done, ms); }

}  // namespace testsupport
