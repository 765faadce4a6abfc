#pragma once
// A foundation for the network tests: the process-wide stacks, a program folder with the
// messages the server shows, the network word table, the server lists, and a clock that
// stands still until a test moves it on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/ServerCore.h"
#include "qdw/network/server/ServerState.h"
#include "tests/qdw/foundation/FoundationFixture.h"

namespace qdwtest {

// 1 March 2026 12:00:00 UTC; the tests run with TZ=UTC.
inline platform::ClockTime TestEpoch() { return platform::ClockTime(std::chrono::seconds(1772366400)); }

class NetworkTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir{true};

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    platform::SetClock(TestEpoch());
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(dir.path());
    qdw::SetWorkingFolder(dir.path());
    qdw::InterfaceLanguage = 1;
    qdw::SetupLanguageFiles();
    dir.write("qdwEng1.BSF",
              Records(50, {{1, "File not found:"}, {8, "Input/output error"}, {26, "Write error:"}, {34, "Read error:"},
                           {101, "Socket error ("}, {103, "Light servers:"}, {104, "Port"}, {105, "Users"},
                           {106, "Server"}, {107, "Server is not listening"}, {108, "to"}, {110, "To all"},
                           {111, "connected"}, {129, "Background"}, {130, "Input"}, {131, "System"},
                           {132, "Errors"}, {133, "Private"}, {134, "Own"}, {155, "The server is not running"}}));
    qdw::ClearErrorState();
    qdw::ClearRunError();
    qdw::EnsureNetWords();
    qdw::CreateServerLists();
    qdw::NetworkDefaults(10);
    qdw::PingInterval = 0.0005;
    qdw::PingTolerance = 5;
  }

  void TearDown() override {
    qdw::FreeServerLists();
    qdw::ClearRunError();
    qdw::ClearErrorState();
    qdw::FreeFoundationStacks();
    platform::ResetClock();
  }

  static void Advance(double seconds) {
    platform::AdvanceClock(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
  }
};

// A connection that records what the server sends and reports its own close at once, as
// a socket closed from our side does.
struct FakeConnection : qdw::NetConnection {
  qdw::ServerCore* core = nullptr;
  std::string address = "10.0.0.1";
  int32_t port = 1000;
  bool open = true;
  std::vector<std::string> sent;

  bool Send(std::string_view line) override {
    if (!open) return false;
    sent.emplace_back(line);
    return true;
  }
  void Close() override {
    if (!open) return;
    open = false;
    if (core) core->Disconnected(this);
  }
  bool IsOpen() const override { return open; }
  std::string PeerAddress() const override { return address; }
  int32_t PeerPort() const override { return port; }

  std::string Take() {
    std::string all;
    for (const std::string& s : sent) all += s + "\n";
    sent.clear();
    return all;
  }
};

}  // namespace qdwtest
