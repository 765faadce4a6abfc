// The chart file: a 50 MB chart (figures of Bezier contours, channels and vector texts)
// saved and loaded through the chart file road, next to a plain write and read of the
// same bytes (one fwrite into a file and one fread out of it). Vector text: one line of
// 1,000 glyphs laid out at 16 pixels (each glyph placed through its guides and
// descriptors), next to QPainter's drawText of the same text into a QImage.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace {

// Measures saving and loading a generated chart against raw stdio transfers of the same length,
// and vector text layout against QPainter. Everything hangs on MakeChart, which the first
// benchmark to run calls to write the font, fill the global main set and save the chart; later
// calls only return the cached file size. That size sets the length of the plain buffers and the
// reported throughput. The files share one temporary folder, which main removes after the last
// benchmark.
const std::string kDir = (std::filesystem::temp_directory_path() / "bench_chart_file").string();
const std::string kChart = kDir + "/big.KVC";
const std::string kPlain = kDir + "/plain.bin";
const std::string kFont = kDir + "/Glyphs.KvV";

// A font of the 26 capitals, each an ellipse of Bezier curves in its own box, fitted to a
// grid of three guides per axis.
void WriteFont() {
  kv::TVFontObj font;
  kv::InitVFont(font);
  for (int g : {100000, 300000}) kv::AddGNodeChild(font.fontGrid->x.root, g, 0, 1);
  for (int g : {-400000, -200000}) kv::AddGNodeChild(font.fontGrid->y.root, 0, g, 1);
  for (int c = 'A'; c <= 'Z'; ++c) {
    kv::NewVFontGlyph(font, c);
    kv::IRectObj r;
    // The width varies with the character code: 'A' (65 % 5 = 0) is 250000 wide, 'B' 270000 and
    // 'E' 330000, so neighbouring glyphs differ.
    kv::InitIRect(r, 0, -400000, 250000 + (c % 5) * 20000, 0);
    auto e = kv::NewEllipsePoly(r, false);
    kv::CopyPoly(*font.outline[size_t(c)], *e);
  }
  kv::ViewZoom = 1;
  kv::SaveVFontFile(font, kFont, 0, 'A');
}

// The text refers to the font by its path, so WriteFont has to have run before the text is used.
std::unique_ptr<kv::TRunTextObj> NewText(const std::string& line) {
  auto t = std::make_unique<kv::TRunTextObj>();
  kv::InitRunText(*t, line, kFont, "");
  kv::SetDefaultRunTextOptions(t->block.options);
  kv::SetRunTextHeight(*t, 16);
  return t;
}

// Fills the main set with about 50 MB of objects and saves it once.
int64_t MakeChart() {
  // Doubles as the "already built" flag: once it holds the file size, the set is not filled a
  // second time.
  static int64_t bytes = 0;
  if (bytes) return bytes;
  std::filesystem::create_directories(kDir);
  WriteFont();
  kv::InitChartEditState();
  kv::ObjSetType& set = *kv::ChartEdit.mainSet;
  // The set's count ends the loop, not i. Of every 50 objects one is a text, one a channel and 48
  // are ellipses.
  for (int32_t i = 0; set.count < kv::kMaxObjSetCapacity; ++i) {
    std::unique_ptr<kv::KvChartObject> o;
    if (i % 50 == 0) {
      o = std::make_unique<kv::KvChartObject>();
      o->attr.kind = kv::kKindRunText;
      o->runText = NewText("CHART " + std::to_string(i));
      kv::TrimRunTextFont(*o->runText);
    } else if (i % 50 == 1) {
      o = std::make_unique<kv::KvChartObject>();
      o->attr.kind = kv::kKindChanel;
      o->chanel = std::make_unique<kv::TChanel>();
      kv::InitChanel(*o->chanel, {i, 0}, 8);
      // The root must exist before the loop below, which dereferences it to attach the 20
      // children.
      o->chanel->rootNode = std::make_unique<kv::TChanNode>();
      kv::InitChanNode(*o->chanel->rootNode, {i + 100, 50}, 6);
      for (int k = 0; k < 20; ++k) {
        auto c = std::make_unique<kv::TChanNode>();
        kv::InitChanNode(*c, {i + 200, k * 10}, 3);
        kv::InsertChanNodeChild(*o->chanel->rootNode, 1, c);
      }
      kv::RenameChanelNodes(*o->chanel);
    } else {
      kv::IRectObj r;
      kv::InitIRect(r, i * 10, 0, i * 10 + 400, 300);
      o = std::make_unique<kv::KvChartObject>();
      o->attr.kind = kv::kKindPoly;
      o->poly = kv::NewEllipsePoly(r, false);
      // Raising the node count to 120 gives the ellipses their bulk; the bounds are refreshed once
      // the nodes have changed.
      kv::SplitContourToCount(o->poly->contour(1), 120);
      kv::UpdatePolyBounds(*o->poly);
    }
    kv::ObjSetAddObject(set, o);
  }
  // This save is needed even when only the load is run, since it produces the file that is read
  // and measured.
  kv::SaveChartFile(kChart, 1);
  bytes = int64_t(std::filesystem::file_size(kChart));
  return bytes;
}

void BM_ChartSave(benchmark::State& state) {
  const int64_t bytes = MakeChart();
  for (auto _ : state) benchmark::DoNotOptimize(kv::SaveChartFile(kChart, 1));
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_ChartLoad(benchmark::State& state) {
  const int64_t bytes = MakeChart();
  // A local set, kept across iterations, so each read after the first gets the set the previous
  // one filled.
  kv::ObjSetType set;
  std::string scope;
  for (auto _ : state) benchmark::DoNotOptimize(kv::ReadChartFile(set, kChart, kv::kChartFileCapacity, scope, false));
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["objects"] = set.count;
}

void BM_PlainWrite(benchmark::State& state) {
  const int64_t bytes = MakeChart();
  const std::string data(size_t(bytes), 'x');
  for (auto _ : state) {
    std::FILE* f = std::fopen(kPlain.c_str(), "wb");
    std::fwrite(data.data(), 1, data.size(), f);
    // Closing is timed too, because it flushes what stdio still buffers; nothing forces the data
    // to disk.
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_PlainRead(benchmark::State& state) {
  const int64_t bytes = MakeChart();
  {
    // Writes its own input, so this benchmark also works when BM_PlainWrite is filtered out.
    std::FILE* f = std::fopen(kPlain.c_str(), "wb");
    const std::string data(size_t(bytes), 'x');
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  std::string data(size_t(bytes), '\0');
  for (auto _ : state) {
    std::FILE* f = std::fopen(kPlain.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(data.data(), 1, data.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

std::string Letters() {
  std::string s;
  // The alphabet repeats: index 25 is 'Z', 26 is 'A' again, and the last, 999, is 'L' (999 % 26 =
  // 11).
  for (int i = 0; i < 1000; ++i) s += char('A' + i % 26);
  return s;
}

void BM_VectorTextLayout(benchmark::State& state) {
  // Called for the font file it leaves behind; the returned size is not needed.
  MakeChart();
  kv::ViewZoom = 1;
  kv::TRunTextObj t;
  kv::InitRunText(t, Letters(), kFont, "");
  kv::SetDefaultRunTextOptions(t.block.options);
  kv::SetRunTextHeight(t, 16);
  for (auto _ : state) {
    kv::LayoutRunText(t, 2);
    benchmark::DoNotOptimize(t.outline.count());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_QPainterDrawText(benchmark::State& state) {
  // The width allows 16 pixels for each of the 1,000 letters.
  QImage image(16000, 32, QImage::Format_RGB32);
  QFont font("DejaVu Sans");
  font.setPixelSize(16);
  const QString text = QString::fromLatin1(Letters());
  for (auto _ : state) {
    // Built inside the loop, so its setup and teardown count, and it is destroyed before the next
    // painter opens on the same image.
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(0, 20, text);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

}  // namespace

BENCHMARK(BM_ChartSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChartLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorTextLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QPainterDrawText)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  // Must come before the application object, which picks its platform plugin on construction;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(kDir);
  return 0;
}
