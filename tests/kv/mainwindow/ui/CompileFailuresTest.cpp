// A compile that fails reaches whoever asked for it, on every road that compiles: the error
// names the source and the line, a program that asked stops at its statement (kv without a
// screen ends with 2), and the compiled program of the old source is not run in its place.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kv/language/ui/KvTextEditForm.h"
#include "kv/mainwindow/ui/CommandPrompt.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/qt/QtText.h"
#include "tests/kv/language/SubProgramFaults.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

const char* kGoodSource =
    "MODULE BROKEN: TEXT;\r\nVAR A: NUMBER;\r\nBEGIN\r\n  SHOWMSG('BROKEN', 'the old program');\r\n  RESULT 'old';\r\nEND.\r\n";
const char* kBrokenSource = "MODULE BROKEN: TEXT;\r\nVAR A: NUMBER;\r\nBEGIN\r\n  A := ZZ + 1;\r\n  RESULT 'new';\r\nEND.\r\n";
const char* kFailure = "Unknown operand (ZZ)/BROKEN.KVP Line 4";
const char* kNoSource = "File not found (NONE.KVP)";

class CompileFailures : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }

  // kv /PROG `program` without a screen.
  HeadlessEnd Run(const std::string& program) { return RunHeadlessKv(dir_, program); }

  // A program that asks with `statement` and says whether it went on afterwards.
  void WriteAsker(const std::string& statement) {
    dir_.write("ASK.KVP", "MODULE ASK: TEXT;\r\nBEGIN\r\n  " + statement +
                              "\r\n  SHOWMSG('after', 'went on');\r\n  RESULT 'done';\r\nEND.\r\n");
  }

  // BROKEN.PCC compiled from the good source, which is then broken.
  void CompiledThenBroken() {
    dir_.write("BROKEN.KVP", kGoodSource);
    ASSERT_EQ(Run("BROKEN.KVP").code, 0);
    ASSERT_TRUE(std::filesystem::exists(dir_.file("BROKEN.PCC")));
    dir_.write("BROKEN.KVP", kBrokenSource);
  }
  // The same, compiled before this kv was built.
  void CompiledLongAgoThenBroken() {
    CompiledThenBroken();
    std::filesystem::last_write_time(dir_.file("BROKEN.PCC"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  }
};

TEST_F(CompileFailures, EveryRoadThatCompilesSaysTheFailureWithItsPlaceAndStopsWhoAsked) {
  // Without a screen: each road's exit code and standard error.
  const struct {
    const char* road;
    std::function<void()> before;
    std::string start, said;
  } headless[] = {
      {"/PROG a source", [&] { dir_.write("BROKEN.KVP", kBrokenSource); }, "BROKEN.KVP", kFailure},
      {"/PROG a name with only its source", [&] { dir_.write("BROKEN.KVP", kBrokenSource); }, "BROKEN", kFailure},
      {"BUILD", [&] { WriteAsker("GLOBAL(1, 'BUILD(BROKEN.KVP)');"); }, "ASK.KVP", kFailure},
      {"BUILD of no source", [&] { WriteAsker("GLOBAL(1, 'BUILD(NONE.KVP)');"); }, "ASK.KVP", kNoSource},
      {"PROGRAM of a source", [&] { WriteAsker("GLOBAL(1, 'PROGRAM(''BROKEN.KVP'', '''')');"); }, "ASK.KVP",
       kFailure},
      {"PROGRAM of no source", [&] { WriteAsker("GLOBAL(1, 'PROGRAM(''NONE.KVP'', '''')');"); }, "ASK.KVP",
       kNoSource},
      // Queued for when the program has ended: the run ends with the queue, and fails.
      {"BUILD queued", [&] { WriteAsker("GLOBAL(0, 'BUILD(BROKEN.KVP)');"); }, "ASK.KVP", kFailure},
      {"PROGRAM queued", [&] { WriteAsker("GLOBAL(0, 'PROGRAM(''BROKEN.KVP'', '''')');"); }, "ASK.KVP", kFailure},
      {"a LIBRARY compiled first",
       [&] {
         dir_.write("USE.KVP", "MODULE USE: TEXT;\r\nLIBRARY\r\nBROKEN;\r\nBEGIN\r\n  SHOWMSG('after', 'went on');\r\n"
                               "  RESULT 'done';\r\nEND.\r\n");
       },
       "USE.KVP", kFailure},
      // A compiled program older than kv is compiled again before it runs.
      {"a compiled program older than kv, started", [&] { CompiledLongAgoThenBroken(); }, "BROKEN.PCC", kFailure},
      {"a compiled program older than kv, asked for",
       [&] {
         CompiledLongAgoThenBroken();
         WriteAsker("GLOBAL(1, 'PROGRAM(''BROKEN.PCC'', '''')');");
       },
       "ASK.KVP", kFailure},
      // After a failed BUILD the old compiled program is gone: the name compiles the source
      // again, and the compiled file's name finds nothing.
      {"a name after a failed BUILD",
       [&] {
         CompiledThenBroken();
         WriteAsker("GLOBAL(1, 'BUILD(BROKEN.KVP)');");
         ASSERT_EQ(Run("ASK.KVP").code, 2);
       },
       "BROKEN", kFailure},
      {"the compiled file after a failed BUILD",
       [&] {
         CompiledThenBroken();
         WriteAsker("GLOBAL(1, 'BUILD(BROKEN.KVP)');");
         ASSERT_EQ(Run("ASK.KVP").code, 2);
       },
       "BROKEN.PCC", "File not found BROKEN.PCC"},
  };
  for (const auto& r : headless) {
    SCOPED_TRACE(r.road);
    for (const char* file : {"BROKEN.KVP", "BROKEN.PCC", "ASK.KVP", "ASK.PCC", "USE.KVP", "USE.PCC"})
      std::filesystem::remove(dir_.file(file));
    dir_.write("BROKEN.KVP", kBrokenSource);
    r.before();
    const HeadlessEnd e = Run(r.start);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find(r.said), std::string::npos) << e.err;
    EXPECT_EQ(e.err.find("went on"), std::string::npos) << "the program that asked went on\n" << e.err;
    EXPECT_EQ(e.err.find("the old program"), std::string::npos) << e.err;
  }

  // With a screen: the command prompt, Run a program and the program editor's keys.
  std::vector<std::string> shown;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown.push_back(l);
  };
  dir_.write("BROKEN.KVP", kBrokenSource);
  std::filesystem::remove(dir_.file("BROKEN.PCC"));
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // What the road does in a modal window once it shows.
  std::function<bool(QWidget*)> act;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (act && modal && modal->isVisible() && act(modal)) act = nullptr;
  });
  poll.start(5);
  const auto prompt = [&](const std::string& command) {
    return [&, command](QWidget* w) {
      auto* p = qobject_cast<TKvForm5*>(w);
      if (!p) return false;
      p->ComboBox1()->setEditText(platform::ToQString(command));
      QTest::keyClick(p->ComboBox1(), Qt::Key_Return);
      return true;
    };
  };
  // The program editor on BROKEN.KVP, opened from the prompt, gets one key and closes.
  const auto editorKey = [&](QKeySequence key) {
    return [&, key](QWidget* w) {
      if (auto* p = qobject_cast<TKvForm5*>(w)) return prompt("EDIT 'KVP', 'BROKEN.KVP'")(p), false;
      auto* f = qobject_cast<TKvEditForm1*>(w);
      if (!f) return false;
      f->activateWindow();
      if (!QTest::qWaitForWindowActive(f)) return false;
      QTest::keySequence(f, key);
      f->close();
      return true;
    };
  };
  // The program editor opened on the source of the last failure shows it at its line first.
  const std::string firstOpened = "/#4";
  const struct {
    const char* road;
    std::function<bool(QWidget*)> act;
    std::function<void()> start;
    std::vector<std::string> said;
  } windowed[] = {
      {"BUILD at the prompt", prompt("BUILD 'BROKEN.KVP'"),
       [&] { form.findChild<QToolButton*>("MSBNorm")->click(); }, {kFailure}},
      {"BUILD of no source at the prompt", prompt("BUILD 'NONE.KVP'"),
       [&] { form.findChild<QToolButton*>("MSBNorm")->click(); }, {kNoSource}},
      {"Run a program",
       [&](QWidget* w) {
         auto* d = qobject_cast<QFileDialog*>(w);
         if (!d) return false;
         d->selectFile(platform::ToQString(dir_.file("BROKEN.KVP")));
         static_cast<QDialog*>(d)->accept();
         return true;
       },
       [&] {
         form.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
         QTest::keyClick(&form, Qt::Key_F5);
       },
       {kFailure}},
      {"Compile in the program editor", editorKey(QKeySequence(Qt::Key_F9)),
       [&] { form.findChild<QToolButton*>("MSBNorm")->click(); }, {firstOpened, kFailure}},
      {"Run in the program editor", editorKey(QKeySequence(Qt::CTRL | Qt::Key_F9)),
       [&] { form.findChild<QToolButton*>("MSBNorm")->click(); }, {kFailure}},
      {"Run to cursor in the program editor", editorKey(QKeySequence(Qt::Key_F4)),
       [&] { form.findChild<QToolButton*>("MSBNorm")->click(); }, {kFailure}},
  };
  for (const auto& r : windowed) {
    SCOPED_TRACE(r.road);
    shown.clear();
    act = r.act;
    r.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !act && !QApplication::activeModalWidget(); }, 20000));
    EXPECT_EQ(shown, r.said);
  }
  poll.stop();
  form.close();
}

// A BEGIN a sub-program leaves open takes the main body for its own: the fault said is the
// block not closed, at the line of the sub-program's BEGIN, whatever kind of result the
// sub-program gives; a sub-program closed as it should keeps its own error.
TEST_F(CompileFailures, ABeginLeftOpenInASubProgramIsSaidAtItsLine) {
  const auto source = [](const std::string& kind, const std::string& result, const std::string& end) {
    return "MODULE OPN: TEXT;\r\n"             // 1
           "VAR A: NUMBER;\r\n"                // 2
           "FUNCTION F(X: NUMBER): " + kind + ";\r\n"  // 3
           "BEGIN\r\n"                         // 4
           "  IF X > 0 THEN BEGIN\r\n"         // 5
           "    A := 1;\r\n"                   // 6
           + end +                              // 7
           "  RESULT " + result + ";\r\n"      // 8
           "END;\r\n"                          // 9
           "BEGIN\r\n"                         // 10
           "  A := 2;\r\n"                     // 11
           "  RESULT 'ok';\r\n"                // 12
           "END.\r\n";
  };
  const struct {
    const char* what;
    std::string source, said;
  } cases[] = {
      {"a NUMBER sub-program", source("NUMBER", "0", ""), "Block not closed by END (BEGIN)/OPN.KVP Line 4"},
      {"a TEXT sub-program", source("TEXT", "'x'", ""), "Block not closed by END (BEGIN)/OPN.KVP Line 4"},
      {"a CASE left open", source("NUMBER", "0", "  CASE A OF 1: A := 2;\r\n  END;\r\n  CASE A OF 2: A := 3;\r\n"),
       "Block not closed by END (BEGIN)/OPN.KVP Line 4"},
      {"closed, with its own fault", source("NUMBER", "'x'", "  END;\r\n"), "Type mismatch ('x')/OPN.KVP Line "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("OPN.KVP", c.source);
    const HeadlessEnd e = Run("OPN.KVP");
    EXPECT_NE(e.code, 0);
    EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
  }
}

// A fault in a sub-program is said as the same fault in the main body is: the same error,
// at the fault's own line, not at the END behind it nor as a block left open.
TEST_F(CompileFailures, AFaultInASubProgramIsSaidAsInTheMainBodyAtItsLine) {
  for (const SubProgramFault& fault : SubProgramFaults()) {
    SCOPED_TRACE(fault.what);
    std::string said[2];
    for (const bool inSub : {false, true}) {
      dir_.write("SUBF.KVP", SubProgramFaultSource(fault, inSub));
      const HeadlessEnd e = Run("SUBF.KVP");
      EXPECT_EQ(e.code, 2) << e.err;
      // The error's own line of the list.
      const size_t at = e.err.find("/SUBF.KVP Line ");
      ASSERT_NE(at, std::string::npos) << e.err;
      const size_t start = e.err.rfind('\n', at) + 1;
      said[inSub] = e.err.substr(start, e.err.find('\n', at) - start);
    }
    EXPECT_EQ(said[1], said[0]);
    EXPECT_TRUE(said[1].ends_with("/SUBF.KVP Line " + std::to_string(fault.line))) << said[1];
  }
}

// A program that needs itself again says so, with the place that asked: libraries that need
// each other in a cycle, and a program that runs itself (or two that run each other) without
// end, past the nesting the run holds; each stops who asked, and kv without a screen ends
// with 2. A program that runs itself a few times and stops is no fault.
TEST_F(CompileFailures, AProgramThatNeedsItselfAgainSaysSoWithThePlaceThatAsked) {
  const auto program = [&](const std::string& name, const std::string& head, const std::string& body) {
    dir_.write(name + ".KVP", "MODULE " + name + head + ";\r\n" + body + "\r\n  RESULT 'ok';\r\nEND.\r\n");
  };
  program("LS", ": TEXT", "LIBRARY LS;\r\nBEGIN");
  program("CY1", ": TEXT", "LIBRARY CY2;\r\nBEGIN");
  program("CY2", ": TEXT", "LIBRARY CY1;\r\nBEGIN");
  program("SELF", ": TEXT", "BEGIN\r\n  GLOBAL(1, 'PROGRAM(''SELF.KVP'', '''')');");
  program("ONE", ": TEXT", "BEGIN\r\n  GLOBAL(1, 'PROGRAM(''TWO.KVP'', '''')');");
  program("TWO", ": TEXT", "BEGIN\r\n  GLOBAL(1, 'PROGRAM(''ONE.KVP'', '''')');");
  // By its compiled file, once REC.PCC is there, 1000 - K times.
  program("REC", "(K: NUMBER): TEXT",
          "BEGIN\r\n  IF K < 1000 THEN GLOBAL(1, 'PROGRAM(''REC.PCC'', ''' + RTOST(K + 1) + ''')');");
  const struct {
    std::string start, config, said;
  } cases[] = {
      {"LS.KVP", "", "Libraries need each other in a cycle (LS.KVP)/LS.KVP Line 2"},
      {"CY1.KVP", "", "Libraries need each other in a cycle (CY1.KVP)/CY2.KVP Line 2"},
      {"SELF.KVP", "", "Programs nested too deep (100 at most) (SELF.KVP)/SELF.KVP Line 3"},
      {"ONE.KVP", "", "Programs nested too deep (100 at most) (ONE.KVP)/TWO.KVP Line 3"},
      {"REC.KVP(1)", "", "Programs nested too deep (100 at most)/REC.KVP Line 3"},
      {"REC.KVP(995)", "", ""},
      {"CY1.KVP", "KvDefaultBG.cfg", "Библиотеките се изискват една друга в кръг (CY1.KVP)/CY2.KVP ред 2"},
      {"SELF.KVP", "KvDefaultBG.cfg", "Програмите са вложени твърде дълбоко (до 100) (SELF.KVP)/SELF.KVP ред 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.config);
    const HeadlessEnd e = RunHeadlessKv(dir_, c.start, {}, {}, c.config);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(e.code, c.said.empty() ? 0 : 2) << e.err;
    if (!c.said.empty()) EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
    for (const char* word : {"Cannot read", "Hard stack", "не може да се прочете"})
      EXPECT_EQ(e.err.find(word), std::string::npos) << e.err;
  }
}

}  // namespace
}  // namespace kvtest
