// A 300-frame 640x480 movie of true-colour frames, written by TAviWriter and by ffmpeg
// muxing the same raw frames into an uncompressed AVI. Both write into the same folder and
// sync the movie once at the end (TAviWriter replaces its target that way); the frames
// change between repetitions.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/KvAviObject.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kFrames = 300;

struct Movie {
  std::string dir;
  std::vector<std::unique_ptr<kv::BMFast>> frames;
  Movie() {
    char name[] = "/tmp/bench_avi_XXXXXX";
    dir = mkdtemp(name);
    for (int k = 0; k < kFrames; ++k) {
      auto b = std::make_unique<kv::BMFast>();
      kv::InitBMFast(*b, kW, kH, 3);
      for (int32_t i = 0; i < b->dataSize; ++i) b->pixels[i] = static_cast<uint8_t>(i * 7 + k * 13);
      frames.push_back(std::move(b));
    }
  }
  ~Movie() { std::filesystem::remove_all(dir); }
  void Touch(int round) {
    for (auto& f : frames) f->pixels[0] = static_cast<uint8_t>(round);
  }
  // The same frames as ffmpeg reads them: rows from the top, blue first.
  void WriteRaw(const std::string& file) const {
    std::ofstream out(file, std::ios::binary);
    const size_t row = static_cast<size_t>(kW) * 3;
    for (const auto& f : frames)
      for (int32_t y = kH - 1; y >= 0; --y) out.write(reinterpret_cast<const char*>(f->pixels) + row * y, row);
  }
};

Movie& TheMovie() {
  static Movie m;
  return m;
}

int64_t SizeOf(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

void BM_AviWrite_Kv(benchmark::State& state) {
  Movie& m = TheMovie();
  kv::AviPixelFormat = kv::pf24bit;
  const std::string file = m.dir + "/kv.avi";
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.Touch(++round);
    state.ResumeTiming();
    kv::TAviWriter w;
    for (const auto& f : m.frames) w.Bitmaps.push_back(f.get());
    w.Width = kW;
    w.Height = kH;
    w.FrameTime = 100;
    w.FileName = file;
    if (!w.WriteAviFile()) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(SizeOf(file));
}

void BM_AviWrite_ffmpeg(benchmark::State& state) {
  Movie& m = TheMovie();
  const std::string raw = m.dir + "/frames.bgr", file = m.dir + "/ffmpeg.avi";
  const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s 640x480 -framerate 10 -i " + raw +
                              " -c:v rawvideo -f avi " + file + " && sync " + file;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m.Touch(++round);
    m.WriteRaw(raw);
    state.ResumeTiming();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
  }
  state.counters["bytes"] = static_cast<double>(SizeOf(file));
}

}  // namespace

BENCHMARK(BM_AviWrite_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AviWrite_ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
