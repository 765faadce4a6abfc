#pragma once
// Announcing the listening server to directory ("light") servers: one at a time, from
// the server's one-second timer, a registration text is sent; the answer sets the time
// until the next one. The socket is behind DirectorySocket so the steps run without one.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

class DirectorySocket {
 public:
  virtual ~DirectorySocket() = default;
  virtual void Open(const std::string& host, int32_t port) = 0;
  virtual void Close() = 0;  // may report the disconnection at once
  virtual bool Send(const std::string& text) = 0;
};

enum DirectoryState : int32_t {
  kDirectoryLoaded = 0,
  kDirectoryWaiting = 2,
  kDirectoryRegistered = 3,
  kDirectoryConnecting = 4,
};

struct DirectoryEntry {
  std::string host;  // at most 30
  int32_t port = 8201;
  int32_t state = kDirectoryLoaded;
  int32_t period = 0;     // ticks between registrations
  int32_t countdown = 0;  // ticks left
  uint8_t registered = 0;
  int32_t retryMark = -1;
};

class DirectoryRegistration {
 public:
  std::vector<DirectoryEntry> entries;  // one per list line
  int32_t current = -1;
  int32_t openConnections = 0;
  DirectorySocket* socket = nullptr;
  // 0 to 19 for the staggered first periods.
  std::function<int32_t()> random;
  // The indicator (a colour) and the state label changed.
  std::function<void(uint32_t)> indicator;
  std::function<void()> changed;

  void Load(const HardStack& list);
  void Next();
  void Start();
  // One timer tick while listening with sign-in on.
  void Step();
  // "1, name, password , #DIRECTORY/port;"
  static std::string RegistrationText(const std::string& login, const std::string& password, int32_t port);
  // Label text after the caption word: "n/lines+countdown/period".
  std::string StateText() const;

  // Socket events.
  void Connected(const std::string& login, const std::string& password, int32_t listeningPort);
  void Read(const std::string& text);
  void Disconnected();
  void Error();

 private:
  void Changed() {
    if (changed) changed();
  }
};

}  // namespace qdw
