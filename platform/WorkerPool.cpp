#include "platform/WorkerPool.h"

#include <algorithm>
#include <cassert>

namespace platform {

WorkerPool& WorkerPool::Shared() {
  // Built on first use and destroyed with the other statics after main returns. Each job's
  // owner finishes it before then, so the threads are woken only to be joined.
  static WorkerPool pool([] {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0u : std::min(cores, 8u) - 1;
  }());
  return pool;
}

WorkerPool::WorkerPool(unsigned helpers) {
  threads_.reserve(helpers);
  for (unsigned i = 0; i < helpers; ++i) threads_.emplace_back([this] { Serve(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void WorkerPool::Queue(Job& job, size_t count, size_t chunk, void (*call)(void*, size_t, size_t), void* fn) {
  // A helper may still be inside a queued job: it must be finished before it is used again.
  assert(!job.queued_);
  job.count_ = count;
  job.chunk_ = std::max<size_t>(chunk, 1);
  job.call_ = call;
  job.fn_ = fn;
  job.next_.store(0, std::memory_order_relaxed);
  job.busy_ = 0;
  job.failure_ = nullptr;
  // Nothing for the helpers: the caller's own Take or Drain does it all.
  if (threads_.empty() || count <= job.chunk_) return;
  {
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back(&job);
    job.queued_ = true;
  }
  wake_.notify_all();
}

void WorkerPool::Finish(Job& job) {
  job.next_.store(job.count_, std::memory_order_relaxed);
  if (!job.queued_) return;
  std::unique_lock<std::mutex> hold(lock_);
  idle_.wait(hold, [&] { return job.busy_ == 0; });
  std::erase(jobs_, &job);
  job.queued_ = false;
}

bool WorkerPool::TryFinish(Job& job) {
  job.next_.store(job.count_, std::memory_order_relaxed);
  if (!job.queued_) return true;
  const std::lock_guard<std::mutex> hold(lock_);
  if (job.busy_ != 0) return false;
  std::erase(jobs_, &job);
  job.queued_ = false;
  return true;
}

void WorkerPool::Drain(Job& job) {
  for (;;) {
    const size_t b = job.Take();
    if (b >= job.count_) return;
    try {
      job.call_(job.fn_, b, job.ChunkEnd(b));
    } catch (...) {
      std::lock_guard<std::mutex> hold(job.failLock_);
      if (!job.failure_) job.failure_ = std::current_exception();
      job.next_.store(job.count_, std::memory_order_relaxed);
      return;
    }
  }
}

WorkerPool::Job* WorkerPool::Available() const {
  for (Job* job : jobs_)
    if (job->next_.load(std::memory_order_relaxed) < job->count_) return job;
  return nullptr;
}

void WorkerPool::Serve() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    Job* job = nullptr;
    wake_.wait(hold, [&] { return stop_ || (job = Available()) != nullptr; });
    if (stop_) return;
    ++job->busy_;  // under the lock, so Finish cannot drop the job meanwhile
    hold.unlock();
    Drain(*job);
    hold.lock();
    if (--job->busy_ == 0) idle_.notify_all();
  }
}

}  // namespace platform
