// Record files from outside. Whatever the bytes: the import ends, the set stays within
// its capacity and holds only vector texts placed within the chart's range, and no more
// records are skipped than there are lines.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/exchange/VdlRecords.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Setup() {
  kv::ProgramDir = platform::ExecutableFolder() + "/../bin";
  kv::LoadCommandWords();
  Check(!kv::HasPendingError());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  // The first byte picks the view's zoom: positions are view pixels.
  kv::ViewZoom = (data[0] % 8 + 1) / 4.0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  kv::ObjSetType set;
  kv::ObjSetInit(set, kv::kMaxObjSetCapacity);
  const kv::SkippedRecords skipped = kv::ImportVdlText(text, set, nullptr);
  Check(set.count <= set.capacity);
  Check(size_t(skipped.count) <= kv::SplitExchangeLines(text).size());
  for (int32_t i = 1; i <= set.count; ++i) {
    const kv::KvChartObject& o = set.at(i);
    Check(o.attr.kind == kv::kKindRunText && o.runText);
    const kv::IPoint p = o.runText->position;
    Check(p.x >= -kv::kMaxExchangeCoordinate && p.x <= kv::kMaxExchangeCoordinate);
    Check(p.y >= -kv::kMaxExchangeCoordinate && p.y <= kv::kMaxExchangeCoordinate);
  }
  kv::ClearAllErrors();
  return 0;
}
