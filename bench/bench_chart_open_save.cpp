// A chart of 16,000 figures (rectangles, Bezier ellipses and hexagons, each filled and
// outlined) opened and saved as a program does it, through the OPENCHART and SAVECHART
// statements, beside plain Qt doing the same job with the same figures in a format of its
// own: the save serialises every figure's nodes and styles into one buffer and writes it
// through QSaveFile (write, fsync, rename, as our save does); the open reads the file
// whole with QFile and builds a QPainterPath for every figure. Each save changes one
// figure first, so no write repeats the last.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QPainterPath>
#include <QSaveFile>

#include <cstring>
#include <malloc.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/mainwindow/statements/ChartStatements.h"

namespace {

constexpr int kFigures = 16000;
const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "bench_chart_open_save";
const std::string kName = (kDir / "FIGURES").string();
const QString kQtFile = QString::fromStdString((kDir / "figures.qt").string());

int32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return int32_t((seed >> 8) & 0xFFFFFF);
}

// What the Qt side keeps of a figure: its styles and, per contour, the start point and
// the nodes (kind, two control points, anchor).
struct QtFigure {
  int32_t fill = 0, line = 0;
  std::vector<std::vector<int32_t>> contours;
};

std::vector<QtFigure>& QtFigures() {
  static std::vector<QtFigure> figures;
  return figures;
}

bool SaveQtFile() {
  QByteArray out;
  auto put = [&](int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
  put(int32_t(QtFigures().size()));
  for (const QtFigure& f : QtFigures()) {
    put(f.fill);
    put(f.line);
    put(int32_t(f.contours.size()));
    for (const auto& c : f.contours) {
      put(int32_t(c.size()));
      out.append(reinterpret_cast<const char*>(c.data()), qsizetype(c.size() * 4));
    }
  }
  QSaveFile file(kQtFile);
  file.open(QIODevice::WriteOnly);
  file.write(out);
  return file.commit();
}

void MakeChart() {
  static bool made = false;
  if (made) return;
  made = true;
  std::filesystem::create_directories(kDir);
  kv::InitChartEditState();
  uint32_t seed = 7;
  for (int i = 0; i < kFigures; ++i) {
    const int32_t x = Next(seed) % 1960000, y = Next(seed) % 1085000;
    const int32_t size = 8000 + Next(seed) % 24000;
    kv::IRectObj r;
    kv::InitIRect(r, x, y, x + size, y + size * 2 / 3);
    std::unique_ptr<kv::TPolyObj> f = i % 3 == 0   ? kv::NewRectPoly(r)
                                      : i % 3 == 1 ? kv::NewEllipsePoly(r, false)
                                                   : kv::NewRegularPolygonPoly(r, 6, true);
    const int32_t fill = Next(seed);
    kv::SetSolidFill(*f, fill);
    kv::SetPixelLine(*f, 1, 0xFFFFFF);
    QtFigure q{fill, 0xFFFFFF, {}};
    for (const auto& c : f->contours) {
      std::vector<int32_t> nodes{c->start.x, c->start.y};
      for (const kv::TNodeObj* n = c->first; n; n = n->next)
        nodes.insert(nodes.end(), {kv::IsLineNode(*n) ? 0 : 1, n->c1.x, n->c1.y, n->c2.x, n->c2.y, n->anchor.x,
                                   n->anchor.y});
      q.contours.push_back(std::move(nodes));
    }
    QtFigures().push_back(std::move(q));
    kv::ObjSetAddPoly(*kv::ChartEdit.mainSet, f);
  }
  SaveQtFile();  // the open reads it whether or not the save ran
}

void BM_SaveChart_Statement(benchmark::State& state) {
  MakeChart();
  int32_t step = 100;
  for (auto _ : state) {
    step = -step;
    kv::MoveChartObject(kv::ChartEdit.mainSet->at(1), step, 0);
    kv::ExecChartStatement("SAVECHART", kName, 0, 0, 0, 0);
  }
  state.counters["bytes"] = double(std::filesystem::file_size(kName + ".KvC"));
}
BENCHMARK(BM_SaveChart_Statement)->Unit(benchmark::kMillisecond);

void BM_SaveChart_QtSaveFile(benchmark::State& state) {
  MakeChart();
  int32_t step = 100;
  for (auto _ : state) {
    step = -step;
    QtFigures()[0].contours[0][0] += step;
    benchmark::DoNotOptimize(SaveQtFile());
  }
  state.counters["bytes"] = double(QFile(kQtFile).size());
}
BENCHMARK(BM_SaveChart_QtSaveFile)->Unit(benchmark::kMillisecond);

void BM_OpenChart_Statement(benchmark::State& state) {
  MakeChart();
  kv::ExecChartStatement("SAVECHART", kName, 0, 0, 0, 0);
  for (auto _ : state) {
    kv::ExecChartStatement("OPENCHART", kName, 0, 0, 0, 0);
    benchmark::DoNotOptimize(kv::ChartEdit.mainSet->count);
  }
  if (kv::ChartEdit.mainSet->count != kFigures) state.SkipWithError("the chart did not open whole");
}
BENCHMARK(BM_OpenChart_Statement)->Unit(benchmark::kMillisecond);

void BM_OpenChart_QtPaths(benchmark::State& state) {
  MakeChart();
  for (auto _ : state) {
    QFile file(kQtFile);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    auto get = [&]() {
      int32_t v = 0;
      if (end - p >= 4) std::memcpy(&v, p, 4);
      p += 4;
      return v;
    };
    std::vector<QPainterPath> paths;
    std::vector<std::pair<int32_t, int32_t>> styles;
    const int32_t count = get();
    paths.reserve(size_t(count));
    for (int32_t i = 0; i < count && p < end; ++i) {
      const int32_t fill = get(), line = get();
      styles.emplace_back(fill, line);
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      for (int32_t c = get(); c > 0 && p < end; --c) {
        const int32_t n = get();
        const char* stop = p + int64_t(n) * 4;
        path.moveTo(get(), get());
        while (p < stop && p < end) {
          const int32_t kind = get();
          const int32_t c1x = get(), c1y = get(), c2x = get(), c2y = get(), x = get(), y = get();
          if (kind == 0)
            path.lineTo(x, y);
          else
            path.cubicTo(c1x, c1y, c2x, c2y, x, y);
        }
      }
      paths.push_back(std::move(path));
    }
    benchmark::DoNotOptimize(paths.data());
    if (int32_t(paths.size()) != kFigures) state.SkipWithError("the Qt file did not read whole");
  }
}
BENCHMARK(BM_OpenChart_QtPaths)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides free and take megabytes at every step. With the heap's default thresholds
  // whichever side runs on top of the other's freed memory gives it back to the system
  // and faults it in again at the next step (the Qt open swung from 3 to 60 ms with what
  // ran before it), so the heap keeps its memory and neither pays for the other.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);
  return 0;
}
