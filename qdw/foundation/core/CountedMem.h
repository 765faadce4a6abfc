#pragma once
// Memory blocks counted in one process-wide total that the error-list window shows.
#include <cstdint>

namespace qdw {

// p := a new zeroed block of n bytes; the count rises by n.
void GetCountedMem(void*& p, int32_t n);
// Frees p (when set) and lowers the count by n; p := null.
void FreeCountedMem(void*& p, int32_t n);
int32_t CountedMemBytes();

template <class T>
void GetCountedMem(T*& p, int32_t n) {
  void* v = nullptr;
  GetCountedMem(v, n);
  p = static_cast<T*>(v);
}
template <class T>
void FreeCountedMem(T*& p, int32_t n) {
  void* v = p;
  FreeCountedMem(v, n);
  p = nullptr;
}

}  // namespace qdw
