/*
 * Checks the rules behind the settings dialog without opening it: which number texts are taken,
 * and which edited values reach the live settings depending on whether the client is connected.
 * Two callbacks record the nick asked for and the error shown.
 */
#include "kv/communicator/SettingsDialogRules.h"

#include <gtest/gtest.h>

#include "platform/Cp1251.h"

namespace kv::communicator {
namespace {

TEST(SettingsDialogRules, NumberEditsKeepTheOldValueUnlessANonZeroNumber) {
  // Zero, a sign, trailing letters and a number beyond 32 bits all fall back to the old value,
  // here 8205.
  for (const char* keep : {"0", "abc", "", "-5", "12a", "9999999999"}) EXPECT_EQ(DialogNumberOr(keep, 8205), 8205) << keep;
  EXPECT_EQ(DialogNumberOr("9000", 8205), 9000);
}

TEST(SettingsDialogRules, WhileConnectedTheNickIsAskedForAndTheConnectionStays) {
  ClientSettings live;
  // The number source is fixed at 1, which makes the default nick "guest1".
  SetDefaultClientSettings(live, [] { return 1; });
  ClientSettings working = live;
  working.nick = "newnick";
  working.chatPort = 1234;
  working.serverAddress = "10.0.0.9";
  working.fontSize = 16;
  std::string asked, error;
  auto send = [&](const std::string& n) { asked = n; };
  auto line = [&](const std::string& l) { error = l; };
  AcceptSettingsDialog(live, working, true, send, line);
  EXPECT_EQ(asked, "newnick");
  EXPECT_EQ(live.nick, "guest1");  // until the server answers with code 7
  EXPECT_EQ(live.chatPort, 8205);
  EXPECT_EQ(live.serverAddress, "127.0.0.1");
  EXPECT_EQ(live.fontSize, 16);

  // A nick starting with a digit is refused before anything is sent, so the send callback must
  // stay silent.
  asked.clear();
  working.nick = "9bad";
  AcceptSettingsDialog(live, working, true, send, line);
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(platform::Cp1251ToUtf8(error), "Никът не може да бъде сменен / Невалиден първи символ 9bad");
  EXPECT_EQ(live.nick, "guest1");

  // Not connected: taken as typed, without the check.
  AcceptSettingsDialog(live, working, false, send, line);
  EXPECT_EQ(live.nick, "9bad");
  EXPECT_EQ(live.chatPort, 1234);
}

}  // namespace
}  // namespace kv::communicator
