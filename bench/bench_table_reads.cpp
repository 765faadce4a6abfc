// Reading the cells of a table that other programs may change, in both programs: a Kv
// program's loop of 1,000,000 cell reads (NCELL over a base of 1,000 rows), beside sqlite3's
// 1,000,000 point reads of the same cells; 100,000 cells read by name over 16, 17 and 400
// bases in turn; and a QdW
// program's sum of one column over 120,000 rows (the cell read as `(R, 2)` in an IF/GOTO
// loop). Every read first asks whether the table's files changed under it; these rows
// show what that costs. Built the same way from an older checkout, the two programs give
// the figures to compare with.
// Then the writes whose journal and holds make them whole under a kill, on a table of
// 200,000 rows of (8, 8, 12): a sort, a block fill and 100 rows inserted at the top (and
// taken away again, in turns), each a QdW command line, beside sqlite3 doing the same
// work on a table of the same rows and no index, one transaction per operation, its
// rollback journal on disk (journal_mode=DELETE). Durability alike: the sort and the
// fill write in place and keep their journal unsynced (sqlite3 synchronous=OFF); the
// insert writes the table anew and syncs it once (sqlite3 synchronous=FULL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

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

// The folders a run made, removed as it ends: the big tables and the database are tens of
// megabytes, and the temporary folder is shared.
std::vector<std::string>& FoldersMade() {
  static std::vector<std::string> made;
  return made;
}

std::string MadeFolder(const char* what) {
  auto f = std::filesystem::temp_directory_path() / (std::string(what) + std::to_string(::getpid()));
  std::filesystem::create_directories(f);
  FoldersMade().push_back(f.string());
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

// The same 1,000,000 reads in sqlite3: the cells a table of 1,000 rows (its rowid the row),
// each read one prepared point statement (its own transaction, which looks at whether
// another connection changed the database, as a Kv read looks at the base's marks).
void SqliteCellReads(benchmark::State& state) {
  sqlite3* db = nullptr;
  const std::string path = MadeFolder("sqlitereads-") + "/reads.db";
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite3_exec(db, "CREATE TABLE t(name TEXT, n INTEGER); BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t(rowid, name, n) VALUES(?, ?, ?)", -1, &put, nullptr);
  for (int r = 1; r <= kKvRows; ++r) {
    const std::string name = "row" + std::to_string(r);
    sqlite3_bind_int(put, 1, r);
    sqlite3_bind_text(put, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(put, 3, r % 1000);
    if (sqlite3_step(put) != SQLITE_DONE) std::abort();
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(db, "SELECT n FROM t WHERE rowid = ?", -1, &get, nullptr);
  const double expected = ColumnSum(kKvRows, kKvReads);
  for (auto _ : state) {
    double sum = 0;
    int r = 1;
    for (int i = 0; i < kKvReads; ++i) {
      sqlite3_bind_int(get, 1, r);
      if (sqlite3_step(get) != SQLITE_ROW) std::abort();
      sum += sqlite3_column_double(get, 0);
      sqlite3_reset(get);
      if (++r > kKvRows) r = 1;
    }
    if (sum != expected) std::abort();
  }
  sqlite3_finalize(get);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kKvReads);
}

// 100,000 cells read by name over `bases` bases in turn (EXNCELL), each base of 1,000 rows:
// what a read costs once there are more bases than were ever kept open.
constexpr int kNamedReads = 100000;
void KvNamedBaseReads(benchmark::State& state) {
  KvReadsProgram();
  const int bases = static_cast<int>(state.range(0));
  const std::string folder = platform::CurrentFolder();
  const std::string name = "NAMED" + std::to_string(bases);
  std::string source = "MODULE " + name + ": NUMBER;\rVAR I, R, B, S: NUMBER;\rBEGIN\r  R := 1;\r  B := 1;\r"
                       "  WHILE I < " + std::to_string(kNamedReads) + " DO\r  BEGIN\r"
                       "    S := S + EXNCELL('N' + B, R, 2);\r    B := B + 1;\r"
                       "    IF B > " + std::to_string(bases) + " THEN BEGIN B := 1; R := R + 1; END;\r"
                       "    IF R > 1000 THEN R := 1;\r    I := I + 1;\r  END;\r  RESULT S;\rEND.\r";
  for (int b = 1; b <= bases; ++b) {
    WriteFile(folder + "/N" + std::to_string(b) + ".FMT", "10\r\n10\r\n");
    WriteFile(folder + "/N" + std::to_string(b) + ".BSF", Records(kKvRows));
  }
  WriteFile(folder + "/" + name + ".KVP", source);
  kv::CompileProgramFile(folder + "/" + name + ".KVP");
  if (kv::CompileError.flag) {
    state.SkipWithError(kv::CompileError.text.c_str());
    return;
  }
  kv::CompilerProcessType h;
  kv::LoadCompiledProgram(h, folder + "/" + name + ".PCC");
  if (!h.program) std::abort();
  std::string result;
  int32_t kind = 0;
  for (auto _ : state) {
    kv::RunProgram(h.program.get(), name, "", kind, result);
    if (kv::CurrentError.flag) {
      state.SkipWithError(kv::CurrentError.text.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kNamedReads);
}

BENCHMARK(KvCellReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SqliteCellReads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(KvNamedBaseReads)->Arg(16)->Arg(17)->Arg(400)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QdwCellSum)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int kBigRows = 200000;

// Row r of BIG: a key that a sort moves everywhere, a number, a text.
void BigRow(int r, char* rec) {
  std::snprintf(rec, 29, "%-8d%-8d%-12s", (r * 7919) % kBigRows, r % 1000, ("t" + std::to_string(r % 97)).c_str());
}

// The command machine's folder, with BIG made once.
const std::string& BigFolder() {
  static const std::string folder = [] {
    const std::string f = MadeFolder("qdwbig-");
    benchsupport::StartQdwCommandMachineIn(f);
    std::string bsf(28, ' ');
    char rec[29];
    for (int r = 1; r <= kBigRows; ++r) {
      BigRow(r, rec);
      bsf.append(rec, 28);
    }
    WriteFile(f + "/BIG.FMT", "8\r\n8\r\n12\r\n");
    WriteFile(f + "/BIG.BSF", bsf);
    qdw::ExecuteCommandLine("OPEN BIG");
    if (qdw::RunErrorFlag) std::abort();
    return f;
  }();
  return folder;
}

// One command line per repetition, `lines` taken in turns so that every one changes the table.
void QdwWrite(benchmark::State& state, std::initializer_list<const char*> lines) {
  BigFolder();
  size_t turn = 0;
  for (auto _ : state) {
    qdw::ExecuteCommandLine(lines.begin()[turn++ % lines.size()]);
    if (qdw::RunErrorFlag) {
      state.SkipWithError(qdw::RunErrorText.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBigRows);
}

void QdwSortBig(benchmark::State& state) {
  QdwWrite(state, {"BSORT (1, 1, 200000, 3, 1, 0, 0)+", "BSORT (1, 1, 200000, 3, 1, 0, 0)-"});
}
void QdwFillBig(benchmark::State& state) {
  QdwWrite(state, {"BLOCK FILL (1, 3, 200000, 3) XXXXXXXX", "BLOCK FILL (1, 3, 200000, 3) YYYYYYYY"});
}
void QdwInsertBig(benchmark::State& state) { QdwWrite(state, {"INSERT 100, 1", "INSERT -100, 1"}); }

void Sql(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
    std::abort();
  }
}

// The same rows in sqlite3, their order a column of its own (a row inserted moves the
// rows below it, as in the table).
sqlite3* BigDatabase(const char* synchronous) {
  static const std::string path = [] {
    const std::string p = MadeFolder("sqlitebig-") + "/big.db";
    sqlite3* db = nullptr;
    if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) std::abort();
    Sql(db, "PRAGMA journal_mode=DELETE");
    Sql(db, "CREATE TABLE t(pos INTEGER, a TEXT, b TEXT, c TEXT)");
    Sql(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?, ?)", -1, &st, nullptr);
    char rec[29];
    for (int r = 1; r <= kBigRows; ++r) {
      BigRow(r, rec);
      sqlite3_bind_int(st, 1, r);
      sqlite3_bind_text(st, 2, rec, 8, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, rec + 8, 8, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, rec + 16, 12, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    Sql(db, "COMMIT");
    sqlite3_close(db);
    return p;
  }();
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  Sql(db, "PRAGMA journal_mode=DELETE");
  Sql(db, std::string("PRAGMA synchronous=") + synchronous);
  return db;
}

void SqliteWrite(benchmark::State& state, const char* synchronous, std::initializer_list<const char*> works) {
  sqlite3* db = BigDatabase(synchronous);
  size_t turn = 0;
  for (auto _ : state) {
    Sql(db, "BEGIN");
    Sql(db, works.begin()[turn++ % works.size()]);
    Sql(db, "COMMIT");
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kBigRows);
}

// The rows put back in the new order: a table of them in that order takes the old one's place.
void SqliteSortBig(benchmark::State& state) {
  SqliteWrite(state, "OFF",
              {"CREATE TABLE s(pos INTEGER, a TEXT, b TEXT, c TEXT);"
               "INSERT INTO s SELECT row_number() OVER (ORDER BY a), a, b, c FROM t ORDER BY a;"
               "DROP TABLE t; ALTER TABLE s RENAME TO t",
               "CREATE TABLE s(pos INTEGER, a TEXT, b TEXT, c TEXT);"
               "INSERT INTO s SELECT row_number() OVER (ORDER BY a DESC), a, b, c FROM t ORDER BY a DESC;"
               "DROP TABLE t; ALTER TABLE s RENAME TO t"});
}
void SqliteFillBig(benchmark::State& state) {
  SqliteWrite(state, "OFF", {"UPDATE t SET c = 'XXXXXXXX'", "UPDATE t SET c = 'YYYYYYYY'"});
}
void SqliteInsertBig(benchmark::State& state) {
  SqliteWrite(state, "FULL",
              {"UPDATE t SET pos = pos + 100;"
               "INSERT INTO t WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
               "SELECT i, '', '', '' FROM n",
               "DELETE FROM t WHERE pos <= 100; UPDATE t SET pos = pos - 100"});
}

BENCHMARK(QdwSortBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(SqliteSortBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(QdwFillBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(SqliteFillBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(QdwInsertBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);
BENCHMARK(SqliteInsertBig)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  for (const std::string& folder : FoldersMade()) std::filesystem::remove_all(folder, ignored);
  return 0;
}
