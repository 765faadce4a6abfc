/*
 * Keeps button descriptions as fixed-size records in one counted byte block, each field a length
 * byte followed by its characters. InitButtonSet must give the set a capacity before records can
 * be added, and the byte count it registers is released by DoneButtonSet or the destructor.
 */
#include "kv/foundation/ButtonSet.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/KvMemory.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

PixCollObj* ButtonRowPictures = nullptr;

namespace {

// Field offsets and sizes of the record: string[50], then three string[255].
constexpr int32_t kFieldOffset[4] = {0, 51, 307, 563};
// Each offset is the previous one plus its maximum plus the length byte: 0 + 51 = 51, then 307,
// 563, and 819 as the record's end.
constexpr int32_t kFieldMax[4] = {50, 255, 255, 255};

void PutField(uint8_t* record, int f, std::string_view text) {
  const std::string t = CutText(text, static_cast<size_t>(kFieldMax[f]));
  record[kFieldOffset[f]] = static_cast<uint8_t>(t.size());
  std::memcpy(record + kFieldOffset[f] + 1, t.data(), t.size());
}

std::string GetField(const uint8_t* record, int f) {
  // The stored length is capped, so a caption length above 50 cannot read on into the glyph field.
  const uint8_t n = std::min<uint8_t>(record[kFieldOffset[f]], static_cast<uint8_t>(kFieldMax[f]));
  return std::string(reinterpret_cast<const char*>(record + kFieldOffset[f] + 1), n);
}

}  // namespace

// After DoneButtonSet the byte count is 0, so nothing is released twice.
ButtonSet::~ButtonSet() { CountRelease(bytes); }

void InitButtonSet(ButtonSet& set, int32_t capacity) {
  // Releases the earlier block while its size is still known.
  DoneButtonSet(set);
  set.capacity = std::max(capacity, 0);
  set.bytes = set.capacity * kButtonRecordSize;
  set.records.assign(static_cast<size_t>(set.bytes), 0);
  CountAllocation(set.bytes);
  set.count = 0;
  set.text.clear();
}

void DoneButtonSet(ButtonSet& set) {
  CountRelease(set.bytes);
  set.records.clear();
  set.records.shrink_to_fit();
  set.count = set.capacity = set.bytes = 0;
}

void AddButtonRecord(ButtonSet& set, const ButtonRecord& record) {
  if (set.count >= set.capacity || set.count >= kMaxButtonRecords) return;
  uint8_t* r = set.records.data() + static_cast<size_t>(set.count) * kButtonRecordSize;
  std::memset(r, 0, kButtonRecordSize);
  PutField(r, 0, record.caption);
  PutField(r, 1, record.glyph);
  PutField(r, 2, record.command);
  PutField(r, 3, record.hint);
  ++set.count;
}

ButtonRecord GetButtonRecord(const ButtonSet& set, int32_t i) {
  if (i < 1 || i > set.count) return {};
  const uint8_t* r = set.records.data() + static_cast<size_t>(i - 1) * kButtonRecordSize;
  return {GetField(r, 0), GetField(r, 1), GetField(r, 2), GetField(r, 3)};
}

// "#12" gives 12, while "#", "12" and "#1a" give 0.
int32_t GlyphPictureNumber(std::string_view glyph) {
  if (glyph.size() < 2 || glyph[0] != '#') return 0;
  int64_t n = 0;
  for (char c : glyph.substr(1)) {
    if (c < '0' || c > '9') return 0;
    // Capped at every digit, so a long number stays at INT32_MAX instead of overflowing.
    n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
  }
  return static_cast<int32_t>(n);
}

}  // namespace kv
