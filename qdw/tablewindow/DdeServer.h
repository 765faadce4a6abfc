#pragma once
// The database manager's DDE server: a conversation under the service "QdW" and the
// topic "QdWDDEConv" whose item "QdWDDEServer" takes a poked command line and holds the
// answer. The window supplies what it takes to run a line (DdeServerWindow); without a
// window every request answers "BUSY".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {
class LinkServer;
}

namespace qdw {

constexpr const char* kDdeService = "QdW";
constexpr const char* kDdeTopic = "QdWDDEConv";
constexpr const char* kDdeItem = "QdWDDEServer";

extern bool DdeModeActive;     // a conversation is open: the window's own commands are refused
extern uint8_t DdeExecMode;    // 0 through the window's command run, 1 the dispatcher alone
extern bool InsideDdeRequest;  // also the re-entry guard of the change handler

// What the window gives the server.
struct DdeServerWindow {
  std::function<bool()> tableShown;                           // false while the grid is released
  std::function<bool(const std::string&)> runTableCommand;   // ExecuteTableCommand: its success
  std::function<std::string()> statusText;                    // status panel 2
  std::function<void(const std::string&)> setStatusText;
};
DdeServerWindow& DdeWindow();

// Runs one request; the answer is left in DdeReply.
void ServeDdeCommand(const std::string& command);

// The conversation's events.
void QdWDDEConvOpen();
void QdWDDEConvClose();
// A client poked `data` into the item: the item's lines become the answer.
void QdWDDEServerChange(const std::string& data, bool isText = true);
const std::string& DdeItemText();

// Serves the conversation on the local link named after the service; false when another
// running instance serves it already.
bool StartDdeServer();
void StopDdeServer();
// "QdW|QdWDDEConv!QdWDDEServer", what CopyDdeLinkHook puts on the clipboard.
std::string DdeLinkText();

}  // namespace qdw
