// The repulsion between members of a team: the pushes of every member on a unit. A pass over
// the set gathers each team's positions once; the pushes on the units about to step are
// worked out ahead on the pool's threads and summed in the set's order, as one thread would.
#include "kv/mainwindow/behaviour/StepIndex.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#define KV_WIDE_STEP 1
#endif

#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/WorkerPool.h"

namespace kv::behaviourparts {

namespace {

struct TermScratch {
  std::vector<double> mm, mm2, lg, tx, ty;
  std::vector<uint8_t> skip;
};

// Scratch only grows: shrinking and growing again would clear it each time.
template <typename T>
T* Room(std::vector<T>& v, size_t n) {
  if (v.size() < n) v.resize(n);
  return v.data();
}

bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// No more rows of the plan are used or handed out; helpers may finish the ones in hand.
void DropRows(PushRows& r) {
  r.live = false;
  r.job.Close();
}

// Before the arrays every plan reads change, and when a pass ends: waits for the rows in the
// helpers' hands.
void StopRows(TeamMembers& t) {
  for (PushRows& r : t.plans) {
    DropRows(r);
    platform::WorkerPool::Shared().Finish(r.job);
  }
}

StepIndex& Index() {
  static StepIndex index;
  return index;
}

void Gather(StepIndex& ix, const TKvObjSet& set) {
  for (auto& [team, t] : ix.teams) {
    StopRows(t);
    t.x.clear(), t.y.clear(), t.scale.clear(), t.refuse.clear(), t.unit.clear(), t.who.clear();
    t.position.clear();
  }
  ix.idents.clear();
  ix.slots.assign(static_cast<size_t>(std::max(set.Count, 0)), {});
  for (int32_t i = 1; i <= set.Count; ++i) {
    const TKvObject& o = *set.At(i);
    ix.idents[o.Ident].push_back(i);
    if (o.Team <= 0) continue;
    TeamMembers& t = ix.teams[o.Team];
    ix.slots[i - 1] = {o.Team, static_cast<uint32_t>(t.who.size())};
    t.x.push_back(o.RealPos.x);
    t.y.push_back(o.RealPos.y);
    t.scale.push_back(std::max(20.0, o.RefuseDist));
    t.refuse.push_back(o.Refuse);
    t.unit.push_back(o.SKind == 101);
    t.who.push_back(&o);
    t.position.push_back(i);
  }
  ix.count = set.Count;
  ix.fresh = true;
}

}  // namespace

// The gathered arrays for this set, or null outside a pass.
StepIndex* Current(const TKvObjSet& set) {
  StepIndex& ix = Index();
  if (ix.set != &set) return nullptr;
  if (!ix.fresh || ix.count > set.Count) Gather(ix, set);
  return &ix;
}

void Invalidate() { Index().fresh = false; }

// After an object's own step: the only position a step changes besides new objects.
void Refresh(const TKvObjSet& set, const TKvObject& o, int32_t position) {
  StepIndex& ix = Index();
  if (ix.set != &set || !ix.fresh) return;
  if (position < 1 || set.At(position) != &o) return Invalidate();
  if (position > ix.count) return;  // inserted during the pass: read from the set
  const StepIndex::Slot slot = ix.slots[position - 1];
  if (slot.team != std::max(o.Team, 0)) return Invalidate();
  if (slot.team == 0) return;
  TeamMembers& t = ix.teams[slot.team];
  if (t.who[slot.entry] != &o || t.scale[slot.entry] != std::max(20.0, o.RefuseDist) ||
      t.refuse[slot.entry] != o.Refuse || t.unit[slot.entry] != (o.SKind == 101))
    return Invalidate();
  const size_t e = slot.entry;
  if (PushRows& r = t.plans[t.current]; r.live && (!SameBits(t.x[e], o.RealPos.x) || !SameBits(t.y[e], o.RealPos.y))) {
    if (e >= r.first && e < r.end) r.movedTop = std::max(r.movedTop, e + 1);
    else DropRows(r);
  }
  t.x[e] = o.RealPos.x;
  t.y[e] = o.RealPos.y;
}

void AddPush(RealPoint& s, double ex, double ey, double scale, double refuse) {
  const double dist = std::sqrt(ex * ex + ey * ey);
  if (!(dist > 0)) return;
  const double mm = dist / scale;
  const double f = refuse * std::log(mm) / (mm * mm);
  s.x += ex / dist * f;
  s.y += ey / dist * f;
}

namespace {

#if defined(KV_WIDE_STEP)
// Four members at a time where the processor has the wide registers; the operations are the
// same exactly rounded ones, so the results do not change.
bool WideRegisters() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

__attribute__((target("avx"))) size_t PrepareWide(size_t n, const double* x, const double* y, const double* scale,
                                                  double ux, double uy, double* mm, double* mm2, double* cx,
                                                  double* cy, double* dist) {
  const __m256d vux = _mm256_set1_pd(ux), vuy = _mm256_set1_pd(uy);
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d ex = _mm256_sub_pd(_mm256_loadu_pd(x + k), vux), ey = _mm256_sub_pd(_mm256_loadu_pd(y + k), vuy);
    const __m256d d = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey)));
    const __m256d m = _mm256_div_pd(d, _mm256_loadu_pd(scale + k));
    _mm256_storeu_pd(mm + k, m);
    _mm256_storeu_pd(mm2 + k, _mm256_mul_pd(m, m));
    _mm256_storeu_pd(cx + k, _mm256_div_pd(ex, d));
    _mm256_storeu_pd(cy + k, _mm256_div_pd(ey, d));
    _mm256_storeu_pd(dist + k, d);
  }
  return k;
}

__attribute__((target("avx"))) size_t ScaleWide(size_t n, const double* refuse, const double* lg, const double* mm2,
                                                double* cx, double* cy) {
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d f =
        _mm256_div_pd(_mm256_mul_pd(_mm256_loadu_pd(refuse + k), _mm256_loadu_pd(lg + k)), _mm256_loadu_pd(mm2 + k));
    _mm256_storeu_pd(cx + k, _mm256_mul_pd(_mm256_loadu_pd(cx + k), f));
    _mm256_storeu_pd(cy + k, _mm256_mul_pd(_mm256_loadu_pd(cy + k), f));
  }
  return k;
}
#endif

// Each member's push on the unit at (ux, uy) for entries [from, to) of the team, into tx and ty.
// The per-member work runs several members at a time, the logarithm one at a time. A push that
// is skipped (the unit itself, a member on its spot) is -0, which adds nothing to any sum.
void TeamTerms(const TeamMembers& t, const double* xs, const double* ys, size_t from, size_t to, const TKvObject* u,
               double ux, double uy, double* tx, double* ty, TermScratch& w) {
  const size_t n = to - from;
  uint8_t* skip = Room(w.skip, n);
  double *mm = Room(w.mm, n), *mm2 = Room(w.mm2, n), *lg = Room(w.lg, n);
  const double *x = xs + from, *y = ys + from, *scale = t.scale.data() + from,
               *refuse = t.refuse.data() + from;
  const TKvObject* const* who = t.who.data() + from;
  size_t k = 0;
#if defined(KV_WIDE_STEP)
  if (WideRegisters()) k = PrepareWide(n, x, y, scale, ux, uy, mm, mm2, tx, ty, lg);
#endif
  for (; k < n; ++k) {
    const double ex = x[k] - ux, ey = y[k] - uy;
    const double dist = std::sqrt(ex * ex + ey * ey);
    mm[k] = dist / scale[k];
    mm2[k] = mm[k] * mm[k];
    tx[k] = ex / dist;
    ty[k] = ey / dist;
    lg[k] = dist;
  }
  // lg holds the distance until here.
  for (k = 0; k < n; ++k) {
    skip[k] = !(lg[k] > 0) || who[k] == u;
    lg[k] = skip[k] ? 0 : std::log(mm[k]);
  }
  k = 0;
#if defined(KV_WIDE_STEP)
  if (WideRegisters()) k = ScaleWide(n, refuse, lg, mm2, tx, ty);
#endif
  for (; k < n; ++k) {
    const double f = refuse[k] * lg[k] / mm2[k];
    tx[k] *= f;
    ty[k] *= f;
  }
  for (k = 0; k < n; ++k)
    if (skip[k]) tx[k] = ty[k] = -0.0;
}

// In the set's order, as AddPush adds them one by one.
void AddTerms(RealPoint& s, const double* tx, const double* ty, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    s.x += tx[k];
    s.y += ty[k];
  }
}

// One per thread: the stepping thread and each helper work on their own, never nested.
TermScratch& Scratch() {
  thread_local TermScratch w;
  return w;
}

void AddTermsFresh(RealPoint& s, const TeamMembers& t, size_t from, size_t to, const TKvObject& u) {
  TermScratch& w = Scratch();
  double *tx = Room(w.tx, to - from), *ty = Room(w.ty, to - from);
  TeamTerms(t, t.x.data(), t.y.data(), from, to, &u, u.RealPos.x, u.RealPos.y, tx, ty, w);
  AddTerms(s, tx, ty, to - from);
}

// Below this many members a team's pushes cost less than handing them to threads.
constexpr size_t kThreadedTeam = 200;

void ComputeRow(const TeamMembers& t, PushRows& r, size_t i) {
  uint32_t outcome = PushRows::kDone;
  try {
    TermScratch& w = Scratch();
    const size_t m = r.entry[i], n = t.who.size();
    double *tx = Room(w.tx, r.first), *ty = Room(w.ty, r.first);
    TeamTerms(t, r.x.data(), r.y.data(), 0, r.first, t.who[m], r.ux[i], r.uy[i], tx, ty, w);
    RealPoint s{0, 0};
    AddTerms(s, tx, ty, r.first);
    r.px[i] = s.x;
    r.py[i] = s.y;
    const size_t at = i * r.stride + (m - r.first);
    TeamTerms(t, r.x.data(), r.y.data(), m, n, t.who[m], r.ux[i], r.uy[i], r.tx.data() + at, r.ty.data() + at, w);
  } catch (...) {
    outcome = PushRows::kDropped;  // its unit sums on its own
  }
  r.state[i].store(outcome, std::memory_order_release);
  // Through the lock, so a step between its look at the state and its sleep hears this.
  { const std::lock_guard<std::mutex> hold(r.doneLock); }
  r.doneSignal.notify_all();
}

}  // namespace

void RowWork::operator()(size_t begin, size_t end) const {
  for (size_t i = begin; i < end; ++i) ComputeRow(*team, *rows, i);
}

namespace {

// The row's state once it is out of the helpers' hands, or kWaiting if a helper holds it
// longer than working it out here would take (a loaded machine may have put the helper
// aside). A row nobody has started is worked out here; rows before it that nobody has
// started belong to units that went by without them and are dropped.
uint32_t AwaitRow(const TeamMembers& t, PushRows& r, size_t row) {
  for (;;) {
    if (const uint32_t state = r.state[row].load(std::memory_order_acquire); state != PushRows::kWaiting)
      return state;
    if (const size_t i = r.job.Next(); i <= row) {
      if (!r.job.TakeAt(i)) continue;
      if (i == row) ComputeRow(t, r, i);
      else r.state[i].store(PushRows::kDropped, std::memory_order_relaxed);
      continue;
    }
    const auto patience = std::chrono::microseconds(10 + t.who.size() / 100);
    std::unique_lock<std::mutex> hold(r.doneLock);
    if (!r.doneSignal.wait_for(hold, patience, [&] {
          return r.state[row].load(std::memory_order_acquire) != PushRows::kWaiting;
        }))
      return PushRows::kWaiting;
  }
}

// Rows for the unit at entry k and the units after it that will most likely step next; null
// while a helper is still inside a row of the plan before last (put aside on a loaded machine).
PushRows* PlanRows(TeamMembers& t, size_t k, const TKvObject& u) {
  if (!platform::WorkerPool::Shared().TryFinish(t.plans[t.current ^ 1].job)) return nullptr;
  DropRows(t.plans[t.current]);
  t.current ^= 1;
  PushRows& r = t.plans[t.current];
  // How much of the last plan was used shows how far ahead planning pays.
  const PushRows& last = t.plans[t.current ^ 1];
  if (t.want == 0) t.want = kRowsPerRun;
  else if (last.used * 2 >= last.entry.size()) t.want = std::min(t.want * 2, kRowsPerRun);
  else t.want = std::max<size_t>(t.want / 2, 1);
  const size_t n = t.who.size();
  r.entry.assign(1, k);
  for (size_t m = k + 1; m < n && r.entry.size() < t.want && m - k < 2 * t.want; ++m)
    if (t.unit[m] && t.who[m]->Living) r.entry.push_back(m);
  const size_t rows = r.entry.size();
  r.first = k;
  r.end = r.entry.back() + 1;
  r.movedTop = 0;
  r.used = 0;
  r.stride = n - k;
  r.x.assign(t.x.begin(), t.x.end());
  r.y.assign(t.y.begin(), t.y.end());
  r.ux.resize(rows), r.uy.resize(rows), r.px.resize(rows), r.py.resize(rows);
  Room(r.tx, rows * r.stride), Room(r.ty, rows * r.stride);
  for (size_t i = 0; i < rows; ++i) {
    r.ux[i] = i == 0 ? u.RealPos.x : t.x[r.entry[i]];
    r.uy[i] = i == 0 ? u.RealPos.y : t.y[r.entry[i]];
    r.state[i].store(PushRows::kWaiting, std::memory_order_relaxed);
  }
  r.work = {&t, &r};
  r.live = true;
  platform::WorkerPool::Shared().Start(r.job, rows, 1, r.work);
  return &r;
}

}  // namespace

// The pushes of one team's members on u, from the gathered arrays.
void AddTeamPush(RealPoint& s, StepIndex& ix, TeamMembers& t, const TKvObject& u) {
  const size_t n = t.who.size();
  const bool threaded = ix.threads == StepThreads::Always ||
                        (ix.threads == StepThreads::Auto && n >= kThreadedTeam &&
                         platform::WorkerPool::Shared().Helpers() > 0);
  // Planned rows start their sums from nothing.
  if (!threaded || !SameBits(s.x, 0) || !SameBits(s.y, 0)) return AddTermsFresh(s, t, 0, n, u);
  PushRows* r = &t.plans[t.current];
  size_t row = 0;
  while (r->live && row < r->entry.size() && t.who[r->entry[row]] != &u) ++row;
  uint32_t state = PushRows::kDropped;
  if (r->live && row < r->entry.size()) state = AwaitRow(t, *r, row);
  const auto stands = [&] {
    const size_t m = r->entry[row];
    return state == PushRows::kDone && r->movedTop <= m && SameBits(r->ux[row], u.RealPos.x) &&
           SameBits(r->uy[row], u.RealPos.y);
  };
  if (state == PushRows::kWaiting) return AddTermsFresh(s, t, 0, n, u);
  if (state != PushRows::kDone || !stands()) {
    const auto at = std::find(t.who.begin(), t.who.end(), &u);
    if (at == t.who.end()) return AddTermsFresh(s, t, 0, n, u);
    r = PlanRows(t, static_cast<size_t>(at - t.who.begin()), u);
    if (!r) return AddTermsFresh(s, t, 0, n, u);
    row = 0;
    state = AwaitRow(t, *r, 0);
    if (state != PushRows::kDone) return AddTermsFresh(s, t, 0, n, u);
  }
  const size_t m = r->entry[row];
  s = {r->px[row], r->py[row]};
  AddTermsFresh(s, t, r->first, m, u);
  const size_t at = row * r->stride + (m - r->first);
  AddTerms(s, r->tx.data() + at, r->ty.data() + at, n - m);
  ++r->used;
}

}  // namespace kv::behaviourparts

namespace kv {

using namespace behaviourparts;

SceneStepPass::SceneStepPass(const TKvObjSet& set, StepThreads threads) {
  StepIndex& ix = Index();
  ix.set = &set;
  ix.threads = threads;
  ix.fresh = false;
}

SceneStepPass::~SceneStepPass() {
  StepIndex& ix = Index();
  // No helper may be inside a row once the frame is over: the arrays it reads and the plan's
  // place in the pool's list must not outlive the pass, least of all at exit.
  for (auto& [team, t] : ix.teams) StopRows(t);
  ix.set = nullptr;
  ix.fresh = false;
}

}  // namespace kv
