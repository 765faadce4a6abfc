#pragma once
// kv started without a screen on a "/PROG" program, from the copy of kv in a test's folder,
// as a user starts it there.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>

#include "tests/support/TempDir.h"

namespace kvtest {

struct HeadlessEnd {
  int code = -1;
  bool byTheSystem = true;  // ended by a signal, not by kv
  std::string err;
};

// How a started kv ended (`what` names it in a failure), after two minutes at most.
inline HeadlessEnd WaitHeadless(QProcess& kv, const std::string& what) {
  HeadlessEnd e;
  if (!kv.waitForFinished(120000)) {
    kv.kill();
    kv.waitForFinished();
    ADD_FAILURE() << what << " did not end";
    return e;
  }
  e.code = kv.exitCode();
  e.byTheSystem = kv.exitStatus() != QProcess::NormalExit;
  e.err = kv.readAllStandardError().toStdString();
  return e;
}

// `limit` runs in the child before kv starts; `extra` adds to the environment; `config`
// names the configuration kv starts with (/CONF) when not empty.
inline HeadlessEnd RunHeadlessKv(const testsupport::TempDir& dir, const std::string& program,
                                 const std::function<void()>& limit = {}, const QProcessEnvironment& extra = {},
                                 const std::string& config = {}) {
  QProcess kv;
  if (limit) kv.setChildProcessModifier(limit);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  kv.setProcessEnvironment(env);
  kv.setWorkingDirectory(QString::fromStdString(dir.path()));
  QStringList args;
  if (!config.empty()) args << "/CONF" << QString::fromStdString(config);
  args << "/PROG" << QString::fromStdString(program);
  kv.start(QString::fromStdString(dir.file("kv")), args);
  return WaitHeadless(kv, program);
}

}  // namespace kvtest
