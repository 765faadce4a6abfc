/*
 * Runs counted work through the pool, both with Run, which does the whole job, and with the
 * separate steps Start, Take and Finish. The work writes to the caller's local variables by
 * reference, so a started job must be finished before those go out of scope.
 */
#include "platform/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <vector>

using platform::WorkerPool;

namespace {

// Returns how often each item was run. The counters are atomic because helpers and the caller add
// to them together. A chunk size of 0 counts as 1.
std::vector<int> RunCounted(WorkerPool& pool, size_t count, size_t chunk) {
  std::vector<std::atomic<int>> hits(count);
  pool.Run(count, chunk, [&](size_t b, size_t e) {
    ASSERT_LE(e - b, std::max<size_t>(chunk, 1));
    for (size_t i = b; i < e; ++i) hits[i].fetch_add(1);
  });
  std::vector<int> out;
  for (auto& h : hits) out.push_back(h.load());
  return out;
}

}  // namespace

TEST(WorkerPool, EveryItemRunsOnceWithOrWithoutHelpers) {
  WorkerPool three(3), none(0);
  struct Case {
    size_t count, chunk;
  } const cases[] = {{0, 1}, {1, 1}, {5, 100}, {1000, 1}, {1000, 7}, {999, 0}};
  for (WorkerPool* pool : {&three, &none})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << pool->Helpers() << " helpers, " << c.count << " by " << c.chunk);
      EXPECT_EQ(RunCounted(*pool, c.count, c.chunk), std::vector<int>(c.count, 1));
    }
}

TEST(WorkerPool, AnItemsExceptionReachesTheCallerAndThePoolGoesOn) {
  WorkerPool pool(2);
  // With chunks of 1 every item starts a chunk, so `b` is sure to meet 40; chunks of 7 would step
  // from 35 to 42.
  EXPECT_THROW(pool.Run(500, 1,
                        [&](size_t b, size_t) {
                          if (b == 40) throw std::runtime_error("item 40");
                        }),
               std::runtime_error);
  EXPECT_EQ(RunCounted(pool, 300, 2), std::vector<int>(300, 1));
}

TEST(WorkerPool, JobsStartedInsideAnItemAndSideBySideAllFinish) {
  WorkerPool pool(3);
  std::atomic<int> inner{0};
  // The caller and all three helpers can be inside outer items at once, so an inner Run must get
  // done even with no helper free.
  pool.Run(8, 1, [&](size_t, size_t) { pool.Run(50, 5, [&](size_t b, size_t e) { inner.fetch_add(int(e - b)); }); });
  EXPECT_EQ(inner.load(), 8 * 50);

  // Two jobs left with the helpers while the caller takes from both.
  std::atomic<int> a{0}, b{0};
  auto countA = [&](size_t s, size_t e) { a.fetch_add(int(e - s)); };
  auto countB = [&](size_t s, size_t e) { b.fetch_add(int(e - s)); };
  WorkerPool::Job ja, jb;
  pool.Start(ja, 400, 3, countA);
  pool.Start(jb, 400, 3, countB);
  // Take gives the start of a chunk, or Count or more when none is left. The last of the 134
  // chunks is 399 to 400: ChunkEnd stops at Count, or the sum would be 402.
  for (size_t i; (i = jb.Take()) < jb.Count();) countB(i, jb.ChunkEnd(i));
  for (size_t i; (i = ja.Take()) < ja.Count();) countA(i, ja.ChunkEnd(i));
  pool.Finish(ja);
  pool.Finish(jb);
  EXPECT_EQ(a.load(), 400);
  EXPECT_EQ(b.load(), 400);
}

TEST(WorkerPool, FinishDropsWhatNobodyTookAndWaitsForWhatIsInHand) {
  WorkerPool pool(3);
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> inside{0}, done{0};
    auto work = [&](size_t, size_t) {
      inside.fetch_add(1);
      // Being volatile, the loop can't be optimised away, so Finish has a chance to meet items
      // still running.
      volatile double x = 1;
      for (int k = 0; k < 2000; ++k) x = x * 1.0000001;
      done.fetch_add(1);
      inside.fetch_sub(1);
    };
    WorkerPool::Job job;
    pool.Start(job, 64, 1, work);
    pool.Finish(job);
    ASSERT_EQ(inside.load(), 0) << "round " << round;
    ASSERT_GE(job.Take(), job.Count()) << "nothing is left to take";
    ASSERT_LE(done.load(), 64);
  }
}

TEST(WorkerPool, TryFinishSaysNoWhileAHelperIsInsideAnItem) {
  WorkerPool pool(1);
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  std::atomic<bool> first{true};
  auto work = [&](size_t, size_t) {
    // Only the first item signals and waits; a second set_value on the same promise would throw.
    if (!first.exchange(false)) return;
    entered.set_value();
    go.wait();
  };
  WorkerPool::Job job;
  pool.Start(job, 2, 1, work);
  entered.get_future().wait();  // the helper holds an item: the caller took none
  EXPECT_FALSE(pool.TryFinish(job));
  // The release must come before Finish, which waits for the helper and would otherwise never
  // return.
  release.set_value();
  pool.Finish(job);
  EXPECT_TRUE(pool.TryFinish(job));
}
