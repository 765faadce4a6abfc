// kv and qdw started from a shell that has no display, or names one that cannot be
// reached (an ended virtual screen, a variable left from another session): each says
// which display, why and what to do, and ends with exit code 1, never with Qt's abort.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// A display number no server of this computer answers at.
std::string UnusedDisplay() {
  int n = 4711;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  return ":" + std::to_string(n);
}

TEST(ProgramStart, WithoutAReachableDisplayEachProgramSaysWhichWhyAndWhatToDo) {
  testsupport::TempDir dir;
  const std::string unused = UnusedDisplay();
  struct Case {
    const char* display;  // none: unset
    const char* why;
  };
  const Case cases[] = {
      {nullptr, "no display: nothing names a screen"},
      {unused.c_str(), "no display server runs there"},
  };
  for (const char* program : {"kv", "qdw"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + " " + (c.display ? c.display : "(unset)"));
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.remove("QT_QPA_PLATFORM");
      env.remove("WAYLAND_DISPLAY");
      env.remove("DISPLAY");
      if (c.display) env.insert("DISPLAY", c.display);
      QProcess p;
      p.setProcessEnvironment(env);
      p.setWorkingDirectory(QString::fromStdString(dir.path()));
      p.start(QString::fromStdString(testsupport::BinDir() + "/" + program), {});
      ASSERT_TRUE(p.waitForFinished(60000));
      const std::string err = p.readAllStandardError().toStdString();
      EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err;
      EXPECT_EQ(p.exitCode(), 1) << err;
      EXPECT_EQ(err.rfind(std::string(program) + ": ", 0), 0u) << err;
      if (c.display) {
        EXPECT_NE(err.find(std::string("\"") + c.display + "\" that DISPLAY names"), std::string::npos) << err;
      }
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
      EXPECT_NE(err.find("xvfb-run -a ./" + std::string(program)), std::string::npos) << err;
      EXPECT_NE(err.find("QT_QPA_PLATFORM=offscreen ./" + std::string(program) + " /PROG"), std::string::npos) << err;
      EXPECT_EQ(err.find("Reinstalling"), std::string::npos) << err;
    }
  }
}

}  // namespace
