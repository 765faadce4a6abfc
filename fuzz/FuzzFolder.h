#pragma once
// A folder of its own for the files a fuzz target writes, named in full (the fuzzer's own
// corpus paths stay relative to where it was started) and removed with everything in it
// when the fuzzer exits. In memory where /dev/shm exists: the writers sync every file,
// which on a disk costs more than the input's whole reading.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

inline std::string& FolderPath() {
  static std::string path;
  return path;
}

inline const std::string& MakeFolder(const char* targetName) {
  const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                               : std::filesystem::temp_directory_path();
  std::string pattern = (base / (std::string(targetName) + "_XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  FolderPath() = pattern;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(FolderPath(), ec);
  });
  return FolderPath();
}

}  // namespace fuzzsupport
