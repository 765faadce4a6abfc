// Writes the seed corpus of every fuzz target with the programs' own writers:
// make_seeds <corpus folder>. Each target's seeds go into a folder of its name.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/FuzzFolder.h"
#include "platform/RecordFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/lzh/Lzh.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace fs = std::filesystem;

namespace {

// Root of the corpus. main sets it before any seed function runs, because Seed builds each path
// from it.
std::string gOut;

// Creates the target's folder on demand, so callers need no preparation. A file that cannot be
// opened ends the program with status 1.
void Seed(const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(gOut + "/" + target);
  FILE* f = std::fopen((gOut + "/" + target + "/" + name).c_str(), "wb");
  if (!f) std::exit(1);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

std::string Read(const std::string& name) {
  std::string out;
  platform::ReadWholeFile(name, out);
  return out;
}

// Builds real tables on disk in the work folder, puts text into row 1, and joins each table's two
// files into one seed.
void FormatSeeds(const std::string& work) {
  const std::vector<std::vector<int32_t>> tables = {{5, 8, 4}, {1}, {250, 250}, {10, 10, 10, 10, 10, 10, 10, 10}};
  int n = 0;
  for (const auto& widths : tables) {
    qdw::IArrayObj w;
    qdw::IArrayObjInit(w, 200);
    for (int32_t x : widths) qdw::IArrayObjPush(w, x);
    const std::string name = work + "/S" + std::to_string(n) + ".BSF";
    qdw::BaseFileObj t;
    qdw::CreateTableFile(t, name, "Seed table", w);
    qdw::IArrayObjDone(w);
    qdw::OpenTableFile(t, name);
    // Columns count from 1. Testing t.open first means that format is not touched when the table
    // failed to open.
    for (int32_t c = 1; t.open && c <= t.format->columnCount; ++c) qdw::PutTableCell(t, 1, c, "cell" + std::to_string(c));
    // Closed before the files are read back, so that the seed is taken from a finished table.
    qdw::CloseTableFile(t);
    const std::string fmt = Read(qdw::MakeFmtName(name)), bsf = Read(name);
    std::string seed;
    // The format file's length leads the seed as two bytes, low byte first, so a reader can tell
    // where the table file begins: a length of 300 gives 2C 01 in hex. The format must stay below
    // 65536 bytes for this to hold.
    seed += static_cast<char>(fmt.size() & 0xFF);
    seed += static_cast<char>(fmt.size() >> 8);
    Seed("fuzz_qdw_format", "table" + std::to_string(n++), seed + fmt + bsf);
  }
}

void StateSeeds(const std::string& work) {
  // Static because StateStacks keeps their addresses, which must remain valid after this function
  // returns.
  static qdw::HardStack recent, editors[4];
  static qdw::NomencStackObj links;
  qdw::HardStackInit(recent, 32, 256);
  qdw::HardStackPushText(recent, "C:\\DATA\\T.BSF 1 1 2 3 0 0 0 0 0 0");
  qdw::StateStacks.recentTables = &recent;
  for (int i = 0; i < 4; ++i) {
    qdw::HardStackInit(editors[i], 32, 256);
    qdw::StateStacks.editorRecentFiles[static_cast<size_t>(i)] = &editors[i];
  }
  qdw::HardStackPushText(editors[0], "NOTES.TXT");
  qdw::NomencStackInit(links);
  qdw::StateStacks.nomencLinks = &links;
  // The stacks have to be filled and registered by now, since the call gets only a mode and a file
  // name. The file it leaves is the seed.
  qdw::TransferSavedState(2, work + "/state.sys");
  Seed("fuzz_qdw_state", "state", Read(work + "/state.sys"));
}

void LzhSeeds() {
  const std::vector<std::string> samples = {"", "a", "abracadabra abracadabra abracadabra",
                                            std::string(3000, 'x') + "table row 1    table row 2    "};
  int n = 0;
  for (const std::string& s : samples) {
    // The unpacked length goes in front of the archive as four bytes, low byte first. The sample
    // of 35 characters starts with 23 00 00 00 in hex. The samples also cover empty input and a
    // long run of one character.
    std::string seed(4, '\0');
    for (int i = 0; i < 4; ++i) seed[static_cast<size_t>(i)] = static_cast<char>((s.size() >> (8 * i)) & 0xFF);
    Seed("fuzz_lzh_decode", "archive" + std::to_string(n++), seed + qdw::LzhEncodeBytes(s));
  }
}

// These seeds are plain source text with no length or prefix. Single commands and whole programs
// go to separate targets.
void CommandSeeds() {
  const std::vector<std::string> lines = {
      "X=2+3*4",
      "S='it''s'+1",
      "IF X>1 THEN Y=1 ELSE Y=2",
      "Z=(1/3)*3 AND (2,3)<>0",
      "RUN C:\\SUB.PRG(1,2)",
      "N=SUB.PRG(0)+C:\\SUB.PRG(1)",
      "BLOCKR1=A2 MOD 3",
      "OPEN C:\\T",
      "RUN @('X='+'5')",
      "Q=SCELL C:\\T(1,2)+'!'",
      "STOP 0",
      "CALL 10",
  };
  int n = 0;
  for (const std::string& l : lines) Seed("fuzz_qdw_command_line", "line" + std::to_string(n++), l);
  const std::vector<std::string> programs = {
      "I=0\r\n10 I=I+1\r\nIF I<20 THEN GOTO 10\r\n",
      "IF 1\r\n  X=1\r\n  IF 0\r\n    X=2\r\n  ELSE\r\n    X=3\r\n  ENDIF\r\nELSE\r\n  X=4\r\nENDIF\r\n",
      "N=0\r\nCALL 100\r\nGOTO #END\r\n100 N=N+1\r\nRETURN\r\n#END\r\n: done\r\n",
      "SRESULT$=C:\\SUB.PRG(1)\r\nRUN C:\\P.PRG\r\n",
      "S=0\r\nR=1\r\n20 S=S+(R,3)\r\nR=R+1\r\nIF R<=3 THEN GOTO 20\r\nEND -\r\n",
  };
  // Numbering starts again, as the programs have a folder of their own.
  n = 0;
  for (const std::string& p : programs) Seed("fuzz_qdw_program", "program" + std::to_string(n++), p);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds <corpus folder>\n");
    return 2;
  }
  gOut = argv[1];
  const std::string work = fuzzsupport::MakeFolder("make_seeds");
  // The stacks come before the seed functions, which build tables and state with the qdw writers.
  // Both folders point at the scratch folder, keeping those files out of the corpus.
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(work);
  qdw::SetProgramFolder(work);
  FormatSeeds(work);
  StateSeeds(work);
  LzhSeeds();
  CommandSeeds();
  // The writers' failures are gathered on the error stack instead of stopping the run. They are
  // printed here and turn the exit status to 1, so an incomplete corpus does not pass as a good
  // one.
  const bool ok = !qdw::IsErrorPending();
  for (int i = 0; i < qdw::ErrorCount(); ++i) std::fprintf(stderr, "%s\n", qdw::ErrorTextAt(i).c_str());
  return ok ? 0 : 1;
}
