// The chart editor's document road on arbitrary chart files: the bytes become a chart
// file that is merged into a small document and then expanded as a linked chart of a
// placeholder in it. A merge that fails leaves the document and its selection as they
// were; one that succeeds selects only objects that exist; the expansion ends, stays
// within the set's capacity and leaves a valid selection.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/ViewMapping.h"

namespace {

void AddSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* name, const char* command) {
  kv::IRectObj r;
  kv::InitIRect(r, x1, y1, x2, y2);
  auto f = kv::NewRectPoly(r);
  if (!kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f)) std::abort();
  kv::ObjAttrType& a = kv::ChartEdit.mainSet->at(kv::ChartEdit.mainSet->count).attr;
  kv::SetObjAttrName(a, name);
  a.command = command;
}

// Three objects: a region, a selected one, and a placeholder of the fuzzed chart.
void Document() {
  kv::ClearAllPicks();
  // Emptied rather than made again: taking the set's room afresh for every input costs
  // more than most inputs' reading.
  if (kv::ChartEdit.mainSet->capacity == kv::kMaxObjSetCapacity)
    kv::ObjSetClear(*kv::ChartEdit.mainSet);
  else
    kv::ObjSetInit(*kv::ChartEdit.mainSet, kv::kMaxObjSetCapacity);
  AddSquare(0, 0, 1000, 1000, "region", "");
  AddSquare(10, 10, 20, 20, "selected", "");
  AddSquare(100, 100, 900, 900, "place", "#IN.KVC");
  kv::ChartEdit.mainSet->modified = 0;
  kv::ViewZoom = 1;
  kv::ViewOrigin = {500, 500};
}

void CheckSelection() {
  const kv::IArrayObj& sel = *kv::ChartEdit.selection;
  const kv::ObjSetType& set = *kv::ChartEdit.mainSet;
  if (set.count > set.capacity || set.capacity > kv::kMaxObjSetCapacity) std::abort();
  for (int32_t i = 1; i <= sel.count; ++i)
    if (sel.values[size_t(i)] < 1 || sel.values[size_t(i)] > set.count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kv::BMFast bitmap;
  static std::unique_ptr<kv::BMFastCanvas> canvas;
  static const std::string& folder = [] {
    kv::CreateGlobalStacks();
    kv::InitBMFast(bitmap, 64, 64, 4);
    canvas = std::make_unique<kv::BMFastCanvas>(bitmap);
    kv::IRectObj screen;
    kv::InitIRect(screen, 0, 0, 63, 63);
    kv::InitChartView(screen, canvas.get());
    return fuzzsupport::MakeFolder("fuzz_chart_merge");
  }();
  if (size > (1 << 20)) return 0;
  kv::EditorChartFolder = folder;
  const std::string file = folder + "/IN.KVC";
  kv::TKvStream s;
  kv::InitKvStream(s, int32_t(size));
  kv::WriteStreamBytes(s, data, size);
  kv::SaveKvStreamFile(s, file);

  Document();
  kv::PushIArray(*kv::ChartEdit.selection, 2);
  if (!kv::MergeChartFile(file)) {
    const kv::ObjSetType& set = *kv::ChartEdit.mainSet;
    if (set.count != 3 || kv::GetObjAttrName(set.at(2).attr) != "selected" || set.modified) std::abort();
    if (kv::ChartEdit.selection->count != 1 || kv::ChartEdit.selection->values[1] != 2) std::abort();
  }
  CheckSelection();
  kv::ClearAllErrors();

  Document();
  kv::PushIArray(*kv::ChartEdit.selection, 1);
  kv::ExpandLinkedCharts(0, 1);
  CheckSelection();
  kv::ClearAllErrors();
  return 0;
}
