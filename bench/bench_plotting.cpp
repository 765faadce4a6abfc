// The plotter drawing into a 1920 x 1080 plot bitmap next to QPainter's raster engine
// drawing the same into a QImage (32-bit, no antialiasing, odd-even fill), in the same
// run: a filled 10,000-vertex star, the outlines of a 100-contour glyph of Bezier
// curves, thick and dashed polylines, and a linear gradient fill. Colours change on every
// iteration so that no write repeats the last.
//
// The plotter fills through its span routine; the odd-even crossings that feed it are
// computed here by a plain edge-list scan, as the chart model's scan-line fill does.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace {

constexpr int kW = 1920, kH = 1080;

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t NextColor(int32_t& seed) {
  seed = static_cast<int32_t>((static_cast<uint32_t>(seed) * 1103515245u + 12345u) & 0x7FFFFFFF);
  return seed & 0xFFFFFF;
}

void SetUpPlotter() {
  kv::InitIRect(kv::ScreenClipRect, 0, 0, kW - 1, kH - 1);
  kv::PlotContext = kv::PlotContextRec{};
  kv::InitPlotContext();
  kv::SetPlotTarget(1);
  kv::SetPlotPenMode(kv::pmCopy);
}

std::vector<QPointF> Star(int vertices, double outer, double inner) {
  std::vector<QPointF> p;
  for (int i = 0; i < vertices; ++i) {
    const double a = 2 * M_PI * i / vertices, r = i % 2 ? inner : outer;
    p.emplace_back(960 + r * std::cos(a), 540 + r * std::sin(a));
  }
  return p;
}

void BM_Star_Plotter(benchmark::State& state) {
  SetUpPlotter();
  // The star as the figure fill takes it: one closed frame of its points.
  kv::PolyFrameObj star;
  kv::InitPolyFrameObj(star, 1);
  {
    kv::FrameObj ring;
    kv::InitFrameObj(ring, 10001);
    for (const QPointF& p : Star(10000, 520, 180))
      kv::AddFramePoint(ring, {int32_t(std::lround(p.x())), int32_t(std::lround(p.y()))});
    kv::CloseFrame(ring);
    kv::AddPolyFrame(star, ring);
    kv::DoneFrameObj(ring);
  }
  kv::PlotContext.fillMode = 2;
  int32_t seed = 1;
  for (auto _ : state) {
    kv::SetPlotColor(NextColor(seed));
    kv::FillPolyFrames(star);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap->pixels);
  }
  // The pixels covered, to set beside QPainter's.
  kv::SetPlotTarget(1);
  kv::SetPlotColor(0xFFFFFF);
  kv::FillPolyFrames(star);
  int64_t lit = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) lit += kv::PeekBMFastPixel(*kv::PlotContext.bitmap, x, y) != 0;
  state.counters["pixels"] = double(lit);
}
BENCHMARK(BM_Star_Plotter)->Unit(benchmark::kMicrosecond);

void BM_Star_QPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPolygon star;
  for (const QPointF& p : Star(10000, 520, 180)) star << QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
  int32_t seed = 1;
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(ToQColor(NextColor(seed)));
    p.drawPolygon(star, Qt::OddEvenFill);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
  img.fill(Qt::black);
  QPainter p(&img);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(star, Qt::OddEvenFill);
  p.end();
  int64_t lit = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) lit += (img.pixel(x, y) & 0xFFFFFF) != 0;
  state.counters["pixels"] = double(lit);
}
BENCHMARK(BM_Star_QPainter)->Unit(benchmark::kMicrosecond);

// 100 closed contours of four cubic segments each, in a 10 x 10 grid: the outline of a
// dense glyph.
struct Curve {
  kv::IPoint p0, c1, c2, p3;
};

std::vector<std::vector<Curve>> Glyph() {
  std::vector<std::vector<Curve>> contours;
  for (int gy = 0; gy < 10; ++gy)
    for (int gx = 0; gx < 10; ++gx) {
      const int32_t cx = 100 + gx * 180, cy = 60 + gy * 100, r = 40 + (gx * 7 + gy * 3) % 30;
      const int32_t k = r * 55 / 100;
      contours.push_back({{{cx + r, cy}, {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r}},
                          {{cx, cy + r}, {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy}},
                          {{cx - r, cy}, {cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r}},
                          {{cx, cy - r}, {cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy}}});
    }
  return contours;
}

void BM_GlyphOutline_Plotter(benchmark::State& state) {
  SetUpPlotter();
  const auto glyph = Glyph();
  int32_t seed = 1;
  for (auto _ : state) {
    kv::SetPlotColor(NextColor(seed));
    for (const auto& contour : glyph) {
      kv::PlotMoveTo(contour[0].p0);
      for (const Curve& c : contour) kv::PlotScreenBezier(c.p0, c.c1, c.c2, c.p3, false);
    }
    benchmark::DoNotOptimize(kv::PlotContext.bitmap->pixels);
  }
}
BENCHMARK(BM_GlyphOutline_Plotter)->Unit(benchmark::kMicrosecond);

void BM_GlyphOutline_QPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  QPainterPath path;
  for (const auto& contour : Glyph()) {
    path.moveTo(contour[0].p0.x, contour[0].p0.y);
    for (const Curve& c : contour) path.cubicTo(c.c1.x, c.c1.y, c.c2.x, c.c2.y, c.p3.x, c.p3.y);
    path.closeSubpath();
  }
  int32_t seed = 1;
  for (auto _ : state) {
    QPainter p(&img);
    p.setPen(QPen(ToQColor(NextColor(seed)), 0));  // cosmetic one-pixel pen
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_GlyphOutline_QPainter)->Unit(benchmark::kMicrosecond);

// 20 zigzag polylines of 40 segments across the picture.
std::vector<std::vector<kv::IPoint>> Zigzags() {
  std::vector<std::vector<kv::IPoint>> lines;
  for (int l = 0; l < 20; ++l) {
    std::vector<kv::IPoint> line;
    for (int i = 0; i <= 40; ++i) line.push_back({40 + i * 46, 40 + l * 50 + (i % 2) * (30 + l % 7)});
    lines.push_back(line);
  }
  return lines;
}

void PolylinesPlotter(benchmark::State& state, int32_t width, int32_t pattern) {
  SetUpPlotter();
  const auto lines = Zigzags();
  int32_t seed = 1;
  for (auto _ : state) {
    kv::SetPlotColor(NextColor(seed));
    kv::SetPlotPenWidth(width, 0);
    kv::SetPlotLinePattern(pattern, 0);
    for (const auto& line : lines) {
      kv::PlotMoveTo(line[0]);
      for (size_t i = 1; i < line.size(); ++i) kv::PlotLineTo(line[i]);
    }
    benchmark::DoNotOptimize(kv::PlotContext.bitmap->pixels);
  }
}

void PolylinesQPainter(benchmark::State& state, int32_t width, bool dashed) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  std::vector<QPolygon> polys;
  for (const auto& line : Zigzags()) {
    QPolygon poly;
    for (const kv::IPoint& p : line) poly << QPoint(p.x, p.y);
    polys.push_back(poly);
  }
  int32_t seed = 1;
  for (auto _ : state) {
    QPainter p(&img);
    QPen pen(ToQColor(NextColor(seed)), width, dashed ? Qt::CustomDashLine : Qt::SolidLine, Qt::RoundCap,
             Qt::RoundJoin);
    // Dash lengths count in pen widths: 8 on, 8 off, as on the plotter's side.
    if (dashed) pen.setDashPattern(width > 1 ? QList<qreal>{8.0 / width, 8.0 / width} : QList<qreal>{4, 4});
    p.setPen(pen);
    for (const QPolygon& poly : polys) p.drawPolyline(poly);
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}

// Round pens five pixels wide.
void BM_ThickPolylines_Plotter(benchmark::State& state) { PolylinesPlotter(state, 5, -1); }
BENCHMARK(BM_ThickPolylines_Plotter)->Unit(benchmark::kMicrosecond);
void BM_ThickPolylines_QPainter(benchmark::State& state) { PolylinesQPainter(state, 5, false); }
BENCHMARK(BM_ThickPolylines_QPainter)->Unit(benchmark::kMicrosecond);

// Five pixels wide, dashed eight on and eight off.
void BM_ThickDashedPolylines_Plotter(benchmark::State& state) { PolylinesPlotter(state, 5, 0x00FF00FF); }
BENCHMARK(BM_ThickDashedPolylines_Plotter)->Unit(benchmark::kMicrosecond);
void BM_ThickDashedPolylines_QPainter(benchmark::State& state) { PolylinesQPainter(state, 5, true); }
BENCHMARK(BM_ThickDashedPolylines_QPainter)->Unit(benchmark::kMicrosecond);

// One-pixel dashes, four on and four off.
void BM_DashedPolylines_Plotter(benchmark::State& state) { PolylinesPlotter(state, 1, 0x0F0F0F0F); }
BENCHMARK(BM_DashedPolylines_Plotter)->Unit(benchmark::kMicrosecond);
void BM_DashedPolylines_QPainter(benchmark::State& state) { PolylinesQPainter(state, 1, true); }
BENCHMARK(BM_DashedPolylines_QPainter)->Unit(benchmark::kMicrosecond);

// A horizontal linear gradient over a 1600 x 900 rectangle.
void BM_GradientFill_Plotter(benchmark::State& state) {
  SetUpPlotter();
  kv::ResetGradientState();
  kv::PlotContext.fillMode = 4;
  kv::GradientState.linearOriginX = 160;
  kv::GradientState.extent = 1599;
  int32_t seed = 1;
  for (auto _ : state) {
    const int32_t c1 = NextColor(seed), c2 = NextColor(seed);
    kv::GradientState.current.color1 = c1;
    kv::GradientState.current.color2 = c2;
    kv::SetGradientColors(c1, c2);
    for (int32_t y = 90; y < 990; ++y) kv::PlotContext.writeSpan(160, 1759, y);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap->pixels);
  }
}
BENCHMARK(BM_GradientFill_Plotter)->Unit(benchmark::kMicrosecond);

void BM_GradientFill_QPainter(benchmark::State& state) {
  QImage img(kW, kH, QImage::Format_RGB32);
  img.fill(Qt::black);
  int32_t seed = 1;
  for (auto _ : state) {
    QLinearGradient g(160, 0, 1759, 0);
    g.setColorAt(0, ToQColor(NextColor(seed)));
    g.setColorAt(1, ToQColor(NextColor(seed)));
    QPainter p(&img);
    p.fillRect(QRect(160, 90, 1600, 900), QBrush(g));
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_GradientFill_QPainter)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
