#pragma once
// The database manager's network client without its window: one connection to a network
// server, the nick and its registration, the outgoing queue with the server's echo, the
// user list, the handling of every received line, far requests handed to the table window
// (through NetRequestHook, never run here), the replies of far peers, the private
// conversations and the access list. The window (ui/NetClientForm) watches it through
// ClientView; without one the client runs the same.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/network/client/ClientSettings.h"
#include "qdw/network/client/PrivateChats.h"
#include "qdw/network/protocol/NetConnection.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetLineFramer.h"
#include "qdw/network/transfer/TransferControl.h"

namespace qdw {

constexpr double kEchoTimeout = 0.0005;  // echo and registration, 43.2 s

constexpr int kInQueueSize = 100;
constexpr int kOutQueueSize = 200;
constexpr size_t kUserNickWidth = 15;

// What the client window shows; the client runs the same without one.
class ClientView {
 public:
  virtual ~ClientView() = default;
  virtual void ShowLine(const std::string& /*from*/, const std::string& /*text*/, uint32_t /*colour*/) {}
  virtual void ClearChat() {}
  virtual void UsersChanged() {}
  virtual void Refresh() {}  // buttons, labels and caption after a state change
  virtual void Indicator(uint32_t /*colour*/) {}
  // The client window or the application is active.
  virtual bool IsActive() const { return true; }
  virtual void Beep() {}
  virtual void SetAlertTitle(const std::string& /*title*/) {}  // empty: the normal title
  // A normal file offer waits for the user (Accept or Refuse of the client's transfer);
  // false when nobody can answer it, and it is refused at once.
  virtual bool FileOffered() { return false; }
  virtual void TransferChanged() {}  // state or end of a file transfer
  virtual void TransferProgress() {}  // its bytes so far (transfer.DoneBytes)
};

class NetClient {
 public:
  NetClient();
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  ClientView* view = nullptr;
  ChatList chats;

  bool ClientConnected = false;
  bool ClientRegistered = false;
  bool RegisterSent = false;
  bool FirstWelcome = true;
  std::string CurrentNick;
  std::string SuggestedNick;
  double LastReceiveTime = 0, LastPingTime = 0;
  bool EchoFree = false;
  std::string EchoWord, EchoText;
  bool Unseen = false, BeepPending = false;
  std::string LastSender;
  int32_t TickCount = 0;
  int32_t LastSocketError = 0;
  int32_t ReplyState = 0;
  std::string ReplyText;
  bool ReplyDone = false, WaitFileReply = false;
  bool InRead = false;
  TransferControl transfer;
  int32_t FilesReceived = 0;  // completed receives, for the program's wait
  // The peer a program asked for a file (GETFILE), and why that file will not come when a
  // refusal or a failure said so, here or there: the program's wait ends with it.
  std::string AwaitedFileFrom, FileRefusal;
  // Why the server closed this session (its ERROR_CON), said here; empty when it did not.
  std::string ServerRefusal;

  // Start and Stop of the window (and of the program interface). Start is false when the
  // connection could not even be begun.
  bool Start();
  void Stop();
  // Send button: a message to all, waiting for its echo.
  void SendInput(const std::string& text);
  // The 133 ms tick: registration, queue, indicator and title blinking.
  void Tick();
  bool SocketActive() const;
  // The connection's port on this side and the peer's, for tests.
  std::string PeerAddress() const;

  // Connection events; the socket layer calls these, tests and fuzzers may too.
  void AttachConnection(NetConnection* c);  // replaces the socket (tests, fuzzers)
  void Connected();
  void Disconnected();
  void SocketError(int code);
  void Received(std::string_view bytes);

  // Sending.
  void QueueClientLine(const std::string& line);
  void FlushClientQueue();
  size_t QueuedLines() const { return out_.size(); }
  size_t ReceivedLinesWaiting() const { return in_.size(); }
  bool SendToAllAndWait(const std::string& text);
  bool WaitForEcho(const std::string& text);
  void SendDisconnect(const std::string& text);
  void SendUserReply(const std::string& target, const std::string& text);
  // Offers a file through the transfer (mode kNormalSend, kAutoSend or kFastSend); false
  // when a transfer runs or the file cannot be read.
  bool OfferFile(const std::string& target, const std::string& address, const std::string& path, int32_t mode);
  // The user takes the waiting offer; false when it cannot be taken, its sender gone
  // from the server among the reasons (the transfer then says why it ended).
  bool AcceptOffer();
  // word own:target:text; opens the target's chat (locked for LOCK).
  void SendToUserLine(int word, const std::string& target, const std::string& text);
  // A chat window's send: the typed text to the partner, waiting for the server's echo.
  bool SendPrivateText(PrivateChat& chat, const std::string& typed);
  // A program's private text: text + "#" + number, window code 1 shows, 2 hides.
  bool SendPrivateFromProgram(const std::string& nick, const std::string& text, int32_t number, int code);

  // A program's far command takes only its own answer: the first reply of the peer it went
  // to (of any peer for an empty name) after the server passed the command on, so a reply
  // that was on its way before (a reaction program's, say) is not taken for it. Arm before
  // sending the command, end after its wait.
  void AwaitFarReply(const std::string& peer);
  void EndFarReply();

  // The chat display and the user list.
  void ShowChatLine(const std::string& from, const std::string& text, uint32_t colour);
  const std::vector<std::string>& Users() const { return users_; }
  void AddUser(const std::string& nick, const std::string& address);
  void RemoveUser(const std::string& nick);
  void RenameUser(const std::string& oldNick, const std::string& newNick);
  int FindUser(const std::string& nick, std::string& address) const;
  // The nick is on the server's user list, compared as the server compares nicks.
  bool IsOnServer(const std::string& nick) const;
  void ReportSocketError(int kind);
  uint32_t Colour(int role) const;

  // Waits with events handled until `done` or `limit` days passed on the platform clock;
  // false on the time limit.
  static bool WaitWhile(const std::function<bool()>& keepWaiting, double limit);

 private:
  struct Socket;
  void Dispatch(const std::string& line);
  void Welcome(const std::string& line, const std::string& rest, std::string& sender);
  void Message(const std::string& rest, std::string& sender, std::string& eventText);
  void Private(const std::string& rest, std::string& sender, std::string& eventText);
  bool DispatchRequestText(const std::string& sender, const std::string& text, bool& display);
  void Addressed(int word, const std::string& rest, std::string& sender, std::string& eventText);
  void FlushClientErrors();
  void SendRaw(const std::string& line);
  void FileLine(int word, const std::string& rest, std::string& sender);
  void ServeFileRequest(const std::string& sender, const std::string& name);
  bool fileReceiving_ = false;  // the transfer running or last run is a receive
  // A far command's answer: armed, sent (its echo awaited), open for the answer, answered.
  enum class FarReply { kNone, kArmed, kSent, kOpen, kAnswered };
  FarReply far_ = FarReply::kNone;
  std::string farPeer_;
  void FarLineQueued();
  void EchoArrived();

  std::unique_ptr<Socket> socket_;
  bool session_ = false;  // from Start to the handled disconnection
  NetConnection* conn_ = nullptr;
  NetLineFramer framer_;
  std::deque<std::string> in_, out_;
  std::vector<std::string> users_;
};

// Leaves a request text for the table window's idle handler (a table or face notice that
// came as a line of its own); set by the table window.
extern void (*LeaveNetInstanceText)(const std::string& text);

// Null until CreateNetClient.
NetClient* Client();
bool IsClientCreated();
// Filled by the client window's library: makes the window (its view of the client).
struct ClientWindowHooks {
  ClientView* (*create)(NetClient& client) = nullptr;
  void (*destroy)() = nullptr;
  void (*show)() = nullptr;
  void (*hide)() = nullptr;
};
ClientWindowHooks& ClientWindow();

void CreateNetClient();
// Saves the state when ClientAutoSave is on, then frees everything.
void DestroyNetClient();
// The same for an exit that skips the normal close (the display gone, a plain exit): the
// state is saved and the connections end, the windows are left as they are.
void LeaveNetClientAtExit();
void ShowNetClient();
// While connected, the visible chat windows stay above the main window (it calls this
// when it paints).
void BringChatWindowsToFront();
void HideNetClient();

}  // namespace qdw
