/*
 * Keeps the program's errors in global state and turns them into windows. A failing step lists a
 * text, sets CurrentError or InternalError, or leaves a code in IoErrorCode. CollectErrors makes a
 * waiting error current, FlushCurrentError moves it to an empty list, and ShowCollectedErrors
 * shows the list and clears the slots. The flush has to come before the showing, which wipes
 * CurrentError without putting it in the window. The windows go through ShowWindow, which picks
 * the error list, the hook or standard error.
 */
#include "kv/foundation/Errors.h"

#include <algorithm>

#include "kv/foundation/ErrorListsShown.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/ConsoleText.h"
#include "platform/DecimalText.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/TerminationEnd.h"

namespace kv {

std::unique_ptr<HardStack> ErrorTextStack;
ErrorSlot CurrentError;
ErrorSlot InternalError;
ErrorSlot CompileError;
int32_t IoErrorCode = 0;
uint8_t QuietErrors = 0;
std::string LastErrorText;
int32_t ErrorListsShown = 0;
uint8_t ProgramClosing = 0;

std::string SystemMessageFileName;
std::string ErrorMessageFileName;

std::function<void(const ErrorWindowContent&)> ErrorWindowHook;

namespace {

// A message file shown with its lines is read up to this size.
constexpr size_t kMaxMessageFileBytes = 16u << 20;

// The flag, not the text, says that an error is set, so an empty text still counts as one.
void SetSlot(ErrorSlot& slot, std::string_view text) {
  slot.flag = 1;
  slot.text = CutText(text);
}

void ClearSlot(ErrorSlot& slot) {
  slot.flag = 0;
  slot.text.clear();
}

HardStack& TextStack() {
  // Errors posted before start-up made the global stacks are kept, not lost.
  if (!ErrorTextStack) NewHardStack(ErrorTextStack, kErrorStackCapacity, kErrorTextItemSize);
  return *ErrorTextStack;
}

// CR, LF and the pair CR LF each end one line. Empty lines are kept, but a line end at the very
// end adds none: a, CR LF, CR LF, b, LF gives a, an empty line and b.
std::vector<std::string> SplitLines(std::string_view data) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < data.size()) {
    size_t j = data.find_first_of("\r\n", i);
    if (j == std::string_view::npos) {
      lines.emplace_back(data.substr(i));
      break;
    }
    lines.emplace_back(data.substr(i, j - i));
    if (data[j] == '\r' && j + 1 < data.size() && data[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

// A count and not a flag, so with nested MessagesAsErrors objects messages go on being listed
// until the outermost is gone.
int messagesAsErrors = 0;

void ShowWindow(const ErrorWindowContent& c) {
  if (messagesAsErrors > 0 && c.kind == ErrorWindowContent::Kind::Message) {
    // Caption and lines become one text joined with colons: caption Copy with lines A and B is
    // listed as Copy: A: B. With an empty caption the first line starts the text.
    std::string text = TrimText(c.formCaption);
    for (const auto& line : c.memoLines) text += (text.empty() ? "" : ": ") + TrimText(line);
    PushErrorText(text);
    return;
  }
  // Ended from outside, nobody may be there to close a window: it would hold the end up.
  if (ErrorWindowHook && !platform::EndingOnTermination()) {
    ErrorWindowHook(c);
    return;
  }
  platform::WriteErrorLine("[" + c.formCaption + "] " + c.label1 + " " + c.label2);
  for (const auto& line : c.memoLines) platform::WriteErrorLine("  " + line);
}

}  // namespace

MessagesAsErrors::MessagesAsErrors() { ++messagesAsErrors; }
MessagesAsErrors::~MessagesAsErrors() { --messagesAsErrors; }

std::string SystemMessageFile() {
  return SystemMessageFileName.empty() ? MakeProgramDirPath("KvSystemMessages.bsf") : SystemMessageFileName;
}

std::string ErrorMessageFile() {
  return ErrorMessageFileName.empty() ? MakeProgramDirPath("KvErrorMessages.bsf") : ErrorMessageFileName;
}

// Returns one text for each record asked for, in order. A failed record gives an error text in its
// place, so the result keeps the requested length even when the file cannot be read. A negative
// count counts as 0.
std::vector<std::string> ReadMessageRecords(std::string_view fileName, int32_t recordSize, int32_t first,
                                            int32_t count) {
  const size_t n = static_cast<size_t>(std::max(count, 0));
  platform::RecordRange r;
  if (recordSize >= 1) {
    r = platform::ReadRecordRange(fileName, static_cast<uint32_t>(recordSize), first, n);
  } else {
    // A record size below 1 is treated as a read error of each record, without opening the file,
    // and the loop below words it like other failures.
    r.records.assign(n, std::string());
    r.io.assign(n, platform::kIoReadError);
  }
  std::vector<std::string> texts(n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t index = first + static_cast<int32_t>(i);
    if (index == 0) continue;  // no message
    // A record's own error goes first; an error on closing the file spoils the whole range, even
    // records read without one.
    const int code = r.io[i] != 0 ? r.io[i] : r.closeIo;
    texts[i] = code != 0 ? CutText("error reading message file \"" + std::string(fileName) + "\" - index " +
                                   std::to_string(index) + " err " + std::to_string(code))
                         : CutText(TrimText(r.records[i]));
  }
  return texts;
}

std::string ReadMessageRecord(std::string_view fileName, int32_t recordSize, int32_t n) {
  return ReadMessageRecords(fileName, recordSize, n, 1).front();
}

std::string GetSystemMessage(int32_t n) { return ReadMessageRecord(SystemMessageFile(), kMessageRecordSize, n); }
std::string GetErrorMessage(int32_t n) { return ReadMessageRecord(ErrorMessageFile(), kMessageRecordSize, n); }

std::string SystemReasonMessage(platform::SystemReason reason) {
  // Error messages 180 on, in the order of the reasons up to NoLink, 235 on for those
  // after it, and 225 for a table open in another program; a file without them leaves
  // the system's own words.
  const int32_t i = static_cast<int32_t>(reason), noLink = static_cast<int32_t>(platform::SystemReason::NoLink);
  // The second run starts right after NoLink: NoLink itself gives 180 + noLink, the next reason
  // 235 + 1 - 1 = 235, the one after it 236. OpenElsewhere is tested first, so its place in the
  // order does not matter.
  const int32_t n = reason == platform::SystemReason::OpenElsewhere ? 225 : i > noLink ? 235 + i - noLink - 1 : 180 + i;
  // Reads the record directly, since GetErrorMessage would turn a failed read into an error text
  // where an empty one is wanted.
  const platform::RecordRange r = platform::ReadRecordRange(ErrorMessageFile(), kMessageRecordSize, n, 1);
  return r.io.front() == 0 && r.closeIo == 0 ? TrimText(r.records.front()) : std::string();
}

std::string ReplaceFileQuestion(std::string_view fileName) {
  return GetSystemMessage(14) + " \"" + platform::OnDiskName(TrimText(fileName)) + "\" " + GetSystemMessage(65);
}

namespace {

std::string FileErrorText(int32_t message, std::string_view file, int io) {
  // The reason first: reading the message is a system call of its own.
  const std::string reason = platform::IoResultReason(io);
  return GetErrorMessage(message) + " " + platform::OnDiskName(file) + " (" + reason + ")";
}

}  // namespace

std::string WriteErrorText(std::string_view file, int io) { return FileErrorText(42, file, io); }
std::string CreateErrorText(std::string_view file, std::string_view reason) {
  return ConfigurationSays("Cannot create file ", "Файлът не може да се създаде ") + platform::OnDiskName(file) +
         " (" + std::string(reason) + ")";
}
std::string ReadErrorText(std::string_view file, int io) { return FileErrorText(34, file, io); }
std::string OpenErrorText(std::string_view file, int io) { return FileErrorText(35, file, io); }

std::string DiskRoomText(std::string_view file, int64_t bytes, int64_t room, int why) {
  // A file-size limit is no full disk: the reason is the one the write would meet.
  const std::string cannot = platform::CannotText(GetErrorMessage(42), file, why);
  return cannot + ", " + GetErrorMessage(172) + " " + platform::ByteCountText(bytes) + ", " + platform::ByteCountText(room);
}

bool DiskRoomFor(std::string_view file, int64_t bytes, int64_t room, int why) {
  // Unknown room (negative) lets the write go ahead, and an exact fit passes: 100 bytes with 100
  // left is true, with 99 left it sets the error.
  if (room < 0 || bytes <= room) return true;
  SetCurrentError(DiskRoomText(file, bytes, room, why));
  return false;
}

void PushErrorText(std::string_view text) { PushHardStackText(TextStack(), CutText(text)); }
void PushErrorNumber(int32_t n) { PushErrorText(GetErrorMessage(n)); }
void PushErrorNumberText(int32_t n, std::string_view detail) {
  PushErrorText(GetErrorMessage(n) + " " + std::string(detail));
}

void SetCurrentError(std::string_view text) { SetSlot(CurrentError, text); }
void SetCurrentErrorNumber(int32_t n) { SetCurrentError(GetErrorMessage(n)); }
void SetCurrentErrorNumberText(int32_t n, std::string_view detail) {
  SetCurrentError(GetErrorMessage(n) + " " + std::string(detail));
}

void SayUnknownWord(std::string_view statement, std::string_view word) {
  SetCurrentErrorNumberText(38, std::string(statement) + " " + std::string(word));
}

void SetInternalError(std::string_view text) {
  if (InternalError.flag) return;
  SetSlot(InternalError, text);
}

// Drops CompileError too, or the next CollectErrors would make the old compile text current again.
void ClearCurrentError() {
  ClearSlot(CurrentError);
  ClearSlot(CompileError);
}

// Empties the slots and the list but leaves IoErrorCode, which CollectErrors and ReportIoError
// reset.
void ClearAllErrors() {
  ClearSlot(InternalError);
  if (ErrorTextStack) ClearHardStack(*ErrorTextStack);
  ClearCurrentError();
}

void FlushCurrentError() {
  if (ProgramClosing || !CurrentError.flag) return;
  // An error already listed wins: CurrentError is added only to an empty list and is otherwise
  // dropped by the clear below.
  if (TextStack().count == 0) PushErrorText(CurrentError.text);
  ClearCurrentError();
}

// Makes at most one waiting error current, trying the list, then the I/O code, then the compile
// error; a current error already set stays. The given text is appended to the first two, but not
// to a compile text.
void CollectErrors(std::string_view text) {
  if (!CurrentError.flag && ErrorTextStack && ErrorTextStack->count > 0) {
    const std::string newest = HardStackText(*ErrorTextStack, ErrorTextStack->count - 1);
    SetCurrentError(newest + " " + std::string(text));
    ClearHardStack(*ErrorTextStack);
  }
  if (!CurrentError.flag && IoErrorCode != 0) {
    if (IoErrorCode == platform::kIoFileNotFound || IoErrorCode == platform::kIoPathNotFound)
      SetCurrentErrorNumberText(40, std::string(text));
    else
      SetCurrentError(ConfigurationSays("Disk err ", "Дискова грешка ") + std::to_string(IoErrorCode) + " " +
                      std::string(text));
  }
  // Reset even when another error came first, so that an old code is not blamed on a later step.
  IoErrorCode = 0;
  if (!CurrentError.flag && CompileError.flag) {
    SetCurrentError(CompileError.text);
    ClearSlot(CompileError);
  }
}

// An internal error counts at once, listed texts only while no I/O code is waiting. CurrentError
// and CompileError are not looked at.
bool HasPendingError() {
  if (InternalError.flag) return true;
  return ErrorTextStack && ErrorTextStack->count > 0 && IoErrorCode == 0;
}

PendingErrorMark MarkPendingErrors() { return {ErrorTextStack ? ErrorTextStack->count : 0, InternalError.flag != 0}; }

void TakePendingErrorsSince(const PendingErrorMark& mark) {
  // In the order the error list shows them: the newest first.
  std::vector<std::string> texts;
  // A current error already set leads the joined text, so taking the others does not lose it.
  if (CurrentError.flag) texts.push_back(CurrentError.text);
  bool taken = false;
  if (InternalError.flag && !mark.internal) {
    texts.push_back(InternalError.text);
    ClearSlot(InternalError);
    taken = true;
  }
  if (ErrorTextStack) {
    HardStack& s = *ErrorTextStack;
    // A list shown meanwhile was emptied with what it held at the mark.
    const int32_t first = std::min(mark.listed, s.count);
    // With 2 texts at the mark and 4 now, first is 2: items 3 and 2 are joined in that order and
    // then deleted, which leaves items 0 and 1.
    for (int32_t i = s.count - 1; i >= first; --i) texts.push_back(HardStackText(s, i));
    taken = taken || s.count > first;
    while (s.count > first) DeleteHardStackItem(s, s.count - 1);
  }
  if (!taken) return;
  std::string joined;
  for (const std::string& t : texts) joined += (joined.empty() ? "" : "; ") + TrimText(t);
  // Room is left for the place the program adds; what goes is the oldest.
  constexpr size_t kRoom = 200;
  // A longer text keeps its first 197 bytes and gets three dots, 200 in all.
  if (joined.size() > kRoom) joined = joined.substr(0, kRoom - 3) + "...";
  SetCurrentError(joined);
}

ErrorWindowContent MakeFatalWindow() {
  ErrorWindowContent c;
  c.kind = ErrorWindowContent::Kind::Fatal;
  c.formCaption = "Kv Error";
  c.buttonCaption = "OK (sorry, there is not another choice)";
  c.label1 = "Cannot continue";
  c.memoLines = {InternalError.text};
  c.beep = true;
  return c;
}

// Walks the stack from the top down; a null stack gives a window without lines.
ErrorWindowContent MakeErrorListWindow(std::string_view caption, const HardStack* stack) {
  ErrorWindowContent c;
  c.kind = ErrorWindowContent::Kind::List;
  c.formCaption = std::string(caption);
  c.buttonCaption = InterfaceText(1);
  if (stack)
    for (int32_t i = stack->count - 1; i >= 0; --i) c.memoLines.push_back(HardStackText(*stack, i));
  return c;
}

ErrorWindowContent MakeMessageWindow(std::string_view caption, std::string_view text) {
  ErrorWindowContent c;
  c.kind = ErrorWindowContent::Kind::Message;
  c.formCaption = std::string(caption);
  c.buttonCaption = InterfaceText(1);
  // A text that starts with @ names a file whose lines are shown instead. A file that is missing
  // or cannot be read gives one line with its name.
  if (!text.empty() && text[0] == '@') {
    const std::string name = TrimText(text.substr(1));
    std::string data;
    if (platform::FileExists(name) && platform::ReadWholeFile(name, data, kMaxMessageFileBytes) == 0)
      c.memoLines = SplitLines(data);
    else
      c.memoLines = {name + " - File not found"};
  } else {
    c.memoLines = {std::string(text)};
  }
  return c;
}

void ShowInternalError() {
  ShowWindow(MakeFatalWindow());
  ClearAllErrors();
}

void ShowErrorListWindow(std::string_view caption, const HardStack* stack) {
  ShowWindow(MakeErrorListWindow(caption, stack));
}

void ShowErrorStack() { ShowErrorListWindow(InterfaceText(161), ErrorTextStack.get()); }

void ShowCollectedErrors() {
  if (InternalError.flag) {
    // Pushed last, the internal error is the newest text, so it leads the window and is the one
    // kept when errors are quiet.
    HardStack& s = TextStack();
    // A full stack gives up its oldest text rather than lose the internal error.
    if (s.count >= s.capacity) DeleteHardStackItem(s, 0);
    PushErrorText(InternalError.text);
  }
  // The window works on a copy because the state is cleared before it opens: errors posted while
  // it is up then wait for the next showing and are not wiped on return.
  HardStack copy;
  if (ErrorTextStack) CopyHardStack(copy, *ErrorTextStack);
  ClearAllErrors();
  // Quiet errors keep just the newest text, and with nothing collected LastErrorText keeps its old
  // value.
  if (QuietErrors) {
    if (copy.count > 0) LastErrorText = TrimText(HardStackText(copy, copy.count - 1));
  } else if (copy.count > 0) {
    ++ErrorListsShown;
    ShowErrorListWindow(InterfaceText(161), &copy);
  }
  DoneHardStack(copy);
}

void ShowMessageWindow(std::string_view caption, std::string_view text) {
  ShowWindow(MakeMessageWindow(caption, text));
}

void ReportIoError(std::string_view fileName) {
  if (IoErrorCode == 0) return;
  // Reads and writes both come here: the file and the system's reason say which failed how.
  const std::string reason = platform::IoResultReason(IoErrorCode);
  // The caption says what could not be done, never a code: the reason is in the text.
  const int32_t cannot = IoErrorCode == platform::kIoDiskFull ? 42 : IoErrorCode == platform::kIoReadError ? 34 : 35;
  const std::string caption = GetErrorMessage(cannot);
  ShowMessageWindow(caption, platform::OnDiskName(fileName) + " (" + reason + ")");
  // Reset once the message is out. While the code stood, HasPendingError would overlook the text
  // that a living MessagesAsErrors sends to the list.
  IoErrorCode = 0;
}

}  // namespace kv
