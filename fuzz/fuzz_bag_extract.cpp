// Bag files as they come: whatever the input, unpacking writes only below the working
// folder, never more bytes than the bag holds, and never leaves a temporary file.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSandbox.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/archives/Bags.h"

namespace {
fuzzsupport::Sandbox& Box() {
  static fuzzsupport::Sandbox box;
  return box;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsupport::KeepFindsHere(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto& box = Box();
  const fuzzsupport::InFolder inside(box.work());
  const std::string bag = box.Input("in.kvb", data, size);
  kv::ClearAllErrors();
  const bool ok = kv::ExtractBag(bag);
  uintmax_t written = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(box.work())) {
    if (!e.is_regular_file()) continue;
    written += e.file_size();
    // A temporary file left behind: ".name.tmp" and six random letters or digits, which
    // cannot all come from the input.
    const std::string name = e.path().filename().string();
    const size_t tmp = name.rfind(".tmp");
    if (name[0] == '.' && tmp != std::string::npos && name.size() == tmp + 10) {
      const std::string suffix = name.substr(tmp);
      const bool random = std::all_of(suffix.begin() + 4, suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
      if (random && std::string_view(reinterpret_cast<const char*>(data), size).find(suffix) == std::string_view::npos)
        std::abort();
    }
  }
  if (written > size) std::abort();
  if (ok != !kv::CurrentError.flag) std::abort();
  std::filesystem::remove(bag);
  box.Empty();
  return 0;
}
