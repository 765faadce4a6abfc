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

// kv or qdw started as `how` without a display; its standard error.
struct Start {
  const char* how;
  std::string err;
  int code = -1;
};

Start StartWithout(const char* program, const char* display, const std::string& from, const std::string& bin,
                   bool byScript) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.remove("WAYLAND_DISPLAY");
  env.remove("DISPLAY");
  env.remove("SUITE_RUN_SCRIPT");
  if (display) env.insert("DISPLAY", display);
  env.insert("SUITE_RUN_BIN", QString::fromStdString(bin));
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(from));
  if (byScript) p.start(QString::fromStdString(testsupport::TestSourceDir() + "/../scripts/run"), {program});
  else p.start(QString::fromStdString(bin + "/" + program), {});
  Start s{"", {}, -1};
  if (!p.waitForFinished(60000)) return s;
  s.err = p.readAllStandardError().toStdString();
  s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return s;
}

// The command a hint gives after `lead`, to the end of its line.
std::string HintAfter(const std::string& err, const std::string& lead) {
  const size_t at = err.find(lead);
  if (at == std::string::npos) return {};
  const size_t from = at + lead.size();
  return err.substr(from, err.find('\n', from) - from);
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
      const Start s = StartWithout(program, c.display, dir.path(), testsupport::BinDir(), false);
      const std::string& err = s.err;
      EXPECT_EQ(s.code, 1) << err;
      EXPECT_EQ(err.rfind(std::string(program) + ": ", 0), 0u) << err;
      if (c.display) {
        EXPECT_NE(err.find(std::string("\"") + c.display + "\" that DISPLAY names"), std::string::npos) << err;
      }
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
      EXPECT_NE(err.find("xvfb-run -a"), std::string::npos) << err;
      EXPECT_NE(err.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << err;
      EXPECT_EQ(err.find("Reinstalling"), std::string::npos) << err;
    }
  }
}

// The hints name commands that work in the folder the user is in: started from the
// program folder, from another one by the program's path, or by scripts/run from another
// one, the windowless command of the hint, typed there with a program of the user's,
// runs it.
TEST(ProgramStart, TheHintsCommandsRunFromTheFolderTheUserIsIn) {
  testsupport::TempDir bin, mine;
  std::filesystem::copy(testsupport::BinDir(), bin.path(), std::filesystem::copy_options::recursive);
  const std::string kvp = mine.write("hint.kvp", "MODULE HINT: TEXT;\r\nBEGIN\r\n  RESULT 'ok';\r\nEND.\r\n");
  const std::string prg = mine.write("hint.prg", "X=1\r\n");
  struct Case {
    const char* how;
    bool inProgramFolder, byScript;
  };
  const Case cases[] = {{"./kv in the program folder", true, false},
                        {"the program's path from another folder", false, false},
                        {"scripts/run from another folder", false, true}};
  for (const char* program : {"kv", "qdw"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.how);
      const std::string from = c.inProgramFolder ? bin.path() : mine.path();
      const Start s = StartWithout(program, nullptr, from, bin.path(), c.byScript);
      EXPECT_EQ(s.code, 1) << s.err;
      EXPECT_FALSE(HintAfter(s.err, "under a virtual one:  ").empty()) << s.err;
      std::string command = HintAfter(s.err, "without a window:  ");
      const std::string name = std::string(program) == "kv" ? "/PROG name" : "/PROG name.prg";
      ASSERT_TRUE(command.ends_with(name)) << s.err;
      command.replace(command.size() - name.size(), name.size(), "/PROG " + (std::string(program) == "kv" ? kvp : prg));
      QProcess shell;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.remove("DISPLAY");
      env.insert("SUITE_RUN_BIN", QString::fromStdString(bin.path()));
      shell.setProcessEnvironment(env);
      shell.setWorkingDirectory(QString::fromStdString(from));
      shell.start("sh", {"-c", QString::fromStdString(command)});
      ASSERT_TRUE(shell.waitForFinished(60000)) << command;
      EXPECT_EQ(shell.exitCode(), 0) << command << "\n" << shell.readAllStandardError().toStdString();
    }
  }
}

}  // namespace
