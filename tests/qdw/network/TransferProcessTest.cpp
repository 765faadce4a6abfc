// Transfers between qdw processes as people run them: bob's qdw runs the server and shares
// a folder, and each of ana's programs asks it for a file or joins under a name. What will
// not come is said at once with why, in the program's language; a receive ended from
// outside leaves nothing under the file's name.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Cp1251.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

class TransferProcess : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QProcess bob;
  int port = 0;

  void SetUp() override {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    port = probe.serverPort();
    probe.close();
    fs::create_directories(dir.file("bob/share"));
    dir.write("bob/share/book.txt", "chapter one");
    // A file far larger than a receive of it takes between two looks at its folder.
    std::ofstream(dir.file("bob/share/big.bin")).close();
    fs::resize_file(dir.file("bob/share/big.bin"), uintmax_t{1} << 30);
    dir.write("bob/BOB.PRG", "NET SERVER (0, " + std::to_string(port) +
                                 ", 0, 0, 1)\r\n"
                                 "NET ADMIN * rate 3\r\n"
                                 "NET ADMIN * sharefolder " + dir.file("bob/share") + "\r\n" + Join("bob") +
                                 "10 GOTO 10\r\n");
    Start(bob, "bob", "BOB.PRG");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return testsupport::ReadFile(dir.file("bob/SERVER.LOG")).find("REGISTER_AS bob") != std::string::npos; },
        60000))
        << bob.readAllStandardError().toStdString();
  }
  void TearDown() override {
    bob.kill();
    bob.waitForFinished(10000);
  }

  std::string Join(const std::string& nick) const {
    return "NET CONNECTTO(0, '', '127.0.0.1', " + std::to_string(port) + ", '" + nick + "')\r\nNET WAITFOR('REGISTER_AS')\r\n";
  }
  // qdw in a program folder of its own, as started from it, without a screen.
  void Start(QProcess& p, const std::string& folder, const std::string& program) {
    if (!fs::exists(dir.file(folder + "/qdw"))) {
      fs::create_directories(dir.file(folder));
      for (const auto& e : fs::directory_iterator(testsupport::BinDir()))
        if (e.is_regular_file() && e.path().filename() != "kv") fs::copy_file(e.path(), fs::path(dir.file(folder)) / e.path().filename());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString("transfer" + std::to_string(::getpid())));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.file(folder)));
    p.start(QString::fromStdString(dir.file(folder + "/qdw")), {"/PROG", QString::fromStdString(program)});
    ASSERT_TRUE(p.waitForStarted(10000));
  }
  // The events run meanwhile: the program may talk to bob's server, which is this loop's.
  static bool Ended(QProcess& p, int ms = 60000) {
    return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms);
  }
  // A hidden part of `name` in the folder: what a receive writes into until the file is
  // whole.
  bool PartOf(const std::string& folder, const std::string& name) const {
    for (const auto& e : fs::directory_iterator(dir.file(folder)))
      if (e.path().filename().string().rfind("." + name, 0) == 0) return true;
    return false;
  }
};

// A file asked for that this side's access list refuses, and a name the server already
// has: each program ends at once with the reason, in its language.
TEST_F(TransferProcess, WhatWillNotComeIsSaidAtOnceInTheProgramsLanguage) {
  const struct {
    const char* name;
    std::string admin, lines;
    const char *english, *bulgarian;
  } roads[] = {
      {"a file the own access list refuses", "NET ADMIN * rate 3\r\nNET ADMIN * allowautoreceive 0\r\n",
       "NET GETFILE bob book.txt\r\nNET WAITFOR('GETFILE', 'book.txt')\r\n",
       "file from bob refused here: book.txt: disabled auto receive",
       "файлът от bob е отказан тук: book.txt: "},
      {"a name the server has", "", "", "this nick(bob) already exists, please try another",
       "името (bob) вече е заето, опитайте друго"},
  };
  int n = 0;
  for (const auto& road : roads)
    for (const bool bulgarian : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (bulgarian ? " Bulgarian" : " English"));
      const std::string nick = road.lines.empty() ? "bob" : "ana" + std::to_string(++n);
      const std::string folder = bulgarian ? "anaBG" : "ana";
      dir.write(folder + "/ANA.PRG",
                platform::Utf8ToCp1251(bulgarian ? "GRIDCMD(1106,0,0)\r\nМРЕЖА(11071,0,0)\r\n" : "") + road.admin +
                    Join(nick) + road.lines);
      QProcess ana;
      Start(ana, folder, "ANA.PRG");
      ASSERT_TRUE(Ended(ana)) << "still waiting";
      const std::string err = ana.readAllStandardError().toStdString();
      EXPECT_NE(ana.exitCode(), 0);
      EXPECT_NE(err.find(bulgarian ? road.bulgarian : road.english), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir.file(folder + "/book.txt")));
    }
}

// ana's qdw is ended while big.bin comes: by SIGTERM nothing of it is left; by SIGKILL
// only a hidden part, which the next file received into the folder sweeps away.
TEST_F(TransferProcess, AReceiveEndedFromOutsideLeavesNothingUnderTheName) {
  int n = 0;
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
    dir.write("ana/ANA.PRG", "NET ADMIN * rate 3\r\nNET ADMIN * allowautoreceive 1\r\n" + Join("ana" + std::to_string(++n)) +
                                 "NET GETFILE bob big.bin\r\n"
                                 "NET WAITFOR('GETFILE', 'big.bin')\r\n");
    QProcess ana;
    Start(ana, "ana", "ANA.PRG");
    const auto coming = [&] { return PartOf("ana", "big.bin"); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return coming() || ana.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(coming()) << ana.readAllStandardError().toStdString();
    ASSERT_FALSE(fs::exists(dir.file("ana/big.bin"))) << "whole already";
    ::kill(static_cast<pid_t>(ana.processId()), signal);
    ASSERT_TRUE(Ended(ana));
    EXPECT_FALSE(fs::exists(dir.file("ana/big.bin")));
    if (signal == SIGTERM) EXPECT_FALSE(coming()) << ana.readAllStandardError().toStdString();
  }
  dir.write("ana/ANA.PRG", "NET ADMIN * rate 3\r\nNET ADMIN * allowautoreceive 1\r\n" + Join("ana" + std::to_string(++n)) +
                               "NET GETFILE bob book.txt\r\n"
                               "NET WAITFOR('GETFILE', 'book.txt')\r\n");
  QProcess ana;
  Start(ana, "ana", "ANA.PRG");
  ASSERT_TRUE(Ended(ana));
  EXPECT_EQ(ana.exitCode(), 0) << ana.readAllStandardError().toStdString();
  EXPECT_EQ(testsupport::ReadFile(dir.file("ana/book.txt")), "chapter one");
  EXPECT_FALSE(PartOf("ana", "big.bin"));
}

}  // namespace
