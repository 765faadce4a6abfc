/*
 * Asks directory servers one after the other, each over its own short connection, and collects
 * result lines. The socket's handlers move a local state number on while NetClient::WaitWhile
 * handles events, until it reaches 0 or the time is up. ParseLightReply then turns the answer into
 * results.
 */
#include "qdw/network/client/LightSearch.h"

#include <QTcpSocket>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/client/NetClient.h"

namespace qdw {

// For the name "Ann", "A,xyz" gives "Ann:xyz<" and the server line, with everything after the
// first comma kept as one answer. "B,x,y" gives two lines, one for x and one for y; empty pieces
// are passed over.
void ParseLightReply(const std::string& reply, const std::string& name, const std::string& serverLine,
                     std::vector<std::string>& results) {
  bool seenB = false;
  std::string rest = reply;
  while (!rest.empty()) {
    std::string piece, tail;
    SplitLongAtChar(rest, ',', piece, tail);
    if (!seenB) {
      if (!piece.empty() && piece[0] == 'B') {
        seenB = true;
      } else if (!piece.empty() && piece[0] == 'A') {
        const size_t comma = reply.find(',');
        const std::string after = comma == std::string::npos ? std::string() : TrimBlanksLong(reply.substr(comma + 1));
        if (!after.empty()) {
          results.push_back(name + ":" + after + "<" + serverLine);
          return;
        }
      }
    } else if (!piece.empty()) {
      results.push_back(piece + "<" + serverLine);
    }
    rest = tail;
  }
}

std::vector<std::string> SearchLightServers(int mode, const std::vector<std::string>& serverLines,
                                            const std::string& name) {
  std::vector<std::string> results;
  for (const std::string& line : serverLines) {
    std::string address, portText;
    SplitAtChar(line, '/', address, portText);
    int32_t port = 0;
    if (address.empty() || !ReadIntegerText(portText, port) || port < 1 || port > 65535) continue;
    QTcpSocket socket;
    int state = 1;  // 1 connecting, 21 asked, 31 answered, 0 done
    std::string reply;
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [&] {
      const std::string ask = mode == kSearchName ? "A," + name + ";" : mode == kSearchAll ? "B;" : "";
      socket.write(ask.data(), static_cast<qint64>(ask.size()));
      state = 21;
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] {
      const QByteArray b = socket.readAll();
      // An answer that begins with neither letter leaves the state at 21, so the disconnection
      // ends the wait without a result.
      if (!b.isEmpty() && (b[0] == 'A' || b[0] == 'B')) {
        reply.append(b.constData(), static_cast<size_t>(b.size()));
        state = 31;
      }
      socket.disconnectFromHost();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [&] {
      if (state == 31) ParseLightReply(reply, name, line, results);
      // State 0 ends the wait and also keeps the error handler from parsing the same reply again.
      state = 0;
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError) {
      if (state == 31) ParseLightReply(reply, name, line, results);
      state = 0;
    });
    socket.connectToHost(QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size())),
                         static_cast<quint16>(port));
    NetClient::WaitWhile([&] { return state != 0; }, kLightProbeTimeout);
    // The state is still 31 here only when the wait gave up after an answer but before the
    // disconnection.
    if (state == 31) ParseLightReply(reply, name, line, results);
    // The handlers refer to locals of this pass. They are cut before the abort, whose disconnected
    // signal could otherwise parse the reply a second time.
    QObject::disconnect(&socket, nullptr, nullptr, nullptr);
    socket.abort();
  }
  return results;
}

}  // namespace qdw
