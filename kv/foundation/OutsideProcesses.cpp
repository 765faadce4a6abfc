#include "kv/foundation/OutsideProcesses.h"

#include "kv/foundation/RunStop.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"

namespace kv {

uint8_t WaitForProcessMode = 0;
std::string WaitForProcessMarker;
std::string HelpViewerPath = "Vodex.exe";
std::string QdWPath = "QdW.EXE";
ProcessInstance HelpViewerInstance;
ProcessInstance QdWInstance;

namespace {

constexpr int32_t kShellFailureText = 161;
constexpr int32_t kErrProgramNotFound = 40;
constexpr int32_t kErrCannotExecute = 41;

std::string ProgramFolderNative() { return platform::ResolvePath(ProgramDir); }

// The program and its arguments of a command line, native; `available` false with the
// reason when nothing stands for the program here.
struct NativeCommand {
  bool available = false;
  std::string program;
  std::vector<std::string> args;
  std::string reason;
};

NativeCommand ToNative(std::string_view commandLine) {
  NativeCommand c;
  const std::vector<std::string> words = platform::SplitCommandLineWords(commandLine);
  if (words.empty()) {
    c.reason = "empty command line";
    return c;
  }
  const platform::OutsideProgram p = platform::ResolveOutsideProgram(words[0], ProgramFolderNative());
  if (!p.available) {
    c.reason = p.reason;
    return c;
  }
  c.available = true;
  c.program = p.program;
  for (size_t i = 1; i < words.size(); ++i) c.args.push_back(platform::Cp1251ToUtf8(words[i]));
  return c;
}

bool ProgramExists(std::string_view path) {
  const std::vector<std::string> words = platform::SplitCommandLineWords(path);
  if (words.empty()) return false;
  return platform::FindOutsideProgram(words[0], ProgramFolderNative()).available ||
         platform::FileExists(path);
}

void ProcessEvents() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

void OpenWithShell(std::string_view /*verb*/, std::string_view file) {
  const std::string trimmed = TrimText(file);
  const bool address = trimmed.find("://") != std::string::npos;
  const std::string target = address ? platform::Cp1251ToUtf8(trimmed) : platform::ResolvePath(trimmed);
  std::string error;
  if (!platform::OpenDocument(target, error)) PushErrorText(InterfaceText(kShellFailureText) + " " + error);
}

void SetWaitForProcess(std::string_view marker) {
  WaitForProcessMarker = CutText(marker);
  if (!marker.empty() && platform::FileExists(marker)) std::remove(platform::ResolvePath(marker).c_str());
  WaitForProcessMode = marker.empty() ? 0 : 1;
}

void RunProcess(std::string_view commandLine) {
  const NativeCommand c = ToNative(commandLine);
  std::string error = c.reason;
  bool started = false;
  if (c.available) {
    if (WaitForProcessMode) {
      platform::ChildProcess child;
      started = child.Start(c.program, c.args, platform::WorkingFolderForNames(), error);
      // The person's stop ends the wait at once; the program goes on on its own.
      while (started && !child.WaitFinished(20) && !StopWanted()) ProcessEvents();
      child.LetRun();
    } else {
      platform::DetachedProcess p;
      started = platform::StartDetachedProcess(c.program, c.args, platform::WorkingFolderForNames(), p, error);
    }
  }
  if (!started)
    PushErrorText(GetErrorMessage(kErrCannotExecute) + ConfigurationSays(" - execute ", " - изпълнение на ") + std::string(commandLine) + " " + error);
}

void StartProcessInDir(std::string_view commandLine, std::string_view workFolder, ProcessInstance& instance) {
  if (instance.counter > 0) {
    platform::EndDetachedProcess({instance.pid, instance.startTime});
    instance.counter = 0;
  }
  ++instance.counter;
  std::string folder = TrimText(workFolder);
  const std::string native = folder.empty() ? platform::WorkingFolderForNames() : platform::ResolvePath(folder);
  const NativeCommand c = ToNative(commandLine);
  if (!c.available) throw OsError("cannot start " + std::string(commandLine) + ": " + c.reason);
  platform::DetachedProcess p;
  std::string error;
  if (!platform::StartDetachedProcess(c.program, c.args, native, p, error))
    throw OsError("cannot start " + std::string(commandLine) + ": " + error);
  instance.pid = p.pid;
  instance.startTime = p.startTime;
}

// Paths go into the command lines quoted when they hold a blank, so that they come out of
// the split whole.
std::string HelpViewerCommandLine(std::string_view helpFile, std::string_view topic) {
  std::string line = platform::QuoteCommandLineWord(HelpViewerPath);
  if (!helpFile.empty()) line += " /F " + platform::QuoteCommandLineWord(helpFile);
  if (!topic.empty()) line += " /S " + std::string(topic);
  return line;
}

std::string QdWCommandLine(std::string_view arguments, std::string_view programPart) {
  std::string line = platform::QuoteCommandLineWord(QdWPath) + std::string(programPart);
  if (!arguments.empty()) line += " " + std::string(arguments);
  return line;
}

namespace {

// Help keys, menu items and buttons start these from inside event handlers, where an
// escaping exception would end the program: a start that fails is reported instead.
void StartInstance(std::string_view commandLine, std::string_view workFolder, ProcessInstance& instance) {
  try {
    StartProcessInDir(commandLine, workFolder, instance);
  } catch (const OsError& e) {
    PushErrorText(e.what());
  }
}

}  // namespace

void LaunchHelpViewer(std::string_view helpFile, std::string_view topic, std::string_view workFolder) {
  if (!ProgramExists(HelpViewerPath)) {
    // Named as it is looked for here ("vodex" in the program folder), not by its
    // Windows name alone.
    const platform::OutsideProgram viewer = platform::FindOutsideProgram(HelpViewerPath, ProgramFolderNative());
    PushErrorNumberText(kErrProgramNotFound,
                        viewer.lookedFor.empty() ? HelpViewerPath : platform::NativeToSuiteName(viewer.lookedFor));
    return;
  }
  StartInstance(HelpViewerCommandLine(helpFile, topic), workFolder, HelpViewerInstance);
}

void StartHelpViewer(std::string_view helpFile, std::string_view topic) {
  LaunchHelpViewer(helpFile, topic, ProgramDir);
}

void StartHelpViewerInDir(std::string_view helpFile, std::string_view topic, std::string_view folder) {
  LaunchHelpViewer(helpFile, topic, folder);
}

void ShowHelpFor(std::string_view helpFile, std::string_view topic) {
  StartHelpViewer(helpFile, topic);
  // A window's own loop shows no collected errors: a Help that did nothing would look
  // like one that was never pressed.
  if (HasPendingError()) ShowCollectedErrors();
}

void StartQdW(std::string_view folder, std::string_view workFolder, std::string_view arguments,
              std::string_view program) {
  QdWPath = std::string(folder) + "\\QdW.EXE";
  std::string programPart;
  std::string args(arguments);
  if (!program.empty()) {
    // A program beside the Kv program that starts it goes to QdW with its whole path, as
    // QdW works in a folder of its own.
    std::string found(program);
    if (!FindFileOnSearchPath(found, 0)) found = program;
    // The program is one word to QdW, a blank in its folder's name and all.
    programPart = " /PROG " + platform::QuoteCommandLineWord(found);
    if (args.empty()) args = ".";
  }
  LaunchQdW(args, programPart, workFolder);
}

void LaunchQdW(std::string_view arguments, std::string_view programPart, std::string_view workFolder) {
  if (!ProgramExists(QdWPath)) {
    PushErrorNumberText(kErrProgramNotFound, QdWPath);
    return;
  }
  StartInstance(QdWCommandLine(arguments, programPart), workFolder, QdWInstance);
}

}  // namespace kv
