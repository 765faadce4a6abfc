#pragma once
// A small chat server on loopback for the client tests: it relays login, the user list,
// public and private lines, nick changes and the file transfer's messages in the formats
// the client reads, and keeps what each client sent.
#include <QTcpServer>
#include <QTcpSocket>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kv/communicator/ChatProtocol.h"

namespace kv::communicator::testing {

class TestChatServer {
 public:
  TestChatServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        clients_[s];
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { Read(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, [this, s] { Left(s); });
      }
    });
  }
  ~TestChatServer() {
    for (auto& [s, c] : clients_) s->disconnect();
  }
  quint16 Port() const { return server_.serverPort(); }

  // Everything received, as "<code>|<payload>".
  std::vector<std::string> received;

  void SendTo(const std::string& nick, int32_t code, const std::string& payload) {
    if (QTcpSocket* s = Find(nick)) Write(s, code, payload);
  }
  void DropAll() {
    for (auto& [s, c] : clients_) s->disconnectFromHost();
  }
  int Count() const { return static_cast<int>(clients_.size()); }

 private:
  struct Client {
    std::string nick;
    FrameReader reader;
  };

  QTcpSocket* Find(const std::string& nick) {
    for (auto& [s, c] : clients_)
      if (c.nick == nick) return s;
    return nullptr;
  }
  static void Write(QTcpSocket* s, int32_t code, const std::string& payload) {
    const std::string f = FrameMessage(code, payload);
    s->write(f.data(), static_cast<qint64>(f.size()));
  }
  void ToAll(int32_t code, const std::string& payload) {
    for (auto& [s, c] : clients_)
      if (!c.nick.empty()) Write(s, code, payload);
  }

  void Read(QTcpSocket* s) {
    Client& me = clients_[s];
    const QByteArray b = s->readAll();
    for (const ChatFrame& f : me.reader.Feed(std::string_view(b.constData(), static_cast<size_t>(b.size())))) {
      received.push_back(std::to_string(f.code) + "|" + f.payload);
      Handle(s, me, f);
    }
  }

  void Handle(QTcpSocket* s, Client& me, const ChatFrame& f) {
    switch (f.code) {
      case 1: {
        if (Find(f.payload)) {
          Write(s, 2, "nick taken");
          return;
        }
        std::string list;
        for (auto& [o, c] : clients_)
          if (!c.nick.empty()) Write(o, 4, f.payload + " 127.0.0.1");
        me.nick = f.payload;
        for (auto& [o, c] : clients_)
          if (!c.nick.empty()) list += (list.empty() ? "" : " ") + c.nick + " 127.0.0.1";
        Write(s, 3, "welcome " + me.nick);
        Write(s, 1, list);
        return;
      }
      case 3:
        ToAll(6, me.nick + ":" + f.payload);
        return;
      case 4: {
        const std::string old = me.nick;
        me.nick = f.payload;
        ToAll(7, old + ":" + f.payload);
        return;
      }
      case 5:
      case 9: {
        const TextSplit to = SplitTextAtChar(f.payload, ':');
        QTcpSocket* peer = Find(to.head);
        if (!peer) {
          Write(s, 2, "no such user " + to.head);
          return;
        }
        const int32_t in = f.code == 5 ? 8 : 9;
        Write(peer, in, "from " + me.nick + ":" + to.tail);
        if (f.code == 5) Write(s, in, "to " + to.head + ":" + to.tail);
        return;
      }
      case 6:
      case 11:
      case 13:
      case 14:
      case 15:
      case 16:
      case 19:
      case 20:
      case 21:
      case 22: {
        // The file transfer's messages and the far requests, relayed to the named peer
        // under their incoming codes.
        const std::map<int32_t, int32_t> in = {{6, 10},  {11, 13}, {13, 15}, {14, 16}, {15, 17},
                                               {16, 18}, {19, 21}, {20, 22}, {21, 23}, {22, 24}};
        const TextSplit to = SplitTextAtChar(f.payload, ':');
        if (QTcpSocket* peer = Find(to.head)) Write(peer, in.at(f.code), "from " + me.nick + ":" + to.tail);
        return;
      }
      default:
        return;
    }
  }

  void Left(QTcpSocket* s) {
    const std::string nick = clients_[s].nick;
    clients_.erase(s);
    s->deleteLater();
    if (!nick.empty()) ToAll(5, nick);
  }

  QTcpServer server_;
  std::map<QTcpSocket*, Client> clients_;
};


// A peer the test plays by hand on the chat server: it logs in (as "bob" unless named)
// and then says and does what the test tells it.
class HandPeer {
 public:
  explicit HandPeer(quint16 chatPort, const std::string& nick = "bob") {
    chat_.connectToHost(QHostAddress::LocalHost, chatPort);
    QObject::connect(&chat_, &QTcpSocket::readyRead, &chat_, [this] {
      const QByteArray b = chat_.readAll();
      for (const ChatFrame& f : reader_.Feed(std::string_view(b.constData(), static_cast<size_t>(b.size()))))
        heard.push_back(f);
    });
    chat_.waitForConnected(60000);  // a minute, as every wait that must end (QtWait.h)
    Say(1, nick);
  }
  void Say(int32_t code, const std::string& payload) {
    const std::string f = FrameMessage(code, payload);
    chat_.write(f.data(), static_cast<qint64>(f.size()));
    chat_.flush();
  }
  // The payload of the first frame of `code` heard since the list was cleared; empty when none.
  std::string Heard(int32_t code) const {
    for (const ChatFrame& f : heard)
      if (f.code == code) return f.payload;
    return {};
  }
  std::vector<ChatFrame> heard;

 private:
  QTcpSocket chat_;
  FrameReader reader_;
};

}  // namespace kv::communicator::testing
