// Reading the cells of a table that other programs may change, in both programs: a Kv
// program's loop of 1,000,000 cell reads (NCELL over a base of 1,000 rows) and a QdW
// program's sum of one column over 120,000 rows (the cell read as `(R, 2)` in an IF/GOTO
// loop). Every read first asks whether the table's files changed under it; these rows
// show what that costs. Built the same way from an older checkout, the two programs give
// the figures to compare with.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/QdwCommandMachine.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace {

constexpr int kKvRows = 1000;
constexpr int kKvReads = 1000000;
constexpr int kQdwRows = 120000;

std::string MadeFolder(const char* what) {
  auto f = std::filesystem::temp_directory_path() / (std::string(what) + std::to_string(::getpid()));
  std::filesystem::create_directories(f);
  return f.string();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Records of a ten-wide name and a ten-wide number, record 0 blank.
std::string Records(int rows) {
  std::string bsf(20, ' ');
  for (int r = 1; r <= rows; ++r) {
    char rec[21];
    std::snprintf(rec, sizeof rec, "%-10s%-10d", ("row" + std::to_string(r)).c_str(), r % 1000);
    bsf.append(rec, 20);
  }
  return bsf;
}

double ColumnSum(int rows, int64_t reads) {
  double s = 0;
  for (int64_t i = 0; i < reads; ++i) s += static_cast<double>((i % rows + 1) % 1000);
  return s;
}

constexpr const char* kKvSource =
    "MODULE READS(N: NUMBER): NUMBER;\r"
    "VAR I, R, S: NUMBER;\r"
    "BEGIN\r"
    "  TBASE('READS');\r"
    "  R := 1;\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    S := S + NCELL(R, 2);\r"
    "    R := R + 1;\r"
    "    IF R > 1000 THEN R := 1;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT S;\r"
    "END.\r";

// The run-time starts and the program compiles once in a process.
kv::CompilerProcessType& KvReadsProgram() {
  static kv::CompilerProcessType handle = [] {
    const std::string folder = MadeFolder("kvreads-");
    kv::ExecutablePath = platform::ExecutableFolder() + "/../bin/kv";
    kv::StartSystem();
    kv::LetEventsInHook = nullptr;
    kv::RunMonitorFactory = nullptr;
    if (kv::InternalError.flag) {
      std::fprintf(stderr, "%s\n", kv::InternalError.text.c_str());
      std::abort();
    }
    std::filesystem::current_path(folder);
    WriteFile(folder + "/READS.FMT", "10\r\n10\r\n");
    WriteFile(folder + "/READS.BSF", Records(kKvRows));
    WriteFile(folder + "/READS.KVP", kKvSource);
    kv::CompileProgramFile(folder + "/READS.KVP");
    if (kv::CompileError.flag) {
      std::fprintf(stderr, "%s\n", kv::CompileError.text.c_str());
      std::abort();
    }
    kv::CompilerProcessType h;
    kv::LoadCompiledProgram(h, folder + "/READS.PCC");
    if (!h.program) std::abort();
    return h;
  }();
  return handle;
}

void KvCellReads(benchmark::State& state) {
  kv::CompilerProcessType& handle = KvReadsProgram();
  const double expected = ColumnSum(kKvRows, kKvReads);
  std::string result;
  int32_t kind = 0;
  for (auto _ : state) {
    kv::RunProgram(handle.program.get(), "READS", std::to_string(kKvReads), kind, result);
    if (kv::CurrentError.flag) {
      state.SkipWithError(kv::CurrentError.text.c_str());
      break;
    }
    if (std::stod(result) != expected) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kKvReads);
}

void QdwCellSum(benchmark::State& state) {
  // The command machine starts once in a process, however often the bench is called.
  static const bool started = [] {
    const std::string folder = MadeFolder("qdwsum-");
    benchsupport::StartQdwCommandMachineIn(folder);
    WriteFile(folder + "/CELLS.FMT", "10\r\n10\r\n");
    WriteFile(folder + "/CELLS.BSF", Records(kQdwRows));
    WriteFile(folder + "/SUM.PRG", "S=0\r\nR=1\r\n20 S=S+(R,2)\r\nR=R+1\r\nIF R<=" + std::to_string(kQdwRows) +
                                       " THEN GOTO 20\r\n");
    qdw::PushCurrentTable("CELLS.BSF");
    return !qdw::IsErrorPending();
  }();
  if (!started) std::abort();
  const double expected = ColumnSum(kQdwRows, kQdwRows);
  for (auto _ : state) {
    qdw::ClearProgramCache();
    qdw::ExecuteCommandLine("SUM.PRG");
    if (qdw::RunErrorFlag) {
      std::fprintf(stderr, "%s\n", qdw::RunErrorText.c_str());
      std::abort();
    }
    if (qdw::EvalExprNumber("S") != expected) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kQdwRows);
}

BENCHMARK(KvCellReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QdwCellSum)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
