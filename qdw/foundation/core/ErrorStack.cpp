/*
 * Collects error texts on ErrorStack and builds the messages they are made of. Posting by number
 * first reads the text from the message table; the Report functions then all end in
 * ReportErrorText, which pushes it. IsErrorPending looks at both the stack and PendingErrorText,
 * and ClearErrorState resets the two together with RecordedIoError. The table readers return a
 * failure as a text in place of the row instead of posting it, since posting by number would lead
 * straight back to them.
 */
#include "qdw/foundation/core/ErrorStack.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/ConsoleText.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

namespace {
// ReadTableRowTexts puts this before the I/O code and SystemReasonMessage recognises a failed read
// by it, so both must use the same constant.
constexpr std::string_view kUnreadMessage = "error reading message file - index ";
}

// While this is null, posted texts are dropped and IsErrorPending gives true, so steps that test
// it do nothing until the stack exists.
HardStack* ErrorStack = nullptr;
// Counts as a waiting error without being on the stack, so ErrorCount can be 0 while
// IsErrorPending is true.
std::string PendingErrorText;
int RecordedIoError = 0;

// A full stack ignores the push, so the earliest 100 texts stay and later ones are lost.
void ReportErrorText(std::string_view text) {
  if (ErrorStack) HardStackPushText(*ErrorStack, ShortText(text));
}

void ReportErrorNumber(int n) { ReportErrorText(ReadMessageText(n)); }

std::string MessageWithText(int n, std::string_view text) {
  constexpr int kFileNotFound = 1, kCannotOpen = 31;
  if (n == kFileNotFound) {
    // Quotes and blanks are stripped for the folder test and the folder message; the ordinary
    // message below shows the text as given.
    std::string_view name = text;
    while (!name.empty() && (name.front() == ' ' || name.front() == '"')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '"')) name.remove_suffix(1);
    if (!name.empty() && platform::FolderExists(name))
      return platform::CannotText(ReadMessageText(kCannotOpen), name, EISDIR);
  }
  return ReadMessageText(n) + ' ' + std::string(text);
}

void ReportErrorWithText(int n, std::string_view text) {
  // The text is cut before the lookup and the whole is cut again, because the message in front
  // makes it longer.
  ReportErrorText(ShortText(MessageWithText(n, text.substr(0, kMaxText))));
}

void ReportFatalError(std::string_view text) {
  ReportErrorText(text);
  platform::WriteErrorLine(text);
  std::exit(1);
}

bool IsErrorPending() { return !ErrorStack || ErrorStack->count > 0 || !PendingErrorText.empty(); }

int ErrorCount() { return ErrorStack ? ErrorStack->count : 0; }

std::string ErrorTextAt(int i) { return ErrorStack ? HardStackTextAt(*ErrorStack, i) : std::string(); }

void ClearErrorState() {
  if (ErrorStack) HardStackClear(*ErrorStack);
  PendingErrorText.clear();
  RecordedIoError = 0;
}

std::vector<std::string> ReadTableRowTexts(std::string_view fileName, int recordWidth, int first, int count) {
  recordWidth = std::clamp(recordWidth, 1, 255);
  const platform::RecordRange r = platform::ReadRecordRange(fileName, static_cast<uint32_t>(recordWidth), first,
                                                            static_cast<size_t>(std::max(count, 0)));
  std::vector<std::string> texts(r.records.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    // A row's own error wins, but a failed close marks the other rows too: with close code 5, even
    // rows that were read become the message with index 5.
    const int io = r.io[i] != 0 ? r.io[i] : r.closeIo;
    texts[i] = io != 0 ? std::string(kUnreadMessage) + std::to_string(io) : TrimBlanks(r.records[i]);
  }
  return texts;
}

std::string ReadTableRowText(std::string_view fileName, int recordWidth, int n) {
  return ReadTableRowTexts(fileName, recordWidth, n, 1).front();
}

std::string ReadMessageText(int n) { return ReadTableRowText(MessageTableFile(), 50, n); }

std::vector<std::string> ReadLanguageTexts(int table, int first, int count) {
  switch (table) {
    case 1: return ReadTableRowTexts(CommandWordTableFile(), 10, first, count);
    case 2: return ReadTableRowTexts(SubWordTableFile(), 10, first, count);
    case 101: return ReadTableRowTexts(CaptionTableFile(), 50, first, count);
    // Gives one filler for each requested row, so ReadLanguageText can take front() for an unknown
    // table as well.
    default: return std::vector<std::string>(static_cast<size_t>(std::max(count, 0)), "?????");
  }
}

std::string ReadLanguageText(int table, int n) { return ReadLanguageTexts(table, n, 1).front(); }

namespace {

// The reasons' texts are messages 253 to 262, in the order of platform::SystemReason, 264
// for any other, 265 for a file replaced under the program and 266 on for the reasons
// after it.
constexpr int kFirstReasonMessage = 253;
constexpr int kOtherReasonMessage = 264;
constexpr int kFileReplacedMessage = 265;
constexpr int kLaterReasonMessage = 266;
constexpr int kOpenElsewhereMessage = 297;  // after the messages that follow the reasons
constexpr int kLastReasonsMessage = 305;    // the reasons after NoLink

}  // namespace

std::string SystemReasonMessage(platform::SystemReason reason) {
  const int i = static_cast<int>(reason), replaced = static_cast<int>(platform::SystemReason::FileReplaced);
  const int noLink = static_cast<int>(platform::SystemReason::NoLink);
  // OpenElsewhere and Other are picked out first because their messages lie outside the running
  // numbers. The NoLink bound is tested before the FileReplaced bound, as a late reason can lie
  // above both. The first reason after FileReplaced gives 266 + 1 - 1 = 266, the first after
  // NoLink 305. The numbers follow the enum's order, so a reason inserted in the middle shifts the
  // messages behind it.
  const int n = reason == platform::SystemReason::OpenElsewhere ? kOpenElsewhereMessage
                : reason == platform::SystemReason::Other ? kOtherReasonMessage
                : i == replaced                         ? kFileReplacedMessage
                : i > noLink                            ? kLastReasonsMessage + i - noLink - 1
                : i > replaced                          ? kLaterReasonMessage + i - replaced - 1
                                                        : kFirstReasonMessage + i;
  const std::string text = ReadMessageText(n);
  // A failed read must not pass for a reason, so it becomes the empty text.
  return text.rfind(kUnreadMessage, 0) == 0 ? std::string() : text;
}

namespace {

std::string FileErrorText(int message, std::string_view fileName, int io) {
  const std::string reason = io != 0 ? " (" + platform::IoResultReason(io) + ")" : std::string();
  return ReadMessageText(message) + " " + platform::OnDiskName(TrimBlanks(fileName)) + reason;
}

}  // namespace

std::string WriteErrorText(std::string_view fileName, int io) { return FileErrorText(26, fileName, io); }
std::string ReadErrorText(std::string_view fileName, int io) { return FileErrorText(34, fileName, io); }

}  // namespace qdw
