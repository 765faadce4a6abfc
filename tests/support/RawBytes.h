#pragma once
// Records and buffers seen as their raw bytes, as the file forms store them.
#include <cstddef>
#include <cstring>
#include <string>

namespace testsupport {

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

}  // namespace testsupport
