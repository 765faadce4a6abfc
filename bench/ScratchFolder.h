#pragma once
// A bench's scratch folder under the temporary folder, removed with all it holds when the
// bench ends, so a run leaves nothing behind.
#include <filesystem>
#include <string>
#include <system_error>

namespace benchsupport {

inline std::string gScratchFolder;

struct ScratchFolderRemover {
  ~ScratchFolderRemover() {
    std::error_code ec;
    if (!gScratchFolder.empty()) std::filesystem::remove_all(gScratchFolder, ec);
  }
};
inline ScratchFolderRemover gScratchFolderRemover;

}  // namespace benchsupport
