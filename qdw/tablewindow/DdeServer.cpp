#include "qdw/tablewindow/DdeServer.h"

#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"
#include "qdw/commands/CommandMachine.h"

namespace qdw {

bool DdeModeActive = false;
uint8_t DdeExecMode = 0;
bool InsideDdeRequest = false;

namespace {

std::string itemText;
std::unique_ptr<platform::LinkServer> server;

std::string Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n' || s.back() == '\0'))
    s.remove_suffix(1);
  return std::string(s);
}

}  // namespace

DdeServerWindow& DdeWindow() {
  static DdeServerWindow w;
  return w;
}

const std::string& DdeItemText() { return itemText; }

void QdWDDEConvOpen() {
  DdeModeActive = true;
  DdeExecMode = 0;
  if (DdeWindow().setStatusText) DdeWindow().setStatusText("DDElink open");
}

void QdWDDEConvClose() {
  if (DdeWindow().setStatusText) DdeWindow().setStatusText("DDE link close");
  DdeModeActive = false;
  DdeExecMode = 0;
}

void ServeDdeCommand(const std::string& text) {
  DdeReply.clear();
  DdeReplyGiven = false;
  const std::string command = Trim(text);
  if (command.empty()) return;
  DdeServerWindow& w = DdeWindow();
  if (!w.tableShown || !w.tableShown() || !w.runTableCommand) {
    DdeReply = "BUSY";
    return;
  }
  const std::string saved = w.statusText ? w.statusText() : std::string();
  if (w.setStatusText) w.setStatusText("Service " + command);
  const uint8_t servingBefore = ServingDde;
  ServingDde = 1;
  bool ran = true;
  if (DdeExecMode == 0)
    ran = w.runTableCommand(command);
  else if (DdeExecMode == 1)
    ExecuteCommandLine(command);
  ServingDde = servingBefore;
  // A line that ran without error and answered nothing of its own says so, so that the
  // client tells it from a line that failed (whose answer is its error).
  if (!DdeReplyGiven && DdeReply.empty()) DdeReply = ran ? "OK" : "failed: " + command;
  if (w.setStatusText) w.setStatusText(saved);
}

void QdWDDEServerChange(const std::string& data, bool isText) {
  if (InsideDdeRequest) return;
  InsideDdeRequest = true;
  if (isText) {
    const size_t eol = data.find_first_of("\r\n");
    ServeDdeCommand(data.substr(0, eol));
    itemText = DdeReply;
  } else {
    itemText = "TEXT COMMAND EXPECTED";
  }
  InsideDdeRequest = false;
}

bool StartDdeServer() {
  server = std::make_unique<platform::LinkServer>();
  server->onOpen = QdWDDEConvOpen;
  server->onClose = [] {
    // DDE mode lasts while any conversation is open.
    if (server && server->Conversations() == 0) QdWDDEConvClose();
  };
  server->onPoke = [](const std::string& item, const std::string& data) {
    if (item != kDdeItem) return false;
    // A poke that arrives while a request runs (its command processes events) is
    // refused rather than run inside the other.
    if (InsideDdeRequest) return false;
    QdWDDEServerChange(data);
    return true;
  };
  server->onRequest = [](const std::string& item, std::string& value) {
    if (item != kDdeItem) return false;
    value = itemText.empty() ? itemText : itemText + "\r\n";  // the item's lines as text
    return true;
  };
  if (!server->Listen(platform::LocalLinkName(kDdeService), kDdeTopic)) {
    server.reset();
    return false;
  }
  return true;
}

void StopDdeServer() { server.reset(); }

std::string DdeLinkText() {
  std::string text = kDdeService;
  for (const char* part : {"|", kDdeTopic, "!", kDdeItem}) text += part;
  return text;
}

}  // namespace qdw
