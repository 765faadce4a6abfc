#pragma once
// A running qdw for tests that talk to it over the local link: started offscreen from the
// build's program folder in a folder of the test's own.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <string>

#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {

// Starts qdw in `folder` and waits until its DDE conversation answers.
inline ::testing::AssertionResult StartQdwWithLink(QProcess& qdw, const std::string& folder) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  qdw.setProcessEnvironment(env);
  qdw.setWorkingDirectory(QString::fromStdString(folder));
  qdw.start(QString::fromStdString(testsupport::BinDir() + "/qdw"), {});
  if (!qdw.waitForStarted(testsupport::kWaitMs)) return ::testing::AssertionFailure() << "qdw did not start";
  const bool answered = testsupport::WaitFor(
      [] {
        platform::LinkClient probe;
        return probe.Open(platform::LocalLinkName("QdW"), "QdWDDEConv");
      });
  if (!answered) return ::testing::AssertionFailure() << "qdw's link did not answer";
  return ::testing::AssertionSuccess();
}

}  // namespace kvtest
