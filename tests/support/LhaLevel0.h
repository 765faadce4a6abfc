#pragma once
// Our LZH stream is the -lh1- method of LHA archives: wrapped in a minimal level-0 header,
// Debian's lhasa can extract it, which the tests and the benchmarks use as a reference.
#include <cstdint>
#include <string>

namespace testsupport {

inline uint16_t LhaCrc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// A one-member archive holding `stream`, the coded form of `data`, under `name`.
inline std::string LhaLevel0(const std::string& name, const std::string& data, const std::string& stream) {
  std::string h = "-lh1-";
  auto u32 = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(static_cast<uint32_t>(stream.size()));
  u32(static_cast<uint32_t>(data.size()));
  u32(0x5A8C6000);    // some DOS time and date
  h.push_back(0x20);  // attribute
  h.push_back(0);     // level
  h.push_back(static_cast<char>(name.size()));
  h += name;
  const uint16_t crc = LhaCrc16(data);
  h.push_back(static_cast<char>(crc & 0xFF));
  h.push_back(static_cast<char>(crc >> 8));
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::string archive;
  archive.push_back(static_cast<char>(h.size()));
  archive.push_back(static_cast<char>(sum & 0xFF));
  return archive + h + stream + std::string(1, '\0');
}

}  // namespace testsupport
