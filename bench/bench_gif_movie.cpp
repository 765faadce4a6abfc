// A picture collection of 200 true-colour 640 x 480 frames exported as an animated GIF
// (the movie window's export), beside giflib writing the same file as its expert would.
// Both sides do the whole export: each frame is read from the collection, reduced to the
// web-safe palette by nearest colour (the program's default reduction), given a local
// colour table and a frame delay, LZW-coded and written; the file is written beside its
// target, synced and renamed over it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/foundation/HardStack.h"
#include "kv/graphics/MovieExport.h"
#include "kv/graphics/PixColl.h"

namespace {

constexpr int32_t kW = 640, kH = 480, kFrames = 200;
constexpr int32_t kFrameTime = 40;  // ms

// A soft gradient sky, a sun that moves across it and a striped ground: true colour,
// so the reduction has work on every pixel.
void PaintFrame(uint8_t* p, int k) {
  const double sx = 60 + k * 2.6, sy = 120 + 40 * std::sin(k / 15.0);
  for (int32_t y = 0; y < kH; ++y) {
    // Collection frames are stored bottom row first, blue, green, red.
    uint8_t* row = p + static_cast<size_t>(kH - 1 - y) * kW * 3;
    for (int32_t x = 0; x < kW; ++x, row += 3) {
      int r, g, b;
      if (y > 340) {
        const bool stripe = ((x + k * 3) / 24 + (y - 340) / 16) % 2 == 0;
        r = stripe ? 60 + y / 8 : 40;
        g = stripe ? 140 + (x % 64) : 110 + y / 10;
        b = 30 + (x * 7 + y) % 50;
      } else {
        r = 80 + y / 3;
        g = 120 + y / 4;
        b = 230 - y / 6;
        const double dx = x - sx, dy = y - sy, d2 = dx * dx + dy * dy;
        if (d2 < 45 * 45) {
          const int glow = static_cast<int>(255 - std::sqrt(d2) * 2);
          r = 255;
          g = std::min(255, 180 + glow / 4);
          b = std::max(0, glow - 160);
        }
      }
      row[0] = static_cast<uint8_t>(b);
      row[1] = static_cast<uint8_t>(g);
      row[2] = static_cast<uint8_t>(r);
    }
  }
}

struct Movie {
  std::string dir;
  kv::PixCollObj coll;
  Movie() {
    char name[] = "/tmp/bench_gif_movie_XXXXXX";
    dir = mkdtemp(name);
    kv::InitPicCollection(coll, kW, kH, 3);
    std::vector<uint8_t> frame(static_cast<size_t>(kW) * kH * 3);
    for (int k = 0; k < kFrames; ++k) {
      PaintFrame(frame.data(), k);
      kv::PushHardStack(*coll.frames, frame.data());
    }
    coll.frameCount = coll.frames->count;
  }
  ~Movie() {
    kv::DonePicCollection(coll);
    std::filesystem::remove_all(dir);
  }
};

Movie& TheMovie() {
  static Movie m;
  return m;
}

void BM_GifMovieExport_Kv(benchmark::State& state) {
  Movie& m = TheMovie();
  const std::string file = m.dir + "/kv.gif";
  for (auto _ : state) kv::ExportMovieGif(m.coll, file, kFrameTime);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

int Write(GifFileType* gif, const GifByteType* buf, int n) {
  const int fd = *static_cast<int*>(gif->UserData);
  for (int done = 0; done < n;) {
    const ssize_t k = ::write(fd, buf + done, static_cast<size_t>(n - done));
    if (k <= 0) return done;
    done += static_cast<int>(k);
  }
  return n;
}

void BM_GifMovieExport_giflib(benchmark::State& state) {
  Movie& m = TheMovie();
  const std::string file = m.dir + "/giflib.gif", part = file + ".part";
  // The web-safe cube: index = 36 r + 6 g + b, each level the nearest of 0, 51 ... 255
  // by the same rounding as the program's lookup.
  GifColorType cube[256] = {};
  for (int i = 0; i < 216; ++i)
    cube[i] = GifColorType{static_cast<GifByteType>(51 * (i / 36)), static_cast<GifByteType>(51 * (i / 6 % 6)),
                           static_cast<GifByteType>(51 * (i % 6))};
  uint8_t levelR[256], levelG[256], levelB[256];
  for (int c = 0; c < 256; ++c) {
    levelR[c] = static_cast<uint8_t>(36 * ((c + 3) / 51));
    levelG[c] = static_cast<uint8_t>(6 * ((c + 3) / 51));
    levelB[c] = static_cast<uint8_t>((c + 3) / 51);
  }
  std::vector<GifByteType> line(kW);
  for (auto _ : state) {
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int error = 0;
    GifFileType* gif = EGifOpen(&fd, Write, &error);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, kW, kH, 8, 0, nullptr);
    ColorMapObject* map = GifMakeMapObject(256, cube);
    const int delay = (kFrameTime + 5) / 10;
    for (int32_t k = 0; k < kFrames; ++k) {
      const uint8_t* frame = kv::GetHardStackItemPtr(*m.coll.frames, k);
      const GifByteType control[] = {0, static_cast<GifByteType>(delay), static_cast<GifByteType>(delay >> 8), 0};
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
      EGifPutImageDesc(gif, 0, 0, kW, kH, false, map);
      for (int32_t y = 0; y < kH; ++y) {
        const uint8_t* p = frame + static_cast<size_t>(kH - 1 - y) * kW * 3;
        for (int32_t x = 0; x < kW; ++x, p += 3)
          line[static_cast<size_t>(x)] = static_cast<GifByteType>(levelR[p[2]] + levelG[p[1]] + levelB[p[0]]);
        EGifPutLine(gif, line.data(), kW);
      }
    }
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
    ::fsync(fd);
    ::close(fd);
    std::rename(part.c_str(), file.c_str());
  }
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
  state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_GifMovieExport_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifMovieExport_giflib)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
