#pragma once
// Numbers appended to a byte string low byte first, as RIFF, WAVE and BMP files keep
// them, whatever the machine's own order.
#include <cstdint>
#include <string>

namespace kv {

inline void PutLe16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void PutLe32(std::string& s, uint32_t v) {
  PutLe16(s, v & 0xFFFF);
  PutLe16(s, v >> 16);
}

}  // namespace kv
