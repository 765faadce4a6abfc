// Chart-collection images (the magic, a description, the object set) on arbitrary
// bytes. What is read stays within the capacities, and the collection written back reads
// again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace {

std::string Written(const kv::ObjSetType& set, const std::string& description, size_t room) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(room));
  kv::WriteChartCollectionStream(set, s, description);
  if (s.flag) std::abort();
  return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

bool Read(kv::ObjSetType& set, const std::string& bytes, std::string& description) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(bytes.size()));
  kv::WriteStreamBytes(s, bytes.data(), bytes.size());
  s.position = 0;
  s.flag = 0;
  return kv::ReadChartCollectionStream(set, s, description);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    return true;
  }();
  (void)ready;
  if (size > (1 << 20)) return 0;
  kv::InitChartScope();
  kv::ViewOrigin = {};
  kv::ViewZoom = 1;
  kv::ObjSetType set;
  kv::ObjSetInit(set, 3);
  std::string description = "untouched";
  if (!Read(set, std::string(reinterpret_cast<const char*>(data), size), description)) {
    // A refused image leaves the caller's set and description as they were.
    if (set.capacity != 3 || set.count != 0 || description != "untouched") std::abort();
    kv::ClearAllErrors();
    return 0;
  }
  if (set.capacity > kv::kMaxObjSetCapacity || set.count > set.capacity || set.modified) std::abort();
  const std::string once = Written(set, description, 4 * size + 4096);
  kv::ObjSetType back;
  std::string again;
  if (!Read(back, once, again) || again != description) std::abort();
  if (Written(back, again, 4 * size + 4096) != once) std::abort();
  kv::ClearAllErrors();
  return 0;
}
