// The chart editor's view after an edit: 16,000 figures (rectangles, Bezier ellipses and
// hexagons) spread over a 1920 x 1080 view, one of them selected, drawn into the
// window's own image canvas. Each repetition moves the selection (the data changes every
// time) and redraws as a mouse edit does: the wireframe where the object was and is, with
// the selection marks. Beside it the whole view drawn again (wireframe; rendered fills
// and lines), and QPainter's raster engine stroking all the same outlines into a QImage
// (one-pixel pen, no antialiasing). The goal is one frame, 16.7 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <memory>
#include <vector>

#include "bench/FigurePaths.h"
#include "kv/chart/ChartView.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/PolyObj.h"
#include "kv/editors/ChartEditorState.h"
#include "kv/editors/ChartEditorView.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/ImageCanvas.h"

namespace {

constexpr int kW = 1920, kH = 1080, kObjects = 16000;
constexpr double kFitZoom = double(kW) / 2000000;
const kv::IPoint kCentre{1000000, 562500};

int32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return int32_t((seed >> 8) & 0xFFFFFF);
}

struct Editor {
  QImage image{kW, kH, QImage::Format_RGB32};
  std::unique_ptr<kv::ImageCanvas> canvas;
  std::vector<QPainterPath> paths;
};

// The editor set up as its start does, over a fast bitmap, with the chart fitted.
Editor& OpenEditor() {
  static Editor e;
  if (e.canvas) return e;
  e.canvas = std::make_unique<kv::ImageCanvas>(e.image);
  kv::IRectObj screen;
  kv::InitIRect(screen, 0, 0, kW - 1, kH - 1);
  kv::InitChartView(screen, e.canvas.get());
  kv::PlotContext.bitmap = std::make_unique<kv::BMFast>();
  kv::InitChartEditor();
  kv::ChartPaintArea = screen;
  kv::ViewZoom = 1;
  uint32_t seed = 7;
  for (int i = 0; i < kObjects; ++i) {
    const int32_t x = Next(seed) % 1960000, y = Next(seed) % 1085000;
    const int32_t size = 8000 + Next(seed) % 24000;
    kv::IRectObj r;
    kv::InitIRect(r, x, y, x + size, y + size * 2 / 3);
    std::unique_ptr<kv::TPolyObj> f = i % 3 == 0   ? kv::NewRectPoly(r)
                                      : i % 3 == 1 ? kv::NewEllipsePoly(r, false)
                                                   : kv::NewRegularPolygonPoly(r, 6, true);
    kv::SetSolidFill(*f, Next(seed));
    kv::SetPixelLine(*f, 1, 0xFFFFFF);
    e.paths.push_back(FigurePath(*f, false));
    kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f);
  }
  kv::ViewZoom = kFitZoom;
  kv::ViewOrigin = kCentre;
  kv::SetEditorViewRect();
  kv::ResizePlotBitmap(kv::ScreenClipRect);
  kv::PushIArray(*kv::ChartEdit.selection, kObjects / 2);
  kv::UpdateSelectionFrame();
  kv::CentrePivot();
  kv::EditorRedrawGate = 1;
  return e;
}

void RedrawAfterMove(benchmark::State& state, int32_t viewMode) {
  OpenEditor();
  kv::EditorViewMode = viewMode;
  kv::EditorOptions.canvasKind = 1;
  int32_t step = 1000;
  for (auto _ : state) {
    step = -step;
    kv::MoveSelection(step, 0);
    kv::RedrawChartEditor();
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
  }
  kv::EditorViewMode = 1;
}

// What a mouse move of the selection ends with.
void BM_Editor_EditRedraw(benchmark::State& state) {
  OpenEditor();
  kv::EditorViewMode = 1;
  kv::EditorOptions.canvasKind = 1;
  kv::RedrawChartEditor();
  int32_t step = 1000;
  for (auto _ : state) {
    step = -step;
    kv::IRectObj dirty = kv::SelectionFrame.screenFrame;
    kv::DrawEditorMarks();
    kv::MoveSelection(step, 0);
    kv::UpdateSelectionFrame();
    kv::ExtendIRectToPoint(dirty, {kv::SelectionFrame.screenFrame.x1, kv::SelectionFrame.screenFrame.y1});
    kv::ExtendIRectToPoint(dirty, {kv::SelectionFrame.screenFrame.x2, kv::SelectionFrame.screenFrame.y2});
    kv::RedrawChartEditorArea(dirty);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
  }
}
BENCHMARK(BM_Editor_EditRedraw)->Unit(benchmark::kMillisecond);

void BM_Editor_WholeWireRedraw(benchmark::State& state) { RedrawAfterMove(state, 1); }
BENCHMARK(BM_Editor_WholeWireRedraw)->Unit(benchmark::kMillisecond);

void BM_Editor_WholeRenderedRedraw(benchmark::State& state) { RedrawAfterMove(state, 2); }
BENCHMARK(BM_Editor_WholeRenderedRedraw)->Unit(benchmark::kMillisecond);

void BM_QPainter_StrokeOutlines(benchmark::State& state) {
  Editor& e = OpenEditor();
  QImage image(kW, kH, QImage::Format_RGB32);
  QTransform t;
  t.translate(kv::ScreenCentre.x, kv::ScreenCentre.y);
  t.scale(kFitZoom, kFitZoom);
  t.translate(-kCentre.x, -kCentre.y);
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 0));
    p.setBrush(Qt::NoBrush);
    p.setTransform(t);
    for (const QPainterPath& path : e.paths) p.drawPath(path);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_QPainter_StrokeOutlines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
