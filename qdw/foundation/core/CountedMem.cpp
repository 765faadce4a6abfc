#include "qdw/foundation/core/CountedMem.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace qdw {
namespace {
// Unsigned so that a wrong pairing can never be undefined behaviour; read as signed.
uint32_t gCounted = 0;

// Each block carries how it was made, so that freeing never depends on the size a caller
// passes back.
struct alignas(16) Head {
  size_t bytes;  // with the head
  bool mapped;
};

// Large blocks (the hard stacks, most of them hardly used) come straight from the system:
// its pages are zero and untouched until written, where a zeroed heap block was written
// through page by page at start. Under AddressSanitizer every block is a heap block: the
// leak checker looks for pointers in heap blocks, not in mapped pages, so the texts that
// the variables' block points to would be taken for leaks, and overruns are caught there.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMapFrom = SIZE_MAX;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMapFrom = SIZE_MAX;
#else
constexpr size_t kMapFrom = 16 * 1024;
#endif
#else
constexpr size_t kMapFrom = 16 * 1024;
#endif

}  // namespace

void GetCountedMem(void*& p, int32_t n) {
  const size_t bytes = (n > 0 ? static_cast<size_t>(n) : 1) + sizeof(Head);
  Head* head = nullptr;
  if (bytes >= kMapFrom) {
    void* m = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    head = static_cast<Head*>(m);
    head->mapped = true;
  } else {
    head = static_cast<Head*>(std::calloc(bytes, 1));
    if (!head) throw std::bad_alloc();
    head->mapped = false;
  }
  head->bytes = bytes;
  p = head + 1;
  gCounted += static_cast<uint32_t>(n);
}

void FreeCountedMem(void*& p, int32_t n) {
  if (p) {
    Head* head = static_cast<Head*>(p) - 1;
    if (head->mapped) ::munmap(head, head->bytes);
    else std::free(head);
    gCounted -= static_cast<uint32_t>(n);
  }
  p = nullptr;
}

int32_t CountedMemBytes() { return static_cast<int32_t>(gCounted); }

}  // namespace qdw
