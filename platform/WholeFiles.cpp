/*
 * Opens files for reading as one state and moves groups of them by copying. MoveFilesAcross first
 * prepares a copy for each pair and only then hands all copies and sources to CommitGroup, so a
 * return from inside the loop comes before any source is removed.
 */
#include "platform/WholeFiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"

namespace platform {

bool OpenToReadWhole(RecordFile& file, std::string_view name) { return OpenToReadWholeNative(file, ResolvePath(name)); }

bool OpenToReadWholeNative(RecordFile& file, const std::string& nativePath) {
  return file.OpenNative(nativePath, RecordFile::Mode::Read, 1) && file.HoldReads();
}

std::string OpenFileName(const RecordFile& file) {
  // The descriptor's name works only in this process and while the file stays open; without a
  // descriptor the path itself is given.
  return file.NativeHandle() < 0 ? file.NativePath() : "/proc/self/fd/" + std::to_string(file.NativeHandle());
}

int MoveFilesAcross(const std::vector<std::pair<std::string, std::string>>& moves, std::string& failed) {
  failed.clear();
  // Every source stays held until the step is made: read as one state, moved as it was read.
  std::vector<std::unique_ptr<RecordFile>> sources;
  std::vector<std::unique_ptr<ReplaceFile>> copies;
  std::vector<ReplaceFile*> files;
  std::vector<std::string> removed;
  for (const auto& [from, to] : moves) {
    struct stat st;
    // lstat does not follow links, so even a dangling link at the target counts as there.
    if (::lstat(to.c_str(), &st) == 0) {
      failed = to;
      return IoResultOfErrno(EEXIST, true);
    }
    RecordFile& in = *sources.emplace_back(std::make_unique<RecordFile>());
    if (!OpenToReadWholeNative(in, from) || ::fstat(in.NativeHandle(), &st) != 0) {
      failed = from;
      // A failed fstat leaves its reason in errno, not in the handle's result.
      return in.IoResult() != 0 ? in.IoResult() : IoResultOfErrno(errno, false);
    }
    ReplaceFile& out = *copies.emplace_back(std::make_unique<ReplaceFile>());
    if (!out.BeginNative(to) || out.Streaming() || !out.CopyFrom(in.NativeHandle(), 0, st.st_size)) {
      failed = to;
      return out.IoResult() != 0 ? out.IoResult() : IoResultOfErrno(EEXIST, true);
    }
    // The pointer stays good as copies grows, since each ReplaceFile has its own allocation.
    files.push_back(&out);
    removed.push_back(from);
  }
  return CommitGroup(files, removed, failed);
}

}  // namespace platform
