#pragma once
// The database manager's errors: a stack of up to 100 texts, the pending error text and
// the recorded I/O error. Every step tests IsErrorPending first and does nothing while
// an error waits, so one failure quietly stops the rest of a command.
#include <string>
#include <string_view>
#include <vector>

#include "platform/SystemReasons.h"
#include "qdw/foundation/core/HardStack.h"

namespace qdw {

constexpr int kErrorStackSize = 100;

// Hidden, like all of QdW, so that the program loops reach these without the GOT.
[[gnu::visibility("hidden")]] extern HardStack* ErrorStack;       // created by CreateFoundationStacks
extern std::string PendingErrorText;  // set instead of posting by a few routines
extern int RecordedIoError;           // last I/O result of the foundation's file routines

void ReportErrorText(std::string_view text);
void ReportErrorNumber(int n);
void ReportErrorWithText(int n, std::string_view text);
// Message n, a blank and the text; "file not found" of a name where a folder stands says
// that it is a folder instead.
std::string MessageWithText(int n, std::string_view text);
// Posts the text, then ends the process with exit code 1 (internal faults only).
[[noreturn]] void ReportFatalError(std::string_view text);
bool IsErrorPending();

// The posted texts, oldest first.
int ErrorCount();
std::string ErrorTextAt(int i);
// Empties the stack and clears the pending text and the recorded I/O error.
void ClearErrorState();

// Text n of a table of fixed-width records (record 0 is the header); on failure
// "error reading message file - index " and the I/O result. Never posts.
std::string ReadTableRowText(std::string_view fileName, int recordWidth, int n);
// Texts first to first + count - 1 with one opening of the file, each as ReadTableRowText
// would give it.
std::vector<std::string> ReadTableRowTexts(std::string_view fileName, int recordWidth, int first, int count);
std::string ReadMessageText(int n);
// The interface language's text of a reason the system gives (platform/SystemReasons.h),
// empty when the message file has none: the reader QdW gives the platform.
std::string SystemReasonMessage(platform::SystemReason reason);
// "Write error: NAME (reason)": the file named once, as the disk has it, and the system's
// reason; what every write or create of a file says when it fails.
std::string WriteErrorText(std::string_view fileName, int io);
// "Read error: NAME (reason)", the same for a file that could not be read.
std::string ReadErrorText(std::string_view fileName, int io);
// Table 1 command words, 2 sub-words, 101 captions; "?????" for any other table.
std::string ReadLanguageText(int table, int n);
// Texts first to first + count - 1 of a table, read in one go.
std::vector<std::string> ReadLanguageTexts(int table, int first, int count);

}  // namespace qdw
