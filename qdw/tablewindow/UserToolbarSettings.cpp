/*
 * Converts the user toolbar between its settings and a fixed byte block: count at offset 0, height
 * at 4, the two switches at 8 and 9, the entries from 10 on. Reading and writing a text both move
 * a shared pointer on by the full field size, so decoder and encoder must take the fields in the
 * same order.
 */
#include "qdw/tablewindow/UserToolbarSettings.h"

#include <algorithm>
#include <cstring>

namespace qdw {

namespace {

constexpr int32_t kLongText = 256, kShortText = 31;

int32_t ReadInt(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void WriteInt(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A text field: length byte, then room for size - 1 characters.
std::string ReadText(const uint8_t*& p, int32_t size) {
  // A length byte beyond the field is cut: 200 in a 31-byte field yields 30 characters.
  const size_t n = std::min<size_t>(p[0], static_cast<size_t>(size - 1));
  std::string t(reinterpret_cast<const char*>(p + 1), n);
  p += size;
  return t;
}

void WriteText(uint8_t*& p, const std::string& t, int32_t size) {
  std::memset(p, 0, static_cast<size_t>(size));
  const size_t n = std::min<size_t>(t.size(), static_cast<size_t>(size - 1));
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, t.data(), n);
  p += size;
}

}  // namespace

UserToolbarSettings DecodeUserToolbar(const uint8_t* block) {
  UserToolbarSettings s;
  s.count = std::clamp(ReadInt(block), 0, kUserToolbarButtons);
  s.height = std::clamp(ReadInt(block + 4), 0, 200);
  s.images = block[8] ? 1 : 0;
  s.listStyle = block[9] ? 1 : 0;
  const uint8_t* p = block + 10;
  // All 25 entries are read whatever the count says; each takes 3 * 256 + 2 * 31 = 830 bytes.
  for (UserButtonEntry& e : s.entries) {
    e.command = ReadText(p, kLongText);
    e.hint = ReadText(p, kLongText);
    e.picture = ReadText(p, kLongText);
    e.caption = ReadText(p, kShortText);
    e.key = ReadText(p, kShortText);
  }
  return s;
}

void EncodeUserToolbar(const UserToolbarSettings& s, uint8_t* block) {
  WriteInt(block, s.count);
  WriteInt(block + 4, s.height);
  block[8] = s.images;
  block[9] = s.listStyle;
  uint8_t* p = block + 10;
  for (const UserButtonEntry& e : s.entries) {
    WriteText(p, e.command, kLongText);
    WriteText(p, e.hint, kLongText);
    WriteText(p, e.picture, kLongText);
    WriteText(p, e.caption, kShortText);
    WriteText(p, e.key, kShortText);
  }
}

}  // namespace qdw
