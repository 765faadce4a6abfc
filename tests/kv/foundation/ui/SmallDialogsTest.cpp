// The small dialogs as a user meets them: filled forms, answers through the real buttons.
#include "kv/foundation/ui/SmallDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/SmallDialogs.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "platform/qt/QtText.h"
#include "tests/support/ModalWindow.h"

using namespace kv;

namespace {

using testsupport::WhenModal;

// The texts, the help reference and the viewer hook are global and decide captions and Help
// buttons, so each test begins and ends without them.
class SmallDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearInterfaceTexts();
    DialogHelpRef.clear();
  }
  void TearDown() override {
    ClearInterfaceTexts();
    DialogHelpRef.clear();
    HelpViewerHook = nullptr;
  }
};

// Filled by the help hook of one test, which captures nothing and therefore needs them at file
// level.
std::string seenFile, seenTopic;

// The event is delivered before the call returns, so its effect can be checked, or the dialog be
// closed, at once.
void PressKey(QWidget* w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

}  // namespace

TEST_F(SmallDialogsTest, YesNoCancel) {
  SetInterfaceText(15, "Da");
  auto d = BuildYesNoDialog("Save?", "The chart has changed.");
  EXPECT_EQ(d->windowTitle(), "Save?");
  EXPECT_EQ(d->OKBtn->text(), "Da");
  EXPECT_EQ(d->NoBtn->text(), "No");  // text 2 not loaded: the form's own
  EXPECT_EQ(d->Memo1->toPlainText(), "The chart has changed.");

  // Starts as true so that answering No is seen to write false, not merely to leave the variable
  // alone.
  bool cancelled = true;
  WhenModal<TOkDialog>([](TOkDialog* dlg) { dlg->NoBtn->click(); });
  EXPECT_FALSE(AskYesNo("Q", "text", cancelled));
  EXPECT_FALSE(cancelled);
  // No and Escape both return false; only the flag tells them apart.
  WhenModal<TOkDialog>([](TOkDialog* dlg) { PressKey(dlg, Qt::Key_Escape); });
  EXPECT_FALSE(AskYesNo("Q", "text", cancelled));
  EXPECT_TRUE(cancelled);
  WhenModal<TOkDialog>([](TOkDialog* dlg) { dlg->OKBtn->click(); });
  EXPECT_TRUE(AskYesNo("Q", "text", cancelled));
  EXPECT_FALSE(cancelled);
  // Closing the window counts as No and not as Cancel: the flag goes back to false after the Yes
  // above.
  WhenModal<TOkDialog>([](TOkDialog* dlg) { dlg->close(); });
  EXPECT_FALSE(AskYesNo("Q", "text", cancelled));
  EXPECT_FALSE(cancelled);
}

// A long question is wrapped into a box sized to it: nothing to scroll either way.
TEST_F(SmallDialogsTest, ALongQuestionIsWrappedAndTheBoxSizedToIt) {
  std::string text = "\"C:\\SOME\\FOLDER\\WITH\\A\\LONG\\NAME\\PICTURES.VPE\" has been changed. Save it?";
  text += " (Cancel keeps it open)";
  // The same text is tried once and three times over, so that the box has to grow in height and
  // not just fit one size.
  for (const std::string& t : {text, text + " " + text + " " + text}) {
    auto d = BuildYesNoDialog("Confirm", t);
    d->show();
    // The scroll ranges are settled by the layout, which needs the dialog shown and its pending
    // events handled.
    QApplication::processEvents();
    EXPECT_EQ(d->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(d->Memo1->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(d->Memo1->verticalScrollBar()->maximum(), 0) << "every line is in sight";
    EXPECT_LT(d->width(), d->Memo1->fontMetrics().horizontalAdvance(QString::fromStdString(t)))
        << "the text wraps instead of widening the box";
    d->hide();
  }
}

TEST_F(SmallDialogsTest, TextEntryAndPasswords) {
  // The "p#" in front of the prompt is an instruction: it is taken off the label and hides what is
  // typed.
  auto d = BuildTextDialog("Login", "p#Password", "old");
  EXPECT_EQ(d->Label1->text(), "Password");
  EXPECT_EQ(d->Edit1->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(d->Button1->isHidden());
  d->show();
  EXPECT_FALSE(d->HelpBtn->isEnabled());  // no help reference set
  d->hide();

  std::string text = "before";
  WhenModal<TKvOKGeneralDlg>([](TKvOKGeneralDlg* dlg) {
    // The entry opens with the caller's text in it, so it is emptied before typing; without that
    // the answer would contain "before" as well.
    dlg->Edit1->clear();
    dlg->Edit1->insert("typed");
    dlg->OKBtn->click();
  });
  EXPECT_TRUE(AskText("Name", "Your name", text));
  EXPECT_EQ(text, "typed");
  WhenModal<TKvOKGeneralDlg>([](TKvOKGeneralDlg* dlg) {
    // This alters the entry, but Cancel drops it and the caller keeps "typed".
    dlg->Edit1->insert("ignored");
    dlg->CancelBtn->click();
  });
  EXPECT_FALSE(AskText("Name", "Your name", text));
  EXPECT_EQ(text, "typed");
}

TEST_F(SmallDialogsTest, IntegerEntryWithUpDown) {
  // After the starting value the upper limit comes before the lower one: 5, at most 10, at least
  // 1.
  auto d = BuildIntegerDialog("Size", "Columns", 5, 10, 1);
  d->show();
  ASSERT_FALSE(d->UpDown1->isHidden());
  EXPECT_EQ(d->Edit1->text(), "5");
  EXPECT_EQ(d->Edit1->width(), 100);
  // Qt's right() is the last column inside the edit, x + width - 1. Adding 1 gives the first
  // column outside it, and the other 2 are the gap.
  EXPECT_EQ(d->UpDown1->x(), d->Edit1->geometry().right() + 1 + 2);
  EXPECT_EQ(d->UpDown1->y(), d->Edit1->y() - 1);
  d->UpDown1->upButton->click();
  EXPECT_EQ(d->Edit1->text(), "6");
  d->Edit1->setText("9");
  // The link works both ways: the arrows rewrite the edit, and text set in the edit moves the
  // arrows' position.
  EXPECT_EQ(d->UpDown1->Position(), 9);
  d->hide();
  // With a limit this large the arrows are left out and the number can only be typed.
  EXPECT_TRUE(BuildIntegerDialog("Size", "Columns", 5, 100000, 1)->UpDown1->isHidden());

  // What the entry cannot take is said under the prompt and the dialog waits for another
  // answer: nothing typed is clamped behind the person's back.
  int32_t value = 5;
  std::vector<std::string> said;
  WhenModal<TKvOKGeneralDlg>([&said](TKvOKGeneralDlg* dlg) {
    // One callback gives all four answers, as a refused one leaves the same dialog open. 50 is
    // above the range, -7 below it and "abc" no number; 7 is accepted and closes the dialog, so it
    // adds nothing to the list.
    for (const char* typed : {"50", "-7", "abc", "7"}) {
      dlg->Edit1->setText(typed);
      dlg->OKBtn->click();
      if (dlg->isVisible()) said.push_back(platform::FromQString(dlg->Label1->text()));
    }
  });
  EXPECT_TRUE(AskInteger("Size", "Columns", value, 10, 1));
  EXPECT_EQ(value, 7);
  ASSERT_EQ(said.size(), 3u);
  EXPECT_NE(said[0].find("Allowed range: 1 - 10 (50)"), std::string::npos) << said[0];
  EXPECT_NE(said[1].find("Allowed range: 1 - 10 (-7)"), std::string::npos) << said[1];
  EXPECT_NE(said[2].find("Not a whole number: abc"), std::string::npos) << said[2];
  EXPECT_EQ(said[2].find("(50)"), std::string::npos) << "only the last refusal stands: " << said[2];
  EXPECT_EQ(value, 7);
}

TEST_F(SmallDialogsTest, HelpGoesToTheViewer) {
  // The reference holds the file after "/file" and then the topic; the hook receives the two
  // separately.
  DialogHelpRef = "/file KV.HLP Columns";
  HelpViewerHook = [](const std::string& file, const std::string& topic) {
    seenFile = file;
    seenTopic = topic;
  };
  auto d = BuildTextDialog("T", "P", "");
  d->show();
  ASSERT_TRUE(d->HelpBtn->isEnabled());
  d->HelpBtn->click();
  EXPECT_EQ(seenFile, "KV.HLP");
  EXPECT_EQ(seenTopic, "Columns");
}

// The Help buttons of the small dialogs open the help, or say why they cannot: here the
// viewer is not there, and the message names it.
TEST_F(SmallDialogsTest, HelpButtonsSayWhenTheViewerIsNotThere) {
  // The path and the error hook are put back by hand at the end, since the fixture does not reset
  // them.
  const std::string savedViewer = HelpViewerPath;
  HelpViewerPath = "/nonexistent-folder/Vodex.exe";
  std::vector<std::string> shown;
  ErrorWindowHook = [&shown](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown.push_back(l);
  };
  // Owns the dialog of the current road. Each road returns a bare pointer to a button inside it,
  // so the dialog has to stay alive until the click has been checked.
  std::unique_ptr<QDialog> open;
  const std::vector<std::pair<const char*, std::function<QPushButton*()>>> roads = {
      {"the value dialog",
       [&open] {
         // The reference stays set when the colour dialog has its turn.
         DialogHelpRef = "/file KV.HLP Columns";
         auto d = BuildTextDialog("T", "P", "");
         QPushButton* help = d->HelpBtn;
         open = std::move(d);
         return help;
       }},
      {"the colour dialog",
       [&open] {
         auto d = BuildColorDialog("c", 0, false);
         QPushButton* help = d->HelpBtn;
         open = std::move(d);
         return help;
       }},
  };
  for (const auto& [road, button] : roads) {
    SCOPED_TRACE(road);
    // Emptied for each road, so that the count of one below means this click gave exactly one
    // line.
    shown.clear();
    QPushButton* help = button();
    open->show();
    ASSERT_TRUE(help->isEnabled());
    help->click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(HelpViewerPath), std::string::npos) << shown[0];
    open.reset();
  }
  ErrorWindowHook = nullptr;
  HelpViewerPath = savedViewer;
}

TEST_F(SmallDialogsTest, FontFormShowsBlackBoxes) {
  // The form belongs to nobody here and deletes itself after closing; the QPointer turns null when
  // it does.
  QPointer<TBFontForm> f = ShowFontForm(nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->windowTitle(), "Font") << "a name a person reads";
  EXPECT_EQ(f->PaintBox1->Canvas().pixel(5, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(f->Button3->text(), "<<");
  f->close();
  // Deferred deletion normally waits for the event loop. None is running in the test, so it is
  // carried out explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(f.isNull());
}
