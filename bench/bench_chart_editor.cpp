// The chart editor's view after an edit: 16,000 figures (rectangles, Bezier ellipses and
// hexagons) spread over a 1920 x 1080 view, one of them selected, drawn into the
// window's own image canvas. Each repetition moves the selection (the data changes every
// time) and redraws as a mouse edit does: the wireframe where the object was and is, with
// the selection marks. Beside it the whole view drawn again (wireframe; rendered fills
// and lines), and QPainter's raster engine stroking all the same outlines into a QImage
// (one-pixel pen, no antialiasing). The goal is one frame, 16.7 ms.
//
// Then the edits a user makes on that chart through the editor's own road, each with the
// undo copy of the whole chart it takes and the redraw it ends with: the release of a
// mouse move of one object, deleting the selected object, and undoing that delete; and
// the whole chart through the buttons: Select all, Delete of all of it, Undo of that
// delete, and F5. Each of these should stay under 50 ms, beside QPainter's stroke of the
// same outlines.
//
// Then node commands on long lists, each beside the walk it replaced: smoothing between
// two picked nodes of a traced contour of a few thousand nodes (each repetition copies
// the contour first, in both rows), and renumbering the nodes of a channel.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/FigurePaths.h"
#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartObjectCommands.h"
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

// The wire view on the image canvas, objects picked whole, as the buttons work on them.
void OpenEditorOnWholeObjects() {
  OpenEditor();
  kv::EditorViewMode = 1;
  kv::EditorOptions.canvasKind = 1;
  kv::ChartEdit.workMode = kv::kModeGlobal;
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

// The object under the selection's middle, pressed, dragged 40 pixels and let go; only
// the release is timed: it takes the undo copy, moves the object and redraws what changed.
void BM_Editor_MoveRelease(benchmark::State& state) {
  OpenEditorOnWholeObjects();
  kv::RedrawChartEditor();
  int32_t step = 40;
  for (auto _ : state) {
    state.PauseTiming();
    step = -step;
    // A point of the screen that picks the selected object.
    const int32_t chosen = kv::ChartEdit.selection->values[1];
    const kv::IRectObj f = kv::SelectionFrame.screenFrame;
    int32_t x = -1, y = -1;
    for (int32_t py = std::min(f.y1, f.y2); py <= std::max(f.y1, f.y2) && x < 0; ++py)
      for (int32_t px = std::min(f.x1, f.x2); px <= std::max(f.x1, f.x2) && x < 0; ++px)
        if (kv::HitTestChartObject(px, py, 1) == chosen) x = px, y = py;
    if (x < 0) {
      state.SkipWithError("no point picks the selected object");
      break;
    }
    kv::EditorMouseDown(0, x, y);
    for (int i = 1; i <= 4; ++i) kv::EditorMouseMove(0, x + step * i / 4, y);
    // The copy of the last release goes first: a new copy may well take its address.
    kv::DropUndo();
    state.ResumeTiming();
    kv::EditorMouseUp(0, x + step, y);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
    if (!kv::ChartEdit.undoFlag || !kv::ChartEdit.undoSet || kv::ChartEdit.undoSet->count != kObjects) {
      state.SkipWithError("the release took no undo copy of the chart");
      break;
    }
  }
}
BENCHMARK(BM_Editor_MoveRelease)->Unit(benchmark::kMillisecond);

// Delete of the selected object and the undo that brings it back, each timed alone.
void DeleteAndUndo(benchmark::State& state, bool timeDelete) {
  OpenEditorOnWholeObjects();
  for (auto _ : state) {
    if (!timeDelete) state.PauseTiming();
    kv::DeleteInEditor();
    if (timeDelete) state.PauseTiming();
    else state.ResumeTiming();
    kv::RestoreUndoInEditor();
    if (timeDelete) state.ResumeTiming();
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
  }
  if (kv::ChartEdit.mainSet->count != kObjects) state.SkipWithError("the undo did not bring the object back");
}
void BM_Editor_Delete(benchmark::State& state) { DeleteAndUndo(state, true); }
void BM_Editor_UndoDelete(benchmark::State& state) { DeleteAndUndo(state, false); }
BENCHMARK(BM_Editor_Delete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Editor_UndoDelete)->Unit(benchmark::kMillisecond);

// The whole chart through the editor's buttons, each timed alone with all it redraws:
// Select all, Delete of everything selected, Undo of that delete. Between repetitions the
// chart and its one selected object come back as they were.
void SelectOne() {
  kv::ClearAllPicks();
  kv::PushIArray(*kv::ChartEdit.selection, kObjects / 2);
  kv::UpdateSelectionFrame();
  kv::CentrePivot();
  kv::RedrawChartEditor();
}

void BM_Editor_SelectAll(benchmark::State& state) {
  OpenEditorOnWholeObjects();
  for (auto _ : state) {
    state.PauseTiming();
    SelectOne();
    state.ResumeTiming();
    kv::EditorButtonClick(kv::SBSelectAG, true);
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
  }
  if (kv::ChartEdit.selection->count != kObjects) state.SkipWithError("not every object was selected");
  SelectOne();
}
BENCHMARK(BM_Editor_SelectAll)->Unit(benchmark::kMillisecond);

void DeleteAllAndUndo(benchmark::State& state, bool timeDelete) {
  OpenEditorOnWholeObjects();
  for (auto _ : state) {
    state.PauseTiming();
    kv::EditorButtonClick(kv::SBSelectAG, true);
    if (timeDelete) state.ResumeTiming();
    kv::EditorButtonClick(kv::SBClear, true);
    if (timeDelete) state.PauseTiming();
    if (kv::ChartEdit.mainSet->count != 0) {
      state.SkipWithError("the delete left objects");
      break;
    }
    if (!timeDelete) state.ResumeTiming();
    kv::EditorButtonClick(kv::SBUndo, true);
    if (!timeDelete) state.PauseTiming();
    if (kv::ChartEdit.mainSet->count != kObjects) {
      state.SkipWithError("the undo did not bring the chart back");
      break;
    }
    SelectOne();
    state.ResumeTiming();
  }
}
void BM_Editor_DeleteAll(benchmark::State& state) { DeleteAllAndUndo(state, true); }
void BM_Editor_UndoDeleteAll(benchmark::State& state) { DeleteAllAndUndo(state, false); }
BENCHMARK(BM_Editor_DeleteAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Editor_UndoDeleteAll)->Unit(benchmark::kMillisecond);

// F5: the whole view drawn again as it stands.
void BM_Editor_FullRedraw(benchmark::State& state) {
  OpenEditor();
  kv::EditorViewMode = 1;
  kv::EditorOptions.canvasKind = 1;
  for (auto _ : state) {
    kv::RedrawChartEditor();
    benchmark::DoNotOptimize(kv::PlotContext.bitmap.get());
  }
}
BENCHMARK(BM_Editor_FullRedraw)->Unit(benchmark::kMillisecond);

// A traced outline: a circle with a pixel of noise at every node.
const kv::TContObj& TracedOutline(int32_t nodes) {
  static std::vector<std::unique_ptr<kv::TContObj>> made;
  for (const auto& c : made)
    if (c->count == nodes) return *c;
  auto c = std::make_unique<kv::TContObj>();
  uint32_t seed = 11;
  const auto at = [&](int32_t i) {
    const double a = 2 * 3.14159265358979 * i / nodes, r = 50000 + Next(seed) % 3;
    return kv::IPoint{int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))};
  };
  kv::InitContour(*c, at(0));
  for (int32_t i = 1; i <= nodes; ++i) {
    auto n = kv::NewNodeAt(at(i % nodes), kv::kNodeStraight);
    kv::AddContourNode(*c, n);
  }
  made.push_back(std::move(c));
  return *made.back();
}

// The range walk as it was: over the list, started over after every dropped run.
void BM_SmoothBetweenNodes_ListWalk(benchmark::State& state) {
  const kv::TContObj& source = TracedOutline(int32_t(state.range(0)));
  for (auto _ : state) {
    kv::TContObj c;
    kv::CopyContour(c, source);
    int32_t hi = c.count - 1;
    bool stop = false;
    do {
      int32_t dropped = 0;
      stop = false;
      kv::SimplifyContourRange(c, 1, hi, dropped, stop, 4);
      hi -= dropped;
    } while (stop);
    benchmark::DoNotOptimize(c.count);
  }
}
BENCHMARK(BM_SmoothBetweenNodes_ListWalk)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_SmoothBetweenNodes(benchmark::State& state) {
  const kv::TContObj& source = TracedOutline(int32_t(state.range(0)));
  for (auto _ : state) {
    kv::TContObj c;
    kv::CopyContour(c, source);
    int32_t dropped = 0;
    kv::SimplifyContourBetween(c, 1, c.count - 1, dropped, 4);
    benchmark::DoNotOptimize(c.count);
  }
}
BENCHMARK(BM_SmoothBetweenNodes)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

template <class F>
void EachNode(kv::TChanNode& n, F f) {
  f(n);
  for (auto& c : n.children) EachNode(*c, f);
}

// Chains of the deepest a chart file keeps, side by side under one root node.
kv::TChanel& LongChannel(int32_t nodes) {
  static std::vector<std::unique_ptr<kv::TChanel>> made;
  for (const auto& ch : made) {
    int32_t n = 0;
    EachNode(*ch->rootNode, [&](kv::TChanNode&) { ++n; });
    if (n == nodes) return *ch;
  }
  auto ch = std::make_unique<kv::TChanel>();
  kv::InitChanel(*ch, {0, 0}, 100);
  ch->rootNode = std::make_unique<kv::TChanNode>();
  kv::InitChanNode(*ch->rootNode, {0, 100}, 100);
  int32_t left = nodes - 1;
  for (int32_t chain = 0; left > 0; ++chain) {
    kv::TChanNode* tip = ch->rootNode.get();
    for (int32_t depth = 1; depth < kv::kMaxChanTreeDepth && left > 0; ++depth, --left) {
      auto n = std::make_unique<kv::TChanNode>();
      kv::InitChanNode(*n, {chain * 1000, 100 + depth * 100}, 100);
      kv::TChanNode* next = n.get();
      tip->children.push_back(std::move(n));
      tip = next;
    }
  }
  made.push_back(std::move(ch));
  return *made.back();
}

// Renumbering as it was: each node searched the tree for each number from 2 on.
void BM_RenameChannel_Search(benchmark::State& state) {
  kv::TChanel& ch = LongChannel(int32_t(state.range(0)));
  for (auto _ : state) {
    EachNode(*ch.rootNode, [](kv::TChanNode& n) { n.name.clear(); });
    EachNode(*ch.rootNode, [&](kv::TChanNode& n) {
      for (int32_t k = 2;; ++k) {
        std::string name = "N" + std::to_string(k);
        if (!kv::SearchChanNodeTree(*ch.rootNode, name)) {
          n.name = name;
          break;
        }
      }
    });
    benchmark::DoNotOptimize(ch.rootNode->name.data());
  }
}
BENCHMARK(BM_RenameChannel_Search)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);

void BM_RenameChannel(benchmark::State& state) {
  kv::TChanel& ch = LongChannel(int32_t(state.range(0)));
  for (auto _ : state) {
    kv::RenameChanelNodes(ch);
    benchmark::DoNotOptimize(ch.rootNode->name.data());
  }
}
BENCHMARK(BM_RenameChannel)->Arg(400)->Arg(800)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
