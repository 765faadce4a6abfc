// Drawing into a 1920 x 1080 BMFast next to QPainter drawing the same into a QImage of
// the same size (32-bit, no antialiasing), in the same run: filled shapes, flood fill,
// nearest and smooth stretching, and a half-transparent blend. Colours change on each
// iteration so that no write is a repeat of the last.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"

namespace {

constexpr int kW = 1920, kH = 1080;

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t NextColor(int32_t& seed) {
  seed = static_cast<int32_t>((static_cast<uint32_t>(seed) * 1103515245u + 12345u) & 0x7FFFFFFF);
  return seed & 0xFFFFFF;
}

void FillPattern(kv::BMFast& b) {
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) kv::PokeBMFastPixel(b, x, y, ((x * 7) & 0xFF) | ((y * 3) & 0xFF) << 8 | ((x + y) & 0xFF) << 16);
}

QImage PatternImage(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, (x + y) & 0xFF));
  return img;
}

// 40 filled ellipses and 40 filled rectangles spread over the picture.
void BM_FilledShapes_BMFast(benchmark::State& state) {
  kv::BMFast b;
  kv::InitBMFast(b, kW, kH, 4);
  int32_t seed = 1;
  for (auto _ : state) {
    for (int i = 0; i < 40; ++i) {
      const int cx = 100 + (i * 173) % 1700, cy = 80 + (i * 97) % 900;
      kv::DrawBMFastEllipse(b, cx, cy, 60 + i % 50, 40 + i % 30, NextColor(seed), true);
      kv::DrawBMFastRect(b, cx - 80, cy - 20, cx + 80, cy + 60, NextColor(seed), true);
    }
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_FilledShapes_BMFast)->Unit(benchmark::kMicrosecond);

void BM_FilledShapes_QPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  int32_t seed = 1;
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
      const int cx = 100 + (i * 173) % 1700, cy = 80 + (i * 97) % 900;
      const int rx = 60 + i % 50, ry = 40 + i % 30;
      p.setBrush(ToQColor(NextColor(seed)));
      p.drawEllipse(QRect(cx - rx, cy - ry, 2 * rx + 1, 2 * ry + 1));
      p.fillRect(QRect(cx - 80, cy - 20, 161, 81), ToQColor(NextColor(seed)));
    }
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_FilledShapes_QPainter)->Unit(benchmark::kMicrosecond);

// The whole picture but a frame of walls and a grid of posts, filled from a corner.
// QPainter has no flood fill; its side fills the same pixels as one path.
void BM_FloodFill_BMFast(benchmark::State& state) {
  kv::BMFast b;
  kv::InitBMFast(b, kW, kH, 4);
  for (int y = 20; y < kH; y += 40)
    for (int x = 20; x < kW; x += 40) kv::DrawBMFastRect(b, x, y, x + 3, y + 3, 0xFFFFFF, true);
  int32_t seed = 7;
  for (auto _ : state) {
    kv::FloodFillBMFast(0, 0, NextColor(seed), b);
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_FloodFill_BMFast)->Unit(benchmark::kMicrosecond);

void BM_FloodFill_QPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainterPath region;
  region.setFillRule(Qt::OddEvenFill);
  region.addRect(0, 0, kW, kH);
  for (int y = 20; y < kH; y += 40)
    for (int x = 20; x < kW; x += 40) region.addRect(x, y, 4, 4);
  int32_t seed = 7;
  for (auto _ : state) {
    QPainter p(&img);
    p.fillPath(region, ToQColor(NextColor(seed)));
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_FloodFill_QPainter)->Unit(benchmark::kMicrosecond);

// A 960 x 540 picture stretched over the whole target.
void BM_Stretch_BMFast(benchmark::State& state) {
  kv::BMFast src, b;
  kv::InitBMFast(src, kW / 2, kH / 2, 4);
  FillPattern(src);
  kv::InitBMFast(b, kW, kH, 4);
  int i = 0;
  for (auto _ : state) {
    kv::StretchDrawBMFast(src, b, i++ % 2, 0, kW, kH, -1, 0);
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_Stretch_BMFast)->Unit(benchmark::kMicrosecond);

void BM_Stretch_QPainter(benchmark::State& state) {
  const QImage src = PatternImage(kW / 2, kH / 2);
  QImage img(kW, kH, QImage::Format_RGB32);
  int i = 0;
  for (auto _ : state) {
    QPainter p(&img);
    p.drawImage(QRect(i++ % 2, 0, kW, kH), src);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_Stretch_QPainter)->Unit(benchmark::kMicrosecond);

void BM_SmoothShrink_BMFast(benchmark::State& state) {
  kv::BMFast src, b;
  kv::InitBMFast(src, kW, kH, 4);
  FillPattern(src);
  kv::InitBMFast(b, kW, kH, 4);
  int i = 0;
  for (auto _ : state) {
    kv::SmoothStretchDrawBMFast(src, b, i++ % 2, 0, kW / 2, kH / 2, -1, 0);
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_SmoothShrink_BMFast)->Unit(benchmark::kMicrosecond);

void BM_SmoothShrink_QPainter(benchmark::State& state) {
  const QImage src = PatternImage(kW, kH);
  QImage img(kW, kH, QImage::Format_RGB32);
  int i = 0;
  for (auto _ : state) {
    QPainter p(&img);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(i++ % 2, 0, kW / 2, kH / 2), src);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_SmoothShrink_QPainter)->Unit(benchmark::kMicrosecond);

// Qt's own area-averaging shrink (what SmoothTransformation does when scaling an
// image down), drawn into the target: the same averaging as ours.
void BM_SmoothShrink_QImageScaled(benchmark::State& state) {
  const QImage src = PatternImage(kW, kH);
  QImage img(kW, kH, QImage::Format_RGB32);
  int i = 0;
  for (auto _ : state) {
    const QImage small = src.scaled(kW / 2, kH / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&img);
    p.drawImage(QPoint(i++ % 2, 0), small);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_SmoothShrink_QImageScaled)->Unit(benchmark::kMicrosecond);

// A whole-picture blend at half opacity, shifted by one pixel on alternate runs.
void BM_AlphaBlend_BMFast(benchmark::State& state) {
  kv::BMFast src, b;
  kv::InitBMFast(src, kW, kH, 4);
  FillPattern(src);
  kv::InitBMFast(b, kW, kH, 4);
  kv::InitIRect(kv::ScreenClipRect, 0, 0, kW - 1, kH - 1);
  int i = 0;
  for (auto _ : state) {
    kv::DrawBMFastRegion(src, b, 0, 0, kW - 1, kH - 1, i++ % 2, 0, -1, 0.5, false);
    benchmark::DoNotOptimize(b.pixels);
  }
}
BENCHMARK(BM_AlphaBlend_BMFast)->Unit(benchmark::kMicrosecond);

void BM_AlphaBlend_QPainter(benchmark::State& state) {
  const QImage src = PatternImage(kW, kH);
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  int i = 0;
  for (auto _ : state) {
    QPainter p(&img);
    p.setOpacity(0.5);
    p.drawImage(QPoint(i++ % 2, 0), src);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_AlphaBlend_QPainter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
