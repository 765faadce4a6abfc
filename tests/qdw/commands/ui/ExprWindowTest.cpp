/*
 * Drives the expression window as a user would. A test first hands WhenModal a callback for the
 * form, then calls RunExpressionWindow, which returns once the callback has closed the window. The
 * callback types, clicks and copies what it sees into locals, and the checks after the call
 * compare these with the expression, value and saved flag, which the window changes by reference.
 * Evaluation on show comes later than the show itself, so callbacks wait on the global ExprWindow
 * flags before they read a result. The last test builds the form directly to check its function
 * list.
 */
#include "tests/qdw/commands/CommandMachineFixture.h"

#include "qdw/commands/ui/QdWExprWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>

#include "platform/qt/QtText.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/ErrorWindow.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/QtWait.h"

using namespace qdw;

namespace {

using testsupport::WhenModal;

// Closes every error list as it opens, keeping what each showed.
class ErrorListCloser {
 public:
  // Item texts in the order shown, gathered over the lists closed while this object lives.
  QStringList seen;
  ErrorListCloser() {
    // An error list runs its own modal loop, so the click that opened it does not return until the
    // list closes. The timer still fires inside that loop and is what lets the test go on.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* e = qobject_cast<TForm2*>(QApplication::activeModalWidget());
      // The active modal window may be the expression window itself: the cast then gives null and
      // this tick does nothing. A list not yet visible waits for a later tick.
      if (!e || !e->isVisible()) return;
      for (int i = 0; i < e->ErrListBox->count(); ++i) seen << e->ErrListBox->item(i)->text();
      e->Button1->click();
    });
    timer_.start(0);
  }

 private:
  // Its destruction drops the connection, so the lambda that holds this cannot run after the
  // closer is gone.
  QTimer timer_;
};

class ExprWindowTest : public qdwtest::CommandMachineTest {
 protected:
  void SetUp() override {
    CommandMachineTest::SetUp();
    InstallErrorListWindows();
  }
  void TearDown() override {
    // A global that outlives the test object: it is set back before the base fixture goes down,
    // the reverse of the order in SetUp.
    ErrorListWindows = nullptr;
    CommandMachineTest::TearDown();
  }
};

// Replaces the text by real key events, so the line edit's key handling runs. The selection makes
// the first key overwrite the old text; an empty text types nothing and leaves the old one.
void TypeInto(QComboBox* c, const QString& text) {
  c->lineEdit()->selectAll();
  QTest::keyClicks(c->lineEdit(), text);
}

}  // namespace

TEST_F(ExprWindowTest, EvaluatedOnShowAndSaved) {
  std::string expression = "2*3";
  ExprValue value;
  uint8_t saved = 0;
  QString shown, title, label1, label2;
  WhenModal<TForm6>([&](TForm6* f) {
    ASSERT_TRUE(testsupport::WaitFor([] { return ExprWindow.resultValid == 1; }));
    shown = f->ValueLabel->text();
    title = f->windowTitle();
    label1 = f->Label1->text();
    label2 = f->Label2->text();
    EXPECT_TRUE(f->SaveBtn->isVisible());
    EXPECT_EQ(f->ExprLabel->text(), "2*3");
    f->SaveBtn->click();
  });
  RunExpressionWindow(expression, value, saved, true);
  EXPECT_EQ(shown, "6");
  EXPECT_EQ(title, "Calculator");
  // The ampersand is Qt's mark for the shortcut letter, and text() returns it with the rest.
  EXPECT_EQ(label1, "Ca&lculator:");
  EXPECT_EQ(label2, "Result:");
  EXPECT_EQ(saved, 1);
  ASSERT_EQ(value.kind, kValueNumber);
  EXPECT_EQ(value.number, 6);
  EXPECT_EQ(expression, "2*3");
}

TEST_F(ExprWindowTest, TextsAreShownInQuotesAndTheEnterKeyEvaluates) {
  std::string expression;
  ExprValue value;
  // Starts at 1 so that the 0 expected below must have been written by the window.
  uint8_t saved = 1;
  QString shown, typed;
  WhenModal<TForm6>([&](TForm6* f) {
    TypeInto(f->ComboBox1, "'ab'+'cd'");
    QTest::keyClick(f->ComboBox1->lineEdit(), Qt::Key_Return);
    shown = f->ValueLabel->text();
    typed = f->ComboBox1->currentText();
    // Leaving by Escape hands nothing over: value stays empty although a result was on show.
    QTest::keyClick(f->ComboBox1->lineEdit(), Qt::Key_Escape);
  });
  RunExpressionWindow(expression, value, saved, false);
  EXPECT_EQ(shown, "'abcd'");
  EXPECT_EQ(typed, "'ab'+'cd'");  // Enter is not typed into the expression
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(value.kind, kValueEmpty);
}

TEST_F(ExprWindowTest, SavingAfterAnEditIsRefusedWithMessage62) {
  std::string expression = "1+1";
  ExprValue value;
  uint8_t saved = 0;
  // Must exist before the window runs: the refused Save opens an error list inside the callback.
  ErrorListCloser errors;
  bool stillOpen = false;
  WhenModal<TForm6>([&](TForm6* f) {
    ASSERT_TRUE(testsupport::WaitFor([] { return ExprWindow.resultValid == 1; }));
    // Makes "1+1" into "1+10" after the evaluation, so the result 2 no longer belongs to the text
    // and Save must not take it.
    QTest::keyClicks(f->ComboBox1->lineEdit(), "0");
    f->SaveBtn->click();
    stillOpen = f->isVisible();
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, true);
  EXPECT_EQ(errors.seen, QStringList({"The result is not valid"}));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(saved, 0);
  // The edited text comes back although nothing was saved.
  EXPECT_EQ(expression, "1+10");
}

TEST_F(ExprWindowTest, AnEvaluationErrorIsListedAndLeavesNoResult) {
  std::string expression = "1+";
  ExprValue value;
  uint8_t saved = 0;
  ErrorListCloser errors;
  QString shown;
  WhenModal<TForm6>([&](TForm6* f) {
    // A failed evaluation leaves resultValid at 0, so waiting for that flag would run out of time;
    // evaluateOnShow falling to 0 tells that the attempt is over.
    ASSERT_TRUE(testsupport::WaitFor([] { return ExprWindow.evaluateOnShow == 0; }));
    shown = f->ValueLabel->text();
    f->SaveBtn->click();  // no result: refused again
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, true);
  ASSERT_GE(errors.seen.size(), 2);  // the evaluation's error, then the refused Save
  EXPECT_EQ(errors.seen.back(), "The result is not valid");
  EXPECT_EQ(shown, "0");
  EXPECT_EQ(saved, 0);
  EXPECT_FALSE(IsRunErrorSet());
}

// Whatever an evaluation throws (here the report shown for a program called as a function)
// ends it with the command machine's run error, listed; the window stays and calculates on.
TEST_F(ExprWindowTest, AnExceptionInAnEvaluationIsListedAndTheWindowGoesOn) {
  static int thrown = 0;
  // Set again on each run, because a static keeps its count when the test is repeated in one
  // process.
  thrown = 0;
  // The first evaluation, by Enter, meets the runtime_error and the second, by the button, the
  // bad_alloc, so both kinds of exception are taken through the same window.
  Hooks().ShowReportHook = [](const std::string&) {
    if (thrown++ == 0) throw std::runtime_error("report gone");
    throw std::bad_alloc();
  };
  dir.write("P.PRG", "SRESULT$=7\r\n");
  std::string expression;
  ExprValue value;
  uint8_t saved = 0;
  ErrorListCloser errors;
  QString after;
  WhenModal<TForm6>([&](TForm6* f) {
    f->ComboBox1->setEditText("P.PRG(1)+1");
    QTest::keyClick(f->ComboBox1->lineEdit(), Qt::Key_Return);
    f->EqualsBtn->click();
    TypeInto(f->ComboBox1, "2*3");
    f->EqualsBtn->click();
    after = f->ValueLabel->text();
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, false);
  // The runtime_error is listed as message 238 with its own text, the bad_alloc as message 237
  // with the expression that was being evaluated.
  EXPECT_EQ(errors.seen, QStringList({QString::fromStdString(ReadMessageText(238) + " report gone"),
                                      QString::fromStdString(ReadMessageText(237) + " P.PRG(1)+1")}))
      << errors.seen.join("|").toStdString();
  EXPECT_EQ(after, "6");
  EXPECT_FALSE(IsRunErrorSet());
}

TEST_F(ExprWindowTest, TheEditorsFormEvaluatesItsTextAndOffersNoSave) {
  // The marker in expression selects this form. The text to evaluate then comes from value, and on
  // return it has replaced the marker.
  std::string expression = kExprWindowEditorMarker;
  ExprValue value;
  SetExprValueText(value, "10/4");
  uint8_t saved = 0;
  QString shown;
  bool saveShown = true;
  WhenModal<TForm6>([&](TForm6* f) {
    ASSERT_TRUE(testsupport::WaitFor([] { return ExprWindow.resultValid == 1; }));
    shown = f->ValueLabel->text();
    saveShown = f->SaveBtn->isVisible();
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, true);
  EXPECT_EQ(shown, "2.5");
  EXPECT_FALSE(saveShown);
  EXPECT_EQ(expression, "10/4");

  // Without a text value nothing is evaluated.
  expression = kExprWindowEditorMarker;
  SetExprValueNumber(value, 3);
  WhenModal<TForm6>([&](TForm6* f) {
    shown = f->ExprLabel->text();
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, true);
  EXPECT_EQ(shown, "(..)");
}

TEST_F(ExprWindowTest, HistoryKeepsEachExpressionOnceNewestFirst) {
  HardStack& history = *RecentLists[2];
  // A full stack takes no more pushes: "0" to "31" stay and "32" to "39" are dropped, which is why
  // "31" is the newest below.
  for (int i = 0; i < 40; ++i) HardStackPushText(history, std::to_string(i));  // 32 kept
  ASSERT_EQ(history.count, 32);
  std::string expression;
  ExprValue value;
  uint8_t saved = 0;
  WhenModal<TForm6>([&](TForm6* f) {
    EXPECT_EQ(f->ComboBox1->count(), 32);
    EXPECT_EQ(f->ComboBox1->itemText(0), "31");
    EXPECT_EQ(f->ComboBox1->currentText(), "31");
    TypeInto(f->ComboBox1, "7*7");
    f->EqualsBtn->click();
    // The same text evaluated twice must give one entry; a second "7*7" would stand at item 1 or 2
    // and shift "31" down.
    f->EqualsBtn->click();
    // "20" is already among the 32 entries, so it moves to the front instead of being added.
    TypeInto(f->ComboBox1, "20");
    f->EqualsBtn->click();
    EXPECT_EQ(f->ComboBox1->itemText(0), "20");
    EXPECT_EQ(f->ComboBox1->itemText(1), "7*7");
    EXPECT_EQ(f->ComboBox1->findText("20"), 0);
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, false);
  // "7*7" was new and "20" only moved, so one older entry made room. The stack has its newest
  // entry at the highest index, the reverse of the combo box.
  ASSERT_EQ(history.count, 32);
  EXPECT_EQ(HardStackTextAt(history, 31), "20");
  EXPECT_EQ(HardStackTextAt(history, 30), "7*7");
  EXPECT_EQ(HardStackTextAt(history, 29), "31");
}

TEST_F(ExprWindowTest, TheKeypadDecimalKeyTypesAPoint) {
  std::string expression;
  ExprValue value;
  uint8_t saved = 0;
  WhenModal<TForm6>([&](TForm6* f) {
    TypeInto(f->ComboBox1, "1");
    // Built by hand to carry the keypad modifier together with a comma as its text, as a keypad
    // sends it where the decimal sign is a comma. sendEvent delivers it at once, so the point is
    // in place before the "5".
    QKeyEvent comma(QEvent::KeyPress, Qt::Key_Comma, Qt::KeypadModifier, QStringLiteral(","));
    QApplication::sendEvent(f->ComboBox1->lineEdit(), &comma);
    QTest::keyClicks(f->ComboBox1->lineEdit(), "5");
    f->CloseBtn->click();
  });
  RunExpressionWindow(expression, value, saved, false);
  EXPECT_EQ(expression, "1.5");
}

// The calculator lists every function with its arguments, texts in quotes, in each
// language; Enter or a double click on one writes its name and parenthesis at the caret.
TEST_F(ExprWindowTest, TheFunctionListNamesEveryFunctionWithItsArguments) {
  for (const char* f : {"QdWFunctionsE.txt", "QdWFunctionsL.txt", "qdwLan1.BSF", "qdwLan2.BSF", "qdwLan3.BSF",
                        "qdwLan4.BSF"})
    std::filesystem::copy_file(testsupport::BinDir() + "/" + f, dir.file(f));
  for (const int language : {1, 2}) {
    SCOPED_TRACE(language);
    // The language is chosen before its files are set up and the captions loaded, and the form is
    // built last, so that it takes its texts from them.
    InterfaceLanguage = language;
    SetupLanguageFiles();
    LoadInterfaceCaptions();
    TForm6 form;
    EXPECT_EQ(form.FunctionLabel->text(), language == 1 ? QString("Functions:") : QString::fromUtf8("Функции:"));
    ASSERT_EQ(form.FunctionList->topLevelItemCount(), kBuiltInFuncCount);
    for (int n = 1; n <= kBuiltInFuncCount; ++n) {
      // Functions are numbered from 1, the list's items from 0.
      const FuncEntry& e = *FunctionAt(*FunctionTable, n);
      const std::string call = platform::FromQString(form.FunctionList->topLevelItem(n - 1)->text(0));
      const std::string kinds = FunctionArgKinds(e);
      ASSERT_EQ(call.substr(0, e.name.size() + 1), e.name + "(") << call;
      ASSERT_EQ(call.back(), ')') << call;
      // What stands between the parentheses: for "SUM(a, b)" that is 9 - 3 - 2 = 4 characters from
      // position 4, "a, b".
      std::string arguments = call.substr(e.name.size() + 1, call.size() - e.name.size() - 2), marks;
      // Writes one mark per argument, \2 for a quoted text and \1 for anything else, to compare
      // with the kinds in the function table. With "'t', n" the first mark is \2, the separator is
      // found at 3, the next argument starts at 5 and gives \1, and the end of the string stops
      // the loop.
      for (size_t at = 0; at <= arguments.size();) {
        const size_t comma = std::min(arguments.find(", ", at), arguments.size());
        marks += arguments[at] == '\'' ? '\2' : '\1';
        at = comma + 2;
      }
      EXPECT_EQ(marks, kinds) << call << ": one argument of each kind the function takes";
      EXPECT_FALSE(form.FunctionList->topLevelItem(n - 1)->text(1).isEmpty()) << call;
    }
  }
  InterfaceLanguage = 1;
  SetupLanguageFiles();
  LoadInterfaceCaptions();
  TForm6 form;
  form.show();
  // The clicks below need item positions, which are settled once the window is laid out and on
  // screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  TypeInto(form.ComboBox1, "1+");
  // Index 31 is function number 32; the text expected below ties that place in the table to SUM.
  QTreeWidgetItem* sum = form.FunctionList->topLevelItem(31);
  form.FunctionList->setCurrentItem(sum);
  QTest::keyClick(form.FunctionList, Qt::Key_Return);
  EXPECT_EQ(form.ComboBox1->currentText(), "1+SUM(");
  EXPECT_EQ(ExprWindow.resultValid, 0) << "nothing was evaluated";
  // Making item 31 current may have scrolled the list, and a click on the first item needs it in
  // view.
  form.FunctionList->scrollToTop();
  const QRect at = form.FunctionList->visualItemRect(form.FunctionList->topLevelItem(0));
  ASSERT_FALSE(at.isEmpty());
  // An item view accepts a double click on an item that was pressed before, so a plain click goes
  // first. The item's rectangle is in viewport coordinates, hence the viewport as target.
  QTest::mouseClick(form.FunctionList->viewport(), Qt::LeftButton, {}, at.center());
  QTest::mouseDClick(form.FunctionList->viewport(), Qt::LeftButton, {}, at.center());
  // One "SIN(" after two clicks' worth of events: the plain click wrote nothing, and the caret
  // kept its place while the list had the focus.
  EXPECT_EQ(form.ComboBox1->currentText(), "1+SUM(SIN(");
}
