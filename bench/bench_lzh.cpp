// LZH packing and unpacking of a 10 MB table file, next to lhasa extracting the same
// stream (wrapped as an -lh1- archive) and gzip -6 on the same file; and packing of
// 16 MB of mixed text beside gzip -6, checked against the stream the coder always gave.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "qdw/foundation/lzh/Lzh.h"
#include "tests/support/LhaLevel0.h"
#include "tests/support/MixedText.h"

namespace {

namespace fs = std::filesystem;
using testsupport::LhaLevel0;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, not an
// error, and a substr(4) on that would throw std::out_of_range.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& data) {
  std::ofstream out(p, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// The table and its packed forms, shared by the rows that work on the table. The archive is made
// in the constructor, so the unpacking rows have their input even when a filter leaves out the
// packing row.
struct Files {
  fs::path dir, table, archive, lha, gz;
  std::string data;
  Files() {
    // The process id in the name keeps two runs at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("bench-lzh-" + std::to_string(getpid()));
    fs::create_directories(dir / "lha-out");
    table = dir / "TABLE.BSF";
    archive = dir / "TABLE.LZH";
    lha = dir / "TABLE.LHA";
    gz = dir / "TABLE.BSF.gz";
    // 10 MB of fixed-width text records: numbers, names, amounts, dates.
    std::mt19937 rng(11);
    const char* names[] = {"IVANOV", "PETROVA", "GEORGIEV", "DIMITROVA", "NIKOLOV", "\xC8\xC2\xC0\xCD\xCE\xC2"};
    const char* towns[] = {"SOFIA", "PLOVDIV", "VARNA", "BURGAS", "RUSE"};
    char row[128];
    // Each row is 8+20+12+14+10+6 characters plus CR LF, 72 bytes, so the loop ends after 138,889
    // rows with 10,000,008 bytes: the limit is passed by part of a row, never cut.
    for (int i = 0; data.size() < 10 * 1000 * 1000; ++i) {
      snprintf(row, sizeof row, "%-8d%-20s%-12s%14.2f%02u.%02u.%04u%-6u\r\n", i, names[rng() % 6], towns[rng() % 5],
               (rng() % 100000000) / 100.0, static_cast<unsigned>(1 + rng() % 28),
               static_cast<unsigned>(1 + rng() % 12), static_cast<unsigned>(1990 + rng() % 35),
               static_cast<unsigned>(rng() % 100000));
      data += row;
    }
    WriteFile(table, data);
    qdw::CompressFileLzh(table.string(), archive.string());
    // The coded stream starts after the archive's first four bytes. Only the stream goes into the
    // wrapper, which has a header of its own.
    const std::string stream = ReadFile(archive).substr(4);
    // The name given here is the one lhasa extracts to, so BM_LhasaExtract must look for the same
    // "table.bsf".
    WriteFile(lha, LhaLevel0("table.bsf", data, stream));
  }
  ~Files() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on the first call and destroyed at program exit, which removes the folder.
Files& F() {
  static Files f;
  return f;
}

// The command goes through the shell, which the redirections need, so the time of a row includes
// starting the shell and the tool.
void Run(benchmark::State& state, const std::string& command) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void BM_LzhCompressFile(benchmark::State& state) {
  // Packs to OUT.LZH, not over TABLE.LZH, which the unpacking rows read.
  for (auto _ : state) qdw::CompressFileLzh(F().table.string(), (F().dir / "OUT.LZH").string());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
  // Packed size over plain size, so smaller is better. It is taken from the constructor's archive,
  // made by the same call from the same table.
  state.counters["ratio"] = static_cast<double>(fs::file_size(F().archive)) / F().data.size();
}
BENCHMARK(BM_LzhCompressFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LzhUncompressFile(benchmark::State& state) {
  for (auto _ : state) qdw::UncompressFileLzh(F().archive.string(), (F().dir / "BACK.BSF").string());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
}
BENCHMARK(BM_LzhUncompressFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Wall time matters for this row and the gzip rows: the work is done in child processes, whose CPU
// time is not this process's own.
void BM_LhasaExtract(benchmark::State& state) {
  // The f lets each iteration overwrite the file extracted by the one before.
  const std::string cmd = "lha -xqfw='" + (F().dir / "lha-out").string() + "' '" + F().lha.string() + "'";
  for (auto _ : state) Run(state, cmd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
  // Compared after the loop, so the check is not timed. It shows that an independent decoder gets
  // the table back from our stream.
  if (ReadFile(F().dir / "lha-out" / "table.bsf") != F().data) state.SkipWithError("lhasa gave other bytes");
}
BENCHMARK(BM_LhasaExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Gzip6Compress(benchmark::State& state) {
  const std::string cmd = "gzip -6 -c '" + F().table.string() + "' > '" + F().gz.string() + "'";
  for (auto _ : state) Run(state, cmd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
  state.counters["ratio"] = static_cast<double>(fs::file_size(F().gz)) / F().data.size();
}
BENCHMARK(BM_Gzip6Compress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Gzip6Decompress(benchmark::State& state) {
  // Reads the file BM_Gzip6Compress leaves behind, so that row must run first, as the registration
  // order has it. With a filter that picks this row alone there is no input and the command fails.
  const std::string cmd = "gzip -dc '" + F().gz.string() + "' > '" + (F().dir / "GZ-BACK.BSF").string() + "'";
  for (auto _ : state) Run(state, cmd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
}
BENCHMARK(BM_Gzip6Decompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The coder alone, memory to memory.
void BM_LzhEncodeMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qdw::LzhEncodeBytes(F().data));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
}
BENCHMARK(BM_LzhEncodeMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LzhDecodeMemory(benchmark::State& state) {
  // Read and cut once before the loop, so the timed part is decoding without file access.
  const std::string stream = ReadFile(F().archive).substr(4);
  for (auto _ : state)
    benchmark::DoNotOptimize(qdw::LzhDecodeBytes(stream, static_cast<uint32_t>(F().data.size())));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * F().data.size()));
}
BENCHMARK(BM_LzhDecodeMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// 16 MB of prose, numbers and table rows. The hash is of the stream from the first
// version of the coder: a faster coder must give the same archive.
constexpr uint64_t kMixedStreamHash = 0x0ef756229faa769aULL;

struct Mixed {
  fs::path dir, text, gz;
  std::string data;
  Mixed() {
    dir = fs::temp_directory_path() / ("bench-lzh-mixed-" + std::to_string(getpid()));
    fs::create_directories(dir);
    text = dir / "MIXED.TXT";
    gz = dir / "MIXED.TXT.gz";
    // 16u << 20 is 16,777,216. The expected hash belongs to this size and this seed: change either
    // and kMixedStreamHash must be taken anew.
    data = testsupport::MixedText(16u << 20, 2024);
    WriteFile(text, data);
  }
  ~Mixed() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Kept apart from F() so that a run of only the table rows does not build the mixed text, and the
// other way round.
Mixed& M() {
  static Mixed m;
  return m;
}

void BM_LzhEncodeMixed16MB(benchmark::State& state) {
  // Declared outside the loop so that the last stream is still there for the ratio and the hash,
  // both worked out after the timing.
  std::string stream;
  for (auto _ : state) {
    stream = qdw::LzhEncodeBytes(M().data);
    benchmark::DoNotOptimize(stream.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * M().data.size()));
  state.counters["ratio"] = static_cast<double>(stream.size()) / M().data.size();
  if (testsupport::Fnv1a64(stream) != kMixedStreamHash) state.SkipWithError("the stream differs from the published coder's");
}
BENCHMARK(BM_LzhEncodeMixed16MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Gzip6CompressMixed16MB(benchmark::State& state) {
  const std::string cmd = "gzip -6 -c '" + M().text.string() + "' > '" + M().gz.string() + "'";
  for (auto _ : state) Run(state, cmd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * M().data.size()));
  state.counters["ratio"] = static_cast<double>(fs::file_size(M().gz)) / M().data.size();
}
BENCHMARK(BM_Gzip6CompressMixed16MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
