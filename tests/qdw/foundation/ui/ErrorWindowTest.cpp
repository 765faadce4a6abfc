/*
 * Opens the error list and agree windows for real and checks their texts, the order of their lines
 * and the answer they return. Each test hands WhenModal a callback first and then makes the
 * blocking call; the callback reads the open TForm2, copies what it needs into locals and closes
 * the window, and the checks on those copies follow once the call has returned. ShowErrorList is
 * fed from the shared ErrorStack, so one run must leave it empty for the next, while
 * ShowAgreeWindow gets a stack owned by the test.
 */
#include "qdw/foundation/ui/ErrorWindow.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "tests/qdw/foundation/ui/WindowTestSupport.h"

using namespace qdw;
using qdwtest::SaveLook;
using qdwtest::WhenModal;

namespace {

class ErrorWindowTest : public qdwtest::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    InstallErrorListWindows();
  }
  void TearDown() override {
    // Cleared before the base class tears down, so the windows installed by SetUp do not stay
    // hooked in for other tests of the same process.
    ErrorListWindows = nullptr;
    WindowTest::TearDown();
  }
};

// Copies the rows from top to bottom, so the list can still be compared after the window has gone.
QStringList Items(const TForm2* f) {
  QStringList items;
  for (int i = 0; i < f->ErrListBox->count(); ++i) items << f->ErrListBox->item(i)->text();
  return items;
}

}  // namespace

TEST_F(ErrorWindowTest, TheErrorListInBothLanguages) {
  struct Expected {
    int language;
    const char* title;
    const char* heading;
    const char* close;
  };
  const Expected cases[] = {{1, "Errors", "Errors found:", "Close"}, {2, "Грешки", "Открити грешки:", "Затвори"}};
  for (const auto& e : cases) {
    LoadShippedCaptions(e.language);
    ReportErrorText("A");
    // One byte for each Cyrillic letter, as in Windows-1251 (0xCD is Н); the window has to show
    // them as Unicode.
    ReportErrorText("\xCD\xEE\xE2\xE0 \xE3\xF0\xE5\xF8\xEA\xE0");  // Нова грешка
    QString title, heading, close, labelMemory;
    QStringList items;
    bool agreeShown = true;
    WhenModal<TForm2>([&](TForm2* f) {
      title = f->windowTitle();
      heading = f->Label1->text();
      close = f->Button1->text();
      items = Items(f);
      agreeShown = f->Button2->isVisible();
      labelMemory = f->Label2->text();
      SaveLook(f, "errorlist-" + std::to_string(e.language));
      // The click ends the modal call; without it ShowErrorList below would not return.
      f->Button1->click();
    });
    ShowErrorList(*ErrorStack);
    EXPECT_EQ(title, QString::fromUtf8(e.title));
    EXPECT_EQ(heading, QString::fromUtf8(e.heading));
    EXPECT_EQ(close, QString::fromUtf8(e.close));
    // Newest first: "A" was reported first and stands last. Exactly two rows in the second turn
    // also proves that the first turn's errors were removed.
    EXPECT_EQ(items, QStringList({QString::fromUtf8("Нова грешка"), "A"}));
    EXPECT_FALSE(agreeShown);
    EXPECT_TRUE(labelMemory.startsWith(e.language == 1 ? QString("m:") : QString::fromUtf8("п:"))) << labelMemory.toStdString();
    EXPECT_EQ(ShownErrorWindow(), nullptr);
    EXPECT_FALSE(IsErrorPending());
  }
}

TEST_F(ErrorWindowTest, AgreeOnlyByTheAgreeButton) {
  LoadShippedCaptions(2);
  HardStack s;
  HardStackInit(s, 4, 256);
  HardStackPushText(s, "first");
  HardStackPushText(s, "second");
  struct Way {
    const char* name;
    int expected;
  };
  for (const Way& way : {Way{"agree", 1}, Way{"close", 0}, Way{"title bar", 0}}) {
    QStringList items;
    QString agreeText;
    WhenModal<TForm2>([&](TForm2* f) {
      items = Items(f);
      agreeText = f->Button2->text();
      if (std::string(way.name) == "agree")
        f->Button2->click();
      else if (std::string(way.name) == "close")
        f->Button1->click();
      else
        f->close();
    });
    // Only Button2 gives 1; the close button and the title bar both count as not agreeing.
    EXPECT_EQ(ShowAgreeWindow("T", "H", s), way.expected) << way.name;
    // Rows stand in the order they were pushed here, the reverse of the error list.
    EXPECT_EQ(items, QStringList({"first", "second"}));
    EXPECT_EQ(agreeText, QString::fromUtf8("ОК")) << "the Bulgarian captions' own letters";
  }
  // Three showings later both entries are still there: the window reads the caller's stack without
  // emptying it.
  EXPECT_EQ(s.count, 2);
  HardStackDone(s);
}

TEST_F(ErrorWindowTest, AnErrorWhileTheListIsOpenJoinsTheOpenWindow) {
  ReportErrorText("first");
  QStringList items;
  WhenModal<TForm2>([&](TForm2* f) {
    ReportErrorText("second");
    ShowErrorList(*ErrorStack);  // returns at once: the window is open
    items = Items(f);
    f->Button1->click();
  });
  ShowErrorList(*ErrorStack);
  // Read after the inner call, the open window holds just the newer error; "first" is no longer in
  // the list.
  EXPECT_EQ(items, QStringList({"second"}));
  EXPECT_EQ(OpenErrorList, nullptr);
}

TEST_F(ErrorWindowTest, BeforeTheCaptionsAreLoadedTheWindowKeepsItsOwnTexts) {
  ErrorListContent c;
  c.lines = {"x"};
  c.agreeButton = true;
  auto f = BuildErrorWindow(c);
  EXPECT_EQ(f->Button1->text(), "close");
  EXPECT_EQ(f->Button2->text(), "Agree");
  // isHidden tells the widget's own hidden flag, so it gives an answer even when the window around
  // it is not on screen.
  EXPECT_FALSE(f->Button2->isHidden());
  EXPECT_TRUE(f->Label2->isHidden());
  EXPECT_EQ(f->ErrListBox->selectionMode(), QAbstractItemView::SingleSelection);
}

// A message longer than the window is shown whole: the window widens up to most of the
// screen and the rest wraps.
TEST_F(ErrorWindowTest, LongMessagesAreShownWhole) {
  LoadShippedCaptions(1);
  std::string longLine;
  // Ten words of 6 characters and fifty of 7, spaces included: 410 characters in one message.
  for (int i = 0; i < 60; ++i) longLine += "word" + std::to_string(i) + " ";
  ReportErrorText(longLine);
  int width = 0;
  QRect item, viewport;
  int lineHeight = 0;
  WhenModal<TForm2>([&](TForm2* f) {
    width = f->width();
    item = f->ErrListBox->visualItemRect(f->ErrListBox->item(0));
    viewport = f->ErrListBox->viewport()->rect();
    lineHeight = f->ErrListBox->fontMetrics().height();
    f->Button1->click();
  });
  ShowErrorList(*ErrorStack);
  EXPECT_GT(width, 380);
  // The row ends within the viewport, so nothing is cut off at the right.
  EXPECT_LE(item.right(), viewport.right());
  // One and a half line heights is the limit: with a height of 16 the row must exceed 24, which a
  // single line with a little padding does not reach.
  EXPECT_GT(item.height(), lineHeight * 3 / 2);  // wrapped onto more lines
}
