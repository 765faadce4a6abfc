// Every command of either program that writes a table, with each of its file steps (write,
// rename, truncation, removal) made to fail in turn, or to end the program there: once the
// table is opened again its files are byte for byte as before the command or as after it,
// nothing of the layer's own is left beside them, and a failure names the file and the
// system's reason. Real kills and a real file-size limit confirm what the seam shows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FaultSeam.h"
#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace {

using testsupport::FileText;

constexpr int kRows = 300;

// T: three columns (8, 8, 12) of 300 rows, numbers falling so that a sort moves them all;
// IN.TXT and IN2.TXT, two rows to import.
void WriteFaultTable(const std::string& folder) {
  std::string bsf(28, ' ');
  for (int r = 1; r <= kRows; ++r) {
    std::string a = "r" + std::to_string(r), b = std::to_string(1000 - r), c = "text" + std::to_string(r % 7);
    a.resize(8, ' ');
    b.resize(8, ' ');
    c.resize(12, ' ');
    bsf += a + b + c;
  }
  std::ofstream(folder + "/T.FMT", std::ios::binary) << "8\r\n8\r\n12\r\n";
  std::ofstream(folder + "/T.BSF", std::ios::binary) << bsf;
  std::ofstream(folder + "/IN.TXT", std::ios::binary) << "im1     11      \r\nim2     22      \r\n";
  std::ofstream(folder + "/IN2.TXT", std::ios::binary) << "im1;11\r\nim2;22\r\n";
  // O: a table of its own, current while T is deleted or renamed.
  std::ofstream(folder + "/O.FMT", std::ios::binary) << "4\r\n";
  std::ofstream(folder + "/O.BSF", std::ios::binary) << "        ";
  // IN.DBF: a dBASE III file of two records of the fields A (8) and B (6).
  std::string dbf(32, '\0');
  dbf[0] = 3;
  dbf[1] = 126, dbf[2] = 1, dbf[3] = 1;
  dbf[4] = 2;
  dbf[8] = 32 + 2 * 32 + 1;
  dbf[10] = 1 + 8 + 6;
  for (const auto& [name, width] : {std::pair{"A", 8}, std::pair{"B", 6}}) {
    std::string field(32, '\0');
    field[0] = name[0];
    field[11] = 'C';
    field[16] = static_cast<char>(width);
    dbf += field;
  }
  dbf += "\x0d im1     11     im2     22    \x1a";
  std::ofstream(folder + "/IN.DBF", std::ios::binary) << dbf;
}

struct Command {
  const char* tool;  // "qdw" or "kv"
  const char* what;
  const char* line;  // after the table is opened
  // The table the program and the next opener open: another than T where T goes away.
  const char* opens = "T";
  // What the command needs beside the table, made afresh before each run.
  void (*prepare)(const std::string& folder) = nullptr;
};

// Replaces row `row` of T (28 bytes of cells) in the folder's record file.
void SetRow(const std::string& folder, int row, const std::string& cells) {
  std::fstream f(folder + "/T.BSF", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(28L * row);
  f.write(cells.data(), 28);
}

// Row 1 names the columns an extract takes, in its order.
void ColumnNumbersInRowOne(const std::string& folder) { SetRow(folder, 1, "3       1       " + std::string(12, ' ')); }

// Blank rows at both ends, for the trims.
void BlankEnds(const std::string& folder) {
  for (const int row : {1, 2, 3, 298, 299, 300}) SetRow(folder, row, std::string(28, ' '));
}

// The table the last dBASE import made, which the next replaces.
void LastImport(const std::string& folder) {
  std::ofstream(folder + "/JUST_CREATED_FROM_DBFILE.FMT", std::ios::binary) << "3\r\n";
  std::ofstream(folder + "/JUST_CREATED_FROM_DBFILE.BSF", std::ios::binary) << "   old";
}

void SubFolder(const std::string& folder) { std::filesystem::create_directories(folder + "/SUB"); }

// J, a journal of one posting whose code T lacks, and CONF, which makes T the state table
// the posting goes into: the row of the new code is inserted among T's.
void StateJournal(const std::string& folder) {
  std::ofstream(folder + "/CONF.FMT", std::ios::binary) << "8\r\n2\r\n";
  std::ofstream(folder + "/CONF.BSF", std::ios::binary) << std::string(10, ' ') + "T       0 ";
  std::ofstream(folder + "/J.FMT", std::ios::binary) << "3\r\n3\r\n4\r\n4\r\n3\r\n3\r\n3\r\n4\r\n6\r\n";
  std::ofstream(folder + "/J.BSF", std::ios::binary) << std::string(33, ' ') + "d  e  r15xr1           1   5     ";
}

// J and CONF as above, CONF naming two tables: T, the state, and U, an account table with
// a row of the posting's credit code. The posting inserts a row into T and adds the amount
// to U's row.
void StateJournalIntoTwoTables(const std::string& folder) {
  StateJournal(folder);
  std::ofstream(folder + "/CONF.BSF", std::ios::binary) << std::string(10, ' ') + "T       0 U       1 ";
  std::ofstream(folder + "/U.FMT", std::ios::binary) << "8\r\n8\r\n8\r\n8\r\n";
  std::ofstream(folder + "/U.BSF", std::ios::binary) << std::string(32, ' ') + "r1              0       0       ";
}

// A table NAME of 8-wide columns and the given rows.
void WriteEightWide(const std::string& folder, const std::string& name, size_t columns,
                    const std::vector<std::vector<std::string>>& rows) {
  std::string fmt, bsf(8 * columns, ' ');
  for (size_t c = 0; c < columns; ++c) fmt += "8\r\n";
  for (const auto& row : rows)
    for (size_t c = 0; c < columns; ++c) {
      std::string cell = c < row.size() ? row[c] : "";
      cell.resize(8, ' ');
      bsf += cell;
    }
  std::ofstream(folder + "/" + name + ".FMT", std::ios::binary) << fmt;
  std::ofstream(folder + "/" + name + ".BSF", std::ios::binary) << bsf;
}

// ORD, orders of two items under two header rows; BILL, what each item is made of, one
// part made of others in turn; OUT, where the explosion goes, empty.
void BillOfMaterials(const std::string& folder) {
  WriteEightWide(folder, "ORD", 4, {{"order"}, {"ref"}, {"ref1", "A", "2"}, {"ref2", "X", "1"}});
  WriteEightWide(folder, "BILL", 4, {{"A", "X", "3", "1"}, {"A", "Y", "1"}, {"X", "Z", "2"}});
  WriteEightWide(folder, "OUT", 6, {});
}

// P.CAB, a cabinet of two tables: T of other rows and another format, and N, new here.
void CabinetOfTwoTables(const std::string& folder) {
  static const std::string cabinet = [] {
    const testsupport::TempDir made;
    WriteEightWide(made.path(), "T", 2, {{"cab1", "cab2"}, {"cab3"}});
    WriteEightWide(made.path(), "N", 1, {{"new"}});
    const auto run = testsupport::RunTool("cd '" + made.path() + "' && gcab -c -n P.CAB T.FMT T.BSF N.FMT N.BSF 2>&1");
    return run.status == 0 ? FileText(made.file("P.CAB")) : std::string();
  }();
  std::ofstream(folder + "/P.CAB", std::ios::binary) << cabinet;
}

// SUB, a folder of two tables and a text, for a copy of the folder.
void FolderOfTables(const std::string& folder) {
  std::filesystem::create_directories(folder + "/SUB");
  WriteEightWide(folder + "/SUB", "A", 2, {{"a1", "a2"}, {"a3", "a4"}});
  WriteEightWide(folder + "/SUB", "B", 1, {{"b1"}, {"b2"}});
  std::ofstream(folder + "/SUB/NOTE.TXT", std::ios::binary) << "the folder's note\r\n";
}

// X.BAG, a bag that already holds a table T of other rows and another format.
void BagOfAnotherT(const std::string& folder) {
  std::string bag;
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bag += static_cast<char>(v >> (8 * i));
  };
  const auto member = [&](const std::string& name, const std::string& data) {
    put32(static_cast<uint32_t>(name.size() + 1 + data.size()));
    bag += static_cast<char>(name.size());
    bag += name + data;
  };
  put32(2);
  member("T.FMT", "6\r\n6\r\n");
  member("T.BSF", std::string(12, ' ') + "bag1  bag2  bag3  bag4  ");
  std::ofstream(folder + "/X.BAG", std::ios::binary) << bag;
}

// X.BAG as above with a third member, NOTE.TXT, over a file of that name: a bag unpacked
// puts three files in place, and removed, goes in the same step.
void BagOfAnotherTAndANote(const std::string& folder) {
  BagOfAnotherT(folder);
  std::string bag = FileText(folder + "/X.BAG");
  bag[0] = 3;
  const std::string name = "NOTE.TXT", data = "the bag's note\r\n";
  const auto size = static_cast<uint32_t>(name.size() + 1 + data.size());
  for (int i = 0; i < 4; ++i) bag += static_cast<char>(size >> (8 * i));
  bag += static_cast<char>(name.size()) + name + data;
  std::ofstream(folder + "/X.BAG", std::ios::binary) << bag;
  std::ofstream(folder + "/NOTE.TXT", std::ios::binary) << "the folder's note\r\n";
}

// J, a journal of one posting whose credit code ACC lacks, and ACC, an account table: the
// posting inserts the code's row, a new file, then writes the balances into it in place.
void PostingWithBalances(const std::string& folder) {
  WriteEightWide(folder, "J", 3, {{"A", "B", "2.5"}});
  WriteEightWide(folder, "ACC", 7, {{"A"}});
}

// The commands that write several tables or files in one step (the bags' and a column
// change's pairs are above): all of their files are compared together.
const std::vector<Command>& CommandsOverSeveralTables() {
  static const std::vector<Command> commands = {
      {"qdw", "state posted into two tables", "OPEN J\r\nLOOKUP CONF(1, 2, 0, 3, 9, 1, 1, 103, 1, 0)", "T",
       StateJournalIntoTwoTables},
      {"qdw", "block moved into a new table", "MOVE .(1, 1, 100, 2) N(0, 0)"},
      {"qdw", "orders exploded", "EXPLODE BILL, OUT", "ORD", BillOfMaterials},
      {"qdw", "implosion's dictionaries",
       "IMPLODE 'INIT','PK',0\r\nIMPLODE 'COL',1,'D1',0,'M'\r\nIMPLODE 'COL',3,'D3',0,'M'\r\nIMPLODE 'ANALIZE'"},
      {"qdw", "implosion written", "IMPLODE 'INIT','PK',0\r\nIMPLODE 'ANALIZE'\r\nIMPLODE 'WRITE'"},
      {"qdw", "cabinet unpacked", "ARCHIVE 'P.CAB', 'X'", "O", CabinetOfTwoTables},
      {"qdw", "folder copied", "COPYTREE SUB SUB2", "T", FolderOfTables},
      {"qdw", "posting with its balances", "LOOKUP J(1, 3, 3, 1, 4, 1, 0, 102)", "ACC", PostingWithBalances},
      {"qdw", "table copied", "COPYTABLE T C"},
      {"qdw", "tree deleted", "DELTREE SUB", "T", FolderOfTables},
      {"kv", "block copied into a new base", "COPYBLOCK('T', 1, 1, 100, 2, 'N', 0, 0);"},
      {"kv", "base copied", "COPYBASE('T', 'C');"},
      {"kv", "base made", "NEWBASE('NB', 'New', 5, 7, 0, 0);"},
      {"kv", "cabinet unpacked", "UNPACK('P.CAB', '');", "O", CabinetOfTwoTables},
      {"kv", "folder copied", "COPYDIR('SUB', 'SUB2', '*.*');", "T", FolderOfTables},
  };
  return commands;
}

// Every writing command put through the layer, of both programs.
const std::vector<Command>& WritingCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> all = {
        {"qdw", "block fill", "BLOCK FILL (1, 3, 300, 3) XXXXXXXX"},
        {"qdw", "block case", "BLOCK CASE(1, 3, 300, 3+)"},
        {"qdw", "block import", "BLOCK IMPORT (1, 1, 2, 2) IN.TXT"},
        {"qdw", "sort", "BSORT (1, 1, 300, 3, 2, 0, 0)+"},
        {"qdw", "rows inserted", "INSERT 2, 2"},
        {"qdw", "rows deleted", "INSERT -2, 2"},
        {"qdw", "rows added", "ADDROWS 3"},
        {"qdw", "column inserted", "INSCOL 2, 5"},
        {"qdw", "column deleted", "DELCOL 2, 2"},
        {"qdw", "cell", "PUT T(1, 2) = 77"},
        {"qdw", "replace", "REPLACE (r29, &Rzz)"},
        {"qdw", "rows cut", "TRUNCATE 100"},
        {"qdw", "rows trimmed", "BLOCK FILL (290, 1, 300, 3) \"\"\r\nTRIMROWS 0, 1"},
        {"qdw", "column numbered", "COLUMNOPS (2, 1, 300, 1)"},
        {"qdw", "column arithmetic", "COLCALC 2, 2, 1, 1, 300+"},
        {"qdw", "row arithmetic", "ROWCALC 1, 2, 3, 2, 2+"},
        {"qdw", "column split", "SPLITCOL 3, 4"},
        {"qdw", "columns joined", "JOINCOL 1"},
        {"qdw", "block moved", "MOVE .(1, 1, 100, 2) .(150, 0)"},
        {"qdw", "block function", "BLOCK ROUND (1, 2, 300, 2) * 2"},
        {"qdw", "table deleted", "DELTABLE T", "O"},
        {"qdw", "table renamed", "RENAME T U", "O"},
        {"qdw", "table made anew", "CREATE T(5, 5) New", "O"},
        {"qdw", "dBASE import", "EXCHANGE 'IN.DBF', 'DBF', 'I'", "O"},
        {"qdw", "dBASE import over the last", "EXCHANGE 'IN.DBF', 'DBF', 'I', '+'", "O", LastImport},
        {"qdw", "cell written on", "WRITE (1, 1) \"abcdefghijklmnopqrstuvwxyz\""},
        {"qdw", "held row", "GETREC 1\r\nSETREC (2) \"abc\"\r\nGETREC 2"},
        {"qdw", "columns extracted", "EXTRACT . O(1)", "T", ColumnNumbersInRowOne},
        {"qdw", "rows selected", "SELECT . 1 O"},
        {"qdw", "archive added to", "ARCHIVE 'X.BAG', '+', 'T.FMT', 'T.BSF'", "T", BagOfAnotherT},
        {"qdw", "archive made", "ARCHIVE 'Y.BAG', 'N', 'T.FMT', 'T.BSF', 'IN.TXT'"},
        {"qdw", "archive unpacked", "ARCHIVE 'X.BAG', '-'", "O", BagOfAnotherTAndANote},
        {"qdw", "archive unpacked and removed", "ARCHIVE 'X.BAG', 'E'", "O", BagOfAnotherTAndANote},
        {"qdw", "state posted", "OPEN J\r\nLOOKUP CONF(1, 2, 0, 3, 9, 1, 1, 103, 1, 0)", "T", StateJournal},
        {"qdw", "files listed", "DIR IN*.TXT, 1"},
        {"qdw", "variables listed", "V=1\r\nSTATE (31,'.')"},
        {"qdw", "column totals", "COLUMNOPS (2, 1, 299, 7)"},
        {"qdw", "row totals", "COLUMNOPS (3, 1, 300, 8, 2, 2)"},
        {"kv", "block fill", "FILLBLOCK(1, 3, 300, 3, 'XXXXXXXX');"},
        {"kv", "import", "IMPORTTEXT('IN2.TXT', 1, 1, 2, 2, ';');"},
        {"kv", "sort", "BLOCK('SORT', '+', 1, 1, 300, 3, 2, 0, 0);"},
        {"kv", "rows inserted", "INSROW(2, 2);"},
        {"kv", "rows deleted", "INSROW(2, -2);"},
        {"kv", "rows added", "ADDROWS(3);"},
        {"kv", "column inserted", "INSCOL(2, 5);"},
        {"kv", "column deleted", "DELCOL(2, 2);"},
        {"kv", "cell", "SETCELL (1, 2) := 77;"},
        {"kv", "row appended", "APPENDROW(1);"},
        {"kv", "rows cut", "TRUNCATE(100);"},
        {"kv", "column split", "SPLITCOL(3, 4);"},
        {"kv", "column arithmetic", "COLUMNCALC(2, 2, 1, 1, 300, '+');"},
        {"kv", "rows numbered", "NUMBERROWS(1, 300, 2, '+', '');"},
        {"kv", "block copied", "COPYBLOCK('T', 1, 1, 100, 2, 'T', 150, 0);"},
        {"kv", "base deleted", "DELETEBASE('T');", "O"},
        {"kv", "base renamed", "RENAMEBASE('T', 'U');", "O"},
        {"kv", "numbers formatted", "FORMATNUMS(1, 2, 2, 300, 8, 2, 0, 0);"},
        {"kv", "base moved", "MOVEBASE('T', 'SUB\\T');", "O", SubFolder},
        {"kv", "leading rows trimmed", "TRIMROWS(1);", "T", BlankEnds},
        {"kv", "trailing rows trimmed", "TRIMROWS(2);", "T", BlankEnds},
        {"kv", "bag made", "BAG('Y.BAG', 'N', 'T.BSF');"},
        {"kv", "bag unpacked", "BAG('X.BAG', '-', '');", "O", BagOfAnotherTAndANote},
        {"kv", "bag unpacked and removed", "BAG('X.BAG', 'E', '');", "O", BagOfAnotherTAndANote},
    };
    all.insert(all.end(), CommandsOverSeveralTables().begin(), CommandsOverSeveralTables().end());
    return all;
  }();
  return commands;
}

std::string ProgramFile(const Command& c) { return std::string(c.tool) == "qdw" ? "DOIT.PRG" : "DOIT.KVP"; }
std::string OpenerFile(const Command& c) { return std::string(c.tool) == "qdw" ? "OPENT.PRG" : "OPENT.KVP"; }

void WritePrograms(const std::string& folder, const Command& c) {
  if (std::string(c.tool) == "qdw") {
    std::ofstream(folder + "/DOIT.PRG", std::ios::binary) << "OPEN " << c.opens << "\r\n" << c.line << "\r\n";
    std::ofstream(folder + "/OPENT.PRG", std::ios::binary) << "OPEN " << c.opens << "\r\n";
  } else {
    std::ofstream(folder + "/DOIT.KVP", std::ios::binary) << "MODULE DOIT: TEXT;\r\nBEGIN\r\n  TBASE('" << c.opens
                                                           << "');\r\n  " << c.line << "\r\n  RESULT 'ok';\r\nEND.\r\n";
    std::ofstream(folder + "/OPENT.KVP", std::ios::binary)
        << "MODULE OPENT: TEXT;\r\nBEGIN\r\n  TBASE('" << c.opens << "');\r\n  RESULT 'ok';\r\nEND.\r\n";
  }
}

struct TableState {
  std::string fmt, bsf;
  // Every other file a command may make, rename or remove (tables, an import's), by name.
  std::map<std::string, std::string> others;
  bool operator==(const TableState&) const = default;
};
TableState StateOf(const std::string& folder) {
  TableState state{FileText(folder + "/T.FMT"), FileText(folder + "/T.BSF"), {}};
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // The layer's own files, the programs and QdW's state count elsewhere or not at all.
    if (name[0] == '.' || name.starts_with("DOIT.") || name.starts_with("OPENT.") || name.ends_with(".sys") ||
        name == "T.FMT" || name == "T.BSF" || !e.is_regular_file())
      continue;
    state.others[std::filesystem::relative(e.path(), folder).string()] = FileText(e.path().string());
  }
  return state;
}

// The names of the files a command changes, one of which a failure of it names.
std::vector<std::string> ChangedNames(const TableState& before, const TableState& after) {
  std::vector<std::string> changed = {"T."};
  for (const TableState* s : {&before, &after})
    for (const auto& [name, text] : s->others)
      if (const auto& o = (s == &before ? after : before).others; !o.contains(name) || o.at(name) != text)
        changed.push_back(std::filesystem::path(name).filename().string());
  return changed;
}

// The layer's own files left beside the table: journals, pair notes and hidden copies of
// a file being written.
std::string Leftovers(const std::string& folder) {
  std::string left;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.') left += std::filesystem::relative(e.path(), folder).string() + " ";
  }
  return left;
}

testsupport::ToolRun RunIn(const std::string& folder, const std::string& tool, const std::string& program,
                           const std::string& env = {}) {
  return testsupport::RunTool("cd '" + folder + "' && " + env + " QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() +
                              "/" + tool + "' /PROG " + program + " 2>&1");
}

// The table as it was; the programs stay, compiled once.
void Reset(const std::string& folder, const Command& c) {
  std::filesystem::create_directories(folder);
  bool programs = false;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("DOIT.") || name.starts_with("OPENT.")) programs = true;
    else std::filesystem::remove_all(e.path());
  }
  WriteFaultTable(folder);
  if (c.prepare) c.prepare(folder);
  if (!programs) WritePrograms(folder, c);
}

const char* ReasonOf(int err) {
  switch (err) {
    case ENOSPC: return "No space left on device";
    case EFBIG: return "File too large";
    default: return "Input/output error";
  }
}

constexpr int kErrors[] = {ENOSPC, EFBIG, EIO};

// Which fault points of a command are tried: every step, killed and failed with the three
// errors in turn; or, for a run of every command within minutes, one step killed and
// another failed with one error of the command's, the first, middle or last step by the
// command's turn, so the commands between them reach each kind of point.
struct Sampling {
  bool every = true;
  int error = ENOSPC;  // when not every
  size_t turn = 0;     // when not every
};
constexpr int kEveryFirst = 1, kStrided = 1;

// Runs the fault points of one command in `folder`; returns what went wrong ("" when
// nothing did) and counts the points tried.
std::string TryFaults(const std::string& folder, const Command& c, int& tried, Sampling sampling) {
  std::string wrong;
  const auto note = [&](const std::string& s) { wrong += std::string(c.tool) + " " + c.what + ": " + s + "\n"; };
  Reset(folder, c);
  const TableState before = StateOf(folder);
  const std::string countFile = folder + ".count";
  if (const auto run = RunIn(folder, c.tool, ProgramFile(c), "SUITE_FAULT_COUNT='" + countFile + "'"); run.status != 0) {
    note("does not run: " + run.out);
    return wrong;
  }
  const TableState after = StateOf(folder);
  // The steps of the whole command, when the program said them.
  const std::string counted = FileText(countFile);
  const int steps = counted.empty() ? -1 : std::atoi(counted.c_str());
  if (after == before) note("changes nothing");
  const std::vector<std::string> changed = ChangedNames(before, after);
  // The next opener, then the table's state.
  const auto check = [&](const std::string& at) {
    if (const auto open = RunIn(folder, c.tool, OpenerFile(c)); open.status != 0) note(at + ": the opener fails: " + open.out);
    const TableState now = StateOf(folder);
    if (!(now == before) && !(now == after)) note(at + ": the table is neither as before nor as after");
    if (const std::string left = Leftovers(folder); !left.empty()) note(at + ": left " + left);
  };
  // Ends the command at step k; false when it has fewer steps.
  std::vector<int> killed;
  const auto kill = [&](int k) {
    Reset(folder, c);
    const auto run = RunIn(folder, c.tool, ProgramFile(c), "SUITE_FAULT_STEP=" + std::to_string(k));
    if (run.status == 0) return false;  // past the last step
    ++tried;
    killed.push_back(k);
    if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != platform::kFaultExitStatus)
      note("ended at step " + std::to_string(k) + " with " + std::to_string(run.status) + ": " + run.out);
    check("ended at step " + std::to_string(k));
    return true;
  };
  int last = 0;
  std::vector<int> failing;
  if (steps > 0 && !sampling.every) {
    const int spots[] = {1, (steps + 1) / 2, steps};
    if (const int k = spots[sampling.turn % 3]; !kill(k))
      note("ran to its end when step " + std::to_string(k) + " of " + std::to_string(steps) + " went wrong");
    failing.push_back(spots[(sampling.turn + 1) % 3]);
    last = steps;
  } else if (steps > 0) {
    for (int k = 1; k <= steps; ++k)
      if (!kill(k)) note("ran to its end when step " + std::to_string(k) + " of " + std::to_string(steps) + " went wrong");
    last = steps;
    if (kill(steps + 1)) note("took more steps than " + std::to_string(steps));
  } else if (sampling.every) {
    for (int k = 1; k < 200 && kill(k); ++k) last = k;
  } else {
    // The first steps one by one; past them the last is found by doubling and halving,
    // each probe a point tried, and the steps between are tried at a stride.
    for (int k = 1; k <= kEveryFirst && kill(k); ++k) last = k;
    if (last == kEveryFirst) {
      int beyond = 2 * kEveryFirst;
      while (beyond < 400 && kill(beyond)) last = beyond, beyond *= 2;
      while (beyond - last > 1) {
        const int mid = (last + beyond) / 2;
        (kill(mid) ? last : beyond) = mid;
      }
      const int stride = std::max(1, (last - kEveryFirst) / (kStrided + 1));
      for (int k = kEveryFirst + stride; k < last; k += stride)
        if (std::find(killed.begin(), killed.end(), k) == killed.end()) kill(k);
    }
  }
  if (last == 0) note("no step was counted");
  if (failing.empty()) failing = killed;
  std::sort(failing.begin(), failing.end());
  for (const int k : failing) {
    const int err = sampling.every ? kErrors[k % 3] : sampling.error;
    Reset(folder, c);
    const std::string at = "step " + std::to_string(k) + " failed with " + ReasonOf(err);
    const auto run = RunIn(folder, c.tool, ProgramFile(c),
                           "SUITE_FAULT_STEP=" + std::to_string(k) + " SUITE_FAULT_ERRNO=" + std::to_string(err));
    ++tried;
    if (run.status != 0) {
      // Said with the file and the system's reason: the table's, unless the table was
      // done with and a file of the program's own (its settings) failed after it.
      const bool named = std::any_of(changed.begin(), changed.end(),
                                     [&](const std::string& name) { return run.out.find(name) != std::string::npos; }) ||
                         StateOf(folder) == after;
      if (!named || run.out.find(ReasonOf(err)) == std::string::npos) note(at + ": said " + run.out);
      // Put back before it was said: the table is as before, even before another opens it.
      if (!(StateOf(folder) == before) && !(StateOf(folder) == after)) note(at + ": left the table changed half");
    } else if (!(StateOf(folder) == after)) {
      // A failure nobody hears of must not have cost a change.
      note(at + ": ended well with the table not as after");
    }
    check(at);
  }
  return wrong;
}

class TableFaultsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

// Runs the fault points of `commands`, several commands at a time, each in a folder of its
// own, and says how many points were tried. Sampled, the commands take the three errors
// in turn.
void TryFaultsOf(const std::string& root, const std::vector<Command>& commands, bool every) {
  std::vector<std::string> wrong(commands.size());
  std::vector<int> tried(commands.size(), 0);
  std::atomic<size_t> next{0};
  std::mutex said;
  std::vector<std::future<void>> workers;
  const unsigned count = std::clamp(std::thread::hardware_concurrency(), 4u, 8u);
  for (unsigned w = 0; w < count; ++w)
    workers.push_back(std::async(std::launch::async, [&] {
      for (size_t i; (i = next++) < commands.size();) {
        wrong[i] = TryFaults(root + "/c" + std::to_string(i), commands[i], tried[i], Sampling{every, kErrors[i % 3], i / 3});
        // Said as each command ends: a long run shows where it stands.
        const std::lock_guard<std::mutex> lock(said);
        std::cout << commands[i].tool << " " << commands[i].what << ": " << tried[i] << " points"
                  << (wrong[i].empty() ? "" : ", wrong") << std::endl;
      }
    }));
  for (auto& w : workers) w.get();
  int total = 0;
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_EQ(wrong[i], "") << commands[i].tool << " " << commands[i].what;
    total += tried[i];
  }
  std::cout << "fault points tried: " << total << "\n";
}

// Every writing command of both programs: each way a table is written (bytes rewritten in
// place under a journal, rows added in place, a new file put in place of the old, the
// format and the rows replaced as one pair, both files renamed or removed as one step,
// cells written one by one under one hold, a bag's members put in place as one step and
// the bag gone with them), its first steps each and the rest sampled.
TEST_F(TableFaultsTest, StepsOfEveryWritingCommandFailedOrKilledLeaveTheTableBeforeOrAfter) {
  TryFaultsOf(dir.path(), WritingCommands(), false);
}

// Every step of every command over several tables, each killed and failed: all of its
// tables as before or all as after. Long: run on purpose with --gtest_also_run_disabled_tests.
TEST_F(TableFaultsTest, DISABLED_EveryStepOfEveryCommandOverSeveralTablesLeavesThemAllBeforeOrAllAfter) {
  TryFaultsOf(dir.path(), CommandsOverSeveralTables(), true);
}

// Every step of every writing command with each error; long: run on purpose with
// --gtest_also_run_disabled_tests.
TEST_F(TableFaultsTest, DISABLED_EveryStepOfEveryWritingCommandFailedOrKilledLeavesTheTableBeforeOrAfter) {
  TryFaultsOf(dir.path(), WritingCommands(), true);
}

}  // namespace

namespace {

// A fill of a large table, back and forth, killed once it has begun to write, five times
// over in each program: once the table is opened again every row is filled alike.
TEST_F(TableFaultsTest, AFillOrReplaceKilledHalfWayLeavesEveryRowAsBeforeOrEveryRowChanged) {
  constexpr int kBig = 60000;
  const std::string a(40, 'a'), b(40, 'b');
  struct Road {
    const char* tool;
    std::string program, opener;
  };
  const std::string n = std::to_string(kBig);
  const std::vector<Road> roads = {
      {"qdw", "OPEN F\r\n10 BLOCK FILL (1, 1, " + n + ", 1) " + b + "\r\nBLOCK FILL (1, 1, " + n + ", 1) " + a + "\r\nGOTO 10\r\n",
       "OPEN F\r\n"},
      {"kv",
       "MODULE DOIT: TEXT;\r\nBEGIN\r\n  TBASE('F');\r\n  WHILE 1 = 1 DO\r\n  BEGIN\r\n    FILLBLOCK(1, 1, " + n + ", 1, '" + b +
           "');\r\n    FILLBLOCK(1, 1, " + n + ", 1, '" + a + "');\r\n  END;\r\n  RESULT 'never';\r\nEND.\r\n",
       "MODULE OPENT: TEXT;\r\nBEGIN\r\n  TBASE('F');\r\n  RESULT 'ok';\r\nEND.\r\n"},
      {"qdw", "OPEN F\r\n10 REPLACE (" + a + ", &R" + b + ")\r\nREPLACE (" + b + ", &R" + a + ")\r\nGOTO 10\r\n",
       "OPEN F\r\n"},
  };
  for (const Road& road : roads) {
    const bool qdw = std::string(road.tool) == "qdw";
    const std::string program = qdw ? "DOIT.PRG" : "DOIT.KVP", opener = qdw ? "OPENT.PRG" : "OPENT.KVP";
    dir.write(program, road.program);
    dir.write(opener, road.opener);
    testsupport::WriteLetterTable(dir.path(), "F", kBig, [&](int) { return a; });
    for (int round = 0; round < 5; ++round) {
      const std::string before = FileText(dir.file("F.BSF"));
      const pid_t pid = testsupport::StartProgramProcess(road.tool, dir.path(), program);
      ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return FileText(dir.file("F.BSF")) != before; }));
      ::kill(pid, SIGKILL);
      testsupport::WaitProcess(pid);
      const auto open = RunIn(dir.path(), road.tool, opener);
      ASSERT_EQ(open.status, 0) << open.out;
      const testsupport::TableCells t = testsupport::ReadTableCells(dir.path(), "F");
      ASSERT_EQ(t.Rows(), kBig);
      int as = 0;
      for (int r = 1; r <= kBig; ++r) as += t.Cell(r, 1) == a;
      EXPECT_TRUE(as == 0 || as == kBig) << road.tool << " round " << round << ": " << as << " rows of a";
    }
  }
}

// Under a file-size limit smaller than the table, a sort and a fill stop
// with the file and the reason, and leave the table as it was.
TEST_F(TableFaultsTest, AWriteRefusedByTheFileSizeLimitPutsTheTableBackBeforeItIsSaid) {
  const std::vector<Command> commands = {
      {"kv", "sort", "BLOCK('SORT', '+', 1, 1, 3000, 3, 2, 0, 0);"},
      {"kv", "block fill", "FILLBLOCK(1, 3, 3000, 3, 'XXXXXXXX');"},
      {"qdw", "sort", "BSORT (1, 1, 3000, 3, 2, 0, 0)+"},
      {"qdw", "block fill", "BLOCK FILL (1, 3, 3000, 3) XXXXXXXX"},
  };
  for (const Command& c : commands) {
    const std::string folder = dir.path() + "/limit";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // 3000 rows of 28 bytes: 84,028 bytes, past a limit of 40 blocks of 512.
    std::string bsf(28, ' ');
    for (int r = 1; r <= 3000; ++r) {
      std::string a = "r" + std::to_string(r), b = std::to_string(9000 - r), x = "t";
      a.resize(8, ' ');
      b.resize(8, ' ');
      x.resize(12, ' ');
      bsf += a + b + x;
    }
    std::ofstream(folder + "/T.FMT", std::ios::binary) << "8\r\n8\r\n12\r\n";
    std::ofstream(folder + "/T.BSF", std::ios::binary) << bsf;
    WritePrograms(folder, c);
    const TableState before = StateOf(folder);
    const auto run = testsupport::RunTool("cd '" + folder + "' && ulimit -f 40 && QT_QPA_PLATFORM=offscreen '" +
                                          testsupport::BinDir() + "/" + c.tool + "' /PROG " + ProgramFile(c) + " 2>&1");
    EXPECT_NE(run.status, 0) << c.tool << " " << c.what;
    EXPECT_NE(run.out.find("T.BSF"), std::string::npos) << c.tool << " " << c.what << ": " << run.out;
    EXPECT_NE(run.out.find("File too large"), std::string::npos) << c.tool << " " << c.what << ": " << run.out;
    EXPECT_TRUE(StateOf(folder) == before) << c.tool << " " << c.what;
    EXPECT_EQ(Leftovers(folder), "") << c.tool << " " << c.what;
  }
}

// Rows inserted into a new copy of the table need the limit to hold the copy, not the old
// file and the copy together: under a limit of 153,600 bytes (300 blocks of 512) a table of
// 84,028 bytes takes 1,000 more rows (112,028 bytes).
TEST_F(TableFaultsTest, RowsInsertedUnderAFileSizeLimitThatHoldsTheNewTableGoIn) {
  std::string bsf(28, ' ');
  for (int r = 1; r <= 3000; ++r) bsf += std::string(8, 'a') + std::string(8, 'b') + std::string(12, 'c');
  dir.write("T.FMT", "8\r\n8\r\n12\r\n");
  dir.write("T.BSF", bsf);
  dir.write("INS.PRG", "OPEN T\r\nINSERT 1000, 5\r\nQUIT\r\n");
  const auto run = testsupport::RunTool("cd '" + dir.path() + "' && ulimit -f 300 && QT_QPA_PLATFORM=offscreen '" +
                                        testsupport::BinDir() + "/qdw' /PROG INS.PRG 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(FileText(dir.file("T.BSF")).size(), 28u * (3000 + 1000 + 1)) << run.out;
}

// A journal belongs to the file: a rewrite cut short through a link, or a path through
// "..", is put back by whoever opens the table under its own name.
TEST_F(TableFaultsTest, ARewriteCutShortThroughALinkIsPutBackByAnOpenerOfTheTablesOwnName) {
  const std::string a(40, 'a');
  for (const std::string via : {"LINK", "sub/../KT"}) {
    testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
    std::filesystem::create_directories(dir.file("sub"));
    std::filesystem::remove(dir.file("LINK.BSF"));
    std::filesystem::remove(dir.file("LINK.FMT"));
    std::filesystem::create_symlink(dir.file("KT.BSF"), dir.file("LINK.BSF"));
    std::filesystem::create_symlink(dir.file("KT.FMT"), dir.file("LINK.FMT"));
    const std::string before = FileText(dir.file("KT.BSF"));
    testsupport::LeaveRewriteCutShort(dir.path(), via, 40, std::string(300 * 40, 'b'), 4096 - 40);
    ASSERT_NE(FileText(dir.file("KT.BSF")), before);
    dir.write("OPENT.PRG", "OPEN KT\r\n");
    const auto open = RunIn(dir.path(), "qdw", "OPENT.PRG");
    ASSERT_EQ(open.status, 0) << open.out;
    EXPECT_EQ(FileText(dir.file("KT.BSF")), before) << via;
    EXPECT_EQ(Leftovers(dir.path()), "") << via;
  }
}

// A posting into two tables killed once it had written both: an opener of either puts
// both back. While another program holds the other table (a lock over its bytes), the
// opener refuses and changes nothing rather than put back one table alone.
TEST_F(TableFaultsTest, APostingKilledInTwoTablesGoesBackWholeFromEitherOneNeverOneAlone) {
  const Command posting = CommandsOverSeveralTables().front();
  const std::string folder = dir.path() + "/post";
  Reset(folder, posting);
  const std::string t = FileText(folder + "/T.BSF"), u = FileText(folder + "/U.BSF");
  const auto count = RunIn(folder, "qdw", ProgramFile(posting), "SUITE_FAULT_COUNT='" + folder + ".count'");
  ASSERT_EQ(count.status, 0) << count.out;
  const int steps = std::atoi(FileText(folder + ".count").c_str());
  // The last step at which both tables are written and the posting has not ended: its
  // note holds no end mark.
  const auto unended = [&] {
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.path().extension() == ".grp" && !FileText(e.path().string()).ends_with("\n!\n")) return true;
    return false;
  };
  int k = steps;
  for (; k > 0; --k) {
    Reset(folder, posting);
    RunIn(folder, "qdw", ProgramFile(posting), "SUITE_FAULT_STEP=" + std::to_string(k));
    if (FileText(folder + "/T.BSF") != t && FileText(folder + "/U.BSF") != u && unended()) break;
  }
  ASSERT_GT(k, 0) << "no step of " << steps << " left both tables written";
  const std::string killedT = FileText(folder + "/T.BSF"), killedU = FileText(folder + "/U.BSF");

  const int held = ::open((folder + "/U.BSF").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &l), 0);
  const auto refused = RunIn(folder, "qdw", OpenerFile(posting));
  ::close(held);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("Device or resource busy"), std::string::npos) << refused.out;
  EXPECT_EQ(FileText(folder + "/T.BSF"), killedT);
  EXPECT_EQ(FileText(folder + "/U.BSF"), killedU);

  std::ofstream(folder + "/OPENU.PRG", std::ios::binary) << "OPEN U\r\n";
  const auto open = RunIn(folder, "qdw", "OPENU.PRG");
  ASSERT_EQ(open.status, 0) << open.out;
  EXPECT_EQ(FileText(folder + "/T.BSF"), t);
  EXPECT_EQ(FileText(folder + "/U.BSF"), u);
  EXPECT_EQ(Leftovers(folder), "");
}

// A column change ended between its note and its renames, then the table deleted and
// made anew by a copy: the next opener finishes nothing of the dead change.
TEST_F(TableFaultsTest, AColumnChangeLeftUnfinishedNeverComesBackOverATableMadeSince) {
  namespace fs = std::filesystem;
  dir.write("INS.PRG", "OPEN T\r\nINSCOL 2, 5\r\nQUIT\r\n");
  bool noted = false;
  for (int k = 1; k < 60 && !noted; ++k) {
    WriteFaultTable(dir.path());
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string()[0] == '.') fs::remove(e.path());
    RunIn(dir.path(), "qdw", "INS.PRG", "SUITE_FAULT_STEP=" + std::to_string(k));
    noted = fs::exists(dir.file(".T.pair")) && FileText(dir.file("T.FMT")) == "8\r\n8\r\n12\r\n";
  }
  ASSERT_TRUE(noted) << "no step left the note before its renames";
  dir.write("NEW.PRG", "DELTABLE T\r\nCREATE OTHER(7, 7) Other\r\nOPEN OTHER\r\nPUT OTHER(1, 1) \"other\"\r\n"
                       "COPYTABLE OTHER T\r\nQUIT\r\n");
  const auto made = RunIn(dir.path(), "qdw", "NEW.PRG");
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string fmt = FileText(dir.file("OTHER.FMT")), bsf = FileText(dir.file("OTHER.BSF"));
  dir.write("OPENT.PRG", "OPEN T\r\nQUIT\r\n");
  const auto open = RunIn(dir.path(), "qdw", "OPENT.PRG");
  ASSERT_EQ(open.status, 0) << open.out;
  EXPECT_EQ(FileText(dir.file("T.FMT")), fmt);
  EXPECT_EQ(FileText(dir.file("T.BSF")), bsf);
  EXPECT_FALSE(fs::exists(dir.file(".T.pair")));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Every file of `folder` but the layer's own, which the next opener must have removed.
std::string HiddenFiles(const std::string& folder) {
  std::string left;
  for (const auto& e : fs::directory_iterator(folder))
    if (const std::string name = e.path().filename().string(); name[0] == '.') left += name + " ";
  return left;
}

void EmptyFolder(const std::string& folder) {
  fs::create_directories(folder);
  for (const auto& e : fs::directory_iterator(folder)) fs::remove_all(e.path());
}

// A journal belongs to the file, not to the name that reached it: a rewrite cut short
// through one hard link of the table is put back by a program that opens another, in the
// same folder or in another, before it writes; the old rows never come back over its write.
TEST_F(TableFaultsTest, ARewriteCutShortThroughOneHardLinkIsPutBackByAnOpenerOfAnother) {
  const std::string a(40, 'a');
  for (const std::string other : {"", "other"}) {
    SCOPED_TRACE(other.empty() ? "the same folder" : "another folder");
    EmptyFolder(dir.path());
    const std::string where = other.empty() ? dir.path() : dir.file(other);
    fs::create_directories(where);
    testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
    fs::create_hard_link(dir.file("KT.BSF"), where + "/HL.BSF");
    fs::copy_file(dir.file("KT.FMT"), where + "/HL.FMT");
    testsupport::LeaveRewriteCutShort(dir.path(), "KT", 40, std::string(300 * 40, 'b'), 4096 - 40);
    std::ofstream(where + "/PUTHL.PRG", std::ios::binary) << "OPEN HL\r\nPUT HL(1, 1) \"mine\"\r\n";
    const auto put = RunIn(where, "qdw", "PUTHL.PRG");
    ASSERT_EQ(put.status, 0) << put.out;
    dir.write("OPENT.PRG", "OPEN KT\r\n");
    const auto open = RunIn(dir.path(), "qdw", "OPENT.PRG");
    ASSERT_EQ(open.status, 0) << open.out;
    const testsupport::TableCells t = testsupport::ReadTableCells(dir.path(), "KT");
    ASSERT_EQ(t.Rows(), 300);
    EXPECT_EQ(t.Cell(1, 1), "mine");
    for (int r = 2; r <= 300; ++r) ASSERT_EQ(t.Cell(r, 1), a) << "row " << r;
    EXPECT_EQ(HiddenFiles(dir.path()), "");
    EXPECT_EQ(HiddenFiles(where), "");
  }
}

// A table whose rows lie in another folder (its record file a link there, beside its own
// format): a column insert ended at each of its steps, then a program that opens a table of
// that other folder (which sweeps what dead writers left there), then one that opens the
// table: format and rows are both as before or both as after, never one of each, and
// nothing of the change is left in either folder.
TEST_F(TableFaultsTest, AColumnInsertEndedAtAnyStepLeavesFormatAndRowsAlikeWhenTheRowsLieInAnotherFolder) {
  const std::string mine = dir.file("mine"), rows = dir.file("rows");
  const auto reset = [&] {
    EmptyFolder(mine);
    EmptyFolder(rows);
    WriteFaultTable(rows);
    fs::rename(rows + "/T.FMT", mine + "/T.FMT");
    fs::create_symlink(rows + "/T.BSF", mine + "/T.BSF");
    std::ofstream(rows + "/O.FMT", std::ios::binary) << "4\r\n";
    std::ofstream(rows + "/O.BSF", std::ios::binary) << "        ";
    std::ofstream(rows + "/OPENO.PRG", std::ios::binary) << "OPEN O\r\n";
    std::ofstream(mine + "/OPENT.PRG", std::ios::binary) << "OPEN T\r\n";
    std::ofstream(mine + "/INS.PRG", std::ios::binary) << "OPEN T\r\nINSCOL 2, 5\r\n";
  };
  const auto state = [&] { return TableState{FileText(mine + "/T.FMT"), FileText(rows + "/T.BSF"), {}}; };
  reset();
  const TableState before = state();
  const auto done = RunIn(mine, "qdw", "INS.PRG");
  ASSERT_EQ(done.status, 0) << done.out;
  const TableState after = state();
  ASSERT_FALSE(after == before);
  int steps = 0;
  for (int k = 1; k < 100; ++k) {
    reset();
    if (RunIn(mine, "qdw", "INS.PRG", "SUITE_FAULT_STEP=" + std::to_string(k)).status == 0) break;
    ++steps;
    const auto sweep = RunIn(rows, "qdw", "OPENO.PRG");
    ASSERT_EQ(sweep.status, 0) << sweep.out;
    const auto open = RunIn(mine, "qdw", "OPENT.PRG");
    ASSERT_EQ(open.status, 0) << open.out;
    const TableState now = state();
    EXPECT_TRUE(now == before || now == after) << "ended at step " << k;
    EXPECT_EQ(HiddenFiles(mine) + HiddenFiles(rows), "") << "ended at step " << k;
  }
  EXPECT_GT(steps, 2);
}

// A column change's writer stopped (SIGSTOP) between its note and its renames keeps the
// note's lock: a program that opens the table waits for it, and a termination signal ends
// that wait and the program, which says the table's file and why.
TEST_F(TableFaultsTest, AProgramWaitingForAStoppedColumnChangeEndsOnATerminationSignal) {
  WriteFaultTable(dir.path());
  dir.write("OPENT.PRG", "OPEN T\r\n");
  const std::string note = dir.file(".T.pair");
  dir.write(".T.pair", "");
  const int held = ::open(note.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &l), 0);
  const std::string out = dir.file("out.txt");
  const std::string exe = testsupport::BinDir() + "/qdw";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(held);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(exe.c_str(), "qdw", "/PROG", "OPENT.PRG", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Waiting: qdw itself (not the child before its exec, which still holds the test's
  // descriptor of the note) has the note open, with its termination handler in place.
  EXPECT_TRUE(testsupport::WaitForProcess(pid, [&] {
    return testsupport::ProcessRuns(pid, exe) && testsupport::ProcessCatches(pid, SIGTERM) &&
           testsupport::ProcessHasOpen(pid, note);
  }));
  ::kill(pid, SIGTERM);
  const bool ended = testsupport::WaitProcessFor(pid).has_value();
  if (!ended) {
    ::kill(pid, SIGKILL);
    testsupport::WaitProcess(pid);
  }
  ::close(held);
  ASSERT_TRUE(ended);
  const std::string said = FileText(out);
  EXPECT_NE(said.find("T.FMT (Operation canceled: .T.pair)"), std::string::npos) << said;
  EXPECT_EQ(FileText(dir.file("T.FMT")), "8\r\n8\r\n12\r\n");
}

}  // namespace

namespace {

// QdW's commands that write several tables or files in one step, each run in a child of
// the test for every one of its file steps, ended there and failed there in turn: a child
// starts at once where a program takes a second, so every step of each is tried in every
// run of the tests. (A table's two files changed as one pair are tried by the harness of
// every writing command above.)
std::vector<Command> QdwCommandsOverSeveralFiles() {
  std::vector<Command> roads;
  for (const Command& c : CommandsOverSeveralTables())
    if (std::string(c.tool) == "qdw") roads.push_back(c);
  return roads;
}

class SeveralFilesFaultsTest : public qdwtest::CommandMachineTest {
 protected:
  void SetUp() override {
    qdwtest::CommandMachineTest::SetUp();
    // Each child opens its own tables.
    while (qdw::CurrentTable) qdw::PopCurrentTable();
  }
};

// What a child of the test said: its exit status and the run error of its lines.
struct Child {
  int status = -1;
  std::string said;
  int steps = 0;
};

// Runs `lines` (CR LF between them) in a child in `folder`, the k-th file step ended
// (err 0) or failed with err; k 0 counts the steps.
Child RunInChild(const std::string& folder, const std::string& lines, int k, int err) {
  const std::string out = folder + ".said";
  std::filesystem::remove(out);
  const pid_t pid = ::fork();
  if (pid == 0) {
    platform::ArmFault(k > 0 ? k : 1 << 30, err);
    std::string said;
    for (size_t at = 0; at <= lines.size();) {
      size_t end = lines.find("\r\n", at);
      if (end == std::string::npos) end = lines.size();
      qdw::ExecuteCommandLine(lines.substr(at, end - at));
      if (qdw::RunErrorFlag) {
        said = qdw::RunErrorText;
        break;
      }
      at = end + 2;
    }
    said = std::to_string(platform::FaultStepsSeen()) + "\n" + said;
    std::ofstream(out, std::ios::binary) << said;
    ::_exit(0);
  }
  Child child;
  if (pid < 0 || ::waitpid(pid, &child.status, 0) != pid) return child;
  const std::string text = FileText(out);
  child.steps = std::atoi(text.c_str());
  if (const size_t line = text.find('\n'); line != std::string::npos) child.said = text.substr(line + 1);
  return child;
}

// Every step of one command, ended and failed in turn, in `folder`: what went wrong ("" when
// nothing did), the points tried counted.
std::string TryEveryStepInChildren(const std::string& folder, const Command& c, int& tried) {
  std::string wrong;
  const auto note = [&](const std::string& s) { wrong += std::string(c.what) + ": " + s + "\n"; };
  Reset(folder, c);
  qdw::SetWorkingFolder(folder);
  const std::string lines = "OPEN " + std::string(c.opens) + "\r\n" + c.line;
  const TableState before = StateOf(folder);
  const Child whole = RunInChild(folder, lines, 0, 0);
  const TableState after = StateOf(folder);
  if (whole.status != 0 || !whole.said.empty() || whole.steps <= 0 || after == before) {
    note("does not run: " + whole.said);
    return wrong;
  }
  const std::vector<std::string> changed = ChangedNames(before, after);
  // The next opener of a table of it settles what the command left; then all is compared.
  const auto check = [&](const std::string& at) {
    if (const Child open = RunInChild(folder, "OPEN " + std::string(c.opens), 0, 0); !open.said.empty())
      note(at + ": the opener fails: " + open.said);
    const TableState now = StateOf(folder);
    if (!(now == before) && !(now == after)) note(at + ": neither all as before nor all as after");
    if (const std::string left = Leftovers(folder); !left.empty()) note(at + ": left " + left);
  };
  for (int k = 1; k <= whole.steps; ++k) {
    Reset(folder, c);
    const Child ended = RunInChild(folder, lines, k, 0);
    if (!WIFEXITED(ended.status) || WEXITSTATUS(ended.status) != platform::kFaultExitStatus)
      note("step " + std::to_string(k) + " of " + std::to_string(whole.steps) + " was not reached");
    check("ended at step " + std::to_string(k));
    const int err = kErrors[k % 3];
    Reset(folder, c);
    const Child failed = RunInChild(folder, lines, k, err);
    const std::string at = "step " + std::to_string(k) + " failed with " + ReasonOf(err);
    const TableState now = StateOf(folder);
    if (failed.said.empty()) {
      // A failure nobody hears of must not have cost a change.
      if (!(now == after)) note(at + ": ended well with the files not as after");
    } else if (!(now == after)) {
      // Put back before it was said, and said with a file of it and the system's reason.
      if (!(now == before)) note(at + ": left them changed half");
      const bool named = std::any_of(changed.begin(), changed.end(),
                                     [&](const std::string& name) { return failed.said.find(name) != std::string::npos; });
      if (!named || failed.said.find(ReasonOf(err)) == std::string::npos) note(at + ": said " + failed.said);
    }
    // What it left for whoever comes next (a note it could not tidy) is settled by him.
    if (!Leftovers(folder).empty()) check(at);
    tried += 2;
  }
  return wrong;
}

TEST_F(SeveralFilesFaultsTest, EveryStepOfEveryQdwCommandOverSeveralTablesEndedOrFailedLeavesThemAllBeforeOrAllAfter) {
  // Each command in a runner of its own, a child of the test that starts the children of
  // its steps; four at a time.
  const std::vector<Command> roads = QdwCommandsOverSeveralFiles();
  std::map<pid_t, size_t> running;
  std::vector<std::string> wrong(roads.size());
  int total = 0;
  const auto reap = [&] {
    int status = 0;
    const pid_t pid = ::wait(&status);
    if (pid <= 0 || !running.contains(pid)) return;
    const size_t i = running[pid];
    running.erase(pid);
    const std::string said = FileText(dir.path() + "/road" + std::to_string(i) + ".tried");
    if (said.empty()) wrong[i] = std::string(roads[i].what) + ": its runner ended with " + std::to_string(status);
    const size_t line = said.find('\n');
    total += std::atoi(said.c_str());
    if (line != std::string::npos) wrong[i] = said.substr(line + 1);
  };
  for (size_t i = 0; i < roads.size(); ++i) {
    while (running.size() >= 4) reap();
    const std::string folder = dir.path() + "/road" + std::to_string(i);
    const pid_t pid = ::fork();
    if (pid == 0) {
      int tried = 0;
      const std::string found = TryEveryStepInChildren(folder, roads[i], tried);
      std::ofstream(folder + ".tried", std::ios::binary) << tried << "\n" << found;
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    running[pid] = i;
  }
  while (!running.empty()) reap();
  for (size_t i = 0; i < roads.size(); ++i) EXPECT_EQ(wrong[i], "") << roads[i].what;
  std::cout << "fault points tried: " << total << "\n";
}

}  // namespace
