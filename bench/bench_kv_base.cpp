// A Kv base of 1,000,000 rows of 10 columns: summing a column, filling a block, inserting
// 1,000 rows at the top, inserting a column and sorting on two keys, next to sqlite3
// doing the same in the same run (prepared statements, one transaction, synchronous=OFF
// and journal_mode=MEMORY against our unsynced writes) and GNU sort for the sort.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPro.h"
#include "platform/ReplaceFile.h"

namespace {

// MakeRows produces one flat array of fixed-width records, which is loaded into a Kv base, an
// sqlite table or a text file for sort. The benchmarks build on each other: on each side the sum
// creates the data, and the fill and the row insertion carry on with it, so the order of
// registration matters. kv::CurrentBase and gDb carry the open data from one to the next.
// Benchmarks that change the layout or the row order reload their rows with the timer stopped.
constexpr int kRows = 1000000;
constexpr int kColumns = 10;
constexpr int kWidth = 10;
constexpr int kRecord = kColumns * kWidth;
constexpr int kInserted = 1000;

// Empty until Folder() has made the directory, which is also how Cleanup knows whether there is
// anything to remove.
std::string gFolder;
std::string BaseFile() { return gFolder + "/BENCH.BSF"; }
std::string SqliteFile() { return gFolder + "/bench.db"; }
std::string TextFile() { return gFolder + "/rows.txt"; }

// Runs when the program ends. Bases are popped before their files are deleted, and rmdir succeeds
// only on an empty folder, so a new kind of file has to be added to the list. gCleanup must stay
// below gFolder: statics are destroyed in reverse order, and the destructor still needs the path.
struct Cleanup {
  ~Cleanup() {
    if (gFolder.empty()) return;
    while (kv::CurrentBase) kv::PopCurrentBase();
    for (const char* f : {"/BENCH.BSF", "/BENCH.FMT", "/bench.db", "/rows.txt", "/sorted.txt"})
      std::remove((gFolder + f).c_str());
    rmdir(gFolder.c_str());
  }
} gCleanup;

void Folder() {
  if (!gFolder.empty()) return;
  char folder[] = "/tmp/bench_kv_base_XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  gFolder = folder;
}

// Ends the whole run and not just one benchmark, because later ones work on the data this one
// leaves.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, kv::CurrentError.text.c_str());
    std::abort();
  }
}

// The same cells on both sides: row number, a key of 1,000 values, a number, a second
// key, then texts. `seed` changes the keys and numbers between repetitions.
void Cell(char* out, int row, int column, uint32_t random) {
  char text[32];
  int n = 0;
  // With row 1 and random 123456, column 2 is "k456", column 3 "23456", column 6 "m00482" and
  // column 4 "t1c4". The leading zeros make byte order equal numeric order within each key column.
  switch (column) {
    case 1: n = std::snprintf(text, sizeof text, "%d", row); break;
    case 2: n = std::snprintf(text, sizeof text, "k%03u", random % 1000); break;
    case 3: n = std::snprintf(text, sizeof text, "%u", random % 100000); break;
    case 6: n = std::snprintf(text, sizeof text, "m%05u", (random >> 8) % 50000); break;
    default: n = std::snprintf(text, sizeof text, "t%dc%d", row % 9973, column); break;
  }
  // Cells are padded with blanks and carry no terminator, so readers have to go by kWidth.
  std::memset(out, ' ', kWidth);
  std::memcpy(out, text, static_cast<size_t>(std::min(n, kWidth)));
}

std::vector<char> MakeRows(uint32_t seed) {
  std::vector<char> rows(static_cast<size_t>(kRows) * kRecord);
  std::mt19937 rng(seed);
  for (int r = 0; r < kRows; ++r) {
    // One random number serves all cells of a row, so a seed fixes the whole table and the three
    // sort benchmarks can make identical rows.
    const uint32_t random = rng();
    for (int c = 1; c <= kColumns; ++c) Cell(rows.data() + static_cast<size_t>(r) * kRecord + (c - 1) * kWidth, r + 1, c, random);
  }
  return rows;
}

// ---- Kv ----

void WriteKvBase(const std::vector<char>& rows) {
  while (kv::CurrentBase) kv::PopCurrentBase();
  // The format file has one line per column with its width, here ten lines of "10".
  std::string fmt;
  for (int c = 0; c < kColumns; ++c) fmt += std::to_string(kWidth) + "\r\n";
  Require(platform::WriteFileReplacing(gFolder + "/BENCH.FMT", fmt) == 0, "format");
  // A blank record comes before the data, so row 1 starts at byte 100 of the file and row r at r *
  // 100.
  std::string data(kRecord, ' ');
  data.append(rows.data(), rows.size());
  Require(platform::WriteFileReplacing(BaseFile(), data) == 0, "data");
  // The base is opened only once both files are in place; a null CurrentBase afterwards means that
  // it did not open.
  kv::PushCurrentBase(BaseFile());
  Require(kv::CurrentBase != nullptr, "open");
}

// These rows take 100 MB. They are made once and kept, so that both sums and both column
// insertions load the same cells.
struct Data {
  std::vector<char> rows = MakeRows(1);
};
const Data& Rows() {
  static Data d;
  return d;
}

// Also sets up the folder and the base for the fill and the row insertion that follow.
void BM_KvSumColumn(benchmark::State& state) {
  Folder();
  WriteKvBase(Rows().rows);
  double sum = 0;
  for (auto _ : state) sum += kv::BlockSum(1, 3, kRows, 3);
  Require(!kv::CurrentError.flag, "sum");
  benchmark::DoNotOptimize(sum);
}

void BM_KvFillBlock(benchmark::State& state) {
  int i = 0;
  // The text differs each time, "fill1", "fill2" and so on, so no repetition writes what the cells
  // already hold.
  for (auto _ : state) kv::FillBlock("fill" + std::to_string(++i), 1, 4, kRows, 5);
  Require(!kv::CurrentError.flag, "fill");
}

void BM_KvInsertRowsAtTop(benchmark::State& state) {
  // The base keeps the new rows, so five repetitions take it from 1,000,000 to 1,005,000 rows; the
  // sqlite table grows in the same way.
  for (auto _ : state) kv::InsertBaseRows(1, kInserted);
  Require(!kv::CurrentError.flag, "insert rows");
}

void BM_KvInsertColumn(benchmark::State& state) {
  for (auto _ : state) {
    // The base is written anew each time. Otherwise the columns would pile up, and the final check
    // for exactly one more would fail.
    state.PauseTiming();
    WriteKvBase(Rows().rows);
    state.ResumeTiming();
    kv::ChangeBaseColumns(1, 5, 8);
  }
  Require(!kv::CurrentError.flag && kv::BaseColumnCount(*kv::CurrentBase) == kColumns + 1, "insert column");
}

void BM_KvSortTwoKeys(benchmark::State& state) {
  // The three sort benchmarks all start here and use seeds 11, 12 and 13, so each repetition sorts
  // the same rows on every side. New rows are needed because a sorted base would be an easier
  // input.
  uint32_t seed = 10;
  for (auto _ : state) {
    state.PauseTiming();
    WriteKvBase(MakeRows(++seed));
    state.ResumeTiming();
    kv::SortBlock('+', 1, 1, kRows, kColumns, 2, 6, 0);
  }
  Require(!kv::CurrentError.flag, "sort");
}

// ---- sqlite3 ----

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, message ? message : "");
    std::abort();
  }
}

// The connection shared by the sqlite benchmarks. WriteSqliteTable replaces it; the sort closes it
// and sets it back to null.
sqlite3* gDb = nullptr;

// pos keeps the row order, as a base's row numbers do.
void WriteSqliteTable(const std::vector<char>& rows) {
  // The old connection is closed before its file is removed, so the new one starts on an empty
  // database.
  if (gDb) sqlite3_close(gDb);
  std::remove(SqliteFile().c_str());
  Require(sqlite3_open(SqliteFile().c_str(), &gDb) == SQLITE_OK, "sqlite open");
  // Both settings belong to the connection, so they are repeated after each open, and before BEGIN
  // because synchronous cannot change inside a transaction.
  Exec(gDb, "PRAGMA synchronous=OFF");
  Exec(gDb, "PRAGMA journal_mode=MEMORY");
  Exec(gDb, "CREATE TABLE t(pos INTEGER, c1 TEXT, c2 TEXT, c3 INTEGER, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, "
            "c9 TEXT, c10 TEXT)");
  Exec(gDb, "BEGIN");
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(gDb, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
  for (int r = 0; r < kRows; ++r) {
    sqlite3_bind_int(st, 1, r + 1);
    for (int c = 1; c <= kColumns; ++c) {
      const char* cell = rows.data() + static_cast<size_t>(r) * kRecord + (c - 1) * kWidth;
      // The padding is cut off, so "k456" is stored as 4 characters and not 10. A blank cell would
      // become an empty text.
      int n = kWidth;
      while (n > 0 && cell[n - 1] == ' ') --n;
      // Column 3 goes in as an integer, so the sum needs no conversion from text. The other cells
      // are bound without a copy, which works because rows outlives each step. Parameter numbers
      // are one higher than the column because pos comes first.
      if (c == 3)
        sqlite3_bind_int(st, c + 1, std::atoi(std::string(cell, static_cast<size_t>(n)).c_str()));
      else
        sqlite3_bind_text(st, c + 1, cell, n, SQLITE_STATIC);
    }
    Require(sqlite3_step(st) == SQLITE_DONE, "insert");
    // A statement has to be reset before it can take new values and run again.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(gDb, "COMMIT");
}

void BM_SqliteSumColumn(benchmark::State& state) {
  Folder();
  WriteSqliteTable(Rows().rows);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(gDb, "SELECT sum(c3) FROM t", -1, &st, nullptr);
  double sum = 0;
  for (auto _ : state) {
    Require(sqlite3_step(st) == SQLITE_ROW, "sum");
    sum += sqlite3_column_double(st, 0);
    // The single result row is read before the reset, which discards it and makes the next step
    // run the query afresh.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  benchmark::DoNotOptimize(sum);
}

void BM_SqliteFillBlock(benchmark::State& state) {
  sqlite3_stmt* st = nullptr;
  // ?1 appears twice, so one bound text fills both columns, matching columns 4 to 5 on the Kv
  // side.
  sqlite3_prepare_v2(gDb, "UPDATE t SET c4=?1, c5=?1", -1, &st, nullptr);
  int i = 0;
  for (auto _ : state) {
    const std::string text = "fill" + std::to_string(++i);
    Exec(gDb, "BEGIN");
    sqlite3_bind_text(st, 1, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    Require(sqlite3_step(st) == SQLITE_DONE, "fill");
    sqlite3_reset(st);
    Exec(gDb, "COMMIT");
  }
  sqlite3_finalize(st);
}

void BM_SqliteInsertRowsAtTop(benchmark::State& state) {
  sqlite3_stmt* shift = nullptr;
  sqlite3_stmt* insert = nullptr;
  // The shift has to run before the insertions, or the new rows would move too. Old row 1 goes to
  // position 1001, which leaves 1 to 1000 free.
  sqlite3_prepare_v2(gDb, "UPDATE t SET pos = pos + ?", -1, &shift, nullptr);
  sqlite3_prepare_v2(gDb, "INSERT INTO t(pos, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10) VALUES(?,'','',NULL,'','','','','','','')",
                     -1, &insert, nullptr);
  for (auto _ : state) {
    Exec(gDb, "BEGIN");
    sqlite3_bind_int(shift, 1, kInserted);
    Require(sqlite3_step(shift) == SQLITE_DONE, "shift");
    sqlite3_reset(shift);
    for (int r = 1; r <= kInserted; ++r) {
      sqlite3_bind_int(insert, 1, r);
      Require(sqlite3_step(insert) == SQLITE_DONE, "insert row");
      sqlite3_reset(insert);
    }
    Exec(gDb, "COMMIT");
  }
  sqlite3_finalize(shift);
  sqlite3_finalize(insert);
}

// A column at a position: the table is rebuilt with it, as the base is.
void BM_SqliteInsertColumn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    WriteSqliteTable(Rows().rows);
    state.ResumeTiming();
    Exec(gDb, "BEGIN");
    // The new column n stands between c4 and c5. sqlite can add a column only at the end, so the
    // rows are copied into a second table that then takes the old name.
    Exec(gDb, "CREATE TABLE t2(pos INTEGER, c1 TEXT, c2 TEXT, c3 INTEGER, c4 TEXT, n TEXT, c5 TEXT, c6 TEXT, c7 TEXT, "
              "c8 TEXT, c9 TEXT, c10 TEXT)");
    Exec(gDb, "INSERT INTO t2 SELECT pos, c1, c2, c3, c4, '', c5, c6, c7, c8, c9, c10 FROM t");
    Exec(gDb, "DROP TABLE t");
    Exec(gDb, "ALTER TABLE t2 RENAME TO t");
    Exec(gDb, "COMMIT");
  }
}

// Only appended at the end, which sqlite does without touching the rows.
void BM_SqliteAddColumnAtEnd(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) {
    // The number keeps the names apart, extra1 to extra3, since sqlite refuses a column name that
    // exists. This continues on the table left by the column insertion.
    const std::string sql = "ALTER TABLE t ADD COLUMN extra" + std::to_string(++i) + " TEXT DEFAULT ''";
    Exec(gDb, sql.c_str());
  }
}

// The rows are written back in the new order, as the sort of a base does.
void BM_SqliteSortTwoKeys(benchmark::State& state) {
  uint32_t seed = 10;
  for (auto _ : state) {
    state.PauseTiming();
    WriteSqliteTable(MakeRows(++seed));
    state.ResumeTiming();
    Exec(gDb, "BEGIN");
    // There is no index, so sqlite has to sort all the rows. Its default text comparison goes by
    // bytes, like LC_ALL=C for sort.
    Exec(gDb, "CREATE TABLE s AS SELECT * FROM t ORDER BY c2, c6");
    Exec(gDb, "DROP TABLE t");
    Exec(gDb, "ALTER TABLE s RENAME TO t");
    Exec(gDb, "COMMIT");
  }
  // The last sqlite benchmark closes the database, which lets Cleanup remove a file that is no
  // longer open.
  sqlite3_close(gDb);
  gDb = nullptr;
}

// ---- GNU sort on the same rows as text lines ----

void BM_GnuSortTwoKeys(benchmark::State& state) {
  uint32_t seed = 10;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<char> rows = MakeRows(++seed);
    std::string text;
    text.reserve(static_cast<size_t>(kRows) * (kRecord + 1));
    for (int r = 0; r < kRows; ++r) {
      text.append(rows.data() + static_cast<size_t>(r) * kRecord, kRecord);
      text += '\n';
    }
    Require(platform::WriteFileReplacing(TextFile(), text) == 0, "text");
    // Column c covers characters (c - 1) * 10 + 1 to c * 10 of a line, so keys 2 and 6 are 11 to
    // 20 and 51 to 60. -s keeps equal keys in input order instead of comparing whole lines.
    const std::string command = "LC_ALL=C sort -s -k1.11,1.20 -k1.51,1.60 -o " + gFolder + "/sorted.txt " + TextFile();
    state.ResumeTiming();
    Require(std::system(command.c_str()) == 0, "sort");
  }
}

// Fixed repetition counts make each function run once. If the library searched for a count, it
// would call them several times, and the growing bases and tables would differ in size between the
// two sides.
BENCHMARK(BM_KvSumColumn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteSumColumn)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KvFillBlock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteFillBlock)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KvInsertRowsAtTop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteInsertRowsAtTop)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KvInsertColumn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertColumn)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteAddColumnAtEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KvSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GnuSortTwoKeys)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
