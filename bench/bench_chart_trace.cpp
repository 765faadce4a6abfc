// Contour tracing and simplification on large inputs.
//
// The silhouette's road: the outline of one region traced in a 4096 x 4096 bitmap (a
// filled disc of radius 1500, the trace seeded at its centre), next to potrace on the
// same picture as a 1-bit bitmap. potrace does more than we do: it decomposes every
// path of the bitmap and then fits and optimises curves; it runs twice, with its
// defaults and as polygons only (no corner rounding, no curve optimisation), the
// nearest it comes to a bare trace.
//
// The smoothing of a contour: SimplifyContourBest, which tries many start nodes, on a
// closed contour of up to 16,000 nodes (a circle with a little wobble), a fresh copy
// each time.
#include <benchmark/benchmark.h>

#include <potracelib.h>

#include <cmath>
#include <memory>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"

namespace {

constexpr int kSide = 4096, kRadius = 1500;
constexpr int32_t kWhite = 0xFFFFFF, kGrey = 0x838383;

const kv::BMFast& Picture() {
  static const auto bitmap = [] {
    auto b = std::make_unique<kv::BMFast>();
    kv::InitBMFast(*b, kSide, kSide, 4);
    kv::DrawBMFastRect(*b, 0, 0, kSide - 1, kSide - 1, kWhite, true);
    kv::DrawBMFastEllipse(*b, kSide / 2, kSide / 2, kRadius, kRadius, kGrey, true);
    return b;
  }();
  return *bitmap;
}

void BM_TraceBMFastContour_4k(benchmark::State& state) {
  kv::BMFast& bitmap = const_cast<kv::BMFast&>(Picture());
  int64_t points = 0;
  for (auto _ : state) {
    kv::I2ArrayObj pairs;
    kv::InitI2Array(pairs, 16249);
    kv::IPoint least;
    kv::BMFastStepCounter = 0;
    kv::TraceBMFastContour(bitmap, kSide / 2, kSide / 2, -1, &pairs, least);
    points = pairs.count;
    benchmark::DoNotOptimize(least);
  }
  state.counters["points"] = double(points);
}
BENCHMARK(BM_TraceBMFastContour_4k)->Unit(benchmark::kMillisecond);

potrace_bitmap_t* PotraceBitmap() {
  static std::vector<potrace_word> words;
  static potrace_bitmap_t bm{};
  if (!words.empty()) return &bm;
  constexpr int bits = int(8 * sizeof(potrace_word));
  bm.w = kSide;
  bm.h = kSide;
  bm.dy = (kSide + bits - 1) / bits;
  words.assign(size_t(bm.dy) * kSide, 0);
  const kv::BMFast& b = Picture();
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      if (kv::GetBMFastPixel(b, x, y) == kGrey)
        words[size_t(y) * bm.dy + x / bits] |= potrace_word(1) << (bits - 1 - x % bits);
  bm.map = words.data();
  return &bm;
}

void RunPotrace(benchmark::State& state, bool polygons) {
  potrace_bitmap_t* bm = PotraceBitmap();
  potrace_param_t* param = potrace_param_default();
  if (polygons) {
    param->alphamax = 0;
    param->opticurve = 0;
  }
  int64_t paths = 0;
  for (auto _ : state) {
    potrace_state_t* st = potrace_trace(param, bm);
    paths = 0;
    for (potrace_path_t* p = st && st->status == POTRACE_STATUS_OK ? st->plist : nullptr; p; p = p->next) ++paths;
    potrace_state_free(st);
  }
  potrace_param_free(param);
  state.counters["paths"] = double(paths);
}

void BM_Potrace_4k_Defaults(benchmark::State& state) { RunPotrace(state, false); }
void BM_Potrace_4k_Polygons(benchmark::State& state) { RunPotrace(state, true); }
BENCHMARK(BM_Potrace_4k_Defaults)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Potrace_4k_Polygons)->Unit(benchmark::kMillisecond);

std::unique_ptr<kv::TContObj> Wobbly(int n) {
  auto c = std::make_unique<kv::TContObj>();
  auto at = [n](int i) {
    const double a = 2 * M_PI * i / n, r = 100000 + 40 * std::sin(i * 0.7) + 25 * std::sin(i * 2.3);
    return kv::IPoint{int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))};
  };
  kv::InitContour(*c, at(0));
  for (int i = 1; i <= n; ++i) {
    auto node = kv::NewNodeAt(at(i % n), kv::kNodeStraight);
    kv::AddContourNode(*c, node);
  }
  kv::UpdateContourBounds(*c);
  return c;
}

void BM_SimplifyContourBest(benchmark::State& state) {
  const auto source = Wobbly(int(state.range(0)));
  int32_t left = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kv::TContObj c;
    kv::CopyContour(c, *source);
    state.ResumeTiming();
    kv::SimplifyContourBest(c, 60);
    left = c.count;
  }
  state.counters["nodes_left"] = left;
}
// Every start is tried up to 2,000 nodes, so the time grows with the square of the count
// there; 16,000 nodes tries a spread of starts only.
BENCHMARK(BM_SimplifyContourBest)->Arg(250)->Arg(500)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
