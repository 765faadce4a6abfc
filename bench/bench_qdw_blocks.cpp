// Block operations of the command machine on a table of 1,000,000 rows by 10 columns:
// SUM and COUNT of a column, counting the cells that hold a text over all 10,000,000
// cells, and a sort on three keys; beside sqlite3 doing SUM, COUNT, a LIKE count and an
// ORDER BY on the same rows (prepared statements, in-process), and GNU sort on the same
// rows as text, in the same run. The sorts by a number and by three texts write the
// table sorted, beside sqlite3 writing the sorted rows or an index in one transaction.
// The table side here is the operation alone; bench_qdw_sales times whole programs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/BlockSort.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;
constexpr int kWidth = 8;
constexpr const char* kSought = "QX";

std::string gFolder;

std::string Path(const char* name) { return gFolder + "/" + name; }

struct Cleanup {
  ~Cleanup() {
    if (gFolder.empty()) return;
    for (const char* f : {"B.BSF", "B.FMT", "B.ORIG", "b.db", "rows.txt", "sorted.txt"}) std::remove(Path(f).c_str());
    rmdir(gFolder.c_str());
  }
} gCleanup;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, qdw::RunErrorText.c_str());
    std::abort();
  }
}

// Cell texts of both sides: column 1 a number with two decimals, the others short words
// of capital letters, a few of which hold the sought text.
struct Data {
  std::string bsf;   // header record + rows
  std::string text;  // the rows as lines, cells separated by "|"
  Data() {
    std::mt19937 rng(7);
    bsf.assign(kColumns * kWidth, ' ');
    bsf.reserve(static_cast<size_t>(kRows + 1) * kColumns * kWidth);
    char cell[kWidth + 1];
    for (int r = 0; r < kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        int n = 0;
        if (c == 1) {
          n = std::snprintf(cell, sizeof cell, "%d.%02d", static_cast<int>(rng() % 100000), static_cast<int>(rng() % 100));
        } else {
          n = 2 + static_cast<int>(rng() % 5);
          for (int k = 0; k < n; ++k) cell[k] = static_cast<char>('A' + rng() % 26);
        }
        std::string padded(cell, static_cast<size_t>(n));
        text += padded + (c < kColumns ? "|" : "\n");
        padded.resize(kWidth, ' ');
        bsf += padded;
      }
    }
  }
};

const Data& TheData() {
  static Data d;
  return d;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen(name.c_str(), "wb");
  Require(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0, "write");
}

void Setup() {
  if (!gFolder.empty()) return;
  char folder[] = "/tmp/bench_qdw_blocks_XXXXXX";
  Require(mkdtemp(folder) != nullptr, "mkdtemp");
  gFolder = folder;
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
  std::string fmt;
  for (int c = 0; c < kColumns; ++c) fmt += std::to_string(kWidth) + "\r\n";
  WriteFile(Path("B.FMT"), fmt);
  WriteFile(Path("B.BSF"), TheData().bsf);
  WriteFile(Path("rows.txt"), TheData().text);
  qdw::PushCurrentTable(Path("B.BSF"));
  Require(qdw::CurrentTable && qdw::CurrentTable->rowCount == kRows, "open");

  sqlite3* db = nullptr;
  Require(sqlite3_open(Path("b.db").c_str(), &db) == SQLITE_OK, "sqlite open");
  sqlite3_exec(db, "CREATE TABLE t(c1 REAL, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, c10 TEXT)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  const std::string& bsf = TheData().bsf;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      std::string cell = bsf.substr(static_cast<size_t>(r * kColumns + c) * kWidth, kWidth);
      cell.erase(cell.find_last_not_of(' ') + 1);
      if (c == 0)
        sqlite3_bind_double(st, 1, std::strtod(cell.c_str(), nullptr));
      else
        sqlite3_bind_text(st, c + 1, cell.c_str(), static_cast<int>(cell.size()), SQLITE_TRANSIENT);
    }
    Require(sqlite3_step(st) == SQLITE_DONE, "insert");
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// The durability of the table side, which syncs a sorted table once: the journal in
// memory and one sync at the commit. With sqlite3's defaults each commit synced six
// times (the journal four times, its folder, the database) and its 2 MB page cache made
// the sorter spill to a temporary file, which made the sorts look slow beside QdW's.
sqlite3* OpenDb() {
  Setup();
  sqlite3* db = nullptr;
  Require(sqlite3_open(Path("b.db").c_str(), &db) == SQLITE_OK, "sqlite open");
  for (const char* pragma : {"PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=NORMAL", "PRAGMA cache_size=-1048576",
                             "PRAGMA temp_store=MEMORY"})
    Require(sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) == SQLITE_OK, pragma);
  return db;
}

// One number out of a prepared query.
double Query(sqlite3_stmt* st) {
  Require(sqlite3_step(st) == SQLITE_ROW, "query");
  const double x = sqlite3_column_double(st, 0);
  sqlite3_reset(st);
  return x;
}

void BM_QdwSum(benchmark::State& state) {
  Setup();
  double sum = 0;
  for (auto _ : state) {
    sum = qdw::SumBlockCells(1, 1, kRows, 1);
    benchmark::DoNotOptimize(sum);
  }
  Require(!qdw::IsRunErrorSet() && sum > 0, "sum");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteSum(benchmark::State& state) {
  sqlite3* db = OpenDb();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT SUM(c1) FROM t", -1, &st, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(Query(st));
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QdwCount(benchmark::State& state) {
  Setup();
  int32_t n = 0;
  for (auto _ : state) {
    n = qdw::CountFilledCells(1, 1, kRows, 1);
    benchmark::DoNotOptimize(n);
  }
  Require(n == kRows, "count");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteCount(benchmark::State& state) {
  sqlite3* db = OpenDb();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT COUNT(c1) FROM t", -1, &st, nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(Query(st));
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The replace command's count: every cell holding the text, case-insensitively.
void BM_QdwSearchCount(benchmark::State& state) {
  Setup();
  int32_t hits = 0;
  for (auto _ : state) {
    qdw::TableSearchState.mode = 2;
    qdw::SearchTable(kSought, 1, 1, 1, 1, 2);
    hits = qdw::TableSearch.hitCount;
    benchmark::ClobberMemory();
  }
  Require(!qdw::IsRunErrorSet() && hits > 0, "search");
  state.counters["hits"] = hits;
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BM_SqliteLikeCount(benchmark::State& state) {
  sqlite3* db = OpenDb();
  std::string sql = "SELECT SUM(";
  for (int c = 1; c <= kColumns; ++c) sql += std::string(c > 1 ? "+" : "") + "(c" + std::to_string(c) + " LIKE ?1)";
  sql += ") FROM t";
  sqlite3_stmt* st = nullptr;
  Require(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, "prepare like");
  const std::string pattern = std::string("%") + kSought + "%";
  sqlite3_bind_text(st, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
  double hits = 0;
  for (auto _ : state) {
    hits = Query(st);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows * kColumns);
}

void BM_SqliteOrderBy(benchmark::State& state) {
  sqlite3* db = OpenDb();
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT * FROM t ORDER BY c2, c3, c4", -1, &st, nullptr);
  for (auto _ : state) {
    int64_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
      ++rows;
    }
    sqlite3_reset(st);
    Require(rows == kRows, "order by");
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GnuSortThreeKeys(benchmark::State& state) {
  Setup();
  const std::string command =
      "LC_ALL=C sort -t'|' -k2,2 -k3,3 -k4,4 " + Path("rows.txt") + " -o " + Path("sorted.txt");
  for (auto _ : state) Require(std::system(command.c_str()) == 0, "sort");
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The sort as the user has it: the rows read, ordered and the table written sorted and
// synced once (beside its file, renamed when whole). sqlite3 does the same work in one
// transaction (its documented road for bulk changes), committed and synced once: the
// rows ordered into a table of their own, or the keys into an index.
void QdwSort(benchmark::State& state, char order, int32_t key1, int32_t key2, int32_t key3) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    qdw::BaseFileObj& t = *qdw::CurrentTable;
    Require(t.file.Seek(0) && t.file.Write(TheData().bsf.data(), static_cast<size_t>(kRows + 1)), "restore");
    state.ResumeTiming();
    qdw::SortBlock(order, 1, 1, kRows, kColumns, key1, key2, key3);
  }
  Require(!qdw::IsRunErrorSet() && qdw::CurrentTable->rowCount == kRows, "sort");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void SqliteSort(benchmark::State& state, const char* work, const char* undo) {
  sqlite3* db = OpenDb();
  for (auto _ : state) {
    Require(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK, "begin");
    Require(sqlite3_exec(db, work, nullptr, nullptr, nullptr) == SQLITE_OK, "sqlite sort");
    Require(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
    state.PauseTiming();
    Require(sqlite3_exec(db, undo, nullptr, nullptr, nullptr) == SQLITE_OK, "undo");
    state.ResumeTiming();
  }
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QdwSortNumbers(benchmark::State& state) { QdwSort(state, '>', 1, 0, 0); }
void BM_SqliteSortedTableNumbers(benchmark::State& state) {
  SqliteSort(state, "CREATE TABLE s AS SELECT * FROM t ORDER BY c1", "DROP TABLE s");
}
void BM_SqliteIndexNumbers(benchmark::State& state) { SqliteSort(state, "CREATE INDEX i ON t(c1)", "DROP INDEX i"); }
// Each repetition sorts the unsorted rows again: the file is put back untimed.
void BM_QdwSortThreeKeys(benchmark::State& state) { QdwSort(state, '+', 2, 3, 4); }
void BM_SqliteSortedTableTexts(benchmark::State& state) {
  SqliteSort(state, "CREATE TABLE s AS SELECT * FROM t ORDER BY c2, c3, c4", "DROP TABLE s");
}
void BM_SqliteIndexTexts(benchmark::State& state) { SqliteSort(state, "CREATE INDEX i ON t(c2, c3, c4)", "DROP INDEX i"); }

BENCHMARK(BM_QdwSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteSum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdwCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdwSearchCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteLikeCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdwSortNumbers)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSortedTableNumbers)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteIndexNumbers)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QdwSortThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSortedTableTexts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteIndexTexts)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteOrderBy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GnuSortThreeKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
