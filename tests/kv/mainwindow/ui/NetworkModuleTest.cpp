// Kv loads Qt Network only with its network module, beside the program: a program folder
// without the module still runs, and each network action says why it cannot be done.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <string>

#include "tests/support/ShippedKvFiles.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

TEST(NetworkModule, WithoutTheModuleAProgramsNetworkActionsFailWithTheReason) {
  testsupport::TempDir dir;
  testsupport::CopyShippedKvFiles(dir);
  std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir.file("kv"));
  ASSERT_FALSE(std::filesystem::exists(dir.file("libsuitenet.so")));
  dir.write("NONET.KVP",
            "MODULE NONET: TEXT;\r\nVAR R: TEXT;\r\nBEGIN\r\n"
            "  R := NET('ADMIN CONNECTADDRESS 127.0.0.1', 0, 0, 0);\r\n"
            "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n"
            "  SHOWMSG('chat', R);\r\n"
            "  GLOBAL(1, 'QDWCMD 6, 1+1');\r\n"
            "  RESULT 'done';\r\nEND.\r\n");
  QProcess kv;
  kv.setWorkingDirectory(QString::fromStdString(dir.path()));
  kv.start(QString::fromStdString(dir.file("kv")), {"/PROG", "NONET.KVP"});
  ASSERT_TRUE(kv.waitForFinished(60000));
  ASSERT_EQ(kv.exitStatus(), QProcess::NormalExit);
  const std::string err = kv.readAllStandardError().toStdString();
  // The login wait ends at once with the reason, and QdW is not started to be asked.
  const size_t chat = err.find("[chat]");
  EXPECT_NE(chat, std::string::npos) << err;
  EXPECT_NE(err.find("no network: the network module cannot be opened", chat), std::string::npos) << err;
  EXPECT_NE(err.find("could not establish connection (no network: the network module cannot be opened"),
            std::string::npos)
      << err;
}

}  // namespace
}  // namespace kvtest
