// A program in a folder of the user's own, started with scripts/run from that folder and
// from another by a path going up, finds what lies beside it on every road that names a
// file to read: a program it runs or compiles, a library, a scene or a chart it loads, a
// base, a dialog form; beside it first, before the working folder and the program folder,
// except a base, which the working folder holds first (where programs make their bases).
// The program QdW runs for STARTQDW takes the same road in the language guide's example,
// which ReadmePrograms runs the same way. A QdW program finds the programs it calls beside
// it too.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/language/run/RunMachine.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

// Whether the folder holds the file, whatever the case of its name.
bool Holds(const std::string& folder, std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == name) return true;
  }
  return false;
}

// A base's rows file: the leading record, then one row per text, each `width` wide.
std::string RowsFile(size_t width, const std::vector<std::string>& rows) {
  std::string bytes(width, ' ');
  for (std::string row : rows) {
    row.resize(width, ' ');
    bytes += row;
  }
  return bytes;
}

class FilesBesideTheProgram : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
    std::filesystem::create_directories(mine_);
    std::filesystem::create_directories(elsewhere_);
  }
  // Saves a file in the user's folder.
  void Mine(const std::string& name, const std::string& bytes) const { home_.write("mine/" + name, bytes); }

  // `scripts/run /PROG name` without a screen, given in `from`, on the test's program folder.
  HeadlessEnd Run(const std::string& from, const std::string& name) const {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_RUN_BIN", QString::fromStdString(dir_.path()));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(from));
    p.start(QString::fromStdString(testsupport::TestSourceDir() + "/../scripts/run"),
            {"/PROG", QString::fromStdString(name)});
    return kvtest::WaitHeadless(p, name);
  }

  testsupport::TempDir home_;
  const std::string mine_ = home_.path() + "/mine", elsewhere_ = home_.path() + "/elsewhere";
};

TEST_F(FilesBesideTheProgram, EveryRoadFindsTheFileBesideTheProgramThatNamesIt) {
  // The helpers beside the program say "beside"; a copy of the same name in the working
  // (and program) folder says "program folder", so that the order shows.
  const auto both = [&](const std::string& name, const std::string& beside, const std::string& there) {
    Mine(name, beside);
    if (!there.empty()) dir_.write(name, there);
  };
  const auto says = [](const std::string& module, const std::string& what) {
    return "MODULE " + module + ": TEXT;\r\nBEGIN\r\n  SHOWMSG('" + module + "', '" + what + "');\r\n  RESULT '" + what +
           "';\r\nEND.\r\n";
  };
  both("called.kvp", says("CALLED", "called beside"), says("CALLED", "called from the program folder"));
  both("built.kvp", says("BUILT", "built"), "");
  both("mylib.kvp",
       "MODULE MYLIB: TEXT;\r\nFUNCTION TWICE(N: NUMBER): NUMBER;\r\nBEGIN\r\n  RESULT 2 * N;\r\nEND;\r\n"
       "BEGIN\r\n  RESULT 'lib';\r\nEND.\r\n",
       "");
  std::filesystem::copy_file(dir_.file("KvFirstShip.kvo"), mine_ + "/MINE.kvo");
  std::filesystem::copy_file(dir_.file("KvMap.kvc"), mine_ + "/MINE.kvc");
  std::filesystem::copy_file(dir_.file("KvFirstShip.VPE"), mine_ + "/MINEMOVIE.VPE");
  // A picture of 2 x 2 pixels, 24 bits, rows padded to 8 bytes.
  std::string bmp = std::string("BM") + std::string("\x46\0\0\0\0\0\0\0\x36\0\0\0", 12) +
                    std::string("\x28\0\0\0\x02\0\0\0\x02\0\0\0\x01\0\x18\0", 16) + std::string(24, '\0');
  bmp += std::string(16, '\x7f');
  Mine("MINEPIC.BMP", bmp);
  // A collection the program made, then moved beside it.
  Mine("mkcol.kvp", "MODULE MKCOL: TEXT;\r\nBEGIN\r\n  COLLECTION('CREATE', '', 0);\r\n"
                    "  COLLECTION('SAVE', 'MINECOL', 0);\r\n  RESULT 'ok';\r\nEND.\r\n");
  ASSERT_EQ(Run(mine_, "mkcol.kvp").code, 0);
  std::filesystem::rename(dir_.file("MINECOL.KvM"), mine_ + "/MINECOL.KvM");
  // An application's base beside its program; and one of a name the program makes itself,
  // which it then reads from the working folder where it made it.
  Mine("LOANS.FMT", "10\r\n");
  Mine("LOANS.BSF", RowsFile(10, {"Ana Bell"}));
  Mine("MADE.FMT", "10\r\n");
  Mine("MADE.BSF", RowsFile(10, {"beside"}));
  struct Road {
    const char* name;
    std::string body;
    std::string shows;
  };
  const Road roads[] = {
      {"PROGRAM", "  GLOBAL(1, 'PROGRAM(''CALLED.KVP'', '''')');\r\n", "called beside"},
      {"BUILD", "  GLOBAL(1, 'BUILD(BUILT.KVP)');\r\n  SHOWMSG('x', 'built ' + EXISTSF('" + mine_ + "/BUILT.PCC'));\r\n",
       "built 1"},
      {"LIBRARY", "  SHOWMSG('x', 'twice ' + TWICE(21));\r\n", "twice 42"},
      {"SCENE IMPORT",
       "  N := STTOR(GETOBJECT(0, '', 100));\r\n  GLOBAL(1, 'SCENE(IMPORT, MINE.kvo)');\r\n"
       "  SHOWMSG('x', 'imported ' + (STTOR(GETOBJECT(0, '', 100)) - N));\r\n",
       "imported 1"},
      {"CHART IMPORTCHART",
       "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n  CHART('IMPORTCHART', 'MINE', 0, 0, 0, 0);\r\n"
       "  SHOWMSG('x', 'chart ' + (GETCHARTINFO('', 2, 1, 1) <> ''));\r\n",
       "chart 1"},
      {"CHART OPENCHART",
       "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n  CHART('OPENCHART', 'MINE', 0, 0, 0, 0);\r\n"
       "  SHOWMSG('x', 'opened ' + (GETCHARTINFO('', 2, 1, 1) <> ''));\r\n",
       "opened 1"},
      {"SCENE LOADFROM", "  GLOBAL(1, 'SCENE(LOADFROM, MINE.kvo)');\r\n  SHOWMSG('x', 'scene ' + GETOBJECT(0, '', 100));\r\n",
       "scene 1"},
      {"CHART NEWPLATE, a picture",
       "  CHART('NEWPLATE', 'p | MINEPIC.BMP', 0, 0, 0, 0);\r\n  SHOWMSG('x', 'plate ' + (GETCHARTINFO('p', 2, 1, 1) <> ''));\r\n",
       "plate 1"},
      {"COLLECTION LOAD", "  COLLECTION('LOAD', 'MINECOL', 0);\r\n  SHOWMSG('x', 'collection loaded');\r\n",
       "collection loaded"},
      {"OBJECT, a movie", "  OBJECT(0, 100, 'MINEMOVIE');\r\n  SHOWMSG('x', 'movie loaded');\r\n", "movie loaded"},
      {"TBASE", "  TBASE('LOANS');\r\n  SHOWMSG('x', 'loan ' + SCELL(1, 1));\r\n", "loan Ana Bell"},
      {"EXSCELL", "  SHOWMSG('x', 'loan ' + EXSCELL('LOANS', 1, 1));\r\n", "loan Ana Bell"},
      {"NEWBASE, then EXSCELL",
       "  NEWBASE('MADE', 'MADE', 10, 0, 0, 0);\r\n  SHOWMSG('x', 'made [' + LCASE(EXSCELL('MADE', 1, 1), 3) + ']');\r\n",
       "made []"},
  };
  // From the user's folder, then from one beside it by a path going up, as a person tries
  // a page twice.
  for (const bool upAndOver : {false, true}) {
    SCOPED_TRACE(upAndOver ? "from ../elsewhere" : "from the user's folder");
    for (const Road& r : roads) {
      SCOPED_TRACE(r.name);
      Mine("road.kvp", "MODULE ROAD: TEXT;\r\nLIBRARY MYLIB;\r\nVAR N: NUMBER;\r\nBEGIN\r\n" + r.body +
                           "  RESULT 'ok';\r\nEND.\r\n");
      const HeadlessEnd e = upAndOver ? Run(elsewhere_, "../mine/road.kvp") : Run(mine_, "road.kvp");
      EXPECT_EQ(e.code, 0) << e.err;
      EXPECT_NE(e.err.find(r.shows), std::string::npos) << e.err;
    }
  }
  // The library is compiled beside its source.
  EXPECT_TRUE(Holds(mine_, "MYLIB.PCC"));
  EXPECT_FALSE(Holds(dir_.path(), "MYLIB.PCC"));
}

// A dialog form beside the program that shows it, in Kv's window, the program named by a
// path going up from the program folder: the form of the user's folder opens, not one of
// the same name in the program folder, with the choices of a base beside it, twice.
TEST_F(FilesBesideTheProgram, ADialogFormBesideTheProgramIsTheOneShown) {
  using namespace kv;
  TForm1::endProcess = [](int) {};
  Mine("WHO.FMT", "10\r\n");
  Mine("WHO.BSF", RowsFile(10, {"Ana Bell", "Bob Marr"}));
  Mine("ASK.DLG",
       "FORM ('Beside', 100, 100, 240, 120)\r\nCOMBOBOX (10, 10, 'Who', 40, 120, 'x', 'WHO')\r\n"
       "BUTTON (10, 40, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
  dir_.write("ASK.DLG", "FORM ('Program folder', 100, 100, 240, 120)\r\nBUTTON (10, 40, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
  Mine("asks.kvp", "MODULE ASKS: TEXT;\r\nBEGIN\r\n  DIALOG('ASK', '');\r\n  RESULT 'ok';\r\nEND.\r\n");
  const std::string upAndOver = std::filesystem::relative(mine_ + "/asks.kvp", dir_.path()).string();
  ASSERT_EQ(upAndOver.rfind("../", 0), 0u) << upAndOver;
  QObject owner;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", upAndOver};
    std::string shown, who;
    WhenModal<TKvDForm>(&owner, [&](TKvDForm& f) {
      shown = f.windowTitle().toStdString();
      if (auto* combo = f.findChild<QComboBox*>("ComboBox1")) who = combo->currentText().toStdString();
      if (auto* ok = f.findChild<QPushButton*>("Button2")) ok->click();
    });
    bool ran = false;
    TForm1 form;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ran = ran || ProgramRunning; });
    beat.start(5);
    form.show();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ran && !ProgramRunning; }));
    EXPECT_EQ(shown, "Beside");
    EXPECT_EQ(who, "Ana Bell");
    EXPECT_TRUE(QueueButtonCommand("QUIT", 1, 1));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
  }
}

// QdW: a program that a program calls by name is found in QdW's working folder first, then
// beside the calling program, on each road that calls one; tables stay the working folder's.
TEST(FilesBesideAQdWProgram, EveryRoadThatCallsAProgramFindsItBesideTheCaller) {
  testsupport::TempDir home;
  const std::string mine = home.path() + "/mine", work = home.path() + "/work";
  std::filesystem::create_directories(mine);
  std::filesystem::create_directories(work);
  home.write("mine/sq.prg", "CREATE BESIDE(4) Beside\r\nSRESULT$=1\r\n");
  home.write("mine/first.prg", "CREATE FIRST(4) First\r\n");
  home.write("work/first.prg", "CREATE WORKING(4) Working\r\n");
  struct Road {
    const char* name;
    std::string line;
    const char* makes;  // the table the called program makes in the working folder
  };
  const Road roads[] = {
      {"RUN", "RUN sq.prg", "BESIDE"},
      {"a line's first word", "sq.prg", "BESIDE"},
      {"an expression", "Y=SQ.PRG(0)+1", "BESIDE"},
      {"the working folder's first", "RUN first.prg", "WORKING"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    for (const auto& e : std::filesystem::directory_iterator(work))
      if (e.path().extension() != ".prg") std::filesystem::remove(e.path());
    home.write("mine/calls.prg", r.line + "\r\nQUIT\r\n");
    QProcess qdw;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    qdw.setProcessEnvironment(env);
    qdw.setWorkingDirectory(QString::fromStdString(work));
    qdw.start(QString::fromStdString(testsupport::BinDir() + "/qdw"), {"/PROG", QString::fromStdString(mine + "/calls.prg")});
    ASSERT_TRUE(qdw.waitForFinished(60000));
    EXPECT_EQ(qdw.exitCode(), 0) << qdw.readAllStandardError().toStdString();
    EXPECT_TRUE(Holds(work, std::string(r.makes) + ".BSF"));
    EXPECT_FALSE(Holds(mine, std::string(r.makes) + ".BSF")) << "tables land in the working folder";
  }
}

}  // namespace
}  // namespace kvtest
