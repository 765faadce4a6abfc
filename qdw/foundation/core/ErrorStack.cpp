#include "qdw/foundation/core/ErrorStack.h"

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

std::string ReadTableRowText(std::string_view fileName, int recordWidth, int n) {
  if (recordWidth < 1) recordWidth = 1;
  if (recordWidth > 255) recordWidth = 255;
  platform::RecordFile f;
  std::string rec(static_cast<size_t>(recordWidth), ' ');
  int io = 0;
  if (!f.Open(fileName, platform::RecordFile::Mode::Read, static_cast<uint32_t>(recordWidth))) io = f.IoResult();
  if (io == 0 && !f.Seek(n)) io = f.IoResult();
  if (io == 0 && !f.Read(rec.data(), 1)) io = f.IoResult();
  if (f.IsOpen() && !f.Close() && io == 0) io = f.IoResult();
  if (io != 0) return "error reading message file - index " + std::to_string(io);
  return TrimBlanks(rec);
}

std::string ReadMessageText(int n) { return ReadTableRowText(MessageTableFile(), 50, n); }

std::string ReadLanguageText(int table, int n) {
  switch (table) {
    case 1: return ReadTableRowText(CommandWordTableFile(), 10, n);
    case 2: return ReadTableRowText(SubWordTableFile(), 10, n);
    case 101: return ReadTableRowText(CaptionTableFile(), 50, n);
    default: return "?????";
  }
}

}  // namespace qdw
