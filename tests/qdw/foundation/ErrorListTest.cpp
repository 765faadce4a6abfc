/*
 * Checks how collected errors reach the user or a requesting peer. ReportErrorText fills
 * ErrorStack, and ShowErrorList then passes the list to the view in ErrorListWindows or, with
 * RemoteRequestFlag set, sends one line through PeerSendHook. Either way the error state is
 * cleared afterwards. FakeView and replies record the two outputs, so no real window or connection
 * is needed. While a list is open, OpenErrorList is set and further requests must not open a
 * second one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;

namespace {

// Records what the window would show; a nested request can be run while "shown".
class FakeView : public ErrorListView {
 public:
  std::vector<ErrorListContent> shown;
  std::vector<ErrorListContent> refills;
  // Runs inside RunModal, while the list still counts as open, which is how a test makes a nested
  // request.
  std::function<void()> whileShown;
  bool clickAgree = false;
  void RunModal(const ErrorListContent& c) override {
    shown.push_back(c);
    if (whileShown) whileShown();
    // Sets the flag as a click on the agree button would; ShowAgreeWindow returns its value after
    // the window closes.
    if (clickAgree) AgreeFlag = 1;
  }
  void Refill(const ErrorListContent& c) override { refills.push_back(c); }
};

// Kept outside the fixture because the send hook captures nothing.
std::vector<std::string> replies;

class ErrorListTest : public qdwtest::FoundationTest {
 protected:
  FakeView view;
  void SetUp() override {
    // The base goes first: it creates the stacks and clears errors before captions and hooks are
    // set.
    FoundationTest::SetUp();
    SetCaptionText(233, "Errors found:");
    SetCaptionText(234, "Errors");
    SetCaptionText(188, "Close");
    SetCaptionText(197, "OK");
    SetCaptionText(199, "Cancel");
    ErrorListWindows = &view;
    replies.clear();
    Hooks().PeerSendHook = [](const std::string& peer, const std::string& text) {
      replies.push_back(peer + "|" + text);
    };
    RequestingPeer = "ann";
  }
  void TearDown() override {
    // The view is a member of the fixture, so the global pointer must not outlive the test.
    ErrorListWindows = nullptr;
    Hooks().PeerSendHook = nullptr;
    RemoteRequestFlag = 0;
    EditLockMode = 2;
    for (int n : {233, 234, 188, 197, 199}) SetCaptionText(n, "");
    FoundationTest::TearDown();
  }
};

}  // namespace

TEST_F(ErrorListTest, ErrorsAreListedNewestFirstAndTheStateIsCleared) {
  ReportErrorText("A");
  // The program prefix up to and including ## is cut off before display.
  ReportErrorText("12##B from a program");
  ReportErrorText("C");
  RecordedIoError = 5;
  ShowErrorList(*ErrorStack);
  ASSERT_EQ(view.shown.size(), 1u);
  const ErrorListContent& c = view.shown[0];
  EXPECT_EQ(c.lines, (std::vector<std::string>{"C", "B from a program", "A"}));
  EXPECT_EQ(c.title, "Errors");
  EXPECT_EQ(c.heading, "Errors found:");
  EXPECT_EQ(c.closeCaption, "Close");
  EXPECT_FALSE(c.agreeButton);
  EXPECT_EQ(c.memoryLabel.rfind("m:", 0), 0u);
  EXPECT_FALSE(IsErrorPending());
  EXPECT_EQ(RecordedIoError, 0);
  EXPECT_EQ(OpenErrorList, nullptr);

  ShowErrorList(*ErrorStack);  // at once again: an empty list
  EXPECT_TRUE(view.shown[1].lines.empty());
}

// A pending text is not on the stack, yet it counts as an error and must still be shown.
TEST_F(ErrorListTest, APendingTextIsTheOneEntryOfAnEmptyStack) {
  PendingErrorText = "cannot load text";
  ASSERT_TRUE(IsErrorPending());
  ShowErrorList(*ErrorStack);
  EXPECT_EQ(view.shown[0].lines, (std::vector<std::string>{"cannot load text"}));
  EXPECT_FALSE(IsErrorPending());
}

TEST_F(ErrorListTest, APreparedWindowIsShownLaterAndARequestWhileShownRefillsIt) {
  ReportErrorText("first");
  // Prepares the content and sets OpenErrorList without running the window;
  // ShowPreparedErrorWindow does that later.
  FillErrorWindow(*ErrorStack);
  EXPECT_TRUE(view.shown.empty());
  ASSERT_NE(OpenErrorList, nullptr);
  view.whileShown = [] {
    ReportErrorText("later");
    ShowErrorList(*ErrorStack);  // no second window: the open one takes the list
    HardStack s;
    HardStackInit(s, 3, 256);
    HardStackPushText(s, "x");
    // With a list open, the text list is skipped and the agree window answers 0, as if not agreed.
    // Neither refills the open window, so only one refill is counted.
    ShowTextListWindow(s, "h", "t");
    EXPECT_EQ(ShowAgreeWindow("t", "h", s), 0);
    HardStackDone(s);
  };
  ShowPreparedErrorWindow();
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].lines, (std::vector<std::string>{"first"}));
  ASSERT_EQ(view.refills.size(), 1u);
  EXPECT_EQ(view.refills[0].lines, (std::vector<std::string>{"later"}));
  EXPECT_EQ(OpenErrorList, nullptr);
  ShowPreparedErrorWindow();  // nothing left to show
  EXPECT_EQ(view.shown.size(), 1u);
}

// The reply is chosen in order: the newest stacked error, or else the recorded I/O error number or
// the pending text. With none of them, the peer still gets an empty "farerror " and is not left
// waiting.
TEST_F(ErrorListTest, PeersReceiveTheNewestErrorOnly) {
  RemoteRequestFlag = 1;
  ReportErrorText("A");
  ReportErrorText("B");
  ShowErrorList(*ErrorStack);
  RecordedIoError = 2;
  ShowErrorList(*ErrorStack);
  ShowErrorList(*ErrorStack);
  PendingErrorText = "pending";
  ShowErrorList(*ErrorStack);
  EXPECT_EQ(replies, (std::vector<std::string>{"ann|farerror B", "ann|farerror 2", "ann|farerror ", "ann|farerror pending"}));
  EXPECT_TRUE(view.shown.empty());
  EXPECT_FALSE(IsErrorPending());
  EXPECT_EQ(RecordedIoError, 0);

  ReportErrorText(std::string(255, 'x'));
  ShowErrorList(*ErrorStack);
  // "farerror " takes 9 of the 255 characters, so 246 of the x's get through. The other 4 are the
  // "ann|" added by the hook.
  EXPECT_EQ(replies.back().size(), 4u + 255u);  // the line is cut to 255 characters
}

// These lists run oldest first, the reverse of the error list, and the stack still belongs to the
// caller, who must free it.
TEST_F(ErrorListTest, TextListsAndAgreeWindowsShowOldestFirstAndKeepTheirStack) {
  HardStack s;
  HardStackInit(s, 5, 256);
  HardStackPushText(s, "one");
  HardStackPushText(s, "two");
  ShowTextListWindow(s, "Heading", "Title");
  EXPECT_EQ(view.shown[0].lines, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(view.shown[0].heading, "Heading");
  EXPECT_EQ(view.shown[0].title, "Title");
  EXPECT_EQ(s.count, 2);

  EXPECT_EQ(ShowAgreeWindow("T", "H", s), 0);
  EXPECT_TRUE(view.shown[1].agreeButton);
  EXPECT_EQ(view.shown[1].agreeCaption, "OK");
  EXPECT_EQ(view.shown[1].closeCaption, "Cancel");
  view.clickAgree = true;
  EXPECT_EQ(ShowAgreeWindow("T", "H", s), 1);
  HardStackDone(s);
}

TEST_F(ErrorListTest, EditingLockedShowsMessage86) {
  // Replaces the fixture's message table, which ends at record 81 and so has no message 86.
  dir.write("qdwEng1.BSF", qdwtest::Records(50, {{86, "Editing is locked"}}));
  EXPECT_TRUE(RequireEditUnlocked());
  EXPECT_TRUE(view.shown.empty());
  EditLockMode = 1;
  EXPECT_FALSE(IsEditAllowed());
  // A refusal shows the message by itself; the caller needs no ShowErrorList.
  EXPECT_FALSE(RequireEditUnlocked());
  ASSERT_EQ(view.shown.size(), 1u);
  EXPECT_EQ(view.shown[0].lines, (std::vector<std::string>{"Editing is locked"}));
}
