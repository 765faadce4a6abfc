#pragma once
// The working core of the network server, without sockets or windows: the table of
// registered clients, the lines received from each connection and their handling by
// network word, the relays, the ping watch and the removal of clients. The socket layer
// (NetServerHost) feeds it connection events; the window watches it through ServerView.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qdw/network/protocol/LogFile.h"
#include "qdw/network/protocol/NetConnection.h"
#include "qdw/network/protocol/NetLineFramer.h"

namespace qdw {

// Why a client left when its connection closed, as USER_EXITS tells the others.
std::string ClosedConnectionReason();

struct NetLine;

// What the server window shows; the core runs the same without one.
class ServerView {
 public:
  virtual ~ServerView() = default;
  // One line of the output window in a colour of the server colour set.
  virtual void Show(const std::string& /*sender*/, const std::string& /*text*/, int /*colourRole*/) {}
  virtual void UsersChanged() {}       // user list and count
  virtual void TimesChanged() {}       // connected times
  virtual void Indicator(uint32_t /*colour*/) {}  // 0 toggles between the two indicator colours
  virtual void StateChanged() {}       // buttons, labels and caption
};

// The socket layer's road for one line to many connections (it keeps a single copy).
class BroadcastSink {
 public:
  virtual ~BroadcastSink() = default;
  virtual void SendToMany(std::string_view line, NetConnection* const* targets, size_t n) = 0;
};

enum ClientState : int32_t {
  kClientHeard = 0,
  kClientNew = 1,  // registered, nothing received since
  kClientPinged = 3,
  kClientClosed = 4,
  kClientSilent = 5,
};

struct ClientRecord {
  std::string nick;
  std::string address;
  int32_t port = 0;
  double connectTime = 0;
  double lastHeard = 0;
  double pingSent = 0;
  double roundTrip = 0;
  int32_t state = kClientNew;
  NetConnection* connection = nullptr;
};

constexpr int kMaxClients = 100;

// Texts the core shows, read once from the message table (and again on a language change).
struct ServerTexts {
  std::string users, to, toAll, connected;  // messages 105, 108, 110, 111
  void Load();
};

class ServerCore {
 public:
  ServerCore();
  ~ServerCore();

  // Set by the owner: the log (written when active), the server's host name (welcome
  // line), the welcome text, whether pings are shown.
  LogFileObj* log = nullptr;
  std::string hostName;
  std::string welcomeText;
  bool showPings = false;
  ServerView* view = nullptr;
  BroadcastSink* sink = nullptr;
  ServerTexts texts;

  // Connection events.
  void Accepted(NetConnection* c);
  void Received(NetConnection* c, std::string_view bytes);
  void Disconnected(NetConnection* c);
  void ConnectionError(NetConnection* c, int code);
  // The socket layer is about to cut off a client that lets its lines pile up unread.
  void CutOff(NetConnection* c);
  // The one-second timer: pings, silent and unregistered connections, connected times.
  void Tick();

  // The client table; records are numbered from 1 in registration order.
  int32_t Count() const { return static_cast<int32_t>(clients_.size()); }
  const ClientRecord& Client(int32_t i) const { return clients_[static_cast<size_t>(i - 1)]; }
  void ResetClientTable();
  void SetPingChecks(bool on) { pingChecks_ = on; }
  bool PingChecks() const { return pingChecks_; }
  int32_t FindClientByNick(std::string_view nick) const;
  int32_t FindClientByConnection(const NetConnection* c) const;
  bool RenameClient(int32_t i, std::string_view text);
  std::string FreeNickSuggestion(std::string_view nick) const;

  // Senders; all-client sends go from the last record to the first.
  void SendToAll(std::string_view text, int32_t except, bool show);
  void SendPrivate(std::string_view sender, std::string_view target, std::string_view body);
  void SendKeyed(int word, std::string_view sender, std::string_view target, std::string_view body);
  void ForwardFileOffer(int word, std::string_view sender, std::string_view target, std::string_view body);
  void SendToTarget(int word, std::string_view sender, std::string_view target, std::string_view body);

  void RemoveClient(int32_t i, std::string_view reason, bool close);
  void CloseClient(int32_t i);
  void RemoveAllClients(std::string_view reason);
  // Closes every connection, registered or not (stopping the server).
  void CloseAllConnections();
  int32_t ConnectionCount() const { return static_cast<int32_t>(conns_.size()); }

  void Log(std::string_view text);
  int64_t TickCount() const { return ticks_; }

 private:
  struct ConnState {
    NetLineFramer framer;
    double acceptedAt = 0;
  };

  void Dispatch(NetConnection* c, const NetLine& l);
  void Register(NetConnection* c, const std::string& rest);
  void Show(const std::string& sender, const std::string& text, int role);
  void CheckClientPing(int32_t i, double now);
  void PingSweep();
  void DropUnregistered(double now);

  std::vector<ClientRecord> clients_;
  std::unordered_map<NetConnection*, ConnState> conns_;
  bool pingChecks_ = true;
  bool reading_ = false;
  int64_t ticks_ = 0;
};

}  // namespace qdw
