#pragma once
// Replacing a file safely: the new contents go to a uniquely named file beside the
// target and are renamed over it only when complete, so a failed or interrupted write
// never leaves the old file damaged or missing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class ReplaceFile {
 public:
  ReplaceFile() = default;
  ~ReplaceFile();  // abandons an uncommitted write
  ReplaceFile(const ReplaceFile&) = delete;
  ReplaceFile& operator=(const ReplaceFile&) = delete;

  bool Begin(std::string_view name);  // name goes through ResolvePath
  bool BeginNative(const std::string& nativeTarget);
  bool Write(const void* data, size_t n);
  bool Write(std::string_view s) { return Write(s.data(), s.size()); }
  // Appends `n` bytes of the open file `sourceFd` from `offset`, copied by the kernel
  // where the file system can (read and written here elsewhere). Fewer bytes in the
  // source is a read error.
  bool CopyFrom(int sourceFd, int64_t offset, int64_t n);
  bool Commit();  // flush, close and rename over the target
  // Flush and close, then give the file the native name `target` only where no name of
  // any kind (file, folder, link, dangling link) is: a link is never written through.
  // With `taken` set the file stays, for another name; any other failure abandons it.
  bool CommitNew(const std::string& target, bool& taken);
  void Abort();   // remove the temporary file

  int IoResult() const { return io_; }
  const std::string& Target() const { return target_; }

 private:
  bool Fail(int code);
  int fd_ = -1;
  int io_ = 0;
  std::string target_;
  std::string temp_;
};

// The whole job in one call; returns the I/O result.
int WriteFileReplacing(std::string_view name, std::string_view data);

// Renames native `from` to `to` but never replaces another file: the check and the
// rename are one step. Returns 0 or an errno value, EEXIST when `to` is another file.
// A second name of the same file (same inode) is renamed as rename(2) does.
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace platform
