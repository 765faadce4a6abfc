#include "platform/SystemReasons.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/Cp1251.h"

namespace platform {

namespace {

std::atomic<ReasonTextReader> gReader{nullptr};

// The system's own words, said where a program has no text of its own.
constexpr const char* kEnglish[kSystemReasonCount] = {
    "Read-only file system", "Permission denied",  "No space left on device", "Disk quota exceeded",
    "File too large",        "No such file or directory", "Is a directory", "Too many open files",
    "Input/output error",    "File name too long", "System error",
    "replaced or removed by another program",
};

}  // namespace

SystemReason ReasonOfErrno(int err) {
  switch (err) {
    case EROFS: return SystemReason::ReadOnly;
    case EACCES:
    case EPERM: return SystemReason::AccessDenied;
    case ENOSPC: return SystemReason::NoSpace;
    case EDQUOT: return SystemReason::QuotaExceeded;
    case EFBIG: return SystemReason::TooLarge;
    case ENOENT:
    case ENOTDIR: return SystemReason::NotFound;
    case EISDIR: return SystemReason::IsFolder;
    case EMFILE:
    case ENFILE: return SystemReason::TooManyOpenFiles;
    case EIO: return SystemReason::InputOutput;
    case ENAMETOOLONG: return SystemReason::NameTooLong;
    default: return SystemReason::Other;
  }
}

void SetReasonTextReader(ReasonTextReader reader) { gReader.store(reader); }

std::string SystemReasonText(SystemReason reason, int number) {
  const int i = static_cast<int>(reason);
  if (i < 0 || i >= kSystemReasonCount) return {};
  std::string text;
  if (const ReasonTextReader reader = gReader.load()) text = reader(reason);
  if (text.empty()) text = kEnglish[i];
  if (reason == SystemReason::Other) text += " " + std::to_string(number);
  return text;
}

std::string ErrnoReasonText(int err) { return SystemReasonText(ReasonOfErrno(err), err); }

std::string ReasonOfSystemWords(std::string_view utf8Message) {
  static constexpr int kKnown[] = {EROFS, EACCES, EPERM,  ENOSPC,  EDQUOT, EFBIG,       ENOENT,
                                   ENOTDIR, EISDIR, EMFILE, ENFILE, EIO,    ENAMETOOLONG};
  for (const int err : kKnown) {
    const std::string_view words = std::strerror(err);
    if (utf8Message.size() >= words.size() && utf8Message.substr(utf8Message.size() - words.size()) == words)
      return ErrnoReasonText(err);
  }
  return Utf8ToCp1251(utf8Message);
}

}  // namespace platform
