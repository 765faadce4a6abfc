#include "kv/foundation/SmallBlocks.h"

#include <mutex>
#include <vector>

namespace kv::detail {

namespace {

// Runs are never returned: a block freed on one thread may be handed out on another, so
// no thread owns a run. Keeping them listed keeps them reachable for leak checkers.
std::mutex runsLock;
std::vector<void*>* runs = nullptr;

}  // namespace

void* NewSmallBlockRun(std::size_t size, std::size_t count) {
  auto* run = static_cast<char*>(::operator new(size * count));
  {
    const std::lock_guard<std::mutex> hold(runsLock);
    if (!runs) runs = new std::vector<void*>;
    runs->push_back(run);
  }
  for (std::size_t i = 0; i + 1 < count; ++i) *reinterpret_cast<void**>(run + i * size) = run + (i + 1) * size;
  *reinterpret_cast<void**>(run + (count - 1) * size) = nullptr;
  return run;
}

}  // namespace kv::detail
