#include "qdw/foundation/system/ProcessRoutines.h"

#include <vector>

#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/process/Processes.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

bool LaunchWaitFlag = false;

namespace {

platform::DetachedProcess gHelpViewer;

void PostStartFailure(int code, const std::string& reason) {
  ReportErrorText(ShortText(CaptionText(234) + " " + std::to_string(code) + " " + reason));
}

bool IsAddress(std::string_view s) {
  return s.find("://") != std::string_view::npos || s.rfind("mailto:", 0) == 0 || s.rfind("www.", 0) == 0;
}

struct HelpArgs {
  std::string viewerName;         // as the program names it
  std::vector<std::string> args;  // cp1251
};

HelpArgs BuildHelpArgs(std::string_view helpFile, std::string_view topic) {
  HelpArgs h;
  h.viewerName = InProgramFolder("Vodex.EXE");
  if (InterfaceLanguage == 1) h.args = {"/L", "2"};
  if (InterfaceLanguage == 2) h.args = {"/L", "1"};
  if (InterfaceLanguage == 3) h.args = {"/L", "3", InProgramFolder("QdWHelpTranslator.Lan")};
  if (!helpFile.empty()) {
    h.args.push_back("/F");
    h.args.emplace_back(helpFile);
  }
  if (!topic.empty()) {
    h.args.push_back("/S");
    h.args.emplace_back(topic);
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
  const std::vector<std::string> words = platform::SplitCommandLineWords(commandLine);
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
  while (!child.WaitFinished(20)) ProcessWindowMessages();
  if (Hooks().SetMainWindowEnabled) Hooks().SetMainWindowEnabled(wasEnabled);
}

std::string HelpViewerCommandLine(std::string_view helpFile, std::string_view topic) {
  const HelpArgs h = BuildHelpArgs(helpFile, topic);
  std::string line = h.viewerName;
  for (const auto& a : h.args) line += " " + a;
  return line;
}

void StartHelpViewerProcess(std::string_view helpFile, std::string_view topic, std::string_view folder) {
  const HelpArgs h = BuildHelpArgs(helpFile, topic);
  const platform::OutsideProgram viewer = platform::FindOutsideProgram("Vodex.EXE", NativeProgramFolder());
  if (!viewer.available) {
    ReportErrorWithText(1, h.viewerName);
    return;
  }
  EndHelpViewer();
  const std::string dir = TrimBlanks(folder);
  const std::string workNative = platform::ResolvePath(dir.empty() ? WorkingFolder() : dir);
  std::string error;
  platform::DetachedProcess started;
  if (!platform::StartDetachedProcess(viewer.program, NativeArgs(h.args), workNative, started, error)) {
    PostStartFailure(2, platform::Utf8ToCp1251(error));
    return;
  }
  gHelpViewer = started;
}

namespace {

// Without the help viewer a help text still opens, in the desktop's own text viewer (at
// its start: that viewer knows no topics).
bool OpenHelpWithoutViewer(std::string_view helpFile) {
  if (platform::FindOutsideProgram("Vodex.EXE", NativeProgramFolder()).available) return false;
  std::string file = TrimBlanks(helpFile);
  if (file.empty()) return false;  // nothing to show but the viewer's own start page
  // The shipped texts live in the program folder, whatever the working folder is now.
  if (!IsFilePresent(file) && IsFilePresent(InProgramFolder(file))) file = InProgramFolder(file);
  if (!IsFilePresent(file)) {
    ReportErrorWithText(1, file);
    return true;
  }
  const std::string native = platform::ResolvePath(file);
  std::string error;
  const bool ok = Hooks().OpenWithDesktop ? Hooks().OpenWithDesktop(native, error) : platform::OpenDocument(native, error);
  // The file as the system names it, in the interface's words; the opener's own reason is
  // in English and says no more than that.
  if (!ok) ReportErrorWithText(31, platform::Utf8ToCp1251(native));
  return true;
}

}  // namespace

void ShowHelpTopic(std::string_view helpFile, std::string_view topic) {
  if (OpenHelpWithoutViewer(helpFile)) return;
  StartHelpViewerProcess(helpFile, topic, ProgramFolder());
}

void ShowHelpFileTopic(std::string_view helpFile, std::string_view topic, std::string_view folder) {
  if (OpenHelpWithoutViewer(helpFile)) return;
  StartHelpViewerProcess(helpFile, topic, TrimBlanks(folder).empty() ? WorkingFolder() : std::string(folder));
}

bool IsHelpViewerRunning() { return platform::IsDetachedProcessRunning(gHelpViewer); }

void EndHelpViewer() {
  platform::EndDetachedProcess(gHelpViewer);
  gHelpViewer = {};
}

}  // namespace qdw
