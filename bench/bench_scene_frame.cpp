// The main window's animation frame at 100 to 16,000 moving scene objects on a 1024 x 768
// view: the background copied into the frame, one step per object, each 16 x 16 sprite
// drawn with its transparent colour skipped, and the frame put on a window surface.
// Beside it the bare Qt road: a QImage copy of the background and QPainter::drawImage of
// the same sprites (one picture per object, as the scene holds them) at the same places,
// then the same blit.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/ChartBox.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768, kSide = 16;

struct Scene {
  kv::TKvObjSet set;
  kv::BMFast background, frame;
  std::vector<QPoint> places;
  std::vector<QPoint> steps;

  explicit Scene(int n) {
    kv::ViewZoom = 1;
    kv::ViewOrigin = {kWidth / 2, kHeight / 2};
    kv::ScreenCentre = {kWidth / 2, kHeight / 2};
    kv::ScreenClipRect = kv::IRectObj{0, 0, kWidth - 1, kHeight - 1, kWidth, kHeight};
    kv::InitBMFast(background, kWidth, kHeight, 4);
    kv::InitBMFast(frame, kWidth, kHeight, 4);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) kv::PokeBMFastPixel(background, x, y, (x * 7 + y * 13) & 0x3F3F3F);
    kv::BMFast sprite;
    kv::InitBMFast(sprite, kSide, kSide, 4);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int dx = x - kSide / 2, dy = y - kSide / 2;
        kv::PokeBMFastPixel(sprite, x, y, dx * dx + dy * dy < 49 ? 0x20C0F0 : 0);  // a disc
      }
    kv::InitKvObjSet(set, kv::kMainSetCapacity);
    std::mt19937 rng(7);
    for (int i = 0; i < n; ++i) {
      auto o = std::make_unique<kv::TKvObject>();
      kv::InitKvObject(*o);
      o->X = 20 + int(rng() % (kWidth - 40));
      o->Y = 20 + int(rng() % (kHeight - 40));
      kv::MakeStillPicture(*o->Picture, sprite, 0, o->X, o->Y);
      kv::SetObjectSKind(*o, 1);
      o->Velocity = {double(int(rng() % 5) - 2), double(int(rng() % 5) - 2)};
      places.emplace_back(o->X - kSide / 2, o->Y - kSide / 2);
      steps.emplace_back(int(o->Velocity.x), int(o->Velocity.y));
      kv::InsertKvObject(set, i + 1, std::move(o));
    }
    set.Ready = 1;
  }
  ~Scene() { kv::DoneKvObjSet(set); }
  // Objects go back and forth so that they stay on the view.
  void Turn() {
    for (int i = 1; i <= set.Count; ++i) {
      auto& v = set.At(i)->Velocity;
      v = {-v.x, -v.y};
    }
    for (auto& s : steps) s = -s;
  }
};

double Ms(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void SceneFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  QImage window(kWidth, kHeight, QImage::Format_RGB32);
  QImage band;
  kv::FrameSplit split;
  double blitMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    kv::AnimateSceneFrame(scene.set, scene.background, scene.frame, double(frames) * 20, &split);
    const auto t = std::chrono::steady_clock::now();
    QPainter p(&window);
    kv::DrawFrameRect(p, scene.frame, window.rect(), band);
    p.end();
    blitMs += Ms(t);
    if (++frames % 2 == 0) scene.Turn();
  }
  benchmark::DoNotOptimize(window.bits());
  const double n = double(frames);
  state.counters["copy_ms"] = split.copyMs / n;
  state.counters["step_ms"] = split.stepMs / n;
  state.counters["draw_ms"] = split.drawMs / n;
  state.counters["blit_ms"] = blitMs / n;
}

void BareQtFrame(benchmark::State& state) {
  Scene scene(int(state.range(0)));
  const QImage background = kv::MakeBMFastPicture(scene.background).convertToFormat(QImage::Format_RGB32);
  QImage sprite(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
  sprite.fill(Qt::transparent);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      const int dx = x - kSide / 2, dy = y - kSide / 2;
      if (dx * dx + dy * dy < 49) sprite.setPixel(x, y, qRgb(0x20, 0xC0, 0xF0));
    }
  // Each object has a picture of its own, as scene objects do.
  std::vector<QImage> sprites(scene.places.size());
  for (QImage& s : sprites) s = sprite.copy();
  QImage frame(kWidth, kHeight, QImage::Format_RGB32);
  QImage window(kWidth, kHeight, QImage::Format_RGB32);
  double copyMs = 0, drawMs = 0, blitMs = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    // Into the same frame each time, as the scene's frame bitmap is.
    std::memcpy(frame.bits(), background.constBits(), static_cast<size_t>(frame.sizeInBytes()));
    copyMs += Ms(t);
    t = std::chrono::steady_clock::now();
    QPainter p(&frame);
    for (size_t i = 0; i < scene.places.size(); ++i) {
      scene.places[i] += scene.steps[i];
      p.drawImage(scene.places[i], sprites[i]);
    }
    p.end();
    drawMs += Ms(t);
    t = std::chrono::steady_clock::now();
    QPainter w(&window);
    w.drawImage(0, 0, frame);
    w.end();
    blitMs += Ms(t);
    if (++frames % 2 == 0) scene.Turn();
  }
  benchmark::DoNotOptimize(window.bits());
  const double n = double(frames);
  state.counters["copy_ms"] = copyMs / n;
  state.counters["draw_ms"] = drawMs / n;
  state.counters["blit_ms"] = blitMs / n;
}

}  // namespace

BENCHMARK(SceneFrame)->Arg(100)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BareQtFrame)->Arg(100)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
