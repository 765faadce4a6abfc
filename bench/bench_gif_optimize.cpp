// Frame optimisation of a 100-frame 640 x 480 animation (a textured backdrop, a ball
// that crosses it and a small blinking corner, every frame stored whole), beside
// gifsicle -O2 on the same file. Both sides read the GIF bytes, optimise and write the
// result; gifsicle runs as its own process, so its CPU time is the child's, counted
// apart. Sizes of the input and both outputs are reported as counters.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "kv/graphics/GIFImage.h"

namespace {

// Draws an animation in memory and times three jobs on it: Kv optimising the raw file, gifsicle
// doing so in a child process, and Kv working on gifsicle's result. Input() and OptimisedInput()
// build their bytes once, before the timed loops. CPU time is read before and after a whole loop
// and divided by the repetitions, from the calling thread for Kv and from finished children for
// gifsicle.
constexpr int kWidth = 640, kHeight = 480, kFrames = 100, kBall = 80;

// 48 backdrop colours, 12 for the ball, 4 for the corner: room for the transparent one.
std::string Animation() {
  kv::TGIFImage image;
  image.SetScreenWidth(kWidth);
  image.SetScreenHeight(kHeight);
  // Indices 0 to 47 are the backdrop, 48 to 59 the ball and 60 to 63 the corner. The formulas stay
  // within a byte: index 47 gives (215, 210, 200), index 59 gives (255, 227, 30).
  for (int i = 0; i < 64; ++i) {
    const int r = i < 48 ? 40 + (i % 8) * 25 : i < 60 ? 255 : 0;
    const int g = i < 48 ? 60 + (i / 8) * 30 : i < 60 ? 40 + (i - 48) * 17 : 200;
    const int b = i < 48 ? 120 + (i % 3) * 40 : i < 60 ? 30 : 60 * (i - 60);
    image.Header().ColorMap().Add(kv::MakeTColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
  }
  for (int k = 0; k < kFrames; ++k) {
    auto frame = std::make_unique<kv::TGIFSubImage>(&image);
    frame->PlaceFrame(0, 0, kWidth, kHeight);
    std::vector<uint8_t>& d = frame->Data();
    // The ball's left edge goes from 0 in frame 0 to 560 in frame 99, where it touches the right
    // border. Its top moves from 120 to 272 in steps of 8 and jumps back every 20 frames.
    const int bx = k * (kWidth - kBall) / (kFrames - 1), by = (kHeight - kBall) / 2 + (k % 20 - 10) * 8;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // The remainder keeps the texture inside the 48 backdrop colours, clear of the ball and
        // the corner.
        uint8_t c = static_cast<uint8_t>(((x / 20) * 7 + (y / 12) * 5 + (x * y / 997)) % 48);
        const int dx = x - bx - kBall / 2, dy = y - by - kBall / 2;
        // The squared radius is 1600. At the largest squared distance inside, 1599, the ring is
        // 1599 * 12 / 1601 = 11, so the index ends at 59.
        if (dx * dx + dy * dy < kBall * kBall / 4) c = static_cast<uint8_t>(48 + (dx * dx + dy * dy) * 12 / (kBall * kBall / 4 + 1));
        // The corner changes its colour in every frame. It lies well above the ball, so a single
        // rectangle around all changes has to span both.
        if (x >= kWidth - 24 && y < 24) c = static_cast<uint8_t>(60 + k % 4);
        d[static_cast<size_t>(y) * kWidth + x] = c;
      }
    frame->EnsureGraphicControl().SetDelay(4);
    image.Images().Add(std::move(frame));
  }
  return image.SaveToBytes();
}

const std::string& Input() {
  static const std::string bytes = Animation();
  return bytes;
}

double ThreadCpuMs() {
  // This clock counts the calling thread only, so work on other threads would not show in cpu_ms.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The kernel adds a child to these totals only once it has been waited for, and they grow over the
// life of the process, so callers take the difference of two readings.
double ChildCpuMs() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

void BM_GIFOptimize_Kv(benchmark::State& state) {
  const std::string& in = Input();
  size_t out = 0;
  const double cpu0 = ThreadCpuMs();
  for (auto _ : state) {
    // Loading is part of each repetition because OptimizeFrames changes the image; a second pass
    // over the same object would start from optimised frames.
    kv::TGIFImage image;
    image.LoadFromBytes(in);
    image.OptimizeFrames(kv::OptCropFrames | kv::OptDiffFrames | kv::OptTidy | kv::OptSortColors | kv::OptReduce, 0);
    const std::string bytes = image.SaveToBytes();
    out = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["in_bytes"] = static_cast<double>(in.size());
  state.counters["out_bytes"] = static_cast<double>(out);
  state.counters["cpu_ms"] = (ThreadCpuMs() - cpu0) / static_cast<double>(state.iterations());
}

void BM_GIFOptimize_gifsicle(benchmark::State& state) {
  const std::string& in = Input();
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/kvbench-gif-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string source = std::string(folder) + "/in.gif", target = std::string(folder) + "/out.gif";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // gifsicle opens it.
  std::ofstream(source, std::ios::binary) << in;
  const double cpu0 = ChildCpuMs();
  for (auto _ : state) {
    // The wall clock runs from before the fork until the child is reaped, so process start and
    // file access count too.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      execlp("gifsicle", "gifsicle", "-O2", source.c_str(), "-o", target.c_str(), static_cast<char*>(nullptr));
      // Reached only if gifsicle could not be started. _exit leaves the child without running the
      // parent's exit handlers or flushing its copied buffers, and 127 makes the check below fail.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("gifsicle failed (is it installed?)");
      // Leaving the loop instead of returning lets the folder still be removed. The target may
      // then be absent and the repetition count 0, hence the existence test and the lower bound of
      // 1 below.
      break;
    }
  }
  state.counters["in_bytes"] = static_cast<double>(in.size());
  state.counters["out_bytes"] = static_cast<double>(std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0);
  state.counters["cpu_ms"] = (ChildCpuMs() - cpu0) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  std::filesystem::remove_all(folder);
}

// gifsicle's output, optimised already, optimised again: it must not grow.
const std::string& OptimisedInput() {
  // The lambda runs once. A failure leaves an empty string, which is kept as well, and the
  // benchmark then skips itself.
  static const std::string bytes = [] {
    char folder[] = "/tmp/kvbench-gif-XXXXXX";
    if (!mkdtemp(folder)) return std::string();
    const std::string source = std::string(folder) + "/in.gif", target = std::string(folder) + "/out.gif";
    std::ofstream(source, std::ios::binary) << Input();
    const std::string command = "gifsicle -O2 " + source + " -o " + target;
    std::string out;
    if (std::system(command.c_str()) == 0) {
      std::ifstream f(target, std::ios::binary);
      out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(folder);
    return out;
  }();
  return bytes;
}

void BM_GIFOptimize_Kv_OnOptimised(benchmark::State& state) {
  const std::string& in = OptimisedInput();
  if (in.empty()) {
    state.SkipWithError("gifsicle failed (is it installed?)");
    return;
  }
  size_t out = 0;
  for (auto _ : state) {
    kv::TGIFImage image;
    image.LoadFromBytes(in);
    image.OptimizeFrames(kv::OptCropFrames | kv::OptDiffFrames | kv::OptTidy | kv::OptSortColors | kv::OptReduce, 0);
    const std::string bytes = image.SaveToBytes();
    out = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["in_bytes"] = static_cast<double>(in.size());
  state.counters["out_bytes"] = static_cast<double>(out);
}

BENCHMARK(BM_GIFOptimize_Kv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIFOptimize_Kv_OnOptimised)->Unit(benchmark::kMillisecond);
// Manual time makes the library use the values given to SetIterationTime.
BENCHMARK(BM_GIFOptimize_gifsicle)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
