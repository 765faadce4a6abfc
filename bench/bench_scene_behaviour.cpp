// One behaviour step of every unit in a battle of two teams, 500 to 16,000 units on a
// 1024 x 768 view: each unit picks the nearest enemy, walks under attraction to it and
// repulsion from its own team (every member of the team is looked at), and strikes when
// near. Reported as the time of one step of the whole set, as the window takes it (threads
// for large crowds) and on one thread alone beside it.
#include <benchmark/benchmark.h>

#include <random>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Battle {
  kv::TKvObjSet set;
  double now = 0;

  explicit Battle(int n) {
    kv::ViewZoom = 1;
    kv::ViewOrigin = {kWidth / 2, kHeight / 2};
    kv::ScreenCentre = {kWidth / 2, kHeight / 2};
    kv::ScreenClipRect = kv::IRectObj{0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight};
    kv::AutoTeam = 2;
    kv::BMFast sprite;
    kv::InitBMFast(sprite, 8, 8, 4);
    kv::InitKvObjSet(set, kv::kMainSetCapacity);
    std::mt19937 rng(11);
    for (int i = 0; i < n; ++i) {
      auto o = std::make_unique<kv::TKvObject>();
      kv::InitKvObject(*o);
      const int team = 1 + i % 2;
      // Team 1 on the left, team 2 on the right: they meet in the middle.
      o->X = int(rng() % (kWidth / 3)) + (team == 1 ? 0 : 2 * kWidth / 3);
      o->Y = int(rng() % kHeight);
      kv::MakeStillPicture(*o->Picture, sprite, 0, o->X, o->Y);
      kv::SetObjectSKind(*o, 101);
      o->Team = team;
      o->EnemyTeam = 3 - team;
      o->AutoPlay = 1;
      o->Speed = 2;
      o->HitDist = 10;
      o->Attract = 1;
      o->Refuse = 1;
      o->AttractDist = 20;
      o->RefuseDist = 20;
      kv::InsertKvObject(set, i + 1, std::move(o));
    }
    set.Ready = 1;
  }
  ~Battle() { kv::DoneKvObjSet(set); }
  void Step(kv::StepThreads threads) {
    now += 20;
    const kv::SceneStepPass pass(set, threads);
    for (int i = 1; i <= set.Count; ++i) kv::StepObject(set, *set.At(i), false, i, now);
  }
};

void Steps(benchmark::State& state, kv::StepThreads threads) {
  Battle battle(int(state.range(0)));
  for (auto _ : state) battle.Step(threads);
  state.counters["units"] = double(battle.set.Count);
}

void BM_BehaviourStep(benchmark::State& state) { Steps(state, kv::StepThreads::Auto); }
void BM_BehaviourStepSerial(benchmark::State& state) { Steps(state, kv::StepThreads::Serial); }

// Wall time: the CPU column counts only the calling thread.
BENCHMARK(BM_BehaviourStep)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BehaviourStepSerial)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
