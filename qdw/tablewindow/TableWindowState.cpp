#include "qdw/tablewindow/TableWindowState.h"

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

int32_t EditLockMode = 2;
std::string GridStatusText;
bool DisplayOptionsChanged = false;
std::string TableDelimiterText;
uint8_t PurgeRemoteQueue = 0;
int32_t StopState = 0;
bool LastCommandSucceeded = false;
bool RepaintedSinceCommand = false;
bool BringToFrontAfterCommand = false;
bool ReplayActive = false;

bool RequireEditUnlocked() {
  if (EditLockMode == 2) return true;
  ReportErrorNumber(86);
  return false;
}

std::vector<std::string> TakeErrors() {
  std::vector<std::string> errors;
  for (int i = 0; i < ErrorCount(); ++i) errors.push_back(ErrorTextAt(i));
  ClearErrorState();
  return errors;
}

void DispatchCommandLine(const std::string& line) {
  if (Hooks().ExecuteCommandHook) {
    Hooks().ExecuteCommandHook(line);
    return;
  }
  ReportErrorText("The command language is not available in this build: " + line);
}

}  // namespace qdw
