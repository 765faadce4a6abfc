// Two copies of kv on one machine, each started without a screen on a program: one waits
// in WAIT(1, ...) while the other sends it the states of an object of its scene. The
// waiting copy's scene goes on, and so do the states it is sent.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QUdpSocket>

#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

class StatesWhileWaiting : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    for (const char* file : {"kv", "libsuitenet.so"})
      std::filesystem::copy_file(testsupport::BinDir() + "/" + file, dir_.file(file));
  }
};

quint16 FreeUdpPortForStates() {
  QUdpSocket probe;
  probe.bind(QHostAddress::AnyIPv4, 0);
  return probe.localPort();
}

TEST_F(StatesWhileWaiting, TheStatesAnotherCopySendsApplyWhileTheProgramWaits) {
  const std::string port = std::to_string(FreeUdpPortForStates());
  // The waiting program says how fast the ship goes once a state has changed it, or after
  // a minute, long enough for the sender's kv to start on a busy machine. (Without a screen
  // nothing is drawn, so nothing moves: the velocity is what a state sets and a program
  // reads.)
  dir_.write("WAITER.KVP", "MODULE WAITER: TEXT;\r\n"
                           "VAR N: NUMBER; I: NUMBER; P: TEXT;\r\n"
                           "BEGIN\r\n"
                           "  GLOBAL(1, 'SCENE(IMPORT, KvFirstShip.kvo)');\r\n"
                           "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
                           "  OBJECT(N, 10, 'SHIP');\r\n"
                           "  OBJECT(N, 2, '0 0');\r\n"
                           "  P := GETOBJECT(N, 'VELOCITY', 14);\r\n"
                           "  GLOBAL(1, 'UDP(0, ''OPEN " + port + "'')');\r\n"
                           "  MAKEDIR('LISTENING');\r\n"
                           "  I := 0;\r\n"
                           "  WHILE (GETOBJECT(N, 'VELOCITY', 14) = P) AND (I < 1200) DO BEGIN WAIT(1, 50); I := I + 1; END;\r\n"
                           "  SHOWMSG('Ship', 'velocity ' + GETOBJECT(N, 'VELOCITY', 14));\r\n"
                           "  RESULT 'done';\r\n"
                           "END.\r\n");
  dir_.write("SENDER.KVP",
             "MODULE SENDER: TEXT;\r\n"
             "VAR I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'UDP(0, ''OPEN " + port + "'')');\r\n"
             "  I := 0;\r\n"
             "  WHILE I < 200 DO BEGIN\r\n"
             "    GLOBAL(1, 'UDP(0, ''SEND 127.0.0.1: ' + I + ' S SHIP;;50000.0/60000.0;3.0/4.0;50000.0/60000.0;"
             "-1;3.0;0.0;1.0;0.0;0.0;0.0;0.0;0;0;0;0;0;'')');\r\n"
             "    I := I + 1;\r\n"
             "  END;\r\n"
             "  RESULT 'sent';\r\n"
             "END.\r\n");
  QProcess waiter;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  waiter.setProcessEnvironment(env);
  waiter.setWorkingDirectory(QString::fromStdString(dir_.path()));
  waiter.start(QString::fromStdString(dir_.file("kv")), {"/PROG", "WAITER.KVP"});
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(dir_.file("LISTENING")); }))
      << waiter.readAllStandardError().toStdString();
  const HeadlessEnd sent = RunHeadlessKv(dir_, "SENDER.KVP");
  EXPECT_EQ(sent.code, 0) << sent.err;
  const HeadlessEnd waited = WaitHeadless(waiter, "WAITER.KVP");
  EXPECT_EQ(waited.code, 0) << waited.err;
  EXPECT_NE(waited.err.find("velocity 5\n"), std::string::npos) << waited.err;
}

}  // namespace
}  // namespace kvtest
