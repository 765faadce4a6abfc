// The pixel editor's tools on a 4096 x 4096 frame, driven through the editor's mouse road
// (press, moves, release: each press copies the picture for the drag, and that copy is
// the undo copy once the stroke ends), next to Qt doing the same on a QImage of the same
// size (32-bit, no antialiasing) in the same run. The flood fill's and the rubber band's
// Qt rows take an undo copy of the image at the press, as an editor must; the flood
// fill's reference is a scanline flood fill over the QImage's rows, the rubber band's
// puts back only the rectangle the last step drew, from the press copy. Colours change
// on every iteration so that no fill repeats the last.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/graphics/BMFast.h"

namespace {

constexpr int kSide = 4096;

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t NextColor(int32_t& seed) {
  seed = static_cast<int32_t>((static_cast<uint32_t>(seed) * 1103515245u + 12345u) & 0x7FFFFFFF);
  return seed & 0xFFFFFF;
}

// The editor on a blank 4k frame at zoom 1, so screen points are picture points.
struct Editor {
  Editor() {
    kv::InitPixelEditor("", false);
    kv::ReplacePixelPicture(kSide, kSide, 4, "bench");
    kv::PixEd.pic.zoom = 1;
  }
  ~Editor() { kv::DonePixelEditor(); }
};

void Drag(int32_t tool, int x1, int y1, int x2, int y2, int steps) {
  kv::SelectPixelTool(tool);
  kv::PixelMouseDown(x1, y1, 1);
  for (int i = 1; i <= steps; ++i) kv::PixelMouseMove(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
  kv::PixelMouseUp(x2, y2);
}

void BM_FloodFill_PixelEditor(benchmark::State& state) {
  Editor e;
  int32_t seed = 1;
  for (auto _ : state) {
    kv::PixelLeftColor = NextColor(seed);
    Drag(kv::kPixelFlood, 100, 100, 100, 100, 0);
    benchmark::DoNotOptimize(kv::PixEd.pic.picture->pixels);
  }
}
BENCHMARK(BM_FloodFill_PixelEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 4-connected region of the seed's colour, span by span: a span is filled whole, and
// each run of the region in the rows above and below is pushed once as a new seed.
void QtFloodFill(QImage& img, int x0, int y0, QRgb fill) {
  const int w = img.width(), h = img.height();
  uchar* bits = img.bits();
  const qsizetype stride = img.bytesPerLine();
  auto row = [&](int y) { return reinterpret_cast<QRgb*>(bits + y * stride); };
  const QRgb target = row(y0)[x0];
  if (target == fill) return;
  std::vector<QPoint> seeds{QPoint(x0, y0)};
  while (!seeds.empty()) {
    const QPoint s = seeds.back();
    seeds.pop_back();
    QRgb* line = row(s.y());
    if (line[s.x()] != target) continue;
    int l = s.x(), r = s.x();
    while (l > 0 && line[l - 1] == target) --l;
    while (r < w - 1 && line[r + 1] == target) ++r;
    std::fill(line + l, line + r + 1, fill);
    for (const int ny : {s.y() - 1, s.y() + 1}) {
      if (ny < 0 || ny >= h) continue;
      const QRgb* next = row(ny);
      for (int i = l; i <= r; ++i)
        if (next[i] == target && (i == l || next[i - 1] != target)) seeds.push_back(QPoint(i, ny));
    }
  }
}

void BM_FloodFill_QtScanline(benchmark::State& state) {
  QImage img(kSide, kSide, QImage::Format_RGB32);
  img.fill(Qt::black);
  QImage undo;
  int32_t seed = 1;
  for (auto _ : state) {
    const QColor c = ToQColor(NextColor(seed));
    undo = QImage();
    undo = img.copy();
    QtFloodFill(img, 100, 100, c.rgb());
    benchmark::DoNotOptimize(img.bits());
    benchmark::DoNotOptimize(undo.bits());
  }
}
BENCHMARK(BM_FloodFill_QtScanline)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stroke of each drawing tool, dragged over 8 steps across most of the frame.
void BM_Tools_PixelEditor(benchmark::State& state) {
  Editor e;
  int32_t seed = 1;
  for (auto _ : state) {
    kv::PixelLeftColor = NextColor(seed);
    kv::PixelRightColor = NextColor(seed);
    Drag(kv::kPixelPen, 10, 10, 4000, 3000, 8);
    Drag(kv::kPixelLine, 10, 4000, 4000, 20, 8);
    Drag(kv::kPixelFilledRect, 200, 200, 3800, 3800, 8);
    Drag(kv::kPixelFilledEllipse, 300, 300, 3900, 3700, 8);
    benchmark::DoNotOptimize(kv::PixEd.pic.picture->pixels);
  }
}
BENCHMARK(BM_Tools_PixelEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same final shapes, each drawn once as QPainter would end a drag.
void BM_Tools_QPainter(benchmark::State& state) {
  QImage img(kSide, kSide, QImage::Format_RGB32);
  img.fill(Qt::black);
  int32_t seed = 1;
  for (auto _ : state) {
    const QColor left = ToQColor(NextColor(seed)), right = ToQColor(NextColor(seed));
    QPainter p(&img);
    p.setPen(left);
    p.drawLine(10, 10, 4000, 3000);
    p.drawLine(10, 4000, 4000, 20);
    p.setBrush(right);
    p.drawRect(QRect(QPoint(200, 200), QPoint(3800, 3800)));
    p.drawEllipse(QRect(QPoint(300, 300), QPoint(3900, 3700)));
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_Tools_QPainter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rubber-band part alone: a filled rectangle dragged over 8 steps. The editor puts
// back what the last step drew before it draws the next; Qt copies the image at the press
// (the undo copy) and, at each step, puts back the last step's rectangle from that copy
// and draws the new one.
void BM_RectDrag_PixelEditor(benchmark::State& state) {
  Editor e;
  int32_t seed = 1;
  for (auto _ : state) {
    kv::PixelRightColor = NextColor(seed);
    Drag(kv::kPixelFilledRect, 100, 100, 4000, 4000, 8);
    benchmark::DoNotOptimize(kv::PixEd.pic.picture->pixels);
  }
}
BENCHMARK(BM_RectDrag_PixelEditor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RectDrag_QtRubberBand(benchmark::State& state) {
  QImage img(kSide, kSide, QImage::Format_RGB32);
  img.fill(Qt::black);
  QImage undo;
  int32_t seed = 1;
  for (auto _ : state) {
    const QColor c = ToQColor(NextColor(seed));
    undo = QImage();
    undo = img.copy();
    QRect last;
    for (int i = 1; i <= 8; ++i) {
      const QRect r(QPoint(100, 100), QPoint(100 + 3900 * i / 8, 100 + 3900 * i / 8));
      QPainter p(&img);
      if (!last.isNull()) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(last, undo, last);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
      }
      p.setPen(Qt::white);
      p.setBrush(c);
      p.drawRect(r);
      last = r.adjusted(0, 0, 1, 1);
    }
    benchmark::DoNotOptimize(img.bits());
    benchmark::DoNotOptimize(undo.bits());
  }
}
BENCHMARK(BM_RectDrag_QtRubberBand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
