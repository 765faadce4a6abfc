/*
 * Answers the general dialog as a user would and checks the result of each Ask function together
 * with what it leaves in the caller's variable. WhenModal gets its callback before the Ask call,
 * which blocks until the callback clicks, types or closes; values copied in the callback are
 * checked afterwards. OK hands the entry back, while Cancel leaves the variable as it was. Macro
 * recording, replay and the help topic are globals that change how the dialogs behave, so the
 * fixture resets them after each test.
 */
#include "qdw/foundation/ui/GeneralDialog.h"

#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "platform/qt/QtText.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "tests/qdw/foundation/ui/WindowTestSupport.h"

using namespace qdw;
using qdwtest::SaveLook;
using qdwtest::WhenModal;

namespace {

class GeneralDialogTest : public qdwtest::WindowTest {
 protected:
  void TearDown() override {
    // The replay test ends with MacroReplaying still 1; left so, dialogs in later tests could be
    // answered from the recording instead of by their callbacks.
    MacroRecording = MacroReplaying = 0;
    ReplayPosition = ReplayDelay = 0;
    CurrentHelpTopic.clear();
    PreferredDialogTop = -1;
    WindowTest::TearDown();
  }
};

// Replaces the whole entry: the old text is selected and deleted first, so an empty text leaves
// the field empty.
void Type(QLineEdit* e, const QString& text) {
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Delete);
  // Qt Test types Latin keys only; other letters arrive as typed text.
  bool latin = true;
  // One character from 128 up sends the whole text through insert: "15" is typed key by key,
  // "ново" is inserted at once.
  for (QChar ch : text) latin = latin && ch.unicode() < 128;
  if (latin)
    QTest::keyClicks(e, text);
  else
    e->insert(text);
}

}  // namespace

TEST_F(GeneralDialogTest, YesNoCancelInBothLanguages) {
  struct Case {
    int language;
    const char* yes;
    const char* no;
    const char* cancel;
  };
  // The two OK captions look alike but differ: Latin letters in the first case, Cyrillic in the
  // second.
  for (const Case& c : {Case{1, "OK", "No", "Cancel"}, Case{2, "ОК", "Не", "Отказ"}}) {
    LoadShippedCaptions(c.language);
    QStringList texts;
    int okRight = 0, noLeft = 0, noRight = 0, cancelLeft = 0, okTop = 0, noTop = 0;
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      texts << d->windowTitle() << d->Label1->text() << d->OKBtn->text() << d->Button1->text() << d->CancelBtn->text();
      okRight = d->OKBtn->geometry().right();
      noLeft = d->Button1->x();
      noRight = d->Button1->geometry().right();
      cancelLeft = d->CancelBtn->x();
      okTop = d->OKBtn->y();
      noTop = d->Button1->y();
      EXPECT_TRUE(d->Edit1->isHidden());
      SaveLook(d, "yesnocancel-" + std::to_string(c.language));
      d->Button1->click();
    });
    // Button1 answers 3, while OK gives 1 and Cancel 2, as the calls after the loop show.
    EXPECT_EQ(AskYesNoCancel("Title", "\xC4\xE0 \xE7\xE0\xEF\xE8\xF8\xE0?"), 3);  // Да запиша?
    EXPECT_EQ(texts, QStringList({"Title", QString::fromUtf8("Да запиша?"), QString::fromUtf8(c.yes),
                                  QString::fromUtf8(c.no), QString::fromUtf8(c.cancel)}));
    // QRect::right() is the last pixel inside the button, hence the extra 1: a right edge of 84
    // and a next button at 87 leave a gap of 2.
    EXPECT_EQ(noLeft - okRight - 1, ScaleByScreen(2));
    EXPECT_EQ(cancelLeft - noRight - 1, ScaleByScreen(2));
    EXPECT_EQ(okTop, noTop);
    EXPECT_EQ(CurrentGeneralDialog, nullptr);
  }
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { d->OKBtn->click(); });
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 1);
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { d->CancelBtn->click(); });
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 2);
  // Escape and the title bar must give the same 2 as the Cancel button, so leaving the dialog is
  // never taken for a yes or a no.
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { QTest::keyClick(d, Qt::Key_Escape); });
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 2);
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { d->close(); });
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 2);
}

// A number the place cannot take is never clamped or read as 0: OK says why under the
// question, the dialog stays with the typing, and the value is the one typed once mended.
TEST_F(GeneralDialogTest, NumbersOutsideTheRangeOrNoNumbersAreSaidAndTheDialogStays) {
  const std::string range = ReadMessageText(304) + " 6 - 20 ";
  // Numbers outside 6 to 20 get the range text and other entries the text for no number.
  // 99999999999 is too big for int32_t, yet it must be reported as out of range and not as
  // unreadable.
  const struct {
    const char* typed;
    std::string said;
  } refused[] = {{"50", range + "(50)"},
                 {"3", range + "(3)"},
                 {"12ab", ReadMessageText(303) + " 12ab"},
                 {"", ReadMessageText(303) + " "},
                 {"99999999999", range + "(99999999999)"}};
  for (const auto& r : refused) {
    int32_t value = 9;
    std::string said;
    bool stayed = false;
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      EXPECT_EQ(d->Edit1->text(), "9");
      Type(d->Edit1, r.typed);
      // Return acts as OK. The entry is refused, so the dialog stays open and the callback goes on
      // with the same d; the second Return, after 15, is the one that closes it.
      QTest::keyClick(d->Edit1, Qt::Key_Return);
      // Has to be read before the second Return, while the dialog is still open with its refusal.
      said = platform::FromQString(d->Label1->text());
      stayed = d->isVisible() && d->Edit1->text() == r.typed;
      Type(d->Edit1, "15");
      QTest::keyClick(d->Edit1, Qt::Key_Return);
    });
    EXPECT_TRUE(AskNumberValue("T", "How many?", value, 6, 20)) << r.typed;
    EXPECT_EQ(said, "How many?\n" + r.said) << r.typed;
    EXPECT_TRUE(stayed) << r.typed;
    EXPECT_EQ(value, 15) << r.typed;
  }
  int32_t value = 9;
  // Cancelling after a refused entry gives false, and neither "abc" nor a 0 reaches the value.
  WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
    Type(d->Edit1, "abc");
    QTest::keyClick(d->Edit1, Qt::Key_Return);
    d->CancelBtn->click();
  });
  EXPECT_FALSE(AskNumberValue("T", "How many?", value, 6, 20));
  EXPECT_EQ(value, 9) << "what was there is kept";
}

TEST_F(GeneralDialogTest, TheUpDownFollowsTheEntryAndStaysWithinSixteenBits) {
  // Starts one below the maximum: up gives 20, up again stays at 20, typing 7 moves the position
  // to 7, and down gives 6, which OK returns.
  int32_t value = 19;
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) {
    EXPECT_EQ(d->UpDown1->x(), d->Edit1->x() + 102);
    d->UpDown1->UpButton->click();
    EXPECT_EQ(d->Edit1->text(), "20");
    d->UpDown1->UpButton->click();  // no wrap past the maximum
    EXPECT_EQ(d->Edit1->text(), "20");
    Type(d->Edit1, "7");
    EXPECT_EQ(d->UpDown1->Position(), 7);
    d->UpDown1->DownButton->click();
    d->OKBtn->click();
  });
  EXPECT_TRUE(AskNumberValue("T", "n", value, 6, 20));
  EXPECT_EQ(value, 6);

  // One bound in each pair does not fit a signed 16-bit number (-32768 to 32767): 100000 is above
  // it and -40000 below. The dialog then hides the up-down and takes the number by typing alone.
  for (auto [minimum, maximum] : {std::pair{0, 100000}, std::pair{-40000, 10}}) {
    // Starts as the opposite of what is expected, so the check fails if the callback never runs.
    bool spinShown = true;
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      spinShown = d->UpDown1->isVisible();
      d->OKBtn->click();
    });
    value = 5;
    AskNumberValue("T", "n", value, minimum, maximum);
    EXPECT_FALSE(spinShown) << maximum;
  }
}

TEST_F(GeneralDialogTest, TextEntryAndHiddenEntry) {
  struct Case {
    const char* prompt;
    const char* label;
    bool hidden;
  };
  // The leading "p#" masks the entry and is taken off the label; a bare "p" is an ordinary prompt.
  for (const Case& c : {Case{"p#Password", "Password", true}, Case{"p", "p", false}, Case{"Name", "Name", false}}) {
    std::string text = "old";
    QString label;
    QLineEdit::EchoMode mode = QLineEdit::Normal;
    WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
      label = d->Label1->text();
      mode = d->Edit1->echoMode();
      EXPECT_EQ(d->Edit1->text(), "old");
      Type(d->Edit1, QString::fromUtf8("ново"));
      d->OKBtn->click();
    });
    EXPECT_TRUE(AskTextValue("T", c.prompt, text));
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(mode == QLineEdit::Password, c.hidden) << c.prompt;
    // The Unicode entry comes back with one byte for each letter, as in Windows-1251: н is 0xED.
    EXPECT_EQ(text, "\xED\xEE\xE2\xEE");
  }
  std::string text = "kept";
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) {
    Type(d->Edit1, "x");
    d->CancelBtn->click();
  });
  EXPECT_FALSE(AskTextValue("T", "p", text));
  EXPECT_EQ(text, "kept");
}

TEST_F(GeneralDialogTest, InformationAndOkCancelShowOnlyTheirButtons) {
  LoadShippedCaptions(2);
  // Each flag starts opposite to its expected value, so a callback that never ran cannot pass.
  bool helpShown = true, cancelShown = true, bevelShown = false;
  WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
    helpShown = d->HelpBtn->isVisible();
    cancelShown = d->CancelBtn->isVisible();
    bevelShown = d->Bevel1->isVisible();
    d->OKBtn->click();
  });
  ShowInfoDialog("Info", "Done");
  EXPECT_FALSE(helpShown);
  EXPECT_FALSE(cancelShown);
  EXPECT_TRUE(bevelShown);

  bool helpEnabled = true;
  QString helpText;
  WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
    // The wait keeps the event loop running for up to 2000 ms, because the button may get its
    // state only after the dialog has opened; reading it at once could catch the earlier state.
    EXPECT_TRUE(QTest::qWaitFor([d] { return !d->HelpBtn->isEnabled(); }, 2000));
    helpEnabled = d->HelpBtn->isEnabled();
    helpText = d->HelpBtn->text();
    EXPECT_TRUE(d->CancelBtn->isVisible());
    EXPECT_TRUE(d->Button1->isHidden());
    d->CancelBtn->click();
  });
  EXPECT_FALSE(AskOkCancel("T", "Q"));
  EXPECT_FALSE(helpEnabled);  // no help topic set
  // The ampersand marks the shortcut letter in Qt and is part of the text that is read back.
  EXPECT_EQ(helpText, QString::fromUtf8("&Помощ"));

  CurrentHelpTopic = "Topic";
  WhenModal<TOKGeneralDlg>([&](TOKGeneralDlg* d) {
    EXPECT_TRUE(QTest::qWaitFor([d] { return d->HelpBtn->isEnabled(); }, 2000));
    helpEnabled = d->HelpBtn->isEnabled();
    // Return is taken as OK even with the Help button enabled.
    QTest::keyClick(d, Qt::Key_Return);
  });
  EXPECT_TRUE(AskOkCancel("T", "Q"));
  EXPECT_TRUE(helpEnabled);
}

TEST_F(GeneralDialogTest, ALongQuestionPushesTheControlsDown) {
  std::string question;
  // Twenty times 23 characters make a question of 460, too long for one line of a label held to
  // 545 pixels.
  for (int i = 0; i < 20; ++i) question += "a rather long question ";
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) {
    EXPECT_LE(d->Label1->width(), 545);
    // Going down the dialog, each control must start no higher than the end of the one before, and
    // the last must end inside the window.
    EXPECT_GE(d->Edit1->y(), d->Label1->geometry().bottom());
    EXPECT_GE(d->OKBtn->y(), d->Bevel1->geometry().bottom());
    EXPECT_LE(d->OKBtn->geometry().bottom(), d->height());
    d->OKBtn->click();
  });
  std::string text;
  AskTextValue("T", question, text);
}

TEST_F(GeneralDialogTest, AnswersAreRecordedAndReplayed) {
  MacroRecording = 1;
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { d->OKBtn->click(); });
  AskOkCancel("T", "Q");
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { d->Button1->click(); });
  AskYesNoCancel("T", "Q");
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) { QTest::keyClick(d, Qt::Key_Escape); });
  AskYesNoCancel("T", "Q");
  // Recording stops before the events are checked and replayed, so the replayed answers are not
  // added to the list.
  MacroRecording = 0;
  // ASSERT, because the lines below index these three events.
  ASSERT_EQ(UserEventCount(), 3);
  // OK is recorded as 1001, Button1 as 1018 and Escape as 1002, the code for cancelling.
  EXPECT_EQ(UserEventAt(0).code, 1001);
  EXPECT_EQ(UserEventAt(1).code, 1018);
  EXPECT_EQ(UserEventAt(2).code, 1002);
  EXPECT_EQ(UserEventAt(2).source, 31);
  EXPECT_EQ(UserEventAt(2).mode, 3);

  // Each dialog closes by itself with its own recorded answer.
  MacroReplaying = 1;
  // Skips event 0, the OK-Cancel answer. The first call takes event 1 (1018) and returns 3, the
  // second takes event 2 (1002) and returns 2, which leaves the position at 3. No callback is set,
  // so a dialog that did not close itself would block the test.
  ReplayPosition = 1;
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 3);
  EXPECT_EQ(AskYesNoCancel("T", "Q"), 2);
  EXPECT_EQ(ReplayPosition, 3);
}

TEST_F(GeneralDialogTest, AMessageIsClosedFromOutside) {
  WhenModal<TOKGeneralDlg>([](TOKGeneralDlg* d) {
    EXPECT_EQ(CurrentGeneralDialog, d);
    // Called from inside the modal loop; the waiting AskOkCancel then returns false, as if
    // cancelled.
    CloseGeneralDialog();
  });
  EXPECT_FALSE(AskOkCancel("T", "Q"));
  EXPECT_EQ(CurrentGeneralDialog, nullptr);
  CloseGeneralDialog();  // none open: nothing happens
}
