#pragma once
// The database manager's network server as a whole: created on first use and kept until
// the program ends; starts and stops listening, keeps its log, registers with directory
// servers, and answers the server command of the command language. Its window (in ui/)
// plugs in through ServerWindowHooks; without one it runs the same.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"
#include "qdw/network/protocol/LogFile.h"
#include "qdw/network/server/DirectoryRegistration.h"
#include "qdw/network/server/NetServerHost.h"
#include "qdw/network/server/ServerCore.h"
#include "qdw/network/server/ServerState.h"

namespace qdw {

// Filled by the server window's library when it is linked in.
struct ServerWindowHooks {
  ServerView* (*create)() = nullptr;  // makes the window; its view of the core
  void (*destroy)() = nullptr;
  void (*show)() = nullptr;
  void (*hide)() = nullptr;
  void (*update)() = nullptr;                           // UpdateServerForm
  void (*clearOutput)() = nullptr;                      // output window and lists
  void (*message)(const std::string& text) = nullptr;  // a message box
  // The directory registration's state: "n/lines+countdown/period" after the label's word.
  void (*directoryState)(const std::string& text) = nullptr;
};
ServerWindowHooks& ServerWindow();

class NetServer {
 public:
  NetServer();
  ~NetServer();

  ServerCore core;
  LogFileObj log;
  DirectoryRegistration directory;
  NetServerHost host{core};
  bool listening = false;
  bool stateSaved = false;  // by SaveServerStateAtExit, so the destroy saves no second time
  bool showWindow = ShowServerOnControl;
  std::string hostName;
  std::string ipText;

  // The directory socket (LightSocket).
  struct LightSocket;
  std::unique_ptr<LightSocket> light;
};

// Null until CreateServer.
NetServer* Server();
bool IsServerCreated();
bool IsServerListening();

void CreateServer();
void DestroyServer();
// The same for an exit that skips the normal close (the display gone, a plain exit): the
// state is saved and the connections and the log end, the window is left as it is.
void LeaveServerAtExit();
// Writes the state file when the settings ask for it at exit, once; false (error 26 on
// the stack) when it could not be written. The main window calls it while it can still
// show the error; DestroyServer does it otherwise.
bool SaveServerStateAtExit();
// Listen / Stop. StartListening is false when the server already listens or the port is
// taken (reported in a message box, or as the run error while a program runs).
bool StartListening();
void StopListening();
// True when the listening port is free on this machine.
bool ProbeServerPort();
// Closes and opens the log again with the current settings (after the settings dialog).
void ReopenServerLog();
void ShowServerWindow();
void HideServerWindow();
// The window's road into the core for its own sends and bans.
void SendServerText(std::string_view text);  // "send to all"

// The server command (SERVER), the server message (SRVMESSAGE) and the log viewer
// (VIEWSRVLOG) of the command language.
void ServerControl(const ExprValueList& args);
void ServerMessage(const ExprValueList& args);
void ShowServerLog(std::string_view table, std::string_view logName);
// The window's View Log File: the log into a new two-column table "SERVER_LOG_TABLE.BSF",
// which the table window then opens. Errors go to the error stack.
void ViewServerLogFile();

}  // namespace qdw
