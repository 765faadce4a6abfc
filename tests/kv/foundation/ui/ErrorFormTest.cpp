/*
 * Builds error and message windows from their content and checks what they show, then runs them
 * modally and answers them through their real button. Content is made first, the form is built
 * from it, and a modal run returns the form's result. Collected errors take a longer way: they are
 * pushed on a global stack and shown through an installed hook. The errors, texts and hook are
 * global, so they are reset around the tests. The last test checks the millimetres per pixel taken
 * from the screen.
 */
#include "kv/foundation/ui/ErrorForm.h"
#include "kv/foundation/ui/ScreenSetup.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ScreenMetrics.h"

using namespace kv;

namespace {

QApplication& App() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

// Clicks Ok on the modal TErrorForm as soon as it is up, so the modal road can run in a
// test; `seen` receives a copy of what the form showed.
void CloseModalFormSoon(QString* seen) {
  // The timer fires only once an event loop runs, which is the modal form's own. If another turn
  // comes first, the function queues itself again. The string behind the pointer must live until
  // then.
  QTimer::singleShot(0, [seen] {
    auto* form = qobject_cast<TErrorForm*>(QApplication::activeModalWidget());
    if (!form) {
      CloseModalFormSoon(seen);
      return;
    }
    *seen = form->windowTitle() + "|" + form->Memo1->toPlainText();
    // The texts are copied before the click, because the click ends the modal run and the form may
    // not outlive it.
    form->Button1->click();
  });
}

class ErrorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ClearAllErrors();
    ClearInterfaceTexts();
  }
  void TearDown() override {
    ClearAllErrors();
    ClearInterfaceTexts();
    // A hook installed by one test would otherwise open real modal windows in a later one, with
    // nobody to click them away.
    ErrorWindowHook = nullptr;
  }
};

}  // namespace

TEST_F(ErrorFormTest, FatalWindow) {
  SetInternalError("Required file missing: KVMAIN.MNU");
  auto form = BuildErrorForm(MakeFatalWindow());
  EXPECT_EQ(form->windowTitle(), "Kv Error");
  EXPECT_EQ(form->Label1->text(), "Cannot continue");
  EXPECT_TRUE(form->Label2->text().isEmpty());
  EXPECT_EQ(form->Memo1->toPlainText(), "Required file missing: KVMAIN.MNU");
  // No interface texts are loaded here, so this long caption comes with the fatal window's
  // content.
  EXPECT_EQ(form->Button1->text(), "OK (sorry, there is not another choice)");
  EXPECT_TRUE(form->Memo1->isReadOnly());
  EXPECT_EQ(form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth) << "a long line wraps, it is not scrolled";
  EXPECT_TRUE(form->Button1->isDefault());
}

TEST_F(ErrorFormTest, ListShowsCyrillicTextsNewestFirst) {
  // Interface and error texts are single bytes in Windows-1251, so the form has to convert them
  // before Qt shows them. Text 1 is the button's caption.
  SetInterfaceText(1, "\xC4\xE0");      // Да
  SetInterfaceText(161, "\xC3\xF0\xE5\xF8\xEA\xE8");  // Грешки
  HardStack s;
  InitHardStack(s, 5, 256);
  PushHardStackText(s, "first");
  PushHardStackText(s, "\xED\xEE\xE2\xE0");  // нова
  auto form = BuildErrorForm(MakeErrorListWindow(InterfaceText(161), &s));
  EXPECT_EQ(form->windowTitle(), QString::fromUtf8("Грешки"));
  EXPECT_EQ(form->Button1->text(), QString::fromUtf8("Да"));
  EXPECT_EQ(form->Label1->text(), "");
  EXPECT_EQ(form->Memo1->toPlainText(), QString::fromUtf8("нова\nfirst"));
  // Building the list only reads the stack: both lines are still there, and the stack's owner
  // releases it.
  EXPECT_EQ(s.count, 2);
  DoneHardStack(s);
}

// The button keeps its own caption before the texts are loaded; a message window's title
// is its caller's caption, also an empty one.
TEST_F(ErrorFormTest, BeforeTheTextsAreLoadedTheButtonKeepsItsOwnCaption) {
  auto form = BuildErrorForm(MakeMessageWindow("", "text"));
  EXPECT_EQ(form->windowTitle(), "");
  EXPECT_EQ(form->Button1->text(), "Ok");
  EXPECT_EQ(form->Label2->text(), "");
  EXPECT_EQ(form->Memo1->toPlainText(), "text");
}

TEST_F(ErrorFormTest, OkClosesWithResultOne) {
  auto form = BuildErrorForm(MakeMessageWindow("Title", "x"));
  form->show();
  ASSERT_TRUE(form->isVisible());
  form->Button1->click();
  EXPECT_FALSE(form->isVisible());
  // The value is that of QDialog::Accepted, which a modal run of the form hands back to its
  // caller.
  EXPECT_EQ(form->result(), 1);
}

TEST_F(ErrorFormTest, ModalRoadThroughTheHook) {
  InstallErrorWindows();
  SetInterfaceText(161, "Errors");
  PushErrorText("E1");
  PushErrorText("E2");
  QString seen;
  CloseModalFormSoon(&seen);
  ShowCollectedErrors();  // returns once the timer has clicked Ok
  EXPECT_EQ(seen, "Errors|E2\nE1");
  // Showing the collected errors also uses them up, so they are not reported a second time.
  EXPECT_FALSE(HasPendingError());

  QString again;
  CloseModalFormSoon(&again);
  EXPECT_EQ(RunErrorForm(MakeMessageWindow("M", "body")), 1);
  EXPECT_EQ(again, "M|body");
}

TEST_F(ErrorFormTest, ScreenMetricsFromTheScreen) {
  ComputeScreenMetricsFromScreen();
  ASSERT_TRUE(QGuiApplication::primaryScreen());
  // An inch is 25.4 mm; at 96 dots per inch a pixel would be about 0.265 mm.
  EXPECT_DOUBLE_EQ(MmPerPixel, 25.4 / QGuiApplication::primaryScreen()->logicalDotsPerInch());
  // The metrics are global, so a fixed resolution is put back for whatever runs next.
  ComputeScreenMetrics(96);
}
