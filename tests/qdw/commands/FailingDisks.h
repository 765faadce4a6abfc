#pragma once
// Writes that fail: a full disk and a read-only folder on a small file system of the
// test's own, and single file writes made to fail on purpose.
#include <sys/types.h>

#include <map>
#include <string>

namespace qdwtest {

// A tmpfs mounted on a folder, in a mount namespace of this test process alone (nothing
// outlives the process). Mounting needs the right to (root); Mount says whether it could.
class ScratchDisk {
 public:
  ~ScratchDisk();
  bool Mount(const std::string& folder, size_t bytes);
  // Takes every byte left, so the next block any file needs finds the disk full.
  void Fill();
  void Unfill();
  bool ReadOnly();
  bool Writable();
  // Every file but the filler, name to bytes.
  std::map<std::string, std::string> Files() const;
  void PutBack(const std::map<std::string, std::string>& files) const;

 private:
  std::string folder_;
  bool mounted_ = false;
};

// Writes to regular files (write and pwrite, standard streams aside) numbered from 1
// after this call: those from `first` on, `count` of them, fail as on a full disk.
void FailFileWrites(long first, long count);
void StopFailingWrites();

}  // namespace qdwtest
