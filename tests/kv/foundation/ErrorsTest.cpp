/*
 * Exercises the posting, collecting and showing of errors, which live in process-wide variables:
 * one current error, one compile error, one internal error, an I/O code and a stack of texts. A
 * test posts into these, runs a collect, flush or show routine, and then looks at what is left in
 * them. Windows never open here: ErrorWindowHook receives the content and the fixture stores it in
 * shown_. Numbered messages come from small files that SetUp writes to a temporary folder. Because
 * the state outlives a test, the fixture resets it both before and after.
 */
#include "kv/foundation/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ErrorStateReset.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"
#include "platform/Cp1251.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"

using namespace kv;

namespace {

// A message file of 50-byte records, blank-filled; record n is texts[n].
std::string MessageFile(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    // Cutting and then padding gives 50 bytes whatever the length of the text, so record n starts
    // at byte 50 * n. A shorter record would shift all those after it.
    std::string rec = t.substr(0, 50);
    rec.resize(50, ' ');
    out += rec;
  }
  return out;
}

class Errors : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    // 43 records make index 42 the last one; those between it and the header stay blank.
    std::vector<std::string> sys(43, "");
    sys[0] = "header";
    sys[42] = "Input/output error";
    SystemMessageFileName = dir_.write("SYS.BSF", MessageFile(sys));
    ErrorMessageFileName = dir_.write("ERR.BSF", MessageFile({"header", "First message", "   Padded   "}));
    // Texts 1 and 161 become the button and the caption of the list window, checked in
    // CollectedErrorsAreShownNewestFirstAndCleared.
    SetInterfaceText(1, "Ok");
    SetInterfaceText(161, "Errors");
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      // The content arrives by reference, so a copy is kept for the checks that follow the show
      // call.
      shown_.push_back(c);
      memoryAtShow_ = MemoryCounter;
    };
  }
  void TearDown() override {
    kvtest::ResetErrorState();
    SystemMessageFileName.clear();
    ErrorMessageFileName.clear();
    ClearInterfaceTexts();
  }
  void PushAll(std::initializer_list<const char*> texts) {
    // Pushed in the order given, so the last text of the list is the newest on the stack.
    for (const char* t : texts) PushErrorText(t);
  }
  testsupport::TempDir dir_;
  std::vector<ErrorWindowContent> shown_;
  int64_t memoryAtShow_ = -1;
};

}  // namespace

TEST_F(Errors, MessageRecords) {
  // Record 0 holds "header", yet index 0 reads as an empty text: number 0 means no message.
  EXPECT_EQ(GetErrorMessage(0), "");
  EXPECT_EQ(GetErrorMessage(1), "First message");
  // The blanks that fill the record and those inside the stored text are both trimmed.
  EXPECT_EQ(GetErrorMessage(2), "Padded");
  EXPECT_EQ(GetSystemMessage(42), "Input/output error");

  const std::string name = ErrorMessageFileName;
  // The file has records 0 to 2, so 3 lies just past the end. A failed read comes back as a text
  // with the file, index and code, where the message would have been.
  EXPECT_EQ(GetErrorMessage(3), "error reading message file \"" + name + "\" - index 3 err 100");
  EXPECT_EQ(GetErrorMessage(-1), "error reading message file \"" + name + "\" - index -1 err 100");
  // A cut last record is no record.
  dir_.write("CUT.BSF", MessageFile({"h", "one"}) + "partial");
  // CUT.BSF holds records 0 and 1 and then 7 loose bytes, so index 2 starts inside the file but is
  // not complete. The 27 characters compared are the fixed start of the failure text.
  EXPECT_EQ(ReadMessageRecord(dir_.file("CUT.BSF"), 50, 2).substr(0, 27), "error reading message file ");
  // A file that cannot be found reports code 2, where a record outside the file reports 100.
  EXPECT_EQ(ReadMessageRecord(dir_.file("NONE.BSF"), 50, 1),
            "error reading message file \"" + dir_.file("NONE.BSF") + "\" - index 1 err 2");
}

TEST_F(Errors, RecordsReadInOneGoComeOutAsEachReadAlone) {
  dir_.write("CUT.BSF", MessageFile({"h", "one"}) + "partial");
  // Whole records, index 0, records past the end, a cut last record, a missing file.
  for (const std::string& file : {ErrorMessageFileName, dir_.file("CUT.BSF"), dir_.file("NONE.BSF")})
    for (const auto& [first, count] : {std::pair{1, 2}, std::pair{0, 3}, std::pair{2, 3}, std::pair{-1, 2}}) {
      std::vector<std::string> alone;
      // The expected list comes from the single-record reader, so failure texts must match too,
      // with their own index. From the three-record file, first 2 and count 3 gives one message
      // and then failures for 3 and 4: a bad record does not end the list.
      for (int n = first; n < first + count; ++n) alone.push_back(ReadMessageRecord(file, 50, n));
      EXPECT_EQ(ReadMessageRecords(file, 50, first, count), alone) << file << " " << first;
    }
}

TEST_F(Errors, ShippedMessageFilesAreReadable) {
  SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";
  for (int n : {1, 42, 161}) {
    const std::string text = GetSystemMessage(n);
    EXPECT_FALSE(text.empty()) << n;
    // A failed read is also a non-empty text, so the check above would not notice it alone.
    EXPECT_EQ(text.find("error reading"), std::string::npos) << n;
  }
}

// A file replaced under a program that holds it is a reason of the message files, in the
// configuration's language like the system's own reasons.
TEST_F(Errors, AFileReplacedUnderKvIsSaidInTheLanguageOfTheMessageFile) {
  // The reader is a process-wide setting outside the fixture's care, which is why the test takes
  // it out again at its end.
  platform::SetReasonTextReader(&SystemReasonMessage);
  const std::pair<const char*, const char*> languages[] = {
      {"KvErrorMessages.bsf", "replaced or removed by another program"},
      {"KvErrorMessagesBG.bsf", "заменен или изтрит от друга програма"}};
  for (const auto& [file, reason] : languages) {
    // This name is all that changes between the two passes, and the language of the reason follows
    // it.
    ErrorMessageFileName = testsupport::BinDir() + "/" + file;
    const std::string text = WriteErrorText("T.BSF", platform::kIoFileReplaced);
    // Message texts are in code page 1251 and the literals here in UTF-8, so the text is converted
    // first. The part before the file name is left out of the comparison; if the name were
    // missing, substr would throw on npos and fail the test.
    EXPECT_EQ(platform::Cp1251ToUtf8(text.substr(text.find(" T.BSF "))), std::string(" T.BSF (") + reason + ")");
  }
  platform::SetReasonTextReader(nullptr);
}

TEST_F(Errors, PostingAndTheStickyErrors) {
  // An internal error is sticky: the first one stays until it is cleared, while a later current
  // error replaces the earlier one.
  SetInternalError("A");
  SetInternalError("B");
  EXPECT_EQ(InternalError.text, "A");

  SetCurrentErrorNumberText(1, "X.BSF");
  // The detail is joined to the numbered message with one blank.
  EXPECT_EQ(CurrentError.text, "First message X.BSF");
  SetCurrentError(std::string(300, 'e'));  // overwrites, cut to 255
  EXPECT_EQ(CurrentError.text, std::string(255, 'e'));
  SetCurrentErrorNumber(2);
  EXPECT_EQ(CurrentError.text, "Padded");

  PushErrorNumber(1);
  PushErrorNumberText(2, "detail");
  ASSERT_EQ(ErrorTextStack->count, 2);
  // Stack index 0 is the oldest text, so the second push is at 1.
  EXPECT_EQ(HardStackText(*ErrorTextStack, 1), "Padded detail");

  CompileError = {1, "compile"};
  // Clearing the current error takes the compile error with it but leaves the internal one, which
  // needs ClearAllErrors.
  ClearCurrentError();
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_FALSE(CompileError.flag);
  EXPECT_TRUE(InternalError.flag);
  ClearAllErrors();
  EXPECT_FALSE(InternalError.flag);
  EXPECT_EQ(ErrorTextStack->count, 0);
}

TEST_F(Errors, StackHoldsAHundredTexts) {
  // E0 to E99 fill the stack. E100 is dropped rather than pushing out an older text, and the
  // overflow is itself posted as an internal error.
  for (int i = 0; i < 101; ++i) PushErrorText("E" + std::to_string(i));
  EXPECT_EQ(ErrorTextStack->count, 100);
  EXPECT_EQ(HardStackText(*ErrorTextStack, 0), "E0");
  EXPECT_EQ(HardStackText(*ErrorTextStack, 99), "E99");
  EXPECT_EQ(InternalError.text, "Kv Hard stack over");
}

TEST_F(Errors, FlushKeepsTheFirstErrorOfAnAction) {
  SetCurrentError("first");
  FlushCurrentError();
  EXPECT_FALSE(CurrentError.flag);
  ASSERT_EQ(ErrorTextStack->count, 1);
  // The stack already holds "first", so this flush clears the current error without pushing it.
  // What follows from a first failure thus cannot hide its cause.
  SetCurrentError("second");
  FlushCurrentError();
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(ErrorTextStack->count, 1);
  EXPECT_EQ(HardStackText(*ErrorTextStack, 0), "first");

  ClearAllErrors();
  // While the program is closing a flush does nothing, so the error stays current and the stack
  // stays empty.
  ProgramClosing = 1;
  SetCurrentError("closing");
  FlushCurrentError();
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_EQ(ErrorTextStack->count, 0);
}

TEST_F(Errors, CollectFoldsEveryKindIntoTheCurrentError) {
  PushAll({"E1", "E2"});
  IoErrorCode = 5;
  // The newest stack text wins over the I/O code and gets the context appended; E1 goes away with
  // the rest of the stack.
  CollectErrors("while saving");
  EXPECT_EQ(CurrentError.text, "E2 while saving");
  EXPECT_EQ(ErrorTextStack->count, 0);
  EXPECT_EQ(IoErrorCode, 0);  // cleared even though the stack's text won

  ClearAllErrors();
  // With no text on the stack the I/O code supplies one.
  IoErrorCode = 103;
  CollectErrors("while saving");
  EXPECT_EQ(CurrentError.text, "Disk err 103 while saving");
  EXPECT_EQ(IoErrorCode, 0);

  ClearAllErrors();
  // A compile error is taken over as it stands, without the context "x".
  CompileError = {1, "bad statement"};
  CollectErrors("x");
  EXPECT_EQ(CurrentError.text, "bad statement");
  EXPECT_FALSE(CompileError.flag);

  // A pending current error wins over everything.
  ClearAllErrors();
  SetCurrentError("current");
  PushAll({"E1"});
  CollectErrors("x");
  EXPECT_EQ(CurrentError.text, "current");
  EXPECT_EQ(ErrorTextStack->count, 1);
}

TEST_F(Errors, PendingErrors) {
  EXPECT_FALSE(HasPendingError());
  PushAll({"E1"});
  IoErrorCode = 5;
  // A non-zero I/O code holds back the texts on the stack, so E1 counts as pending only after the
  // code is 0. An internal error is pending whatever the code is.
  EXPECT_FALSE(HasPendingError());
  IoErrorCode = 0;
  EXPECT_TRUE(HasPendingError());
  ClearAllErrors();
  SetInternalError("I");
  IoErrorCode = 5;
  EXPECT_TRUE(HasPendingError());
}

TEST_F(Errors, CollectedErrorsAreShownNewestFirstAndCleared) {
  PushAll({"E1", "E2"});
  SetInternalError("internal");
  SetCurrentError("current");
  ShowCollectedErrors();
  ASSERT_EQ(shown_.size(), 1u);
  const ErrorWindowContent& c = shown_[0];
  EXPECT_EQ(c.kind, ErrorWindowContent::Kind::List);
  EXPECT_EQ(c.formCaption, "Errors");
  EXPECT_EQ(c.buttonCaption, "Ok");
  EXPECT_EQ(c.label1, "");
  EXPECT_EQ(c.label2, "");  // no counter of the program's memory in a person's list
  // The internal error is put on top of the stack's texts, which follow from newest to oldest. The
  // current error is not part of this list, though it is cleared with the others.
  EXPECT_EQ(c.memoLines, (std::vector<std::string>{"internal", "E2", "E1"}));
  EXPECT_FALSE(HasPendingError());
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(ErrorTextStack->count, 0);

  // Nothing pending: no empty window.
  ShowCollectedErrors();
  EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(Errors, InternalErrorIsShownEvenWhenTheStackIsFull) {
  for (int i = 0; i < 100; ++i) PushErrorText("E" + std::to_string(i));
  SetInternalError("fatal bookkeeping");
  ShowCollectedErrors();
  ASSERT_EQ(shown_.size(), 1u);
  ASSERT_EQ(shown_[0].memoLines.size(), 100u);
  EXPECT_EQ(shown_[0].memoLines.front(), "fatal bookkeeping");
  // The window holds 100 lines and the internal error needs one, so the oldest text, E0, gives way
  // and E1 is last.
  EXPECT_EQ(shown_[0].memoLines.back(), "E1");
  EXPECT_FALSE(InternalError.flag);
}

TEST_F(Errors, QuietModeKeepsTheNewestText) {
  QuietErrors = 1;
  LastErrorText = "stale";
  PushAll({"E1", " E2 "});
  ShowCollectedErrors();
  EXPECT_TRUE(shown_.empty());
  // In quiet mode no window opens; the newest text, trimmed, replaces "stale" and the stack is
  // still emptied.
  EXPECT_EQ(LastErrorText, "E2");
  EXPECT_FALSE(HasPendingError());
  // Nothing pending: no underflow error from popping an empty copy.
  ShowCollectedErrors();
  EXPECT_EQ(LastErrorText, "E2");
  EXPECT_FALSE(InternalError.flag);
}

TEST_F(Errors, FatalAndStackWindows) {
  SetInternalError("Required file missing");
  PushAll({"E1"});
  ShowInternalError();
  ASSERT_EQ(shown_.size(), 1u);
  const ErrorWindowContent& c = shown_[0];
  EXPECT_EQ(c.kind, ErrorWindowContent::Kind::Fatal);
  EXPECT_EQ(c.formCaption, "Kv Error");
  EXPECT_EQ(c.buttonCaption, "OK (sorry, there is not another choice)");
  EXPECT_EQ(c.label1, "Cannot continue");
  EXPECT_EQ(c.label2, "");
  // The fatal window has the internal error alone. E1 is not shown, but the stack is cleared all
  // the same.
  EXPECT_EQ(c.memoLines, (std::vector<std::string>{"Required file missing"}));
  EXPECT_TRUE(c.beep);
  EXPECT_FALSE(InternalError.flag);
  EXPECT_EQ(ErrorTextStack->count, 0);

  PushAll({"A", "B"});
  ShowErrorStack();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].memoLines, (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(ErrorTextStack->count, 2);  // not cleared
}

TEST_F(Errors, MessageWindowShowsTextOrAFile) {
  // Drive C: now maps to the folder "c" under the temporary one, so C:\NOTES.TXT finds c/notes.txt
  // whatever the case.
  platform::SetDriveRoot(dir_.path());
  // An @ names a file just when it is the first character; blanks after it are skipped, as the
  // third call shows.
  ShowMessageWindow("Title", "plain @ text");
  ShowMessageWindow("Title", "@C:\\NONE.TXT");
  dir_.write("c/notes.txt", "line 1\r\nline 2\nline 3\n");
  ShowMessageWindow("Title", "@ C:\\NOTES.TXT");
  ASSERT_EQ(shown_.size(), 3u);
  EXPECT_EQ(shown_[0].memoLines, (std::vector<std::string>{"plain @ text"}));
  EXPECT_EQ(shown_[1].memoLines, (std::vector<std::string>{"C:\\NONE.TXT - File not found"}));
  EXPECT_EQ(shown_[2].memoLines, (std::vector<std::string>{"line 1", "line 2", "line 3"}));
  EXPECT_EQ(shown_[2].kind, ErrorWindowContent::Kind::Message);
  EXPECT_EQ(shown_[2].formCaption, "Title");
  EXPECT_EQ(shown_[2].label2, "");
}

TEST_F(Errors, ReportIoErrorShowsAndClearsTheCode) {
  // With the code at 0 there is nothing to report and no window opens.
  ReportIoError("X.BSF");
  EXPECT_TRUE(shown_.empty());
  platform::ForgetSystemError();  // the code alone gives the reason
  IoErrorCode = 5;
  ReportIoError("X.BSF");
  ASSERT_EQ(shown_.size(), 1u);
  // The caption is compared with the lookup itself, since the fixture's message file ends at
  // record 2.
  EXPECT_EQ(shown_[0].formCaption, GetErrorMessage(35));  // what failed, no code
  EXPECT_EQ(shown_[0].memoLines, (std::vector<std::string>{"X.BSF (Permission denied)"}));
  EXPECT_EQ(IoErrorCode, 0);
}
