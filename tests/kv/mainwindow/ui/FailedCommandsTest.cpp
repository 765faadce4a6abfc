// A command a program runs in the main window that fails stops the program at its
// statement, with the program's line, on every road: each global word through GLOBAL, the
// scene, chart, collection, object and view statements. kv without a screen ends with 2; a
// command that fails half way leaves the window and the scene as they were.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// The statement, and what its failure says.
struct Road {
  const char* road;
  std::string statement;
  std::string said;
};

// One failing form of every global word that can fail, and of the statements that reach the
// main window. The words that cannot fail are ABOUTBOX, BITMAPFONT, CHAT, FIND, MOVEVIEW,
// PREVIEW, QUIT, REDRAW, RESERVED26, TRANSPORT and WINDOW (they show a window or change the
// view) and UDP (a word it does not know does nothing). SHOWHELP fails only without the
// help viewer, and QDWCMD with QdW's answer, which starts a QdW that stays: both stop the
// program through the same road as the rest.
std::vector<Road> Roads() {
  const std::string bad = "Invalid arguments";
  return {
      {"EDIT", "GLOBAL(1, 'EDIT(1)');", bad},
      {"CHARTEDIT", "GLOBAL(1, 'CHARTEDIT(1)');", bad},
      {"RESERVED4", "GLOBAL(1, 'RESERVED4');", "unknown global command 4"},
      {"FONTEDIT", "GLOBAL(1, 'FONTEDIT(1)');", bad},
      {"SCENE IMPORT", "GLOBAL(1, 'SCENE(IMPORT, NOSUCH.kvo)');", "File not found NOSUCH.kvo"},
      {"SCENE LOADFROM", "GLOBAL(1, 'SCENE(LOADFROM, NOSUCH.kvo)');", "File not found NOSUCH.kvo"},
      {"SCENE SAVEAS", "GLOBAL(1, 'SCENE(SAVEAS, NOSUCHDIR/SC.kvo)');", "NOSUCHDIR/SC.kvo (No such file or directory)"},
      {"SCENE IMPORTFROMTABLE", "GLOBAL(1, 'SCENE(IMPORTFROMTABLE, NOSUCHT)');", "File not found NOSUCHT.BSF"},
      {"PIXELEDIT", "GLOBAL(1, 'PIXELEDIT(1)');", bad},
      {"PROGRAM", "GLOBAL(1, 'PROGRAM(''NONE.KVP'', '''')');", "File not found (NONE.KVP)"},
      {"POPUP", "GLOBAL(1, 'POPUP(NOSUCH)');", "File not found NOSUCH.MNU"},
      {"BUILD", "GLOBAL(1, 'BUILD(NONE.KVP)');", "File not found (NONE.KVP)"},
      {"EXECUTE", "GLOBAL(1, 'EXECUTE(''NOSUCHWORD 1'')');", "Unknown command NOSUCHWORD 1"},
      {"BASE of no file", "GLOBAL(1, 'BASE(NOSUCH.CFG)');", "File not found NOSUCH.CFG"},
      {"BASE that fails at a line", "GLOBAL(1, 'BASE(BROKEN.CFG)');", "BROKEN.CFG\"/line #4 X: NUMBER; 1 ;/ cannot create variable"},
      {"DIALOG", "GLOBAL(1, 'DIALOG(NOSUCH)');", "NOSUCH.DLG"},
      {"LAUNCH", "GLOBAL(1, 'LAUNCH(''NOSUCHPROG'', '''')');", "File not found NOSUCHPROG"},
      {"STARTQDW", "GLOBAL(1, 'STARTQDW(1)');", bad},
      {"ONEVENT", "GLOBAL(1, 'ONEVENT(1, 2)');", bad},
      {"DATAGRAM", "GLOBAL(1, 'DATAGRAM(1)');", bad},
      {"CHART SAVECHART", "CHART('SAVECHART', 'NOSUCHDIR/CH', 0, 0, 0, 0);", "NOSUCHDIR/CH.KvC\" (No such file or directory)"},
      {"CHART NEWPLATE without a picture", "CHART('NEWPLATE', 'NOSUCH.VPE', 0, 0, 0, 0);",
       "A plate needs its picture, name|file: NOSUCH.VPE"},
      {"CHART NEWPLATE", "CHART('NEWPLATE', 'P|NOSUCH.VPE', 0, 0, 0, 0);", "File not found NOSUCH.VPE"},
      {"CHART IMPORTREGION", "CHART('IMPORTREGION', 'NOSUCH.KVC', 0, 0, 0, 0);", "no chart object selected"},
      {"COLLECTION SAVE of none", "COLLECTION('SAVE', 'NOSUCHDIR/COLX', 0);", "No collection: COLLECTION('CREATE')"},
      {"COLLECTION SAVE", "COLLECTION('CREATE', 'C', 5); COLLECTION('SAVE', 'NOSUCHDIR/COLX', 0);", "NOSUCHDIR"},
      {"COLLECTION LOAD", "COLLECTION('LOAD', 'NOSUCH', 0);", "File not found NOSUCH.KvM"},
      {"OBJECT", "OBJECT(1, 18, '0 A.VPE');", "Must be VPE movie object 1"},
      // A word a statement does not know is named, as an unknown global word is.
      {"CHART of an unknown word", "CHART('FOOBAR', 'x', 0, 0, 0, 0);", "Unknown command CHART FOOBAR"},
      {"VIEW of an unknown word", "VIEW('FOO', 0, 0, 0, 0);", "Unknown command VIEW FOO"},
      {"COLLECTION of an unknown word", "COLLECTION('FOO', 'X', 0);", "Unknown command COLLECTION FOO"},
      {"WINDOW of an unknown word", "GLOBAL(1, 'WINDOW(1, ''FOO 3'')');", "Unknown command WINDOW FOO"},
      {"UDP of an unknown word", "GLOBAL(1, 'UDP(FOO)');", "Unknown command UDP FOO"},
      {"DATAGRAM of an unknown word", "GLOBAL(1, 'DATAGRAM(FOO)');", "Unknown command DATAGRAM FOO"},
      {"EDIT of an unknown type", "GLOBAL(1, 'EDIT(''FOO'', ''X.FOO'')');", "EDIT: no editor for the file type FOO"},
      {"PIXELEDIT in no folder", "GLOBAL(1, 'PIXELEDIT(/nonexistent/nosuch.vpe)');", "Folder not found /nonexistent"},
      {"CHARTEDIT in no folder", "GLOBAL(1, 'CHARTEDIT(NOSUCHDIR/X.KVC)');", "Folder not found NOSUCHDIR"},
      {"OBJECT of an unknown code", "OBJECT(1, 9999, 'x');", "Unknown command OBJECT 9999"},
      {"SCENE of an unknown word", "GLOBAL(1, 'SCENE(IMPORTT, KvScene.kvo)');", "Unknown command SCENE IMPORTT"},
      {"SCENE DELETEOBJECT of none", "GLOBAL(1, 'SCENE(DELETEOBJECT, 9999, 0, 0)');", "No scene object 9999"},
      {"SCENE MOVETOXY of none", "GLOBAL(1, 'SCENE(MOVETOXY, 9999, 1, 1)');", "No scene object 9999"},
      {"GLOBAL of a mode that is not", "GLOBAL(7, 'REDRAW');", "GLOBAL: no mode 7 (0, 1 or 2)"},
  };
}

const char* kAsker = "ASK.KVP";

class FailedCommands : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
    dir_.write("BROKEN.CFG", "CAPTION Broken\r\nMAINMENU KvMain.mnu\r\nVARIABLES\r\nX: NUMBER; 1 ;\r\nENDBLOCK\r\n");
    TForm1::endProcess = [](int) {};
  }

  // ASK.KVP with `statement` at line 3, and a message behind it that says it went on.
  void WriteAsker(const std::string& statement) {
    dir_.write(kAsker, "MODULE ASK: TEXT;\r\nBEGIN\r\n  " + statement +
                           "\r\n  SHOWMSG('after', 'went on');\r\n  RESULT 'done';\r\nEND.\r\n");
  }

  // The lines shown while the window runs "/PROG given" to its end; `check` looks at the
  // window before it closes.
  std::vector<std::string> RunInWindow(const std::string& given, const std::function<void(TForm1&)>& check = {}) {
    std::vector<std::string> shown;
    CollectShownLines(shown);
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", given};
    TForm1 form;
    form.show();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !shown.empty() && !ProgramRunning; })) << given;
    if (check) check(form);
    EXPECT_TRUE(QueueButtonCommand("QUIT", 1, 1));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
    ErrorWindowHook = nullptr;
    return shown;
  }

  // What the main window shows of its configuration and scene.
  struct Looks {
    int menus = 0, buttons = 0, objects = 0;
  };
  static Looks LooksOf(TForm1& form) {
    Looks l;
    l.menus = static_cast<int>(form.menuBar()->actions().size());
    l.buttons = ButtonSet ? static_cast<int>(ButtonSet->buttons.size()) : 0;
    l.objects = ObjectSet ? ObjectSet->Count : 0;
    return l;
  }
};

TEST_F(FailedCommands, EveryRoadToTheMainWindowStopsTheProgramAtItsLine) {
  for (const Road& r : Roads()) {
    SCOPED_TRACE(r.road);
    WriteAsker(r.statement);
    const HeadlessEnd e = RunHeadlessKv(dir_, kAsker);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find(r.said), std::string::npos) << e.err;
    EXPECT_NE(e.err.find("/ASK.KVP Line 3"), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("went on"), std::string::npos) << "the program went on\n" << e.err;
  }
}

// The same roads with a screen: the error list names the line, the program stops there, and
// the window keeps its menus, buttons and scene.
TEST_F(FailedCommands, InTheWindowTheErrorIsSaidAtTheLineAndTheWindowStaysAsItWas) {
  for (const Road& r : Roads()) {
    SCOPED_TRACE(r.road);
    WriteAsker(r.statement);
    Looks after;
    const std::vector<std::string> shown = RunInWindow(kAsker, [&](TForm1& form) { after = LooksOf(form); });
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_NE(shown[0].find(r.said), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("/ASK.KVP Line 3"), std::string::npos) << shown[0];
    EXPECT_EQ(after.objects, 2) << "the sample scene stays";
    EXPECT_GT(after.menus, 0);
    EXPECT_EQ(after.buttons, 3);
  }
}

// The README's first program with one letter wrong: the scene it names is not there, so it
// stops at that line, before it takes another object for its ship; the sample scene stays
// as shipped, with a screen and without.
TEST_F(FailedCommands, TheReadmesFirstProgramWithATypoStopsAndLeavesTheSceneAsItWas) {
  std::string readme;
  ASSERT_EQ(platform::ReadWholeFile(testsupport::TestSourceDir() + "/../README.md", readme), 0);
  const size_t body = readme.find("```kvp\n") + 7;
  std::string program = readme.substr(body, readme.find("```", body) - body);
  const size_t typo = program.find("KvFirstShip.kvo");
  ASSERT_NE(typo, std::string::npos);
  program.replace(typo, 15, "KvFirstShips.kvo");
  dir_.write("first.kvp", program);
  const std::string shipped = dir_.read("KvScene.kvo");

  const HeadlessEnd e = RunHeadlessKv(dir_, "first.kvp");
  EXPECT_EQ(e.code, 2) << e.err;
  EXPECT_NE(e.err.find("File not found KvFirstShips.kvo/first.kvp Line 4"), std::string::npos) << e.err;
  EXPECT_TRUE(dir_.read("KvScene.kvo") == shipped) << "the sample scene was changed";

  Looks seen;
  const std::vector<std::string> shown =
      RunInWindow(dir_.file("first.kvp"), [&](TForm1& form) { seen = LooksOf(form); });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("File not found KvFirstShips.kvo/first.kvp Line 4"), std::string::npos) << shown[0];
  EXPECT_EQ(seen.objects, 2);
  EXPECT_TRUE(dir_.read("KvScene.kvo") == shipped) << "the sample scene was changed";
}

// A configuration that fails at a line leaves the one shown whole; one that reads whole is
// switched to from a program as from the menu.
TEST_F(FailedCommands, AConfigurationIsSwitchedToOnlyWhenItReadsWhole) {
  dir_.write("OTHER.CFG", "CAPTION Other\r\nMAINMENU KvMain.mnu\r\nOBJECTS OTHER.kvo\r\n");
  WriteAsker("GLOBAL(1, 'BASE(BROKEN.CFG)');");
  Looks after;
  std::string caption;
  std::vector<std::string> shown = RunInWindow(kAsker, [&](TForm1& form) {
    after = LooksOf(form);
    caption = MainWindowCaption;
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("BROKEN.CFG\"/line #4"), std::string::npos) << shown[0];
  EXPECT_GT(after.menus, 0);
  EXPECT_EQ(after.buttons, 3);
  EXPECT_EQ(after.objects, 2);
  EXPECT_NE(caption, "Broken");

  WriteAsker("GLOBAL(1, 'BASE(OTHER.CFG)');");
  shown = RunInWindow(kAsker, [&](TForm1& form) {
    after = LooksOf(form);
    caption = MainWindowCaption;
  });
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "went on");
  EXPECT_EQ(caption, "Other");
  EXPECT_EQ(after.buttons, 0);
  EXPECT_EQ(after.objects, 0);

  // The shipped ones declare the start-up variable the running program has already: it
  // takes the configuration's value, as it does through the menu.
  WriteAsker("GLOBAL(1, 'BASE(KvDefaultBG.cfg)'); SHOWMSG('user', GETGLOBALV('USERNAME')); "
             "GLOBAL(1, 'BASE(KvDefault.cfg)'); SHOWMSG('user', GETGLOBALV('USERNAME'));");
  shown = RunInWindow(kAsker, [&](TForm1& form) {
    after = LooksOf(form);
    caption = MainWindowCaption;
  });
  EXPECT_EQ(shown, (std::vector<std::string>{platform::Utf8ToCp1251("Потребител"), "Kv user", "went on"}));
  EXPECT_EQ(caption, "Velka Kv");
  EXPECT_EQ(after.buttons, 3);
  EXPECT_EQ(after.objects, 2);
  const HeadlessEnd e = RunHeadlessKv(dir_, kAsker);
  EXPECT_EQ(e.code, 0) << e.err;

  // One that declares a name twice is still refused.
  dir_.write("TWICE.CFG", "CAPTION Twice\r\nVARIABLES\r\nY 1\r\nY 2\r\nENDBLOCK\r\n");
  WriteAsker("GLOBAL(1, 'BASE(TWICE.CFG)');");
  shown = RunInWindow(kAsker);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("TWICE.CFG\"/line #4 Y 2/ cannot create variable"), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace kvtest
