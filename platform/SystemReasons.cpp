/*
 * Turns an error number into a reason and the reason into words. ReasonOfErrno folds related
 * numbers into one SystemReason; SystemReasonText asks the registered reader for its text and
 * falls back on the English table. ErrnoReasonText joins the two steps, and both CannotText and
 * ReasonOfSystemWords go through it. The only state kept is the reader, which has to be set before
 * the first message if that message is to be in the program's language. FailureIsTargets stands
 * apart: it asks the file system which of two paths a refusal is about.
 */
#include "platform/SystemReasons.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Cp1251.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Null until SetReasonTextReader is called; atomic, so that one thread may compose a message while
// another sets it.
std::atomic<ReasonTextReader> gReader{nullptr};

// The system's own words, said where a program has no text of its own.
constexpr const char* kEnglish[kSystemReasonCount] = {
    "Read-only file system", "Permission denied",  "No space left on device", "Disk quota exceeded",
    "File too large",        "No such file or directory", "Is a directory", "Too many open files",
    "Input/output error",    "File name too long", "System error",
    "replaced or removed by another program",
    "File exists",
    "Not a directory",
    "Directory not empty",
    "Invalid cross-device link",
    "Device or resource busy",
    "Text file busy",
    "Too many levels of symbolic links",
    "Too many links",
    "Invalid argument",
    "Resource temporarily unavailable",
    "Interrupted system call",
    "Cannot allocate memory",
    "No such device",
    "Illegal seek",
    "Broken pipe",
    "Bad file descriptor",
    "Value too large for defined data type",
    "No locks available",
    "Stale file handle",
    "Operation not supported",
    "Structure needs cleaning",
    "Argument list too long",
    "Exec format error",
    "Connection timed out",
    "Operation canceled",
    "Invalid or incomplete multibyte or wide character",
    "Link has been severed",
    "file not open",
    "file not open for reading",
    "file open for reading only",
    "cut short by another program",
    "open in another program",
};

// Each number here has its own case in ReasonOfErrno, and the two are to be kept in step: an errno
// with a case there but no entry here is not recognised at the end of a library's message.
constexpr int kErrnosSaidInWords[] = {
    EROFS,  EACCES,    EPERM,  ENOSPC,   EDQUOT,  EFBIG,     ENOENT,    ENOTDIR,   EISDIR, EMFILE,
    ENFILE, EIO,       ENAMETOOLONG, EEXIST, ENOTEMPTY, EXDEV, EBUSY,   ETXTBSY,   ELOOP,  EMLINK,
    EINVAL, EAGAIN,    EINTR,  ENOMEM,   ENOBUFS, ENXIO,     ENODEV,    ENOMEDIUM, ESPIPE, EPIPE,
    EBADF,  EOVERFLOW, ENOLCK, EDEADLK,  ESTALE,  EOPNOTSUPP, ENOSYS,   ENOTTY,    EUCLEAN, EBADMSG,
    E2BIG,  ENOEXEC,   ETIMEDOUT, ECANCELED, EILSEQ, ENOLINK, ENOTCONN, EHOSTDOWN, ECONNABORTED, ECONNRESET,
    // What network, encrypted and removable file systems add to the calls' own lists.
    EREMOTEIO, EHWPOISON, ENODATA, ECOMM, EPROTO, ENETDOWN, ENETUNREACH, EHOSTUNREACH, ENETRESET, ESHUTDOWN,
    ECONNREFUSED, ENOKEY, EKEYEXPIRED, EKEYREVOKED, EKEYREJECTED, EMEDIUMTYPE, EBADFD, EFAULT, ERANGE, ENOTBLK, ELIBBAD,
};

}  // namespace

std::span<const int> ErrnosSaidInWords() { return kErrnosSaidInWords; }

// On Linux EWOULDBLOCK equals EAGAIN and ENOTSUP equals EOPNOTSUPP, so a case for either would be
// a duplicate and not compile. Zero and unlisted numbers end as Other.
SystemReason ReasonOfErrno(int err) {
  switch (err) {
    case EROFS: return SystemReason::ReadOnly;
    case EACCES:
    case EPERM:
    // The key of an encrypted folder is not there.
    case ENOKEY:
    case EKEYEXPIRED:
    case EKEYREVOKED:
    case EKEYREJECTED: return SystemReason::AccessDenied;
    case ENOSPC: return SystemReason::NoSpace;
    case EDQUOT: return SystemReason::QuotaExceeded;
    case EFBIG: return SystemReason::TooLarge;
    case ENOENT: return SystemReason::NotFound;
    case ENOTDIR: return SystemReason::NotFolder;
    case EISDIR: return SystemReason::IsFolder;
    case EMFILE:
    case ENFILE: return SystemReason::TooManyOpenFiles;
    case EIO:
    case EREMOTEIO:
    case EHWPOISON:
    case ENODATA: return SystemReason::InputOutput;
    case ENAMETOOLONG: return SystemReason::NameTooLong;
    case EEXIST: return SystemReason::NameTaken;
    case ENOTEMPTY: return SystemReason::FolderNotEmpty;
    case EXDEV: return SystemReason::OtherDevice;
    case EBUSY: return SystemReason::Busy;
    case ETXTBSY: return SystemReason::ProgramBusy;
    case ELOOP: return SystemReason::LinkLoop;
    case EMLINK: return SystemReason::TooManyLinks;
    case EINVAL:
    case EFAULT:
    case ERANGE: return SystemReason::InvalidArgument;
    case EAGAIN: return SystemReason::TryAgain;
    case EINTR: return SystemReason::Interrupted;
    case ENOMEM:
    case ENOBUFS: return SystemReason::NoMemory;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case EMEDIUMTYPE: return SystemReason::NoDevice;
    case ESPIPE: return SystemReason::CannotSeek;
    case EPIPE: return SystemReason::BrokenPipe;
    case EBADF:
    case EBADFD: return SystemReason::BadHandle;
    case EOVERFLOW: return SystemReason::ValueTooLarge;
    case ENOLCK:
    case EDEADLK: return SystemReason::NoLocks;
    case ESTALE: return SystemReason::Stale;
    case EOPNOTSUPP:
    case ENOSYS:
    case ENOTTY:
    case ENOTBLK: return SystemReason::NotSupported;
    case EUCLEAN:
    case EBADMSG: return SystemReason::Damaged;
    case E2BIG: return SystemReason::ArgumentsTooLong;
    case ENOEXEC:
    case ELIBBAD: return SystemReason::NotProgram;
    case ETIMEDOUT: return SystemReason::TimedOut;
    case ECANCELED: return SystemReason::Canceled;
    case EILSEQ: return SystemReason::BadName;
    case ENOLINK:
    case ENOTCONN:
    case EHOSTDOWN:
    case ECONNABORTED:
    case ECONNRESET:
    case ECOMM:
    case EPROTO:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETRESET:
    case ESHUTDOWN:
    case ECONNREFUSED: return SystemReason::NoLink;
    // Not an errno: strerror has no words of its own for it, so it has a case here but no entry in
    // kErrnosSaidInWords.
    case kErrOpenElsewhere: return SystemReason::OpenElsewhere;
    default: return SystemReason::Other;
  }
}

void SetReasonTextReader(ReasonTextReader reader) { gReader.store(reader); }

// The number is said for Other only: with no reader set, 9999 gives "System error 9999", while
// ENOSPC gives "No space left on device" without its number. A value outside the enum gives an
// empty string, which also keeps the index within kEnglish.
std::string SystemReasonText(SystemReason reason, int number) {
  const int i = static_cast<int>(reason);
  if (i < 0 || i >= kSystemReasonCount) return {};
  std::string text;
  // Loaded once, so that the pointer tested is the pointer called.
  if (const ReasonTextReader reader = gReader.load()) text = reader(reason);
  if (text.empty()) text = kEnglish[i];
  if (reason == SystemReason::Other) text += " " + std::to_string(number);
  return text;
}

std::string ErrnoReasonText(int err) { return SystemReasonText(ReasonOfErrno(err), err); }

std::string ReasonOfSystemWords(std::string_view utf8Message) {
  for (const int err : kErrnosSaidInWords) {
    // The words follow the process's locale, so a message is recognised only when it was made in
    // the same language. The view is taken afresh for each number, as the next strerror call may
    // reuse its buffer.
    const std::string_view words = std::strerror(err);
    if (utf8Message.size() >= words.size() && utf8Message.substr(utf8Message.size() - words.size()) == words)
      return ErrnoReasonText(err);
  }
  return Utf8ToCp1251(utf8Message);
}

std::string CannotText(std::string_view cannot, std::string_view name, int err) {
  // The reason first: reading the program's words may itself be a system call.
  const std::string reason = ErrnoReasonText(err);
  return std::string(cannot) + " " + OnDiskName(name) + " (" + reason + ")";
}

namespace {

// A rename changes the folder that holds the name, so that folder's permission counts: "a.txt"
// gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
std::string FolderToCheckAccess(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

bool FailureIsTargets(const std::string& from, const std::string& to, int err) {
  struct stat st;
  switch (err) {
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case ENAMETOOLONG:
      return true;
    // lstat does not follow a final link, so a source that is a link to nothing still counts as
    // standing.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      // The source is looked at first: where it stands, the target's way is what is missing.
      return ::lstat(from.c_str(), &st) == 0;
    case EACCES:
    case EPERM:
    case EROFS:
      // The source is blamed only when its folder is not writable and the target's is; where both
      // refuse, the answer is the target.
      return ::access(FolderToCheckAccess(from).c_str(), W_OK) == 0 ||
             ::access(FolderToCheckAccess(to).c_str(), W_OK) != 0;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return true;
    default:
      // Other errors, EXDEV and EBUSY among them, are put down to the source.
      return false;
  }
}

}  // namespace platform
