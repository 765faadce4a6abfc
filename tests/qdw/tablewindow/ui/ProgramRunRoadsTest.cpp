// A program run from the table window stays in the person's hands and runs the same way
// every time: every road that would close the report window stops the program and says
// so, a table the window handed the program does not stand in the way of its CREATE, a
// program named with a blank in its path is found, and a tab indents as a blank does.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ui/QdWExprWindow.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/tablewindow/ui/GridSettings.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/QtWait.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/qdw/tablewindow/ui/RecordedErrorList.h"

using namespace qdw;

namespace {

qdwtest::RecordedErrorList gRunErrors;

class ProgramRunRoadsTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    gRunErrors.shown.clear();
    gRunErrors.opened = 0;
    ErrorListWindows = &gRunErrors;
  }
  void TearDown() override {
    form.reset();
    ErrorListWindows = nullptr;
    TableWindowTest::TearDown();
  }
  // The window on `table`, with the command machine the program installs.
  void Open(const std::string& table) {
    form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), table});
    form->endProcess = [](int) {};
    form->show();
    ASSERT_TRUE(form->Started());
  }
  bool Run(const std::string& line) {
    bool ok = false;
    form->ExecuteTableCommand(line, ok);
    return ok;
  }
  std::string Shown() const {
    std::string all;
    for (const std::string& s : gRunErrors.shown) all += s + "\n";
    return all;
  }
  std::unique_ptr<TForm4> form;
};

// Escape, the close button and Alt+F4 (both a close event to the window) stop the running
// program, or the long command (a ten-minute wait, a registration nobody answers), as
// Cancel does; the window stays until
// the work has ended, and the end says the person stopped it, in the interface's language.
TEST_F(ProgramRunRoadsTest, EveryRoadThatWouldCloseTheReportWindowStopsTheProgramAndSaysSo) {
  WriteTable("T", {4}, {"a"});
  dir.write("LOOP.PRG", "I=0\r\n10 I=I+1\r\nGOTO 10\r\n");
  struct Road {
    const char* name;
    std::function<void(TForm7*)> act;
  };
  const Road roads[] = {
      {"Cancel", [](TForm7* r) { QTest::mouseClick(r->Button1, Qt::LeftButton); }},
      {"Escape", [](TForm7* r) { QTest::keyClick(r, Qt::Key_Escape); }},
      {"close button, Alt+F4", [](TForm7* r) { r->close(); }},
  };
  struct Work {
    const char* line;
    const char* place;  // where the stop is said to have come, "" for a single command
    bool waitsForTheServer = false;  // the person acts a few turns after the request came
  };
  // A server that takes the connection and never answers: the registration is awaited.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  bool asked = false;  // the client's request to register came
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = silent.nextPendingConnection())
      QObject::connect(s, &QTcpSocket::readyRead, s, [&asked, s] { asked = !s->readAll().isEmpty() || asked; });
  });
  dir.write("JOIN.PRG", "NET CONNECTTO(0, '', '127.0.0.1', " + std::to_string(silent.serverPort()) +
                            ", 'ann')\r\nNET WAITFOR('REGISTER_AS')\r\n");
  const Work works[] = {{"LOOP.PRG", "LOOP.PRG("}, {"NET USERMODE('WAIT', 600000)", ""}, {"JOIN.PRG", "JOIN.PRG(#2)", true}};
  Open("T");
  for (int language : {1, 2}) {
    if (language == 2) {
      RunGridMenuCommand(*form, 1106, 0, 0);  // Bulgarian texts,
      RunGridMenuCommand(*form, 11071, 0, 0);  // the program's English words
    }
    const std::string said = language == 1 ? "stopped by the user" : platform::Utf8ToCp1251("спряно от потребителя");
    for (const Work& work : works)
      for (const Road& road : roads) {
        SCOPED_TRACE(std::string(road.name) + " " + work.line + " " + std::to_string(language));
        gRunErrors.shown.clear();
        bool acted = false, keptAfter = false, guarded = false;
        int turns = 0;
        asked = false;
        QTimer act;
        QObject::connect(&act, &QTimer::timeout, [&] {
          TForm7* report = ReportWindow();
          if (acted || !report || !report->isVisible()) return;
          if (work.waitsForTheServer && (!asked || ++turns < 3)) return;
          acted = true;
          road.act(report);
          keptAfter = ReportWindow() == report && report->isVisible();
        });
        act.start(1);
        // Should the road not stop it, the work is ended after a while, so that the test
        // fails instead of running forever.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&] {
          guarded = true;
          StopRequest = AbortFlag = 1;
        });
        guard.start(testsupport::kWaitMs);
        EXPECT_FALSE(Run(work.line));
        EXPECT_TRUE(acted);
        EXPECT_TRUE(keptAfter);
        EXPECT_FALSE(guarded);
        ASSERT_EQ(gRunErrors.shown.size(), 1u) << Shown();
        EXPECT_NE(gRunErrors.shown[0].find(said), std::string::npos) << Shown();
        EXPECT_NE(UpcaseCyrText(gRunErrors.shown[0]).find(work.place), std::string::npos) << Shown();
        EXPECT_EQ(ReportWindow(), nullptr);
        EXPECT_TRUE(form->Grid()->IsTableShown());
        // The next line runs to its end.
        gRunErrors.shown.clear();
        EXPECT_TRUE(Run("X=1")) << Shown();
      }
  }
}

// The calculator runs a program an expression calls under the report window too: Escape
// there stops it and says so, and the next evaluation's program runs to its end.
TEST_F(ProgramRunRoadsTest, EscapeStopsAProgramTheCalculatorRunsAndTheNextOneRuns) {
  WriteTable("T", {4}, {"a"});
  dir.write("LOOP.PRG", "I=0\r\n10 I=I+1\r\nGOTO 10\r\n");
  dir.write("ONE.PRG", "SRESULT$='done'\r\n");
  Open("T");
  bool acted = false;
  QTimer act;
  QObject::connect(&act, &QTimer::timeout, [&] {
    TForm7* report = ReportWindow();
    if (acted || !report || !report->isVisible() || !ProgramRunning) return;
    acted = true;
    QTest::keyClick(report, Qt::Key_Escape);
  });
  QTimer guard;  // should Escape not stop it, the test fails instead of running forever
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { StopRequest = 1; });
  QString afterStop, afterNext;
  testsupport::WhenModal<TForm6>([&](TForm6* calc) {
    const auto evaluate = [calc](const char* text) {
      calc->ComboBox1->lineEdit()->selectAll();
      QTest::keyClicks(calc->ComboBox1->lineEdit(), text);
      QTest::keyClick(calc->ComboBox1->lineEdit(), Qt::Key_Return);
    };
    act.start(1);
    guard.start(testsupport::kWaitMs);
    evaluate("LOOP.PRG(1)");
    afterStop = QString::fromStdString(Shown());
    gRunErrors.shown.clear();
    evaluate("ONE.PRG(1)");
    afterNext = calc->ValueLabel->text();
    calc->CloseBtn->click();
  });
  form->RunBuiltinMenuCommand(602);
  EXPECT_TRUE(acted);
  EXPECT_TRUE(afterStop.contains("stopped by the user")) << afterStop.toStdString();
  EXPECT_TRUE(gRunErrors.shown.empty()) << Shown();
  EXPECT_EQ(afterNext, "'done'");
  EXPECT_EQ(AbortFlag, 0);
}

// The table the window hands a program (the one it shows, reopened from the last run at
// start) is no table the program chose: its CREATE, DELTABLE and DELFILE replace or delete
// it as they would any other, and the window shows what the program left. A table the
// program opened itself it keeps open, and the refusal names the OPEN.
TEST_F(ProgramRunRoadsTest, TheTableTheWindowHandedGivesWayAndTheProgramsOwnOpenTableDoesNot) {
  struct Case {
    const char* program;
    bool ok;
    const char* refusedAt;  // the OPEN and its place in the refusal; "" when none
    const char* shown;      // the table the window shows afterwards
  };
  const Case cases[] = {
      {"CREATE HELLO(6) new\r\nOPEN HELLO\r\nADDROWS 1\r\nPUT HELLO(1, 1) \"fresh\"\r\n", true, "", "HELLO.BSF"},
      {"CREATE HELLO(6) new\r\nADDROWS 1\r\nPUT HELLO(1, 1) \"fresh\"\r\n", true, "", "HELLO.BSF"},
      {"DELTABLE HELLO\r\nCREATE HELLO(6) new\r\n", true, "", "HELLO.BSF"},
      {"DELTABLE HELLO\r\n", true, "", "QDWBLANK.BSF"},
      {"DELFILE HELLO.BSF\r\nDELFILE HELLO.FMT\r\n", true, "", "QDWBLANK.BSF"},
      {"OPEN HELLO\r\nCREATE HELLO(6) new\r\n", false, "(OPEN HELLO/P.PRG(#1))", "HELLO.BSF"},
      {"OPEN HELLO\r\nDELTABLE HELLO\r\n", false, "(OPEN HELLO/P.PRG(#1))", "HELLO.BSF"},
      {"X=1\r\nOPEN HELLO\r\nDELFILE HELLO.BSF\r\n", false, "(OPEN HELLO/P.PRG(#2))", "HELLO.BSF"},
  };
  WriteTable("T", {4}, {"a"});
  Open("T");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    WriteTable("HELLO", {6}, {"old"});
    ASSERT_TRUE(Run("OPEN HELLO"));  // the person opens it: the window shows it
    ASSERT_EQ(form->Grid()->TableName(), "HELLO.BSF");
    dir.write("P.PRG", c.program);
    gRunErrors.shown.clear();
    EXPECT_EQ(Run("P.PRG"), c.ok) << Shown();
    if (c.ok) {
      EXPECT_TRUE(gRunErrors.shown.empty()) << Shown();
    } else {
      ASSERT_EQ(gRunErrors.shown.size(), 1u);
      EXPECT_EQ(gRunErrors.shown[0].rfind(ReadMessageText(248) + " HELLO.BSF " + c.refusedAt, 0), 0u) << Shown();
      EXPECT_EQ(Row("HELLO.BSF", 6, 1), "old   ");  // nothing was replaced
    }
    ASSERT_TRUE(form->Grid()->IsTableShown());
    EXPECT_EQ(UpcaseCyrText(form->Grid()->TableName()), c.shown);
  }
  // What the first case made.
  WriteTable("HELLO", {6}, {"old"});
  ASSERT_TRUE(Run("OPEN HELLO"));
  dir.write("P.PRG", cases[0].program);
  ASSERT_TRUE(Run("P.PRG")) << Shown();
  EXPECT_EQ(Row("HELLO.BSF", 6, 1), "fresh ");
  EXPECT_EQ(form->Grid()->Table()->rowCount, 2);  // a new table has a blank row
}

// A program saved anew between two runs (by an editor of another program) runs as it now
// is, also when another program calls it: the copy read for an earlier run does not stand
// in for it.
TEST_F(ProgramRunRoadsTest, AProgramChangedOnDiskRunsAsItNowIs) {
  WriteTable("T", {6}, {"a"});
  Open("T");
  dir.write("CALLER.PRG", "RUN PUTS.PRG\r\n");
  for (const char* word : {"one", "second", "3"}) {
    SCOPED_TRACE(word);
    dir.write("PUTS.PRG", std::string("PUT T(1, 1) \"") + word + "\"\r\n");
    for (const char* run : {"PUTS.PRG", "CALLER.PRG"}) {
      WriteTable("T", {6}, {"a"});
      ASSERT_TRUE(Run(run)) << Shown();
      EXPECT_EQ(TrimBlanks(Row("T.BSF", 6, 1)), word) << run;
    }
  }
}

// A program's QUIT ends QdW: the application's end closes every window, and the report
// window of the command that quits lets it, where a person's close would stop the run.
TEST_F(ProgramRunRoadsTest, AProgramsQuitLetsTheReportWindowClose) {
  WriteTable("T", {4}, {"a"});
  Open("T");
  dir.write("Q.PRG", "X=1\r\nQUIT\r\n");
  static bool reportClosed = false;
  reportClosed = false;
  // As the application's end does with every window.
  form->closed = [] { reportClosed = ReportWindow() && ReportWindow()->close(); };
  Run("Q.PRG");
  EXPECT_TRUE(reportClosed);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_TRUE(gRunErrors.shown.empty()) << Shown();
}

// The command window's browse puts a program's full name in its line: a blank in a
// folder's name keeps it one name, with or without its arguments.
TEST_F(ProgramRunRoadsTest, AProgramPathWithABlankFromTheCommandWindowRuns) {
  WriteTable("T", {6, 4}, {"a"});
  Open("T");
  std::filesystem::create_directories(dir.file("my work"));
  dir.write("my work/PUTS.PRG", "PUT T(1, 1) \"ran\"\r\n");
  dir.write("my work/ARG.PRG", "PUT T(1, 2) = FPARAM(1)\r\n");
  const std::vector<std::string> lines = {dir.file("my work/PUTS.PRG"), dir.file("my work/ARG.PRG") + "(7)"};
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    QTimer::singleShot(0, [line] {
      auto* w = qobject_cast<TForm5*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      w->ComboBox1->setEditText(QString::fromStdString(line));
      QTest::mouseClick(w->Button1, Qt::LeftButton);
    });
    form->RunBuiltinMenuCommand(601);
    EXPECT_TRUE(gRunErrors.shown.empty()) << Shown();
  }
  EXPECT_EQ(Row("T.BSF", 10, 1), "ran   7   ");
}

}  // namespace
