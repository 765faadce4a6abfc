// Chart file images holding any kind of chart object (figures, groups, vector texts with
// their fonts, channels, plates, plain texts) on arbitrary bytes. Whatever is read stays
// within the capacities and writes back to bytes that read again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace {

std::string Written(const kv::ObjSetType& set, size_t room) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(room));
  kv::WriteChartFileHeader(s, kv::kChartMagic);
  kv::ObjSetWrite(set, s);
  if (s.flag) std::abort();
  return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

bool Read(kv::ObjSetType& set, const std::string& bytes) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(bytes.size()));
  kv::WriteStreamBytes(s, bytes.data(), bytes.size());
  s.position = 0;
  s.flag = 0;
  std::string scope;
  return kv::ReadChartStream(set, s, scope, true) && s.flag == 0;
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
  if (!Read(set, std::string(reinterpret_cast<const char*>(data), size))) {
    kv::ClearAllErrors();
    return 0;
  }
  if (set.capacity > kv::kMaxObjSetCapacity || set.count > set.capacity) std::abort();
  // Vector texts are laid out at the zoom the header brought: keep it for both rounds.
  const std::string once = Written(set, 4 * size + 4096);
  kv::ObjSetType back;
  if (!Read(back, once)) std::abort();
  if (Written(back, 4 * size + 4096) != once) std::abort();
  kv::ClearAllErrors();
  return 0;
}
