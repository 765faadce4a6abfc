#include "qdw/foundation/system/ProcessRoutines.h"

#include <memory>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

bool LaunchWaitFlag = false;

namespace {

void PostStartFailure(int code, const std::string& reason) {
  ReportErrorText(ShortText(CaptionText(234) + " " + std::to_string(code) + " " + reason));
}

bool IsAddress(std::string_view s) {
  return s.find("://") != std::string_view::npos || s.rfind("mailto:", 0) == 0 || s.rfind("www.", 0) == 0;
}

struct HelpArgs {
  std::string viewerName;         // as the program names it
  std::vector<std::string> args;  // cp1251, or native for a start
};

// The viewer's options. `native`: for starting it on Linux, where it is given the files
// as the file system has them, never the upper-cased Windows names the program builds.
HelpArgs BuildHelpArgs(std::string_view helpFile, std::string_view topic, bool native = false) {
  const auto text = [native](std::string_view t) { return native ? platform::Cp1251ToUtf8(t) : std::string(t); };
  const auto file = [native](std::string_view f) { return native ? platform::ResolvePath(f) : std::string(f); };
  HelpArgs h;
  h.viewerName = InProgramFolder("Vodex.EXE");
  if (InterfaceLanguage == 1) h.args = {"/L", "2"};
  if (InterfaceLanguage == 2) h.args = {"/L", "1"};
  if (InterfaceLanguage == 3) h.args = {"/L", "3", file(InProgramFolder("QdWHelpTranslator.Lan"))};
  if (!helpFile.empty()) {
    h.args.push_back("/F");
    h.args.push_back(file(helpFile));
  }
  if (!topic.empty()) {
    h.args.push_back("/S");
    h.args.push_back(text(topic));
  }
  return h;
}

std::vector<std::string> NativeArgs(const std::vector<std::string>& args) {
  std::vector<std::string> r;
  for (const auto& a : args) r.push_back(platform::Cp1251ToUtf8(a));
  return r;
}

}  // namespace

void RunShellVerb(std::string_view verb, std::string_view file) {
  const std::string v = LowcaseCyrText(TrimBlanks(verb));
  const std::string name = TrimBlanks(file);
  std::string target = IsAddress(name) ? platform::Cp1251ToUtf8(name) : platform::ResolvePath(name);
  if (!IsAddress(name) && !IsFilePresent(name) && !IsFolderPresent(name)) {
    PostStartFailure(2, name + " - file not found");
    return;
  }
  std::string error;
  bool ok = false;
  if (v == "print") {
    ok = platform::PrintDocument(target, error);
  } else if (v == "open" || v == "explore") {
    if (v == "explore" && IsFilePresent(name)) {
      const size_t slash = target.rfind('/');
      if (slash != std::string::npos) target = slash == 0 ? "/" : target.substr(0, slash);
    }
    ok = Hooks().OpenWithDesktop ? Hooks().OpenWithDesktop(target, error) : platform::OpenDocument(target, error);
  } else {
    error = "unknown action " + v;
  }
  if (!ok) PostStartFailure(31, platform::Utf8ToCp1251(error));
}

void LaunchProcess(std::string_view commandLine) {
  const bool wait = LaunchWaitFlag;
  LaunchWaitFlag = false;
  std::vector<std::string> words = platform::SplitCommandLineWords(commandLine);
  // A program named by its path alone, a blank in a folder's name and no quotes: the whole
  // line names it.
  if (words.size() > 1 && IsFilePresent(TrimBlanks(commandLine))) words = {TrimBlanks(commandLine)};
  if (words.empty()) {
    PostStartFailure(2, "no program named");
    return;
  }
  const platform::OutsideProgram prog = platform::ResolveOutsideProgram(words[0], NativeProgramFolder());
  if (!prog.available) {
    PostStartFailure(2, prog.reason);
    return;
  }
  const std::vector<std::string> args = NativeArgs({words.begin() + 1, words.end()});
  std::string error;
  if (!wait) {
    platform::DetachedProcess started;
    if (!platform::StartDetachedProcess(prog.program, args, {}, started, error))
      PostStartFailure(2, platform::Utf8ToCp1251(error));
    return;
  }
  platform::ChildProcess child;
  if (!child.Start(prog.program, args, {}, error)) {
    PostStartFailure(2, platform::Utf8ToCp1251(error));
    return;
  }
  const bool wasEnabled = Hooks().IsMainWindowEnabled ? Hooks().IsMainWindowEnabled() : true;
  if (Hooks().SetMainWindowEnabled) Hooks().SetMainWindowEnabled(false);
  // The person's stop ends the wait at once; the program goes on on its own.
  while (!child.WaitFinished(20) && !(WaitStopped && WaitStopped())) ProcessWindowMessages();
  child.LetRun();
  if (Hooks().SetMainWindowEnabled) Hooks().SetMainWindowEnabled(wasEnabled);
}

std::string HelpViewerCommandLine(std::string_view helpFile, std::string_view topic) {
  const HelpArgs h = BuildHelpArgs(helpFile, topic);
  std::string line = h.viewerName;
  for (const auto& a : h.args) line += " " + a;
  return line;
}

namespace {

std::unique_ptr<platform::ChildProcess> gHelpViewer;

}  // namespace

void StartHelpViewerProcess(std::string_view helpFile, std::string_view topic, std::string_view folder) {
  const HelpArgs h = BuildHelpArgs(helpFile, topic);
  const platform::OutsideProgram viewer = platform::FindOutsideProgram("Vodex.EXE", NativeProgramFolder());
  if (!viewer.available) {
    if (viewer.present) PostStartFailure(2, viewer.reason);
    else ReportErrorWithText(1, h.viewerName);
    return;
  }
  EndHelpViewer();
  std::string dir = TrimBlanks(folder);
  if (dir.empty()) dir = WorkingFolder();
  // A relative help file is the viewer's, in the folder it runs in.
  std::string file = TrimBlanks(helpFile);
  const bool relative = !file.empty() && file[0] != '\\' && file[0] != '/' && (file.size() < 2 || file[1] != ':');
  if (relative) file = dir + "\\" + file;
  std::string error;
  auto started = std::make_unique<platform::ChildProcess>();
  if (!started->Start(viewer.program, BuildHelpArgs(file, topic, true).args, platform::ResolvePath(dir), error)) {
    PostStartFailure(2, platform::Utf8ToCp1251(error));
    return;
  }
  // A viewer that gives up (a file it cannot read, an option it does not know) says so
  // only by its exit code; it ends long after this call, so the table window says it.
  started->WhenFailed([shown = ShownFileName(file)](int code) {
    const std::string text = ShortText(TrimBlanks(ReadLanguageText(101, 439)) + " " + std::to_string(code) + ": " + shown);
    if (Hooks().ShowLateError) Hooks().ShowLateError(text);
    else ReportErrorText(text);
  });
  gHelpViewer = std::move(started);
}

namespace {

// The help text to show: as named, else the shipped one in the program folder (the
// working folder may be anywhere). Empty, with message 1 posted, when neither exists.
std::string FindHelpText(std::string_view helpFile) {
  std::string file = TrimBlanks(helpFile);
  if (file.empty()) file = LanguageFiles.mainHelp;
  if (!IsFilePresent(file) && IsFilePresent(InProgramFolder(file))) file = InProgramFolder(file);
  if (IsFilePresent(file)) return file;
  ReportErrorWithText(1, ShownFileName(file));
  return {};
}

void ShowHelp(std::string_view helpFile, std::string_view topic, const std::string& folder) {
  // An outside viewer put beside the program is used as before; without one the help
  // texts show in the program's own text window.
  if (platform::FindOutsideProgram("Vodex.EXE", NativeProgramFolder()).present) {
    StartHelpViewerProcess(helpFile, topic, folder);
    return;
  }
  const std::string file = FindHelpText(helpFile);
  if (!file.empty() && Hooks().ShowHelpText) Hooks().ShowHelpText(file, TrimBlanks(topic));
}

}  // namespace

void ShowHelpTopic(std::string_view helpFile, std::string_view topic) { ShowHelp(helpFile, topic, ProgramFolder()); }

void ShowHelpFileTopic(std::string_view helpFile, std::string_view topic, std::string_view folder) {
  ShowHelp(helpFile, topic, TrimBlanks(folder).empty() ? WorkingFolder() : std::string(folder));
}

bool IsHelpViewerRunning() { return gHelpViewer && gHelpViewer->Running(); }

void EndHelpViewer() {
  if (gHelpViewer) gHelpViewer->Kill();
  gHelpViewer.reset();
}

}  // namespace qdw
