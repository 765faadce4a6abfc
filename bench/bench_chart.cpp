// A chart of 16,000 filled, outlined figures (rectangles, ellipses of Bezier curves and
// hexagons) rendered into a 1920 x 1080 plot bitmap at three zooms, next to QPainter's
// raster engine drawing the same paths (odd-even fill, no antialiasing, one-pixel pen)
// into a QImage; both skip the figures whose bounds miss the view, as the chart does.
//
// The worst-case click: 16,000 C-shaped figures around one point that lies inside all
// their bounds and inside none of them, so that every figure is probed in full; the
// chart's inside test (mode 5) and outline test (mode 1) next to QPainterPath::contains
// on the same paths.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/FigurePaths.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace {

constexpr int kW = 1920, kH = 1080, kObjects = 16000;
// The chart spans 2,000,000 x 1,125,000 units; zoom 1 of the benchmark fits it to the view.
constexpr double kFitZoom = double(kW) / 2000000;

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

struct Scene {
  std::vector<QPainterPath> paths;
  std::vector<int32_t> fills;
};

void OpenView() {
  static bool open = false;
  if (open) return;
  kv::IRectObj screen;
  kv::InitIRect(screen, 0, 0, kW - 1, kH - 1);
  kv::InitChartView(screen, nullptr);
  open = true;
}

void SetZoom(double zoom, kv::IPoint origin) {
  kv::ViewZoom = zoom;
  kv::ViewOrigin = origin;
  kv::SetChartViewRect({0, 0, kW - 1, kH - 1});
}

int32_t NextColor(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return int32_t((seed >> 8) & 0xFFFFFF);
}

// 16,000 figures scattered over the chart, a third each of rectangles, ellipses and hexagons.
Scene& RenderScene() {
  static Scene scene;
  if (!scene.paths.empty()) return scene;
  OpenView();
  kv::ObjSetClear(*kv::ChartEdit.mainSet);
  uint32_t seed = 7;
  const double savedZoom = kv::ViewZoom;
  kv::ViewZoom = 1;
  for (int i = 0; i < kObjects; ++i) {
    const int32_t x = int32_t(NextColor(seed) % 1960000), y = int32_t(NextColor(seed) % 1085000);
    const int32_t size = 8000 + NextColor(seed) % 24000;
    kv::IRectObj r;
    kv::InitIRect(r, x, y, x + size, y + size * 2 / 3);
    std::unique_ptr<kv::TPolyObj> f = i % 3 == 0   ? kv::NewRectPoly(r)
                                      : i % 3 == 1 ? kv::NewEllipsePoly(r, false)
                                                   : kv::NewRegularPolygonPoly(r, 6, true);
    const int32_t fill = NextColor(seed);
    kv::SetSolidFill(*f, fill);
    kv::SetPixelLine(*f, 1, 0xFFFFFF);
    scene.paths.push_back(FigurePath(*f, false));
    scene.fills.push_back(fill);
    kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f);
  }
  kv::ViewZoom = savedZoom;
  return scene;
}

const kv::IPoint kCentre{1000000, 562500};

// Qt's raster engine returns with the upper halves of the vector registers in use; the
// plain SSE code that runs next (ours or Qt's) then pays a transition on every
// instruction, ten times over in the click. Every benchmark starts from a clean state.
void CleanVectorState() {
#if defined(__x86_64__)
  asm volatile("vzeroupper");
#endif
}

void BM_Render_Chart(benchmark::State& state) {
  RenderScene();
  const double zoom = kFitZoom * double(state.range(0));
  SetZoom(zoom, kCentre);
  CleanVectorState();
  for (auto _ : state) {
    kv::SetPlotTarget(1);
    kv::SetPlotPenMode(kv::pmCopy);
    kv::ObjSetRender(*kv::ChartEdit.mainSet);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap->pixels);
  }
}
BENCHMARK(BM_Render_Chart)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_Render_QPainter(benchmark::State& state) {
  Scene& scene = RenderScene();
  const double zoom = kFitZoom * double(state.range(0));
  SetZoom(zoom, kCentre);
  kv::IRectObj view = kv::WorldViewIRect;
  kv::NormalizeIRect(view);
  QImage image(kW, kH, QImage::Format_RGB32);
  QTransform t;
  t.translate(kv::ScreenCentre.x, kv::ScreenCentre.y);
  t.scale(zoom, zoom);
  t.translate(-kCentre.x, -kCentre.y);
  CleanVectorState();
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setTransform(t);
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    pen.setWidth(1);
    p.setPen(pen);
    for (size_t i = 0; i < scene.paths.size(); ++i) {
      const kv::IRectObj& b = kv::ChartEdit.mainSet->at(int32_t(i + 1)).poly->bounds;
      if (!kv::IsIRectOverlapping(b, view)) continue;
      p.setBrush(ToQColor(scene.fills[i]));
      p.drawPath(scene.paths[i]);
    }
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_Render_QPainter)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

// ---- The worst-case click ----

// A C: an ellipse's outline with a slot cut in from its right, so a point in the slot
// lies inside the bounds and outside the figure. Sizes differ so that no two outlines coincide.
std::vector<QPainterPath>& ClickScene() {
  static std::vector<QPainterPath> paths;
  if (!paths.empty()) return paths;
  OpenView();
  kv::ObjSetClear(*kv::ChartEdit.mainSet);
  for (int i = 0; i < kObjects; ++i) {
    const int32_t r = 20000 + i * 10;
    auto f = std::make_unique<kv::TPolyObj>();
    kv::InitPoly(*f);
    auto c = std::make_unique<kv::TContObj>();
    const kv::IPoint o = kCentre;
    kv::InitContour(*c, {o.x + r / 10, o.y - r / 20});
    auto add = [&](kv::IPoint p, kv::IPoint c1, kv::IPoint c2, bool straight) {
      auto n = kv::NewNodeAt(p, straight ? kv::kNodeStraight : kv::kNodeCurve);
      if (!straight) {
        n->c1 = c1;
        n->c2 = c2;
      }
      kv::AddContourNode(*c, n);
    };
    add({o.x + r, o.y - r / 20}, {}, {}, true);
    add({o.x, o.y - r}, {o.x + r, o.y - r / 2}, {o.x + r / 2, o.y - r}, false);
    add({o.x - r, o.y}, {o.x - r / 2, o.y - r}, {o.x - r, o.y - r / 2}, false);
    add({o.x, o.y + r}, {o.x - r, o.y + r / 2}, {o.x - r / 2, o.y + r}, false);
    add({o.x + r, o.y + r / 20}, {o.x + r / 2, o.y + r}, {o.x + r, o.y + r / 2}, false);
    add({o.x + r / 10, o.y + r / 20}, {}, {}, true);
    add({o.x + r / 10, o.y - r / 20}, {}, {}, true);
    kv::AddPolyContour(*f, c);
    paths.push_back(FigurePath(*f, false));
    kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f);
  }
  return paths;
}

void BM_Click_Chart(benchmark::State& state) {
  ClickScene();
  SetZoom(kFitZoom * 8, kCentre);
  kv::ChartEdit.currentObject = 0;
  const int32_t mode = int32_t(state.range(0));
  kv::IPoint s;
  kv::MapWorldToScreen({kCentre.x + 19000, kCentre.y}, s);
  int32_t hits = 0;
  CleanVectorState();
  for (auto _ : state) {
    hits += kv::HitTestChartObject(s.x, s.y, mode);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Click_Chart)->Arg(5)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Click_QPainterPathContains(benchmark::State& state) {
  const std::vector<QPainterPath>& paths = ClickScene();
  const QPointF at(kCentre.x + 19000, kCentre.y);
  int32_t hits = 0;
  CleanVectorState();
  for (auto _ : state) {
    int32_t found = 0;
    for (size_t i = paths.size(); i-- > 0 && !found;)
      if (paths[i].contains(at)) found = int32_t(i + 1);
    hits += found;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Click_QPainterPathContains)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
