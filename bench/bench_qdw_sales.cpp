// QdW programs on a sales table of 120,000 rows (Cyrillic names in Windows-1251, prices
// and amounts of mixed widths, dates, empty cells), a payments table, an accounts table
// and a journal of 110,000 entries, beside sqlite3 doing the same work in the same run.
//
// QdW's side is the road a program takes: a program file run by the command machine
// (OPEN, then the command), the table written as QdW writes it. sqlite3's side is what an
// expert writes for the same result: one transaction, prepared statements where rows
// come from outside, the sales table keyed by its invoice number, a primary key on the
// accounts, and every result put into a table as QdW's commands put theirs.
//
// Durability is the same on both sides. Commands that rebuild a table (the sorts, the
// grouping, the selection, a posting that adds accounts) sync the new file once; commands
// that change a table in place, import and export sync nothing. sqlite3 runs with its
// journal in memory, and with synchronous=NORMAL where QdW syncs (one sync of the database
// at the commit) or synchronous=OFF where it does not; its page cache holds the whole
// database and its sorter works in memory, as QdW's does.
//
// Each repetition starts both sides from fresh copies, synced before the timing, and runs
// the two sides in turn (QdW first on even repetitions, sqlite3 first on odd ones). Each
// row prints the median of QdW's time, of sqlite3's and of the ratio of the pairs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/QdwCommandMachine.h"
#include "bench/ScratchFolder.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "qdw/commands/CommandMachine.h"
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

namespace fs = std::filesystem;

// Every sync of either side passes here and is counted, so that each row shows the
// durability both sides had.
static int gSyncs = 0;
extern "C" int fsync(int fd) {
  ++gSyncs;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
extern "C" int fdatasync(int fd) {
  ++gSyncs;
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

namespace {

constexpr int kSales = 120000;
constexpr int kPayments = 60000;
constexpr int kAccounts = 2000;
constexpr int kJournal = 110000;
// invoice, date, customer, city, product, price, quantity, amount, paid on, paid
const std::vector<int> kSalesWidths = {7, 10, 32, 14, 26, 9, 9, 14, 10, 14};
const std::vector<int> kPaymentWidths = {7, 10, 14};
// account, name, opening debit and credit, turnover debit and credit, closing debit and credit
const std::vector<int> kAccountWidths = {6, 24, 12, 12, 12, 12, 12, 12};
const std::vector<int> kJournalWidths = {10, 6, 6, 12};

std::string& gFolder = benchsupport::gScratchFolder;

std::string Path(const std::string& name) { return gFolder + "/" + name; }

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s failed: %s %s\n", what.c_str(), qdw::RunErrorText.c_str(),
               qdw::ErrorCount() ? qdw::ErrorTextAt(0).c_str() : "");
  std::abort();
}

void Require(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

void WriteText(const std::string& name, const std::string& bytes) {
  FILE* f = std::fopen(Path(name).c_str(), "wb");
  Require(f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fclose(f) == 0, "write " + name);
}

void SyncFile(const std::string& name) {
  const int fd = ::open(Path(name).c_str(), O_RDONLY);
  Require(fd >= 0 && ::fsync(fd) == 0, "fsync " + name);
  ::close(fd);
}

// ---- the data ----

using Row = std::vector<std::string>;

std::string Cp(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

template <class T>
const T& Pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[rng() % from.size()];
}

std::string Date(std::mt19937& rng) {
  char buf[16];
  const int d = 1 + static_cast<int>(rng() % 28), m = 1 + static_cast<int>(rng() % 12), y = 2019 + static_cast<int>(rng() % 6);
  // People type both 05.03.2021 and 5.3.2021.
  std::snprintf(buf, sizeof buf, rng() % 4 == 0 ? "%d.%d.%d" : "%02d.%02d.%d", d, m, y);
  return buf;
}

// Money as people type it: 12.50, 12.5, 12.
std::string Money(int64_t cents, std::mt19937& rng) {
  char buf[32];
  const int64_t whole = cents / 100, part = cents % 100;
  switch (rng() % 6) {
    case 0: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(whole)); break;
    case 1:
      if (part % 10 == 0) {
        std::snprintf(buf, sizeof buf, "%lld.%lld", static_cast<long long>(whole), static_cast<long long>(part / 10));
        break;
      }
      [[fallthrough]];
    default: std::snprintf(buf, sizeof buf, "%lld.%02lld", static_cast<long long>(whole), static_cast<long long>(part));
  }
  return buf;
}

struct SalesData {
  std::vector<Row> sales, payments, accounts, journal;

  SalesData() {
    std::mt19937 rng(2024);
    std::vector<std::string> surnames, firstNames, cities, goods, kinds, customers, products;
    for (const char* s : {"Петров", "Иванов", "Георгиев", "Димитров", "Николов", "Стоянов", "Христов", "Тодоров",
                          "Йорданов", "Илиев", "Василев", "Атанасов", "Петков", "Ангелов", "Маринов", "Колев",
                          "Ёлкин", "Янев", "Шопов", "Цанков", "Щерев", "Юриев", "Ђорђевић", "Ґалан", "Smith"})
      surnames.push_back(Cp(s));
    for (const char* s : {"Иван", "Мария", "Георги", "Елена", "Димитър", "Йорданка", "Никола", "Анна", "Стефан", "Петя",
                          "Христо", "Яна", "Борис", "Цветелина", "Anna", "John"})
      firstNames.push_back(Cp(s));
    for (const char* s : {"София", "Пловдив", "Варна", "Бургас", "Русе", "Стара Загора", "Плевен", "Сливен",
                          "Добрич", "Шумен", "Перник", "Хасково", "Ямбол", "Пазарджик", "Благоевград", "Велико Търново",
                          "Враца", "Габрово", "Асеновград", "Видин", "Казанлък", "Кърджали", "Кюстендил", "Монтана",
                          "Ловеч", "Sofia", "VARNA"})
      cities.push_back(Cp(s));
    for (const char* s : {"Брашно", "Захар", "Олио", "Ориз", "Сирене", "Кашкавал", "Мляко", "Кисело мляко", "Хляб",
                          "Боб", "Леща", "Чай", "Кафе", "Шоколад", "Вафла", "Сок", "Минерална вода", "Бира", "Вино",
                          "Ракия", "Сол", "Оцет", "Яйца", "Масло"})
      goods.push_back(Cp(s));
    for (const char* s : {"", " 1 кг", " 500 г", " 2 л", " 1 л", " пакет", " кашон", " бял", " пълнозърнест",
                          " био", " экстра", " Premium", " X5", " 250 мл", " 12 бр", " №3", " №12"})
      kinds.push_back(Cp(s));
    for (const char* s : {"", "ЕТ ", "ООД ", "АД ", "ЕООД ", "\"", "Fa "}) {
      for (const std::string& a : surnames)
        for (const std::string& b : firstNames)
          if (rng() % 3 == 0) customers.push_back(Cp(s) + a + " " + b);
    }
    for (const std::string& g : goods)
      for (const std::string& k : kinds) products.push_back(g + k);

    std::vector<int> invoices(kSales);
    for (int i = 0; i < kSales; ++i) invoices[static_cast<size_t>(i)] = 2000001 + i;
    std::shuffle(invoices.begin(), invoices.end(), rng);
    for (int i = 0; i < kSales; ++i) {
      const int64_t price = 50 + static_cast<int64_t>(rng() % 99950);  // cents
      const int qty = 1 + static_cast<int>(rng() % (rng() % 8 == 0 ? 100 : 12));
      Row r = {std::to_string(invoices[static_cast<size_t>(i)]), Date(rng), Pick(rng, customers), Pick(rng, cities),
               Pick(rng, products), Money(price, rng), std::to_string(qty), Money(price * qty, rng), "", ""};
      // Some cells were never filled in.
      for (size_t c : {2u, 3u, 4u, 5u, 6u, 7u})
        if (rng() % 200 == 0) r[c].clear();
      sales.push_back(std::move(r));
    }
    for (int i = 0; i < kPayments; ++i) {
      const int invoice = 2000001 + static_cast<int>(rng() % (kSales + kSales / 10));  // some are not ours
      payments.push_back({std::to_string(invoice), Date(rng), Money(static_cast<int64_t>(rng() % 5000000), rng)});
    }
    std::vector<std::string> codes;
    for (int i = 0; i < kAccounts + kAccounts / 20; ++i) codes.push_back(std::to_string(100000 + i * 37));
    for (int i = 0; i < kAccounts; ++i) {
      const bool debit = rng() % 2 == 0;
      const std::string opening = Money(static_cast<int64_t>(rng() % 1000000), rng);
      accounts.push_back({codes[static_cast<size_t>(i)], Pick(rng, customers), debit ? opening : "0",
                          debit ? "0" : opening, "", "", "", ""});
    }
    for (int i = 0; i < kJournal; ++i) {
      // Mostly the accounts there are; now and then one the posting must add.
      const std::string& d = codes[rng() % (rng() % 500 == 0 ? codes.size() : kAccounts)];
      const std::string& c = codes[rng() % (rng() % 500 == 0 ? codes.size() : kAccounts)];
      journal.push_back({Date(rng), d, c, Money(1 + static_cast<int64_t>(rng() % 99999), rng)});
    }
  }
};

const SalesData& Data() {
  static SalesData d;
  return d;
}

std::string FormatText(const std::vector<int>& widths) {
  std::string fmt;
  for (int w : widths) fmt += std::to_string(w) + "\r\n";
  return fmt;
}

// NAME.FMT and NAME.BSF: a blank header record, then the rows (a cell too wide is cut, as
// a person typing it into the grid would find it).
void WriteQdwTable(const std::string& name, const std::vector<int>& widths, const std::vector<Row>& rows,
                   const Row* first = nullptr) {
  WriteText(name + ".FMT", FormatText(widths));
  int size = 0;
  for (int w : widths) size += w;
  std::string bsf(static_cast<size_t>(size), ' ');
  bsf.reserve(static_cast<size_t>(size) * (rows.size() + 2));
  auto add = [&](const Row& r) {
    for (size_t c = 0; c < widths.size(); ++c) {
      std::string cell = r[c];
      cell.resize(static_cast<size_t>(widths[c]), ' ');
      bsf += cell;
    }
  };
  if (first) add(*first);
  for (const Row& r : rows) add(r);
  WriteText(name + ".BSF", bsf);
}

// ---- sqlite3 ----

sqlite3* gDb = nullptr;

void Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(gDb, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), message ? message : "");
    std::abort();
  }
}

int64_t QueryInt(const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  Require(sqlite3_prepare_v2(gDb, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW, sql);
  const int64_t n = sqlite3_column_int64(st, 0);
  sqlite3_finalize(st);
  return n;
}

const char* kSalesColumns =
    "invoice INTEGER PRIMARY KEY, date TEXT, customer TEXT, city TEXT, product TEXT, price REAL, qty INTEGER, "
    "amount REAL, paid_on TEXT, paid REAL";

// An empty cell is NULL; the columns' affinities make numbers of number texts.
void InsertRows(const std::string& table, size_t columns, const std::vector<Row>& rows) {
  std::string sql = "INSERT INTO " + table + " VALUES(?";
  for (size_t c = 1; c < columns; ++c) sql += ",?";
  sql += ")";
  sqlite3_stmt* st = nullptr;
  Require(sqlite3_prepare_v2(gDb, sql.c_str(), -1, &st, nullptr) == SQLITE_OK, sql);
  for (const Row& r : rows) {
    for (size_t c = 0; c < columns; ++c) {
      const int i = static_cast<int>(c) + 1;
      if (r[c].empty())
        sqlite3_bind_null(st, i);
      else
        sqlite3_bind_text(st, i, r[c].data(), static_cast<int>(r[c].size()), SQLITE_STATIC);
    }
    Require(sqlite3_step(st) == SQLITE_DONE, "insert into " + table);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
}

// Page cache and sorter in memory, the journal in memory; `sync`: the commit syncs the
// database once.
void OpenDatabase(const std::string& file, bool sync) {
  Require(sqlite3_open(Path(file).c_str(), &gDb) == SQLITE_OK, "sqlite open");
  Exec("PRAGMA cache_size=-262144");
  Exec("PRAGMA temp_store=MEMORY");
  Exec("PRAGMA journal_mode=MEMORY");
  Exec(sync ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=OFF");
}

void CloseDatabase() {
  if (gDb) sqlite3_close(gDb);
  gDb = nullptr;
}

// ---- QdW ----

void StartCommandMachine() { benchsupport::StartQdwCommandMachineIn(gFolder); }

void Setup() {
  if (!gFolder.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "bench_qdw_sales_XXXXXX").string();
  Require(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
  gFolder = pattern;
  StartCommandMachine();
  const SalesData& d = Data();
  WriteQdwTable("P_SALES", kSalesWidths, d.sales);
  Row mask(kSalesWidths.size());
  mask[7] = ">=20000";
  WriteQdwTable("P_SALESM", kSalesWidths, d.sales, &mask);
  WriteQdwTable("P_PAYMENTS", kPaymentWidths, d.payments);
  std::vector<Row> accounts = d.accounts;  // the accounts table is kept in account order
  std::sort(accounts.begin(), accounts.end(), [](const Row& a, const Row& b) { return a[0] < b[0]; });
  WriteQdwTable("P_ACCOUNTS", kAccountWidths, accounts);
  WriteQdwTable("P_JOURNAL", kJournalWidths, d.journal);
  WriteQdwTable("NEUTRAL", {4}, {{"x"}});
  // The sales as a text file with tabs, as QdW exports them.
  std::string text;
  for (const Row& r : d.sales) {
    std::string line;
    for (size_t c = 0; c < r.size(); ++c) line += r[c].substr(0, static_cast<size_t>(kSalesWidths[c])) + (c + 1 < r.size() ? "\t" : "");
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\r\n";
  }
  WriteText("SALES.TXT", text);

  Require(sqlite3_open(Path("pristine.db").c_str(), &gDb) == SQLITE_OK, "sqlite open");
  Exec("PRAGMA journal_mode=OFF");
  Exec("PRAGMA synchronous=OFF");
  Exec(std::string("CREATE TABLE sales(") + kSalesColumns + ")");
  Exec("CREATE TABLE payments(invoice INTEGER, date TEXT, amount REAL)");
  Exec("CREATE TABLE accounts(account TEXT PRIMARY KEY, name TEXT, od REAL, oc REAL, td REAL, tc REAL, cd REAL, cc REAL)");
  Exec("CREATE TABLE journal(date TEXT, debit TEXT, credit TEXT, amount REAL)");
  Exec("BEGIN");
  InsertRows("sales", kSalesWidths.size(), d.sales);
  InsertRows("payments", 3, d.payments);
  InsertRows("accounts", kAccountWidths.size(), accounts);
  InsertRows("journal", 4, d.journal);
  Exec("COMMIT");
  CloseDatabase();
  SyncFile("pristine.db");
  if (const char* keep = std::getenv("BENCH_QDW_SALES_KEEP"); keep && *keep) {
    const fs::path data = fs::path(keep) / "data";
    fs::create_directories(data);
    for (const auto& e : fs::directory_iterator(gFolder))
      if (e.path().filename().string().rfind("P_", 0) == 0 || e.path().filename() == "SALES.TXT" ||
          e.path().filename() == "pristine.db")
        fs::copy_file(e.path(), data / e.path().filename(), fs::copy_options::overwrite_existing);
  }
}

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// A fresh copy of the pristine tables for QdW, and of the database for sqlite3.
void FreshQdwTables(const std::vector<std::string>& tables) {
  qdw::ExecuteCommandLine("OPEN NEUTRAL");  // no table of the step stays open under the copy
  qdw::ClearRunError();
  qdw::ClearErrorState();
  for (const std::string& t : tables)
    for (const char* ext : {".BSF", ".FMT"}) {
      fs::copy_file(Path("P_" + t + ext), Path(t + ext), fs::copy_options::overwrite_existing);
      SyncFile(t + ext);
    }
}

void FreshDatabase() {
  CloseDatabase();
  fs::copy_file(Path("pristine.db"), Path("bench.db"), fs::copy_options::overwrite_existing);
  SyncFile("bench.db");
}

// The program as a user runs it: its name as a command line.
void RunQdwProgram(const std::string& name, const std::string& text) {
  WriteText(name, text);
  qdw::ClearProgramCache();
  qdw::ExecuteCommandLine(name);
  if (qdw::RunErrorFlag || qdw::IsErrorPending()) Fail(name);
}

struct Step {
  std::vector<std::string> tables;  // QdW's tables the step starts from fresh copies of
  std::vector<std::string> outputs; // the files QdW's program writes
  std::string program;              // the program's text
  bool sqliteSyncs;                 // whether QdW's commands sync what they write
  std::function<void()> sqlite;     // sqlite3's work, inside one transaction
  std::function<void()> check;      // both results, untimed
};

// BENCH_QDW_SALES_KEEP=folder keeps what QdW's first pass of each step wrote, in a
// folder of the step's name there, so that the files of two builds compare byte for
// byte; the data the steps start from goes into its folder "data".
void KeepOutputs(const std::string& step, const std::vector<std::string>& files) {
  const char* keep = std::getenv("BENCH_QDW_SALES_KEEP");
  if (!keep || !*keep) return;
  const fs::path folder = fs::path(keep) / step;
  fs::create_directories(folder);
  for (const std::string& f : files) fs::copy_file(Path(f), folder / f, fs::copy_options::overwrite_existing);
}

void RunStep(benchmark::State& state, const std::string& name, const Step& step) {
  Setup();
  std::vector<double> qdwTimes, sqliteTimes, ratios;
  int pass = 0, qdwSyncs = 0, sqliteSyncs = 0;
  for (auto _ : state) {
    double q = 0, s = 0;
    for (int side = 0; side < 2; ++side) {
      if ((side == 0) == (pass % 2 == 0)) {
        FreshQdwTables(step.tables);
        const int syncs = gSyncs;
        const auto t0 = Clock::now();
        RunQdwProgram("STEP.PRG", step.program);
        q = Since(t0);
        qdwSyncs = gSyncs - syncs;
        if (pass == 0) KeepOutputs(name, step.outputs);
      } else {
        FreshDatabase();
        const int syncs = gSyncs;
        const auto t0 = Clock::now();
        OpenDatabase("bench.db", step.sqliteSyncs);
        Exec("BEGIN");
        step.sqlite();
        Exec("COMMIT");
        CloseDatabase();
        s = Since(t0);
        sqliteSyncs = gSyncs - syncs;
      }
    }
    OpenDatabase("bench.db", false);
    step.check();
    CloseDatabase();
    state.SetIterationTime(q);
    qdwTimes.push_back(q);
    sqliteTimes.push_back(s);
    ratios.push_back(q / s);
    ++pass;
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  state.counters["qdw_ms"] = median(qdwTimes) * 1000;
  state.counters["sqlite_ms"] = median(sqliteTimes) * 1000;
  state.counters["ratio"] = median(ratios);
  state.counters["qdw_syncs"] = qdwSyncs;
  state.counters["sqlite_syncs"] = sqliteSyncs;
}

// ---- checks: both sides have done their work ----

int32_t QdwRows(const std::string& table) {
  qdw::BaseFileObj t;
  qdw::OpenTableFile(t, table + ".BSF");
  Require(!qdw::IsErrorPending(), "open " + table);
  const int32_t n = t.rowCount;
  qdw::CloseTableFile(t);
  return n;
}

std::string QdwCell(const std::string& table, int32_t row, int32_t column) {
  qdw::BaseFileObj t;
  qdw::OpenTableFile(t, table + ".BSF");
  std::string cell = qdw::GetTableCell(t, row, column);
  qdw::CloseTableFile(t);
  cell.erase(cell.find_last_not_of(' ') + 1);
  return cell;
}

void CheckSorted(const std::string& column) {
  Require(QdwRows("SALES") == kSales, "sorted rows");
  Require(QueryInt("SELECT count(*) FROM s") == kSales, "sqlite sorted rows " + column);
}

const std::string kRows = std::to_string(kSales);

void BM_NumericSort(benchmark::State& state) {
  RunStep(state, "NumericSort", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 8, 0, 0)>\r\n",
                  true,
                  [] { Exec("CREATE TABLE s AS SELECT * FROM sales ORDER BY amount"); },
                  [] {
                    CheckSorted("amount");
                  }});
}

void BM_ThreeKeyTextSort(benchmark::State& state) {
  RunStep(state, "ThreeKeyTextSort", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 4, 3, 5)+\r\n",
                  true,
                  [] { Exec("CREATE TABLE s AS SELECT * FROM sales ORDER BY city, customer, product"); },
                  [] { CheckSorted("city"); }});
}

// The same sorts beside sqlite3's own road to rows in that order: an index, which every
// later ordered read uses, where QdW writes the table itself sorted.
void CheckIndexed(const char* index) {
  Require(QdwRows("SALES") == kSales, "sorted rows");
  Require(QueryInt(std::string("SELECT count(*) FROM sqlite_master WHERE name = '") + index + "'") == 1, index);
}

void BM_NumericSortBesideIndex(benchmark::State& state) {
  RunStep(state, "NumericSortBesideIndex", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 8, 0, 0)>\r\n",
                  true,
                  [] { Exec("CREATE INDEX by_amount ON sales(amount)"); },
                  [] { CheckIndexed("by_amount"); }});
}

void BM_ThreeKeyTextSortBesideIndex(benchmark::State& state) {
  RunStep(state, "ThreeKeyTextSortBesideIndex", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 4, 3, 5)+\r\n",
                  true,
                  [] { Exec("CREATE INDEX by_place ON sales(city, customer, product)"); },
                  [] { CheckIndexed("by_place"); }});
}

void BM_SortAndGroup(benchmark::State& state) {
  RunStep(state, "SortAndGroup", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 3, 0, 0)+\r\nGROUP (1, 1, " + kRows +
                      ", 10, 3, 7, 8, 1)\r\n",
                  true,
                  [] {
                    Exec("CREATE TABLE g AS SELECT invoice, date, customer, city, product, price, sum(qty) AS qty, "
                         "sum(amount) AS amount, paid_on, paid FROM sales GROUP BY customer ORDER BY customer");
                  },
                  [] {
                    const int64_t groups = QueryInt("SELECT count(*) FROM g");
                    Require(QdwRows("SALES") == groups, "groups: " + std::to_string(QdwRows("SALES")) + " against " +
                                                            std::to_string(groups));
                  }});
}

void BM_SortAndLookup(benchmark::State& state) {
  RunStep(state, "SortAndLookup", {{"SALES", "PAYMENTS"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nBLOCK SORT (1, 1, " + kRows + ", 10, 1, 0, 0)+\r\nLOOKUP PAYMENTS(1, 2, 3, 1, 9, 1, 0, 3)\r\n",
                  true,
                  [] {
                    Exec("UPDATE sales SET paid_on = p.date, paid = p.amount FROM payments p "
                         "WHERE sales.invoice = p.invoice");
                  },
                  [] {
                    const int64_t paid = QueryInt("SELECT count(*) FROM sales WHERE paid_on IS NOT NULL");
                    Require(paid > kPayments / 2, "sqlite paid");
                    Require(QdwCell("SALES", 1, 1) == "2000001", "qdw sorted by invoice");
                  }});
}

// The import fills a new table: made (with one row), given its other rows and read from
// the text.
void BM_Import(benchmark::State& state) {
  RunStep(state, "Import", {{},
                  {"IMPORT.BSF", "IMPORT.FMT"},
                  "CREATE IMPORT(7, 10, 32, 14, 26, 9, 9, 14, 10, 14) imported\r\nOPEN IMPORT\r\nADDROWS " + std::to_string(kSales - 1) +
                      "\r\nBLOCK IMPORT (1, 1, " + kRows + ", 10) _T_SALES.TXT\r\n",
                  true,
                  [] {
                    Exec(std::string("CREATE TABLE imported(") + kSalesColumns + ")");
                    sqlite3_stmt* st = nullptr;
                    Require(sqlite3_prepare_v2(gDb, "INSERT INTO imported VALUES(?,?,?,?,?,?,?,?,?,?)", -1, &st,
                                               nullptr) == SQLITE_OK,
                            "prepare import");
                    FILE* f = std::fopen(Path("SALES.TXT").c_str(), "rb");
                    Require(f != nullptr, "open SALES.TXT");
                    char line[1024];
                    while (std::fgets(line, sizeof line, f)) {
                      size_t n = std::strlen(line);
                      while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) --n;
                      int column = 1;
                      size_t start = 0;
                      for (size_t i = 0; i <= n && column <= 10; ++i) {
                        if (i == n || line[i] == '\t') {
                          if (i == start)
                            sqlite3_bind_null(st, column);
                          else
                            sqlite3_bind_text(st, column, line + start, static_cast<int>(i - start), SQLITE_STATIC);
                          ++column;
                          start = i + 1;
                        }
                      }
                      for (; column <= 10; ++column) sqlite3_bind_null(st, column);
                      Require(sqlite3_step(st) == SQLITE_DONE, "import row");
                      sqlite3_reset(st);
                    }
                    std::fclose(f);
                    sqlite3_finalize(st);
                  },
                  [] {
                    Require(QueryInt("SELECT count(*) FROM imported") == kSales, "sqlite imported");
                    Require(QdwRows("IMPORT") == kSales, "qdw imported " + std::to_string(QdwRows("IMPORT")));
                    std::remove(Path("IMPORT.BSF").c_str());
                    std::remove(Path("IMPORT.FMT").c_str());
                  }});
}

void BM_Export(benchmark::State& state) {
  RunStep(state, "Export", {{"SALES"},
                  {"OUT.TXT"},
                  "OPEN SALES\r\nBLOCK EXPORT (1, 1, " + kRows + ", 10) _T_OUT.TXT\r\n",
                  false,
                  [] {
                    sqlite3_stmt* st = nullptr;
                    Require(sqlite3_prepare_v2(gDb, "SELECT * FROM sales", -1, &st, nullptr) == SQLITE_OK, "prepare");
                    FILE* f = std::fopen(Path("OUT_SQLITE.TXT").c_str(), "wb");
                    Require(f != nullptr, "create OUT_SQLITE.TXT");
                    while (sqlite3_step(st) == SQLITE_ROW) {
                      for (int c = 0; c < 10; ++c) {
                        if (c) std::fputc('\t', f);
                        const unsigned char* text = sqlite3_column_text(st, c);
                        if (text) std::fwrite(text, 1, static_cast<size_t>(sqlite3_column_bytes(st, c)), f);
                      }
                      std::fputs("\r\n", f);
                    }
                    Require(std::fclose(f) == 0, "write OUT_SQLITE.TXT");
                    sqlite3_finalize(st);
                  },
                  [] {
                    Require(fs::file_size(Path("OUT.TXT")) > 10u * kSales, "qdw export");
                    Require(fs::file_size(Path("OUT_SQLITE.TXT")) > 10u * kSales, "sqlite export");
                  }});
}

void BM_Totals(benchmark::State& state) {
  RunStep(state, "Totals", {{"SALES"},
                  {"SALES.BSF"},
                  "OPEN SALES\r\nADDROWS 1\r\nCOLUMNOPS (7, 1, " + kRows + ", 7, 7, 8)\r\n",
                  false,
                  [] { Exec("INSERT INTO sales(qty, amount) SELECT sum(qty), sum(amount) FROM sales"); },
                  [] {
                    Require(!QdwCell("SALES", kSales + 1, 8).empty(), "qdw totals");
                    Require(QueryInt("SELECT count(*) FROM sales") == kSales + 1, "sqlite totals");
                  }});
}

void BM_Selection(benchmark::State& state) {
  RunStep(state, "Selection", {{"SALESM"},
                  {"BIGSALES.BSF", "BIGSALES.FMT"},
                  "OPEN SALESM\r\nSELECT . 1 BIGSALES\r\n",
                  true,
                  [] { Exec("CREATE TABLE big AS SELECT * FROM sales WHERE amount >= 20000"); },
                  [] {
                    Require(QdwRows("BIGSALES") == QueryInt("SELECT count(*) FROM big") + 1, "selected rows");
                  }});
}

void BM_Posting(benchmark::State& state) {
  RunStep(state, "Posting", {{"ACCOUNTS", "JOURNAL"},
                  {"ACCOUNTS.BSF"},
                  "OPEN ACCOUNTS\r\nLOOKUP JOURNAL(2, 4, 4, 1, 5, 1, 0, 102)\r\n",
                  true,
                  [] {
                    Exec("INSERT OR IGNORE INTO accounts(account, od, oc, td, tc) "
                         "SELECT debit, 0, 0, 0, 0 FROM journal UNION SELECT credit, 0, 0, 0, 0 FROM journal");
                    Exec("UPDATE accounts SET td = coalesce(td, 0) + j.s FROM "
                         "(SELECT debit, sum(amount) AS s FROM journal GROUP BY debit) j WHERE account = j.debit");
                    Exec("UPDATE accounts SET tc = coalesce(tc, 0) + j.s FROM "
                         "(SELECT credit, sum(amount) AS s FROM journal GROUP BY credit) j WHERE account = j.credit");
                    Exec("UPDATE accounts SET cd = max((od + td) - (oc + tc), 0), cc = max((oc + tc) - (od + td), 0)");
                  },
                  [] {
                    Require(QdwRows("ACCOUNTS") == QueryInt("SELECT count(*) FROM accounts"), "accounts");
                  }});
}

}  // namespace

#define SALES_STEP(name) BENCHMARK(name)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond)
SALES_STEP(BM_NumericSort);
SALES_STEP(BM_ThreeKeyTextSort);
SALES_STEP(BM_NumericSortBesideIndex);
SALES_STEP(BM_ThreeKeyTextSortBesideIndex);
SALES_STEP(BM_SortAndGroup);
SALES_STEP(BM_SortAndLookup);
SALES_STEP(BM_Import);
SALES_STEP(BM_Export);
SALES_STEP(BM_Totals);
SALES_STEP(BM_Selection);
SALES_STEP(BM_Posting);

BENCHMARK_MAIN();
