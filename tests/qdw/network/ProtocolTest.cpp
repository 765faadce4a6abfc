// Words, payload forms and the shared texts of the network.
#include <gtest/gtest.h>

#include <QTimer>

#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

using ProtocolTest = NetworkTest;

TEST_F(ProtocolTest, LinesSplitIntoWordAndRest) {
  struct Case {
    const char* line;
    int word;
    const char* rest;
  } cases[] = {
      {"a_message Ann:hi", qdw::kNetAMessage, "Ann:hi"},
      {"  REGISTER_AS   Bob  ", qdw::kNetRegisterAs, "Bob"},
      {"HELLO Bob:hi", 0, "HELLO Bob:hi"},
      {"\nA_MESSAGE x", 0, "\nA_MESSAGE x"},
      {"SENDFAST", qdw::kNetSendFast, ""},
  };
  for (const Case& c : cases) {
    const qdw::NetLine l = qdw::ParseNetLine(c.line);
    EXPECT_EQ(l.word, c.word) << c.line;
    EXPECT_EQ(l.rest, c.rest) << c.line;
  }
  EXPECT_EQ(qdw::RelayLine(qdw::kNetPrivate, "Ann", "Bob", "hi"), "PRIVATE Ann:Bob:hi");
  EXPECT_EQ(qdw::SrvEchoText(), "SRVECHO PRIVATE");
  const qdw::SenderText st = qdw::SplitSenderText(" Ann : Bob : x ");
  EXPECT_EQ(st.sender, "Ann");
  EXPECT_EQ(st.text, "Bob : x");
}

TEST_F(ProtocolTest, KeysAreMaskedWhateverTheLineLeavesOut) {
  struct Case {
    const char* line;
    const char* masked;
  } cases[] = {
      {"UNLOCK Ann:Bob:key", "UNLOCK Ann:Bob:***"},
      {"lock Ann:Bob:k:e:y", "LOCK Ann:Bob:***"},
      {"ADMIN Ann:key", "ADMIN Ann:***"},
      {"UNLOCK key", "UNLOCK ***"},
      {"A_MESSAGE Ann:key", "A_MESSAGE Ann:key"},
  };
  for (const Case& c : cases) EXPECT_EQ(qdw::MaskedLine(c.line), c.masked) << c.line;
}

TEST_F(ProtocolTest, ModeSuffixIsOneOfThreeDigits) {
  int mode = -1;
  EXPECT_EQ(qdw::ParseModeSuffix("hello#2", mode), "hello");
  EXPECT_EQ(mode, 2);
  mode = -1;
  EXPECT_EQ(qdw::ParseModeSuffix("hello#7", mode), "hello#7");
  EXPECT_EQ(qdw::ParseModeSuffix("hello#", mode), "hello#");
  EXPECT_EQ(qdw::ParseModeSuffix("#0", mode), "");
  EXPECT_EQ(mode, 0);
}

TEST_F(ProtocolTest, TimeSizeAndPingTexts) {
  const double second = 1.0 / 86400.0;
  EXPECT_EQ(qdw::SecondsText(0.5 * second), "0.5 s");
  EXPECT_EQ(qdw::TransferRateText(1000, 0), "");
  EXPECT_EQ(qdw::TransferSummaryText(1000, 2 * second), "1000 bytes / 2 s = 0.5 kb/s");
  EXPECT_EQ(qdw::TransferSummaryText(1000, 2 * second, "байта"), "1000 байта / 2 s = 0.5 kb/s");
  EXPECT_EQ(qdw::PingTimeText(0.0005), "50 sec.");
  EXPECT_EQ(qdw::PingTimeText(0.00001234), "1.234 sec.");
  EXPECT_EQ(qdw::AddressToDottedText(0x0100007F), "127.0.0.1");
}

TEST_F(ProtocolTest, ColourSetKeepsItsStateFileLayout) {
  qdw::NetColourSet set;
  qdw::ResetColourSet(set);
  EXPECT_EQ(set[2].name, "System");
  EXPECT_EQ(set[2].colour, qdw::Rgb(166, 202, 240));
  EXPECT_EQ(qdw::ColourOfName(set, "Own"), qdw::Rgb(255, 255, 0));
  EXPECT_EQ(qdw::ColourOfName(set, "none"), 0u);
  const std::string bytes = qdw::ColourSetBytes(set);
  ASSERT_EQ(bytes.size(), 1560u);
  EXPECT_EQ(static_cast<unsigned char>(bytes[2 * 260 + 256]), 166);
  qdw::NetColourSet back;
  qdw::ColourSetFromBytes(back, reinterpret_cast<const unsigned char*>(bytes.data()));
  EXPECT_EQ(back[5].name, "Own");
  EXPECT_EQ(back[5].colour, set[5].colour);
}

TEST_F(ProtocolTest, MessageListsDropTheOverflowAndFlushNewestFirst) {
  for (int i = 0; i < 120; ++i) qdw::PushServerMessage("m" + std::to_string(i));
  std::vector<std::string> out;
  qdw::FlushMessages(qdw::ServerMessages, [&](const std::string& t) { out.push_back(t); });
  ASSERT_EQ(out.size(), 100u);
  EXPECT_EQ(out.front(), "m99");
  EXPECT_EQ(out.back(), "m0");
}

TEST_F(ProtocolTest, WaitStopsEarlyOnARunError) {
  QTimer::singleShot(0, [] { qdw::SetRunError("stop"); });
  qdw::WaitMilliseconds(1000000000);  // the clock stands still: only the error ends it
  EXPECT_TRUE(qdw::IsRunErrorSet());
}

}  // namespace
}  // namespace qdwtest

namespace qdwtest {
namespace {

TEST_F(ProtocolTest, AnEchoWaitEndsWithTheEchoTheTimeOrTheConnection) {
  FakeConnection c;
  qdw::EchoWait echo;
  QTimer::singleShot(0, [&] { echo.arrived = true; });
  EXPECT_TRUE(qdw::SendNetLineAndWait(c, "A_MESSAGE Ann:hi", qdw::kNetAMessage, echo));
  EXPECT_EQ(c.Take(), "A_MESSAGE Ann:hi\n");

  QTimer::singleShot(0, [] { Advance(31); });
  EXPECT_FALSE(qdw::SendNetLineAndWait(c, "PRIVATE Ann:Bob:x", qdw::kNetSrvEcho, echo));
  EXPECT_EQ(echo.word, qdw::kNetSrvEcho);

  QTimer::singleShot(0, [&] { c.open = false; });
  EXPECT_FALSE(qdw::SendNetLineAndWait(c, "PRIVATE Ann:Bob:y", qdw::kNetSrvEcho, echo));
}

}  // namespace
}  // namespace qdwtest
