// Cabinets of 200 files, 100 MB in all: packing with MSZIP and unpacking, next to
// `gcab -c -z` and `cabextract` on the same files in the same run. Our writer and
// unpacker make each file durable (fsync) before renaming it into place, so the
// references' outputs are synced too before their time is taken.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kv/foundation/archives/CabEngine.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr size_t kFileSize = 500 * 1000;  // 200 x 500 kB = 100 MB

// On Linux fsync flushes the file's dirty pages whichever process wrote them, so a read-only
// descriptor opened afterwards is enough to sync what a child process left.
void SyncFile(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

void SyncTree(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) SyncFile(e.path());
}

// Built once for all four benchmarks. `names` holds full paths for our packer, `list` the bare
// names for gcab, which runs inside `src`.
struct Files {
  fs::path dir, src;
  std::vector<std::string> names;
  std::string list;  // the names for the command lines
  Files() {
    dir = fs::temp_directory_path() / ("bench-cab-" + std::to_string(getpid()));
    src = dir / "src";
    fs::create_directories(src);
    // Mixed content, as a file set carries it: text records, random (already packed)
    // runs and repeated blocks.
    std::mt19937 rng(29);
    for (int i = 0; i < kFiles; ++i) {
      std::string data;
      data.reserve(kFileSize);
      while (data.size() < kFileSize) {
        // The cases come up about equally often but add 22 to 28, 64 and 48 bytes, so close to
        // half of the data is random and hardly packs.
        switch (rng() % 3) {
          case 0:
            data += "RECORD " + std::to_string(rng() % 100000) + " SOFIA  " + std::to_string(rng() % 1000) + ".50\r\n";
            break;
          case 1:
            for (int k = 0; k < 64; ++k) data += static_cast<char>(rng() & 0xFF);
            break;
          default:
            data.append(48, static_cast<char>('A' + rng() % 26));
        }
      }
      // The last piece may run up to 63 bytes past the size; the cut makes every file exactly
      // 500,000 bytes, which the byte rates and ratios count on.
      data.resize(kFileSize);
      const std::string name = "F" + std::to_string(1000 + i) + ".DAT";
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the packing below reads it.
      std::ofstream(src / name, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
      names.push_back((src / name).string());
      list += " '" + name + "'";
    }
    kv::ResetCabErrors();
    kv::TCompr c;
    // Both extract benchmarks unpack this one cabinet, so they decode identical data.
    kv::CreateCompressor(c, (dir / "OURS.CAB").string());
    for (const auto& n : names) kv::AddFileToCabinet(c, n);
    kv::FlushCompressor(c);
  }
  ~Files() {
    // With an error code remove_all reports failure without throwing, which would end the program
    // from a destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Each benchmark calls this ahead of its loop, so building the files is never timed.
Files& F() {
  static Files f;
  return f;
}

void Shell(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void Fresh(const fs::path& p) {
  fs::remove_all(p);
  fs::create_directories(p);
}

void BM_CabWriteOurs(benchmark::State& state) {
  const std::string out = (F().dir / "W-OURS.CAB").string();
  for (auto _ : state) {
    kv::ResetCabErrors();
    kv::TCompr c;
    bool ok = kv::CreateCompressor(c, out);
    for (const auto& n : F().names) ok = ok && kv::AddFileToCabinet(c, n);
    // The flush stands first in the condition so that it runs even when an earlier add failed.
    if (!kv::FlushCompressor(c) || !ok) state.SkipWithError(kv::CabLastErrorText.c_str());
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
  // Packed size over source size: a 60 MB cabinet gives 0.6, and smaller is better.
  state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / (kFiles * static_cast<double>(kFileSize));
}
// Wall time is needed: the default CPU time would miss waiting for the disk and, in the reference
// rows, the child process's work.
BENCHMARK(BM_CabWriteOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CabWriteGcab(benchmark::State& state) {
  const fs::path out = F().dir / "W-GCAB.CAB";
  const std::string cmd = "cd '" + F().src.string() + "' && gcab -c -z -n '" + out.string() + "'" + F().list;
  for (auto _ : state) {
    // Removing the old cabinet makes each round create a new file.
    fs::remove(out);
    Shell(state, cmd);
    SyncFile(out);
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
  state.counters["ratio"] = static_cast<double>(fs::file_size(out)) / (kFiles * static_cast<double>(kFileSize));
}
BENCHMARK(BM_CabWriteGcab)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CabExtractOurs(benchmark::State& state) {
  const fs::path to = F().dir / "x-ours";
  for (auto _ : state) {
    state.PauseTiming();
    // Emptying the folder is untimed, and each round then creates its files instead of replacing
    // the last round's.
    Fresh(to);
    state.ResumeTiming();
    kv::ResetCabErrors();
    kv::TDecompr d;
    if (!kv::OpenCabinetForExtract(d, (F().dir / "OURS.CAB").string(), to.string()) || !kv::ExtractCabinetFiles(d)) {
      state.SkipWithError((kv::CabLastErrorText + " " + kv::CabFailedFileName).c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_CabExtractOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CabExtractCabextract(benchmark::State& state) {
  const fs::path to = F().dir / "x-cabextract";
  const std::string cmd = "cabextract -q -d '" + to.string() + "' '" + (F().dir / "OURS.CAB").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(to);
    state.ResumeTiming();
    Shell(state, cmd);
    // This stays inside the timed part, to match the fsync our unpacker does for each file.
    SyncTree(to);
    if (state.error_occurred()) break;
  }
  state.SetBytesProcessed(state.iterations() * kFiles * static_cast<int64_t>(kFileSize));
}
BENCHMARK(BM_CabExtractCabextract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
