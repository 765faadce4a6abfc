// The text editor window offscreen, from a started run-time in a copy of the shipped
// folder: typing and the menu save a file and the state brings the tabs back; a program
// is compiled, stopped at the caret line, stepped and run on; a close while it is
// stopped ends the run and leaves no stop hook behind.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/language/editor/KvTextEdit.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/KvSearchText.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "platform/RecordFile.h"
#include "platform/qt/QtText.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/SubProgramFaults.h"
#include "tests/kv/language/ui/WhenModal.h"

namespace kvtest {
namespace {

using namespace kv;

class KvTextEditForm : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) errors_.push_back(l);
      if (c.memoLines.empty()) errors_.push_back(c.label1);
    };
  }
  void TearDown() override {
    ErrorWindowHook = nullptr;
    FreeStateGroups();
    ProgramFolderTest::TearDown();
  }
  static QAction* Item(TKvEditForm1& f, const QString& text) {
    for (QAction* a : f.MainMenu1->findChildren<QAction*>())
      if (a->text() == text) return a;
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
  }
  // Runs `step` on the open editor as soon as `ready` holds, from the event loop, so the
  // modal loops of the editor go on around it.
  static void When(std::function<bool(TKvEditForm1&)> ready, std::function<void(TKvEditForm1&)> step) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
      TKvEditForm1* f = OpenEditorForm();
      if (!f || !f->isVisible() || !ready(*f)) return;
      timer->stop();
      timer->deleteLater();
      step(*f);
    });
    timer->start();
  }
  static bool Always(TKvEditForm1&) { return true; }
  static std::string Read(const std::string& path) {
    std::string s;
    platform::ReadWholeFile(path, s, 1 << 20);
    return s;
  }
  std::vector<std::string> errors_;
};

TEST_F(KvTextEditForm, TypedTextIsSavedAndTheTabsComeBack) {
  dir_.write("NOTE.TXT", "first\nsecond\n");
  dir_.write("OTHER.TXT", "x");
  When(Always, [](TKvEditForm1& f) {
    EXPECT_EQ(f.tc->count(), 1);
    EXPECT_EQ(f.CurrentFile()->name, "NOTE.TXT");
    QTest::keyClick(&f, Qt::Key_Down);
    QTest::keyClick(&f, Qt::Key_End);
    QTest::keyClicks(&f, " line");
    EXPECT_EQ(f.panels[0]->text(), "2:12");
    EXPECT_EQ(f.tc->tabTextColor(0), QColor(Qt::blue)) << "a modified file's tab is blue";
    Item(f, "&Save")->trigger();
    f.OpenEditorFile("OTHER.TXT", true);
    f.SwitchEditorFile(1);
    QTest::keyClick(&f, Qt::Key_Escape);
  });
  std::string name = "NOTE.TXT", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  EXPECT_FALSE(run);
  EXPECT_EQ(Read(dir_.file("NOTE.TXT")), "first\nsecond line\n") << "the file keeps its LF line ends";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  When(Always, [](TKvEditForm1& f) {
    ASSERT_EQ(f.tc->count(), 2);
    EXPECT_EQ(f.tc->tabText(1), "OTHER.TXT");
    EXPECT_EQ(f.CurrentNumber(), 1);
    EXPECT_EQ(f.CurrentFile()->caretLine, 1);
    EXPECT_EQ(f.CurrentFile()->caretColumn, 11);
    f.close();
  });
  name.clear();
  ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  EXPECT_EQ(DebugStopHook, nullptr);
}

// A Save as that could not write (the disk full) leaves the tab, the title and the next
// save on the file that is there, with the changes still to save.
TEST_F(KvTextEditForm, ASaveAsThatFailsLeavesTheNameOfTheFileThatIsThere) {
  platform::FailWritesPastFileSizeLimit();
  dir_.write("NOTE.TXT", "first\n");
  When(Always, [this](TKvEditForm1& f) {
    QTest::keyClicks(&f, "x");
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit full{0, was.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    WhenModal<QDialog>(&f, [this](QDialog& d) {
      if (auto* files = qobject_cast<QFileDialog*>(&d)) files->selectFile(QString::fromStdString(dir_.file("SECOND.TXT")));
      QMetaObject::invokeMethod(&d, "accept");
    });
    Item(f, "Save &as...")->trigger();
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("SECOND.TXT")));
    EXPECT_EQ(f.CurrentFile()->name, "NOTE.TXT");
    EXPECT_EQ(f.tc->tabText(0), "NOTE.TXT");
    EXPECT_EQ(f.windowTitle(), "NOTE.TXT");
    EXPECT_TRUE(f.CurrentFile()->text.modified);
    f.CurrentFile()->text.modified = 0;
    f.close();
  });
  std::string name = "NOTE.TXT", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_[0].find("SECOND.TXT"), std::string::npos) << errors_[0];
}

// A text never saved is named in the configuration's language: on its tab, in the title
// and in the question before it is dropped.
TEST_F(KvTextEditForm, ATextNeverSavedIsNamedInTheConfigurationsLanguage) {
  StopSystem();
  ClearStartGlobals();
  ExecutablePath = dir_.file("kv");
  CommandLineArguments = {"KvDefaultBG.cfg"};
  StartSystem();
  ASSERT_FALSE(InternalError.flag) << InternalError.text;
  When(Always, [](TKvEditForm1& f) {
    EXPECT_EQ(f.tc->tabText(0), QString::fromUtf8("Безименен_1.KVP"));
    EXPECT_EQ(f.windowTitle(), QString::fromUtf8("Безименен_1.KVP"));
    f.CurrentFile()->text.modified = 0;
    f.close();
  });
  std::string name, params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
}

TEST_F(KvTextEditForm, TheProgramEditorSpeaksTheConfigurationsLanguage) {
  dir_.write("SHOW.KVP", "{ a remark }\r\nMODULE SHOW: NUMBER;\r\nVAR N: NUMBER;\r\nBEGIN\r\n  N := 12.5; // half\r\n"
                         "  RESULT LEN('text') + N;\r\nEND.");
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    if (*config) {
      StopSystem();
      ClearStartGlobals();
      ExecutablePath = dir_.file("kv");
      CommandLineArguments = {config};
      StartSystem();
      ASSERT_FALSE(InternalError.flag) << InternalError.text;
    }
    QString head;
    When(Always, [&](TKvEditForm1& f) {
      head = f.MainMenu1->actions().front()->text();
      f.CurrentFile()->SetSelection({4, 2}, {4, 12});
      f.PaintFile();
      ShotOf(f, *config ? "text-editor-bg" : "text-editor-en");
      f.close();
    });
    std::string name = "SHOW.KVP", params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, 1, run, params));
    EXPECT_EQ(head, *config ? QString::fromUtf8("&Файл") : QString("&File"));
  }
}

TEST_F(KvTextEditForm, OneFileEditedModallyIsSavedByOk) {
  dir_.write("LINE.TXT", "text");
  When(Always, [](TKvEditForm1& f) {
    EXPECT_TRUE(f.okbutton->isVisible());
    EXPECT_TRUE(f.cancelbutton->isVisible());
    QTest::keyClick(&f, Qt::Key_End);
    QTest::keyClicks(&f, "!");
    f.okbutton->click();
  });
  bool ok = false;
  EXPECT_TRUE(EditTextFileModal("LINE.TXT", 2, ok));
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read(dir_.file("LINE.TXT")), "text!");
}

TEST_F(KvTextEditForm, AnUnknownEditorTypeIsRefusedWithAMessage) {
  std::string name = "X.TXT", params;
  bool run = false;
  EXPECT_FALSE(RunTextEditor(name, 7, run, params));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("/editor type"), std::string::npos);
}

const char* kDebugProgram =
    "MODULE DBG: NUMBER;\r\n"       // 1
    "VAR N: NUMBER;\r\n"            // 2
    "FUNCTION TWICE(X: NUMBER): NUMBER;\r\n"  // 3
    "BEGIN\r\n"                     // 4
    "  RESULT X * 2;\r\n"           // 5
    "END;\r\n"                      // 6
    "BEGIN\r\n"                     // 7
    "  N := 1;\r\n"                 // 8
    "  N := TWICE(N);\r\n"          // 9
    "  N := N + 5;\r\n"             // 10
    "  RESULT N;\r\n"               // 11
    "END.";                         // 12

TEST_F(KvTextEditForm, AProgramStopsAtTheCaretLineStepsAndRunsOn) {
  dir_.write("DBG.KVP", kDebugProgram);
  std::vector<int32_t> stops;
  int32_t valueLine = -1;
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 8; ++i) QTest::keyClick(&f, Qt::Key_Down);  // line 9 (0-based 8)
    When([](TKvEditForm1& g) { return g.Stopped(); }, [&](TKvEditForm1& g) {
      stops.push_back(g.CurrentFile()->debugLine);
      EXPECT_EQ(g.panels[2]->text(), "Running..");
      EXPECT_FALSE(Item(g, "&Save")->isEnabled()) << "only the debugging commands work while stopped";
      // An edit while stopped drops the compiled state, not the program that runs.
      QTest::keyClicks(&g, "x");
      EXPECT_EQ(g.CurrentFile()->debugMargin, 0);
      When([&](TKvEditForm1& h) { return h.Stopped() && h.CurrentFile()->debugLine != 8; }, [&](TKvEditForm1& h) {
        stops.push_back(h.CurrentFile()->debugLine);
        valueLine = h.CurrentFile()->caretLine;
        Item(h, "&Run")->trigger();
      });
      Item(g, "Step &over")->trigger();
    });
    Item(f, "Run &to cursor")->trigger();
    EXPECT_FALSE(f.Stopped());
    EXPECT_EQ(f.CurrentFile()->debugLine, -1);
    // The edited file is left unsaved.
    auto* answer = new QTimer;
    QObject::connect(answer, &QTimer::timeout, [answer] {
      if (auto* d = qobject_cast<TOkDialog*>(QApplication::activeModalWidget())) {
        answer->stop();
        answer->deleteLater();
        d->NoBtn->click();
      }
    });
    answer->start(5);
    f.close();
  });
  std::string name = "DBG.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(stops, (std::vector<int32_t>{8, 9}));
  EXPECT_EQ(valueLine, 9);
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(Read(dir_.file("DBG.KVP")), kDebugProgram) << "No leaves the file as it was";
  EXPECT_EQ(DebugMode, 0);
}

TEST_F(KvTextEditForm, StepIntoStopsInTheCalledSubProgram) {
  dir_.write("DBG.KVP", kDebugProgram);
  std::vector<int32_t> stops;
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 8; ++i) QTest::keyClick(&f, Qt::Key_Down);
    When([](TKvEditForm1& g) { return g.Stopped(); }, [&](TKvEditForm1& g) {
      stops.push_back(g.CurrentFile()->debugLine);
      When([&](TKvEditForm1& h) { return h.Stopped() && h.CurrentFile()->debugLine != 8; }, [&](TKvEditForm1& h) {
        stops.push_back(h.CurrentFile()->debugLine);
        QTest::keyClick(&h, Qt::Key_Escape);  // Esc stops the program
      });
      Item(g, "Step &into")->trigger();
    });
    Item(f, "Run &to cursor")->trigger();
    f.close();
  });
  std::string name = "DBG.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(stops, (std::vector<int32_t>{8, 4}));
}

// A loop that calls a function in an expression.
const char* kLoopProgram =
    "MODULE LOOPY: NUMBER;\r\n"             // 1
    "VAR I, S: NUMBER;\r\n"                 // 2
    "FUNCTION SQ(X: NUMBER): NUMBER;\r\n"   // 3
    "BEGIN\r\n"                             // 4
    "  RESULT X * X;\r\n"                   // 5
    "END;\r\n"                              // 6
    "BEGIN\r\n"                             // 7
    "  WHILE I < 3 DO\r\n"                  // 8
    "  BEGIN\r\n"                           // 9
    "    I := I + 1;\r\n"                   // 10
    "    S := S + SQ(I);\r\n"               // 11
    "  END;\r\n"                            // 12
    "  RESULT S;\r\n"                       // 13
    "END.";                                  // 14

// The menu item's own key, as the user presses it.
void PressKeyOf(TKvEditForm1& f, QAction* a) {
  ASSERT_NE(a, nullptr);
  ASSERT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
  // Keys reach the shortcuts of the window that has the focus.
  f.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  QTest::keySequence(&f, a->shortcut());
}

// Whether the menu bar's menu that holds `a` can be opened.
bool MenuOpens(TKvEditForm1& f, QAction* a) {
  for (QAction* head : f.MainMenu1->actions())
    if (head->menu() && head->menu()->actions().contains(a)) return head->isEnabled();
  return false;
}

TEST_F(KvTextEditForm, AfterRunToCursorTheProgramMenuAndItsKeysStepRunToAndGoOn) {
  dir_.write("LOOPY.KVP", kLoopProgram);
  std::vector<int32_t> stops;
  bool menuOpens = false, saveOff = false;
  const auto stoppedAt = [](int32_t line) {
    return [line](TKvEditForm1& g) { return g.Stopped() && g.CurrentFile()->debugLine == line; };
  };
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 10; ++i) QTest::keyClick(&f, Qt::Key_Down);  // line 11
    When(stoppedAt(10), [&](TKvEditForm1& g) {
      stops.push_back(g.CurrentFile()->debugLine);
      menuOpens = MenuOpens(g, Item(g, "Step &into"));
      ShotOf(g, "debugger-stopped");
      saveOff = !Item(g, "&Save")->isEnabled();
      When([](TKvEditForm1& h) { return h.Stopped() && h.CurrentFile()->debugLine != 10; }, [&](TKvEditForm1& h) {
        stops.push_back(h.CurrentFile()->debugLine);  // inside SQ
        When([](TKvEditForm1& k) { return k.Stopped() && k.CurrentFile()->debugLine != 4; }, [&](TKvEditForm1& k) {
          stops.push_back(k.CurrentFile()->debugLine);
          // From the stop, on to the caret's line after the loop.
          while (k.CurrentFile()->caretLine < 12) QTest::keyClick(&k, Qt::Key_Down);
          When(stoppedAt(12), [&](TKvEditForm1& m) {
            stops.push_back(m.CurrentFile()->debugLine);
            PressKeyOf(m, Item(m, "&Run"));
          });
          PressKeyOf(k, Item(k, "Run &to cursor"));
        });
        PressKeyOf(h, Item(h, "Step &over"));
      });
      PressKeyOf(g, Item(g, "Step &into"));
    });
    PressKeyOf(f, Item(f, "Run &to cursor"));
    EXPECT_FALSE(f.Stopped());
    ShotOf(f, "debugger-after-run");
    f.close();
  });
  std::string name = "LOOPY.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_TRUE(menuOpens) << "the Program menu stays open while stopped";
  EXPECT_TRUE(saveOff);
  EXPECT_EQ(stops, (std::vector<int32_t>{10, 4, 5, 12})) << "into SQ, over its RESULT to its END, on to the caret";
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(DebugMode, 0);
}

// Blocks whose BEGIN stands on the line below the condition's THEN or DO.
const char* kBlocksProgram =
    "MODULE BLOCKS: NUMBER;\r\n"  // 0
    "VAR I: NUMBER;\r\n"          // 1
    "BEGIN\r\n"                   // 2
    "  IF I = 0 THEN\r\n"         // 3
    "  BEGIN\r\n"                 // 4
    "    I := 5;\r\n"             // 5
    "  END;\r\n"                  // 6
    "  WHILE I < 7 DO\r\n"        // 7
    "  BEGIN\r\n"                 // 8
    "    I := I + 1;\r\n"         // 9
    "  END;\r\n"                  // 10
    "  RESULT I;\r\n"             // 11
    "END.";                        // 12

TEST_F(KvTextEditForm, RunToCursorStopsAtTheFirstStatementOfABlockBelowItsCondition) {
  dir_.write("BLOCKS.KVP", kBlocksProgram);
  std::vector<int32_t> stops;
  const auto stoppedAt = [](int32_t line) {
    return [line](TKvEditForm1& g) { return g.Stopped() && g.CurrentFile()->debugLine == line; };
  };
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 5; ++i) QTest::keyClick(&f, Qt::Key_Down);
    When(stoppedAt(5), [&](TKvEditForm1& g) {
      stops.push_back(g.CurrentFile()->debugLine);
      while (g.CurrentFile()->caretLine < 9) QTest::keyClick(&g, Qt::Key_Down);
      When(stoppedAt(9), [&](TKvEditForm1& h) {
        stops.push_back(h.CurrentFile()->debugLine);
        Item(h, "&Run")->trigger();
      });
      Item(g, "Run &to cursor")->trigger();
    });
    Item(f, "Run &to cursor")->trigger();
    f.close();
  });
  std::string name = "BLOCKS.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(stops, (std::vector<int32_t>{5, 9}));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A program opened in the editor is drawn at once, before any key.
TEST_F(KvTextEditForm, AnOpenedProgramIsDrawnBeforeAnyKey) {
  std::string source = "MODULE SIXTEEN: NUMBER;\r\nVAR N: NUMBER;\r\nBEGIN\r\n";
  for (int i = 1; i <= 12; ++i) source += "  N := N + " + std::to_string(i) + ";\r\n";
  dir_.write("SIXTEEN.KVP", source + "  RESULT N;\r\nEND.");
  std::set<QRgb> colours;
  When(Always, [&](TKvEditForm1& f) {
    const QImage& im = f.ebox->image;
    for (int y = 0; y < im.height(); y += 2)
      for (int x = 0; x < im.width(); x += 2) colours.insert(im.pixel(x, y));
    ShotOf(f, "editor-opened");
    f.close();
  });
  std::string name = "SIXTEEN.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_GT(colours.size(), 2u) << "the text stands in the box";
}

// The save question says Yes in the configuration's language, shows its whole text
// wrapped and is sized to it.
TEST_F(KvTextEditForm, TheSaveQuestionSaysYesAndShowsItsWholeText) {
  const std::string file = "A_RATHER_LONG_FILE_NAME_FOR_A_NOTE.TXT";
  dir_.write(file, "text");
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(config);
    if (*config) {
      StopSystem();
      ClearStartGlobals();
      ExecutablePath = dir_.file("kv");
      CommandLineArguments = {config};
      StartSystem();
      ASSERT_FALSE(InternalError.flag) << InternalError.text;
    }
    QString yes, memo;
    bool wraps = false, whole = false, fits = false;
    When(Always, [&](TKvEditForm1& f) {
      QTest::keyClicks(&f, "x");
      auto* answer = new QTimer;
      QObject::connect(answer, &QTimer::timeout, [&, answer] {
        auto* d = qobject_cast<TOkDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        answer->stop();
        answer->deleteLater();
        yes = d->OKBtn->text();
        memo = d->Memo1->toPlainText();
        wraps = d->Memo1->lineWrapMode() == QPlainTextEdit::WidgetWidth;
        whole = d->Memo1->verticalScrollBar()->maximum() == 0 && d->Memo1->horizontalScrollBar()->maximum() == 0;
        fits = d->width() < 800 && d->Memo1->width() > d->fontMetrics().horizontalAdvance("has been changed.");
        ShotOf(*d, *config ? "question-save-bg" : "question-save-en");
        d->NoBtn->click();
      });
      answer->start(5);
      f.close();
    });
    std::string name = file, params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, 2, run, params));
    EXPECT_EQ(yes, *config ? QString::fromUtf8("Да") : QString("Yes"));
    EXPECT_EQ(memo, QString::fromStdString("\"" + file + "\" ") + platform::ToQString(InterfaceText(11)));
    EXPECT_TRUE(wraps);
    EXPECT_TRUE(whole) << "nothing to scroll";
    EXPECT_TRUE(fits);
    EXPECT_EQ(Read(dir_.file(file)), "text");
  }
}

TEST_F(KvTextEditForm, ClosingWhileStoppedEndsTheRunAndLeavesNoStopHook) {
  dir_.write("DBG.KVP", kDebugProgram);
  bool stopped = false;
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 9; ++i) QTest::keyClick(&f, Qt::Key_Down);
    When([](TKvEditForm1& g) { return g.Stopped(); }, [&](TKvEditForm1& g) {
      stopped = true;
      g.close();
    });
    Item(f, "Run &to cursor")->trigger();
  });
  std::string name = "DBG.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_TRUE(stopped);
  EXPECT_EQ(OpenEditorForm(), nullptr);
  EXPECT_EQ(DebugStopHook, nullptr);
  EXPECT_EQ(DebugMode, 0);
}

TEST_F(KvTextEditForm, ACompileErrorIsShownAtItsLine) {
  dir_.write("BAD.KVP", "MODULE BAD: NUMBER;\r\nBEGIN\r\n  N := 1;\r\n  RESULT 1;\r\nEND.");
  int32_t line = -2;
  When(Always, [&](TKvEditForm1& f) {
    Item(f, "&Compile")->trigger();
    line = f.CurrentFile()->debugLine;
    EXPECT_FALSE(f.panels[2]->text().isEmpty());
    f.close();
  });
  std::string name = "BAD.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(line, 2);
  EXPECT_FALSE(errors_.empty());
}

// F9 in a program tints the line of a fault in a sub-program as it does in the main body,
// and says the same fault.
TEST_F(KvTextEditForm, F9TintsTheLineOfAFaultInASubProgramAsInTheMainBody) {
  for (const SubProgramFault& fault : SubProgramFaults()) {
    std::string said[2];
    int32_t tinted[2] = {-2, -2};
    for (const bool inSub : {false, true}) {
      SCOPED_TRACE(std::string(fault.what) + (inSub ? " in a sub-program" : " in the main body"));
      dir_.write("SUBF.KVP", SubProgramFaultSource(fault, inSub));
      When(Always, [&](TKvEditForm1& f) {
        PressKeyOf(f, Item(f, "&Compile"));
        tinted[inSub] = f.CurrentFile()->debugLine;
        said[inSub] = platform::FromQString(f.panels[2]->text());
        f.close();
      });
      std::string name = "SUBF.KVP", params;
      bool run = false;
      ASSERT_TRUE(RunTextEditor(name, 1, run, params));
      EXPECT_FALSE(said[inSub].empty());
    }
    SCOPED_TRACE(fault.what);
    EXPECT_EQ(said[1], said[0]);
    EXPECT_EQ(tinted[1], tinted[0]);
    EXPECT_EQ(tinted[1], fault.line - 1);
  }
}

// Program > Main program takes the name typed in any case: the caption shows the program
// as it is on disk, and Compile writes the compiled program beside it under that name.
TEST_F(KvTextEditForm, TheMainProgramIsShownAndCompiledAsItIsOnDisk) {
  dir_.write("Main.kvp", "MODULE MAIN: NUMBER;\r\nBEGIN\r\n  RESULT 1;\r\nEND.");
  dir_.write("part.kvp", "MODULE PART: NUMBER;\r\nBEGIN\r\n  RESULT 2;\r\nEND.");
  QString caption;
  When(Always, [&](TKvEditForm1& f) {
    auto* answer = new QTimer;
    QObject::connect(answer, &QTimer::timeout, [answer] {
      auto* d = qobject_cast<TKvOKGeneralDlg*>(QApplication::activeModalWidget());
      if (!d) return;
      answer->stop();
      answer->deleteLater();
      d->Edit1->setText("main");
      d->OKBtn->click();
    });
    answer->start(5);
    Item(f, "&Main program")->trigger();
    caption = f.windowTitle();
    Item(f, "&Compile")->trigger();
    f.close();
  });
  std::string name = "part.kvp", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(caption, "Main");
  std::set<std::string> compiled;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (TextToUpper(e.path().filename().string()) == "MAIN.PCC") compiled.insert(e.path().filename().string());
  EXPECT_EQ(compiled, (std::set<std::string>{"Main.PCC"}));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(KvTextEditForm, PointingAtAVariableWhileStoppedShowsItsValue) {
  dir_.write("DBG.KVP", kDebugProgram);
  QString global, none;
  When(Always, [&](TKvEditForm1& f) {
    for (int i = 0; i < 9; ++i) QTest::keyClick(&f, Qt::Key_Down);
    When([](TKvEditForm1& g) { return g.Stopped(); }, [&](TKvEditForm1& g) {
      // "N" of "  N := N + 5;" on the stopped line, then "RESULT" of the line below.
      const QPoint n = g.PlacePixel(9, 2) + QPoint(g.CharWidth() / 2, g.LineHeight() / 2);
      QTest::mouseMove(g.ebox, n);
      When([](TKvEditForm1& h) { return !h.ebox->tip.isEmpty(); }, [&](TKvEditForm1& h) {
        global = h.ebox->tip;
        QTest::mouseMove(h.ebox, h.PlacePixel(10, 3) + QPoint(h.CharWidth() / 2, h.LineHeight() / 2));
        When([](TKvEditForm1& k) { return k.ebox->tip.isEmpty(); }, [&](TKvEditForm1& k) {
          none = "none";
          Item(k, "&Run")->trigger();
        });
      });
    });
    Item(f, "Run &to cursor")->trigger();
    f.close();
  });
  std::string name = "DBG.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(global, "Global 2");
  EXPECT_EQ(none, "none") << "a word that is no variable shows no tip";
}

TEST_F(KvTextEditForm, AnEditAfterCompilingDropsTheCompiledState) {
  dir_.write("DBG.KVP", kDebugProgram);
  When(Always, [&](TKvEditForm1& f) {
    Item(f, "&Compile")->trigger();
    EXPECT_EQ(f.CurrentFile()->debugMargin, 1);
    EXPECT_TRUE(Item(f, "I&nspect")->isEnabled());
    QTest::keyClicks(&f, " ");
    EXPECT_EQ(f.CurrentFile()->debugMargin, 0);
    EXPECT_FALSE(Item(f, "I&nspect")->isEnabled());
    QTest::keyClick(&f, Qt::Key_Backspace);
    Item(f, "&Save")->trigger();
    f.close();
  });
  std::string name = "DBG.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The run monitor of the editor's run takes its clicks over the modal editor; its Cancel,
// and Esc in the editor, stop the program, and the editor shows where it stopped.
TEST_F(KvTextEditForm, CancelAndEscStopTheProgramTheEditorRuns) {
  dir_.write("SPIN.KVP",
             "MODULE SPIN: TEXT;\r\nVAR I: NUMBER;\r\nBEGIN\r\n  WHILE I < 2000000000 DO I := I + 1;\r\n"
             "  RESULT 'done';\r\nEND.\r\n");
  InstallRunMonitor();
  for (const bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Esc" : "Cancel");
    errors_.clear();
    int32_t line = -2;
    bool stayed = false;
    When(Always, [&](TKvEditForm1& f) {
      // A few turns of the event loop inside the run, then the stop.
      auto* beat = new QTimer(&f);
      auto turns = std::make_shared<int>(0);
      QObject::connect(beat, &QTimer::timeout, [beat, turns, byKey, &f] {
        if (!ProgramRunning || ++*turns < 4) return;
        beat->stop();
        if (byKey) return QTest::keyClick(&f, Qt::Key_Escape);
        for (QWidget* w : QApplication::topLevelWidgets()) {
          auto* m = qobject_cast<TKvForm7*>(w);
          if (!m || !m->isVisible()) continue;
          // Not the modal editor's child, the monitor would take no click from a person.
          EXPECT_EQ(m->parentWidget(), &f);
          QTest::mouseClick(m->Button1, Qt::LeftButton);
        }
      });
      beat->start(5);
      Item(f, "&Run")->trigger();
      stayed = f.isVisible();
      line = f.CurrentFile()->debugLine;
      f.close();
    });
    std::string name = "SPIN.KVP", params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, 1, run, params));
    EXPECT_TRUE(stayed);
    EXPECT_EQ(line, 3);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Stopped by the user/SPIN.KVP Line 4");
  }
  RunMonitorFactory = nullptr;
  LetEventsInHook = nullptr;
}

// After a compile the margin marks each line the line tables name, a sub-program's lines
// too: grey where a header or declarations stand, blue where code does.
TEST_F(KvTextEditForm, TheMarginMarksTheLinesOfSubProgramsToo) {
  dir_.write("MARGIN.KVP",
             "MODULE MARGIN: NUMBER;\r\n"                 // 1
             "VAR N: NUMBER;\r\n"                         // 2
             "FUNCTION TWICE(X: NUMBER): NUMBER;\r\n"     // 3
             "VAR T: NUMBER;\r\n"                         // 4
             "BEGIN\r\n"                                  // 5
             "  T := X * 2;\r\n"                          // 6
             "  RESULT T;\r\n"                            // 7
             "END;\r\n"                                   // 8
             "FUNCTION HALF(X: NUMBER): NUMBER;\r\n"      // 9
             "BEGIN\r\n"                                  // 10
             "  RESULT X / 2;\r\n"                        // 11
             "END;\r\n"                                   // 12
             "BEGIN\r\n"                                  // 13
             "  N := TWICE(3);\r\n"                       // 14
             "  N := HALF(N);\r\n"                        // 15
             "  RESULT N;\r\n"                            // 16
             "END.");                                      // 17
  std::map<int, QColor> marks;
  When(Always, [&](TKvEditForm1& f) {
    Item(f, "&Compile")->trigger();
    const int top = 4;  // the editor's top margin
    for (int line = 1; line <= 17; ++line)
      marks[line] = f.mbox->image.pixelColor(7, (line - 1) * f.LineHeight() + top + f.LineHeight() / 2);
    ShotOf(f, "editor-margin-marks");
    f.close();
  });
  std::string name = "MARGIN.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  const QColor grey(128, 128, 128), blue(0, 0, 255);
  for (int line : {1, 2, 3, 4, 9}) EXPECT_EQ(marks[line], grey) << "headers and declarations, line " << line;
  for (int line : {6, 7, 8, 11, 12, 14, 15, 16, 17}) EXPECT_EQ(marks[line], blue) << "code, line " << line;
  for (int line : {5, 10, 13}) EXPECT_NE(marks[line], blue) << "no code, line " << line;
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(KvTextEditForm, RunOnADialogDescriptionHandsItBackToTheCaller) {
  dir_.write("FORM.DLG", "FORM 10, 10, 100, 100\r\n");
  When(Always, [&](TKvEditForm1& f) { Item(f, "&Run")->trigger(); });
  std::string name = "FORM.DLG", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 12, run, params));
  EXPECT_TRUE(run);
  EXPECT_EQ(name, "FORM.DLG");
}

TEST_F(KvTextEditForm, TheLastRunErrorIsShownAtItsLineWhenTheEditorOpens) {
  // Compiled with its line table, as the editor compiles; run outside the editor.
  CompileDebugOption = 1;
  EXPECT_EQ(CompileAndRun("FAULTS", "1").rfind("error: ", 0), 0u);
  CompileDebugOption = 0;
  ClearAllErrors();
  int32_t line = -2;
  When(Always, [&](TKvEditForm1& f) {
    line = f.CurrentFile()->debugLine;
    f.close();
  });
  std::string name = "FAULTS.KVP", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 1, run, params));
  EXPECT_EQ(line, 9);
  ASSERT_FALSE(errors_.empty());
  EXPECT_NE(errors_.back().find("/#10"), std::string::npos) << errors_.back();
}

TEST_F(KvTextEditForm, TheSearchDialogKeepsItsHistoriesAndTheRecordOnCancel) {
  SearchRecord r{"old", "keep", 0, 0};
  auto d = BuildSearchTextDialog(false, r);
  EXPECT_FALSE(d->ComboBox2->isVisibleTo(d.get())) << "without replacement only the search text is asked";
  d->ComboBox1->setEditText("needle");
  d->CheckBox1->setChecked(true);
  d->OKBtn->click();
  FinishSearchTextDialog(*d, d->result() == QDialog::Accepted, r);
  EXPECT_EQ(r.search, "needle");
  EXPECT_EQ(r.replacement, "keep");
  EXPECT_EQ(r.caseSensitive, 1);
  d = BuildSearchTextDialog(true, r);
  EXPECT_TRUE(d->ComboBox2->isVisibleTo(d.get()));
  EXPECT_EQ(d->ComboBox1->itemText(0), "needle");
  d->ComboBox1->setEditText("needle");
  d->OKBtn->click();
  FinishSearchTextDialog(*d, true, r);
  d = BuildSearchTextDialog(false, r);
  EXPECT_EQ(d->ComboBox1->count(), 1) << "an equal entry is not repeated";
  d->ComboBox1->setEditText("typed");
  d->CancelBtn->click();
  FinishSearchTextDialog(*d, d->result() == QDialog::Accepted, r);
  EXPECT_EQ(r.search, "needle");
  d = BuildSearchTextDialog(false, r);
  EXPECT_EQ(d->ComboBox1->count(), 1) << "a cancelled text does not enter the history";
}

// The replace dialog in both languages: its captions are the configuration's interface
// texts, each shown whole inside the dialog.
TEST_F(KvTextEditForm, TheSearchDialogSpeaksTheConfigurationsLanguageUncut) {
  dir_.write("NOTE.TXT", "text\n");
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(*config ? config : "English");
    if (*config) {
      StopSystem();
      ClearStartGlobals();
      ExecutablePath = dir_.file("kv");
      CommandLineArguments = {config};
      StartSystem();
      ASSERT_FALSE(InternalError.flag) << InternalError.text;
    }
    When(Always, [&](TKvEditForm1& f) {
      WhenModal<TKvSearchTextDlg>(&f, [&](TKvSearchTextDlg& d) {
        EXPECT_EQ(platform::FromQString(d.windowTitle()), InterfaceText(3));
        EXPECT_EQ(platform::FromQString(d.CancelBtn->text()), InterfaceText(13));
        for (QWidget* w : std::initializer_list<QWidget*>{d.Label1, d.Label2, d.CheckBox1}) {
          SCOPED_TRACE(w->metaObject()->className());
          EXPECT_LE(w->sizeHint().width(), w->width());
          EXPECT_TRUE(d.rect().contains(w->geometry()));
        }
        EXPECT_TRUE(d.rect().contains(d.ComboBox2->geometry()));
        ShotOf(d, *config ? "search-dialog-bg" : "search-dialog-en");
        d.CancelBtn->click();
      });
      Item(f, *config ? QString::fromUtf8("&Замени...") : QString("&Replace..."))->trigger();
      f.close();
    });
    std::string name = "NOTE.TXT", params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  }
}

// The boxes offer their histories as a drop-down only: what the user types and confirms
// with Enter is what is searched for and written, also when an entry of the history
// starts with it or differs from it only in case.
TEST_F(KvTextEditForm, TheSearchBoxesSearchAndWriteWhatIsTyped) {
  dir_.write("NOTE.TXT", "x sq SQ\n");
  const std::string hello = platform::FromQString(QString::fromUtf8("здравей"));
  When(Always, [&](TKvEditForm1& f) {
    // Types into the boxes of the dialog that `item` opens, Tab from the first to the
    // second, and Enter.
    const auto ask = [&f](const char* item, const QString& search, const QString& replacement) {
      WhenModal<TKvSearchTextDlg>(&f, [search, replacement](TKvSearchTextDlg& d) {
        EXPECT_EQ(platform::FromQString(d.CancelBtn->text()), InterfaceText(13));
        QComboBox* box = d.ComboBox1;
        box->setFocus();
        for (const QString& typed : {search, replacement}) {
          box->lineEdit()->selectAll();
          // Key by key, Cyrillic too, as a keyboard sends them.
          for (const QChar ch : typed) QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), {});
          if (box == d.ComboBox2 || !d.ComboBox2->isVisible()) break;
          QTest::keyClick(box, Qt::Key_Tab);
          box = d.ComboBox2;
        }
        QTest::keyClick(box, Qt::Key_Return);
        if (d.isVisible()) d.OKBtn->click();
      });
      Item(f, item)->trigger();
    };
    ask("&Find...", "sq", {});
    ask("&Find...", "SQ", {});
    EXPECT_EQ(TKvEditForm1::Search.search, "SQ") << "not the history's sq";
    ask("&Find...", QString::fromUtf8("здравейПривет"), {});
    ask("&Find...", QString::fromUtf8("здравей"), {});
    EXPECT_EQ(TKvEditForm1::Search.search, hello);
    ask("&Replace...", "zz", "SQUARE");
    QTest::keyClick(&f, Qt::Key_Home);
    QTest::keyClick(&f, Qt::Key_Up);
    ask("&Replace...", "sq", "square");
    EXPECT_EQ(TKvEditForm1::Search.replacement, "square");
    Item(f, "&Save")->trigger();
    f.close();
  });
  std::string name = "NOTE.TXT", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  EXPECT_EQ(Read(dir_.file("NOTE.TXT")), "x square SQ\n");
}

// Search and replace begin at the caret, a match there included, and go on past what
// they left selected; "all" is the whole text wherever the caret is. In the program
// editor and the text editor, by their keys and menu items.
TEST_F(KvTextEditForm, SearchesFindTheMatchAtTheCaretAndAllMeansAll) {
  const std::string fruit = "apple Apple APPLE pineappleapple pie";
  for (const int32_t type : {1, 2}) {
    SCOPED_TRACE(type == 1 ? "program editor" : "text editor");
    const std::string file = type == 1 ? "FRUIT.KVP" : "FRUIT.TXT";
    dir_.write(file, fruit + "\n" + fruit + "\n");
    TKvEditForm1::Search = SearchRecord{};
    std::vector<std::string> steps;
    When(Always, [&](TKvEditForm1& f) {
      // The items' own keys: Ctrl+F, Ctrl+H and Shift+F3.
      const QString find = "&Find...", replace = "&Replace...", next = "Find &next";
      const auto ask = [&f](const QString& item, const char* search, const char* replacement) {
        WhenModal<TKvSearchTextDlg>(&f, [search, replacement](TKvSearchTextDlg& d) {
          d.ComboBox1->setEditText(search);
          d.ComboBox2->setEditText(replacement);
          d.CheckBox1->setChecked(false);
          d.OKBtn->click();
        });
        PressKeyOf(f, Item(f, item));
      };
      const auto line = [&f](int32_t n) {
        SmallTextBufObj& b = f.CurrentFile()->text;
        SkipTextBufLines(b, n);
        return ReadTextBufLine(b);
      };
      const auto selected = [&f] {
        const TCFile& c = *f.CurrentFile();
        return std::to_string(c.selStartColumn) + "-" + std::to_string(c.selEndColumn);
      };
      const auto said = [this] { return errors_.empty() ? std::string() : errors_.back(); };
      QTest::keyClick(&f, Qt::Key_PageDown, Qt::ControlModifier);
      QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);  // the text's start
      // Find: the word at the caret, then on past it.
      ask(find, "apple", "");
      steps.push_back("find " + selected());
      PressKeyOf(f, Item(f, next));
      steps.push_back("next " + selected());
      // Replace from the text's start: the first word, then the second.
      QTest::keyClick(&f, Qt::Key_Home, Qt::ControlModifier);
      ask(replace, "apple", "pear");
      steps.push_back(line(0));
      PressKeyOf(f, Item(f, next));
      steps.push_back(line(0));
      // A replace right after a find takes the find itself.
      QTest::keyClick(&f, Qt::Key_Home, Qt::ControlModifier);
      ask(find, "apple", "");
      ask(replace, "APPLE", "plum");
      steps.push_back(line(0));
      // All, with the caret after the last match: every one in the text, counted, then
      // replaced.
      QTest::keyClick(&f, Qt::Key_PageDown, Qt::ControlModifier);  // the text's end
      QTest::keyClick(&f, Qt::Key_End);
      ask(find, "apple", "");
      Item(f, "Find or replace &all")->trigger();
      steps.push_back(said());
      ask(replace, "apple", "fig");
      Item(f, "Find or replace &all")->trigger();
      steps.push_back(said());
      steps.push_back(line(0));
      steps.push_back(line(1));
      Item(f, "&Save")->trigger();
      f.close();
    });
    std::string name = file, params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, type, run, params));
    EXPECT_EQ(steps, (std::vector<std::string>{"find 0-5", "next 6-11", "pear Apple APPLE pineappleapple pie",
                                               "pear pear APPLE pineappleapple pie",
                                               "pear pear plum pineappleapple pie", "Found 7 \"apple\"",
                                               "Found 7 \"apple\"", "pear pear plum pinefigfig pie",
                                               "fig fig fig pinefigfig pie"}));
  }
}

TEST_F(KvTextEditForm, TheColourWordsOpenTheProgramsColourPicker) {
  dir_.write("NOTE.TXT", "text\n");
  std::string caption;
  When(Always, [&caption](TKvEditForm1& f) {
    kvtest::WhenModal<TKvEColorDlg>(&f, [&caption](TKvEColorDlg& d) {
      caption = d.HeadLabel->text().toStdString();
      d.rscroll->setValue(255);
      d.OKBtn->click();
    });
    f.ExecEditWord(25);  // COLOR_NT
    f.close();
  });
  std::string name = "NOTE.TXT", params;
  bool run = false;
  ASSERT_TRUE(RunTextEditor(name, 2, run, params));
  EXPECT_EQ(caption, InterfaceText(21));
}

// "Save it?" is obeyed on every road of the editor that asks it: Cancel changes nothing
// and runs nothing; No leaves the file as it is on disk, which is then what is compiled
// or run, and the changed text shown is not marked compiled; Yes saves first.
TEST_F(KvTextEditForm, EveryAnswerToSaveItIsObeyed) {
  const std::string before = "MODULE CANC: NUMBER;\r\nVAR A: NUMBER;\r\nBEGIN\r\n  A := 1;\r\n"
                             "  SHOWMSG('ran', 'A is ' + A);\r\n  RESULT A;\r\nEND.\r\n{ no code here }";
  std::string after = before;
  after.replace(after.find("A := 1;"), 7, "A := 7;");
  dir_.write("OTHER.TXT", "other");
  enum Answer { kCancel, kNo, kYes };
  // Answers each question as it shows, in order, and counts them.
  std::vector<Answer> answers;
  int asked = 0;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible()) {
      files->selectFile(QString::fromStdString(dir_.file("CANC.KVP")));
      static_cast<QDialog*>(files)->accept();
    } else if (auto* d = qobject_cast<TOkDialog*>(modal); d && d->isVisible() && !answers.empty()) {
      ++asked;
      const Answer a = answers.front();
      answers.erase(answers.begin());
      (a == kYes ? d->OKBtn : a == kNo ? d->NoBtn : d->CancelBtn)->click();
    }
  });
  poll.start(5);
  const struct {
    const char* road;
    std::function<void(TKvEditForm1&)> act;
    bool compiles, runs, closes, closesTab, reloads;
  } roads[] = {
      {"Compile", [](TKvEditForm1& f) { PressKeyOf(f, Item(f, "&Compile")); }, true, false, false, false, false},
      {"Run", [](TKvEditForm1& f) { PressKeyOf(f, Item(f, "&Run")); }, true, true, false, false, false},
      {"Run to cursor",
       [](TKvEditForm1& f) {
         while (f.CurrentFile()->caretLine < 7) QTest::keyClick(&f, Qt::Key_Down);
         PressKeyOf(f, Item(f, "Run &to cursor"));
       },
       true, true, false, false, false},
      {"Esc", [](TKvEditForm1& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false, false, true, false, false},
      {"Close the tab", [](TKvEditForm1& f) { Item(f, "&Close")->trigger(); }, false, false, false, true, false},
      {"Open it again", [](TKvEditForm1& f) { PressKeyOf(f, Item(f, "&Open...")); }, false, false, false, false, true},
  };
  for (const auto& r : roads) {
    for (const Answer a : {kCancel, kNo, kYes}) {
      SCOPED_TRACE(std::string(r.road) + (a == kCancel ? " Cancel" : a == kNo ? " No" : " Yes"));
      dir_.write("CANC.KVP", before);
      std::filesystem::remove(dir_.file("CANC.PCC"));
      errors_.clear();
      asked = 0;
      bool open = false, modified = false, marked = false, compiled = false;
      int32_t tabs = 0;
      std::string shown;
      QString status;
      When(Always, [&](TKvEditForm1& f) {
        f.OpenEditorFile("OTHER.TXT", true);
        f.SwitchEditorFile(1);
        ASSERT_EQ(f.CurrentFile()->name, "CANC.KVP");
        QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 3; ++i) QTest::keyClick(&f, Qt::Key_Down);
        QTest::keyClick(&f, Qt::Key_End);
        QTest::keyClick(&f, Qt::Key_Left);
        QTest::keyClick(&f, Qt::Key_Backspace);
        QTest::keyClicks(&f, "7");
        answers = {a};
        r.act(f);
        open = f.isVisible();
        tabs = f.FileCount();
        modified = f.File(1).text.modified;
        marked = f.File(1).debugMargin;
        shown = LineOf(f.File(1), 3);
        status = f.panels[2]->text();
        compiled = std::filesystem::exists(dir_.file("CANC.PCC"));
        if (!open) return;
        // Whatever is left changed is not saved on the way out.
        answers = {kNo, kNo};
        f.close();
      });
      std::string name = "CANC.KVP", params;
      bool run = false;
      ASSERT_TRUE(RunTextEditor(name, 1, run, params));
      EXPECT_GE(asked, 1) << "the question was asked";
      // Cancel: nothing changed, nothing compiled or run.
      // No: the file on disk is what was compiled or ran; the text shown is not marked.
      // Yes: saved, and the text shown is what was compiled or ran.
      EXPECT_EQ(Read(dir_.file("CANC.KVP")), a == kYes ? after : before);
      EXPECT_EQ(compiled, r.compiles && a != kCancel);
      std::string ran;
      for (const auto& e : errors_)
        if (e.find("A is") != std::string::npos) ran += e;
      EXPECT_EQ(ran, !r.runs || a == kCancel ? "" : a == kNo ? "A is 1" : "A is 7");
      EXPECT_EQ(marked, r.compiles && a == kYes);
      if (r.compiles && a == kNo) {
        EXPECT_NE(status.indexOf("from the file on disk"), -1) << status.toStdString();
      }
      if (r.compiles && a == kCancel) {
        EXPECT_EQ(status, QString());
      }
      EXPECT_EQ(open, !r.closes || a == kCancel);
      EXPECT_EQ(tabs, r.closesTab && a != kCancel ? 1 : 2);
      if (!r.closesTab || a == kCancel) {
        // The edit is kept unless the file was read again from disk, which No asked for.
        EXPECT_EQ(shown, r.reloads && a == kNo ? "  A := 1;" : "  A := 7;");
        EXPECT_EQ(modified, a == kCancel || (a == kNo && !r.reloads));
      }
    }
  }
  // The modal editor's Cancel button drops the changes without a question: the file stays
  // as it was, the editor closes and its caller is told Cancel. Closing it another way asks.
  {
    SCOPED_TRACE("modal Cancel");
    dir_.write("CANC.KVP", before);
    bool open = true;
    const int askedBefore = asked;
    When(Always, [&](TKvEditForm1& f) {
      QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
      QTest::keyClick(&f, Qt::Key_Home);
      QTest::keyClicks(&f, "{x}");
      answers = {kYes};
      f.cancelbutton->click();
      open = f.isVisible();
    });
    bool ok = true;
    EXPECT_FALSE(EditTextFileModal("CANC.KVP", 2, ok));
    EXPECT_EQ(asked, askedBefore) << "nothing was asked";
    EXPECT_FALSE(open);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Read(dir_.file("CANC.KVP")), before);
    answers.clear();
  }
  for (const Answer a : {kCancel, kNo, kYes}) {
    SCOPED_TRACE(a == kCancel ? "modal close Cancel" : a == kNo ? "modal close No" : "modal close Yes");
    dir_.write("CANC.KVP", before);
    bool open = false;
    When(Always, [&](TKvEditForm1& f) {
      QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
      QTest::keyClick(&f, Qt::Key_Home);
      QTest::keyClicks(&f, "{x}");
      answers = {a};
      f.close();
      open = f.isVisible();
      if (!open) return;
      f.cancelbutton->click();
    });
    bool ok = true;
    EXPECT_EQ(EditTextFileModal("CANC.KVP", 2, ok), a == kYes);
    EXPECT_TRUE(answers.empty()) << "every question was asked";
    EXPECT_EQ(open, a == kCancel);
    EXPECT_EQ(ok, a == kYes);
    EXPECT_EQ(Read(dir_.file("CANC.KVP")), a == kYes ? "{x}" + before : before);
  }
  poll.stop();
}


// A program that names a library and calls its routine twice.
const char* kLibraryUser =
    "MODULE DBG: NUMBER;\r\n"    // 0
    "LIBRARY DLIB;\r\n"          // 1
    "VAR N: NUMBER;\r\n"         // 2
    "BEGIN\r\n"                  // 3
    "  N := 1;\r\n"              // 4
    "  N := TWICE(N);\r\n"       // 5
    "  N := TWICE(N) + 5;\r\n"   // 6
    "  RESULT N;\r\n"            // 7
    "END.";                      // 8
const char* kLibrary =
    "MODULE DLIB;\r\n"                        // 0
    "FUNCTION TWICE(X: NUMBER): NUMBER;\r\n"  // 1
    "BEGIN\r\n"                               // 2
    "  X := X + X;\r\n"                       // 3
    "  RESULT X;\r\n"                         // 4
    "END;\r\n"                                // 5
    "BEGIN\r\n"                               // 6
    "END.";                                   // 7

// Where the debugger stood: the program of the file it showed, and the line (from 0).
using DebugStop = std::pair<std::string, int32_t>;

DebugStop StopOf(TKvEditForm1& f) {
  return {TextToUpper(StripFileExtension(GetFileBaseName(f.CurrentFile()->name))), f.CurrentFile()->debugLine};
}

// At each stop of the debugger, notes where it stands and presses the key of the next
// menu item; the run goes on from the last one.
void PressAtEachStop(std::shared_ptr<std::vector<QString>> items, std::vector<DebugStop>& stops) {
  const auto held = [](TKvEditForm1& g) { return g.Stopped() && !g.panels[2]->text().isEmpty(); };
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [timer, held, items, &stops] {
    TKvEditForm1* g = OpenEditorForm();
    if (!g || !g->isVisible() || !held(*g)) return;
    timer->stop();
    timer->deleteLater();
    stops.push_back(StopOf(*g));
    // The next stop shows its own "Running..".
    g->panels[2]->clear();
    if (items->empty()) return;
    QAction* next = nullptr;
    for (QAction* a : g->MainMenu1->findChildren<QAction*>())
      if (a->text() == items->front()) next = a;
    items->erase(items->begin());
    if (!items->empty()) PressAtEachStop(items, stops);
    PressKeyOf(*g, next);
  });
  timer->start();
}

// Run to cursor and stepping reach a library's routines as the program's own, and the
// library's source is shown in its tab where the run stands.
TEST_F(KvTextEditForm, TheDebuggerStopsAndStepsInALibrarysRoutines) {
  struct Road {
    const char* name;
    bool libraryOpen;
    bool caretInLibrary;
    int32_t caretLine;
    std::vector<QString> keys;  // pressed at the stops, in order
    std::vector<DebugStop> stops;
  };
  const std::vector<Road> roads = {
      {"run to cursor on a line of the library", true, true, 3, {"&Run"}, {{"DLIB", 3}}},
      {"step into the library's routine, through it and back",
       true,
       false,
       5,
       {"Step &into", "Step &over", "Step &over", "Step &over", "Step &over", "&Run"},
       {{"DBG", 5}, {"DLIB", 3}, {"DLIB", 4}, {"DLIB", 5}, {"DBG", 6}, {"DBG", 7}}},
      {"step over a call of the library", true, false, 5, {"Step &over", "&Run"}, {{"DBG", 5}, {"DBG", 6}}},
      {"step into a library that is not open opens it", false, false, 5, {"Step &into", "&Run"},
       {{"DBG", 5}, {"DLIB", 3}}},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    dir_.write("DBG.KVP", kLibraryUser);
    dir_.write("DLIB.KVP", kLibrary);
    // A library compiled before, without the debugger's lines, is compiled again for it.
    CompileProgramFile(dir_.file("DLIB.KVP"));
    ASSERT_FALSE(CompileError.flag) << CompileError.text;
    errors_.clear();
    std::vector<DebugStop> stops;
    bool ended = false;
    When(Always, [&](TKvEditForm1& f) {
      // The main program's tab first.
      if (road.libraryOpen) f.OpenEditorFile("DLIB.KVP", true);
      f.SwitchEditorFile(road.caretInLibrary ? 2 : 1);
      // From the top, whatever the saved state brought back.
      QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
      for (int i = 0; i < road.caretLine; ++i) QTest::keyClick(&f, Qt::Key_Down);
      PressAtEachStop(std::make_shared<std::vector<QString>>(road.keys), stops);
      auto* answer = new QTimer;
      QObject::connect(answer, &QTimer::timeout, [answer] {
        auto* d = qobject_cast<TKvOKGeneralDlg*>(QApplication::activeModalWidget());
        if (!d) return;
        answer->stop();
        answer->deleteLater();
        d->Edit1->setText("DBG");
        d->OKBtn->click();
      });
      answer->start(5);
      Item(f, "&Main program")->trigger();
      PressKeyOf(f, Item(f, "Run &to cursor"));
      ended = !f.Stopped() && DebugMode == 0;
      f.close();
    });
    std::string name = "DBG.KVP", params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, 1, run, params));
    FreeStateGroups();  // each road opens its own tabs and caret
    EXPECT_EQ(stops, road.stops);
    EXPECT_TRUE(ended);
    for (const std::string& e : errors_) ADD_FAILURE() << e;
  }
}

// Every road that stops a program stops one the debugger holds at a line, at that line,
// and says so in the configuration's language.
TEST_F(KvTextEditForm, EveryStopRoadStopsAHeldProgramAndSaysSo) {
  dir_.write("DBG.KVP", kDebugProgram);
  const auto monitor = []() -> TKvForm7* {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<TKvForm7*>(w); m && m->isVisible()) return m;
    return nullptr;
  };
  const std::vector<std::pair<const char*, std::function<void(TKvEditForm1&)>>> roads = {
      {"the run monitor's Cancel",
       [&](TKvEditForm1&) {
         TKvForm7* m = monitor();
         ASSERT_NE(m, nullptr);
         QTest::mouseClick(m->Button1, Qt::LeftButton);
       }},
      {"Escape in the run monitor",
       [&](TKvEditForm1&) {
         TKvForm7* m = monitor();
         ASSERT_NE(m, nullptr);
         QTest::keyClick(m, Qt::Key_Escape);
       }},
      {"Ctrl+Break", [](TKvEditForm1& g) { QTest::keyClick(&g, Qt::Key_Pause, Qt::ControlModifier); }},
      {"Esc in the editor", [](TKvEditForm1& g) { QTest::keyClick(&g, Qt::Key_Escape); }},
      {"the Stop menu item",
       [](TKvEditForm1& g) {
         for (QAction* a : g.MainMenu1->findChildren<QAction*>())
           if (a->text() == "&Stop" || a->text() == QString::fromUtf8("&Спри")) return a->trigger();
         ADD_FAILURE() << "no Stop item";
       }},
  };
  for (const char* config : {"", "KvDefaultBG.cfg"}) {
    if (*config) {
      StopSystem();
      ClearStartGlobals();
      ExecutablePath = dir_.file("kv");
      CommandLineArguments = {config};
      StartSystem();
      ASSERT_FALSE(InternalError.flag) << InternalError.text;
      CompileHook = CompileProgramFile;
    }
    InstallRunMonitor();
    for (const auto& [road, stopBinding] : roads) {
      // clang 14 cannot capture a structured binding, and checks this file on its own.
      const auto& stop = stopBinding;
      SCOPED_TRACE(std::string(road) + (*config ? " (Bulgarian)" : ""));
      errors_.clear();
      bool held = false, ended = false;
      When(Always, [&](TKvEditForm1& f) {
        QTest::keyClick(&f, Qt::Key_PageUp, Qt::ControlModifier);
        for (int i = 0; i < 8; ++i) QTest::keyClick(&f, Qt::Key_Down);  // N := TWICE(N);
        When([](TKvEditForm1& g) { return g.Stopped(); }, [&](TKvEditForm1& g) {
          held = true;
          stop(g);
        });
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QTest::keySequence(&f, QKeySequence(Qt::Key_F4));  // Run to cursor
        ended = !f.Stopped() && DebugMode == 0 && !ProgramRunning;
        f.close();
      });
      std::string name = "DBG.KVP", params;
      bool run = false;
      ASSERT_TRUE(RunTextEditor(name, 1, run, params));
      FreeStateGroups();
      EXPECT_TRUE(held);
      EXPECT_TRUE(ended);
      ASSERT_EQ(errors_.size(), 1u);
      EXPECT_EQ(errors_[0], ConfigurationSays(kStoppedByUserText, "Спряно от потребителя") +
                                ProgramPlaceText("DBG.KVP", 9));
    }
    RunMonitorFactory = nullptr;
    LetEventsInHook = nullptr;
  }
}

// Help > Help and F1 in every kind of editor open the help, or say why they cannot: here
// the viewer is not in the program folder, and the message names it.
TEST_F(KvTextEditForm, EveryEditorsHelpOpensTheHelpOrSaysWhyNot) {
  struct Road {
    int32_t type;
    const char* file;
    const char* text;
    bool byKey;
  };
  const std::vector<Road> roads = {
      {2, "NOTE.TXT", "some text", false},           {2, "NOTE.TXT", "some text", true},
      {1, "P.KVP", "MODULE P;\r\nBEGIN\r\nEND.", true}, {1, "P.KVP", "\r\n\r\n", false},
      {4, "M.MNU", "MENU &File (1)", true},           {11, "C.CFG", "x", false},
      {12, "D.DLG", "LABEL", true},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(std::string(road.file) + (road.byKey ? " F1" : " Help > Help"));
    dir_.write(road.file, road.text);
    errors_.clear();
    When(Always, [&](TKvEditForm1& f) {
      if (road.byKey) {
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        QTest::keyClick(&f, Qt::Key_F1);
      } else {
        QAction* help = nullptr;
        for (QAction* a : f.MainMenu1->findChildren<QAction*>())
          if (a->text() == "&Help" && !a->menu()) help = a;
        ASSERT_NE(help, nullptr);
        help->trigger();
      }
      f.close();
    });
    std::string name = road.file, params;
    bool run = false;
    ASSERT_TRUE(RunTextEditor(name, road.type, run, params));
    FreeStateGroups();
    ASSERT_EQ(errors_.size(), 1u) << "said once";
    // Named as it is looked for here: `vodex` in the program folder.
    EXPECT_NE(errors_[0].find(dir_.file("vodex")), std::string::npos) << errors_[0];
  }
}

}  // namespace
}  // namespace kvtest
