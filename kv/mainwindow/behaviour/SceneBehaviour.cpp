#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#define KV_WIDE_STEP 1
#endif

#include "kv/chart/FigureDrawing.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/PolyObj.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"

namespace kv {

int32_t AutoTeam = -2;
int32_t OurTeam = 0;
int32_t WorldExtent = 500000000;
SceneRandomProc SceneRandomHook;
SceneEventProc SceneEventHook;
SceneSoundProc SceneSoundHook;
SceneDrawOneProc SceneDrawOneHook;
int32_t SmokeSetupDots = 0;
int32_t SmokeSetupColour = 0;
int32_t SmokeSetupSpread = 0;

namespace {
std::mt19937& Engine() {
  static std::mt19937 engine(20260101u);
  return engine;
}
}  // namespace

int32_t SceneRandom(int32_t n) {
  if (n <= 0) return 0;
  if (SceneRandomHook) return std::clamp(SceneRandomHook(n), 0, n - 1);
  return std::uniform_int_distribution<int32_t>(0, n - 1)(Engine());
}

void SeedSceneRandom(int64_t seed) {
  Engine().seed(seed >= 0 ? static_cast<uint32_t>(seed) : std::random_device{}());
}

namespace {

constexpr int32_t kFileTypePictures = 8;
constexpr int32_t kFileTypeCharts = 17;

// Ties to even, as the run-time library rounds.
int32_t RoundEven(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

double Length(RealPoint p) { return std::hypot(p.x, p.y); }

// The unit vector from a to b; zero when they coincide.
RealPoint UnitTowards(RealPoint a, RealPoint b) {
  const RealPoint d{b.x - a.x, b.y - a.y};
  const double l = Length(d);
  if (!(l > 0) || !std::isfinite(l)) return {0, 0};
  return {d.x / l, d.y / l};
}

// ---- The arrays one pass over the set reads ----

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

// A program's event handler may move, retie or rename any object.
void Raise(int32_t event, int32_t position) {
  if (SceneEventHook) {
    Invalidate();
    return SceneEventHook(event, position);
  }
  if (!NetEventBound(event)) return;
  Invalidate();
  ReportObjectEvent(event, position);
}

void PlaySound(std::string_view file, RealPoint at) {
  if (file.empty() || !SceneSoundHook || !platform::FileExists(file)) return;
  Invalidate();
  SceneSoundHook(file, SoundVolumeAt(at));
}

bool Member(const TKvObject& o) { return o.UdpState || o.Team == AutoTeam; }

int32_t CurrentMovieFrame(const TKvObject& o) {
  if (!o.Picture) return 0;
  if (o.Picture->Movie) return o.Picture->Movie->CurrentFrame;
  if (o.Picture->MovieRef) return o.Picture->MovieRef->CurrentFrame;
  return 0;
}

int32_t FindIdentIn(const TKvObjSet& set, std::string_view ident) {
  for (int32_t i = 1; i <= set.Count; ++i)
    if (set.At(i)->Ident == ident) return i;
  return 0;
}

int32_t WalkState(RealPoint v) { return v.x > 0 ? 1 : 2; }

int32_t AttackState(RealPoint v) {
  if (v.x < -10) return 4;
  if (v.x > 10) return 3;
  if (v.y < -10) return 4;
  return 3;
}

// The picture becomes the explosion movie at the anchor, scaled by the object's factor.
bool MakeExplosionPicture(TKvObject& o, const MovieEntry& e, double expScale, int32_t x, int32_t y,
                          double nowMs) {
  if (!o.Picture) o.Picture = std::make_unique<TObjectPicture>();
  if (!MakeMoviePicture(*o.Picture, e.File, RoundEven(e.Rate), x, y, e.Colour, nowMs)) return false;
  o.Picture->Movie->Rate = e.Rate;
  if (expScale != 0) SetPictureScale(*o.Picture, o.Picture->Scale * expScale);
  MoveKvObject(o, x - o.X, y - o.Y);
  o.RealPos = {double(o.X), double(o.Y)};
  LayoutObjectAtScreenPoint(o);
  return true;
}


// M's push on U. Pairs on one spot have no direction and are skipped.
void AddPush(RealPoint& s, double ex, double ey, double scale, double refuse) {
  const double dist = std::sqrt(ex * ex + ey * ey);
  if (!(dist > 0)) return;
  const double mm = dist / scale;
  const double f = refuse * std::log(mm) / (mm * mm);
  s.x += ex / dist * f;
  s.y += ey / dist * f;
}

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

void RowWork::operator()(size_t begin, size_t end) const {
  for (size_t i = begin; i < end; ++i) ComputeRow(*team, *rows, i);
}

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

}  // namespace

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

void ReportObjectMoved(int32_t position) { Raise(20001, position); }

void CheckLife(TKvObject& o) {
  if (!o.Living) return;
  if ((o.Life > 0 && o.Age > o.Life) || o.Health <= 0) EndObject(o);
}

// The figure a path object follows while it is still one of the main chart's figures: a
// chart loaded since then has freed the one it named.
const KvChartObject* LivePathFigure(const TKvObject& o) {
  const ObjSetType* chart = ChartEdit.mainSet;
  if (!o.PathFigure || !chart) return nullptr;
  for (int32_t i = 1; i <= chart->count; ++i)
    if (&chart->at(i) == o.PathFigure)
      return o.PathFigure->poly && o.PathFigure->poly->count() > 0 ? o.PathFigure : nullptr;
  return nullptr;
}

bool PathScreenPoint(const KvChartObject& figure, double pixels, IPoint& at) {
  if (!std::isfinite(pixels) || pixels < 0 || pixels > 2e9) return false;
  PlotContextRec& c = PlotContext;
  const uint8_t probe = c.probe, hit = c.hit, screenMode = ScreenCoordinateMode;
  const int32_t kind = c.probeKind;
  const IPoint point = c.probePoint, hitPoint = c.hitPoint;
  const double length = c.pathLength, hitLength = c.hitLength;
  c.probe = 1;
  c.probeKind = 4;
  c.probePoint = {RoundEven(pixels), 0};
  c.hit = 0;
  c.pathLength = 0;
  ScreenCoordinateMode = 0;
  DrawContour(figure.poly->contour(1));
  const bool found = c.hit;
  at = c.hitPoint;
  c.probe = probe;
  c.probeKind = kind;
  c.probePoint = point;
  c.hit = hit;
  c.hitPoint = hitPoint;
  c.pathLength = length;
  c.hitLength = hitLength;
  ScreenCoordinateMode = screenMode;
  return found;
}

void StepMotion(TKvObjSet& set, TKvObject& o, double nowMs) {
  o.Age += 1;
  CheckLife(o);
  if (!o.Living) return;
  const KvChartObject* path = LivePathFigure(o);
  if (path) {
    IPoint at;
    if (PathScreenPoint(*path, o.PathPos * ViewZoom, at)) {
      o.PathPos += o.Velocity.x;
      int32_t x = 0, y = 0;
      MapScreenToWorldXY(at.x, at.y, x, y);
      const int32_t dx = CheckedSub(x, o.X), dy = CheckedSub(y, o.Y);
      if (dx != 0 || dy != 0) MoveKvObject(o, dx, dy);
    }
  } else if (o.SKind == 101 && o.State != 101) {
    const int32_t old = o.State;
    SteerUnit(set, o);
    DecideUnitState(set, o, nowMs);
    if (o.State != old && o.Picture && o.Picture->Kind == kPictureMovie) SwitchStateMovie(o, nowMs);
  } else if (o.SKind == 102) {
    CheckShotHit(set, o, nowMs);
  }
  if (!o.Living && o.Ended) return;
  if (!path) {
    o.RealPos.x += o.Velocity.x;
    o.RealPos.y += o.Velocity.y;
    const int32_t dx = RoundEven(o.RealPos.x - o.X), dy = RoundEven(o.RealPos.y - o.Y);
    if (dx != 0 || dy != 0) MoveKvObject(o, dx, dy);
  }
  if (o.FadeRate != 0) o.Transparency = std::clamp(o.Transparency + o.FadeRate, 0.0, 1.0);
  if (o.ScaleRate > 0 && o.Picture) {
    const double s = std::clamp(o.Picture->Scale * o.ScaleRate, 0.0, 1.0);
    if (s != o.Picture->Scale && s > 0) {
      SetPictureScale(*o.Picture, s);
      LayoutObjectAtScreenPoint(o);
    }
  }
}

bool StepObject(TKvObjSet& set, TKvObject& o, bool layout, int32_t position, double nowMs) {
  if (!o.Picture) return false;
  if (layout) LayoutObjectAtScreenPoint(o);
  TObjectPicture& p = *o.Picture;
  bool newFrame = false;
  switch (p.Kind) {
    case kPictureStill:
    case kPictureMovieText:
      AnimatePicture(p, nowMs, &set);
      StepMotion(set, o, nowMs);
      if (o.SKind == 3 && o.Transparency >= 1) EndObject(o);
      else if (o.SKind == 4 && (p.ScreenRect.width < 2 || p.ScreenRect.height < 2)) EndObject(o);
      else if (o.SKind == 5 && o.Transparency == 0) {
        o.SKind = 0;
        Invalidate();
        if (SceneDrawOneHook) SceneDrawOneHook(position);
        o.SKind = -1;
      }
      break;
    case kPictureChart:
      StepMotion(set, o, nowMs);
      if (o.SKind == 5 && o.Transparency == 0) o.SKind = -1;
      else if (o.SKind == 102 && o.Smoke) PlaceShotSmoke(o);
      break;
    case kPictureMovie:
    case kPictureMovieRef: {
      newFrame = AnimatePicture(p, nowMs, &set);
      if (!newFrame) break;
      const TTranspMovie* movie = p.Movie ? p.Movie.get() : p.MovieRef ? ReferencedMovie(*p.MovieRef, &set) : nullptr;
      const int32_t last = movie ? movie->Images.frameCount : 0;
      switch (o.SKind) {
        case 1: StepMotion(set, o, nowMs); break;
        case 2:
          if (movie && CurrentMovieFrame(o) >= last) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 3:
          if (o.Transparency >= 1) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 4:
          if (p.Scale >= 1) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 101:
          if (p.Kind == kPictureMovie) StepMotion(set, o, nowMs);
          break;
        case 102:
          StepMotion(set, o, nowMs);
          if (o.Smoke) PlaceShotSmoke(o);
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  if (o.Smoke) StepDotSet(*o.Smoke);
  if (o.UdpState) OfferObjectState(o);
  Refresh(set, o, position);
  return newFrame;
}

void SteerUnit(TKvObjSet& set, TKvObject& u) {
  if (u.Team > 0 && !u.Sleep) {
    AttractUnit(set, u);
    const RealPoint dir = UnitTowards(u.RealPos, u.Goal);
    u.Velocity = {dir.x * u.Speed, dir.y * u.Speed};
    if (std::fabs(u.Velocity.x + u.Velocity.y) <= 1e-16 && u.Target == 0) {
      ClearTarget(u);
      u.State = 0;
    } else {
      u.State = u.Goal.x - u.RealPos.x > 0 ? 1 : 2;
    }
  }
  if (!u.AutoPlay && (u.State == 0 || u.State == 7)) {
    u.Velocity = {0, 0};
    u.TargetPos = u.Goal = u.RealPos;
  }
}

void AttractUnit(TKvObjSet& set, TKvObject& u) {
  if (u.Target != 0 || !u.AutoPlay || !Member(u)) ResolveTarget(set, u);
  else ChooseTarget(set, u);
  const TKvObject* t = set.At(u.Target);
  if (!u.Living || u.Target <= 0 || !t || !t->Living) return;
  RealPoint a{0, 0};
  const double d = Length({t->RealPos.x - u.RealPos.x, t->RealPos.y - u.RealPos.y});
  const double q = d / std::max(20.0, u.AttractDist);
  if (q > 0) {
    const double f = u.Attract * std::log(q) / (q * q);
    const RealPoint dir = UnitTowards(u.RealPos, t->RealPos);
    a = {dir.x * f, dir.y * f};
  }
  RealPoint s{0, 0};
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    const auto team = u.Team > 0 ? ix->teams.find(u.Team) : ix->teams.end();
    if (team != ix->teams.end()) AddTeamPush(s, *ix, team->second, u);
    from = ix->count + 1;
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& m = *set.At(i);
    if (&m == &u || m.Team <= 0 || m.Team != u.Team) continue;
    AddPush(s, m.RealPos.x - u.RealPos.x, m.RealPos.y - u.RealPos.y, std::max(20.0, m.RefuseDist), m.Refuse);
  }
  RealPoint dsum{a.x + s.x, a.y + s.y};
  const double la = Length(a), ld = Length(dsum);
  const double cosine = la > 0 && ld > 0 ? (a.x * dsum.x + a.y * dsum.y) / (la * ld) : 1.0;
  if (cosine > -0.5) {
    if (ld > u.Speed && ld > 0) dsum = {dsum.x / ld * u.Speed, dsum.y / ld * u.Speed};
  } else {
    dsum = {0, 0};
  }
  u.Goal = {u.RealPos.x + dsum.x, u.RealPos.y + dsum.y};
  u.TargetPos = t->RealPos;
}

void ChooseTarget(TKvObjSet& set, TKvObject& u) {
  if (u.Target != 0 || u.Sleep) return;
  if (u.Team == 0 || u.EnemyTeam == 0) return;
  double best = 0;
  int32_t found = 0;
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    from = ix->count + 1;
    const auto team = ix->teams.find(u.EnemyTeam);
    if (u.EnemyTeam > 0 && u.EnemyTeam != u.Team && team != ix->teams.end()) {
      const TeamMembers& t = team->second;
      for (size_t k = 0; k < t.who.size(); ++k) {
        if (!t.unit[k] || t.who[k] == &u) continue;
        const double dx = t.x[k] - u.RealPos.x, dy = t.y[k] - u.RealPos.y;
        // Clearly farther than the best so far: its exact length could not win.
        if (found != 0 && dx * dx + dy * dy > best * best * (1 + 1e-9)) continue;
        if (!t.who[k]->Living) continue;
        const double d = Length({dx, dy});
        if (d > 1 && d < WorldExtent && (found == 0 || d < best)) {
          best = d;
          found = t.position[k];
        }
      }
    }
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& c = *set.At(i);
    if (&c == &u || !c.Living || c.SKind != 101 || c.Team <= 0 || c.Team == u.Team || c.Team != u.EnemyTeam)
      continue;
    const double d = Length({c.RealPos.x - u.RealPos.x, c.RealPos.y - u.RealPos.y});
    if (d > 1 && d < WorldExtent && (found == 0 || d < best)) {
      best = d;
      found = i;
    }
  }
  if (found) {
    u.Target = found;
    u.TargetIdent = set.At(found)->Ident;
  }
}

void ResolveTarget(TKvObjSet& set, TKvObject& u) {
  u.Target = 0;
  if (u.TargetIdent.empty()) return;
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    from = ix->count + 1;
    if (const auto named = ix->idents.find(u.TargetIdent); named != ix->idents.end())
      for (const int32_t i : named->second)
        if (set.At(i)->Team == u.EnemyTeam) {
          u.Target = i;
          return;
        }
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& c = *set.At(i);
    if (c.Ident == u.TargetIdent && c.Team == u.EnemyTeam) {
      u.Target = i;
      return;
    }
  }
  u.TargetIdent.clear();
}

void ClearTarget(TKvObject& u) {
  u.Target = 0;
  u.TargetIdent.clear();
  u.Goal = u.TargetPos = u.RealPos;
  u.Velocity = {0, 0};
}

void DecideUnitState(TKvObjSet& set, TKvObject& u, double nowMs) {
  const int32_t old = u.State;
  int32_t next = old;
  ResolveTarget(set, u);
  if (u.Target == 0 && u.AutoPlay) {
    ClearTarget(u);
    return;
  }
  const RealPoint v{u.TargetPos.x - u.RealPos.x, u.TargetPos.y - u.RealPos.y};
  const double x = Length(v);
  if (old == 0 && u.AutoPlay && u.Target > 0) next = WalkState(v);
  if (old == 1 || old == 2) {
    if (x < u.HitDist && u.Target > 0) {
      next = AttackState(v);
    } else if (x < 1.1 * u.Speed) {
      ClearTarget(u);
      next = 0;
    }
  }
  if (next == 3 || next == 4) {
    if (x > u.HitDist) {
      next = WalkState(v);
    } else {
      next = AttackState(v);
      if (CurrentMovieFrame(u) == u.HitFrame) {
        TKvObject* t = set.At(u.Target);
        if (!t || !t->Living) {
          ClearTarget(u);
          next = 0;
        } else if (t->Team != u.Team) {
          if (u.WeaponKind == 0) HitByName(set, u.TargetIdent, u.Damage, nowMs);
          else if (u.WeaponKind == 1) FireShot(set, u, *t, nowMs);
        }
      }
    }
  }
  if (!CurrentError.flag) u.State = next;
}

void SwitchStateMovie(TKvObject& u, double nowMs) {
  if (!u.Picture) return;
  TObjectPicture& p = *u.Picture;
  if (p.Kind != kPictureMovie && p.Kind != kPictureMovieRef) return;
  if (u.State == 101) return;
  static constexpr int32_t kSlot[8] = {0, 1, 2, 3, 4, -1, 6, 5};
  MovieEntry e;
  if (u.State >= 0 && u.State < 8 && kSlot[u.State] >= 0) e = u.StateMovies[kSlot[u.State]];
  if (e.File.empty()) e.File = p.FileName;
  if (TextToUpper(e.File) == TextToUpper(p.FileName)) return;
  const double currentRate = p.Movie ? p.Movie->Rate : p.MovieRef ? p.MovieRef->Rate : 0;
  const double rate = e.Rate < 0 ? currentRate : e.Rate;
  const double scale = p.Scale;
  if (p.Kind == kPictureMovieRef) {
    MakeMovieRefPicture(p, e.File, rate, u.X, u.Y, nowMs);
  } else {
    const int32_t colour = p.Movie ? p.Movie->Colour : 0;
    if (!MakeMoviePicture(p, e.File, rate, u.X, u.Y, colour, nowMs)) return;
    p.Movie->Rate = rate;
    p.Movie->CurrentFrame = 1;
  }
  SetPictureScale(p, scale);
  LayoutObjectAtScreenPoint(u);
  PlaySound(e.Sound, u.RealPos);
}

uint32_t SoundVolumeAt(RealPoint p) {
  const double halfH = std::max(1, ScreenClipRect.height / 2), halfW = std::max(1, ScreenClipRect.width / 2);
  const double dy = p.y - ViewOrigin.y, dx = p.x - ViewOrigin.x;
  const double c = std::clamp(dy * dy * 32767 / (halfH * halfH), 0.0, 32767.0);
  const double m = 32767 - c;
  const double l = std::min(dx * dx * 32767 / (halfW * halfW), 32767.0);
  double left = 0, right = 0;
  if (p.x < ViewOrigin.x) {
    left = m + l;
    right = m - std::min(l, m);
  } else {
    left = m - std::min(l, m);
    right = m + l;
  }
  const auto word = [](double v) { return static_cast<uint32_t>(std::clamp(RoundEven(v), 0, 65535)); };
  return word(left) + word(right) * 65536u;
}

void HitByName(TKvObjSet& set, std::string_view ident, double damage, double nowMs) {
  if (TKvObject* t = set.At(FindIdentIn(set, ident)); t && t->Living) TakeBlow(set, *t, damage, nowMs);
}

void TakeBlow(TKvObjSet& set, TKvObject& t, double damage, double nowMs) {
  if (t.UdpState) {
    TakeDamage(set, t, damage, nowMs);
    if (t.Health <= 0) KillObject(set, t, nowMs);
  } else if (t.Team == AutoTeam) {
    WakeAutoTeam(set, t.Index);
  }
}

void TakeDamage(TKvObjSet& set, TKvObject& t, double damage, double nowMs) {
  if (Member(t)) {
    const int32_t c = RoundEven(damage / 2);
    t.Health -= c + SceneRandom(2 * c);
  }
  if (t.Living) {
    t.Index = FindIdentIn(set, t.Ident);
    Raise(20012, t.Index);
    ShowHitFlash(set, t, t.X, t.Y, nowMs);
  }
}

void KillObject(TKvObjSet& set, TKvObject& t, double nowMs) {
  t.Index = FindIdentIn(set, t.Ident);
  if (t.Living) {
    t.Health = 0;
    const uint8_t keep = t.KeepBody;
    t.KeepBody = 1;
    EndObject(t);
    Raise(20013, t.Index);
    t.Index = FindIdentIn(set, t.Ident);
    t.KeepBody = keep;
  }
  RetargetAfterDeath(set, t.EnemyTeam, t.Index, nowMs);
}

void RetargetAfterDeath(TKvObjSet& set, int32_t enemyTeam, int32_t deadPosition, double nowMs) {
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (i == deadPosition || o.SKind != 101 || o.Team != enemyTeam) continue;
    ResolveTarget(set, o);
    if (o.Target == deadPosition) {
      ClearTarget(o);
      o.State = 0;
      SwitchStateMovie(o, nowMs);
    }
  }
}

void WakeAutoTeam(TKvObjSet& set, int32_t flag) {
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (!o.Living || o.Team != AutoTeam || o.State != 7) continue;
    if (flag != 0 && SceneRandom(3) != 0) continue;
    o.UdpState = 1;
    o.AutoPlay = 1;
    o.State = 0;
    o.Sleep = 0;
  }
}

void ShowHitFlash(TKvObjSet& set, const TKvObject& t, int32_t anchorX, int32_t anchorY, double nowMs) {
  const std::string name = t.Ident + std::to_string(t.Index);
  if (FindIdentIn(set, name) != 0 || t.Explosion.File.empty() || !platform::FileExists(t.Explosion.File)) return;
  auto n = std::make_unique<TKvObject>();
  InitKvObject(*n);
  if (!MakeExplosionPicture(*n, t.Explosion, t.ExpScale, anchorX, anchorY, nowMs)) return;
  SetObjectSKind(*n, 2);
  n->Velocity = {0, 0};
  n->Temp = 1;
  n->KeepBody = 0;
  n->Ident = name;
  PlaySound(t.Explosion.Sound, n->RealPos);
  InsertKvObject(set, set.Count + 1, std::move(n));
}

void FireShot(TKvObjSet& set, TKvObject& s, const TKvObject& t, double nowMs) {
  MoveKvObject(s, RoundEven(s.RealPos.x) - s.X, RoundEven(s.RealPos.y) - s.Y);
  LayoutObjectAtScreenPoint(s);
  if (!platform::FileExists(s.ShotImage)) return SetCurrentErrorNumberText(40, s.ShotImage);
  const int type = FileTypeOfName(s.ShotImage);
  if (type != kFileTypePictures && type != kFileTypeCharts) return SetCurrentErrorNumberText(43, s.ShotImage);
  auto n = std::make_unique<TKvObject>();
  InitKvObject(*n);
  if (type == kFileTypePictures) {
    if (!MakeMoviePicture(*n->Picture, s.ShotImage, s.ShotImageNumber, n->X, n->Y, s.ShotImageColour, nowMs)) return;
  } else if (!SetObjectPicture(*n, kPictureChart, s.ShotImage, 0, s.ShotImageNumber)) {
    return SetCurrentErrorNumberText(43, s.ShotImage);
  }
  const RealPoint v{t.RealPos.x - s.RealPos.x, t.RealPos.y - s.RealPos.y};
  const RealPoint offset{v.x > 0 ? -s.ShotOffset.x : s.ShotOffset.x, s.ShotOffset.y};
  const RealPoint muzzle{s.RealPos.x + offset.x, s.RealPos.y + offset.y};
  const RealPoint u = UnitTowards(muzzle, t.RealPos);
  SetObjectSKind(*n, 102);
  if (KvChartObject* drawing = n->Picture->Chart.get()) {
    // The drawing points along the flight.
    RotateChartObject(*drawing, {n->X, n->Y}, u.x, u.y);
    if (s.Stretch != 0) ScaleChartObject(*drawing, 0, 0, s.Stretch, s.Stretch);
    UpdateChartObjectBounds(*drawing);
    ChartObjectBounds(*drawing, n->Picture->Bounds);
  }
  MoveKvObject(*n, RoundEven(muzzle.x) - n->X, RoundEven(muzzle.y) - n->Y);
  n->RealPos = {double(n->X), double(n->Y)};
  n->Life = s.ShotLife;
  n->Velocity = {u.x * s.ShotVel, u.y * s.ShotVel};
  if (s.SmokeSize != 0) {
    SmokeSetupDots = s.SmokeDots;
    SmokeSetupColour = s.SmokeColour;
    SmokeSetupSpread = s.SmokeSize;
    n->Smoke = std::make_unique<TDotSet>();
    InitDotSet(*n->Smoke, RoundEven(s.RealPos.x), RoundEven(s.RealPos.y));
  }
  n->Team = s.Team;
  n->Target = s.Target;
  n->TargetIdent = s.TargetIdent;
  n->EnemyTeam = s.EnemyTeam;
  n->Damage = s.Damage;
  n->Explosion = s.Explosion;
  n->ExpScale = s.ExpScale;
  n->UdpState = s.UdpState;
  n->HitDist = s.ShotHitDist;
  n->Shooter = s.Ident;
  if (u.x != 0) n->Angle = std::atan(-u.y / u.x) * 180 / std::numbers::pi + (u.x < 0 ? 180 : 0);
  else n->Angle = u.y > 0 ? -90 : u.y < 0 ? 90 : 0;
  LayoutObjectAtScreenPoint(*n);
  InsertKvObject(set, set.Count + 1, std::move(n));
}

void CheckShotHit(TKvObjSet& set, TKvObject& n, double nowMs) {
  ResolveTarget(set, n);
  TKvObject* t = set.At(n.Target);
  if (!t || !t->Living) return;
  const double d = std::hypot(double(t->X) - n.X, double(t->Y) - n.Y);
  if (RoundEven(d) < n.HitDist) {
    const int32_t ax = t->X, ay = t->Y;
    HitByName(set, n.TargetIdent, n.Damage, nowMs);
    ExplodeShot(n, ax, ay, nowMs);
  }
}

void ExplodeShot(TKvObject& n, int32_t anchorX, int32_t anchorY, double nowMs) {
  if (!n.Explosion.File.empty() && platform::FileExists(n.Explosion.File)) {
    n.Smoke.reset();
    n.SKind = 2;
    n.Velocity = {0, 0};
    n.Temp = 1;
    if (!MakeExplosionPicture(n, n.Explosion, n.ExpScale, anchorX, anchorY, nowMs)) return EndObject(n);
    PlaySound(n.Explosion.Sound, n.RealPos);
  } else {
    EndObject(n);
  }
}

// ---- Smoke ----

void InitDotSet(TDotSet& s, int32_t x, int32_t y) {
  s.Pos = {double(x), double(y)};
  s.Velocity = {0, 0};
  s.Capacity = std::clamp(SmokeSetupDots, 0, kMaxSmokeDots);
  s.Colour = std::max(SmokeSetupColour, 0);
  s.Spread = SmokeSetupSpread;
  s.Dots.clear();
  s.Dots.reserve(static_cast<size_t>(s.Capacity));
  s.Count = 0;
  for (int32_t k = SceneRandom(s.Capacity / 2); k > 0; --k) AddDot(s);
}

void DoneDotSet(TDotSet& s) {
  s.Dots.clear();
  s.Count = 0;
  s.Capacity = 0;
}

void AddDot(TDotSet& s) {
  if (s.Count >= s.Capacity) return;
  const int32_t a = s.Spread + RoundEven(Length(s.Velocity) / 3);
  TDotObj d;
  d.Pos = {s.Pos.x + SceneRandom(a) - a / 2.0, s.Pos.y + SceneRandom(a) - a / 2.0};
  const int32_t j = ViewZoom > 0 ? RoundEven(2 / ViewZoom) : 0;
  d.Velocity = {s.Velocity.x + SceneRandom(j) - j / 2.0, s.Velocity.y + SceneRandom(j) - j / 2.0};
  d.Colour = s.Colour;
  d.Life = SceneRandom(10) + 2;
  d.Age = 0;
  s.Dots.push_back(d);
  s.Count = static_cast<int32_t>(s.Dots.size());
}

void RemoveDeadDots(TDotSet& s) {
  std::erase_if(s.Dots, [](const TDotObj& d) { return d.Age >= d.Life; });
  s.Count = static_cast<int32_t>(s.Dots.size());
}

void StepDotSet(TDotSet& s) {
  for (TDotObj& d : s.Dots) {
    d.Age += SceneRandom(3);
    d.Pos.x += d.Velocity.x;
    d.Pos.y += d.Velocity.y;
  }
  RemoveDeadDots(s);
  const double perPixel = ViewZoom > 0 ? 3 / ViewZoom : 1;
  const double f = std::min(Length(s.Velocity) / perPixel + 0.2, 1.0);
  const int32_t want = RoundEven(s.Capacity * f);
  while (s.Count < want && s.Count < s.Capacity) AddDot(s);
}

void DrawDotSet(const TDotSet& s, BMFast& target) {
  for (const TDotObj& d : s.Dots) {
    if (d.Life <= 0) continue;
    int32_t sx = 0, sy = 0;
    MapWorldToScreenXY(RoundEven(d.Pos.x), RoundEven(d.Pos.y), sx, sy);
    SetBMFastPixel(target, sx, sy, InterpolateColor(d.Colour, 0x808080, double(d.Age) / d.Life));
  }
}

namespace {

void PlaceSmoke(TKvObject& o, RealPoint centre, double r, double speed) {
  const double a = (o.Angle + 180) * -std::numbers::pi / 180;
  const RealPoint d{r * std::cos(a), r * std::sin(a)};
  o.Smoke->Pos = {centre.x + d.x, centre.y + d.y};
  const double l = Length(d);
  // A picture without size has no "behind": the emitter stays still rather than divide by 0.
  o.Smoke->Velocity = l > 0 ? RealPoint{d.x / l * speed, d.y / l * speed} : RealPoint{0, 0};
}

}  // namespace

void PlaceShotSmoke(TKvObject& o) {
  if (!o.Smoke || !o.Picture || !(ViewZoom > 0)) return;
  const TObjectPicture& p = *o.Picture;
  const RealPoint c{(p.Bounds.x1 + p.Bounds.x2) / 2.0, (p.Bounds.y1 + p.Bounds.y2) / 2.0};
  const double w = p.ScreenRect.width, h = p.ScreenRect.height;
  const double r = std::sqrt(w * w + h * h) / (2 * ViewZoom);
  PlaceSmoke(o, c, r, 0.9 / ViewZoom + Length(o.Velocity) / 4);
}

void PlaceObjectSmoke(TKvObject& o) {
  if (!o.Smoke || !o.Picture || !(ViewZoom > 0)) return;
  const TObjectPicture& p = *o.Picture;
  const double r = (p.ScreenRect.height + p.ScreenRect.width - 10) / (4 * ViewZoom);
  PlaceSmoke(o, {double(o.X), double(o.Y)}, r, 0.9 / ViewZoom + Length(o.Velocity));
}

void CreateObjectSmoke(TKvObject& o) {
  o.Smoke = std::make_unique<TDotSet>();
  InitDotSet(*o.Smoke, 0, 0);
}

}  // namespace kv
