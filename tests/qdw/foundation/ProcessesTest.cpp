/*
 * Tests how Windows-style program names, command lines, help requests and shell verbs are carried
 * out by local programs. Small shell scripts in temporary folders play the outside programs and
 * write their arguments to files, which the tests then read. Hooks stand in for the main window,
 * the text window and the desktop. Failures are expected on the error stack, and the tests put
 * hooks, PATH, working folder and language back after changing them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "tests/qdw/foundation/FoundationFixture.h"
#include "tests/support/SharedTables.h"

using namespace qdw;
using qdwtest::FoundationTest;

namespace {

// Writes a shell script and makes it executable, so that it can be launched like a program. The
// returned path is the full one.
std::string Script(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.write(name, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

// Until the file holds all of `want` (a shell's redirection makes it empty first).
bool WaitForFile(const testsupport::TempDir& dir, const std::string& name, const std::string& want) {
  // Watches the folder that holds the file, which for a name such as sub/args.txt is the
  // subfolder. Comparing the whole text keeps a half-written file from passing.
  return testsupport::WaitUntil(std::filesystem::path(dir.file(name)).parent_path().string(),
                                [&] { return dir.read(name) == want; });
}

int gMessagePasses = 0;
// The answer to the enabled question stays true; the calls that switch the window are only logged,
// not acted on.
bool gEnabled = true;
std::vector<bool> gEnableCalls;

}  // namespace

TEST(QdwOutsidePrograms, WindowsNamesMapThroughOneTable) {
  testsupport::TempDir dir;
  Script(dir, "qdw", "exit 0");
  // The lookup ignores the folder and the letter case of the Windows name and finds the local
  // program qdw in the given folder.
  platform::OutsideProgram p = platform::FindOutsideProgram("C:\\APPS\\QdW.EXE", dir.path());
  EXPECT_TRUE(p.known);
  EXPECT_TRUE(p.available);
  EXPECT_EQ(p.program, dir.file("qdw"));
  // A name can be in the table while its program is absent: it is then known but not available,
  // and the reason says so.
  p = platform::FindOutsideProgram("vpe.exe", dir.path());
  EXPECT_TRUE(p.known);
  EXPECT_FALSE(p.available);
  EXPECT_NE(p.reason.find("not available"), std::string::npos);
  p = platform::ResolveOutsideProgram("NOSUCHPROGRAM.EXE", dir.path());
  EXPECT_FALSE(p.available);
  p = platform::ResolveOutsideProgram("SH.EXE", dir.path());  // a system command by its Windows name
  EXPECT_TRUE(p.available);
  // Blanks split words except inside quotes. An empty pair of quotes inside a word vanishes, so
  // a""b gives ab, while a doubled quote inside a quoted word stands for one quote mark.
  EXPECT_EQ(platform::SplitCommandLineWords(" QdW.EXE  /PROG \"my prog\" a\"\"b \"q\"\"x\""),
            (std::vector<std::string>{"QdW.EXE", "/PROG", "my prog", "ab", "q\"x"}));
  // A word quoted for a command line comes out of the split whole.
  for (const std::string word : {"plain", "/home/me/my work/p.prg", "say \"hi\"", "a\tb"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(platform::SplitCommandLineWords("QdW.EXE /PROG " + platform::QuoteCommandLineWord(word)),
              (std::vector<std::string>{"QdW.EXE", "/PROG", word}));
  }
  // An empty word yields no text at all, so it would not survive as an argument.
  EXPECT_EQ(platform::QuoteCommandLineWord(""), "");
}

TEST_F(FoundationTest, LaunchWaitsWithTheWindowDisabledWhenAsked) {
  SetCaptionText(234, "Errors");
  // The short sleep keeps the program running long enough for the waiting loop to process messages
  // at least once.
  const std::string script = Script(dir, "job.sh", "sleep 0.2; echo \"$1\" > \"$2\"");
  Hooks().ProcessWindowMessages = [] { ++gMessagePasses; };
  Hooks().IsMainWindowEnabled = [] { return gEnabled; };
  Hooks().SetMainWindowEnabled = [](bool on) { gEnableCalls.push_back(on); };
  LaunchWaitFlag = true;
  LaunchProcess(script + " hello " + dir.file("out.txt"));
  EXPECT_FALSE(IsErrorPending()) << Errors();
  EXPECT_EQ(dir.read("out.txt"), "hello\n");  // finished before LaunchProcess returned
  EXPECT_GT(gMessagePasses, 0);
  EXPECT_EQ(gEnableCalls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(LaunchWaitFlag);

  gEnableCalls.clear();
  // Without the flag the call does not wait for the program, so the test has to wait for the
  // output file instead.
  LaunchProcess(script + " again " + dir.file("out2.txt"));  // the flag was one-shot
  EXPECT_TRUE(gEnableCalls.empty());
  EXPECT_TRUE(WaitForFile(dir, "out2.txt", "again\n"));
  Hooks() = MachineHooks{};

  LaunchProcess("VVE.EXE file.vve");
  ASSERT_EQ(ErrorCount(), 1);
  // The text is built from caption 234, the error number 2 and the reason.
  EXPECT_EQ(ErrorTextAt(0).substr(0, 9), "Errors 2 ");
  EXPECT_NE(ErrorTextAt(0).find("not available"), std::string::npos);
  ClearErrorState();
  LaunchProcess("   ");
  // A command line of blanks names no program and is reported as one error too.
  EXPECT_EQ(ErrorCount(), 1);
}

TEST_F(FoundationTest, HelpViewerRunsOneAtATime) {
  // No viewer in the program folder: the text goes to the table window's own text window,
  // the shipped one when the working folder lacks it; a missing one is reported.
  static std::vector<std::string> shown;
  // The hook lambda captures nothing, so the list it fills has to be static.
  Hooks().ShowHelpText = [](const std::string& file, const std::string& topic) { shown.push_back(file + "|" + topic); };
  dir.write("H.TXT", "help");
  ShowHelpTopic(dir.file("H.TXT"), "Start");
  ShowHelpFileTopic(dir.file("MISSING.TXT"), "Start", "");
  ::mkdir(dir.file("elsewhere").c_str(), 0777);
  SetWorkingFolder(dir.file("elsewhere"));
  // The working folder has no H.TXT here, so the copy in the program folder is shown.
  ShowHelpTopic("H.TXT", "");
  SetWorkingFolder(dir.path());
  Hooks() = MachineHooks{};
  EXPECT_EQ(shown, (std::vector<std::string>{dir.file("H.TXT") + "|Start", InProgramFolder("H.TXT") + "|"}));
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), "File not found " + dir.file("MISSING.TXT"));
  ClearErrorState();

  // Languages 1, 2 and 3 give /L 2, /L 1 and /L 3, the last with a translation file added. An
  // empty file name or topic leaves its switch out.
  EXPECT_EQ(HelpViewerCommandLine("H.TXT", "Topic"), InProgramFolder("Vodex.EXE") + " /L 2 /F H.TXT /S Topic");
  InterfaceLanguage = 2;
  EXPECT_EQ(HelpViewerCommandLine("", ""), InProgramFolder("Vodex.EXE") + " /L 1");
  InterfaceLanguage = 3;
  EXPECT_EQ(HelpViewerCommandLine("", "T"),
            InProgramFolder("Vodex.EXE") + " /L 3 " + InProgramFolder("QdWHelpTranslator.Lan") + " /S T");
  // The language is global, so it is put back before the viewer is started for real below.
  InterfaceLanguage = 1;

  // With a viewer the file it gets is the one in the folder it runs in, named as the
  // file system has it.
  Script(dir, "vodex", "echo \"$*\" > \"$PWD/args.txt\"; exec sleep 30");
  ::mkdir(dir.file("sub").c_str(), 0777);
  dir.write("sub/H.TXT", "help");
  ShowHelpFileTopic("h.txt", "First topic", dir.file("sub"));
  ASSERT_FALSE(IsErrorPending()) << Errors();
  // The script prints its arguments joined by blanks, so the topic appears without quotes. Finding
  // args.txt in sub proves which folder the viewer was started in.
  EXPECT_TRUE(WaitForFile(dir, "sub/args.txt", "/L 2 /F " + dir.file("sub/H.TXT") + " /S First topic\n"));
  EXPECT_TRUE(IsHelpViewerRunning());
  ShowHelpTopic("H.TXT", "Second");
  EXPECT_TRUE(WaitForFile(dir, "args.txt", "/L 2 /F " + dir.file("H.TXT") + " /S Second\n"));
  EXPECT_TRUE(IsHelpViewerRunning());
  // The script turns itself into a 30-second sleep through exec, so the process is still alive
  // here and has to be ended.
  EndHelpViewer();
  EXPECT_FALSE(IsHelpViewerRunning());
}

TEST_F(FoundationTest, ShellVerbsReportWhatCannotBeDone) {
  SetCaptionText(234, "Errors");
  RunShellVerb("open", dir.file("missing.txt"));
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0).substr(0, 9), "Errors 2 ");
  ClearErrorState();

  dir.write("doc.txt", "x");
  static std::string opened;
  Hooks().OpenWithDesktop = [](const std::string& target, std::string&) {
    opened = target;
    return true;
  };
  RunShellVerb("explore", dir.file("doc.txt"));
  // Exploring a file opens the folder that contains it, not the file.
  EXPECT_EQ(opened, dir.path());
  RunShellVerb("OPEN", dir.file("doc.txt"));
  EXPECT_EQ(opened, dir.file("doc.txt"));
  EXPECT_FALSE(IsErrorPending()) << Errors();
  Hooks().OpenWithDesktop = [](const std::string&, std::string& error) {
    error = "no desktop";
    return false;
  };
  RunShellVerb("open", dir.file("doc.txt"));
  // A refusal by the desktop becomes error 31 followed by the hook's own text.
  EXPECT_EQ(ErrorTextAt(0), "Errors 31 no desktop");
  Hooks() = MachineHooks{};
}

TEST_F(FoundationTest, PrintingGoesThroughLpOrSaysItCannot) {
  SetCaptionText(234, "Errors");
  dir.write("doc.txt", "x");
  std::string error;
  EXPECT_FALSE(platform::PrintDocument(dir.file("nothing.txt"), error));
  EXPECT_NE(error.find("no such file"), std::string::npos);

  // A stand-in lp shows what is handed to CUPS and how its refusal comes back.
  testsupport::TempDir bin;
  Script(bin, "lp", "echo \"$@\" > \"" + dir.file("lp-args.txt") + "\"; echo 'lp: No default destination.' >&2; exit 1");
  // Copied into a string because setenv may invalidate the pointer that getenv returned. An unset
  // PATH is treated as empty.
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.path().c_str(), 1);
  RunShellVerb("print", dir.file("doc.txt"));
  // The two dashes end the options, so a file name that starts with a dash is not read as one.
  EXPECT_EQ(dir.read("lp-args.txt"), "-- " + dir.file("doc.txt") + "\n");
  ASSERT_EQ(ErrorCount(), 1);
  // What lp wrote to its error output becomes the reason in the message.
  EXPECT_EQ(ErrorTextAt(0), "Errors 31 cannot print: lp: No default destination.");
  ClearErrorState();

  Script(bin, "lp", "exit 0");
  RunShellVerb("print", dir.file("doc.txt"));
  EXPECT_FALSE(IsErrorPending()) << Errors();

  testsupport::TempDir emptyBin;
  ::setenv("PATH", emptyBin.path().c_str(), 1);
  // With an empty folder as PATH no lp can be found, which gives a different message from a
  // refusal by lp.
  RunShellVerb("print", dir.file("doc.txt"));
  EXPECT_EQ(ErrorTextAt(0), "Errors 31 printing is not available (no CUPS lp command)");
  ::setenv("PATH", oldPath.c_str(), 1);
}
