#include "platform/LargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace platform {
namespace {

constexpr size_t kLargePage = size_t{2} << 20;

size_t RoundUpToLargePage(size_t n) { return (n + kLargePage - 1) & ~(kLargePage - 1); }
size_t RoundUpToPage(size_t n) {
  static const size_t page = size_t(::sysconf(_SC_PAGESIZE));
  return (n + page - 1) & ~(page - 1);
}

}  // namespace

void LargeBlockFree::operator()(uint8_t* p) const {
  if (mapping)
    ::munmap(mapping, mappedBytes);
  else
    std::free(p);
}

LargeBlock NewLargeBlock(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (bytes < kLargePage) {
    auto* p = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!p) throw std::bad_alloc();
    return LargeBlock(p);
  }
  // The block starts on a large page's boundary and its last large page lies whole inside
  // the mapping, so every part of it can be a large page; what lies before and after is
  // never touched and takes no memory. It is closed to reading and writing, so that a
  // picture's code running past the block's end stops there, as it does past a heap block
  // under the checking build.
  if (bytes > SIZE_MAX - 2 * kLargePage) throw std::bad_alloc();
  const size_t length = RoundUpToLargePage(bytes) + kLargePage;
  void* m = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  // At least one closed page before it, so that running back past its start stops too.
  auto* start = reinterpret_cast<uint8_t*>(RoundUpToLargePage(reinterpret_cast<uintptr_t>(m) + 1));
  auto* tail = reinterpret_cast<uint8_t*>(RoundUpToPage(reinterpret_cast<uintptr_t>(start + bytes)));
  auto* mappingEnd = static_cast<uint8_t*>(m) + length;
  if ((::mprotect(m, size_t(start - static_cast<uint8_t*>(m)), PROT_NONE) != 0) ||
      (tail < mappingEnd && ::mprotect(tail, size_t(mappingEnd - tail), PROT_NONE) != 0)) {
    ::munmap(m, length);
    throw std::bad_alloc();
  }
  // Advice only: a system without large pages maps small ones as before.
  ::madvise(start, size_t(tail - start), MADV_HUGEPAGE);
  return LargeBlock(start, LargeBlockFree{m, length});
}

}  // namespace platform
