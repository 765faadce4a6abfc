// The vector-font editor's view with a glyph of 1,000 nodes (a star of alternating
// straight and curve nodes) and a few guides, 800 x 500 pixels, drawn into the window's
// own image canvas. Each repetition changes the glyph as a mouse drag does (the data
// changes every time) and draws the view again: the wireframe with the guides and the
// marks, the rendered look, and a whole node drag from the mouse-move event on. Beside
// it QPainter's raster engine stroking and filling the same outline into a QImage. The
// editor stays interactive when a repaint fits one frame, 16.7 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <numbers>

#include "bench/FigurePaths.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/fontedit/FontEditorMouse.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/ImageCanvas.h"

namespace {

constexpr int kW = 800, kH = 500, kNodes = 1000;

struct View {
  QImage image{kW, kH, QImage::Format_RGB32};
  std::unique_ptr<kv::ImageCanvas> canvas;
};

std::unique_ptr<kv::TPolyObj> Star() {
  auto f = std::make_unique<kv::TPolyObj>();
  kv::InitPoly(*f);
  auto c = std::make_unique<kv::TContObj>();
  const auto at = [](int i) {
    const double a = 2 * std::numbers::pi * i / kNodes;
    const double r = i % 2 ? 150000 : 200000;
    return kv::IPoint{int32_t(200000 + r * std::cos(a)), int32_t(-200000 + r * std::sin(a))};
  };
  kv::InitContour(*c, at(0));
  for (int i = 1; i <= kNodes; ++i) {
    auto n = kv::NewNodeAt(at(i % kNodes), i % 2 ? kv::kNodeStraight : kv::kNodeCurve);
    n->c1 = at(i - 1);
    n->c2 = n->anchor;
    kv::AddContourNode(*c, n);
  }
  c->closed = 1;
  kv::UpdateContourBounds(*c);
  kv::AddPolyContour(*f, c);
  kv::SetSolidFill(*f, 0x808080);
  kv::SetPixelLine(*f, 0, 0);
  kv::UpdatePolyBounds(*f);
  return f;
}

// The editor set up as its window does, with the star as the open glyph, selected.
View& OpenEditor() {
  static View v;
  if (v.canvas) return v;
  v.canvas = std::make_unique<kv::ImageCanvas>(v.image);
  kv::IRectObj screen;
  kv::InitIRect(screen, 0, 0, kW - 1, kH - 1);
  kv::InitChartView(screen, v.canvas.get());
  kv::InitFontEditor();
  kv::ChartPaintArea = screen;
  kv::PlotContext.canvas = v.canvas.get();
  kv::PlotContext.bitmap = std::make_unique<kv::BMFast>();
  kv::CreateEditorFont();
  kv::NewEditorFont(false);
  kv::ResizePlotBitmap(kv::ScreenClipRect);
  kv::ObjSetClear(kv::FontSet());
  auto star = Star();
  kv::ObjSetAddPoly(kv::FontSet(), star);
  for (int32_t x = 50000; x <= 350000; x += 100000) kv::AddGNodeChild(kv::EditorGrid->x.root, x, 0, 1);
  for (int32_t y = -350000; y <= -50000; y += 100000) kv::AddGNodeChild(kv::EditorGrid->y.root, 0, y, 1);
  kv::PushIArray(*kv::ChartEdit.selection, 1);
  kv::UpdateSelectionFrame();
  kv::CentrePivot();
  kv::ResetVEOptions(kv::EditorOptions);
  kv::FontRedrawGate = 1;
  return v;
}

void Redraw(benchmark::State& state, int32_t viewMode) {
  OpenEditor();
  kv::FontViewMode = viewMode;
  int32_t step = 1000;
  for (auto _ : state) {
    step = -step;
    kv::MoveSelection(step, 0);
    kv::RedrawFontEditor();
    benchmark::DoNotOptimize(kv::PlotContext.canvas);
  }
  kv::FontViewMode = kv::kFontViewWire;
}

void BM_FontEditor_WireRedraw(benchmark::State& state) { Redraw(state, kv::kFontViewWire); }
BENCHMARK(BM_FontEditor_WireRedraw)->Unit(benchmark::kMillisecond);

void BM_FontEditor_RenderedRedraw(benchmark::State& state) { Redraw(state, kv::kFontViewLook); }
BENCHMARK(BM_FontEditor_RenderedRedraw)->Unit(benchmark::kMillisecond);

// A picked node dragged: each mouse move moves it, snaps to the guides and redraws.
void BM_FontEditor_NodeDragMove(benchmark::State& state) {
  OpenEditor();
  kv::SetFontWorkMode(3);
  const kv::TContObj& c = kv::FontSet().at(1).poly->contour(1);
  int32_t sx = 0, sy = 0;
  kv::MapWorldToScreenXY(c.first->anchor.x, c.first->anchor.y, sx, sy);
  kv::FontMouseDown(0, sx, sy);
  int32_t d = 7;
  for (auto _ : state) {
    d = -d;
    kv::FontMouseMove(0, sx + d, sy);
    benchmark::DoNotOptimize(kv::PlotContext.canvas);
  }
  kv::FontMouseUp(0, sx + d, sy);
  kv::SetFontWorkMode(1);
}
BENCHMARK(BM_FontEditor_NodeDragMove)->Unit(benchmark::kMillisecond);

// The reference: the same outline stroked (wireframe) and filled (look) by QPainter.
void QPainterDraw(benchmark::State& state, bool fill) {
  OpenEditor();
  const QPainterPath path = FigurePath(*kv::FontSet().at(1).poly, true);
  QImage image(kW, kH, QImage::Format_RGB32);
  QTransform t;
  t.translate(kv::ScreenCentre.x, kv::ScreenCentre.y);
  t.scale(kv::ViewZoom, kv::ViewZoom);
  t.translate(-kv::ViewOrigin.x, -kv::ViewOrigin.y);
  for (auto _ : state) {
    image.fill(Qt::black);
    QPainter p(&image);
    p.setPen(fill ? QPen(Qt::NoPen) : QPen(Qt::white, 0));
    p.setBrush(fill ? QBrush(Qt::gray) : QBrush(Qt::NoBrush));
    p.setTransform(t);
    p.drawPath(path);
    p.end();
    benchmark::DoNotOptimize(image.bits());
  }
}

void BM_QPainter_StrokeGlyph(benchmark::State& state) { QPainterDraw(state, false); }
BENCHMARK(BM_QPainter_StrokeGlyph)->Unit(benchmark::kMillisecond);

void BM_QPainter_FillGlyph(benchmark::State& state) { QPainterDraw(state, true); }
BENCHMARK(BM_QPainter_FillGlyph)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
