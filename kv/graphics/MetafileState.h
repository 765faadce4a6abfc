#pragma once
// The state that the metafile import keeps between replayed records: two growable int32
// arrays of its own, the table of pens and brushes the metafile creates, and which of
// them is current. The replay itself belongs to the editors.
#include <array>
#include <cstdint>
#include <vector>

namespace kv {

constexpr int32_t kMetafileObjectLimit = 16000;

// One table entry as the import stores it: kind 1 pen, 2 brush; the metafile's handle
// index; 16 bytes of pen or brush data.
struct MetafileObjectEntry {
  uint8_t kind = 0;
  uint8_t reserved[3] = {};
  int32_t handle = 0;
  std::array<uint8_t, 16> data = {};
};
static_assert(sizeof(MetafileObjectEntry) == 24);

struct MetafileImportState {
  std::vector<int32_t> firstArray;
  std::vector<int32_t> secondArray;
  std::vector<MetafileObjectEntry> objects;  // oldest first, at most kMetafileObjectLimit
  // Entries of `objects`, -1 none; indices rather than pointers, so the table may grow.
  int32_t currentPen = -1;
  int32_t penHandle = 0;
  int32_t currentBrush = -1;
  int32_t brushHandle = 0;
  int32_t lastSelected = 0;
};

extern MetafileImportState MetafileState;

void ResetMetafileState(MetafileImportState& state);
// Releases the arrays and the table (uncounting them), then resets.
void FreeMetafileState(MetafileImportState& state);
// Appends an entry, counted; false (nothing added) when the table is full.
bool AddMetafileObject(MetafileImportState& state, const MetafileObjectEntry& entry);
// Appends to one of the two int32 arrays, counted.
void AppendMetafileInt(std::vector<int32_t>& array, int32_t value);
// The newest entry with that handle index becomes the current pen or brush; kind 0 when
// there is none, and then nothing changes.
void SelectMetafileObject(MetafileImportState& state, int32_t handle, uint8_t& kind);
// The data of the current pen or brush, nullptr when none.
const uint8_t* CurrentMetafilePen(const MetafileImportState& state);
const uint8_t* CurrentMetafileBrush(const MetafileImportState& state);

}  // namespace kv
