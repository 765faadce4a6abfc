// The command machine running programs, next to mawk and gawk doing the same work in the
// same run: an IF/GOTO loop of 1,000,000 iterations with arithmetic on variables, a sum
// over one column of a 100,000-row table (for awk the same rows as a text file), and one
// block command that evaluates an expression for each of 100,000 cells and writes the
// results back (awk writes the changed rows to a file). Both sides check their result;
// awk's time includes starting its process (about a millisecond). The loop once more with
// an amount of two decimals shows what working sums out as decimals costs.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/QdwCommandMachine.h"
#include "bench/ScratchFolder.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIterations = 1000000;
constexpr int kRows = 100000;

std::string& gFolder = benchsupport::gScratchFolder;

void WriteText(const std::string& name, const std::string& text) {
  FILE* f = std::fopen((gFolder + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// The loop program; `limit` changes between repetitions so no side can keep a result.
std::string LoopProgram(int limit) {
  return "I=0\r\nS=0\r\n10 I=I+1\r\nS=S+I*2-1\r\nIF I<" + std::to_string(limit) + " THEN GOTO 10\r\n";
}

// The same loop adding an amount of two decimals: each sum is worked out as decimals.
std::string DecimalLoopProgram(int limit) {
  return "I=0\r\nS=0\r\n10 I=I+1\r\nS=S+0.01\r\nIF I<" + std::to_string(limit) + " THEN GOTO 10\r\n";
}

void Setup() {
  if (!gFolder.empty()) return;
  char folder[] = "/tmp/bench_qdw_commands_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  gFolder = folder;
  benchsupport::StartQdwCommandMachineIn(gFolder);

  // The table: a name column and a value column; the same rows as text for awk.
  std::string bsf(20, ' '), text;
  for (int r = 1; r <= kRows; ++r) {
    char rec[21];
    std::snprintf(rec, sizeof rec, "%-10s%-10d", ("row" + std::to_string(r)).c_str(), r % 1000);
    bsf.append(rec, 20);
    text += "row" + std::to_string(r) + " " + std::to_string(r % 1000) + "\n";
  }
  WriteText("CELLS.FMT", "10\r\n10\r\n");
  WriteText("CELLS.BSF", bsf);
  WriteText("BLOCKS.FMT", "10\r\n10\r\n");
  WriteText("BLOCKS.BSF", bsf);  // the block command's own, as it changes its cells
  WriteText("cells.txt", text);
  WriteText("SUM.PRG", "S=0\r\nR=1\r\n20 S=S+(R,2)\r\nR=R+1\r\nIF R<=" + std::to_string(kRows) + " THEN GOTO 20\r\n");
  qdw::PushCurrentTable("CELLS.BSF");
  if (qdw::IsErrorPending()) std::abort();
}

// The program runs as a user runs it: its name as a command line.
double RunQdwProgram(const std::string& name) {
  qdw::ClearProgramCache();
  qdw::ExecuteCommandLine(name);
  if (qdw::RunErrorFlag) {
    std::fprintf(stderr, "%s\n", qdw::RunErrorText.c_str());
    std::abort();
  }
  return qdw::EvalExprNumber("S");
}

// Runs awk with the program and returns the number it prints.
double RunAwk(const char* awk, const std::string& program, const std::string& input) {
  const std::string command = std::string(awk) + " '" + program + "' " + input;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) std::abort();
  double x = 0;
  if (std::fscanf(p, "%lf", &x) != 1) std::abort();
  if (::pclose(p) != 0) std::abort();
  return x;
}

void BM_LoopQdw(benchmark::State& state) {
  Setup();
  int limit = kIterations;
  for (auto _ : state) {
    WriteText("LOOP.PRG", LoopProgram(limit));
    const double s = RunQdwProgram("LOOP.PRG");
    if (s != static_cast<double>(limit) * limit) std::abort();
    limit ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}

void LoopAwk(benchmark::State& state, const char* awk) {
  Setup();
  int limit = kIterations;
  for (auto _ : state) {
    const std::string program = "BEGIN { i = 0; s = 0; while (1) { i = i + 1; s = s + i * 2 - 1; if (i < " +
                                std::to_string(limit) + ") continue; break }; printf \"%.0f\\n\", s }";
    if (RunAwk(awk, program, "") != static_cast<double>(limit) * limit) std::abort();
    limit ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}

void BM_CellSumQdw(benchmark::State& state) {
  Setup();
  double expected = 0;
  for (int r = 1; r <= kRows; ++r) expected += r % 1000;
  for (auto _ : state) {
    if (RunQdwProgram("SUM.PRG") != expected) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void CellSumAwk(benchmark::State& state, const char* awk) {
  Setup();
  double expected = 0;
  for (int r = 1; r <= kRows; ++r) expected += r % 1000;
  for (auto _ : state) {
    if (RunAwk(awk, "{ s = s + $2 } END { printf \"%.0f\\n\", s }", gFolder + "/cells.txt") != expected)
      std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Each cell x becomes x*3 MOD 1000: bounded, so repetitions can go on without end.
int NextCell(int x) { return x * 3 % 1000; }

void BM_BlockExpressionQdw(benchmark::State& state) {
  Setup();
  const std::string command = "BLOCK (1,2," + std::to_string(kRows) + ",2)*3 MOD 1000";
  std::vector<int> cells(kRows + 1);
  for (int r = 1; r <= kRows; ++r) cells[r] = r % 1000;
  qdw::PushCurrentTable("BLOCKS.BSF");
  if (qdw::IsErrorPending()) std::abort();
  for (auto _ : state) {
    qdw::ExecuteCommandLine(command);
    if (qdw::RunErrorFlag) {
      std::fprintf(stderr, "%s\n", qdw::RunErrorText.c_str());
      std::abort();
    }
    double expected = 0;
    for (int r = 1; r <= kRows; ++r) expected += cells[r] = NextCell(cells[r]);
    state.PauseTiming();
    if (qdw::SumBlockCells(1, 2, kRows, 2) != expected) std::abort();
    state.ResumeTiming();
  }
  qdw::PopCurrentTable();
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BlockExpressionAwk(benchmark::State& state, const char* awk) {
  Setup();
  for (auto _ : state) {
    const std::string out = gFolder + "/cells_out.txt";
    const std::string command = std::string(awk) + " '{ $2 = $2 * 3 % 1000; print }' " + gFolder + "/cells.txt > " + out;
    if (std::system(command.c_str()) != 0) std::abort();
    state.PauseTiming();
    FILE* f = std::fopen(out.c_str(), "rb");
    if (!f) std::abort();
    char name[32];
    int x = 0, r = 0;
    while (std::fscanf(f, "%31s %d", name, &x) == 2)
      if (x != NextCell(++r % 1000)) std::abort();
    std::fclose(f);
    if (r != kRows) std::abort();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

bool Have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

void BM_DecimalLoopQdw(benchmark::State& state) {
  Setup();
  int limit = kIterations;
  for (auto _ : state) {
    WriteText("DLOOP.PRG", DecimalLoopProgram(limit));
    if (std::fabs(RunQdwProgram("DLOOP.PRG") - limit / 100.0) > 1e-6) std::abort();
    limit ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}

void DecimalLoopAwk(benchmark::State& state, const char* awk) {
  Setup();
  int limit = kIterations;
  for (auto _ : state) {
    const std::string program = "BEGIN { i = 0; s = 0; while (1) { i = i + 1; s = s + 0.01; if (i < " +
                                std::to_string(limit) + ") continue; break }; printf \"%.2f\\n\", s }";
    if (std::fabs(RunAwk(awk, program, "") - limit / 100.0) > 1e-6) std::abort();
    limit ^= 1;
  }
  state.SetItemsProcessed(state.iterations() * kIterations);
}

}  // namespace

BENCHMARK(BM_LoopQdw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CellSumQdw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlockExpressionQdw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecimalLoopQdw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  for (const char* awk : {"mawk", "gawk"}) {
    if (!Have(awk)) {
      std::fprintf(stderr, "%s is missing: its side is not run\n", awk);
      continue;
    }
    benchmark::RegisterBenchmark((std::string("BM_Loop_") + awk).c_str(), LoopAwk, awk)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_CellSum_") + awk).c_str(), CellSumAwk, awk)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_BlockExpression_") + awk).c_str(), BlockExpressionAwk, awk)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((std::string("BM_DecimalLoop_") + awk).c_str(), DecimalLoopAwk, awk)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
