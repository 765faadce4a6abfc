// The light-server search: answers become result lines, and a silent directory server is
// given up after the time-out of the platform clock.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "qdw/network/client/LightSearch.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

TEST(LightReplyTest, NameAndListAnswersBecomeResultLines) {
  std::vector<std::string> r;
  qdw::ParseLightReply("A,10.1.1.1 chat server;", "finder", "1.2.3.4/8201", r);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], "finder:10.1.1.1 chat server;<1.2.3.4/8201");
  r.clear();
  qdw::ParseLightReply("B,one,two,three", "", "s/1", r);
  EXPECT_EQ(r, (std::vector<std::string>{"one<s/1", "two<s/1", "three<s/1"}));
  r.clear();
  qdw::ParseLightReply("A,", "x", "s/1", r);
  EXPECT_TRUE(r.empty());
}

class LightSearchTest : public NetworkTest {};

TEST_F(LightSearchTest, AnsweringServerIsFoundAndSilentOneTimesOut) {
  QTcpServer answering, silent;
  ASSERT_TRUE(answering.listen(QHostAddress::LocalHost, 0));
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::string asked;
  QObject::connect(&answering, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = answering.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
      asked = s->readAll().toStdString();
      s->write("A,10.9.9.9 main;");
    });
  });
  // The silent server takes the connection and says nothing; time moves on meanwhile.
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    silent.nextPendingConnection();
    QTimer::singleShot(50, [] { Advance(11); });
  });
  const std::vector<std::string> lines = {"127.0.0.1/" + std::to_string(silent.serverPort()), "nohost", "127.0.0.1/x",
                                          "127.0.0.1/" + std::to_string(answering.serverPort())};
  const std::vector<std::string> r = qdw::SearchLightServers(qdw::kSearchName, lines, "finder");
  EXPECT_EQ(asked, "A,finder;");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], "finder:10.9.9.9 main;<" + lines[3]);
}

}  // namespace
}  // namespace qdwtest
