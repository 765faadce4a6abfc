/*
 * Passes a peer's bytes on to a replace file and, at commit, tries the target and then numbered
 * names until one is free.
 */
#include "platform/ReceivedFile.h"

namespace platform {

bool ReceivedFile::Begin(const std::string& nativeTarget) {
  target_ = nativeTarget;
  return file_.BeginNativeNoFollow(nativeTarget);
}

bool ReceivedFile::Write(const void* data, size_t n) { return file_.Write(data, n); }

bool ReceivedFile::Commit(const std::function<std::string(int n)>& numbered, std::string& landed) {
  bool taken = false;
  for (int n = 0; n <= 9999; ++n) {
    const std::string name = n == 0 ? target_ : numbered(n);
    if (file_.CommitNew(name, taken)) {
      landed = name;
      return true;
    }
    // Only a taken name leads to the next number; another failure ends the search.
    if (!taken) return false;
  }
  file_.Abort();
  return false;
}

void ReceivedFile::Abort() { file_.Abort(); }

}  // namespace platform
