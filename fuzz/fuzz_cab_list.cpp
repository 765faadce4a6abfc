// Cabinets as they come: listing gives one line of at least 53 characters per member,
// unpacking writes only below its target folder, and every failure has a text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSandbox.h"
#include "kv/foundation/archives/CabEngine.h"

namespace {
fuzzsupport::Sandbox& Box() {
  static fuzzsupport::Sandbox box;
  return box;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& box = Box();
  const std::string cab = box.Input("in.cab", data, size);

  std::vector<std::string> lines;
  kv::ResetCabErrors();
  kv::CabListing = {};
  kv::CabListing.on = true;
  kv::CabListing.lines = &lines;
  {
    kv::TDecompr d;
    const bool ok = kv::OpenCabinetForExtract(d, cab, box.work()) && kv::ExtractCabinetFiles(d);
    if (!ok && kv::CabLastErrorText.empty()) std::abort();
    if (ok && static_cast<size_t>(kv::CabListing.fileCount) != lines.size()) std::abort();
    for (const auto& l : lines)
      if (l.size() < 53) std::abort();
  }
  kv::CabListing = {};
  {
    kv::ResetCabErrors();
    kv::TDecompr d;
    const bool ok = kv::OpenCabinetForExtract(d, cab, box.work()) && kv::ExtractCabinetFiles(d);
    if (!ok && kv::CabLastErrorText.empty()) std::abort();
  }
  std::filesystem::remove(cab);
  box.Empty();
  return 0;
}
