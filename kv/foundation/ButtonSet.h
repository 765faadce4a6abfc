#pragma once
// The button set from which the main window builds its line of picture buttons: fixed
// 819-byte records of caption, glyph, command and hint.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct PixCollObj;

constexpr int32_t kButtonRecordSize = 819;
constexpr int32_t kMaxButtonRecords = 50;

struct ButtonRecord {
  std::string caption;  // at most 50 characters
  std::string glyph;    // "#n": picture n of ButtonRowPictures; else a bitmap file; empty: none
  std::string command;  // run by the owner when the button is clicked
  std::string hint;
};

struct ButtonSet {
  std::vector<uint8_t> records;  // capacity x 819 bytes, counted
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t bytes = 0;
  std::string text;

  ButtonSet() = default;
  ~ButtonSet();
  ButtonSet(const ButtonSet&) = delete;
  ButtonSet& operator=(const ButtonSet&) = delete;
};

// The button pictures of the main window, a picture collection the system start loads.
// (The run-time start keeps the configured collection as ButtonPictures; the two
// names stay apart so that both layers link into one program.)
extern PixCollObj* ButtonRowPictures;

void InitButtonSet(ButtonSet& set, int32_t capacity);
void DoneButtonSet(ButtonSet& set);
// Appends a copy while count < capacity and count < 50; otherwise nothing.
void AddButtonRecord(ButtonSet& set, const ButtonRecord& record);
// Record i (1-based); an empty record outside 1..count.
ButtonRecord GetButtonRecord(const ButtonSet& set, int32_t i);
// n of a "#n" glyph; 0 for any other glyph.
int32_t GlyphPictureNumber(std::string_view glyph);

}  // namespace kv
