#pragma once
// The user toolbar's definition as the saved state keeps it: a 20,760-byte block of the
// used button count, the toolbar height, two switches and 25 button entries (command,
// hint and picture file of 255 characters, caption and key text of 30, each with its
// length byte). Read from a file, so every count and length is kept within its field.
#include <array>
#include <cstdint>
#include <string>

namespace qdw {

constexpr int32_t kUserToolbarButtons = 25;
constexpr int32_t kUserButtonEntrySize = 830;
constexpr int32_t kUserToolbarBlockSize = 8 + 2 + kUserToolbarButtons * kUserButtonEntrySize;

struct UserButtonEntry {
  std::string command, hint, picture, caption, key;
};

struct UserToolbarSettings {
  int32_t count = 0;     // buttons in use, 0..25
  int32_t height = 29;   // toolbar height in pixels
  uint8_t images = 0;    // button pictures shown
  uint8_t listStyle = 1; // captions beside the pictures
  std::array<UserButtonEntry, kUserToolbarButtons> entries;
};

UserToolbarSettings DecodeUserToolbar(const uint8_t* block);  // kUserToolbarBlockSize bytes
void EncodeUserToolbar(const UserToolbarSettings& s, uint8_t* block);

}  // namespace qdw
