#include "kv/mainwindow/ui/CommunicatorLink.h"

#include "kv/communicator/KvUDP.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/communicator/ui/UDPForm.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/events/WindowActions.h"

namespace kv {
namespace {

std::string farActivity;

void SetFarActivity(const std::string& text) {
  farActivity = text;
  if (StatusPanelHook) StatusPanelHook();
}

// Errors of a far program become the text sent back to the peer, never a window here.
std::string RunFarProgram(const std::string& program, const std::string& argument) {
  if (ProgramClosing) return {};
  const uint8_t quiet = QuietErrors, delivering = DeliveringNetEvent;
  QuietErrors = 1;
  // What the handler does to scene objects raises no events of its own.
  DeliveringNetEvent = 1;
  LastErrorText.clear();
  CompileAndRunProgram(program, argument);
  DeliveringNetEvent = delivering;
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
  std::string error = LastErrorText;
  LastErrorText.clear();
  QuietErrors = quiet;
  return error;
}

void RunGlobalByName(const std::string& text) {
  const uint8_t quiet = QuietErrors;
  QuietErrors = 1;
  GlobalCommand c;
  c.kind = kGlobalCommandByName;
  c.text = text;
  ResolveGlobalCommand(c);
  ExecGlobalCommand(c);
  QuietErrors = quiet;
}

}  // namespace

const std::string& FarActivityText() { return farActivity; }

void InstallCommunicator() {
  WindowActions.communicator = [] { communicator::OpenClientWindow(true); };
  communicator::ChatClientView& v = communicator::ClientProgramHooks;
  v = {};
  v.findNetEventHandler = [](int32_t code) { return TrimText(EventCommandText(code)); };
  v.runProgram = RunFarProgram;
  v.farActivity = SetFarActivity;
  communicator::ClientFarHooks = [](communicator::FarRequestHost& far) {
    far.queueGlobal = [](const std::string& text) {
      GlobalCommand c;
      c.kind = kGlobalCommandByName;
      c.text = text;
      if (GlobalCommandQueue) PutGlobalCommand(*GlobalCommandQueue, c);
    };
    far.runGlobalNow = RunGlobalByName;
    far.globalNumber = [](std::string_view text) { return FindGlobalCommandWord(GetNthWord(text, 1)); };
    far.openDocument = [](const std::string& path) { OpenWithShell("open", path); };
  };
  communicator::InstallUdpWindow(communicator::Udp());
}

void CloseCommunicator() {
  communicator::CloseClientWindow();
  communicator::Udp().CloseUdp();
  communicator::Udp().receiveHook = nullptr;
  ClearPendingDatagrams();
  communicator::ClientProgramHooks = {};
  communicator::ClientFarHooks = nullptr;
  farActivity.clear();
}

}  // namespace kv
