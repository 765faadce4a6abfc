/*
 * Makes a private temporary folder for an object's lifetime and lets names inside it be shown
 * short. The constructor enters the folder's resolved name in a process-wide list, guarded by one
 * mutex; the destructor takes it out, then deletes the folder. ShownFileName resolves a name's
 * folder part and looks it up in that list.
 */
#include "platform/ScratchFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/Paths.h"

namespace platform {
namespace {

std::mutex liveMutex;
std::vector<std::string>& LiveFolders() {
  static std::vector<std::string> folders;
  return folders;
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec) root = "/tmp";
  // mkdtemp writes the final name over the X's in this buffer; on failure native_ stays empty,
  // which marks the object invalid.
  std::string pattern = (root / ("kv-" + std::to_string(getpid()) + "-XXXXXX")).string();
  // mkdtemp makes the folder 0700 under a name nobody could have taken before us.
  if (!mkdtemp(pattern.data())) return;
  native_ = std::move(pattern);
  // Kept as the resolver gives it back, so names that reach it another way still match.
  key_ = ResolvePath(NativeToSuiteName(native_));
  const std::lock_guard lock(liveMutex);
  LiveFolders().push_back(key_);
}

ScratchFolder::~ScratchFolder() {
  if (native_.empty()) return;
  {
    // The lock ends with this block, so deleting the tree holds up no other thread.
    const std::lock_guard lock(liveMutex);
    std::vector<std::string>& live = LiveFolders();
    live.erase(std::find(live.begin(), live.end(), key_));
  }
  std::error_code ignored;
  std::filesystem::remove_all(native_, ignored);
}

std::string ScratchFolder::File(std::string_view name) const {
  if (native_.empty()) return {};
  return NativeToSuiteName(native_) + "/" + std::string(name);
}

std::string ShownFileName(std::string_view name) {
  const size_t cut = name.find_last_of("/\\");
  if (cut == std::string_view::npos) return std::string(name);
  // Only files directly inside match: one in a subfolder keeps its whole name.
  const std::string folder = ResolvePath(name.substr(0, cut));
  const std::lock_guard lock(liveMutex);
  const std::vector<std::string>& live = LiveFolders();
  if (std::find(live.begin(), live.end(), folder) == live.end()) return std::string(name);
  return std::string(name.substr(cut + 1));
}

}  // namespace platform
