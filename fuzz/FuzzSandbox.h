#pragma once
// A private working folder for targets whose reader writes files: made once (in memory
// where /dev/shm exists, since the writers sync every file), emptied after every input
// and removed when the fuzzer exits. A target that enters it changes the working
// folder, so give such a fuzzer its corpus by absolute path.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>

namespace fuzzsupport {

class Sandbox {
 public:
  explicit Sandbox(bool enter) {
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kvfuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
    std::filesystem::create_directory(root_ + "/work");
    if (enter && ::chdir((root_ + "/work").c_str()) != 0) std::abort();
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

}  // namespace fuzzsupport
