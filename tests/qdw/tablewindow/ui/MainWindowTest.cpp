#include "qdw/tablewindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QHostAddress>
#include <QTcpServer>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/server/ServerState.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/MenuCommandLines.h"
#include "qdw/tablewindow/ui/EditorWindow.h"
#include "qdw/tablewindow/ui/FixedToolbar.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/ui/GridSettings.h"
#include "qdw/tablewindow/ui/PrintPreview.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"
#include "qdw/tablewindow/ui/UserToolbar.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/qdw/tablewindow/ui/RecordedErrorList.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/SharedTables.h"
#include "tests/support/ShownTexts.h"

using namespace qdw;

namespace {

qdwtest::RecordedErrorList gMainErrors;
std::vector<std::string>& gShown = gMainErrors.shown;  // texts of the error list
std::vector<std::string> gCommands;  // lines the stand-in dispatcher received

// A stand-in for the command machine: "PUT r c text" writes a cell of the current table,
// "FAIL" leaves an error, "CLOSE" asks the window to close while a program runs.
void FakeDispatcher(const std::string& line) {
  gCommands.push_back(line);
  std::string word, rest;
  SplitFirstWord(line, word, rest);
  if (word == "PUT" && CurrentTable) {
    std::string r, c, text;
    SplitFirstWord(rest, r, rest);
    SplitFirstWord(rest, c, text);
    PutTableCell(*CurrentTable, std::stoi(r), std::stoi(c), text);
    CurrentTable->status->currentRow = std::stoi(r);
    CurrentTable->status->currentColumn = std::stoi(c);
  } else if (word == "FAIL") {
    SetRunError("it failed");
  } else if (word == "CLOSE") {
    ProgramRunning = 1;
    MainForm->close();
    ProgramRunning = 0;
  } else if (word == "QUIT") {
    if (Hooks().QuitHook) Hooks().QuitHook("");
  }
}

// QdW's words that a program or a peer reads back: its command, block, editor and network
// words, written in capitals, and the names of its functions (the operators "div" and "mod"
// among them), which the language reads in any case.
bool QdWWordReadBack(std::string_view word) {
  if (FunctionTable && FindFunctionName(*FunctionTable, word) > 0) return true;
  // The command library's words, which it reads in English only.
  for (const char* w : {"IDIV", "IMOD", "ADDCTX", "GETCTX"})
    if (word == w) return true;
  if (IsProtocolLineWord(word)) return true;
  if (std::any_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; })) return false;
  return LookupCommandWord(word) > 0 || LookupSubWord(word) > 0 || LookupEditorWord(word) > 0 ||
         LookupNetWord(word) > 0;
}

class MainWindowTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    gShown.clear();
    gCommands.clear();
    ErrorListWindows = &gMainErrors;
  }
  void TearDown() override {
    form.reset();
    ErrorListWindows = nullptr;
    TableWindowTest::TearDown();
  }
  // With `standIn` the stand-in dispatcher takes the slot the command machine fills;
  // without `seen` the window is one nobody sees, as the program makes it without a screen.
  void Open(std::vector<std::string> args = {}, bool standIn = true, bool seen = true) {
    args.insert(args.begin(), dir.file("qdw"));
    form = std::make_unique<TForm4>(args);
    form->endProcess = [this](int code) { ended = code; };
    if (!seen) {
      form->setAttribute(Qt::WA_DontShowOnScreen);
      form->setUpdatesEnabled(false);
    }
    form->show();
    ASSERT_TRUE(form->Started());
    if (standIn) Hooks().ExecuteCommandHook = FakeDispatcher;
  }
  GridView& Grid() { return *form->Grid(); }
  QLineEdit* Edit() { return Grid().EditBox(); }
  void Key(Qt::Key key, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Edit(), key, m); }

  std::unique_ptr<TForm4> form;
  int ended = -1;
};

TEST_F(MainWindowTest, StartsShowingTheWelcomeTable) {
  Open();
  ASSERT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(Grid().TableName(), MakePathRelative(InProgramFolder("WELCOME_E.BSF")));
  EXPECT_TRUE(form->windowTitle().endsWith(" - QdW"));
  ASSERT_TRUE(Grid().IsEditBoxMade());
  EXPECT_TRUE(Edit()->isVisible());
  EXPECT_EQ(Edit()->text(), "What is QdW");
  EXPECT_EQ(Edit()->selectedText(), Edit()->text());
  EXPECT_EQ(form->focusWidget(), Edit());
  EXPECT_EQ(Grid().StatusPanel(0), "1:1");
  EXPECT_EQ(form->menuBar()->actions().size(), 8);
  EXPECT_TRUE(gShown.empty());
}

TEST_F(MainWindowTest, NamedTableIsShownAndKeysMoveTheCursor) {
  WriteTable("T", {4, 6, 5}, {"a   b     c", "d   e     f", "g   h     i"});
  Open({"T"});
  ASSERT_EQ(Grid().TableName(), "T.BSF");
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  EXPECT_EQ(Grid().StatusPanel(0), "2:2");
  EXPECT_EQ(Edit()->text(), "e");
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Grid().Status().currentColumn, 3);
  Key(Qt::Key_Left);  // the whole text is selected: the caret moves, the cursor stays
  EXPECT_EQ(Grid().Status().currentColumn, 3);
  Key(Qt::Key_Left);
  EXPECT_EQ(Grid().Status().currentColumn, 2);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Grid().Status().currentRow, 3);
  Key(Qt::Key_Home, Qt::ControlModifier);
  Key(Qt::Key_Left);
  EXPECT_EQ(Grid().Status().currentColumn, 1);
}

TEST_F(MainWindowTest, TypedTextIsStoredWhenTheCursorLeavesAndEscKeepsTheCell) {
  WriteTable("T", {4, 6}, {"a   b", "c   d"});
  Open({"T"});
  QTest::keyClicks(Edit(), "xyz");
  Key(Qt::Key_Down);
  EXPECT_EQ(Row("T.BSF", 10, 1), "xyz b     ");
  QTest::keyClicks(Edit(), "qq");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Row("T.BSF", 10, 2), "c   d     ");
  EXPECT_EQ(Edit()->text(), "c");
  // Text longer than the column: the box takes no more than the width.
  QTest::keyClicks(Edit(), "wxyzabcde");
  Key(Qt::Key_Up);
  EXPECT_EQ(Row("T.BSF", 10, 2), "wxyzd     ");
}

TEST_F(MainWindowTest, KeypadCommaTypesAPointAndAClickOnALockedTableSaysSo) {
  WriteTable("T", {4, 6}, {"a   b", "c   d"});
  Open({"T"});
  QApplication::processEvents();
  Edit()->setText("1");
  Edit()->end(false);
  QTest::keyClick(Edit(), Qt::Key_Comma, Qt::KeypadModifier, ',');
  QTest::keyClick(Edit(), Qt::Key_5);
  EXPECT_EQ(Edit()->text(), "1.5");
  QTest::keyClick(Edit(), Qt::Key_Comma, Qt::NoModifier, ',');  // the main keyboard's stays
  EXPECT_EQ(Edit()->text(), "1.5,");
  EditLockMode = 1;
  QWidget* cells = Grid().PaneWidget(GridView::kScreenBox);
  QTest::mouseClick(cells, Qt::LeftButton, {}, Grid().GetCellScreenRect(2, 2).center());
  EditLockMode = 2;
  EXPECT_EQ(Edit()->text(), "a");  // reverted, not stored
  EXPECT_EQ(Row("T.BSF", 10, 1), "a   b     ");
  EXPECT_EQ(gShown, std::vector<std::string>{"Editing is locked"});
}

// A held arrow key: the edit box follows the cursor for the press and three repeats, then
// stays hidden until the key is let go, when it comes back at the cursor.
TEST_F(MainWindowTest, AHeldKeyHidesTheEditBoxAfterThreeRepeatsUntilItsRelease) {
  WriteTable("T", {4}, {"r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"});
  Open({"T"});
  const auto send = [&](QEvent::Type type, bool repeat) {
    QKeyEvent e(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(Edit(), &e);
  };
  send(QEvent::KeyPress, false);
  EXPECT_TRUE(Edit()->isVisible());
  for (int repeat = 1; repeat <= 3; ++repeat) {
    send(QEvent::KeyRelease, true);
    send(QEvent::KeyPress, true);
    EXPECT_TRUE(Edit()->isVisible()) << repeat;
  }
  send(QEvent::KeyRelease, true);
  send(QEvent::KeyPress, true);
  EXPECT_FALSE(Edit()->isVisible());
  EXPECT_EQ(Grid().Status().currentRow, 6);
  send(QEvent::KeyRelease, false);
  EXPECT_TRUE(Edit()->isVisible());
  EXPECT_EQ(Edit()->text(), "r6");
  Key(Qt::Key_Up);  // a new press shows it at once again
  EXPECT_TRUE(Edit()->isVisible());
  EXPECT_EQ(Edit()->text(), "r5");
}

TEST_F(MainWindowTest, EnterInTheLastCellAddsARowOnlyWhenEditingIsAllowed) {
  WriteTable("T", {3, 3}, {"a  b"});
  Open({"T"});
  Key(Qt::Key_Return);
  EXPECT_EQ(Grid().Status().currentColumn, 2);
  QTest::keyClicks(Edit(), "z");
  Key(Qt::Key_Return);
  EXPECT_EQ(Grid().Table()->rowCount, 2);
  EXPECT_EQ(Grid().StatusPanel(0), "2:1");
  EXPECT_EQ(Row("T.BSF", 6, 1), "a  z  ");
  EXPECT_EQ(dir.read("T.BSF").size(), 18u);
  EditLockMode = 1;
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Return);
  EXPECT_EQ(Grid().Table()->rowCount, 2);
  EXPECT_EQ(Grid().StatusPanel(0), "2:1");
}

TEST_F(MainWindowTest, F2CopiesTheCellAboveIntoAnEmptyCell) {
  WriteTable("T", {5}, {"top", "", "own"});
  Open({"T"});
  Key(Qt::Key_Down);
  Key(Qt::Key_F2);
  EXPECT_EQ(Row("T.BSF", 5, 2), "top  ");
  Key(Qt::Key_Down);
  Key(Qt::Key_F2);
  EXPECT_EQ(Row("T.BSF", 5, 3), "own  ");
}

TEST_F(MainWindowTest, CtrlKMarksTheColumnAndClickingATitleMarksIt) {
  WriteTable("T", {3, 3, 3}, {"a", "b", "c", "d"});
  Open({"T"});
  Key(Qt::Key_Right);
  Key(Qt::Key_K, Qt::ControlModifier);
  const qdFileStatusObj& st = Grid().Status();
  EXPECT_EQ((std::array<int, 4>{st.blockFirstRow, st.blockFirstColumn, st.blockLastRow, st.blockLastColumn}),
            (std::array<int, 4>{1, 2, 4, 2}));
  QWidget* titles = Grid().PaneWidget(GridView::kColumnBox);
  const QRect third = Grid().GetCellScreenRect(1, 3);
  QTest::mouseClick(titles, Qt::LeftButton, {}, QPoint(third.center().x(), 2));
  EXPECT_EQ((std::array<int, 4>{st.blockFirstRow, st.blockFirstColumn, st.blockLastRow, st.blockLastColumn}),
            (std::array<int, 4>{1, 3, 4, 3}));
  // A click on a cell moves the cursor there.
  QWidget* cells = Grid().PaneWidget(GridView::kScreenBox);
  const QRect cell = Grid().GetCellScreenRect(3, 1);
  QTest::mouseClick(cells, Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Grid().StatusPanel(0), "3:1");
}

TEST_F(MainWindowTest, CommandLineFromTheCommandWindowRunsOnTheGridTable) {
  WriteTable("T", {4, 4}, {"a", "b"});
  Open({"T"});
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<TForm5*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    w->ComboBox1->setEditText("PUT 2 2 done");
    QTest::mouseClick(w->Button1, Qt::LeftButton);
  });
  form->RunBuiltinMenuCommand(601);
  EXPECT_EQ(gCommands, std::vector<std::string>{"PUT 2 2 done"});
  EXPECT_EQ(Row("T.BSF", 8, 2), "b   done");
  // The grid shows the table again where the command left its cursor.
  ASSERT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(Grid().StatusPanel(0), "2:2");
  EXPECT_EQ(Edit()->text(), "done");
  EXPECT_TRUE(Grid().StatusPanel(2).endsWith("PUT 2 2 done"));
  EXPECT_EQ(ReportWindow(), nullptr);
  ASSERT_NE(CommandHistory, nullptr);
  EXPECT_EQ(HardStackTextAt(*CommandHistory, CommandHistory->count - 1), "PUT 2 2 done");
}

TEST_F(MainWindowTest, FailedCommandShowsItsErrorAndTheGridComesBack) {
  WriteTable("T", {4}, {"a"});
  Open({"T"});
  bool ok = true;
  form->ExecuteTableCommand("FAIL", ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0], "it failed");
  EXPECT_TRUE(Grid().IsTableShown());
  EXPECT_TRUE(Grid().IsActive());
}

TEST_F(MainWindowTest, MenuFromTheTableMenuFileRunsItsCommandByTag) {
  WriteTable("T", {4}, {"a"});
  dir.write("QdWTableMenuE.mnu", "MENU &Do (1)\r\nMENU &Put (1,1) PUT 1 1 menu\r\nMENU (1,1)\r\n");
  Open({"T"});
  form->BuildMainMenu(2);
  EXPECT_EQ(MainMenuMode, 2);
  QAction* put = form->FindMenuItemByTag(1);
  ASSERT_NE(put, nullptr);
  EXPECT_EQ(put->objectName(), "M1");
  put->trigger();
  EXPECT_EQ(Row("T.BSF", 4, 1), "menu");
  // A broken file falls back to the built-in menu after showing the error.
  dir.write("QdWTableMenuE.mnu", "MENU &Do (1)\r\n");
  form->BuildMainMenu(2);
  EXPECT_EQ(MainMenuMode, 1);
  EXPECT_FALSE(gShown.empty());
}

// A dBASE import lands in a table of its own, here the one the window shows. Chosen from
// the menu, the import has the shown table handed to it: the table gives way and the
// grid shows it imported anew. A program of the menu that opened the table itself is
// refused as DELTABLE refuses it, and the table and the grid stay as they were.
TEST_F(MainWindowTest, ADbfImportFromTheMenuOntoTheShownTable) {
  const std::string imported = "JUST_CREATED_FROM_DBFILE.BSF";
  WriteTable("D", {4}, {"ab", "NAM", "C"});
  dir.write("QdWTableMenuE.mnu",
            "MENU &Exchange (1)\r\nMENU &Import (1,1) EXCHANGE 'IN.DBF', 'DBF', 'I', '+'\r\n"
            "MENU &Program (1,2) IMP.PRG\r\nMENU (1,1)\r\n");
  dir.write("IMP.PRG", "OPEN JUST_CREATED_FROM_DBFILE\r\nEXCHANGE 'IN.DBF', 'DBF', 'I'\r\n");
  Open({"D"}, false);
  for (const char* line : {"EXCHANGE 'IN.DBF', 'DBF', 'E'", "EXCHANGE 'IN.DBF', 'DBF', 'I'", "OPEN JUST_CREATED_FROM_DBFILE"}) {
    bool ok = false;
    form->ExecuteTableCommand(line, ok);
    ASSERT_TRUE(ok) << line;
  }
  ASSERT_EQ(Grid().TableName(), imported);
  ASSERT_EQ(Grid().Table()->rowCount, 1);
  form->BuildMainMenu(2);
  QAction* import = form->FindMenuItemByTag(1);
  QAction* program = form->FindMenuItemByTag(2);
  ASSERT_TRUE(import && program);
  const std::string records = dir.read(imported);
  // A person's own click never replaces the table the window shows.
  import->trigger();
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_NE(gShown[0].find(imported), std::string::npos) << gShown[0];
  EXPECT_EQ(dir.read(imported), records);
  ASSERT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(Grid().TableName(), imported);
  EXPECT_EQ(Grid().Table()->rowCount, 1);
  gShown.clear();
  program->trigger();
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_NE(gShown[0].find("Not allowed on the table the program opened: " + imported), std::string::npos) << gShown[0];
  EXPECT_EQ(dir.read(imported), records);
  ASSERT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(Grid().Table()->rowCount, 1);
}

TEST_F(MainWindowTest, ClosingWhileAProgramRunsStopsItAndKeepsTheWindow) {
  WriteTable("T", {4}, {"a"});
  Open({"T"});
  bool ok = false;
  form->ExecuteTableCommand("CLOSE", ok);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(StopRequest, 1);  // the program stops; the next command line clears it
  EXPECT_TRUE(form->close());
}

TEST_F(MainWindowTest, QuitClosesAndTheStateIsWrittenAtExit) {
  WriteTable("T", {4}, {"a"});
  Open({"T"});
  Key(Qt::Key_Down);
  bool ok = false;
  form->ExecuteTableCommand("QUIT", ok);
  EXPECT_FALSE(form->isVisible());
  form.reset();
  ASSERT_TRUE(std::filesystem::exists(dir.file("QdWInitState.sys")));
  // The next start shows the table of the recent list.
  ResetProcessState();
  SetProgramFolder(dir.path());
  Open();
  EXPECT_EQ(Grid().TableName(), "T.BSF");
}

// The table the last run ended on, damaged since (records cut inside the first one, a
// format line that is no width, a packed table left open and cut): the next start says
// so and shows the blank table in a whole window, its menus and grid there.
TEST_F(MainWindowTest, ADamagedStartTableIsSaidAndTheWindowShowsTheBlankTable) {
  struct Case {
    const char* name;
    const char* program;  // leaves the table open
    const char* file;
    const char* bytes;    // what the file is left as
  };
  const Case cases[] = {
      {"records cut", "CREATE T(5, 5) Tee\r\nOPEN T\r\nADDROWS 3\r\n", "T.BSF", "   "},
      {"bad format line", "CREATE T(5, 5) Tee\r\nOPEN T\r\nADDROWS 3\r\n", "T.FMT", "5\r\n5x\r\n"},
      {"packed table cut",
       "CREATE T(5, 5) Tee\r\nOPEN T\r\nADDROWS 3\r\nPUT T(1, 2) \"red\"\r\nIMPLODE 'INIT','PK',0\r\n"
       "IMPLODE 'COL',2,'COLOURS',0,'M'\r\nIMPLODE 'ANALIZE'\r\nIMPLODE 'WRITE'\r\nIMPLODE 'CLOSE'\r\n"
       "IMPLODE 'OPEN','PK'\r\n",
       "PK.IMP", "   "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("QdWInitState.sys"));
    dir.write("MAKE.PRG", c.program);
    Open({}, false);
    bool ok = false;
    form->ExecuteTableCommand("MAKE.PRG", ok);
    ASSERT_TRUE(ok);
    form.reset();  // the state keeps the table left open
    dir.write(c.file, c.bytes);
    ResetProcessState();
    SetProgramFolder(dir.path());
    gShown.clear();
    Open({}, false);
    EXPECT_EQ(ended, -1);
    ASSERT_TRUE(Grid().IsTableShown());
    EXPECT_EQ(Grid().TableName(), MakePathRelative(InProgramFolder("QdWBLANK.BSF")));
    EXPECT_GT(form->menuBar()->actions().size(), 1);
    // Said once the window is whole.
    ASSERT_TRUE(QTest::qWaitFor([] { return !gShown.empty(); }, 5000));
    EXPECT_NE(gShown[0].find(c.file), std::string::npos) << gShown[0];
    form.reset();
    ResetProcessState();
    SetProgramFolder(dir.path());
  }
}

TEST_F(MainWindowTest, AServerStateThatCannotBeWrittenIsShownBeforeTheWindowGoes) {
  Open();
  CreateServer();
  ServerSettings.saveOnExit = 1;
  platform::CreateFolder(kServerStateFile);  // a folder in the way
  EXPECT_TRUE(form->close());
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_EQ(gShown[0].rfind("Write error: QdWServerState.ini", 0), 0u) << gShown[0];
  form.reset();  // no second attempt at the destroy
  EXPECT_EQ(gShown.size(), 1u);
  ServerSettings.saveOnExit = 0;
}

TEST_F(MainWindowTest, StartupProgramRunsOnceTheTableIsShown) {
  Open({"/PROG", "QUIT"});
  EXPECT_TRUE(form->isVisible());
  QTest::qWait(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_EQ(gCommands, std::vector<std::string>{"QUIT"});
}

TEST_F(MainWindowTest, DispatcherMissingRefusesPlainly) {
  WriteTable("T", {4}, {"a"});
  Open({"T"});
  Hooks().ExecuteCommandHook = nullptr;
  bool ok = true;
  form->ExecuteTableCommand("OPEN X", ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_NE(gShown[0].find("not available"), std::string::npos);
}

TEST_F(MainWindowTest, LargeTablePaintsAndScrollsReadingOnlyVisibleRows) {
  // 100,000 rows of 20 bytes, written at once.
  std::string bsf(20, ' ');
  for (int r = 1; r <= 100000; ++r) {
    std::string rec = std::to_string(r);
    rec.resize(20, ' ');
    bsf += rec;
  }
  dir.write("BIG.FMT", "10\r\n10\r\n");
  dir.write("BIG.BSF", bsf);
  Open({"BIG"});
  QAbstractItemModelTester tester(&Grid().Model(), QAbstractItemModelTester::FailureReportingMode::Warning);
  EXPECT_EQ(Grid().Model().rowCount(), 100000);
  QWidget* cells = Grid().PaneWidget(GridView::kScreenBox);
  cells->grab();
  const int64_t firstPaint = Grid().Model().RecordReads();
  EXPECT_LE(firstPaint, Grid().RowsPerPage() + 2);
  Key(Qt::Key_PageDown, Qt::ControlModifier);
  cells->grab();
  EXPECT_EQ(Grid().Status().currentRow, 100000);
  EXPECT_EQ(Edit()->text(), "100000");
  Key(Qt::Key_PageUp, Qt::ControlModifier);
  cells->grab();
  EXPECT_LE(Grid().Model().RecordReads(), 6 * (Grid().RowsPerPage() + 2));
}

TEST_F(MainWindowTest, CursorRowAndBlockAreDrawnInTheirColours) {
  WriteTable("T", {4, 4}, {"", "", ""});
  Open({"T"});
  Key(Qt::Key_Down);
  Grid().SetBlockStart(3, 1);
  Grid().SetBlockEnd(3, 2);
  const QImage img = Grid().PaneWidget(GridView::kScreenBox)->grab().toImage();
  const int h = Grid().RowHeight();
  const QRect second = Grid().GetCellScreenRect(2, 2);
  const QRect block = Grid().GetCellScreenRect(3, 2);
  const QRect plain = Grid().GetCellScreenRect(1, 2);
  ASSERT_GT(h, 4);
  EXPECT_EQ(img.pixelColor(second.center()), QColor(0, 76, 0));     // cursor row
  EXPECT_EQ(img.pixelColor(block.center()), QColor(76, 76, 178));   // block
  EXPECT_EQ(img.pixelColor(plain.center()), QColor(0, 0, 0));       // ordinary cell
  const QRect empty(0, 4 * h + 2, 4, 4);
  EXPECT_EQ(img.pixelColor(empty.center()), QColor(102, 102, 102));  // below the table
}

}  // namespace

namespace {

TEST_F(MainWindowTest, TheLocalInstanceLinkLightsItsLampAndMarksPanelFour) {
  Open();
  const auto lamp = [&] {
    const QImage img = Grid().PaneWidget(GridView::kLamps)->grab().toImage();
    return img.pixelColor(img.width() / 4, img.height() / 4);
  };
  const QColor dark = lamp();
  InstanceLinkMode = 1;
  Grid().ShowCursorStatus();
  EXPECT_EQ(Grid().StatusPanel(4), "*dde*");
  EXPECT_EQ(lamp(), QColor(255, 128, 128));
  Grid().ShowStatusMark("q42");  // a message's own mark wins over it
  EXPECT_EQ(Grid().StatusPanel(4), "q42");
  InstanceLinkMode = 0;
  Grid().ShowCursorStatus();
  EXPECT_EQ(Grid().StatusPanel(4), "");
  EXPECT_EQ(lamp(), dark);
}

TEST_F(MainWindowTest, BlockAndRowItemsFollowTheGrid) {
  WriteTable("T", {3, 3}, {"a", "b"});
  Open({"T"});
  const int32_t blockTags[] = {304, 4090, 4120, 4150, 4210, 4240, 4430};  // submenus too
  for (int32_t tag : blockTags) {
    ASSERT_NE(form->FindMenuItemByTag(tag), nullptr) << tag;
    EXPECT_FALSE(form->FindMenuItemByTag(tag)->isEnabled()) << tag;
  }
  EXPECT_TRUE(form->FindMenuItemByTag(204)->isEnabled());
  Key(Qt::Key_K, Qt::ControlModifier);
  for (int32_t tag : blockTags) EXPECT_TRUE(form->FindMenuItemByTag(tag)->isEnabled()) << tag;
  EXPECT_TRUE(form->FindMenuItemByTag(401)->isEnabled());
  Key(Qt::Key_Down);
  EXPECT_FALSE(form->FindMenuItemByTag(204)->isEnabled());  // the cursor is on the last row
  form->FindMenuItemByTag(304)->trigger();                  // clear the block
  EXPECT_FALSE(form->FindMenuItemByTag(401)->isEnabled());
}

TEST_F(MainWindowTest, ItemsAreFoundInTheMenuBarShownAfterItIsBuiltAgain) {
  WriteTable("T", {3, 3}, {"a", "b"});
  Open({"T"});
  ASSERT_NE(form->FindMenuItemByTag(401), nullptr);
  form->BuildMainMenu(1);
  QAction* item = form->FindMenuItemByTag(401);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(form->menuBar()->findChildren<QAction*>().contains(item));
  Key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(form->FindMenuItemByTag(401)->isEnabled());
}

}  // namespace

namespace {

// With both button bars on, Tab goes round from the edit box over the grid's buttons to
// the fixed bar's and the user toolbar's buttons, and Shift+Tab back the same way, also
// when a program made the toolbar's buttons before the fixed bar was shown.
TEST_F(MainWindowTest, TabGoesRoundTheGridButtonsAndBothBarsInOrder) {
  Open({}, false);
  Hooks().DefineToolbarButton("PUT 1 2 btn", "a hint", "", "Press", "");
  bool ok = false;
  form->ExecuteTableCommand("GRIDCMD(2202,1,0)", ok);
  form->ExecuteTableCommand("GRIDCMD(2201,1,0)", ok);
  ASSERT_TRUE(ok);
  FixedToolbar* bar = form->FixedBar();
  QWidget* corner = Grid().CornerButton();
  auto* locator = Grid().findChild<QWidget*>("LBtn");
  ASSERT_EQ(form->focusWidget(), Edit());
  const auto tab = [&](Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(form->focusWidget(), Qt::Key_Tab, m);
    return form->focusWidget();
  };
  EXPECT_EQ(tab(), corner);
  EXPECT_EQ(tab(), locator);
  EXPECT_EQ(tab(), bar->Button(0));
  EXPECT_EQ(tab(Qt::ShiftModifier), locator);
  EXPECT_EQ(tab(Qt::ShiftModifier), corner);
  EXPECT_EQ(tab(Qt::ShiftModifier), Edit());
  EXPECT_EQ(tab(Qt::ShiftModifier), form->Toolbar()->Button(1));
  EXPECT_EQ(tab(Qt::ShiftModifier), bar->Button(FixedToolbar::kButtons - 1));
}

// The fixed button bar: off at first, switched by popup item 2201 alone; its buttons run
// the built-in items, grey with them and speak the interface language.
TEST_F(MainWindowTest, FixedButtonBarRunsTheItemsAndGreysWithThem) {
  WriteTable("T", {3, 3}, {"a", "b"});
  Open({"T"}, false);
  FixedToolbar* bar = form->FixedBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->objectName(), "ToolBar1");
  EXPECT_TRUE(bar->isHidden());
  bool ok = false;
  form->ExecuteTableCommand("GRIDCMD(2201,1,0)", ok);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_TRUE(form->Toolbar()->isHidden());
  int buttons = 0;
  for (int i = 0; i < FixedToolbar::kButtons; ++i)
    if (bar->TagAt(i) != 0) ++buttons;
  EXPECT_EQ(buttons, 28);
  // A button shows its sign, drawn in navy.
  const QImage sign = bar->ButtonByTag(201)->grab().toImage();
  int navy = 0;
  for (int y = 0; y < sign.height(); ++y)
    for (int x = 0; x < sign.width(); ++x) navy += sign.pixelColor(x, y) == QColor(0, 0, 128);
  EXPECT_GT(navy, 3);
  EXPECT_EQ(bar->ButtonByTag(102)->toolTip(), "Open table");
  EXPECT_EQ(bar->ButtonByTag(412)->toolTip(), "Numbering Forward");
  EXPECT_FALSE(bar->ButtonByTag(304)->isEnabled());
  Key(Qt::Key_K, Qt::ControlModifier);
  EXPECT_TRUE(bar->ButtonByTag(304)->isEnabled());
  EXPECT_TRUE(form->FindMenuItemByTag(304)->isEnabled());
  QTest::mouseClick(bar->ButtonByTag(304), Qt::LeftButton);  // clear the block
  EXPECT_FALSE(bar->ButtonByTag(304)->isEnabled());
  QTest::mouseClick(bar->ButtonByTag(201), Qt::LeftButton);  // add a row
  EXPECT_EQ(Grid().Table()->rowCount, 3);
  // The same button while the menu comes from the menu file.
  form->BuildMainMenu(2);
  QTest::mouseClick(bar->ButtonByTag(201), Qt::LeftButton);
  EXPECT_EQ(Grid().Table()->rowCount, 4);
  EXPECT_EQ(bar->ButtonByTag(102)->text(), "Op");
  form->ExecuteTableCommand("GRIDCMD(1106,0,0)", ok);
  EXPECT_EQ(bar->ButtonByTag(102)->toolTip(), QString::fromUtf8("Отвори таблица"));
  // The signs are letters of the tips' language: no Latin letter is left in Bulgarian.
  for (int i = 0; i < FixedToolbar::kButtons; ++i) {
    if (bar->TagAt(i) == 0) continue;
    const QString sign = bar->ButtonByTag(bar->TagAt(i))->text();
    EXPECT_FALSE(sign.isEmpty()) << bar->TagAt(i);
    for (QChar c : sign) EXPECT_FALSE((c >= 'a' && c <= 'z' && c != 'x') || (c >= 'A' && c <= 'Z')) << sign.toStdString();
  }
  form->ExecuteTableCommand(platform::Utf8ToCp1251("МРЕЖА(2201,0,0)"), ok);
  EXPECT_TRUE(bar->isHidden());
  EXPECT_TRUE(gShown.empty()) << gShown[0];
}

// The command machine itself behind the window.
TEST_F(MainWindowTest, OpenCommandSwitchesTheGridToItsTable) {
  WriteTable("T", {4}, {"a"});
  WriteTable("U", {6, 6}, {"u1", "u2", "u3"});
  Open({"T"}, false);
  bool ok = false;
  form->ExecuteTableCommand("OPEN U", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Grid().TableName(), "U.BSF");
  EXPECT_EQ(Grid().StatusPanel(1), "3/2");
  form->ExecuteTableCommand("OPEN NOSUCH", ok);
  EXPECT_FALSE(ok);
  ASSERT_EQ(gShown.size(), 1u);
  EXPECT_NE(gShown[0].find("NOSUCH"), std::string::npos);
  EXPECT_EQ(Grid().TableName(), "U.BSF");
}

TEST_F(MainWindowTest, ProgramFromTheCommandLineRunsUntilQuitClosesTheWindow) {
  WriteTable("T", {4}, {"a"});
  dir.write("P.PRG", "COPYTABLE T T3\r\nQUIT\r\nCOPYTABLE T T4\r\n");
  Open({"/PROG", "P.PRG"}, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_TRUE(std::filesystem::exists(dir.file("T3.BSF")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("T4.BSF")));
  EXPECT_TRUE(gShown.empty());
  form.reset();
  EXPECT_TRUE(std::filesystem::exists(dir.file("QdWInitState.sys")));
}

// The wait's clock: a millisecond a look, so a 40-second wait is 40,000 looks.
int64_t gWaitLooks = 0;
int64_t LookingClock() { return ++gWaitLooks * 1000; }

// A program's wait ends as soon as the person stops it (Escape or Cancel on the report
// window, or closing the main window), not when its time runs out: a wait of its own
// and a wait for an outside program alike.
TEST_F(MainWindowTest, EveryWayOfStoppingAProgramEndsItsWaitAtOnce) {
  struct Road {
    const char* name;
    std::function<void(TForm4&)> stop;
  };
  const Road roads[] = {
      {"Escape", [](TForm4&) { QTest::keyClick(ReportWindow(), Qt::Key_Escape); }},
      {"Cancel", [](TForm4&) { QTest::mouseClick(ReportWindow()->Button1, Qt::LeftButton); }},
      {"closing the window", [](TForm4& f) { f.close(); }}};
  struct Wait {
    const char* line;
    bool clocked;  // on the wait's clock, else a real outside program
  };
  const Wait waits[] = {{"KEYS (99, 40000) x", true}, {"SHELL &MODAL sh WAITER.SH", false}};
  // The outside program says who it is and lets go of the test's output, so that it can be
  // ended once the program no longer waits for it.
  dir.write("WAITER.SH", "echo $$ > WAITER.PID\nexec sleep 60 </dev/null >/dev/null 2>&1\n");
  WriteTable("T", {4}, {"a"});
  Open({"T"}, false);
  const auto wasClock = WaitClockMicroseconds;
  WaitClockMicroseconds = LookingClock;
  for (const Wait& w : waits) {
    dir.write("KW.PRG", std::string(w.line) + "\r\nCREATE AFTER(4) x\r\n");
    for (const Road& r : roads) {
      SCOPED_TRACE(std::string(w.line) + " / " + r.name);
      gWaitLooks = 0;
      gShown.clear();
      bool stopped = false;
      int turns = 0;
      QTimer person;
      QObject::connect(&person, &QTimer::timeout, [&] {
        if (stopped || !ReportWindow()) return;
        if (w.clocked ? gWaitLooks < 3000 : ++turns < 20) return;  // a while in
        stopped = true;
        r.stop(*form);
      });
      person.start(w.clocked ? 0 : 10);
      bool ok = true;
      form->ExecuteTableCommand("KW.PRG", ok);
      EXPECT_TRUE(stopped);
      EXPECT_FALSE(ok);
      if (w.clocked) {
        EXPECT_LT(gWaitLooks, 4000);
      }
      EXPECT_FALSE(std::filesystem::exists(dir.file("AFTER.BSF")));
      EXPECT_TRUE(form->isVisible());
      if (!w.clocked) {
        std::ifstream pidFile(dir.file("WAITER.PID"));
        int pid = 0;
        if (pidFile >> pid && pid > 0) ::kill(pid, SIGKILL);
      }
    }
  }
  WaitClockMicroseconds = wasClock;
}

TEST_F(MainWindowTest, ClosingDuringAnEndlessProgramStopsItAndKeepsTheWindow) {
  WriteTable("T", {4}, {"a"});
  dir.write("LOOP.PRG", "10 GOTO 10\r\n");
  Open({"T"}, false);
  QTimer::singleShot(200, [&] { form->close(); });
  bool ok = false;
  form->ExecuteTableCommand("LOOP.PRG", ok);
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(Grid().IsTableShown());
  EXPECT_EQ(ProgramRunning, 0);
  EXPECT_TRUE(form->close());
}

TEST_F(MainWindowTest, FrozenRowAndColumnGetTheirOwnPanes) {
  WriteTable("T", {4, 4, 4}, {"r1", "r2", "r3", "r4", "r5"});
  Open({"T"});
  // Released with a frozen row beyond the table and column 1 frozen, then shown again
  // from the recent list.
  Grid().Status().lockedRow = 9;
  Grid().Status().lockedColumn = 1;
  Grid().ReleaseGridTable();
  ASSERT_TRUE(Grid().ShowTableInGrid("T.BSF"));
  EXPECT_EQ(Grid().Status().lockedRow, 5);  // kept inside the table
  Grid().LayoutGridPanes();
  QWidget* lockRow = Grid().PaneWidget(GridView::kLockRowBox);
  QWidget* lockCol = Grid().PaneWidget(GridView::kLockColBox);
  EXPECT_TRUE(lockRow->isVisible());
  EXPECT_TRUE(lockCol->isVisible());
  EXPECT_TRUE(Grid().PaneWidget(GridView::kLockRCBox)->isVisible());
  EXPECT_EQ(lockRow->height(), Grid().RowHeight());
  EXPECT_EQ(Grid().PaneWidget(GridView::kRowsBox)->x(), lockCol->width());
  EXPECT_EQ(Grid().PaneWidget(GridView::kColumnBox)->y(), lockRow->height());
  const QImage img = lockRow->grab().toImage();
  EXPECT_EQ(img.pixelColor(Grid().CharWidth() * 3, Grid().RowHeight() / 2), QColor(0, 0, 0));
}

}  // namespace

namespace {

TEST_F(MainWindowTest, RecordedKeysAndTypingReplayOnAnotherRow) {
  WriteTable("T", {4, 4}, {"", "", "", ""});
  Open({"T"});
  Key(Qt::Key_F7, Qt::ControlModifier);  // recording on
  EXPECT_EQ(MacroRecording, 1);
  QTest::keyClicks(Edit(), "ab");
  Key(Qt::Key_Down);
  Key(Qt::Key_F7, Qt::ControlModifier);  // recording off
  EXPECT_EQ(MacroRecording, 0);
  EXPECT_EQ(Row("T.BSF", 8, 1), "ab      ");
  // Keys typed, the Down key and the switch-off itself.
  EXPECT_EQ(UserEventCount(), 4);
  Key(Qt::Key_F8, Qt::ControlModifier);  // replay from row 2
  EXPECT_EQ(Row("T.BSF", 8, 2), "ab      ");
  EXPECT_EQ(Grid().Status().currentRow, 3);
  EXPECT_EQ(MacroReplaying, 0);
}

// Keys recorded in the window, saved and loaded again by the KEYS command, are typed
// into the grid from the first of them, each time the command runs.
TEST_F(MainWindowTest, KeysSavedAndLoadedByTheCommandReplayIntoTheCells) {
  WriteTable("T", {4, 4}, {"", "", "", ""});
  Open({"T"}, false);
  Key(Qt::Key_F7, Qt::ControlModifier);
  QTest::keyClicks(Edit(), "ab");
  Key(Qt::Key_Down);
  Key(Qt::Key_F7, Qt::ControlModifier);
  bool ok = false;
  form->ExecuteTableCommand("KEYS (4,0) MINE", ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(std::filesystem::exists(dir.file("MINE.PRK")));
  HardStackClear(*UserEventStack);
  Grid().MoveCursorAndEditBox(3, 2);
  form->ExecuteTableCommand("KEYS (5,0) MINE", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Row("T.BSF", 8, 3), "    ab  ");
  EXPECT_EQ(Grid().Status().currentRow, 4);
  form->ExecuteTableCommand("KEYS (5,0) MINE", ok);
  EXPECT_EQ(Row("T.BSF", 8, 4), "    ab  ");
  EXPECT_TRUE(gShown.empty()) << gShown[0];
}

}  // namespace

namespace {

// Without a screen the edit box is made only when something types into a cell: here the
// keys a program replays, which must still land in the cells.
TEST_F(MainWindowTest, AWindowNobodySeesMakesItsEditBoxOnlyWhenKeysAreTypedIntoIt) {
  WriteTable("T", {4, 4}, {"", "", "", ""});
  Open({"T"}, false);
  Key(Qt::Key_F7, Qt::ControlModifier);
  QTest::keyClicks(Edit(), "ab");
  Key(Qt::Key_Down);
  Key(Qt::Key_F7, Qt::ControlModifier);
  bool ok = false;
  form->ExecuteTableCommand("KEYS (4,0) MINE", ok);
  ASSERT_TRUE(ok);
  const auto restart = [&] {
    form.reset();
    ResetProcessState();
    SetProgramFolder(dir.path());
  };
  restart();
  dir.write("NOTHING.PRG", "QUIT\r\n");
  Open({"T", "/PROG", "NOTHING.PRG"}, false, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_FALSE(Grid().IsEditBoxMade());
  restart();
  dir.write("TYPE.PRG", "KEYS (5,0) MINE\r\nQUIT\r\n");
  Open({"T", "/PROG", "TYPE.PRG"}, false, false);
  EXPECT_FALSE(Grid().IsEditBoxMade());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 5000));
  EXPECT_TRUE(Grid().IsEditBoxMade());
  EXPECT_EQ(Row("T.BSF", 8, 2), "ab      ");  // the cursor came back on row 2
  EXPECT_TRUE(gShown.empty()) << gShown[0];
}

TEST_F(MainWindowTest, ProgramDefinedToolbarButtonsRunAndComeBackAtTheNextStart) {
  WriteTable("T", {4, 4}, {"a"});
  dir.write("pop.mnu", "One (1) PUT 1 1 one\r\n");
  Open({"T"});
  ASSERT_NE(Hooks().DefineToolbarButton, nullptr);
  Hooks().DefineToolbarButton("PUT 1 2 btn", "a hint", "", "Press", "k");
  Hooks().DefineToolbarButton("|", "", "", "", "");
  Hooks().DefineToolbarButton("&pop.mnu", "menu", "", "Menu", "");
  Hooks().DefineToolbarButton("*", "H30", "", "", "");
  Hooks().DefineToolbarButton("*", "X?", "", "", "");  // an unknown control changes nothing
  UserToolbar* bar = form->Toolbar();
  EXPECT_EQ(bar->Settings().count, 3);
  EXPECT_EQ(bar->Button(1)->text(), "Press");
  EXPECT_EQ(bar->Button(1)->toolTip(), "a hint");
  EXPECT_EQ(bar->Settings().entries[0].key, "K");
  EXPECT_FALSE(bar->Button(2)->isEnabled());
  EXPECT_NE(bar->Button(3)->menu(), nullptr);
  EXPECT_EQ(bar->buttonHeight, 30);
  QTest::mouseClick(bar->Button(1), Qt::LeftButton);
  EXPECT_EQ(Row("T.BSF", 8, 1), "a   btn ");
  form.reset();
  ResetProcessState();
  SetProgramFolder(dir.path());
  Open({"T"});
  EXPECT_EQ(form->Toolbar()->Settings().count, 3);
  EXPECT_EQ(form->Toolbar()->Button(1)->text(), "Press");
  Hooks().DefineToolbarButton("*", "0", "", "", "");
  EXPECT_EQ(form->Toolbar()->Settings().count, 0);
}

}  // namespace

namespace {

TEST_F(MainWindowTest, PopupMenuOfAProgramGivesBackTheChosenNumber) {
  Open();
  ASSERT_NE(Hooks().ShowPopupFileMenuHook, nullptr);
  // The last item runs nothing (its command begins with ":") but its number comes back.
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    menu->actions().back()->trigger();
    menu->close();
  });
  int32_t chosen = -1;
  Hooks().ShowPopupFileMenuHook("QdWPopupMenuE.mnu", 10, 10, chosen);
  EXPECT_EQ(chosen, 3);
  EXPECT_TRUE(gCommands.empty());
  Hooks().ShowPopupFileMenuHook("MISSING.mnu", 0, 0, chosen);
  EXPECT_EQ(chosen, 0);
  EXPECT_TRUE(IsRunErrorSet());
  ClearRunError();
}

TEST_F(MainWindowTest, AskUserListsAFileUnderItsHeading) {
  Open();
  dir.write("list.txt", "first\r\nsecond\r\n");
  int32_t result = 0;
  Hooks().AskUser("Caption", "Heading & list.txt", 2, result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(gShown, (std::vector<std::string>{"first", "second"}));
  gShown.clear();
  Hooks().AskUser("Caption", "Heading & missing.txt", 2, result);
  EXPECT_TRUE(gShown.empty());
  Hooks().AskUser("Caption", "text", 9, result);
  EXPECT_EQ(result, 0);
}

TEST_F(MainWindowTest, RecorderStatusAndFileToolHooks) {
  Open();
  Hooks().ShowRecorderStatus(1);
  EXPECT_EQ(Grid().StatusPanel(2), "->(0)");
  Hooks().OpenFileToolHook(2, "X.TXT", "");
  EXPECT_EQ(RunErrorText, ReadMessageText(70));
  ClearRunError();
  Hooks().OpenFileToolHook(1, "NOFILE.TXT rest", "");
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), ReadMessageText(1) + " NOFILE.TXT");
  ClearErrorState();
}

// The shipped table menus run their lines through the command machine in both languages;
// an item is found by its position numbers in the file, the same in both.
TEST_F(MainWindowTest, ShippedTableMenusRunTheirItemsInBothLanguages) {
  struct Case {
    std::vector<int> at;
    int32_t row, column;            // the cursor
    std::array<int32_t, 4> block;   // none when all 0
    std::vector<std::string> rows;  // T.BSF afterwards (widths 4, 4, 4)
  };
  using V = std::vector<std::string>;
  const V start = {"b   2   1", "a   5   1", "c   9   1"};
  const Case cases[] = {
      {{2, 1}, 1, 1, {}, {"b   2   1", "a   5   1", "c   9   1", ""}},
      {{2, 4}, 2, 1, {}, {"b   2   1", "", "a   5   1", "c   9   1"}},
      {{2, 5}, 2, 1, {}, {"b   2   1", "c   9   1"}},
      {{2, 6}, 2, 1, {}, {"b   2   1", "a   5   1"}},
      {{3, 1}, 3, 2, {1, 1, 1, 2}, {"b   2   1", "a   5   1", "c   b   2"}},
      {{4, 1}, 1, 1, {1, 2, 2, 2}, {"b   2   1", "a   5   1", "c   7   1"}},
      {{4, 6, 1}, 1, 1, {1, 1, 3, 3}, {"a   5   1", "b   2   1", "c   9   1"}},
      {{4, 6, 4}, 1, 2, {1, 1, 3, 3}, {"c   9   1", "a   5   1", "b   2   1"}},
      {{4, 12, 1}, 1, 1, {1, 1, 3, 1}, {"B   2   1", "A   5   1", "C   9   1"}},
      {{7, 3}, 1, 1, {1, 2, 3, 3}, {"b   2   3", "a   5   6", "c   9   10"}},
  };
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    WriteTable("T", {4, 4, 4}, start);
    Open({"T"}, false);
    if (language == 2) {
      RunGridMenuCommand(*form, 1106, 0, 0);
      RunGridMenuCommand(*form, 11061, 0, 0);
    }
    form->BuildMainMenu(2);
    ASSERT_EQ(MainMenuMode, 2);
    ASSERT_EQ(form->menuBar()->actions().size(), 8);
    const auto item = [this](const std::vector<int>& at) {
      QList<QAction*> actions = form->menuBar()->actions();
      QAction* a = nullptr;
      for (int n : at) {
        a = n <= actions.size() ? actions[n - 1] : nullptr;
        if (!a) return a;
        if (a->menu()) actions = a->menu()->actions();
      }
      return a;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.at.size() > 2 ? c.at[2] : 0);
      SCOPED_TRACE(c.at[1]);
      SCOPED_TRACE(c.at[0]);
      WriteTable("T", {4, 4, 4}, start);
      Grid().SwitchGridTable("T.BSF");
      Grid().ClearBlock();
      if (c.block[0]) {
        Grid().SetBlockStart(c.block[0], c.block[1]);
        Grid().SetBlockEnd(c.block[2], c.block[3]);
      }
      Grid().MoveCursorAndEditBox(c.row, c.column);
      QAction* a = item(c.at);
      ASSERT_NE(a, nullptr);
      a->trigger();
      EXPECT_TRUE(gShown.empty()) << (gShown.empty() ? "" : gShown[0]);
      gShown.clear();
      V rows;
      for (int n = 1; !Row("T.BSF", 12, n).empty(); ++n) rows.push_back(TrimBlanksSide(Row("T.BSF", 12, n), 2));
      EXPECT_EQ(rows, c.rows);
    }
    // Tables, columns, the cursor and help.
    WriteTable("T", {4, 4, 4}, start);
    Grid().SwitchGridTable("T.BSF");
    // The Bulgarian menu names its tables in Bulgarian.
    const std::string copy = language == 1 ? "TABLECOPY.BSF" : "КОПИЕТАБЛ.BSF";
    item({1, 4})->trigger();
    EXPECT_EQ(dir.read(copy), dir.read("T.BSF"));
    // The item asks before it deletes: the person says yes.
    QTimer::singleShot(0, [] {
      if (QWidget* w = QApplication::activeModalWidget())
        if (auto* yes = w->findChild<QPushButton*>("OKBtn")) yes->click();
    });
    item({1, 6})->trigger();
    EXPECT_FALSE(std::filesystem::exists(dir.file(copy)));
    item({6, 6})->trigger();
    EXPECT_EQ(Grid().Status().currentRow, 3);
    Grid().MoveCursorAndEditBox(1, 2);
    item({2, 8})->trigger();
    EXPECT_EQ(dir.read("T.FMT"), "4\r\n10\r\n4\r\n4\r\n");
    item({2, 10})->trigger();  // the new column in halves
    EXPECT_EQ(dir.read("T.FMT"), "4\r\n5\r\n5\r\n4\r\n4\r\n");
    // Help shows its text in the program's own window.
    std::string helpShown;
    testsupport::WhenModal<TEditForm1>([&helpShown](TEditForm1* e) {
      helpShown = ShownFileName(e->Session().Current()->name);
      e->close();
    });
    item({8, 1})->trigger();
    EXPECT_NE(helpShown.find(language == 1 ? "QdWMainHelpE.txt" : "QdWMainHelpL.txt"), std::string::npos) << helpShown;
    EXPECT_TRUE(gShown.empty()) << (gShown.empty() ? "" : gShown[0]);
    gShown.clear();
    form.reset();
    ResetProcessState();
    SetProgramFolder(dir.path());
  }
}

// Every item of the shipped table menu, every button of the user-control bar (and every
// item of its drop-downs) and every item of the shipped popup menu runs without an error
// in both languages, each on a fresh table that suits it: text, numbers and the word the
// menu finds ("total", in Bulgarian "общо") in
// the cells, a square block and the cursor below and right of it. The language is switched the way a
// user switches it.
TEST_F(MainWindowTest, EveryShippedMenuItemAndBarButtonRunsCleanlyInBothLanguages) {
  std::vector<std::string> start = {"total       12          3           8           1.5",
                                          "apple       5           7.5         -1          0.3",
                                          "pear        -2          0           2           2",
                                          "plum        40          1.25        6           4"};
  Hooks().OpenWithDesktop = [](const std::string&, std::string&) { return true; };
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    if (language == 2) start[0] = platform::Utf8ToCp1251("общо        12          3           8           1.5");
    for (const char* f : {"NEWTABLE", "TABLECOPY", "BLOCKCOPY", "SELECTION", "НОВАТАБЛ", "КОПИЕТАБЛ", "КОПИЕБЛОК", "ИЗБОР"})
      for (const char* e : {".BSF", ".FMT"}) std::filesystem::remove(dir.file(std::string(f) + e));
    const auto fresh = [&] {
      WriteTable("T", {12, 12, 12, 12, 12}, start);
      if (!form || !form->isVisible()) {
        form.reset();
        ResetProcessState();
        SetProgramFolder(dir.path());
        Open({"T"}, false);
        Hooks().OpenWithDesktop = [](const std::string&, std::string&) { return true; };
      }
      if (InterfaceLanguage != language || CommandWordLanguage != language) {
        bool ok = false;
        form->ExecuteTableCommand(std::string(CommandWordText(64)) + (language == 2 ? "(1106,0,0)" : "(1107,0,0)"), ok);
        ASSERT_TRUE(ok);
      }
      if (MainMenuMode != 2) form->BuildMainMenu(2);
      SavedState.viewSwitches[1] = 1;
      form->RebuildUserControlBar();
      Grid().SwitchGridTable("T.BSF");
      Grid().ClearBlock();
      Grid().SetBlockStart(1, 1);
      Grid().SetBlockEnd(2, 2);
      Grid().MoveCursorAndEditBox(3, 3);
    };
    // Windows an item leaves open (the editor, the network windows) are closed after it.
    const auto tidy = [&](const std::string& what) {
      EXPECT_TRUE(gShown.empty()) << what << ": " << (gShown.empty() ? "" : gShown[0]);
      gShown.clear();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form.get() && w->isVisible() && !qobject_cast<QMenu*>(w)) w->close();
      if (IsServerListening()) StopListening();
    };
    fresh();
    // A window an item opens modally (the editor) is closed once it is up.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* w = QApplication::activeModalWidget(); w && w != form.get()) w->close();
    });
    closer.start(50);
    // The table menu, item by item, by the positions of its items.
    std::vector<std::vector<int>> paths;
    const std::function<void(QMenu*, std::vector<int>)> collect = [&](QMenu* m, std::vector<int> at) {
      const QList<QAction*> actions = m->actions();
      for (int i = 0; i < actions.size(); ++i) {
        if (actions[i]->isSeparator()) continue;
        std::vector<int> here = at;
        here.push_back(i);
        if (actions[i]->menu()) collect(actions[i]->menu(), here);
        else paths.push_back(here);
      }
    };
    const QList<QAction*> headings = form->menuBar()->actions();
    for (int h = 0; h < headings.size(); ++h) collect(headings[h]->menu(), {h});
    EXPECT_GT(paths.size(), 90u);
    for (const auto& path : paths) {
      fresh();
      // Sorting by the cursor column wants the cursor inside the block.
      if (path[0] == 3 && path[1] == 5) Grid().MoveCursorAndEditBox(1, 2);
      QAction* a = form->menuBar()->actions().at(path[0]);
      std::string what = platform::FromQString(a->text());
      for (size_t k = 1; k < path.size(); ++k) {
        a = a->menu()->actions().at(path[k]);
        what += " > " + platform::FromQString(a->text());
      }
      a->trigger();
      tidy(platform::Cp1251ToUtf8(what));
    }
    // The user-control bar: a button runs its line, or drops its menu down for a choice.
    fresh();
    const int buttons = static_cast<int>(form->UserBar()->Buttons().items.size());
    EXPECT_EQ(buttons, 3);
    for (int b = 0; b < buttons; ++b) {
      fresh();
      const UMenuItem& button = *form->UserBar()->Buttons().items.at(static_cast<size_t>(b));
      const int choices = button.popup ? static_cast<int>(button.popup->children.size()) : 1;
      for (int choice = 0; choice < choices; ++choice) {
        fresh();
        const UMenuItem& u = *form->UserBar()->Buttons().items.at(static_cast<size_t>(b));
        if (u.popup) {
          QTimer::singleShot(0, [choice] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            menu->actions().at(choice)->trigger();
            menu->close();
          });
        }
        QTest::mouseClick(form->UserBar(), Qt::LeftButton, {},
                          QPoint((u.left + u.right) / 2, (u.top + u.bottom) / 2));
        tidy(platform::Cp1251ToUtf8(u.caption) + " " + std::to_string(choice));
      }
    }
    // The popup menu that programs show.
    for (int choice = 0; choice < 4; ++choice) {
      fresh();
      QTimer::singleShot(0, [choice] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        menu->actions().at(choice)->trigger();
        menu->close();
      });
      bool ok = false;
      form->ExecuteTableCommand(std::string(language == 2 ? "X=PMENU('QdWPopupMenuL.mnu',10,10)"
                                                          : "X=PMENU('QdWPopupMenuE.mnu',10,10)"),
                                ok);
      EXPECT_TRUE(ok) << choice;
      tidy("popup " + std::to_string(choice));
    }
    form.reset();
    ResetProcessState();
    SetProgramFolder(dir.path());
  }
}

// Every item of the built-in menu opens what it opens without an error in both languages;
// each dialog it shows is closed again (and kept as a picture when SUITE_LOOK_DIR names a
// folder, for a look at all of them).
// In Bulgarian every window, dialog and error the items open shows no word of Latin
// letters but those that stay (platform/WordsThatStay.h) and QdW's own command words.
TEST_F(MainWindowTest, EveryBuiltInMenuItemOpensCleanlyInBothLanguages) {
  const char* look = std::getenv("SUITE_LOOK_DIR");
  std::vector<std::string> foreign;
  // Lines typed in earlier tests are a person's words, which the walk does not judge.
  if (CommandHistory) HardStackClear(*CommandHistory);
  for (int language : {1, 2}) {
    SCOPED_TRACE(language);
    int32_t tag = 0;
    int shot = 0;
    const auto read = [&](const QWidget& w) {
      if (language != 2) return;
      for (const std::string& f : testsupport::ForeignWordsShown(w, QdWWordReadBack))
        foreign.push_back(std::to_string(tag) + " " + platform::Cp1251ToUtf8(f));
    };
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || w == form.get()) return;
      if (look) w->grab().save(QString("%1/item-%2-%3-%4.png").arg(look).arg(language).arg(tag).arg(++shot));
      read(*w);
      w->close();
    });
    closer.start(30);
    const auto fresh = [&] {
      if (language == 1)
        WriteTable("T", {12, 12, 12, 12}, {"total       12          3           8", "apple       5           7.5         -1",
                                           "pear        -2          0           2"});
      else
        WriteTable("T", {12, 12, 12, 12},
                   {platform::Utf8ToCp1251("общо        12          3           8"),
                    platform::Utf8ToCp1251("ябълка      5           7.5         -1"),
                    platform::Utf8ToCp1251("круша       -2          0           2")});
      if (!form || !form->isVisible()) {
        form.reset();
        ResetProcessState();
        SetProgramFolder(dir.path());
        Open({"T"}, false);
        Hooks().OpenWithDesktop = [](const std::string&, std::string&) { return true; };
        if (language == 2) RunGridMenuCommand(*form, 1106, 0, 0);
      }
      if (MainMenuMode != 1) form->BuildMainMenu(1);
      Grid().SwitchGridTable("T.BSF");
      Grid().SetBlockStart(1, 1);
      Grid().SetBlockEnd(2, 2);
      Grid().MoveCursorAndEditBox(3, 3);
    };
    fresh();
    std::vector<int32_t> tags;
    for (QAction* a : form->menuBar()->findChildren<QAction*>())
      if (!a->menu() && a->data().toInt() != 0) tags.push_back(a->data().toInt());
    EXPECT_GT(tags.size(), 100u);
    for (int32_t t : tags) {
      fresh();
      tag = t;
      shot = 0;
      if (QAction* a = form->FindMenuItemByTag(t)) {
        a->setEnabled(true);
        a->trigger();
      }
      // Refusals that need a table of their own are not the point here, their words are.
      for (const std::string& t : gShown)
        for (const std::string& w : language == 2 ? testsupport::ForeignWords(t, QdWWordReadBack) : std::vector<std::string>{})
          foreign.push_back(std::to_string(tag) + " " + platform::Cp1251ToUtf8(t) + ": " + w);
      gShown.clear();
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != form.get() && w->isVisible() && !qobject_cast<QMenu*>(w)) {
          read(*w);
          w->close();
        }
      if (IsServerListening()) StopListening();
    }
    if (language == 2) read(*form);
    form.reset();
    ResetProcessState();
    SetProgramFolder(dir.path());
  }
  std::string all;
  for (const std::string& f : foreign) all += f + "\n";
  EXPECT_TRUE(foreign.empty()) << foreign.size() << " Latin words in Bulgarian windows:\n" << all;
}

// Qt's own file dialog speaks the interface's language whatever the system's locale: its
// labels and buttons, and its list's kinds, sizes and dates.
TEST_F(MainWindowTest, QtsOwnFileDialogShowsNoEnglishInBulgarian) {
  dir.write("Папка/x.txt", "abc");
  dir.write("SMALL.TXT", "abc");
  WriteTable("T", {4}, {"a"});
  Open({"T"}, false);
  RunGridMenuCommand(*form, 1106, 0, 0);
  std::vector<std::string> foreign;
  int rows = 0;
  testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
    d->setViewMode(QFileDialog::Detail);
    d->setDirectory(QString::fromStdString(dir.path()));
    auto* list = d->findChild<QTreeView*>("treeView");
    if (list && QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) >= 3; }, 5000))
      rows = list->model()->rowCount(list->rootIndex());
    for (const std::string& f : testsupport::ForeignWordsShown(*d)) foreign.push_back(platform::Cp1251ToUtf8(f));
    d->reject();
  });
  form->FindMenuItemByTag(102)->trigger();
  EXPECT_GE(rows, 3);
  std::string all;
  for (const std::string& f : foreign) all += f + "\n";
  EXPECT_TRUE(foreign.empty()) << all;
}

// The text editor of the Editors menu in Bulgarian: F3 opens a file dialog, File › Save as
// another, and neither shows a word of Latin letters, Qt's own parts included.
TEST_F(MainWindowTest, TheTextEditorsOpenAndSaveAsDialogsShowNoEnglishInBulgarian) {
  WriteTable("T", {4}, {"a"});
  Open({"T"}, false);
  const int saveAs = LookupEditorWord("SAVEAS");
  RunGridMenuCommand(*form, 1106, 0, 0);
  std::vector<std::string> foreign, titles;
  const auto read = [&](QFileDialog* d) {
    titles.push_back(platform::FromQString(d->windowTitle()));
    for (const std::string& f : testsupport::ForeignWordsShown(*d, QdWWordReadBack))
      foreign.push_back(platform::Cp1251ToUtf8(f));
    d->reject();
  };
  testsupport::WhenModal<TEditForm1>([&](TEditForm1* e) {
    testsupport::WhenModal<QFileDialog>([&, e](QFileDialog* open) {
      read(open);
      QTimer::singleShot(0, e, [&, e] {
        testsupport::WhenModal<QFileDialog>([&, e](QFileDialog* save) {
          read(save);
          QTimer::singleShot(0, e, [e] { e->close(); });
        });
        ASSERT_NE(e->FindItemByWord(saveAs), nullptr);
        e->FindItemByWord(saveAs)->trigger();
      });
    });
    // F3 is the window's shortcut: the editor is the active window, as a person's is.
    e->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(e));
    QTest::keyClick(e, Qt::Key_F3);
  });
  // However the road goes wrong, the editor closes and the test ends.
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [] {
    while (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  deadline.start(30000);
  form->FindMenuItemByTag(703)->trigger();
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(platform::Cp1251ToUtf8(titles[0]), "Отваряне");
  std::string all;
  for (const std::string& f : foreign) all += f + "\n";
  EXPECT_TRUE(foreign.empty()) << all;
}

// A Bulgarian program's run: the report window mid-run, its gauges' names among its texts,
// and the network's run errors (a connection refused, words that need one) in the error
// list, none with a word of Latin letters but QdW's own words.
TEST_F(MainWindowTest, ABulgarianRunItsReportWindowAndItsNetworkErrorsShowNoEnglish) {
  WriteTable("T", {4}, {"a"});
  const int closedPort = [] {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return static_cast<int>(probe.serverPort());
  }();
  dir.write("WAITS.PRG", "NET USERMODE('WAIT',300)\r\n");
  dir.write("REFUSED.PRG", "NET CONNECTTO(0,'','127.0.0.1'," + std::to_string(closedPort) + ",'ann')\r\n"
                           "NET WAITFOR('REGISTER_AS')\r\n");
  dir.write("NOLINK.PRG", "NET DISCONNECT\r\nNET FILE bob T.BSF\r\n");
  Open({"T"}, false);
  RunGridMenuCommand(*form, 1106, 0, 0);
  std::vector<std::string> foreign;
  std::vector<std::string> reportTexts;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!ReportWindow() || !ReportWindow()->isVisible() || !reportTexts.empty()) return;
    reportTexts = testsupport::ShownTexts(*ReportWindow());
    for (const std::string& f : testsupport::ForeignWordsShown(*ReportWindow(), QdWWordReadBack))
      foreign.push_back("report: " + platform::Cp1251ToUtf8(f));
  });
  watch.start(10);
  bool ok = false;
  for (const char* program : {"WAITS.PRG", "REFUSED.PRG", "NOLINK.PRG"}) {
    SCOPED_TRACE(program);
    gShown.clear();
    form->ExecuteTableCommand(program, ok);
    if (std::string(program) != "WAITS.PRG") {
      EXPECT_FALSE(gShown.empty()) << "the run error is shown";
    }
    for (const std::string& t : gShown)
      for (const std::string& w : testsupport::ForeignWords(t, QdWWordReadBack))
        foreign.push_back(std::string(program) + " " + platform::Cp1251ToUtf8(t) + ": " + w);
  }
  watch.stop();
  const auto shows = [&](const char* utf8) {
    return std::find(reportTexts.begin(), reportTexts.end(), platform::Utf8ToCp1251(utf8)) != reportTexts.end();
  };
  EXPECT_TRUE(shows("ниво:") && shows("кеш:") && shows("подпр:") && shows("пром:")) << "the report window mid-run";
  std::string all;
  for (const std::string& f : foreign) all += f + "\n";
  EXPECT_TRUE(foreign.empty()) << all;
  if (qdw::Client()) qdw::Client()->Stop();
}

TEST_F(MainWindowTest, ALanguageChangeRebuildsTheFileMenuAndTheUserBarFromTheNewFiles) {
  WriteTable("T", {4}, {"a"});
  Open({"T"});
  form->BuildMainMenu(2);
  SavedState.viewSwitches[1] = 1;
  form->RebuildUserControlBar();
  ASSERT_FALSE(form->UserBar()->isHidden());
  const std::string englishFirst = form->UserBar()->Buttons().items.at(0)->caption;
  RunGridMenuCommand(*form, 1106, 0, 0);
  EXPECT_EQ(MainMenuMode, 2);  // still the file's menu, now the Bulgarian file's
  EXPECT_FALSE(form->UserBar()->isHidden());
  EXPECT_NE(form->UserBar()->Buttons().items.at(0)->caption, englishFirst);
  // Without the language's util menu the bar goes off.
  std::filesystem::remove(dir.file("QdWUtilMenuE.mnu"));
  RunGridMenuCommand(*form, 1107, 0, 0);
  EXPECT_EQ(SavedState.viewSwitches[1], 0);
  EXPECT_TRUE(form->UserBar()->isHidden());
  EXPECT_TRUE(gShown.empty());
}

// The interface switch a user types takes the command words with it: the Bulgarian user
// bar, welcome table and menu run as they are written; the English switch brings both back.
TEST_F(MainWindowTest, TheBulgarianSwitchAloneLeavesMenusBarAndWelcomeTableWorking) {
  Open({}, false);
  SavedState.viewSwitches[1] = 1;
  bool ok = false;
  form->ExecuteTableCommand("GRIDCMD(1106,0,0)", ok);
  ASSERT_TRUE(ok);
  form->BuildMainMenu(2);
  EXPECT_EQ(Grid().TableName(), MakePathRelative(InProgramFolder("WELCOME_L.BSF")));
  WriteTable("T", {4}, {"a"});
  form->ExecuteTableCommand(platform::Utf8ToCp1251("ОТВОРИ T"), ok);  // as the welcome table says
  EXPECT_TRUE(ok);
  EXPECT_EQ(Grid().TableName(), "T.BSF");
  // Qt's own file chooser speaks Bulgarian too.
  EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  UserControlBar* bar = form->UserBar();
  ASSERT_FALSE(bar->isHidden());
  const UMenuItem& welcome = *bar->Buttons().items.at(0);
  const QPoint at((welcome.left + welcome.right) / 2, (welcome.top + welcome.bottom) / 2);
  QTest::mouseClick(bar, Qt::LeftButton, {}, at);
  EXPECT_EQ(Grid().TableName(), MakePathRelative(InProgramFolder("WELCOME_L.BSF")));
  // Tools > Language > Bulgarian commands
  QAction* tools = form->menuBar()->actions().at(6);
  ASSERT_NE(tools->menu(), nullptr);
  QAction* language = tools->menu()->actions().at(9);
  ASSERT_NE(language->menu(), nullptr);
  QAction* words = language->menu()->actions().at(1);
  EXPECT_EQ(words->text(), "Български команди");
  words->trigger();
  EXPECT_EQ(CommandWordLanguage, 2);
  EXPECT_TRUE(gShown.empty()) << gShown[0];
  form->ExecuteTableCommand(platform::Utf8ToCp1251("МРЕЖА(1107,0,0)"), ok);
  EXPECT_EQ(InterfaceLanguage, 1);
  EXPECT_EQ(CommandWordLanguage, 1);
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
  form->ExecuteTableCommand("OPEN T", ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(gShown.empty()) << gShown[0];
}

// The title names the table as the file system has it, not as the upper-cased name the
// program keeps.
TEST_F(MainWindowTest, TitleShowsTheTableFileAsTheFileSystemHasIt) {
  dir.write("Sub/t1.FMT", "4\r\n");
  dir.write("Sub/t1.bsf", "    ab  ");
  Open({}, false);
  bool ok = false;
  form->ExecuteTableCommand("OPEN SUB\\T1", ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(Grid().TableName(), "SUB\\T1.BSF");
  EXPECT_TRUE(form->windowTitle().startsWith("Sub/t1.bsf")) << form->windowTitle().toStdString();
}

// A language switch inside a command line changes the open report window too.
TEST_F(MainWindowTest, TheReportWindowOfARunningCommandTakesTheNewLanguage) {
  Open();
  static QString cancel;
  Hooks().ExecuteCommandHook = [](const std::string&) {
    RunGridMenuCommand(*MainForm, 1106, 0, 0);
    cancel = ReportWindow()->Button1->text();
  };
  bool ok = false;
  form->ExecuteTableCommand("SWITCH", ok);
  EXPECT_EQ(cancel, QString::fromUtf8("Отказ"));
}

TEST_F(MainWindowTest, EmptyTableTakesKeysAndEnterAddsItsFirstRow) {
  WriteTable("E", {4, 4}, {});
  Open({"E"});
  EXPECT_EQ(Grid().StatusPanel(1), "0/2");
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Right, Qt::Key_Left})
    Key(k);
  Key(Qt::Key_End, Qt::ControlModifier);
  Key(Qt::Key_Return);
  EXPECT_EQ(Grid().Table()->rowCount, 1);
  QTest::keyClicks(Edit(), "x");
  Key(Qt::Key_Down);
  EXPECT_EQ(Row("E.BSF", 8, 1), "x       ");
}

}  // namespace

TEST_F(MainWindowTest, StateCommandSavesLoadsAndReappliesTheState) {
  WriteTable("T", {4}, {"a"});
  Open({"T"}, false);
  const uint32_t colour = SavedState.colours[3];
  Grid().Display().fontSize = 14;  // what the grid shows is what the state keeps
  bool ok = false;
  form->ExecuteTableCommand("STATE (2,'MINE')", ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(std::filesystem::exists(dir.file("MINE.SYS")));
  SavedState.colours[3] = colour ^ 0xFFFFFFu;
  DefaultTableStatus.fontSize = 9;
  form->ExecuteTableCommand("STATE (1,'MINE')", ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(SavedState.colours[3], colour);
  EXPECT_EQ(DefaultTableStatus.fontSize, 14);  // tables opened from now on take it
  EXPECT_TRUE(gShown.empty());
  // A missing file is reported to the program and leaves the state as it was.
  SavedState.colours[3] = colour ^ 0xFFFFFFu;
  form->ExecuteTableCommand("STATE (1,'NONE')", ok);
  EXPECT_FALSE(ok);
  ASSERT_FALSE(gShown.empty());
  EXPECT_NE(gShown[0].find("NONE.SYS"), std::string::npos);
  EXPECT_EQ(SavedState.colours[3], colour ^ 0xFFFFFFu);
  EXPECT_TRUE(Grid().IsTableShown());
}

TEST_F(MainWindowTest, TitleOptionsSetTheStateSwitchAndTheStatusText) {
  WriteTable("T", {4}, {"a"});
  Open({"T"}, false);
  bool ok = false;
  form->ExecuteTableCommand("TITLE (3) Half done", ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Grid().StatusPanel(2).endsWith(" - Half done")) << platform::FromQString(Grid().StatusPanel(2));
  form->ExecuteTableCommand("TITLE (1)", ok);
  EXPECT_EQ(SavedState.tableWindowSwitch, 1);
  EXPECT_TRUE(Grid().StatusPanel(2).endsWith(" - TITLE (1)"));  // the next command shows itself again
  form->ExecuteTableCommand("TITLE (2)", ok);
  EXPECT_EQ(SavedState.tableWindowSwitch, 0);
}

// After a print with preview whose pages went into a file, the edit box shows the cell
// again, so going on typing or moving stores nothing blank over it.
TEST_F(MainWindowTest, PrintWithPreviewGivesTheEditBoxBackWithTheCell) {
  if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "a printer is installed";
  WriteTable("T", {6, 4}, {"keep  b", "c     d"});
  Open({"T"}, false);
  ASSERT_EQ(Edit()->text(), "keep");
  QAction* preview = form->FindMenuItemByTag(108);
  ASSERT_NE(preview, nullptr);
  testsupport::WhenModal<TPreviewDlg>([](TPreviewDlg* d) {
    testsupport::WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* box) { box->OKBtn->click(); });
    d->OKBtn->click();
  });
  preview->trigger();
  EXPECT_TRUE(std::filesystem::exists(dir.file("T.PDF")));
  EXPECT_TRUE(Edit()->isVisible());
  EXPECT_EQ(Edit()->text(), "keep");
  Key(Qt::Key_Down);
  EXPECT_EQ(Row("T.BSF", 10, 1), "keep  b   ");
  QTest::keyClicks(Edit(), "new");
  Key(Qt::Key_Up);
  EXPECT_EQ(Row("T.BSF", 10, 2), "new   d   ");
}


namespace {

// The table as the window shows it: "rows|columns|cell|cell|...".
std::string ShownCells(GridView& g) {
  GridModel& m = g.Model();
  std::string all = std::to_string(m.rowCount()) + "|" + std::to_string(m.columnCount());
  for (int r = 1; r <= m.rowCount(); ++r)
    for (int c = 1; c <= m.columnCount(); ++c) all += "|" + TrimBlanksSide(m.Cell(r, c), 2);
  return all;
}

// Every road by which another program changes the table the window shows (QdW or Kv as
// another program): the window shows what the files hold before the person presses a key, the
// edit box too, and what the person types then goes into its cell and nothing else.
TEST_F(MainWindowTest, ATableAnotherProgramChangedIsShownAndWrittenAsItsFilesAre) {
  testsupport::WriteSharedTable(dir.path());
  Open({"SHARED"});
  for (const testsupport::SharingChanger& changer : testsupport::SharingChangers())
  for (const testsupport::SharingOp& op : testsupport::SharingOps()) {
    SCOPED_TRACE(std::string(changer.who) + ": " + op.what);
    Grid().ReleaseGridTable();
    testsupport::WriteSharedTable(dir.path());
    ASSERT_TRUE(Grid().ShowTableInGrid("SHARED.BSF"));
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    Key(Qt::Key_Home, Qt::ControlModifier);
    ASSERT_EQ(Edit()->text(), "kv1");
    ASSERT_TRUE(changer.change(dir.path(), op));
    testsupport::TableCells now = testsupport::ReadTableCells(dir.path(), "SHARED");
    const auto seen = [&] { return ShownCells(Grid()) == now.Text() && Edit()->text().toStdString() == now.Cell(1, 1); };
    EXPECT_TRUE(QTest::qWaitFor(seen, 20000)) << ShownCells(Grid()) << " " << Edit()->text().toStdString();
    QTest::keyClicks(Edit(), "mine");
    Key(Qt::Key_Down);
    now.records[0].replace(0, 8, "mine    ");
    EXPECT_EQ(testsupport::ReadTableCells(dir.path(), "SHARED").Text(), now.Text());
  }
}

// A tool outside the suite cuts the table the window shows from 200,000 rows to 10 while the
// person types into row 150,000: the window shows the 10 rows within a moment, and the typed
// text, which no longer has a cell, is said with its cell and not written anywhere.
TEST_F(MainWindowTest, ATableCutByAToolOutsideIsShownCutAndTextTypedForAGoneRowIsSaid) {
  const std::string bsf = testsupport::WriteNumberedTable(dir.path(), "BIG", 200000);
  Open({"BIG"});
  Grid().GoToRow(150000);
  QCoreApplication::processEvents();
  ASSERT_EQ(Edit()->text(), "150000");
  Edit()->selectAll();
  QTest::keyClicks(Edit(), "typed");
  ASSERT_EQ(::truncate(dir.file("BIG.BSF").c_str(), 8 * 11), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Grid().Table()->rowCount == 10 && !gShown.empty(); }, 5000))
      << Grid().Table()->rowCount;
  EXPECT_FALSE(Grid().StatusPanel(0).contains("150000")) << Grid().StatusPanel(0).toStdString();
  const char* look = std::getenv("SUITE_LOOK_DIR");
  if (look) form->grab().save(QString(look) + "/qdw-table-cut-outside.png");
  EXPECT_EQ(Grid().Status().currentRow, 10);
  EXPECT_EQ(Edit()->text(), "10") << "the box on the cell the cursor fell back to";
  EXPECT_EQ(Grid().Status().topRow, 1) << "the rows left fill the screen";
  ASSERT_FALSE(gShown.empty());
  EXPECT_NE(gShown.front().find("BIG.BSF"), std::string::npos) << gShown.front();
  EXPECT_NE(gShown.front().find("(150000, 1) = typed"), std::string::npos) << gShown.front();
  EXPECT_EQ(dir.read("BIG.BSF"), bsf.substr(0, 8 * 11)) << "nothing written, no row made again";
}

// Another program killed half way through rewriting the rows the window shows: the
// window, looking at the table as its mark moved, puts the old rows back and shows them,
// and the file holds them again, every row whole.
TEST_F(MainWindowTest, ARewriteAnotherProgramLeftHalfDoneIsPutBackAndShown) {
  const std::string a(40, 'a');
  testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
  Open({"KT"});
  ASSERT_EQ(TrimBlanksSide(Grid().Model().Cell(1, 1), 2), a);
  testsupport::LeaveRewriteCutShort(dir.path(), "KT", 40, std::string(300 * 40, 'b'), 4096 - 40);
  const std::string journal = testsupport::JournalOf(dir.path(), "KT.BSF");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(journal); }, 20000));
  const testsupport::TableCells t = testsupport::ReadTableCells(dir.path(), "KT");
  ASSERT_EQ(t.Rows(), 300);
  for (int r = 1; r <= 300; ++r) ASSERT_EQ(t.Cell(r, 1), a) << "row " << r;
  EXPECT_EQ(TrimBlanksSide(Grid().Model().Cell(102, 1), 2), a);
  EXPECT_EQ(TrimBlanksSide(Grid().Model().Cell(1, 1), 2), a);
}

// A Kv program writes a column of the rows the window shows: the window shows the new
// cells, and the number the person types into another cell of the row leaves them be.
TEST_F(MainWindowTest, WhatAKvProgramWroteIsShownAndKeptWhenThePersonTypesInTheRow) {
  WriteTable("T", {8, 6}, {"100001  0", "100002  0", "100003  0", "100004  0", "100005  0", "100006  0"});
  dir.write("SETS.KVP",
            "MODULE SETS: TEXT;\r\nVAR R: NUMBER;\r\nBEGIN\r\n  TBASE('T');\r\n  R := 1;\r\n"
            "  WHILE R <= 5 DO\r\n  BEGIN\r\n    SETCELL (R, 2) := 40;\r\n    R := R + 1;\r\n  END;\r\n"
            "  RESULT 'ok';\r\nEND.\r\n");
  Open({"T"});
  ASSERT_EQ(Grid().Model().Cell(1, 2), "0     ");
  ASSERT_TRUE(testsupport::RunProgramProcess("kv", dir.path(), "SETS.KVP"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Grid().Model().Cell(1, 2) == "40    "; }, 20000));
  QTest::keyClicks(Edit(), "999");
  Key(Qt::Key_Down);
  EXPECT_EQ(Row("T.BSF", 14, 1), "999     40    ");
  EXPECT_EQ(Row("T.BSF", 14, 6), "100006  0     ");
}

// Another QdW program inserts a row of the table the window shows and deletes it again and
// again, writing the table anew under its name each time: every value the person types
// goes into its cell of the file that stands then, and nothing is said.
TEST_F(MainWindowTest, ValuesTypedWhileAnotherProgramInsertsRowsAreAllWritten) {
  WriteTable("SM", {8, 10}, {"held    0", "keep    1", "keep    2"});
  dir.write("INS.PRG", "OPEN SM\r\n10 INSERT 1, 2\r\nINSERT -1, 2\r\nIF EXISTFS('STOP.BSF')=1 THEN GOTO 90\r\nGOTO 10\r\n"
                       "90 SRESULT$=1\r\n");
  Open({"SM"});
  const std::string before = testsupport::FileText(dir.file("SM.BSF"));
  const pid_t inserter = testsupport::StartProgramProcess("qdw", dir.path(), "INS.PRG");
  ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return testsupport::FileText(dir.file("SM.BSF")) != before; }));
  int stored = 0;
  for (int k = 1; k <= 25; ++k) {
    Key(Qt::Key_PageUp, Qt::ControlModifier);
    Key(Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClicks(Edit(), QString("v%1").arg(k));
    Key(Qt::Key_Down);
    stored += testsupport::ReadTableCells(dir.path(), "SM").Cell(1, 1) == "v" + std::to_string(k);
  }
  dir.write("STOP.BSF", "");
  const int status = testsupport::WaitProcess(inserter);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stored, 25);
  EXPECT_TRUE(gShown.empty()) << gShown.front();
}

// Two windows joined to the instance registry: the other window (here a writer that
// does not go through the table layer, so only the notice can tell) writes BLUE into a
// cell and announces it. This window reads the row again and shows it at once, and what
// its person types into the row's other cell leaves BLUE be.
TEST_F(MainWindowTest, ANoticeFromAnotherInstanceRereadsTheRowsAndTheirCellsStay) {
  WriteTable("QdWThreadList", {10, 12, 12, 200}, {""});
  WriteTable("FR", {8, 8}, {"apple   red", "banana  yellow", "cherry  red"});
  Open({"FR"});
  ASSERT_TRUE(QTest::qWaitFor([] { return IsInstanceRegistryOpen(); }, 5000));
  JoinInstanceRegistry();
  ASSERT_EQ(InstanceLinkMode, 1);
  ASSERT_EQ(Grid().Model().Cell(2, 2), "yellow  ");
  {
    std::fstream f(dir.file("FR.BSF"), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(2 * 16 + 8);
    f.write("BLUE    ", 8);
  }
  NotifyTableChanged(1, dir.file("FR.BSF"));
  ASSERT_TRUE(PostInstanceMessage(OwnThreadId, 1, 0, 0));  // as the other window's notice comes
  ASSERT_TRUE(QTest::qWaitFor([&] { return Grid().Model().Cell(2, 2) == "BLUE    "; }, 10000));
  Key(Qt::Key_Down);
  QTest::keyClicks(Edit(), "pear");
  Key(Qt::Key_Down);
  EXPECT_EQ(Row("FR.BSF", 16, 2), "pear    BLUE    ");
  LeaveInstanceRegistry();
}

}  // namespace
