// qdw without a screen on a program of command lines: every command that copies, renames,
// deletes or makes a file, table or folder names what failed (the source or the target)
// and the system's reason, in the interface language; a copy onto a link writes the file
// the link names.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "platform/Cp1251.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/support/SharedTables.h"

namespace {

namespace fs = std::filesystem;

class QdwFileCommandsSay : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    fs::copy_file(testsupport::BinDir() + "/qdw", dir.file("qdw"));
  }
  // The run of `lines` (UTF-8) as a program: its standard error, and whether it failed.
  std::string Said(const std::string& lines, bool& failed) {
    dir.write("FC.PRG", platform::Utf8ToCp1251(lines));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString(fs::path(dir.path()).filename().string()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.path()));
    p.start(QString::fromStdString(dir.file("qdw")), {"/PROG", "FC.PRG"});
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << lines << " did not end";
    }
    failed = p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0;
    return p.readAllStandardError().toStdString();
  }
};

TEST_F(QdwFileCommandsSay, EveryFileCommandNamesWhatFailedAndWhy) {
  dir.write("W.TXT", "w");
  dir.write("FULL/IN.TXT", "in");
  dir.write("SRC/S.TXT", "s");
  fs::create_directory(dir.file("DIR"));
  bool failed = false;
  Said("CREATE B(8) B\r\n", failed);
  ASSERT_FALSE(failed);
  // A cabinet whose member lands on a folder of its name.
  dir.write("W2.TXT", "w2");
  Said("ARCHIVE 'W2.TXT', 'W', 'G.CAB'\r\n", failed);
  ASSERT_FALSE(failed);
  fs::remove(dir.file("W2.TXT"));
  fs::create_directory(dir.file("W2.TXT"));
  const std::string toBulgarian = "GRIDCMD(1106,0,0)\r\n";
  const struct {
    std::string lines;
    std::string said;
  } cases[] = {
      {"RENAME B NOSUCHDIR\\C\r\n", "Cannot rename to: NOSUCHDIR"},
      {"RENAME B NOSUCHDIR\\C\r\n", "C.BSF (No such file or directory)"},
      {"RENAME NONE C\r\n", "File not found: NONE.BSF"},
      {"FILECOPY W.TXT NOSUCHDIR\\W3.TXT\r\n", "Write error: NOSUCHDIR"},
      {"FILECOPY W.TXT NOSUCHDIR\\W3.TXT\r\n", "W3.TXT (No such file or directory)"},
      {"FILECOPY DIR Y.TXT\r\n", "Cannot open the file: DIR (Is a directory)"},
      {"FILECOPY NONE.TXT Y.TXT\r\n", "File not found: NONE.TXT"},
      {"DELFILE DIR\r\n", "Cannot delete the file: DIR (Is a directory)"},
      {"MKDIR W.TXT\\SUB\r\n", "Cannot make the folder: W.TXT"},
      {"MKDIR W.TXT\\SUB\r\n", "SUB (Not a directory)"},
      {"RMDIR FULL\r\n", "Cannot remove the folder: FULL (Directory not empty)"},
      {"COPYTREE SRC W.TXT\\SUB\r\n", "SUB (Not a directory)"},
      {"CHDIR NOSUCHDIR\r\n", "No file, table or folder named: NOSUCHDIR"},
      {"CHDIR W.TXT\r\n", "W.TXT (Not a directory)"},
      {"HELP NOSUCH.TXT topic\r\n", "File not found: NOSUCH.TXT/"},
      {"ARCHIVE 'W.TXT', 'W', 'NOSUCHDIR\\P.CAB'\r\n", "P.CAB (No such file or directory)"},
      {"ARCHIVE 'W.TXT', 'W', 'W.TXT\\P.CAB'\r\n", "P.CAB (Not a directory)"},
      {"ARCHIVE 'G.CAB', 'X'\r\n", "W2.TXT (Is a directory)"},
      {"ARCHIVE 'DIR', 'C', 'X.LZH'\r\n", "Cannot open the file: DIR (Is a directory)"},
      // The language a run switches to is kept for the next.
      {toBulgarian + "СЪЗДПАПКА W.TXT\\SUB\r\n", "Папката не може да се създаде: W.TXT"},
      {"СЪЗДПАПКА W.TXT\\SUB\r\n", "(Не е папка)"},
      {"ИЗТРПАПКА FULL\r\n", "(Папката не е празна)"},
      {"ПРЕКРЪСТИ B NOSUCHDIR\\C\r\n", "(Няма такъв файл или папка)"},
      {"АРХИВ 'G.CAB', 'X'\r\n", "W2.TXT (Това е папка)"},
      {"АРХИВ 'DIR', 'C', 'X.LZH'\r\n", "Файлът не може да се отвори: DIR (Това е папка)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const std::string said = Said(c.lines, failed);
    EXPECT_TRUE(failed);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(said.find("Input/output error"), std::string::npos) << said;
    EXPECT_EQ(said.find("Access denied"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(dir.file("W2.TXT")));
    EXPECT_FALSE(fs::exists(dir.file("P.CAB")));
    EXPECT_EQ(dir.read("W.TXT"), "w");
    EXPECT_TRUE(fs::exists(dir.file("B.BSF")));
    EXPECT_TRUE(fs::exists(dir.file("B.FMT")));
  }
}

// A folder where a sort keeps what it overwrites: the sort is refused, naming the table,
// the reason in words and the file in the way.
TEST_F(QdwFileCommandsSay, AFolderInTheWayOfASortIsNamed) {
  bool failed = false;
  Said("CREATE BIG(8) A\r\nOPEN BIG\r\nADDROWS 3\r\nPUT BIG(1, 1) = \"c\"\r\nPUT BIG(2, 1) = \"b\"\r\n"
       "PUT BIG(3, 1) = \"a\"\r\n",
       failed);
  ASSERT_FALSE(failed);
  const std::string journal = testsupport::JournalOf(dir.path(), "BIG.BSF");
  fs::create_directory(journal);
  const std::string said = Said("OPEN BIG\r\nBSORT(1, 1, 3, 1, 1) +\r\n", failed);
  EXPECT_TRUE(failed);
  EXPECT_NE(said.find("BIG.BSF (File exists: " + fs::path(journal).filename().string() + ")"), std::string::npos) << said;
  EXPECT_EQ(said.find("System error"), std::string::npos) << said;
}

TEST_F(QdwFileCommandsSay, ACopyOntoALinkWritesTheFileItNames) {
  dir.write("W.TXT", "the copied file");
  dir.write("shared/report.txt", "the shared report");
  fs::create_symlink("shared/report.txt", dir.file("LINK.TXT"));
  bool failed = true;
  const std::string said = Said("FILECOPY W.TXT LINK.TXT\r\n", failed);
  EXPECT_FALSE(failed) << said;
  EXPECT_TRUE(fs::is_symlink(dir.file("LINK.TXT")));
  EXPECT_EQ(dir.read("shared/report.txt"), "the copied file");
}

}  // namespace
