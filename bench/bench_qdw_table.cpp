// A table of 10 columns: appending 1,000,000 rows, reading every cell of one column and
// writing 100,000 random cells, next to sqlite3 doing the same in the same run (one
// transaction per operation, prepared statements, synchronous=OFF and
// journal_mode=MEMORY). Argument 0: neither side syncs; argument 1: both sync their file
// once at the end of the operation. The random cells get other values on every pass.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;
// The longest appended text, "r1000000c10", has 11 characters and so fits the field.
constexpr int kWidth = 12;
constexpr int kRandomCells = 100000;
// Columns count from 1. The SELECT in BM_SqliteReadColumn names c5 literally, so change both
// together.
constexpr int kReadColumn = 5;

std::string gFolder;
int gPass = 0;  // the random cells change on every pass

std::string SqliteFile();

// Leaves nothing behind in the temporary folder when the program ends.
struct Cleanup {
  // The empty check matters because SqliteFile() goes through Folder(), which would otherwise
  // create a new folder at exit. The files go first, since rmdir only removes an empty directory.
  ~Cleanup() {
    if (gFolder.empty()) return;
    std::remove((gFolder + "/BENCH.BSF").c_str());
    std::remove((gFolder + "/BENCH.FMT").c_str());
    std::remove(SqliteFile().c_str());
    rmdir(gFolder.c_str());
  }
} gCleanup;

// Asking for a path is what triggers the setup: the first call makes the folder, creates the
// foundation stacks and points the working and program folders at it. Later calls only return the
// name, with a non-empty gFolder as the sign that this is done.
const std::string& Folder() {
  if (gFolder.empty()) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/bench_qdw_table_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    gFolder = folder;
    qdw::CreateFoundationStacks();
    qdw::SetWorkingFolder(gFolder);
    qdw::SetProgramFolder(gFolder);
  }
  return gFolder;
}

// The same cell texts on both sides: "r<row>c<column>".
size_t CellText(char* out, int row, int column) {
  // Writes no terminating zero, so the returned length is the only end mark. Row 1000000, column
  // 10 gives "r1000000c10" and 11. Even the longest negative int with a two-digit column needs 15
  // characters, within the limit of 16 that the buffer must hold.
  char* p = out;
  *p++ = 'r';
  p = std::to_chars(p, out + 16, row).ptr;
  *p++ = 'c';
  p = std::to_chars(p, out + 16, column).ptr;
  return static_cast<size_t>(p - out);
}

// The fixed seed gives both sides the same cells in the same order. A cell may be drawn more than
// once.
struct RandomCells {
  std::vector<int> rows, columns;
  RandomCells() {
    std::mt19937 rng(2024);
    for (int i = 0; i < kRandomCells; ++i) {
      // The remainder is 0 to 999999, so adding 1 gives rows 1 to 1000000, which serve both as
      // table rows and as sqlite rowids.
      rows.push_back(static_cast<int>(rng() % kRows) + 1);
      columns.push_back(static_cast<int>(rng() % kColumns) + 1);
    }
  }
};
const RandomCells& Cells() {
  static RandomCells c;
  return c;
}

// Unlike assert, the condition is evaluated in every build, so callers can put the working call
// itself inside it.
void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "%s failed: %s\n", what, qdw::ErrorCount() ? qdw::ErrorTextAt(0).c_str() : "");
    std::abort();
  }
}

// fsync acts on the file, not on the descriptor, so a second read-only descriptor also flushes
// what was written through another one.
void SyncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  Require(fd >= 0 && ::fsync(fd) == 0, "fsync");
  ::close(fd);
}

// ---- QdW table ----

std::string QdwTable() { return Folder() + "/BENCH.BSF"; }

// Fills the table block by block: advance the buffer, write the fields straight into its records,
// then write the block back. Rows continue after t.rowCount, which is only updated at the end.
void QdwAppend(qdw::BaseFileObj& t) {
  qdw::OpenRowBuffer(t, t.rowCount + 1, kRows);
  qdw::TFileBufObj& b = *t.rowBuffer;
  int row = t.rowCount;
  char cell[32];
  for (;;) {
    qdw::RowBufferAdvance(b);
    // An empty block means the requested range is used up.
    if (b.blockCount == 0) break;
    for (int i = 0; i < b.blockCount; ++i) {
      char* rec = qdw::RowBufferRecord(b, i);
      ++row;
      for (int c = 1; c <= kColumns; ++c) qdw::PutRecordField(t, rec, c, std::string_view(cell, CellText(cell, row, c)));
    }
    qdw::RowBufferWriteBack(b, t.file);
    Require(qdw::RecordedIoError == 0, "append");
  }
  qdw::CloseRowBuffer(t);
  t.rowCount = row;
}

void CreateQdwTable(qdw::BaseFileObj& t) {
  qdw::IArrayObj widths;
  qdw::IArrayObjInit(widths, kColumns);
  for (int c = 0; c < kColumns; ++c) qdw::IArrayObjPush(widths, kWidth);
  qdw::CreateTableFile(t, QdwTable(), "Bench", widths);
  qdw::IArrayObjDone(widths);
  // A new table has one blank row; start from none.
  qdw::OpenTableFile(t, QdwTable());
  Require(t.open, "open");
  // Position 1 is where the blank row starts. rowCount must be reset along with the truncation,
  // because QdwAppend starts at rowCount + 1.
  t.file.Seek(1);
  t.file.Truncate();
  t.rowCount = 0;
}

// Creating and closing the table are part of the measured time. The last pass leaves the full file
// on disk.
void BM_QdwAppendRows(benchmark::State& state) {
  for (auto _ : state) {
    qdw::BaseFileObj t;
    CreateQdwTable(t);
    QdwAppend(t);
    if (state.range(0)) SyncFile(QdwTable());
    qdw::CloseTableFile(t);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QdwReadColumn(benchmark::State& state) {
  qdw::BaseFileObj t;
  qdw::OpenTableFile(t, QdwTable());
  // Needs the complete table from the append benchmark, so running this one alone stops here.
  Require(t.open && t.rowCount == kRows, "open for reading");
  size_t total = 0;
  for (auto _ : state) {
    qdw::OpenRowBuffer(t, 1, t.rowCount);
    while (!t.rowBuffer->done) {
      qdw::RowBufferReadNext(*t.rowBuffer, t.file);
      for (int i = 0; i < t.rowBuffer->blockCount; ++i)
        total += qdw::GetRecordField(t, qdw::RowBufferRecord(*t.rowBuffer, i), kReadColumn).size();
    }
    qdw::CloseRowBuffer(t);
  }
  // Each field comes back at its full width, padding included, so one pass must add 1,000,000 * 12
  // = 12,000,000 characters.
  Require(total == static_cast<size_t>(state.iterations()) * kRows * kWidth, "column read");
  qdw::CloseTableFile(t);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_QdwWriteRandomCells(benchmark::State& state) {
  qdw::BaseFileObj t;
  qdw::OpenTableFile(t, QdwTable());
  Require(t.open && t.rowCount == kRows, "open for writing");
  // Fetched before the loop so that drawing the random numbers is not timed.
  const RandomCells& cells = Cells();
  char cell[32];
  for (auto _ : state) {
    ++gPass;
    for (int i = 0; i < kRandomCells; ++i) {
      // Negative numbers never match an appended text, and passes do not overlap: pass 1 uses
      // -100000 to -199999, pass 2 starts at -200000. For pass 1, i = 5 and column 3 the text is
      // "r-100005c3".
      const size_t n = CellText(cell, -i - gPass * kRandomCells, cells.columns[static_cast<size_t>(i)]);
      qdw::PutTableCell(t, cells.rows[static_cast<size_t>(i)], cells.columns[static_cast<size_t>(i)], std::string_view(cell, n));
    }
    if (state.range(0)) SyncFile(QdwTable());
  }
  // Errors are checked once after the loop, outside the timing.
  Require(!qdw::IsErrorPending(), "cell writes");
  qdw::CloseTableFile(t);
  state.SetItemsProcessed(state.iterations() * kRandomCells);
}

// ---- sqlite3 ----

std::string SqliteFile() { return Folder() + "/bench.db"; }

void Exec(sqlite3* db, const char* sql) { Require(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sql); }

// Both settings belong to the connection, so they are made on every open. With synchronous=OFF
// sqlite does not sync by itself, which leaves SyncFile as the only sync.
sqlite3* OpenDb() {
  sqlite3* db = nullptr;
  Require(sqlite3_open(SqliteFile().c_str(), &db) == SQLITE_OK, "sqlite open");
  Require(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr) == SQLITE_OK, "synchronous");
  Require(sqlite3_exec(db, "PRAGMA journal_mode=MEMORY", nullptr, nullptr, nullptr) == SQLITE_OK, "journal");
  return db;
}

void BM_SqliteAppendRows(benchmark::State& state) {
  for (auto _ : state) {
    // Every pass starts without a file; CREATE TABLE would fail if t were still there.
    std::remove(SqliteFile().c_str());
    sqlite3* db = OpenDb();
    Exec(db, "CREATE TABLE t(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT, c10 TEXT)");
    Exec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    char cell[32];
    for (int row = 1; row <= kRows; ++row) {
      // SQLITE_TRANSIENT makes sqlite copy each text at once, which is needed because all ten
      // columns share one buffer before the step.
      for (int c = 1; c <= kColumns; ++c)
        sqlite3_bind_text(st, c, cell, static_cast<int>(CellText(cell, row, c)), SQLITE_TRANSIENT);
      Require(sqlite3_step(st) == SQLITE_DONE, "insert");
      // A stepped statement must be reset before it accepts new bindings.
      sqlite3_reset(st);
    }
    // Finalized before the close, since sqlite3_close refuses while statements are outstanding.
    sqlite3_finalize(st);
    Exec(db, "COMMIT");
    if (state.range(0)) SyncFile(SqliteFile());
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteReadColumn(benchmark::State& state) {
  sqlite3* db = OpenDb();
  size_t total = 0;
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT c5 FROM t", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The pointer is only valid until the next step, so the text is copied into a string within
      // the same round.
      const auto* text = sqlite3_column_text(st, 0);
      total += std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(st, 0))).size();
    }
    sqlite3_finalize(st);
  }
  benchmark::DoNotOptimize(total);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SqliteWriteRandomCells(benchmark::State& state) {
  sqlite3* db = OpenDb();
  // A column name cannot be a bound parameter, so each column has its own statement. Slot 0 stays
  // null so that column numbers index directly.
  sqlite3_stmt* st[kColumns + 1] = {};
  for (int c = 1; c <= kColumns; ++c) {
    // The rows were inserted in order into an empty table, so rowid equals the row number.
    const std::string sql = "UPDATE t SET c" + std::to_string(c) + "=? WHERE rowid=?";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st[c], nullptr);
  }
  const RandomCells& cells = Cells();
  char cell[32];
  for (auto _ : state) {
    // The counter carries on from the other side's passes and from earlier runs of this function.
    ++gPass;
    Exec(db, "BEGIN");
    for (int i = 0; i < kRandomCells; ++i) {
      sqlite3_stmt* s = st[cells.columns[static_cast<size_t>(i)]];
      sqlite3_bind_text(s, 1, cell,
                        static_cast<int>(CellText(cell, -i - gPass * kRandomCells, cells.columns[static_cast<size_t>(i)])),
                        SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 2, cells.rows[static_cast<size_t>(i)]);
      Require(sqlite3_step(s) == SQLITE_DONE, "update");
      sqlite3_reset(s);
    }
    Exec(db, "COMMIT");
    if (state.range(0)) SyncFile(SqliteFile());
  }
  for (int c = 1; c <= kColumns; ++c) sqlite3_finalize(st[c]);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRandomCells);
}

// The appends leave the tables that the reads and writes then use.
BENCHMARK(BM_QdwAppendRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// Real time is used because waiting for fsync hardly shows up in CPU time.
BENCHMARK(BM_SqliteAppendRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The reads take no argument, as they have nothing to sync.
BENCHMARK(BM_QdwReadColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadColumn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QdwWriteRandomCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SqliteWriteRandomCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
