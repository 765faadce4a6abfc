#pragma once
// The arrays one pass over the set reads, for the behaviour's files: each team's members
// gathered once a pass, kept up to date as objects step, and the pushes of a team's members
// on a unit, worked out ahead on the pool's threads.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kv/graphics/PlaneGeometry.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "platform/WorkerPool.h"

namespace kv::behaviourparts {

constexpr size_t kRowsPerRun = 64;

struct TeamMembers;
struct PushRows;

// Works out planned rows; any thread.
struct RowWork {
  const TeamMembers* team = nullptr;
  PushRows* rows = nullptr;
  void operator()(size_t begin, size_t end) const;
};

// The pushes of a run of a team's entries on the units in it that are still to step, worked
// out ahead on the pool's threads while the units before them step. A row stands only while
// everything it read is unchanged when its unit steps: the unit where it was, no entry outside
// the run moved, and inside the run only entries before the unit moved (their pushes are taken
// fresh then). The helpers read the positions as they were when the run was planned, so the
// step never waits to change them.
struct PushRows {
  bool live = false;
  size_t first = 0, end = 0;  // the run of entries
  size_t movedTop = 0;        // one past the last entry of the run that moved since
  size_t used = 0;
  std::vector<double> x, y;    // the team's positions at the plan
  std::vector<size_t> entry;   // each row's unit
  std::vector<double> ux, uy;  // where it stood
  std::vector<double> px, py;  // the sum over the entries before the run
  size_t stride = 0;           // row r holds the pushes of entries m >= entry[r] at r * stride + m - first
  std::vector<double> tx, ty;
  enum : uint32_t { kWaiting, kDone, kDropped };
  std::array<std::atomic<uint32_t>, kRowsPerRun> state{};
  std::mutex doneLock;  // with doneSignal: a row left the helpers' hands
  std::condition_variable doneSignal;
  RowWork work;
  platform::WorkerPool::Job job;
};

struct TeamMembers {
  std::vector<double> x, y, scale, refuse;
  std::vector<uint8_t> unit;  // SKind 101
  std::vector<const TKvObject*> who;
  std::vector<int32_t> position;
  // Two plans by turns: a helper late with a row of the last one delays nobody.
  std::array<PushRows, 2> plans;
  size_t current = 0;
  size_t want = 0;  // rows to plan next; fewer while plans go unused
};

struct StepIndex {
  const TKvObjSet* set = nullptr;  // null: no pass
  bool fresh = false;
  int32_t count = 0;  // positions 1..count gathered; later insertions are read from the set
  std::unordered_map<int32_t, TeamMembers> teams;
  struct Slot {
    int32_t team = 0;
    uint32_t entry = 0;
  };
  std::vector<Slot> slots;
  std::unordered_map<std::string, std::vector<int32_t>> idents;
  StepThreads threads = StepThreads::Auto;
};

// The gathered arrays for this set, or null outside a pass.
StepIndex* Current(const TKvObjSet& set);
// The arrays are gathered again before they are next read.
void Invalidate();
// After an object's own step: the only position a step changes besides new objects.
void Refresh(const TKvObjSet& set, const TKvObject& o, int32_t position);

// M's push on U. Pairs on one spot have no direction and are skipped.
void AddPush(RealPoint& s, double ex, double ey, double scale, double refuse);
// The pushes of one team's members on u, from the gathered arrays.
void AddTeamPush(RealPoint& s, StepIndex& ix, TeamMembers& t, const TKvObject& u);

}  // namespace kv::behaviourparts
