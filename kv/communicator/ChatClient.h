#pragma once
// The chat client without its window: the connection to the chat server, the user list,
// the handlers of what the server sends, and events for the user's programs. The window
// (ui/ChatClientWindow) shows what the view callbacks report.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/communicator/AccessList.h"
#include "kv/communicator/ChatProtocol.h"
#include "kv/communicator/ClientSettings.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/NetWait.h"
#include "platform/net/NetSockets.h"

namespace kv::communicator {

struct UserEntry {
  std::string nick;     // at most 20
  std::string address;  // at most 20
  bool mark = false;
};
constexpr size_t kMaxUsers = 100;

constexpr int32_t kDisconnectedEvent = 10001;

// What the client asks of its window and of the program runner; every member may be empty.
struct ChatClientView {
  std::function<void(const std::string& name, const std::string& text, int colour)> chatLine;
  // Shows the private window of nick and writes the line there.
  std::function<void(const std::string& nick, const std::string& name, const std::string& text, int colour)>
      privateLine;
  std::function<void()> usersChanged;
  std::function<void()> stateChanged;  // active flag, state text, caption, input line
  std::function<void(const std::string& oldNick, const std::string& newNick)> nickChanged;
  std::function<void(const std::string& nick)> userRemoved;  // its private window goes
  // The handler program registered for an event code ("" when none).
  std::function<std::string(int32_t code)> findNetEventHandler;
  // Runs a handler program with its argument text; returns the last-error text.
  std::function<std::string(const std::string& handler, const std::string& argumentText)> runProgram;
  std::function<void(const std::string& text)> farActivity;
};

// "<code>,'<nick>:<text>'": the handler's argument, a text literal of the program language
// whose apostrophes are doubled, so peer text stays text.
std::string NetEventArgument(int32_t code, std::string_view nick, std::string_view text);

class ChatClient {
 public:
  ChatClient(ClientSettings& settings, ChatClientView view);
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  void Start();
  void Stop();
  bool Active() const { return active_; }
  bool LoggedIn() const { return loggedIn_; }
  bool Connected() const { return connected_; }
  const std::string& StateText() const { return stateText_; }
  // Says the state again in the configuration's language, after it changed.
  void SayStateAgain();
  const std::string& Caption() const { return caption_; }
  const std::string& LastServerMessage() const { return lastServerMessage_; }
  void ClearLastServerMessage() { lastServerMessage_.clear(); }
  // Far open and get-file serve only this folder (empty: nothing).
  void SetShareFolder(std::string folder) { shareFolder_ = std::move(folder); }
  FarRequestHost& FarHost() { return far_; }
  FileTransfer& Transfer() { return *transfer_; }
  ClientSettings& Settings() { return settings_; }
  const std::string& SettingsFile() const { return settingsFile_; }
  void SetSettingsFile(std::string file) { settingsFile_ = std::move(file); }
  void WriteLine(const std::string& name, const std::string& text, int colour) { Line(name, text, colour); }

  // Both let the event loop run until the own nick (or nick) is in the user list, the
  // milliseconds pass, or the person stops the waiting program (`stop`, as WaitForNet);
  // WaitForRegister also ends on the server's refusal and returns it.
  std::string WaitForRegister(int32_t timeoutMs, const std::function<bool()>& stop = {});
  std::string WaitForUser(std::string_view nick, int32_t timeoutMs, const std::function<bool()>& stop = {});

  // What a peer refused, or was refused here, latest last: a wait for that peer's file
  // ends at once on it.
  struct Refusal {
    int64_t count = 0;
    std::string nick;
  };
  const Refusal& LastRefusal() const { return refusal_; }
  void NoteRefusal(std::string_view nick) {
    ++refusal_.count;
    refusal_.nick = nick;
  }

  void Send(OutCode code, std::string_view payload);
  void DispatchMessage(int32_t code, const std::string& payload);
  void DeliverNetEvent(int32_t code, std::string_view nick, std::string_view text);

  const std::vector<UserEntry>& Users() const { return users_; }
  int FindUser(std::string_view nick) const;  // 1-based, 0 when absent
  bool AddUser(std::string_view nick, std::string_view address);
  void RemoveUser(int index);
  void ClearUsers();
  // "<nick padded to 13><address>", one per user.
  std::vector<std::string> UserLines() const;

 private:
  NetWaitEnd WaitUntil(const std::function<bool()>& done, int32_t timeoutMs, const std::function<bool()>& stop);
  template <class F>
  void Guard(F&& handle);
  void OnConnected();
  void OnDisconnected();
  void OnError(int error);
  void OnRead();
  void EndConnection(bool deliverEvent);
  void Line(const std::string& name, const std::string& text, int colour);
  void UsersChanged();
  void StateChanged();
  void RunNetEventHandler(std::string_view nick, const std::string& handler, std::string_view text, int32_t code);
  void Handle(int32_t code, const std::string& payload);
  void UserListMessage(int32_t code, const std::string& payload);
  void PeerMessage(int32_t code, const std::string& payload);

  ClientSettings& settings_;
  ChatClientView view_;
  FarRequestHost far_;
  std::unique_ptr<FileTransfer> transfer_;
  std::unique_ptr<platform::net::TcpSocket> socket_;
  FrameReader reader_;
  std::vector<UserEntry> users_;
  bool active_ = false;
  bool loggedIn_ = false;
  bool connected_ = false;
  // False once the client is gone: a handler may close the window, and the client with
  // it, while the client's own code is still below it on the stack.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Refusal refusal_;
  std::string settingsFile_{kClientSettingsFile};
  std::string stateText_, caption_, lastServerMessage_, awaitedNick_, shareFolder_;
};

}  // namespace kv::communicator
