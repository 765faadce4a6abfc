/*
 * Stores the values that the table window and the command machine share, brings up the error list
 * only when an error waits, and hands a command line to the installed hook or refuses it.
 */
#include "qdw/tablewindow/TableWindowState.h"

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/system/MachineHooks.h"

namespace qdw {

std::string GridStatusText;
bool DisplayOptionsChanged = false;
std::string TableDelimiterText;
uint8_t PurgeRemoteQueue = 0;
bool LastCommandSucceeded = false;
bool RepaintedSinceCommand = false;
bool BringToFrontAfterCommand = false;

void ShowPendingErrors() {
  // Nothing pending: no empty "Errors found" window.
  if (ErrorStack && IsErrorPending()) ShowErrorList(*ErrorStack);
}

void DispatchCommandLine(const std::string& line) {
  if (Hooks().ExecuteCommandHook) {
    // The hook takes the whole line; returning here keeps a handled line from also being refused.
    Hooks().ExecuteCommandHook(line);
    return;
  }
  ReportErrorText(LanguageSays("The command language is not available in this build: ", "Командният език не е наличен в тази версия: ") + line);
}

}  // namespace qdw
