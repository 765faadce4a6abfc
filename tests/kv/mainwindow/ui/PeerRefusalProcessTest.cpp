// Two kv programs on one chat server, each in its own folder and language: what the
// English one refuses reaches the Bulgarian one in the words the peers share, which each
// side reads in its own language.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Cp1251.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/support/ShippedKvFiles.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

int UnusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// kv in a folder of its own, as a person starts it there without a screen, on a program
// that logs in as `nick` and then does `then`.
std::unique_ptr<QProcess> StartKv(const testsupport::TempDir& dir, int chatPort, const std::string& nick,
                                  const std::string& then, const std::string& configuration) {
  testsupport::CopyShippedKvFiles(dir);
  for (const char* program : {"kv", "libsuitenet.so"})
    std::filesystem::copy_file(testsupport::BinDir() + "/" + program, dir.file(program));
  dir.write("P.KVP", platform::Utf8ToCp1251(
                         "MODULE P: TEXT;\r\nVAR R: TEXT;\r\nBEGIN\r\n"
                         "  R := NET('ADMIN CONNECTADDRESS 127.0.0.1', 0, 0, 0);\r\n"
                         "  R := NET('ADMIN CONNECTPORT', " + std::to_string(chatPort) + ", 0, 0);\r\n"
                         "  R := NET('ADMIN FILEPORT', " + std::to_string(UnusedPort()) + ", 0, 0);\r\n"
                         "  R := NET('ADMIN CONNECTNICK " + nick + "', 0, 0, 0);\r\n" + then +
                         "  R := NET('ADMIN WAITFORUSER nobody', 600000, 0, 0);\r\n"
                         "  RESULT R;\r\nEND.\r\n"));
  auto kv = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  kv->setProcessEnvironment(env);
  kv->setWorkingDirectory(QString::fromStdString(dir.path()));
  QStringList args;
  if (!configuration.empty()) args << "/CONF" << QString::fromStdString(configuration);
  kv->start(QString::fromStdString(dir.file("kv")), args << "/PROG" << "P.KVP");
  EXPECT_TRUE(kv->waitForStarted(10000));
  return kv;
}

TEST(PeerRefusalProcess, AnEnglishKvRefusesABulgarianSenderInTheWordsThePeersShare) {
  kv::communicator::testing::TestChatServer server;
  testsupport::TempDir bobFolder, annFolder;
  annFolder.write("F.TXT", "offered");
  // Bob takes files only from those he lists, and none without asking.
  const std::unique_ptr<QProcess> bob =
      StartKv(bobFolder, server.Port(), "bob",
              "  R := NET('ADMIN PERMIT', 1, 0, 0);\r\n  R := NET('ADMIN ALLOWAUTORECEIVE', 0, 0, 0);\r\n"
              "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n",
              "");
  const std::unique_ptr<QProcess> ann =
      StartKv(annFolder, server.Port(), "ann",
              "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n  R := NET('ADMIN WAITFORUSER bob', 20000, 0, 0);\r\n"
              "  R := NET('SEND bob F.TXT', 0, 0, 0);\r\n",
              "KvDefaultBG.cfg");
  const auto sent = [&](const char* utf8) {
    const std::string frame = "9|ann:" + platform::Utf8ToCp1251(utf8);
    return std::find(server.received.begin(), server.received.end(), frame) != server.received.end();
  };
  const bool refused = QTest::qWaitFor([&] { return sent("Файлът е отказан \"F.TXT\""); }, 60000);
  std::string frames;
  for (const std::string& f : server.received) frames += platform::Cp1251ToUtf8(f) + "\n";
  EXPECT_TRUE(refused) << frames << bob->readAllStandardError().toStdString() << ann->readAllStandardError().toStdString();
  EXPECT_TRUE(sent("Не можете да пращате файлове тук Забранен е автоматичен прием на файлове")) << frames;
  // Both wait for nobody for ten minutes: the system's end (SIGTERM) ends the wait and
  // kv, as it ends a WAIT.
  for (QProcess* p : {bob.get(), ann.get()}) {
    p->terminate();
    const bool ended = QTest::qWaitFor([&] { return p->state() == QProcess::NotRunning; }, 30000);
    EXPECT_TRUE(ended);
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    if (!ended) p->kill(), p->waitForFinished(10000);
  }
}

}  // namespace
}  // namespace kvtest
