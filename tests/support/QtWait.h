#pragma once
// Lets the event loop run until a condition holds, as socket and window tests wait.
// Qt tests only.
#include <QTest>

#include <functional>

namespace testsupport {

inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

}  // namespace testsupport
