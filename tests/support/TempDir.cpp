/*
 * Gives tests a scratch folder and finds the folders of the build. TempDir makes its folder when
 * constructed, reads and writes files by names relative to it, and deletes it when destroyed.
 * Fixtures are read from a source folder that PathLine looks up, on each call, in a text file
 * beside the running program.
 */
#include "tests/support/TempDir.h"

#include "platform/Paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace testsupport {

TempDir::TempDir(bool enter) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kvsuite-test-XXXXXX").string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp needs a terminated string it can write to, since it replaces the X's in place.
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
  if (enter) {
    // Saved before the move; a non-empty value later tells the destructor to go back.
    oldCwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path_);
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the folder before deleting it; the error code keeps both calls from throwing filesystem
  // errors out of a destructor.
  if (!oldCwd_.empty()) std::filesystem::current_path(oldCwd_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path p = std::filesystem::path(path_) / std::string(name);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p.string();
}

std::string ReadFixture(std::string_view path) {
  std::ifstream in(std::filesystem::path(TestSourceDir()) / std::string(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(std::filesystem::path(path_) / std::string(name), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

namespace {
// Line 1 the program folder, 2 the tools, 3 the tests' source folder: written by the
// build beside the test programs.
std::string PathLine(int n) {
  const std::filesystem::path folder = platform::ExecutableFolder();
  if (folder.empty()) throw std::runtime_error("cannot find the test program's folder");
  std::ifstream in(folder / "suite-paths.txt");
  std::string line;
  // Each read replaces the last, so n = 3 ends with the third line.
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  if (line.empty()) throw std::runtime_error("suite-paths.txt is missing beside the test program");
  return line;
}
}  // namespace

std::string BinDir() { return PathLine(1); }
std::string ToolsDir() { return PathLine(2); }
std::string TestSourceDir() { return PathLine(3); }
}  // namespace testsupport
