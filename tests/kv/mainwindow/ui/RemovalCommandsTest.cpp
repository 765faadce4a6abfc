// What the commands that delete do with what is not there and with the wrong kind of
// thing, in both programs, as a user's program meets them: each follows its own rule on
// what is missing, and a folder given to a command that deletes files, or a file given to
// one that removes folders, is refused with its reason, in the configuration's language.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "platform/Cp1251.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

class RemovalCommands : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    for (const char* program : {"kv", "qdw"}) fs::copy_file(testsupport::BinDir() + "/" + program, dir_.file(program));
    // QdW's own files beside it, as it ships.
    for (const auto& e : fs::directory_iterator(testsupport::BinDir())) {
      const std::string name = e.path().filename().string();
      if (e.is_regular_file() && (name.starts_with("QdW") || name.starts_with("qdw")) && !fs::exists(dir_.file(name)))
        fs::copy_file(e.path(), dir_.file(name));
    }
  }

  // Everything a row may look at, made anew.
  void MakeThings() {
    for (const char* name : {"F.TXT", "W.TXT", "DIR", "EMPTY", "B.BSF", "B.FMT", "ONLY.BSF", "DIRB.BSF", "DIRB.FMT"})
      fs::remove_all(dir_.file(name));
    dir_.write("F.TXT", "f");
    dir_.write("W.TXT", "w");
    dir_.write("DIR/IN.TXT", "in");
    fs::create_directory(dir_.file("EMPTY"));
    dir_.write("B.BSF", "row       \r\n");
    dir_.write("B.FMT", "10\r\n");
    dir_.write("ONLY.BSF", "row       \r\n");
    fs::create_directory(dir_.file("DIRB.BSF"));
    dir_.write("DIRB.FMT", "10\r\n");
  }

  // A Kv program of the one statement, run without a screen: its standard error, and
  // whether it failed (exit code 2) or ran to its end.
  std::string RunKv(const std::string& statement, const std::string& config, bool& failed) {
    dir_.write("RM.KVP", "MODULE RM: TEXT;\r\nBEGIN\r\n  " + platform::Utf8ToCp1251(statement) +
                             "\r\n  RESULT 'done';\r\nEND.\r\n");
    const HeadlessEnd e = RunHeadlessKv(dir_, "RM.KVP", {}, {}, config);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_TRUE(e.code == 0 || e.code == 2) << e.code << e.err;
    failed = e.code != 0;
    return e.err;
  }

  // A QdW program of the lines, run without a screen, as RunKv.
  std::string RunQdW(const std::string& lines, bool& failed) {
    dir_.write("RM.PRG", platform::Utf8ToCp1251(lines));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir_.path()));
    p.start(QString::fromStdString(dir_.file("qdw")), {"/PROG", "RM.PRG"});
    const HeadlessEnd e = WaitHeadless(p, lines);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    failed = e.code != 0;
    return e.err;
  }
};

TEST_F(RemovalCommands, WhatIsNotThereFollowsEachCommandsRuleAndTheWrongKindIsRefusedWithItsReason) {
  const struct {
    bool kv;
    std::string command;  // a Kv statement, or QdW lines
    std::string said;     // empty: the program runs to its end
    const char* gone;     // what is no longer there afterwards
    const char* stays;    // what is still there afterwards
  } rows[] = {
      // Kv: a file or a base that is not there is gone already; a folder is said.
      {true, "DELETEFILE('NONE.TXT');", "", "NONE.TXT", "F.TXT"},
      {true, "DELETEFILE('F.TXT');", "", "F.TXT", "W.TXT"},
      {true, "DELETEFILE('DIR');", "Cannot delete file DIR (Is a directory)", "", "DIR/IN.TXT"},
      {true, "DELETEBASE('NONE');", "", "NONE.BSF", "B.BSF"},
      {true, "DELETEBASE('ONLY');", "", "ONLY.FMT", "ONLY.BSF"},
      {true, "DELETEBASE('B');", "", "B.BSF", "W.TXT"},
      {true, "DELETEBASE('DIRB');", "Cannot delete file DIRB.BSF (Is a directory)", "", "DIRB.FMT"},
      {true, "REMOVEDIR('NONE');", "Folder not found NONE", "NONE", "EMPTY"},
      {true, "REMOVEDIR('W.TXT');", "Cannot remove folder W.TXT (Not a directory)", "", "W.TXT"},
      {true, "REMOVEDIR('EMPTY');", "", "EMPTY", "DIR"},
      // QdW: a file, a table or a folder that is not there is gone already, a tree is not.
      {false, "DELFILE NONE.TXT\r\n", "", "NONE.TXT", "F.TXT"},
      {false, "DELFILE F.TXT\r\n", "", "F.TXT", "W.TXT"},
      {false, "DELFILE DIR\r\n", "Cannot delete the file: DIR (Is a directory)", "", "DIR/IN.TXT"},
      {false, "DELTABLE NONE\r\n", "", "NONE.BSF", "B.BSF"},
      {false, "DELTABLE B\r\n", "", "B.FMT", "W.TXT"},
      {false, "DELTABLE DIRB\r\n", "Cannot delete the file: DIRB.BSF (Is a directory)", "", "DIRB.FMT"},
      {false, "RMDIR NONE\r\n", "", "NONE", "EMPTY"},
      {false, "RMDIR W.TXT\r\n", "Cannot remove the folder: W.TXT (Not a directory)", "", "W.TXT"},
      {false, "RMDIR EMPTY\r\n", "", "EMPTY", "DIR"},
      {false, "DELTREE NONE\r\n", "File not found: NONE", "NONE", "DIR"},
      {false, "DELTREE W.TXT\r\n", "Cannot remove the folder: W.TXT (Not a directory)", "", "W.TXT"},
      {false, "DELTREE DIR\r\n", "", "DIR", "W.TXT"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    MakeThings();
    bool failed = false;
    const std::string said = r.kv ? RunKv(r.command, "", failed) : RunQdW(r.command, failed);
    EXPECT_EQ(failed, !r.said.empty()) << said;
    if (!r.said.empty()) EXPECT_NE(said.find(r.said), std::string::npos) << said;
    if (*r.gone) EXPECT_FALSE(fs::exists(dir_.file(r.gone)));
    EXPECT_TRUE(fs::exists(dir_.file(r.stays)));
  }
}

// The reasons are said in Bulgarian as well.
TEST_F(RemovalCommands, TheWrongKindIsRefusedInBulgarian) {
  MakeThings();
  bool failed = false;
  std::string said = RunKv("REMOVEDIR('W.TXT');", "KvDefaultBG.cfg", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("Папката не може да се премахне W.TXT (Не е папка)"), std::string::npos) << said;
  said = RunKv("DELETEFILE('DIR');", "KvDefaultBG.cfg", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("Файлът не може да се изтрие DIR (Това е папка)"), std::string::npos) << said;
  said = RunKv("REMOVEDIR('NONE');", "KvDefaultBG.cfg", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("Папката не е намерена NONE"), std::string::npos) << said;
  said = RunQdW("GRIDCMD(1106,0,0)\r\nИЗТРПАПКА W.TXT\r\n", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("W.TXT (Не е папка)"), std::string::npos) << said;
  // The language the first run switched to is kept for the next.
  said = RunQdW("ИЗТРИЙФАЙЛ DIR\r\n", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("DIR (Това е папка)"), std::string::npos) << said;
}

}  // namespace
}  // namespace kvtest
