#pragma once
#include <string>
#include <string_view>

namespace testsupport {

// A fresh folder under the system temp folder, removed with everything in it at the end.
// With `enter`, the working folder moves into it for the object's lifetime.
class TempDir {
 public:
  explicit TempDir(bool enter = false);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Writes bytes to a file in the folder (creating its subfolders) and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;

 private:
  std::string path_;
  std::string oldCwd_;
};

// The program folder of the build: programs and the built data files.
std::string BinDir();
// The tests' source folder (tests/ of the checkout), for fixtures beside the tests.
std::string TestSourceDir();
// The bytes of such a fixture, by its path under that folder (kv/editors/fuzz-finds/x).
std::string ReadFixture(std::string_view path);
// Build tools such as databuild.
std::string ToolsDir();

}  // namespace testsupport
