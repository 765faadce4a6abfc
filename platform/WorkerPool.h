#pragma once
// A few threads that share out the items of a job with the thread that starts it. Idle
// threads sleep (they never spin), so a loaded machine loses nothing while no job runs.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace platform {

class WorkerPool {
 public:
  // Items [0, count) handed out in order, `chunk` at a time, to the helpers and to whoever
  // calls Take. Lives until Finish has returned.
  class Job {
   public:
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // The first item of the next chunk nobody has taken, or `count` when none is left; the
    // caller then does work(item, end of chunk) itself.
    size_t Take() { return next_.fetch_add(chunk_, std::memory_order_relaxed); }
    // The first item of the next chunk nobody has taken; taken only by Take or TakeAt.
    size_t Next() const { return next_.load(std::memory_order_relaxed); }
    // Nothing more is handed out; items already taken run on.
    void Close() { next_.store(count_, std::memory_order_relaxed); }
    // Takes the chunk at `begin` if it is still the next one.
    bool TakeAt(size_t begin) {
      return next_.compare_exchange_strong(begin, begin + chunk_, std::memory_order_relaxed);
    }
    size_t Count() const { return count_; }
    size_t ChunkEnd(size_t begin) const { return begin + chunk_ < count_ ? begin + chunk_ : count_; }

   private:
    friend class WorkerPool;
    size_t count_ = 0, chunk_ = 1;
    void (*call_)(void*, size_t, size_t) = nullptr;
    void* fn_ = nullptr;
    std::atomic<size_t> next_{0};
    unsigned busy_ = 0;  // helpers inside an item
    bool queued_ = false;
    std::mutex failLock_;
    std::exception_ptr failure_;
  };

  // The process's pool, started on first use with one thread per processor besides the
  // caller (at most seven); none on a single processor, where every item runs on the caller.
  static WorkerPool& Shared();

  explicit WorkerPool(unsigned helpers);
  ~WorkerPool();  // the threads are joined
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  unsigned Helpers() const { return static_cast<unsigned>(threads_.size()); }

  // Offers the items to the helpers and returns at once. `work(begin, end)` must stay valid
  // until Finish; an exception from it ends the job early and is kept for Run.
  template <typename F>
  void Start(Job& job, size_t count, size_t chunk, F& work) {
    using Fn = std::remove_reference_t<F>;
    Queue(job, count, chunk, [](void* f, size_t b, size_t e) { (*static_cast<Fn*>(f))(b, e); },
          const_cast<void*>(static_cast<const void*>(&work)));
  }
  // Items nobody has taken are dropped; returns when no helper is inside one.
  void Finish(Job& job);
  // The same without waiting: false while a helper is still inside an item.
  bool TryFinish(Job& job);

  // Calls work(begin, end) over [0, count), each chunk once, the caller working too; returns
  // when all are done, throwing the first exception an item threw.
  template <typename F>
  void Run(size_t count, size_t chunk, F&& work) {
    Job job;
    Start(job, count, chunk, work);
    Drain(job);
    Finish(job);
    if (job.failure_) std::rethrow_exception(job.failure_);
  }

 private:
  void Queue(Job& job, size_t count, size_t chunk, void (*call)(void*, size_t, size_t), void* fn);
  static void Drain(Job& job);
  Job* Available() const;
  void Serve();

  std::mutex lock_;
  std::condition_variable wake_, idle_;
  std::vector<Job*> jobs_;
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace platform
