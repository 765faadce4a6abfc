// The network module beside the programs: it loads on its own, its sockets carry bytes,
// and a program without it learns why instead of failing later.
#include <gtest/gtest.h>

#include <QLibrary>
#include <QTest>

#include <string>

#include "platform/net/NetSockets.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace {

using namespace platform::net;

bool WaitFor(const std::function<bool()>& done) { return testsupport::WaitFor(done); }

// Null can mean that the module did not load, that it lacks the entry point or that it refused the
// version. The caller owns the QLibrary so that it can still ask for the error text.
Network* ModuleBesideThePrograms(QLibrary& module) {
  module.setFileName(QString::fromStdString(testsupport::BinDir()) + "/suitenet");
  if (!module.load()) return nullptr;
  const auto entry = reinterpret_cast<SuiteNetworkProc>(module.resolve("SuiteNetwork"));
  return entry ? entry(kNetInterfaceVersion) : nullptr;
}

TEST(NetModule, TheModuleBesideTheProgramsCarriesBytesBothWays) {
  QLibrary module;
  Network* net = ModuleBesideThePrograms(module);
  ASSERT_TRUE(net) << module.errorString().toStdString();

  const std::unique_ptr<TcpListener> server = net->NewTcpListener();
  // Port 0 lets the system pick a free port, which the client then learns from Port().
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  std::unique_ptr<TcpSocket> accepted;
  std::string toClient, toServer;
  server->onNewConnection = [&] {
    accepted = server->NextPendingConnection();
    accepted->onReadyRead = [&] {
      // TCP may deliver the question in pieces, so they are gathered and the answer goes out once
      // the whole text is there.
      toServer += accepted->ReadAll();
      if (toServer == "question") accepted->Write(std::string("answer"));
    };
  };
  const std::unique_ptr<TcpSocket> client = net->NewTcpSocket();
  bool closed = false;
  // The handlers are in place before ConnectToHost, so no event can come before its handler.
  client->onConnected = [&] { client->Write(std::string("question")); };
  client->onReadyRead = [&] { toClient += client->ReadAll(); };
  client->onDisconnected = [&] { closed = true; };
  client->ConnectToHost("127.0.0.1", server->Port());
  ASSERT_TRUE(WaitFor([&] { return accepted != nullptr; }));
  EXPECT_TRUE(net->SameAddress(accepted->PeerAddress(), "127.0.0.1"));
  ASSERT_TRUE(WaitFor([&] { return toClient == "answer"; }));
  EXPECT_EQ(toServer, "question");
  // Deleting a socket closes it: the peer hears it.
  accepted.reset();
  ASSERT_TRUE(WaitFor([&] { return closed; }));
}

TEST(NetModule, AModuleOfAnotherBuildIsNotTaken) {
  QLibrary module(QString::fromStdString(testsupport::BinDir()) + "/suitenet");
  ASSERT_TRUE(module.load()) << module.errorString().toStdString();
  const auto entry = reinterpret_cast<SuiteNetworkProc>(module.resolve("SuiteNetwork"));
  ASSERT_TRUE(entry);
  // Loading and resolving succeed here; the entry point itself refuses the version, so a caller
  // must check the pointer it returns.
  EXPECT_EQ(entry(kNetInterfaceVersion + 1), nullptr);
}

TEST(NetModule, WithoutTheModuleTheNetworkSaysWhyAndIsFoundWhereItIs) {
  testsupport::TempDir empty;
  // The list holds nothing but an empty folder, so the search has to fail even though the module
  // exists beside the programs.
  SetNetModuleFolders({empty.path()});
  std::string error;
  EXPECT_EQ(OpenNetwork(&error), nullptr);
  EXPECT_NE(error.find("network module"), std::string::npos) << error;
  // A folder without the module is passed over for the next one, and the earlier failure does not
  // stick: the second OpenNetwork searches again.
  SetNetModuleFolders({empty.path(), testsupport::BinDir()});
  EXPECT_NE(OpenNetwork(), nullptr);
}

}  // namespace
