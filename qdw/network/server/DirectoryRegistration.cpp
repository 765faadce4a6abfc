/*
 * Registers with a ring of directory servers over one shared socket, one entry at a time. Load
 * fills the entries, Next picks the first and Start arms the countdowns. From then on Step, run
 * once per tick, connects when the current entry is due, and the socket events carry that entry
 * from connecting to registered and back to waiting. The events name no entry, so Step keeps
 * current in place while a connection is being made or is open.
 */
#include "qdw/network/server/DirectoryRegistration.h"

#include <random>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

void DirectoryRegistration::Load(const HardStack& list) {
  current = -1;
  openConnections = 0;
  entries.resize(static_cast<size_t>(list.count));
  for (int i = 0; i < list.count; ++i) {
    const std::string line = TrimBlanks(HardStackTextAt(list, i));
    if (line.empty()) continue;
    std::string host, portText;
    SplitAtChar(line, '/', host, portText);
    DirectoryEntry& e = entries[static_cast<size_t>(i)];
    e.host = host.substr(0, 30);
    int32_t port = 0;
    // A port that is missing, unreadable or outside 1 to 65535 gives the default: "host/9000"
    // keeps 9000, "host" and "host/70000" give 8201.
    e.port = ReadIntegerText(portText, port) && port > 0 && port <= 65535 ? port : kDefaultDirectoryPort;
    e.state = kDirectoryLoaded;
    e.registered = 0;
    int32_t r = 0;
    if (random) {
      r = random() % 20;
    } else {
      static std::minstd_rand gen(std::random_device{}());
      r = static_cast<int32_t>(gen() % 20);
    }
    // Spreads the first registrations over time: the third line (i = 2) with a draw of 7 gets 150
    // + 80 + 7 = 237 ticks. A negative draw counts as positive.
    e.period = 150 + 40 * i + (r < 0 ? -r : r);
    e.retryMark = -1;
  }
}

void DirectoryRegistration::Next() {
  current = entries.empty() ? -1 : (current + 1) % static_cast<int32_t>(entries.size());
}

void DirectoryRegistration::Start() {
  for (DirectoryEntry& e : entries) {
    e.countdown = e.period;
    e.state = kDirectoryWaiting;
  }
}

void DirectoryRegistration::Step() {
  if (current < 0 || current >= static_cast<int32_t>(entries.size())) return;
  for (DirectoryEntry& e : entries)
    if (e.countdown > 0) --e.countdown;
  DirectoryEntry& e = entries[static_cast<size_t>(current)];
  bool moveOn = true;
  if (e.countdown == 0) {
    if (e.state == kDirectoryWaiting) {
      if (socket) {
        socket->Close();
        // Set after Close and before Open: a disconnection reported by Close still reads the old
        // state, and an Error raised inside Open can put the entry back to waiting.
        e.state = kDirectoryConnecting;
        socket->Open(e.host, e.port);
      }
      moveOn = false;
    } else if (e.state == kDirectoryRegistered) {
      if (socket) socket->Close();
    } else {
      moveOn = false;
    }
  }
  if (moveOn && openConnections == 0) Next();
  Changed();
}

std::string DirectoryRegistration::RegistrationText(const std::string& login, const std::string& password,
                                                    int32_t port) {
  return "1, " + login + ", " + password + " , #DIRECTORY/" + std::to_string(port) + ";";
}

std::string DirectoryRegistration::StateText() const {
  if (current < 0 || current >= static_cast<int32_t>(entries.size())) return {};
  const DirectoryEntry& e = entries[static_cast<size_t>(current)];
  return std::to_string(current + 1) + "/" + std::to_string(entries.size()) + (e.registered ? "+" : "-") +
         std::to_string(e.countdown) + "/" + std::to_string(e.period);
}

// The entry is the one this server connected to: the connection is ours, so no lookup by
// the peer's address text is needed (a host name would never match it).
void DirectoryRegistration::Connected(const std::string& login, const std::string& password, int32_t listeningPort) {
  ++openConnections;
  if (socket) socket->Send(RegistrationText(login, password, listeningPort));
  if (indicator) indicator(Rgb(170, 255, 255));
  if (current >= 0 && current < static_cast<int32_t>(entries.size())) {
    DirectoryEntry& e = entries[static_cast<size_t>(current)];
    e.registered = 1;
    e.state = kDirectoryRegistered;
    // The next Step brings this to 0 and closes the connection, so the directory has until then to
    // answer.
    e.countdown = 1;
    e.retryMark = -1;
  }
  Changed();
}

void DirectoryRegistration::Read(const std::string& text) {
  std::string first, second;
  SplitAtChar(text, ',', first, second);
  int32_t n = 0;
  if (current >= 0 && current < static_cast<int32_t>(entries.size()) && first == "1" &&
      ReadIntegerText(second, n) && n != 0) {
    // The answer "1,10" gives 550 ticks; a negative or too large number gives 55. Set before
    // Close, whose disconnection may copy the period into the countdown at once.
    entries[static_cast<size_t>(current)].period = n > 0 && n < INT32_MAX / 55 ? n * 55 : 55;
    Changed();
  }
  if (socket) socket->Close();
}

void DirectoryRegistration::Disconnected() {
  if (current >= 0 && current < static_cast<int32_t>(entries.size())) {
    DirectoryEntry& e = entries[static_cast<size_t>(current)];
    if (e.state == kDirectoryRegistered) {
      e.state = kDirectoryWaiting;
      if (indicator) indicator(Rgb(255, 255, 0));
      e.countdown = e.period;
      e.retryMark = -1;
    }
  }
  if (openConnections > 0) --openConnections;
  Changed();
}

void DirectoryRegistration::Error() {
  if (current >= 0 && current < static_cast<int32_t>(entries.size())) {
    DirectoryEntry& e = entries[static_cast<size_t>(current)];
    // Waiting is set before Close, so a disconnection reported from there leaves the entry alone
    // and lowers only the count; the test for 0 below then keeps the count from going negative.
    e.state = kDirectoryWaiting;
    e.period = 400;
    e.countdown = 400;
    e.registered = 0;
    e.retryMark = -1;
  }
  if (socket) socket->Close();
  if (openConnections > 0) --openConnections;
  Changed();
  if (indicator) indicator(Rgb(128, 128, 170));
}

}  // namespace qdw
