#include "qdw/foundation/core/CountedMem.h"

#include <cstdlib>
#include <new>

namespace qdw {
namespace {
// Unsigned so that a wrong pairing can never be undefined behaviour; read as signed.
uint32_t gCounted = 0;
}  // namespace

void GetCountedMem(void*& p, int32_t n) {
  const size_t size = n > 0 ? static_cast<size_t>(n) : 1;
  p = std::calloc(size, 1);
  if (!p) throw std::bad_alloc();
  gCounted += static_cast<uint32_t>(n);
}

void FreeCountedMem(void*& p, int32_t n) {
  if (p) {
    std::free(p);
    gCounted -= static_cast<uint32_t>(n);
  }
  p = nullptr;
}

int32_t CountedMemBytes() { return static_cast<int32_t>(gCounted); }

}  // namespace qdw
