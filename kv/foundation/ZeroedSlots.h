#pragma once
// Tables of many slots that start all zero and mostly stay so (a selection of up to 16,000
// objects that holds a few). Their memory comes zeroed from the allocator, so a page of it
// is touched only when a value lands there, not all at once when the table is made.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kv {

template <class T>
struct ZeroedSlotAllocator {
  using value_type = T;

  ZeroedSlotAllocator() = default;
  template <class U>
  ZeroedSlotAllocator(const ZeroedSlotAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }

  // A slot made without a value keeps the zero its fresh memory holds. Sound only because
  // such a table is made whole at its size and never shrunk and grown again.
  template <class U>
  void construct(U*) noexcept {
    static_assert(std::is_trivially_copyable_v<U> && std::is_trivially_destructible_v<U>);
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }

  friend bool operator==(const ZeroedSlotAllocator&, const ZeroedSlotAllocator&) { return true; }
};

template <class T>
using ZeroedSlots = std::vector<T, ZeroedSlotAllocator<T>>;

}  // namespace kv
