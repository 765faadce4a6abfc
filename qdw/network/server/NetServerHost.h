#pragma once
// The server's sockets: the listening socket and the accepted connections, on Qt Network,
// event-driven in the thread that made the object. Connection events go to the ServerCore;
// the one-second timer drives its Tick.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qdw/network/server/ServerCore.h"

namespace qdw {

class NetServerHost {
 public:
  explicit NetServerHost(ServerCore& core);
  ~NetServerHost();
  NetServerHost(const NetServerHost&) = delete;
  NetServerHost& operator=(const NetServerHost&) = delete;

  // Port 0 takes any free port (tests); Port() then tells which.
  bool Listen(int32_t port, std::string& error);
  // Closes the listening socket and every connection.
  void Stop();
  bool IsListening() const;
  int32_t Port() const;

  // The core's timer; runs whether or not the server listens.
  void StartTimer(int milliseconds = 1000);
  void StopTimer();
  // Called after each tick (the directory registration steps here).
  std::function<void()> afterTick;
  // An error of the listening socket: code and the system's text.
  std::function<void(int, const std::string&)> onListenError;
  // Looks up the first IPv4 address of `host` while events run on; `done` gets it (empty
  // when there is none), unless this host has gone meanwhile.
  void LookUpAddress(const std::string& host, std::function<void(const std::string&)> done);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The local host name.
std::string LocalHostName();

}  // namespace qdw
