#pragma once
// Conversations between the suite's programs over a local socket per service, reachable
// by the same user only: a server holds items that clients poke and request under one
// topic; a client that finds no server may start the program that serves it and try
// again. Waits run nested event loops with a deadline, so windows stay responsive.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class LinkServer {
 public:
  LinkServer();
  ~LinkServer();
  LinkServer(const LinkServer&) = delete;
  LinkServer& operator=(const LinkServer&) = delete;

  std::function<void()> onOpen, onClose;  // a conversation opened or closed
  // A poke: the handler acts and the answer carries the item's value afterwards (what
  // an advise link delivered). False refuses the poke.
  std::function<bool(const std::string& item, const std::string& data)> onPoke;
  // A request: the item's value; false when the item gives no data.
  std::function<bool(const std::string& item, std::string& value)> onRequest;

  // Serves `service` (a local socket name made by LocalLinkName) under `topic`
  // (compared ignoring case). A stale socket of a server that ended is replaced.
  bool Listen(const std::string& service, const std::string& topic);
  void Close();
  int Conversations() const;
  std::string FullName() const;  // the socket's path

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

class LinkClient {
 public:
  LinkClient();
  ~LinkClient();
  LinkClient(const LinkClient&) = delete;
  LinkClient& operator=(const LinkClient&) = delete;

  // Opens a conversation; when no server answers and `program` is not empty, starts it
  // (detached) and tries again until `startMs` has passed.
  bool Open(const std::string& service, const std::string& topic, const std::string& program = {},
            int startMs = 20000);
  void Close();
  bool IsOpen() const;
  // The item's value after the poke, as the server's answer carried it.
  bool Poke(const std::string& item, const std::string& data, std::string* value = nullptr, int timeoutMs = 60000);
  bool Request(const std::string& item, std::string& value, int timeoutMs = 60000);
  // True while a transaction waits for its answer.
  bool Busy() const;
  // The process Open started, 0 when it started none.
  int64_t StartedPid() const;
  // Why the last Open could not even try: no network module (empty otherwise).
  const std::string& Error() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform
