// Exchange formats on a 1,000,000-row table of five columns beside the references in the
// same run: text export and import beside the sqlite3 shell's CSV output and .import,
// dBASE write and read beside shapelib, and IMPLODE beside `gzip -6` (time and size).
// Nothing is synced on either side; every side writes a fresh file of the same content.
#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"
#include "qdw/commands/DbfFiles.h"
#include "qdw/commands/Implode.h"
#include "qdw/commands/TextExchange.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 1000000;
// The sum, 8+10+8+6+12, is the record length written as 44 further down; a changed width needs
// that number changed too.
const std::vector<int> kWidths = {8, 10, 8, 6, 12};

std::string& gFolder = benchsupport::gScratchFolder;

std::string Path(const std::string& name) { return gFolder + "/" + name; }

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s failed: %s %s\n", what, qdw::RunErrorText.c_str(),
               qdw::ErrorCount() ? qdw::ErrorTextAt(0).c_str() : "");
  std::abort();
}

// Waits for the command to end, so a timed call includes starting the shell and the program.
void Shell(const std::string& command) { Require(std::system(command.c_str()) == 0, command.c_str()); }

// Pads with spaces on the right, or cuts: "R3" at width 8 becomes "R3" and six spaces. Every cell
// must have its exact width, or all cells after it would shift.
std::string Cell(std::string text, int width) {
  text.resize(static_cast<size_t>(width), ' ');
  return text;
}

// DATA.BSF of low-cardinality columns, the same rows as DATA.CSV and a sqlite3 table.
void MakeData() {
  // A folder name means the data is there. The first benchmark to run makes it, before its timed
  // loop, and the others share it.
  if (!gFolder.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "bench_qdw_exchange_XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  gFolder = pattern;
  // The process and the engine both work in the scratch folder, so a bare "IN.DBF" given to the
  // engine and Path("IN.DBF") given to shapelib are the same file.
  fs::current_path(gFolder);
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
  const char* cities[] = {"Sofia", "Varna", "Plovdiv", "Ruse", "Burgas", "Pleven", "Sliven", "Dobrich"};
  // The table starts with one blank record of 44 bytes as its header, so row r begins at byte r *
  // 44.
  std::string fmt, bsf(44, ' '), csv;
  for (int w : kWidths) fmt += std::to_string(w) + "\r\n";
  bsf.reserve(static_cast<size_t>(kRows + 1) * 44);
  for (int r = 1; r <= kRows; ++r) {
    // All but the id repeat: 8 cities, 5 regions, 997 quantities and 50 notes. Row 1000 is "1000",
    // "Sofia", "R0", "3", "note 0". The longest id, "1000000", still fits its 8 places.
    const std::string id = std::to_string(r), city = cities[r % 8], region = "R" + std::to_string(r % 5),
                      qty = std::to_string(r % 997), note = "note " + std::to_string(r % 50);
    bsf += Cell(id, 8) + Cell(city, 10) + Cell(region, 8) + Cell(qty, 6) + Cell(note, 12);
    csv += id + "," + city + "," + region + "," + qty + "," + note + "\n";
  }
  FILE* f = std::fopen(Path("DATA.FMT").c_str(), "wb");
  std::fwrite(fmt.data(), 1, fmt.size(), f);
  std::fclose(f);
  f = std::fopen(Path("DATA.BSF").c_str(), "wb");
  std::fwrite(bsf.data(), 1, bsf.size(), f);
  std::fclose(f);
  f = std::fopen(Path("DATA.CSV").c_str(), "wb");
  std::fwrite(csv.data(), 1, csv.size(), f);
  std::fclose(f);
  // The table is created before the import because the shell would otherwise take the first row as
  // column names. TEXT columns keep the digits as they were written.
  Shell("sqlite3 '" + Path("ref.db") +
        "' \"CREATE TABLE t(id TEXT, city TEXT, region TEXT, qty TEXT, note TEXT);\" \".mode csv\" \".import '" +
        Path("DATA.CSV") + "' t\"");
  // Left open as the current table for the whole run: the engine calls below work on it without
  // naming it.
  qdw::PushCurrentTable("DATA.BSF");
  Require(qdw::CurrentTable && !qdw::IsErrorPending(), "open DATA");
}

void BM_TextExport(benchmark::State& state) {
  MakeData();
  for (auto _ : state) {
    qdw::ExportBlockText("OUT.CSV", 1, 1, 1, kRows, 5, ',', 0);
    Require(!qdw::IsRunErrorSet(), "export");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite3CsvExport(benchmark::State& state) {
  MakeData();
  for (auto _ : state)
    Shell("sqlite3 '" + Path("ref.db") + "' \".mode csv\" \".output '" + Path("REF.CSV") + "'\" \"SELECT * FROM t;\"");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_TextImport(benchmark::State& state) {
  MakeData();
  for (auto _ : state) {
    // These are the rows the table was made from, so repeating the import puts the same values
    // back.
    qdw::ImportBlockText("DATA.CSV", 1, 1, kRows, 5, ',', 0);
    Require(!qdw::IsRunErrorSet(), "import");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Sqlite3CsvImport(benchmark::State& state) {
  MakeData();
  // The table is dropped and created within the timed command, so each import starts from an empty
  // one.
  for (auto _ : state)
    Shell("sqlite3 '" + Path("ref.db") + "' \"DROP TABLE IF EXISTS u;\" " +
          "\"CREATE TABLE u(id TEXT, city TEXT, region TEXT, qty TEXT, note TEXT);\" \".mode csv\" \".import '" +
          Path("DATA.CSV") + "' u\"");
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DbfWrite(benchmark::State& state) {
  MakeData();
  for (auto _ : state) {
    qdw::WriteDbfFile("OUT.DBF");
    Require(!qdw::IsRunErrorSet(), "dbf write");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShapelibWrite(benchmark::State& state) {
  MakeData();
  qdw::BaseFileObj& t = *qdw::CurrentTable;
  for (auto _ : state) {
    DBFHandle h = DBFCreate(Path("REF.DBF").c_str());
    const char* names[] = {"ID", "CITY", "REGION", "QTY", "NOTE"};
    // Every field is text of the table's own width, so shapelib converts no numbers.
    for (int j = 0; j < 5; ++j) DBFAddField(h, names[j], FTString, kWidths[static_cast<size_t>(j)], 0);
    // The same cells, read through the table's record file block by block as ours does.
    std::vector<char> block(static_cast<size_t>(44) * 5000);
    std::string cell;
    for (int r = 1; r <= kRows; r += 5000) {
      // 1,000,000 rows make 200 full blocks; the minimum matters only if kRows stops being a
      // multiple of 5000.
      const int n = std::min(5000, kRows - r + 1);
      // Seek counts in records and record 0 is the header, so row r is record r.
      t.file.Seek(r);
      t.file.Read(block.data(), static_cast<size_t>(n));
      for (int i = 0; i < n; ++i) {
        const char* rec = block.data() + static_cast<size_t>(i) * 44;
        // Runs through the cell offsets 0, 8, 18, 26 and 38 of a record.
        size_t at = 0;
        for (int j = 0; j < 5; ++j) {
          const size_t w = static_cast<size_t>(kWidths[static_cast<size_t>(j)]);
          // Cells in the block have no terminating zero, so each is copied to a string before it
          // goes to shapelib as a C string.
          cell.assign(rec + at, w);
          // shapelib counts records from 0: row 1 goes to record 0, and the second block, at r =
          // 5001, starts at record 5000.
          DBFWriteStringAttribute(h, r - 1 + i, j, cell.c_str());
          at += w;
        }
      }
    }
    // Closing writes out the last record and the header, so it belongs to the timed work.
    DBFClose(h);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_DbfRead(benchmark::State& state) {
  MakeData();
  qdw::WriteDbfFile("IN.DBF");
  for (auto _ : state) {
    qdw::ReadDbfFile("IN.DBF", "");
    Require(!qdw::IsRunErrorSet(), "dbf read");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShapelibRead(benchmark::State& state) {
  MakeData();
  // Written here as well as in BM_DbfRead, so that either benchmark can be run alone with a
  // filter.
  qdw::WriteDbfFile("IN.DBF");
  std::string row;
  for (auto _ : state) {
    DBFHandle h = DBFOpen(Path("IN.DBF").c_str(), "rb");
    const int n = DBFGetRecordCount(h);
    // The lengths are added up so that every cell is really fetched. Each pointer is used at once,
    // as shapelib may reuse its buffer at the next read.
    size_t total = 0;
    for (int r = 0; r < n; ++r)
      for (int j = 0; j < 5; ++j) total += std::strlen(DBFReadStringAttribute(h, r, j));
    benchmark::DoNotOptimize(total);
    DBFClose(h);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

int64_t FileSize(const std::string& name) {
  std::error_code ec;
  const auto s = fs::file_size(Path(name), ec);
  // A file that can't be measured counts as 0 instead of throwing.
  return ec ? 0 : static_cast<int64_t>(s);
}

void BM_Implode(benchmark::State& state) {
  MakeData();
  int64_t bytes = 0;
  for (auto _ : state) {
    // The order matters: start, name the columns, pass 1, pass 2, and close before the next start.
    qdw::ImplodeInit("PACK", false);
    // Column 1 isn't named here: its ids are all different, while the other four repeat a few
    // values.
    qdw::ImplodeColumn(2, "CITY", 0, "M");
    qdw::ImplodeColumn(3, "REG", 0, "M");
    qdw::ImplodeColumn(4, "QTY", 0, "M");
    qdw::ImplodeColumn(5, "NOTE", 0, "M");
    qdw::ImplodePass(1);
    qdw::ImplodePass(2);
    Require(!qdw::IsRunErrorSet(), "implode");
    state.PauseTiming();
    // Started again each time, so the counter shows the files of one run and not the sum of three.
    bytes = 0;
    for (const char* f : {"PACK.IMP", "PACK.FMT", "PACK.IFM", "CITY.BSF", "CITY.FMT", "REG.BSF", "REG.FMT", "QTY.BSF",
                          "QTY.FMT", "NOTE.BSF", "NOTE.FMT"})
      bytes += FileSize(f);
    // Closed with the clock stopped, so only the start, the columns and the two passes are timed.
    qdw::ImplodeClose();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(bytes);
  // The size to compare with: 1,000,001 records of 44 bytes were written, 44,000,044 bytes.
  state.counters["table_bytes"] = static_cast<double>(FileSize("DATA.BSF"));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Gzip6(benchmark::State& state) {
  MakeData();
  // With -c the result goes to standard output and DATA.BSF stays; without it gzip would replace
  // the table file the other benchmarks need.
  for (auto _ : state) Shell("gzip -6 -c '" + Path("DATA.BSF") + "' > '" + Path("DATA.GZ") + "'");
  state.counters["bytes"] = static_cast<double>(FileSize("DATA.GZ"));
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

// A fixed count of three keeps the library from repeating these long runs until its minimum time
// is reached. For the sides run through Shell, compare the wall time: the CPU column doesn't
// include child processes.
BENCHMARK(BM_TextExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite3CsvExport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite3CsvImport)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShapelibWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShapelibRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Implode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Gzip6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
