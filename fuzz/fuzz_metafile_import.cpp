// Enhanced metafiles from outside. Whatever the bytes: the import ends, the set stays
// within its capacity and holds only figures with drawn contours and plates, the object
// table keeps its limit, and a foreign file adds nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/exchange/MetafileImport.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/MetafileState.h"
#include "kv/graphics/ViewMapping.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::ViewZoom = 1;
  kv::ViewOrigin = {0, 0};
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kv::ObjSetType set;
  kv::ObjSetInit(set, kv::kMaxObjSetCapacity);
  kv::MetafileImportState state;
  const kv::MetafileImportReport report = kv::ImportMetafileBytes(bytes, set, state);
  Check(set.count <= set.capacity);
  Check(state.objects.size() <= size_t(kv::kMetafileObjectLimit));
  if (!report.isMetafile) Check(set.count == 0);
  for (int32_t i = 1; i <= set.count; ++i) {
    const kv::KvChartObject& o = set.at(i);
    if (o.attr.kind == kv::kKindPlate) {
      Check(o.plate && o.plate->picture.picture);
      continue;
    }
    Check(o.attr.kind == kv::kKindPoly && o.poly && o.poly->count() >= 1);
    for (const auto& c : o.poly->contours) Check(c->count >= 1);
  }
  kv::FreeMetafileState(state);
  kv::ClearAllErrors();
  return 0;
}
