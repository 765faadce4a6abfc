#pragma once
// Blocks of one size handed out from a free list: chart nodes and contours come and go by
// the hundred thousand when a chart opens or an edit is undone, and the general heap spends
// more time sorting their freed blocks than the chart spends reading them. Freed blocks
// go back to the list of the thread that frees them; the memory stays with the process.
// Under AddressSanitizer every block is an ordinary heap block, so use after free is
// still caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KV_SMALL_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_SMALL_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace kv {

namespace detail {
// A fresh run of `count` blocks of `size` bytes, linked through their first word.
void* NewSmallBlockRun(std::size_t size, std::size_t count);
}  // namespace detail

template <std::size_t Size, std::size_t Align>
class SmallBlocks {
  static_assert(Size >= sizeof(void*) && Align <= alignof(std::max_align_t));

 public:
  static void* Take() {
#if defined(KV_SMALL_BLOCKS_FROM_HEAP)
    return ::operator new(Size);
#else
    if (!free_) {
      if (chains_ && !chains_->empty()) {
        free_ = chains_->back();
        chains_->pop_back();
      } else {
        free_ = detail::NewSmallBlockRun(kStride, kRun);
      }
    }
    void* block = free_;
    free_ = *static_cast<void**>(block);
    return block;
#endif
  }
  static void Give(void* block) noexcept {
#if defined(KV_SMALL_BLOCKS_FROM_HEAP)
    ::operator delete(block);
#else
    if (!block) return;
    *static_cast<void**>(block) = free_;
    free_ = block;
#endif
  }
  // Blocks already linked through their first words, from `first` to `last` (whose first
  // word is null), go back in one step: a list kept that way is freed without touching
  // its blocks, which are handed out again once the free list is used up.
  static void GiveChain(void* first, void* last) noexcept {
#if defined(KV_SMALL_BLOCKS_FROM_HEAP)
    void* block = first;
    void* end = nullptr;
    while (block) {
      end = block;
      void* next = *static_cast<void**>(block);
      ::operator delete(block);
      block = next;
    }
    // A chain that does not end at `last` would tangle the free lists of a release build.
    if (end != last) std::abort();
#else
    (void)last;
    if (!first) return;
    if (!chains_) chains_ = new std::vector<void*>;
    chains_->push_back(first);
#endif
  }

 private:
  static constexpr std::size_t kStride = (Size + Align - 1) / Align * Align;
  static constexpr std::size_t kRun = 4096 / kStride > 16 ? 4096 / kStride : 16;
  static inline thread_local void* free_ = nullptr;
  // Never destroyed: objects with static storage free their contours after the thread's
  // own objects are gone.
  static inline thread_local std::vector<void*>* chains_ = nullptr;
};

// For a type's own operator new and delete; an object of another size (a derived type)
// takes the general heap.
template <typename T>
void* TakeSmallBlock(std::size_t size) {
  return size == sizeof(T) ? SmallBlocks<sizeof(T), alignof(T)>::Take() : ::operator new(size);
}
template <typename T>
void GiveSmallBlock(void* block, std::size_t size) noexcept {
  if (size == sizeof(T))
    SmallBlocks<sizeof(T), alignof(T)>::Give(block);
  else
    ::operator delete(block);
}

// For containers that mostly stay small: storage of up to `Bytes` bytes comes from one
// size class, anything larger from the general heap.
template <typename T, std::size_t Bytes = 64>
struct SmallBlockAllocator {
  static_assert(alignof(T) <= 8);
  using value_type = T;
  SmallBlockAllocator() = default;
  template <typename U>
  SmallBlockAllocator(const SmallBlockAllocator<U, Bytes>&) noexcept {}
  template <typename U>
  struct rebind {
    using other = SmallBlockAllocator<U, Bytes>;
  };
  T* allocate(std::size_t n) {
    if (n * sizeof(T) <= Bytes) return static_cast<T*>(SmallBlocks<Bytes, 8>::Take());
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* block, std::size_t n) noexcept {
    if (n * sizeof(T) <= Bytes)
      SmallBlocks<Bytes, 8>::Give(block);
    else
      ::operator delete(block);
  }
  friend bool operator==(const SmallBlockAllocator&, const SmallBlockAllocator&) { return true; }
};

// Zeroed byte blocks of one size class, for small records of varying length.
template <std::size_t Size>
struct GiveSmallBytes {
  void operator()(uint8_t* block) const noexcept { SmallBlocks<Size, 8>::Give(block); }
};
template <std::size_t Size>
using SmallBytes = std::unique_ptr<uint8_t[], GiveSmallBytes<Size>>;
template <std::size_t Size>
SmallBytes<Size> NewSmallBytes() {
  auto* block = static_cast<uint8_t*>(SmallBlocks<Size, 8>::Take());
  std::memset(block, 0, Size);
  return SmallBytes<Size>(block);
}

}  // namespace kv
