#pragma once
// A file that comes from a peer, one road for every receiver: its bytes go to a temporary
// file beside its target, which takes a name only once every byte is in, and then only a
// name nothing has (the target, else the first free of the numbered names the receiver
// makes): never over a file, never through a link. While it comes nothing stands under
// the name; a receiver killed leaves only the temporary, which the next writer into that
// folder removes.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/ReplaceFile.h"

namespace platform {

class ReceivedFile {
 public:
  // Native path; false with IoResult() when no temporary can be made beside it.
  bool Begin(const std::string& nativeTarget);
  bool Write(const void* data, size_t n);
  // Gives the whole file the target's name or, where anything has it, the first free of
  // numbered(1), numbered(2), ... (at most 9999 of them); `landed` is the name taken.
  bool Commit(const std::function<std::string(int n)>& numbered, std::string& landed);
  // The temporary goes; nothing of the file is left.
  void Abort();
  int IoResult() const { return file_.IoResult(); }
  const std::string& Target() const { return target_; }

 private:
  ReplaceFile file_;
  std::string target_;
};

}  // namespace platform
