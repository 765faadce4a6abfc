#include "qdw/foundation/core/ErrorStack.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/ConsoleText.h"
#include "platform/RecordFile.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

HardStack* ErrorStack = nullptr;
std::string PendingErrorText;
int RecordedIoError = 0;

void ReportErrorText(std::string_view text) {
  if (ErrorStack) HardStackPushText(*ErrorStack, ShortText(text));
}

void ReportErrorNumber(int n) { ReportErrorText(ReadMessageText(n)); }

void ReportErrorWithText(int n, std::string_view text) {
  std::string t = ReadMessageText(n);
  t += ' ';
  t.append(text.substr(0, kMaxText));
  ReportErrorText(ShortText(t));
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
  if (recordWidth < 1) recordWidth = 1;
  if (recordWidth > 255) recordWidth = 255;
  std::vector<std::string> texts(static_cast<size_t>(std::max(count, 0)));
  std::vector<int> ios(texts.size(), 0);
  platform::RecordFile f;
  int openIo = 0;
  if (!f.Open(fileName, platform::RecordFile::Mode::Read, static_cast<uint32_t>(recordWidth))) openIo = f.IoResult();
  std::string rec(static_cast<size_t>(recordWidth), ' ');
  for (size_t i = 0; i < texts.size(); ++i) {
    int& io = ios[i] = openIo;
    std::fill(rec.begin(), rec.end(), ' ');
    if (io == 0 && !f.Seek(first + static_cast<int>(i))) io = f.IoResult();
    if (io == 0 && !f.Read(rec.data(), 1)) io = f.IoResult();
    texts[i] = TrimBlanks(rec);
  }
  int closeIo = 0;
  if (f.IsOpen() && !f.Close()) closeIo = f.IoResult();
  for (size_t i = 0; i < texts.size(); ++i) {
    const int io = ios[i] != 0 ? ios[i] : closeIo;
    if (io != 0) texts[i] = "error reading message file - index " + std::to_string(io);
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
    default: return std::vector<std::string>(static_cast<size_t>(std::max(count, 0)), "?????");
  }
}

std::string ReadLanguageText(int table, int n) { return ReadLanguageTexts(table, n, 1).front(); }

}  // namespace qdw
