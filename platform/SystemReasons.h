#pragma once
// Why the system refused a file operation, said in the program's language. The reasons a
// person meets most (a read-only folder, a full disk, a file too large ...) have a text
// in each program's message file; the program tells here how to read them as it starts,
// and every message of both programs that gives a reason says it through this one road.
// A system error without a text of its own is said by its number.
#include <string>
#include <string_view>

namespace platform {

enum class SystemReason : int {
  ReadOnly,
  AccessDenied,
  NoSpace,
  QuotaExceeded,
  TooLarge,
  NotFound,
  IsFolder,
  TooManyOpenFiles,
  InputOutput,
  NameTooLong,
  Other,  // followed by the number
  // Not the system's: a file held open no longer under its name (kIoFileReplaced).
  FileReplaced,
};
inline constexpr int kSystemReasonCount = static_cast<int>(SystemReason::FileReplaced) + 1;

// The reason for a system error number (errno).
SystemReason ReasonOfErrno(int err);

// The program's text for a reason (Windows-1251), empty when it has none. Set once as a
// program starts; unset, reasons are said in English.
using ReasonTextReader = std::string (*)(SystemReason reason);
void SetReasonTextReader(ReasonTextReader reader);

// The text of a reason in the program's language; `number` follows an Other.
std::string SystemReasonText(SystemReason reason, int number = 0);
// The reason for system error `err`.
std::string ErrnoReasonText(int err);
// A library's message (UTF-8) that ends with the system's own words for an error, as GIO's
// and Qt's file messages do ("Error writing to file: No space left on device"), gives that
// error's reason alone; any other message stays as it is (in Windows-1251).
std::string ReasonOfSystemWords(std::string_view utf8Message);

}  // namespace platform
