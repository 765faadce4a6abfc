#pragma once
// A private working folder for targets whose reader writes files: made once (in memory
// where /dev/shm exists, since the writers sync every file), emptied after every input
// and removed when the fuzzer exits. A reader that works in the current folder enters it
// for one input only (`InFolder`): between inputs libFuzzer reads its corpus and writes
// new inputs by the relative paths it was given. Finds made inside the folder still land
// where the fuzzer was started (`KeepFindsHere`).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <string>

namespace fuzzsupport {

class Sandbox {
 public:
  Sandbox() {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kvfuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directory(root_ + "/work");
  }
  ~Sandbox() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& root() const { return root_; }
  // Puts the input where the reader finds it.
  std::string Input(const char* name, const uint8_t* data, size_t size) const {
    const std::string path = root_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
  }
  std::string work() const { return root_ + "/work"; }
  // Everything written by one input goes; anything beside the working folder means a
  // name escaped it.
  void Empty() const {
    for (const auto& e : std::filesystem::directory_iterator(work())) std::filesystem::remove_all(e.path());
    for (const auto& e : std::filesystem::directory_iterator(root_))
      if (e.path().filename() != "work") std::abort();
  }

 private:
  std::string root_;
};

// The current folder for the length of one input.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : back_(std::filesystem::current_path().string()) {
    if (::chdir(folder.c_str()) != 0) std::abort();
  }
  ~InFolder() {
    if (::chdir(back_.c_str()) != 0) std::abort();
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string back_;
};

// For LLVMFuzzerInitialize of a target that uses InFolder: a crash inside the folder
// would write its input there (and the folder is gone or hidden once the fuzzer dies),
// so without an -artifact_prefix of the caller's the finds go to the starting folder.
inline void KeepFindsHere(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 || std::strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
      return;
  static std::string prefix = "-artifact_prefix=" + std::filesystem::current_path().string() + "/";
  static char** args = new char*[static_cast<size_t>(*argc) + 2];
  for (int i = 0; i < *argc; ++i) args[i] = (*argv)[i];
  args[*argc] = prefix.data();
  args[*argc + 1] = nullptr;
  ++*argc;
  *argv = args;
}

}  // namespace fuzzsupport
