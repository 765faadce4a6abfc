// The header of chart-type files and the scope line it carries, on arbitrary bytes.
// Whatever the file holds, the view taken from it has a zoom the mapping can use, and
// a scope line is either refused or gives whole-number limits.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    kv::CreateGlobalStacks();
    return true;
  }();
  (void)ready;
  kv::InitChartScope();
  kv::UnitBase = 1;
  kv::TKvStream s;
  kv::InitKvStream(s, static_cast<int32_t>(std::min<size_t>(size, 1 << 20)));
  kv::WriteStreamBytes(s, data, static_cast<size_t>(s.capacity));
  s.position = 0;
  s.flag = 0;
  std::string line;
  if (kv::ReadChartFileHeader(s, line, "KVCHART", true)) {
    if (!(kv::ViewZoom > 0 && kv::ViewZoom <= 1)) std::abort();
    kv::SetChartViewRect({0, 0, 1920, 1080});  // must not end the program
    if (!(kv::ViewZoom > 0) || !std::isfinite(kv::ViewZoom)) std::abort();
    kv::ScopeSettings scope;
    if (kv::ParseScopeLine(line, scope) && !(scope.minZoom > 0 && scope.maxZoom <= 1)) std::abort();
  }
  kv::ClearAllErrors();
  return 0;
}
