#pragma once
// A window test whose program is ended by a termination signal: the test program starts
// itself again as the child that shows the window (one row of a table), waits until the
// child says it is ready, sends SIGTERM and waits for the child's end. The child runs the
// programs' own windows and termination road; nobody answers what it shows.
#include <signal.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>
#include <string>

namespace testsupport {

// What the child is asked to show: the row, a modal box over it or not, and a disk on which
// nothing more can be written (the file-size limit at 0) or not.
struct TerminatedRow {
  std::string row;
  bool box = false;
  bool fullDisk = false;
};

// The row the child runs; empty in the parent.
inline TerminatedRow ChildRow() {
  const char* row = std::getenv("SUITE_TERMINATED_ROW");
  if (!row) return {};
  return {row, std::getenv("SUITE_TERMINATED_BOX") != nullptr, std::getenv("SUITE_TERMINATED_FULL") != nullptr};
}

// Said by the child once its window shows what the row asks for: from now on nothing the
// child writes fits on a full disk.
inline void ChildIsReady(const TerminatedRow& row) {
  if (row.fullDisk) {
    const rlimit none{0, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &none);
  }
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
}

struct TerminatedEnd {
  bool ready = false;   // the child said so before the signal
  bool ended = false;   // by itself, within the deadline
  bool bySignal = false;
  int code = -1;
  qint64 ms = -1;       // from the signal to the end
  std::string err;
};

// Runs `test` (a gtest filter of this program) as the child of `row` in `folder`, sends
// SIGTERM once it is ready and waits for its end.
inline TerminatedEnd TerminateChild(const std::string& test, const TerminatedRow& row, const std::string& folder,
                                    int readyMs = 60000, int endMs = 10000) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("SUITE_TERMINATED_ROW", QString::fromStdString(row.row));
  if (row.box) env.insert("SUITE_TERMINATED_BOX", "1");
  if (row.fullDisk) env.insert("SUITE_TERMINATED_FULL", "1");
  child.setProcessEnvironment(env);
  child.setWorkingDirectory(QString::fromStdString(folder));
  child.start(QCoreApplication::applicationFilePath(), {QString::fromStdString("--gtest_filter=" + test)});
  TerminatedEnd e;
  std::string out;
  e.ready = QTest::qWaitFor(
      [&] {
        out += child.readAllStandardOutput().toStdString();
        return out.find("ready\n") != std::string::npos || child.state() == QProcess::NotRunning;
      },
      readyMs) &&
            out.find("ready\n") != std::string::npos;
  QElapsedTimer clock;
  clock.start();
  if (e.ready) ::kill(static_cast<pid_t>(child.processId()), SIGTERM);
  e.ended = child.waitForFinished(e.ready ? endMs : 1);
  e.ms = clock.elapsed();
  if (!e.ended) {
    child.kill();
    child.waitForFinished(10000);
  }
  e.bySignal = child.exitStatus() == QProcess::CrashExit;
  e.code = child.exitCode();
  e.err = child.readAllStandardError().toStdString();
  return e;
}

}  // namespace testsupport
