#pragma once
// One TCP connection of the network as the protocol code sees it, so the server core, the
// client and the tests drive the same code with real sockets or fakes.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

// A connection carrying network lines.
class NetConnection {
 public:
  virtual ~NetConnection() = default;
  // Sends the line and a CR; false when the connection cannot take it.
  virtual bool Send(std::string_view line) = 0;
  // May report the disconnection back to the core before it returns.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  virtual std::string PeerAddress() const = 0;
  virtual int32_t PeerPort() const = 0;
};

// A socket error of the framework (QAbstractSocket::SocketError) as the code the error
// reports and their advice lines know.
int32_t SocketErrorCode(int socketError);

// Sending a line and then handling events until its echo arrives.
struct EchoWait {
  int word = 0;          // the awaited echo word
  bool arrived = false;  // set by the line handling of the receiving side
};

// Sends text + CR (SendNetLine) and handles events until `echo.arrived` is set. A wait
// never outlasts the connection, a run error, an abort or `timeoutMs` of the platform
// clock: false when no echo came.
bool SendNetLineAndWait(NetConnection& c, std::string_view text, int word, EchoWait& echo, int64_t timeoutMs = 30000);

}  // namespace qdw
