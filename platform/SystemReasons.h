#pragma once
// Why the system refused a file operation, said in the program's language. The reasons a
// person meets most (a read-only folder, a full disk, a file too large ...) have a text
// in each program's message file; the program tells here how to read them as it starts,
// and every message of both programs that gives a reason says it through this one road.
// Every error number a file, folder, pipe or program start can meet has its words; one
// the system has never been seen to give is said by its number.
#include <span>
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
  NameTaken,       // EEXIST
  NotFolder,       // ENOTDIR
  FolderNotEmpty,  // ENOTEMPTY
  OtherDevice,     // EXDEV
  Busy,            // EBUSY
  ProgramBusy,     // ETXTBSY
  LinkLoop,        // ELOOP
  TooManyLinks,    // EMLINK
  InvalidArgument, // EINVAL
  TryAgain,        // EAGAIN
  Interrupted,     // EINTR
  NoMemory,        // ENOMEM, ENOBUFS
  NoDevice,        // ENXIO, ENODEV, ENOMEDIUM
  CannotSeek,      // ESPIPE
  BrokenPipe,      // EPIPE
  BadHandle,       // EBADF
  ValueTooLarge,   // EOVERFLOW
  NoLocks,         // ENOLCK, EDEADLK
  Stale,           // ESTALE
  NotSupported,    // EOPNOTSUPP, ENOSYS, ENOTTY
  Damaged,         // EUCLEAN, EBADMSG
  ArgumentsTooLong,  // E2BIG
  NotProgram,      // ENOEXEC
  TimedOut,        // ETIMEDOUT
  Canceled,        // ECANCELED
  BadName,         // EILSEQ
  NoLink,          // ENOLINK, ENOTCONN, EHOSTDOWN, ECONNABORTED, ECONNRESET (a network file system)
  // Not the system's: the file layer's own results with no system error behind them.
  NotOpen,           // kIoFileNotOpen
  NotOpenForReading, // kIoNotOpenForInput
  OpenForReadingOnly,  // kIoNotOpenForOutput: written through a handle opened to be read
  CutShort,            // kIoFileCut: a table cut short under its reader
  // Not the system's: a table another program has open (kErrOpenElsewhere).
  OpenElsewhere,
};
inline constexpr int kSystemReasonCount = static_cast<int>(SystemReason::OpenElsewhere) + 1;
// The error a delete, rename or replacement of a table another program has open meets
// (OpenInAnotherProgram); past every number the system gives.
inline constexpr int kErrOpenElsewhere = 0x10001;

// The reason for a system error number (errno).
SystemReason ReasonOfErrno(int err);
// The error numbers said in words (every one but those said as Other).
std::span<const int> ErrnosSaidInWords();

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

// "CANNOT NAME (reason)": what a failed file or folder operation of either program says.
// `cannot` is the program's own words for the operation, `name` is said as the disk
// spells it and `err` is the system's error.
std::string CannotText(std::string_view cannot, std::string_view name, int err);
// Whether the system's refusal `err` of a rename, move or copy of native `from` to native
// `to` is about the target (its folder missing or no folder, its name taken, a folder or
// a read-only place there); else it is the source's.
bool FailureIsTargets(const std::string& from, const std::string& to, int err);

}  // namespace platform
