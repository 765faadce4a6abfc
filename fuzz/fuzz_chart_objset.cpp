// Object-set and chart-object streams (groups nested in them) on arbitrary bytes. The
// first byte picks the reader. Whatever is read stays within the capacities, writes
// back to bytes that read again to the same bytes, and clones to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"

namespace {

// What a reader accepted never writes back longer than it was read: room for twice that.
size_t Room = 0;

template <typename F>
std::string Written(F write) {
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(Room));
  write(s);
  if (s.flag) std::abort();
  return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

void Load(kv::TKvStream& s, const uint8_t* data, size_t size) {
  kv::InitKvStream(s, static_cast<int32_t>(size));
  kv::WriteStreamBytes(s, data, size);
  s.position = 0;
  s.flag = 0;
}

void CheckSet(const uint8_t* data, size_t size) {
  kv::TKvStream s;
  Load(s, data, size);
  kv::ObjSetType set;
  if (!kv::ObjSetRead(set, s)) return;
  if (set.capacity > kv::kMaxObjSetCapacity || set.count > set.capacity) std::abort();
  const std::string once = Written([&](kv::TKvStream& t) { kv::ObjSetWrite(set, t); });
  kv::TKvStream again;
  Load(again, reinterpret_cast<const uint8_t*>(once.data()), once.size());
  kv::ObjSetType back;
  if (!kv::ObjSetRead(back, again) || again.position != again.limit) std::abort();
  if (Written([&](kv::TKvStream& t) { kv::ObjSetWrite(back, t); }) != once) std::abort();
  kv::ObjSetType clone;
  kv::ObjSetClone(clone, set);
  if (Written([&](kv::TKvStream& t) { kv::ObjSetWrite(clone, t); }) != once) std::abort();
}

void CheckObject(const uint8_t* data, size_t size) {
  kv::TKvStream s;
  Load(s, data, size);
  std::unique_ptr<kv::KvChartObject> o = kv::ReadChartObject(s);
  if (!o) return;
  const std::string once = Written([&](kv::TKvStream& t) { kv::WriteChartObject(*o, t); });
  kv::TKvStream again;
  Load(again, reinterpret_cast<const uint8_t*>(once.data()), once.size());
  std::unique_ptr<kv::KvChartObject> back = kv::ReadChartObject(again);
  if (!back || again.position != again.limit) std::abort();
  if (Written([&](kv::TKvStream& t) { kv::WriteChartObject(*back, t); }) != once) std::abort();
  auto clone = kv::CloneChartObject(*o);
  if (Written([&](kv::TKvStream& t) { kv::WriteChartObject(*clone, t); }) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    return true;
  }();
  (void)ready;
  if (size < 1 || size > (1 << 20)) return 0;
  Room = 2 * size + 64;
  if (data[0] & 1)
    CheckObject(data + 1, size - 1);
  else
    CheckSet(data + 1, size - 1);
  kv::ClearAllErrors();
  return 0;
}
