/*
 * Builds up the table of pens and brushes for a metafile import and remembers by index which of
 * them are current. Objects are appended, then selected by handle, and their data is read through
 * the stored index. Appending adds to the memory count and FreeMetafileState takes it back,
 * whereas ResetMetafileState does no counting.
 */
#include "kv/graphics/MetafileState.h"

#include <cstddef>

#include "kv/foundation/KvMemory.h"

namespace kv {
using std::size_t;

MetafileImportState MetafileState;

void ResetMetafileState(MetafileImportState& state) { state = MetafileImportState{}; }

void FreeMetafileState(MetafileImportState& state) {
  // Each value and object was counted as a block of its own when it came.
  for (size_t i = 0; i < state.firstArray.size() + state.secondArray.size(); ++i) CountRelease(4);
  for (size_t i = 0; i < state.objects.size(); ++i) CountRelease(sizeof(MetafileObjectEntry));
  ResetMetafileState(state);
}

bool AddMetafileObject(MetafileImportState& state, const MetafileObjectEntry& entry) {
  if (int64_t(state.objects.size()) >= kMetafileObjectLimit) return false;
  state.objects.push_back(entry);
  CountAllocation(sizeof(MetafileObjectEntry));
  return true;
}

void AppendMetafileInt(std::vector<int32_t>& array, int32_t value) {
  array.push_back(value);
  CountAllocation(4);
}

void SelectMetafileObject(MetafileImportState& state, int32_t handle, uint8_t& kind) {
  kind = 0;
  // Handles can repeat, so the search runs backwards: with handle 3 stored first as a pen and
  // later as a brush, selecting 3 sets the brush and leaves the current pen alone.
  for (auto i = int32_t(state.objects.size()) - 1; i >= 0; --i) {
    const MetafileObjectEntry& e = state.objects[size_t(i)];
    if (e.handle != handle) continue;
    kind = e.kind;
    if (kind == 1) {
      state.currentPen = i;
      state.penHandle = handle;
    } else if (kind == 2) {
      state.currentBrush = i;
      state.brushHandle = handle;
    }
    state.lastSelected = handle;
    return;
  }
}

// The pointer leads into the table, and adding an object may move that storage, so fetch it again
// after an append.
const uint8_t* CurrentMetafilePen(const MetafileImportState& state) {
  return state.currentPen >= 0 && size_t(state.currentPen) < state.objects.size()
             ? state.objects[size_t(state.currentPen)].data.data()
             : nullptr;
}

const uint8_t* CurrentMetafileBrush(const MetafileImportState& state) {
  return state.currentBrush >= 0 && size_t(state.currentBrush) < state.objects.size()
             ? state.objects[size_t(state.currentBrush)].data.data()
             : nullptr;
}

}  // namespace kv
