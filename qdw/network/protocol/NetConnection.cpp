/*
 * Turns Qt socket errors into Winsock-style numbers and sends a line while waiting for its echo.
 * The wait runs the Qt event loop, and a handler called from there sets the arrived flag in the
 * caller's EchoWait. Other handlers run meanwhile too.
 */
#include "qdw/network/protocol/NetConnection.h"

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include "platform/Clock.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {

int32_t SocketErrorCode(int socketError) {
  switch (static_cast<QAbstractSocket::SocketError>(socketError)) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::NetworkError: return 10053;
    case QAbstractSocket::SocketResourceError: return 10055;
    default: return 10000 + socketError;
  }
}

bool SendNetLineAndWait(NetConnection& c, std::string_view text, int word, EchoWait& echo, int64_t timeoutMs) {
  echo.word = word;
  // Cleared before sending, so an echo handled during Send still counts.
  echo.arrived = false;
  if (!c.Send(text)) return false;
  const auto deadline = platform::Now() + std::chrono::milliseconds(timeoutMs);
  QTimer wake;  // looks at the clock and the flags between events
  // Without this timer a quiet connection would block processEvents past the deadline.
  wake.start(20);
  while (!echo.arrived) {
    if (!c.IsOpen() || IsRunErrorSet() || (WaitAbortFlag && *WaitAbortFlag != 0) || platform::Now() >= deadline)
      return false;
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

}  // namespace qdw
