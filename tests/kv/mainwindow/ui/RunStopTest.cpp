// A running program stays in the user's hands: the run monitor's Cancel, Escape in the
// main window and Ctrl+Break in a window the program opened stop it at its next
// statement, with "Stopped by the user" and the line, whichever road the run takes
// (plain loops, number routines, labels, waits); the windows take their events while it
// computes, and a waiting program's scene goes on frame by frame while statements between
// waits still see it as they left it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/GridSortDialog.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvTableUnit.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/foundation/ui/ShownTexts.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"

namespace kvtest {
namespace {

using namespace kv;

class RunStop : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    CollectShownLines(lines_);
  }
  void TearDown() override {
    platform::ResetClock();
    ShippedFolderTest::TearDown();
  }

  static TKvForm7* Monitor() {
    for (QWidget* w : QApplication::allWidgets())
      if (auto* f = qobject_cast<TKvForm7*>(w); f && f->isVisible()) return f;
    return nullptr;
  }

  // Does `act` from the event loop once the run monitor has shown for a few turns of it,
  // as a person would: by then the program is in its long part.
  static void WhenTheMonitorShows(QObject* owner, std::function<void(TKvForm7&)> act) {
    auto* timer = new QTimer(owner);
    auto turns = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act, turns] {
      TKvForm7* f = Monitor();
      if (!f || ++*turns < 4) return;
      timer->stop();
      act(*f);
    });
    timer->start();
  }

  // Shows the window on "/PROG name"; what it showed once the program ended, the window
  // closed by its Exit button.
  std::vector<std::string> Run(const std::string& name, const std::function<void(TForm1&)>& meanwhile = {},
                               const std::string& configuration = {}) {
    lines_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;  // the window of an earlier run closed
    CommandLineArguments = {"/PROG", name};
    if (!configuration.empty()) CommandLineArguments.insert(CommandLineArguments.begin(), configuration);
    TForm1 form;
    if (meanwhile) meanwhile(form);
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lines_.empty() && !ProgramRunning; }, 30000)) << name;
    EXPECT_TRUE(QueueButtonCommand("QUIT", 1, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
    return lines_;
  }

  // A click on the button as the window system brings it, which a modal window the
  // button's window is not part of shuts out.
  static void ClickAsAPerson(QPushButton* button) {
    QWidget* window = button->window();
    ASSERT_NE(window->windowHandle(), nullptr);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
  }

  // Does `act` once the monitor's bar shows a base operation under way.
  static void WhenTheSortRuns(QObject* owner, std::function<void(TKvForm7&)> act) {
    auto* watch = new QTimer(owner);
    QObject::connect(watch, &QTimer::timeout, [watch, act] {
      TKvForm7* f = Monitor();
      if (!f || f->ProgressBar1->value() < 1) return;
      watch->stop();
      act(*f);
    });
    watch->start(0);
  }

  // A scene of one still square to move about.
  void WriteSquare(const std::string& name) { WriteStillSquareScene(dir_.file(name), 8, 0xFF0000); }

  // A base of `rows` rows in a scrambled order: row r holds the key k = r x 7919 mod rows
  // and, in its second column, k mod 997, so that a torn row shows.
  void WriteScrambledBase(const std::string& name, int rows) {
    dir_.write(name + ".FMT", "8\r\n4\r\n");
    std::string data(12, ' ');
    char record[16];
    for (int r = 1; r <= rows; ++r) {
      const int key = static_cast<int>(static_cast<int64_t>(r) * 7919 % rows);
      std::snprintf(record, sizeof record, "%-8d%-4d", key, key % 997);
      data.append(record, 12);
    }
    dir_.write(name + ".BSF", data);
  }

  // The keys of such a base in row order; empty when a row is not whole or a key is
  // missing or doubled.
  std::vector<int> ScrambledKeys(const std::string& name, int rows) {
    const std::string data = dir_.read(name + ".BSF");
    if (data.size() != static_cast<size_t>(rows + 1) * 12) return {};
    std::vector<int> keys;
    std::vector<bool> seen(static_cast<size_t>(rows));
    for (int r = 1; r <= rows; ++r) {
      const int key = std::stoi(data.substr(static_cast<size_t>(r) * 12, 8));
      if (key < 0 || key >= rows || seen[static_cast<size_t>(key)] ||
          std::stoi(data.substr(static_cast<size_t>(r) * 12 + 8, 4)) != key % 997)
        return {};
      seen[static_cast<size_t>(key)] = true;
      keys.push_back(key);
    }
    return keys;
  }

  std::vector<std::string> lines_;
};

// Each program computes for many seconds unless stopped; the stop names the line where
// the run was.
TEST_F(RunStop, CancelStopsAProgramAtTheStatementWhereItIsOnEveryRoadOfTheRunMachine) {
  struct Case {
    const char* name;
    const char* source;
    int line;
  };
  const Case cases[] = {
      {"LOOP",
       "MODULE LOOP: TEXT;\r\n"
       "VAR I: NUMBER;\r\n"
       "BEGIN\r\n"
       "  WHILE I < 2000000000 DO I := I + 1;\r\n"
       "  RESULT 'done';\r\n"
       "END.\r\n",
       4},
      // A number routine's calls run on the number stack.
      {"FIB",
       "MODULE FIB: NUMBER;\r\n"
       "FUNCTION F(K: NUMBER): NUMBER;\r\n"
       "BEGIN\r\n"
       "  IF K < 2 THEN RESULT K ELSE RESULT F(K - 1) + F(K - 2);\r\n"
       "END;\r\n"
       "BEGIN\r\n"
       "  RESULT F(45);\r\n"
       "END.\r\n",
       4},
      // Labels take the statement executor.
      {"JUMPS",
       "MODULE JUMPS: TEXT;\r\n"
       "VAR I: NUMBER;\r\n"
       "LABEL AGAIN;\r\n"
       "BEGIN\r\n"
       "  AGAIN: I := I + 1; IF I < 200000000 THEN GOTO AGAIN;\r\n"
       "  RESULT 'done';\r\n"
       "END.\r\n",
       5},
      // A texts loop goes through the evaluator.
      {"WORDS",
       "MODULE WORDS: TEXT;\r\n"
       "VAR I: NUMBER; S: TEXT;\r\n"
       "BEGIN\r\n"
       "  WHILE I < 200000000 DO BEGIN S := SCOPY('abc' + I, 1, 3); I := I + 1; END;\r\n"
       "  RESULT S;\r\n"
       "END.\r\n",
       4},
      // The waiting program: 100 waits of 200 ms with the bar moving on.
      {"WAITS",
       "MODULE WAITS: TEXT;\r\n"
       "VAR I: NUMBER;\r\n"
       "BEGIN\r\n"
       "  WHILE I < 100 DO\r\n"
       "  BEGIN\r\n"
       "    WAIT(1, 200);\r\n"
       "    PROGRESS(1, I);\r\n"
       "    I := I + 1;\r\n"
       "  END;\r\n"
       "  RESULT 'done';\r\n"
       "END.\r\n",
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write(std::string(c.name) + ".KVP", c.source);
    QObject owner;
    WhenTheMonitorShows(&owner, [](TKvForm7& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); });
    const std::vector<std::string> lines = Run(c.name);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Stopped by the user/" + std::string(c.name) + ".KVP Line " + std::to_string(c.line));
    EXPECT_EQ(UserStopRequested, 0) << "the next run starts afresh";
  }
}

// A wait of any mode, the scene's or a plain one, ends at once on Cancel, not when its
// ten minutes are over.
TEST_F(RunStop, CancelEndsAWaitOfEveryMode) {
  for (int mode : {0, 1, 2, 3, 4, 5}) {
    const std::string name = "WAIT" + std::to_string(mode);
    SCOPED_TRACE(name);
    dir_.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nBEGIN\r\n  WAIT(" + std::to_string(mode) +
                                  ", 600000);\r\n  RESULT 'done';\r\nEND.\r\n");
    QObject owner;
    WhenTheMonitorShows(&owner, [](TKvForm7& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); });
    const std::vector<std::string> lines = Run(name);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Stopped by the user/" + name + ".KVP Line 3");
  }
}

// Every wait of the communicator's words ends at once on the person's stop, the run
// monitor's Cancel or Escape, with the stop at the wait's line: a login nobody answers, a
// registration, a user who never comes, a file the peer never sends.
TEST_F(RunStop, CancelAndEscapeEndEveryNetworkWait) {
  communicator::testing::TestChatServer chat;
  communicator::testing::HandPeer bob(chat.Port());
  QTcpServer silent;  // takes the connection and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  const auto logIn = [](quint16 port) {
    return "  R := NET('ADMIN CONNECTADDRESS 127.0.0.1', 0, 0, 0);\r\n"
           "  R := NET('ADMIN CONNECTPORT', " + std::to_string(port) + ", 0, 0);\r\n"
           "  R := NET('ADMIN CONNECTNICK ann', 0, 0, 0);\r\n";
  };
  const auto client = []() -> communicator::ChatClient* {
    communicator::ChatClientWindow* w = communicator::ClientWindow();
    return w ? &w->Client() : nullptr;
  };
  struct Wait {
    const char* name;
    std::string lines;
    int line;
    std::function<bool()> begun;  // a sign that only the wait itself brings about
  };
  const Wait waits[] = {
      {"CONNECT", logIn(silent.serverPort()) + "  R := NET('ADMIN CONNECT', 600000, 0, 0);\r\n", 7,
       [&] { return silent.hasPendingConnections(); }},
      {"WAITFORREGISTER",
       logIn(silent.serverPort()) +
           "  R := NET('ADMIN CONNECT', 0, 0, 0);\r\n  R := NET('ADMIN WAITFORREGISTER', 600000, 0, 0);\r\n",
       8, [&] { return silent.hasPendingConnections(); }},
      {"WAITFORUSER",
       logIn(chat.Port()) +
           "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n  R := NET('ADMIN WAITFORUSER nobody', 600000, 0, 0);\r\n",
       8, [&] { return client() && client()->Users().size() == 2; }},
      {"RECV",
       logIn(chat.Port()) +
           "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n  R := NET('ADMIN WAITFORUSER bob', 20000, 0, 0);\r\n"
           "  R := NET('RECV bob f.txt', 600000, 0, 0);\r\n",
       9,
       [&] {
         QLabel* mark = communicator::ClientWindow() ? communicator::ClientWindow()->findChild<QLabel*>("SRLabel") : nullptr;
         return mark && mark->text() == "*";
       }},
  };
  const struct {
    const char* name;
    std::function<void(TKvForm7&)> act;
  } roads[] = {
      {"Cancel", [](TKvForm7& f) { QTest::mouseClick(f.Button1, Qt::LeftButton); }},
      {"Escape", [](TKvForm7& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
  };
  for (const auto& road : roads)
    for (const Wait& w : waits) {
      const std::string name = std::string("N") + w.name;
      SCOPED_TRACE(name + " " + road.name);
      dir_.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nVAR R: TEXT;\r\nBEGIN\r\n" + w.lines +
                                    "  RESULT 'done';\r\nEND.\r\n");
      // The person acts a few turns of the event loop after the wait began: turns that come
      // only while it waits.
      QTimer watch;
      int turns = 0;
      QObject::connect(&watch, &QTimer::timeout, [&] {
        TKvForm7* f = Monitor();
        if (!f || !w.begun() || ++turns < 3) return;
        watch.stop();
        road.act(*f);
      });
      watch.start(5);
      const std::vector<std::string> lines = Run(name);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], "Stopped by the user/" + name + ".KVP Line " + std::to_string(w.line));
      while (silent.hasPendingConnections()) delete silent.nextPendingConnection();
    }
}

// While the loop computes, timers fire and the monitor is painted; Escape in the main
// window stops the loop.
TEST_F(RunStop, TheWindowsLiveWhileAProgramComputesAndEscapeInTheMainWindowStopsIt) {
  dir_.write("SPIN.KVP",
             "MODULE SPIN: TEXT;\r\n"
             "VAR I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  WHILE 1 DO I := I + 1;\r\n"
             "END.\r\n");
  int ticks = 0;
  int monitorPaints = 0;
  struct PaintCounter : QObject {
    int& count;
    explicit PaintCounter(int& c) : count(c) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
      if (e->type() == QEvent::Paint && qobject_cast<TKvForm7*>(watched)) ++count;
      return false;
    }
  } counter(monitorPaints);
  qApp->installEventFilter(&counter);
  QTimer beat;
  const std::vector<std::string> lines = Run("SPIN", [&](TForm1& form) {
    QObject::connect(&beat, &QTimer::timeout, [&] {
      // Some beats go by inside the loop before the key comes.
      if (ProgramRunning && ++ticks == 5) QTest::keyClick(&form, Qt::Key_Escape);
    });
    beat.start(10);
  });
  qApp->removeEventFilter(&counter);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Stopped by the user/SPIN.KVP Line 4");
  EXPECT_GE(ticks, 5);
  EXPECT_GT(monitorPaints, 0);
}

// `kv KvDefaultBG.cfg /PROG name`: the run monitor and the stop's line speak the
// configuration's language, as Escape in the monitor stops the program.
TEST_F(RunStop, EscapeInTheRunMonitorStopsTheProgramInTheConfigurationsLanguage) {
  dir_.write("SPIN.KVP",
             "MODULE SPIN: TEXT;\r\n"
             "VAR I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  WHILE 1 DO I := I + 1;\r\n"
             "END.\r\n");
  struct Case {
    const char* configuration;
    const char* command;
    const char* process;
    const char* cancel;
    const char* stopped;  // with the word before the line's number
  };
  const Case cases[] = {
      {"KvDefault.cfg", "Command:", "Process:", "Cancel", "Stopped by the user/SPIN.KVP Line"},
      {"KvDefaultBG.cfg", "Команда:", "Процес:", "Отказ", "Спряно от потребителя/SPIN.KVP ред"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configuration);
    QObject owner;
    std::string command, process, cancel;
    std::vector<std::string> foreign;
    WhenTheMonitorShows(&owner, [&](TKvForm7& f) {
      command = ReadText(f.Label2->text());
      process = ReadText(f.Label3->text());
      cancel = ReadText(f.Button1->text());
      foreign = testsupport::ForeignWordsShown(f, KvWordReadBack);
      QTest::keyClick(&f, Qt::Key_Escape);
    });
    const std::vector<std::string> lines = Run("SPIN", {}, c.configuration);
    EXPECT_EQ(command, platform::Utf8ToCp1251(c.command));
    EXPECT_EQ(process, platform::Utf8ToCp1251(c.process));
    EXPECT_EQ(cancel, platform::Utf8ToCp1251(c.cancel));
    if (std::string(c.configuration) == "KvDefaultBG.cfg") {
      EXPECT_EQ(foreign, std::vector<std::string>{});
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], platform::Utf8ToCp1251(c.stopped) + " 4");
  }
}

// Ctrl+Break in a dialog form the program waits in closes the form and stops the
// program before its next statement.
TEST_F(RunStop, CtrlBreakInTheProgramsDialogClosesItAndStopsTheProgram) {
  dir_.write("ASK.DLG",
             "FORM ('Ask', 100, 100, 220, 100)\r\n"
             "BUTTON (10, 10, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  dir_.write("ASK.KVP",
             "MODULE ASK: TEXT;\r\n"
             "VAR N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  N := DIALOG('ASK', '');\r\n"
             "  SHOWMSG('after', 'the dialog gave ' + N);\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  // Qt's Pause key, and Ctrl+Pause as X11 gives it: the keysym Break with no Qt key.
  for (const bool asX11 : {false, true}) {
    SCOPED_TRACE(asX11 ? "Break keysym" : "Pause key");
    QObject owner;
    bool closed = false;
    WhenModal<QDialog>(&owner, [&](QDialog& d) {
      QKeyEvent key(QEvent::KeyPress, asX11 ? 0 : Qt::Key_Pause, Qt::ControlModifier, 0x7f, asX11 ? 0xff6b : 0, 0x4);
      QApplication::sendEvent(&d, &key);
      closed = !d.isVisible();
    });
    const std::vector<std::string> lines = Run("ASK");
    EXPECT_TRUE(closed);
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_EQ(lines[0], "Stopped by the user/ASK.KVP Line 4");
  }
}

// File > Run a program... runs the program at once, outside the idle pass: however often
// the loop lets the window in, no pass runs and no frame steps the scene until it waits.
TEST_F(RunStop, AProgramRunFromTheMenuComputesWithTheSceneAsItLeftIt) {
  WriteSquare("SQUARE.KVO");
  dir_.write("BUSY.KVP",
             "MODULE BUSY: TEXT;\r\n"
             "VAR N, I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SQUARE.KVO)');\r\n"
             "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
             "  OBJECT(N, 3, '1');\r\n"
             "  OBJECT(N, 2, '3 4');\r\n"
             "  SHOWMSG('before', GETOBJECT(N, '', 3));\r\n"
             "  WHILE I < 30000000 DO I := I + 1;\r\n"
             "  SHOWMSG('after', GETOBJECT(N, '', 3));\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QAction* item = nullptr;
  for (QAction* a : form.menuBar()->findChildren<QAction*>())
    if (a->text() == "&Run a program...") item = a;
  ASSERT_NE(item, nullptr);
  int beats = 0;
  QTimer beat;
  QObject::connect(&beat, &QTimer::timeout, [&] { beats += ProgramRunning ? 1 : 0; });
  beat.start(5);
  QObject owner;
  WhenModal<QDialog>(&owner, [&](QDialog& d) {
    auto* chooser = qobject_cast<QFileDialog*>(&d);
    ASSERT_NE(chooser, nullptr);
    chooser->selectFile(QString::fromStdString(dir_.file("BUSY.KVP")));
    d.accept();
  });
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lines_.size() >= 2 && !ProgramRunning; }, 30000));
  ASSERT_EQ(lines_.size(), 2u) << lines_.back();
  EXPECT_EQ(lines_[1], lines_[0]) << "the square stood still while the program computed";
  EXPECT_GT(beats, 0) << "the window took its events meanwhile";
  form.close();
}

// Cancel while a program sorts a large base stops the sort and the program at the sort's
// line: every row stays whole and in the base once, the rest of the program does not run.
// The person presses Cancel when the monitor's bar shows the sort under way.
TEST_F(RunStop, CancelStopsASortAndLeavesEveryRowWhole) {
  constexpr int kRows = 200000;
  WriteScrambledBase("BIG", kRows);
  dir_.write("SORTBIG.KVP",
             "MODULE SORTBIG: TEXT;\r\n"
             "BEGIN\r\n"
             "  TBASE('BIG');\r\n"
             "  BLOCK('SORT', '>', 1, 1, COUNTRR(0), 2, 1, 0, 0);\r\n"
             "  SHOWMSG('after', 'the program went on');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  QObject owner;
  WhenTheSortRuns(&owner, [](TKvForm7& f) { ClickAsAPerson(f.Button1); });
  const std::vector<std::string> lines = Run("SORTBIG");
  ASSERT_EQ(lines.size(), 1u) << lines.back();
  EXPECT_EQ(lines[0], "Stopped by the user/SORTBIG.KVP Line 4");
  const std::vector<int> keys = ScrambledKeys("BIG", kRows);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kRows)) << "rows lost, doubled or torn";
  EXPECT_FALSE(std::is_sorted(keys.begin(), keys.end())) << "the sort ran to its end";
}

// The monitor's Cancel, Escape in the main window or Ctrl+Break while a program grows a
// base by a count it gives (rows appended or inserted, a column inserted, a block copied
// past a base's end) stops the growth and the program at its line, with the windows alive
// all the while: the bases keep every row they had and no row is cut short. A file-size
// limit keeps what an unstopped growth could write.
TEST_F(RunStop, EveryStopEndsAGrowthOfABaseAndLeavesEveryRowWhole) {
  constexpr int kRows = 1000000;
  WriteScrambledBase("BIG", kRows);
  const std::string before = dir_.read("BIG.BSF");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  limit.rlim_cur = rlim_t{1} << 30;
  setrlimit(RLIMIT_FSIZE, &limit);
  // Each growth is stopped a few blocks in: the disk need not hold all of it, but the
  // weighing before the first write must not refuse it on a small disk.
  platform::AssumeDiskRoom(int64_t{1} << 40);
  const std::unique_ptr<void, void (*)(void*)> diskAsItIs(&saved, [](void*) { platform::AssumeDiskRoom(-1); });
  enum class Stop { Cancel, Escape, CtrlBreak };
  const struct {
    const char* statement;
    Stop stop;
  } cases[] = {
      {"ADDROWS(20000000);", Stop::Cancel},
      {"I := APPENDROW(20000000);", Stop::Cancel},
      {"I := INSROW(1, 20000000);", Stop::Cancel},
      {"I := INSCOL(1, 150);", Stop::Cancel},
      {"COPYBLOCK('BIG', 1, 1, COUNTRR(0), 1, 'WIDE', 0, 0);", Stop::Cancel},
      {"ADDROWS(20000000);", Stop::Escape},
      {"ADDROWS(20000000);", Stop::CtrlBreak},
      {"I := INSCOL(1, 150);", Stop::CtrlBreak},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + (c.stop == Stop::Cancel ? " Cancel" : c.stop == Stop::Escape ? " Escape" : " Ctrl+Break"));
    dir_.write("GROW.KVP", std::string("MODULE GROW: TEXT;\r\n"
                                       "VAR I: NUMBER;\r\n"
                                       "BEGIN\r\n"
                                       "  NEWBASE('WIDE', 'WIDE', 150, 150, 150, 150);\r\n"
                                       "  TBASE('BIG');\r\n"
                                       "  ") +
                               c.statement +
                               "\r\n"
                               "  SHOWMSG('after', 'the program went on');\r\n"
                               "  RESULT 'done';\r\n"
                               "END.\r\n");
    QObject owner;
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { beats += ProgramRunning ? 1 : 0; });
    beat.start(5);
    TForm1* mainWindow = nullptr;
    WhenTheSortRuns(&owner, [&](TKvForm7& f) {
      if (c.stop == Stop::Cancel) return ClickAsAPerson(f.Button1);
      if (c.stop == Stop::Escape) return QTest::keyClick(mainWindow, Qt::Key_Escape);
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Pause, Qt::ControlModifier);
      QApplication::sendEvent(&f, &key);
    });
    const std::vector<std::string> lines = Run("GROW", [&](TForm1& form) { mainWindow = &form; });
    ASSERT_EQ(lines.size(), 1u) << lines.back();
    EXPECT_EQ(lines[0], "Stopped by the user/GROW.KVP Line 6");
    EXPECT_GT(beats, 0) << "the window took its events meanwhile";
    EXPECT_TRUE(dir_.read("BIG.BSF") == before) << "BIG.BSF changed";
    // Rows copied before the stop stay, each whole; the copy did not run to its end.
    const auto wide = std::filesystem::file_size(dir_.file("WIDE.BSF"));
    EXPECT_EQ(wide % 600, 0u);
    EXPECT_LT(wide, (kRows + 1u) * 600u);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
}

// A program stopped in its dialog by Ctrl+Break leaves nothing that stops the next
// program's sort.
TEST_F(RunStop, TheNextProgramSortsAfterAStoppedDialog) {
  dir_.write("ASK.DLG",
             "FORM ('Ask', 100, 100, 220, 100)\r\n"
             "BUTTON (10, 10, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  dir_.write("ASK.KVP",
             "MODULE ASK: TEXT;\r\n"
             "VAR N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  N := DIALOG('ASK', '');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  QObject owner;
  WhenModal<QDialog>(&owner, [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Pause, Qt::ControlModifier); });
  ASSERT_EQ(Run("ASK"), std::vector<std::string>{"Stopped by the user/ASK.KVP Line 4"});
  constexpr int kRows = 1000;
  WriteScrambledBase("SMALL", kRows);
  dir_.write("SORTSMALL.KVP",
             "MODULE SORTSMALL: TEXT;\r\n"
             "BEGIN\r\n"
             "  TBASE('SMALL');\r\n"
             "  BLOCK('SORT', '>', 1, 1, COUNTRR(0), 2, 1, 0, 0);\r\n"
             "  SHOWMSG('sorted', SCELL(1, 1) + SCELL(COUNTRR(0), 1));\r\n"
             "END.\r\n");
  ASSERT_EQ(Run("SORTSMALL").size(), 1u);
  const std::vector<int> keys = ScrambledKeys("SMALL", kRows);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kRows));
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// The same from the table of the program's dialog: its popup's key asks the order, and the
// monitor's Cancel, which the dialog does not shut out, stops the sort and the program;
// the dialog closes so that the program reaches its end.
TEST_F(RunStop, CancelStopsASortInTheTableOfTheProgramsDialog) {
  constexpr int kRows = 200000;
  WriteScrambledBase("BIG", kRows);
  dir_.write("BIGSORT.DLG",
             "FORM ('Big', 50, 50, 400, 300)\r\n"
             "OPTIONS TABLE (READONLY:0)\r\n"
             "TABLE (10, 10, 360, 200, 'BIG')\r\n"
             "BUTTON (10, 230, 80, 25, 'OK', 1, '')\r\n"
             "SHOW\r\n");
  dir_.write("GRIDSORT.KVP",
             "MODULE GRIDSORT: TEXT;\r\n"
             "VAR N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  N := DIALOG('BIGSORT', '');\r\n"
             "  SHOWMSG('after', 'the program went on');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  QObject owner;
  bool sortAsked = false, formClosed = false;
  WhenModal<TKvDForm>(&owner, [&](TKvDForm& form) {
    TTableUnit* table = form.Table(1);
    ASSERT_NE(table, nullptr);
    WhenModal<TGridSortDlg>(&owner, [&](TGridSortDlg& d) {
      sortAsked = true;
      d.OrderBox->setCurrentIndex(2);  // numbers, smallest first
      d.Key1Box->setCurrentIndex(0);
      WhenTheSortRuns(&owner, [](TKvForm7& f) { ClickAsAPerson(f.Button1); });
      d.OkBtn->click();
    });
    QTest::keyClick(table->Editor(), Qt::Key_S, Qt::ControlModifier);
    formClosed = !form.isVisible();
  });
  const std::vector<std::string> lines = Run("GRIDSORT");
  EXPECT_TRUE(sortAsked);
  EXPECT_TRUE(formClosed);
  ASSERT_EQ(lines.size(), 1u) << lines.back();
  EXPECT_EQ(lines[0], "Stopped by the user/GRIDSORT.KVP Line 4");
  const std::vector<int> keys = ScrambledKeys("BIG", kRows);
  ASSERT_EQ(keys.size(), static_cast<size_t>(kRows)) << "rows lost, doubled or torn";
  EXPECT_FALSE(std::is_sorted(keys.begin(), keys.end())) << "the sort ran to its end";
}

// WAIT(1, 1000) steps the scene one frame whenever more than 10 ms of the wait have
// passed: an object with a velocity moves on, and one whose life runs out ends. The
// clock stands still but for a timer that moves it 2 ms a turn of the event loop, so the
// count does not hang on the machine's speed.
TEST_F(RunStop, AWaitingProgramsSceneStepsAFrameEveryTenMilliseconds) {
  WriteSquare("SQUARE.KVO");
  dir_.write("DRIFT.KVP",
             "MODULE DRIFT: TEXT;\r\n"
             "VAR N, M: NUMBER;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SQUARE.KVO)');\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SQUARE.KVO)');\r\n"
             "  M := STTOR(GETOBJECT(0, '', 100));\r\n"
             "  N := M - 1;\r\n"
             "  OBJECT(N, 3, '1');\r\n"
             "  OBJECT(N, 2, '1000 0');\r\n"
             "  OBJECT(M, 3, '1');\r\n"
             "  OBJECT(M, 1, '20');\r\n"
             "  SHOWMSG('objects', GETOBJECT(0, '', 100));\r\n"
             "  WAIT(1, 1000);\r\n"
             "  SHOWMSG('moved', GETOBJECT(N, '', 3));\r\n"
             "  SHOWMSG('objects', GETOBJECT(0, '', 100));\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 50)));
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [] { platform::AdvanceClock(std::chrono::milliseconds(2)); });
  turn.start(0);
  const std::vector<std::string> lines = Run("DRIFT");
  ASSERT_EQ(lines.size(), 3u);
  std::istringstream moved(lines[1]);
  int32_t x = 0, y = 0;
  moved >> x >> y;
  // About 80 frames: one every sixth turn, and never fewer than one every tenth.
  EXPECT_GE(x, 50 * 1000) << lines[1];
  EXPECT_LE(x, 100 * 1000) << lines[1];
  EXPECT_EQ(std::stoi(lines[2]), std::stoi(lines[0]) - 1) << "the short-lived object ended";
}

}  // namespace
}  // namespace kvtest
