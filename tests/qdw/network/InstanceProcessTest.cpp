// Two qdw processes started from one program folder find each other through the
// registry: the second asks who is there, the first answers through the second's
// socket, and the second marks the first's row "YES".
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/FileBytes.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kRegistryRowWidth = 10 + 12 + 12 + 100;

using testsupport::ReadFile;

class TwoInstances : public ::testing::Test {
 protected:
  testsupport::TempDir prog;
  QProcess a, b;

  void SetUp() override {
    // A program folder of our own: the registry lives beside the program.
    for (const auto& e : fs::directory_iterator(testsupport::BinDir()))
      if (e.is_regular_file() && e.path().filename() != "kv") fs::copy_file(e.path(), fs::path(prog.path()) / e.path().filename());
    prog.write("QDWTHREADLIST.FMT", "10\r\n12\r\n12\r\n100\r\n");
    prog.write("QDWTHREADLIST.BSF", std::string(2 * kRegistryRowWidth, ' '));
    // Without a screen qdw ends with its program: both wait in a loop, handling events.
    prog.write("A.PRG", "DDE(101)\r\n10 GOTO 10\r\n");
    prog.write("B.PRG", "DDE(101)\r\nDDE(106)\r\n10 GOTO 10\r\n");
  }
  void TearDown() override {
    for (QProcess* p : {&a, &b}) {
      p->kill();
      p->waitForFinished(10000);
    }
  }
  void Start(QProcess& p, const char* program) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString("two" + std::to_string(::getpid())));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(prog.path()));
    p.start(QString::fromStdString(prog.file("qdw")), {"/PROG", program});
    ASSERT_TRUE(p.waitForStarted(testsupport::kWaitMs));
  }
  std::string Registry() { return ReadFile(prog.file("QDWTHREADLIST.BSF")); }
  std::string Cell(int row, size_t at, size_t width) {
    const std::string r = Registry();
    const size_t o = size_t(row) * kRegistryRowWidth + at;
    return o + width <= r.size() ? r.substr(o, width) : std::string();
  }
};

TEST_F(TwoInstances, TheSecondFindsTheFirstAndGetsItsAnswer) {
  // A row is there once its process number is: the file grows before the row is whole.
  const auto joined = [&](int row, const QProcess& p) {
    return std::strtoll(Cell(row, 0, 10).c_str(), nullptr, 10) == p.processId();
  };
  Start(a, "A.PRG");
  ASSERT_TRUE(testsupport::WaitFor([&] { return joined(2, a); })) << "the first never joined: [" << Registry() << "]";
  Start(b, "B.PRG");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Cell(2, 34, 3) == "YES"; }))
      << "no answer reached the second: [" << Registry() << "] " << a.readAllStandardError().toStdString()
      << b.readAllStandardError().toStdString();
  EXPECT_TRUE(testsupport::WaitFor([&] { return joined(3, b); })) << Registry();
  EXPECT_EQ(Cell(1, 0, 10), std::string(10, ' '));  // the lock is free again
}

}  // namespace
