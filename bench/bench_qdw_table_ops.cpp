// Table operations on a 1,000,000-row table of 10 columns next to sqlite3 doing the same
// work in the same run: inserting a column (ALTER TABLE ADD COLUMN + UPDATE), inserting
// 1,000 rows at the top (INSERT), grouping rows on a key with a sum (GROUP BY into a new
// table), selecting rows by a mask (WHERE into a new table), merging two sorted halves
// (UNION ALL ... ORDER BY into a new table) and looking up 100,000 keys of a second table
// (UPDATE ... FROM on an indexed key). A plain copy of the bytes behind the gap is the
// floor for inserting at the top.
//
// Durability is the same on both sides. sqlite3 runs with synchronous=OFF and
// journal_mode=MEMORY, one transaction per operation, prepared statements. Argument 0:
// neither side syncs (the table side's rebuilds skip their fsync); argument 1: both sides
// sync their file once at the end of the operation, after syncing what the untimed
// preparation wrote. Every pass starts both sides from fresh copies; the tables grouped
// and merged are already in key order on both sides (WITHOUT ROWID tables keyed on the
// sort columns for sqlite3). Values written change on every repetition.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "qdw/commands/GroupMerge.h"
#include "qdw/commands/Lookups.h"
#include "qdw/commands/MaskSelect.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace fs = std::filesystem;

// The table side has no setting to leave its files unsynced, so for argument 0 the bench
// stands in for fsync; every other call reaches the kernel.
static bool gSkipSync = false;
extern "C" int fsync(int fd) { return gSkipSync ? 0 : static_cast<int>(::syscall(SYS_fsync, fd)); }

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;
constexpr int kWidth = 10;
constexpr int kKeys = 100000;

std::string gFolder;
sqlite3* gDb = nullptr;
int gPass = 0;  // makes every repetition write other values

struct Cleanup {
  ~Cleanup() {
    if (gDb) sqlite3_close(gDb);
    std::error_code ec;
    if (!gFolder.empty()) fs::remove_all(gFolder, ec);
  }
} gCleanup;

std::string Path(const std::string& name) { return gFolder + "/" + name; }

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s failed: %s %s\n", what, qdw::RunErrorText.c_str(),
               qdw::ErrorCount() ? qdw::ErrorTextAt(0).c_str() : "");
  std::abort();
}

void Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(gDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "");
    std::abort();
  }
}

void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  Require(fd >= 0 && ::fsync(fd) == 0, "fsync");
  ::close(fd);
}

std::string Key(int row) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "k%07d", row);
  return buf;
}

// Row r: a unique sorted key, a number 0..999, a group key shared by 10 rows, text.
void RowCells(int r, std::vector<std::string>& cells) {
  char buf[32];
  cells.assign(kColumns, "");
  cells[0] = Key(r);
  cells[1] = std::to_string(r % 1000);
  std::snprintf(buf, sizeof buf, "g%06d", r / 10);
  cells[2] = buf;
  for (int c = 3; c < kColumns; ++c) {
    std::snprintf(buf, sizeof buf, "r%dc%d", r, c + 1);
    cells[static_cast<size_t>(c)] = std::string(buf).substr(0, kWidth);
  }
}

// NAME.BSF/.FMT of 10 columns of width 10 from the rows `first`, `first + step`, ...
// Row 1 of the big table is the mask row ">=500" in column 2.
void WriteQdwTable(const std::string& name, int first, int step, int count, bool maskRow) {
  std::string fmt;
  for (int c = 0; c < kColumns; ++c) fmt += std::to_string(kWidth) + "\r\n";
  FILE* f = std::fopen(Path(name + ".FMT").c_str(), "wb");
  std::fwrite(fmt.data(), 1, fmt.size(), f);
  std::fclose(f);
  f = std::fopen(Path(name + ".BSF").c_str(), "wb");
  std::string record(kColumns * kWidth, ' ');
  std::fwrite(record.data(), 1, record.size(), f);
  std::vector<std::string> cells;
  for (int i = 0; i < count; ++i) {
    record.assign(kColumns * kWidth, ' ');
    if (maskRow && i == 0) {
      record.replace(kWidth, 5, ">=500");
    } else {
      RowCells(first + i * step, cells);
      for (int c = 0; c < kColumns; ++c) record.replace(static_cast<size_t>(c * kWidth), cells[static_cast<size_t>(c)].size(), cells[static_cast<size_t>(c)]);
    }
    std::fwrite(record.data(), 1, record.size(), f);
  }
  std::fclose(f);
}

void WriteKeys() {
  std::mt19937 rng(static_cast<unsigned>(gPass));
  std::string fmt = "10\r\n10\r\n";
  FILE* f = std::fopen(Path("KEYS.FMT").c_str(), "wb");
  std::fwrite(fmt.data(), 1, fmt.size(), f);
  std::fclose(f);
  f = std::fopen(Path("KEYS.BSF").c_str(), "wb");
  std::string record(20, ' ');
  std::fwrite(record.data(), 1, record.size(), f);
  sqlite3_stmt* st = nullptr;
  Exec("BEGIN");
  Exec("DELETE FROM keys");
  sqlite3_prepare_v2(gDb, "INSERT INTO keys VALUES(?,?)", -1, &st, nullptr);
  for (int i = 0; i < kKeys; ++i) {
    const std::string k = Key(static_cast<int>(rng() % (kRows - 1)) + 2);
    const std::string v = "v" + std::to_string(gPass) + "_" + std::to_string(i);
    record.assign(20, ' ');
    record.replace(0, k.size(), k);
    record.replace(10, std::min<size_t>(v.size(), 10), v.substr(0, 10));
    std::fwrite(record.data(), 1, record.size(), f);
    sqlite3_bind_text(st, 1, k.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, v.substr(0, 10).c_str(), -1, SQLITE_TRANSIENT);
    Require(sqlite3_step(st) == SQLITE_DONE, "insert key");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec("COMMIT");
  std::fclose(f);
}

void InsertSqliteRows(const char* table, int first, int step, int count) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(gDb, (std::string("INSERT INTO ") + table + "(c1, c2, c3, c4, c5, c6, c7, c8, c9, c10) VALUES(?,?,?,?,?,?,?,?,?,?)").c_str(), -1, &st,
                     nullptr);
  std::vector<std::string> cells;
  for (int i = 0; i < count; ++i) {
    RowCells(first + i * step, cells);
    for (int c = 0; c < kColumns; ++c)
      if (c == 1)
        sqlite3_bind_double(st, 2, std::stod(cells[1]));
      else
        sqlite3_bind_text(st, c + 1, cells[static_cast<size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
    Require(sqlite3_step(st) == SQLITE_DONE, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}

void OpenDatabase(const char* name) {
  Require(sqlite3_open(Path(name).c_str(), &gDb) == SQLITE_OK, "sqlite open");
  Exec("PRAGMA synchronous=OFF");
  Exec("PRAGMA journal_mode=MEMORY");
}

void Setup() {
  if (!gFolder.empty()) return;
  char folder[] = "/tmp/bench_qdw_table_ops_XXXXXX";
  Require(mkdtemp(folder) != nullptr, "mkdtemp");
  gFolder = folder;
  qdw::CreateFoundationStacks();
  Require(::chdir(gFolder.c_str()) == 0, "chdir");
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
  WriteQdwTable("PRISTINE", 1, 1, kRows, true);
  WriteQdwTable("H1", 2, 2, kRows / 2, false);
  WriteQdwTable("H2", 3, 2, kRows / 2, false);
  OpenDatabase("pristine.db");
  const std::string columns = "c1 TEXT, c2 REAL, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, c10 TEXT";
  Exec("CREATE TABLE t(" + columns + ")");
  for (const char* t : {"h1", "h2"}) Exec(std::string("CREATE TABLE ") + t + "(" + columns + ", PRIMARY KEY(c1)) WITHOUT ROWID");
  Exec("CREATE TABLE tg(" + columns + ", PRIMARY KEY(c3, c1)) WITHOUT ROWID");
  Exec("CREATE TABLE keys(k TEXT, v TEXT)");
  Exec("BEGIN");
  InsertSqliteRows("t", 1, 1, kRows);
  InsertSqliteRows("tg", 1, 1, kRows);
  InsertSqliteRows("h1", 2, 2, kRows / 2);
  InsertSqliteRows("h2", 3, 2, kRows / 2);
  Exec("COMMIT");
  Exec("CREATE INDEX t_c1 ON t(c1)");
  sqlite3_close(gDb);
  gDb = nullptr;
}

// The database fresh from its pristine copy, as the QdW side starts from its own.
void FreshDatabase() {
  if (gDb) sqlite3_close(gDb);
  gDb = nullptr;
  fs::copy_file(Path("pristine.db"), Path("bench.db"), fs::copy_options::overwrite_existing);
  OpenDatabase("bench.db");
}

// The big table fresh from its pristine copy, as the current table.
void FreshBigTable() {
  qdw::StopTableEngine();
  qdw::ClearRunError();
  qdw::ClearErrorState();
  for (const char* ext : {".BSF", ".FMT"})
    fs::copy_file(Path(std::string("PRISTINE") + ext), Path(std::string("BIG") + ext), fs::copy_options::overwrite_existing);
  qdw::PushCurrentTable("BIG.BSF");
  Require(qdw::CurrentTable && qdw::CurrentTable->rowCount == kRows, "open");
}

void Done(const char* what, bool sync, const std::string& file) {
  Require(!qdw::IsRunErrorSet() && !qdw::IsErrorPending(), what);
  if (sync) SyncFile(Path(file));
}

template <class Op>
void RunQdw(benchmark::State& state, const char* what, const std::string& file, Op op) {
  Setup();
  gSkipSync = state.range(0) == 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++gPass;
    FreshBigTable();
    // With syncing, only what the operation itself writes is flushed in the timing.
    if (state.range(0) != 0) SyncFile(Path("BIG.BSF"));
    state.ResumeTiming();
    op();
    Done(what, state.range(0) != 0, file);
  }
  qdw::StopTableEngine();
  gSkipSync = false;
}

template <class Prepare, class Op>
void RunSqlite(benchmark::State& state, Prepare prepare, Op op) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    ++gPass;
    FreshDatabase();
    prepare();
    if (state.range(0) != 0) SyncFile(Path("bench.db"));
    state.ResumeTiming();
    Exec("BEGIN");
    op();
    Exec("COMMIT");
    if (state.range(0) != 0) SyncFile(Path("bench.db"));
  }
}

// ---- inserting a column ----

void BM_QdwInsertColumn(benchmark::State& state) {
  RunQdw(state, "insert column", "BIG.BSF", [] { qdw::InsertOrDeleteColumns(1, 5, kWidth); });
}

void BM_SqliteAddColumnUpdate(benchmark::State& state) {
  RunSqlite(state, [] {}, [] {
    const std::string column = "x" + std::to_string(gPass);
    Exec("ALTER TABLE t ADD COLUMN " + column + " TEXT");
    Exec("UPDATE t SET " + column + " = 'p" + std::to_string(gPass) + "'");
  });
}

// ---- inserting 1,000 rows at the top ----

void BM_QdwInsertRowsAtTop(benchmark::State& state) {
  RunQdw(state, "insert rows", "BIG.BSF", [] { qdw::InsertRows(1, 1000); });
}

// The floor: the first record, 1,000 blank ones and a kernel copy of every byte behind
// them into a new file that takes the table's name.
void BM_CopyFloorInsertRows(benchmark::State& state) {
  RunQdw(state, "copy floor", "BIG.BSF", [] {
    qdw::StopTableEngine();
    const std::string from = Path("BIG.BSF"), to = Path(".BIG.BSF.copy");
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Require(in >= 0 && out >= 0, "copy open");
    const size_t record = kColumns * kWidth;
    std::string head(record * 1001, ' ');
    Require(::pread(in, head.data(), record, 0) == static_cast<ssize_t>(record), "copy head");
    Require(::write(out, head.data(), head.size()) == static_cast<ssize_t>(head.size()), "copy write");
    loff_t at = static_cast<loff_t>(record);
    for (ssize_t n; (n = ::copy_file_range(in, &at, out, nullptr, 1 << 30, 0)) > 0;) {
    }
    Require(::fsync(out) == 0, "copy fsync");
    ::close(in);
    ::close(out);
    Require(::rename(to.c_str(), from.c_str()) == 0, "copy rename");
  });
}

void BM_SqliteInsertRows(benchmark::State& state) {
  RunSqlite(state, [] {}, [] { InsertSqliteRows("t", kRows + gPass * 1000, 1, 1000); });
}

// ---- grouping on a key with a sum ----

void BM_QdwGroupSum(benchmark::State& state) {
  RunQdw(state, "group", "BIG.BSF", [] { qdw::GroupRows(1, 1, kRows, kColumns, 3, 2, 2, 1); });
}

void BM_SqliteGroupBy(benchmark::State& state) {
  RunSqlite(state, [] {}, [] {
    Exec("CREATE TABLE g AS SELECT c1, sum(c2), c3, c4, c5, c6, c7, c8, c9, c10 FROM tg GROUP BY c3");
  });
}

// ---- selecting by a mask ----

void BM_QdwSelectByMask(benchmark::State& state) {
  RunQdw(state, "select", "SEL.BSF", [] { qdw::SelectByMask("SEL.BSF", 0, 0, qdw::kMaskAnd, 1); });
}

void BM_SqliteWhere(benchmark::State& state) {
  RunSqlite(state, [] {},
            [] { Exec("CREATE TABLE s AS SELECT * FROM t WHERE c2 >= 500"); });
}

// ---- merging two sorted halves ----

void BM_SqliteUnionOrderBy(benchmark::State& state) {
  RunSqlite(state, [] {},
            [] { Exec("CREATE TABLE m AS SELECT * FROM h1 UNION ALL SELECT * FROM h2 ORDER BY c1"); });
}

// ---- looking up 100,000 keys ----

void BM_QdwLookupSorted(benchmark::State& state) {
  Setup();
  gSkipSync = state.range(0) == 0;
  for (auto _ : state) {
    state.PauseTiming();
    ++gPass;
    FreshDatabase();
    WriteKeys();
    FreshBigTable();
    if (state.range(0) != 0) SyncFile(Path("BIG.BSF"));
    state.ResumeTiming();
    qdw::LookupFromTable("KEYS.BSF", 1, 2, 2, 1, 4, 1, 0, 200, 0, 0);
    Done("lookup", state.range(0) != 0, "BIG.BSF");
  }
  qdw::StopTableEngine();
  gSkipSync = false;
}

void BM_SqliteJoinUpdate(benchmark::State& state) {
  RunSqlite(state, [] { WriteKeys(); }, [] { Exec("UPDATE t SET c4 = keys.v FROM keys WHERE t.c1 = keys.k"); });
}

}  // namespace

// The merge list is written before each measured pass of the merge.
static void WriteMergeList() {
  std::string fmt = "10\r\n";
  FILE* f = std::fopen(Path("L.FMT").c_str(), "wb");
  std::fwrite(fmt.data(), 1, fmt.size(), f);
  std::fclose(f);
  f = std::fopen(Path("L.BSF").c_str(), "wb");
  const std::string rows = std::string(10, ' ') + "H1        " + "H2        ";
  std::fwrite(rows.data(), 1, rows.size(), f);
  std::fclose(f);
}

static void BM_QdwMerge(benchmark::State& state) {
  Setup();
  gSkipSync = state.range(0) == 0;
  for (auto _ : state) {
    state.PauseTiming();
    WriteMergeList();
    qdw::ClearRunError();
    qdw::ClearErrorState();
    state.ResumeTiming();
    qdw::MergeTables("L.BSF", 1, 1, 2, 1);
    Done("merge", state.range(0) != 0, "L.BSF");
  }
  gSkipSync = false;
}

#define TABLE_BENCH(name) BENCHMARK(name)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime()
TABLE_BENCH(BM_QdwInsertColumn);
TABLE_BENCH(BM_SqliteAddColumnUpdate);
TABLE_BENCH(BM_QdwInsertRowsAtTop);
TABLE_BENCH(BM_CopyFloorInsertRows);
TABLE_BENCH(BM_SqliteInsertRows);
TABLE_BENCH(BM_QdwGroupSum);
TABLE_BENCH(BM_SqliteGroupBy);
TABLE_BENCH(BM_QdwSelectByMask);
TABLE_BENCH(BM_SqliteWhere);
TABLE_BENCH(BM_QdwMerge);
TABLE_BENCH(BM_SqliteUnionOrderBy);
TABLE_BENCH(BM_QdwLookupSorted);
TABLE_BENCH(BM_SqliteJoinUpdate);

BENCHMARK_MAIN();
