// The pixel editor's tools on a 4096 x 4096 frame, driven through the editor's mouse road
// (press, moves, release: each press copies the picture for the drag, and that copy is
// the undo copy once the stroke ends), next to Qt doing the same on a QImage of the same
// size (32-bit, no antialiasing) in the same run. The flood fill's and the rubber band's
// Qt rows take an undo copy of the image at the press, as an editor must, into the image
// kept for it (the editor too copies into the block of the copy it drops); the flood
// fill's reference is a scanline flood fill over the QImage's rows, the rubber band's
// puts back only the rectangle the last step drew, from the press copy. Colours change
// on every iteration so that no fill repeats the last. The flood fill rows run six fills
// each: the first meets memory not yet touched (the editor's new picture and both sides'
// undo copies), as a person's first fill does, the rest what each later fill costs.
//
// The whole flood fill a person waits for, in the editor's window (offscreen): a click
// on the picture at the window's zoom (8 for a new picture, and 1), the fill with its
// undo copy and the repaint of what the window shows; then the undo button and its
// repaint. Beside it a QWidget showing a QImage at the same zoom and size does the same:
// its undo copy, the scanline fill and the repaint, then the copy back and the repaint.
//
// New from GIF of one 4000 x 4000 and one 10000 x 10000 frame (one colour, our own
// writer), each run in a process of its own so that its peak memory is its own: the
// editor's window, the file chosen and the picture shown, beside ImageMagick's convert
// decoding and coalescing the same file (a memory policy of its own lets it, as its
// default one refuses 10000 x 10000). Rows give the process's time and its peak
// resident memory. The same files taken as a chart's picture plate (the road of the
// plate tool, the picture button and a program's NEWPLATE), each in a process of its
// own, give their peak beside the picture's own size (four bytes a pixel); the plate
// keeps the picture and the copy its file form holds beside it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kv/chart/objects/Plate.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/GIFImage.h"

extern char** environ;

namespace {

constexpr int kSide = 4096;

QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

int32_t NextColor(int32_t& seed) {
  seed = static_cast<int32_t>((static_cast<uint32_t>(seed) * 1103515245u + 12345u) & 0x7FFFFFFF);
  return seed & 0xFFFFFF;
}

// A new picture's memory is mapped by its first drawing, a QImage's by its fill when it
// is made: both sides start from a picture already drawn on, so that a row's first
// iteration does not pay the mapping on one side only.
void DrawnOn() {
  kv::BMFast& b = *kv::PixEd.pic.picture;
  kv::DrawBMFastRect(b, 0, 0, b.width - 1, b.height - 1, 0x000000, true);
}

// The editor on a blank 4k frame at zoom 1, so screen points are picture points.
struct Editor {
  Editor() {
    kv::InitPixelEditor("", false);
    kv::ReplacePixelPicture(kSide, kSide, 4, "bench");
    DrawnOn();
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
BENCHMARK(BM_FloodFill_PixelEditor)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

// The undo copy, into the image kept for it.
void CopyInto(QImage& undo, const QImage& image) {
  if (undo.size() != image.size() || undo.format() != image.format()) undo = QImage(image.size(), image.format());
  std::memcpy(undo.bits(), image.constBits(), static_cast<size_t>(image.sizeInBytes()));
}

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
    CopyInto(undo, img);
    QtFloodFill(img, 100, 100, c.rgb());
    benchmark::DoNotOptimize(img.bits());
    benchmark::DoNotOptimize(undo.bits());
  }
}
BENCHMARK(BM_FloodFill_QtScanline)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    CopyInto(undo, img);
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

// ---- The whole flood fill in the window ----

constexpr QPoint kClick{100, 100};

void Send(QWidget* w, QEvent::Type type) {
  QMouseEvent e(type, QPointF(kClick), w->mapToGlobal(QPointF(kClick)), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The editor's window on a new side x side picture at `zoom`, shown offscreen; with side
// 0 the editor as it opens.
struct EditorWindow {
  explicit EditorWindow(int32_t zoom, int32_t side = kSide) {
    kv::ErrorWindowHook = [](const kv::ErrorWindowContent&) {};
    form = std::make_unique<kv::TPEditForm>();
    kv::PixEd.view.viewWidth = form->pbox->width();
    kv::PixEd.view.viewHeight = form->pbox->height();
    kv::InitPixelEditor("", false);
    form->show();
    QApplication::processEvents();
    if (side > 0) {
      kv::ReplacePixelPicture(side, side, 4, "bench");
      DrawnOn();
    }
    kv::SetPixelZoom(zoom);
    kv::SelectPixelTool(kv::kPixelFlood);
    QApplication::processEvents();
  }
  ~EditorWindow() {
    form->hide();
    kv::DonePixelEditor();
    form.reset();
  }
  // The click and everything it shows.
  void Fill(int32_t color) {
    kv::PixelLeftColor = color;
    Send(form->pbox, QEvent::MouseButtonPress);
    Send(form->pbox, QEvent::MouseButtonRelease);
    QApplication::processEvents();
  }
  void Undo() {
    form->SBUndo->click();
    QApplication::processEvents();
  }
  std::unique_ptr<kv::TPEditForm> form;
};

// A plain Qt editor's view: the image's visible part drawn at the zoom.
class QtPictureView : public QWidget {
 public:
  QtPictureView(QImage& image, int zoom, QSize size) : image_(image), zoom_(zoom) { resize(size); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRect source(0, 0, (width() + zoom_ - 1) / zoom_, (height() + zoom_ - 1) / zoom_);
    p.drawImage(QRect(0, 0, source.width() * zoom_, source.height() * zoom_), image_, source);
  }

 private:
  QImage& image_;
  int zoom_;
};

struct QtEditor {
  QtEditor(int zoom, QSize view) : image(kSide, kSide, QImage::Format_RGB32), widget(image, zoom, view), zoom_(zoom) {
    image.fill(Qt::black);
    widget.show();
    QApplication::processEvents();
  }
  void Fill(int32_t color) {
    CopyInto(undo, image);
    QtFloodFill(image, kClick.x() / zoom_, kClick.y() / zoom_, ToQColor(color).rgb());
    widget.update();
    QApplication::processEvents();
  }
  void Undo() {
    std::memcpy(image.bits(), undo.constBits(), static_cast<size_t>(image.sizeInBytes()));
    widget.update();
    QApplication::processEvents();
  }
  QImage image;
  QImage undo;
  QtPictureView widget;
  int zoom_;
};

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_FloodFillAction_PixelEditor(benchmark::State& state) {
  EditorWindow e(static_cast<int32_t>(state.range(0)));
  int32_t seed = 1;
  for (auto _ : state) e.Fill(NextColor(seed));
}
BENCHMARK(BM_FloodFillAction_PixelEditor)->Arg(8)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloodFillAction_Qt(benchmark::State& state) {
  EditorWindow sizes(8);
  const QSize view = sizes.form->pbox->size();
  QtEditor e(static_cast<int>(state.range(0)), view);
  int32_t seed = 1;
  for (auto _ : state) e.Fill(NextColor(seed));
}
BENCHMARK(BM_FloodFillAction_Qt)->Arg(8)->Arg(1)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UndoAction_PixelEditor(benchmark::State& state) {
  EditorWindow e(static_cast<int32_t>(state.range(0)));
  int32_t seed = 1;
  for (auto _ : state) {
    e.Fill(NextColor(seed));
    const auto from = std::chrono::steady_clock::now();
    e.Undo();
    state.SetIterationTime(Seconds(from));
  }
}
BENCHMARK(BM_UndoAction_PixelEditor)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UndoAction_Qt(benchmark::State& state) {
  EditorWindow sizes(8);
  const QSize view = sizes.form->pbox->size();
  QtEditor e(static_cast<int>(state.range(0)), view);
  int32_t seed = 1;
  for (auto _ : state) {
    e.Fill(NextColor(seed));
    const auto from = std::chrono::steady_clock::now();
    e.Undo();
    state.SetIterationTime(Seconds(from));
  }
}
BENCHMARK(BM_UndoAction_Qt)->Arg(8)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- New from GIF, each run a process of its own ----

std::string GifFolder() {
  static const std::string folder = [] {
    std::string f = (std::filesystem::temp_directory_path() / ("kv-bench-gif-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(f);
    // ImageMagick's own memory policy would refuse 10000 x 10000 before decoding it.
    std::ofstream(f + "/policy.xml") << "<policymap>\n"
                                        "  <policy domain=\"resource\" name=\"memory\" value=\"4GiB\"/>\n"
                                        "  <policy domain=\"resource\" name=\"map\" value=\"8GiB\"/>\n"
                                        "  <policy domain=\"resource\" name=\"disk\" value=\"16GiB\"/>\n"
                                        "  <policy domain=\"resource\" name=\"area\" value=\"4GP\"/>\n"
                                        "</policymap>\n";
    return f;
  }();
  return folder;
}

// One frame of one colour, side x side.
std::string BigGif(int side) {
  const std::string file = GifFolder() + "/BIG" + std::to_string(side) + ".GIF";
  if (std::filesystem::exists(file)) return file;
  kv::TGIFImage image;
  image.Header().ColorMap().Add(kv::MakeTColor(0x20, 0x60, 0xC0));
  image.Header().ColorMap().Add(0xFFFFFF);
  auto frame = std::make_unique<kv::TGIFSubImage>(&image);
  frame->PlaceFrame(0, 0, side, side);
  frame->Data().assign(size_t(side) * side, 0);
  image.Images().Add(std::move(frame));
  image.SaveToFile(file);
  return file;
}

struct ChildRun {
  double seconds = 0;
  long peakKb = 0;
  bool ok = false;
};

ChildRun RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string policy = "MAGICK_CONFIGURE_PATH=" + GifFolder();
  std::vector<char*> envp;
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(const_cast<char*>(policy.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto from = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      run.peakKb = usage.ru_maxrss;
    }
  }
  run.seconds = Seconds(from);
  posix_spawn_file_actions_destroy(&quiet);
  return run;
}

void ReportChild(benchmark::State& state, const std::vector<std::string>& args) {
  long peak = 0;
  for (auto _ : state) {
    const ChildRun run = RunChild(args);
    if (!run.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(run.seconds);
    peak = std::max(peak, run.peakKb);
  }
  state.counters["peak_MB"] = double(peak) / 1024;
}

void BM_NewFromGif_PixelEditor(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  ReportChild(state, {"/proc/self/exe", "--new-from-gif", BigGif(side), std::to_string(side)});
}
BENCHMARK(BM_NewFromGif_PixelEditor)->Arg(4000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_NewFromGif_ImageMagick(benchmark::State& state) {
  ReportChild(state, {"convert", BigGif(static_cast<int>(state.range(0))), "-coalesce", "null:"});
}
BENCHMARK(BM_NewFromGif_ImageMagick)->Arg(4000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_PlateFromGif(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  ReportChild(state, {"/proc/self/exe", "--plate-from-gif", BigGif(side), std::to_string(side)});
  state.counters["picture_MB"] = double(side) * side * 4 / (1 << 20);
}
BENCHMARK(BM_PlateFromGif)->Arg(4000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseManualTime();

// The child's side of a plate: the picture file loaded as the plate's picture.
int PlateFromGif(const std::string& file, int side) {
  kv::TPlateType plate;
  const bool loaded = kv::LoadPlatePicture(plate, 0, 0, file) && plate.picture.picture &&
                      plate.picture.picture->width == side && plate.picture.picture->height == side;
  if (!loaded) std::fprintf(stderr, "the plate did not take %s: %s\n", file.c_str(), kv::CurrentError.text.c_str());
  return loaded ? 0 : 1;
}

// The child's side: the editor's window takes the file through New from GIF and shows it.
// Only a picture of the file's size counts as done.
int NewFromGifInWindow(const std::string& file, int side) {
  // The editor's command words, as the program loads them when it starts.
  kv::LoadCommandWords();
  EditorWindow e(8, 0);
  kv::ErrorWindowHook = [](const kv::ErrorWindowContent& c) {
    std::fprintf(stderr, "%s %s\n", c.label1.c_str(), c.label2.c_str());
    for (const std::string& line : c.memoLines) std::fprintf(stderr, "%s\n", line.c_str());
  };
  kv::PixelEditorWindow.message = [](std::string_view text) { std::fprintf(stderr, "%.*s\n", int(text.size()), text.data()); };
  kv::PixelEditorWindow.fileDialog = [file](std::string_view, std::string_view, bool) { return file; };
  kv::ExecPixelEditorWord("NEWBYGIF");
  QApplication::processEvents();
  const bool loaded = kv::PixEd.coll && kv::PixEd.coll->width == side && kv::PixEd.pic.picture->height == side;
  if (!loaded) std::fprintf(stderr, "New from GIF did not load %s\n", file.c_str());
  return loaded ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc == 4 && std::string(argv[1]) == "--new-from-gif") return NewFromGifInWindow(argv[2], std::atoi(argv[3]));
  if (argc == 4 && std::string(argv[1]) == "--plate-from-gif") return PlateFromGif(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(GifFolder());
  return 0;
}
