// The built-in commands and the global command word, compiled from program sources and
// run in a program folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMonitor.h"
#include "platform/Clock.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/kv/language/QdwRun.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class RunCommands : public ProgramFolderTest {
 protected:
  // A program of one body: MODULE name: TEXT; [VAR vars;] BEGIN body END.
  std::string Body(std::string_view body, std::string_view vars = "") {
    const std::string name = "P" + std::to_string(++counter_);
    std::string text = "MODULE " + name + ": TEXT;\r";
    if (!vars.empty()) text += "VAR " + std::string(vars) + ";\r";
    text += "BEGIN\r" + std::string(body) + "\rEND.\r";
    return Program(name, text);
  }
  static std::string Error(int32_t n) { return "error: " + GetErrorMessage(n); }
  std::string Cell(int32_t row, int32_t column) { return TrimText(ReadBaseCell(*CurrentBase, row, column)); }
  bool Exists(std::string_view name) { return std::filesystem::exists(dir_.file(name)); }

  int counter_ = 0;
};

// The start of `text` (error texts carry their detail and source after it).
std::string Head(const std::string& text, const std::string& expected) { return text.substr(0, expected.size()); }

TEST_F(RunCommands, FilesAndFolders) {
  EXPECT_EQ(Body("MAKEDIR('SUB');\r"
                 "COPYFILE('KvDefault.cfg', 'SUB\\A.CFG');\r"
                 "RENAMEFILE('SUB\\A.CFG', 'SUB\\B.CFG');\r"
                 "MOVEFILE('SUB\\B.CFG', 'C.CFG');\r"
                 "COPYFILE('C.CFG', 'SUB\\D.CFG');\r"
                 "DELETEFILE('C.CFG');\r"
                 
                 "RESULT 'done';"),
            "done");
  EXPECT_TRUE(Exists("SUB/D.CFG"));
  EXPECT_FALSE(Exists("C.CFG"));
  EXPECT_FALSE(Exists("SUB/A.CFG"));
  EXPECT_EQ(Head(Body("MAKEDIR('SUB');"), Error(140)), Error(140));
  EXPECT_EQ(Head(Body("REMOVEDIR('NONE');"), Error(141)), Error(141));
  EXPECT_EQ(Head(Body("REMOVEDIR('SUB');"), Error(142)), Error(142)) << "a folder with files stays";
  EXPECT_EQ(Body("COPYDIR('SUB', 'COPY', '');\rRESULT 'ok';"), "ok");
  EXPECT_TRUE(Exists("COPY/D.CFG"));
  EXPECT_EQ(Head(Body("COPYDIR('.', 'OUT', '*');"), Error(144)), Error(144));
  EXPECT_FALSE(Exists("OUT"));
  // A target inside its source would copy itself into itself; a linked folder is not followed.
  EXPECT_EQ(Head(Body("COPYDIR('SUB', 'SUB\\INNER', '*');"), Error(144)), Error(144));
  EXPECT_EQ(Head(Body("COPYDIR('SUB', 'sub', '*');"), Error(144)), Error(144));
  EXPECT_FALSE(Exists("SUB/INNER"));
  std::filesystem::create_directory_symlink(dir_.file("SUB"), dir_.file("SUB/BACK"));
  EXPECT_EQ(Body("COPYDIR('SUB', 'SUBCOPY', '*');\rRESULT 'ok';"), "ok");
  EXPECT_TRUE(Exists("SUBCOPY/D.CFG"));
  EXPECT_FALSE(Exists("SUBCOPY/BACK"));
  EXPECT_EQ(Head(Body("CHANGEDIR('NOPE');"), Error(141)), Error(141));
}

TEST_F(RunCommands, NewBasesTakeTheirWidthsUpToTheFirstZero) {
  EXPECT_EQ(Head(Body("NEWBASE('NB1', 'NB1', 10, 0, 5, 0);"), Error(123)), Error(123));
  EXPECT_EQ(Head(Body("NEWBASE('NB1', 'NB1', 10, 151, 0, 0);"), Error(106)), Error(106));
  EXPECT_EQ(Body("NEWBASE('NB2', 'NB2', 10, 0, 0, 0);\rRESULT 'ok';"), "ok");
  BaseFormatObj format;
  ParseBaseFormat(format, dir_.file("NB2.FMT"));
  EXPECT_EQ(format.columnCount, 1);
  dir_.write("ONLY.BSF", "x");
  EXPECT_EQ(Body("DELETEBASE('ONLY');\rDELETEBASE('NB2');\rRESULT 'ok';"), "ok");
  EXPECT_TRUE(Exists("ONLY.BSF")) << "a base without its format is left alone";
  EXPECT_EQ(Body("DELETEBASE('NOSUCH');\rRESULT 'went on';"), "went on") << "a base that is not there is gone already";
  EXPECT_FALSE(Exists("NB2.BSF"));
  EXPECT_FALSE(Exists("NB2.FMT"));
}

TEST_F(RunCommands, TextImportWithTabOrCommaAndExport) {
  dir_.write("TABS.TXT", "a\tb\tc\r\n1\t2\t3\r\n");
  dir_.write("COMMAS.TXT", "x,y,z\r\n");
  EXPECT_EQ(Body("IMPORTTEXT('TABS.TXT', 1, 1, 2, 3, '#9');\r"
                 "IMPORTTEXT('COMMAS.TXT', 3, 1, 3, 3, ',');\r"
                 "EXPORTTEXT('OUT.TXT', 1, 1, 3, 3, ';');\r"
                 "RESULT 'ok';"),
            "ok");
  EXPECT_EQ(Cell(1, 2), "b");
  EXPECT_EQ(Cell(2, 3), "3");
  EXPECT_EQ(Cell(3, 1), "x");
  EXPECT_NE(dir_.read("OUT.TXT").find("x;y;z"), std::string::npos) << dir_.read("OUT.TXT");
}

TEST_F(RunCommands, BlocksRowsAndColumnsOfTheCurrentBase) {
  const int32_t rows = CurrentBase->rowCount;
  EXPECT_EQ(Body("TRIMROWS(1);"), "error: Table must begin with a row - Cannot cut the table/P1.KVP Line 0");
  EXPECT_EQ(Head(Body("TRIMROWS(3);"), "error: invalid code 3 /must be 1/2/"), "error: invalid code 3 /must be 1/2/");
  EXPECT_EQ(Body("SETCELL (3, 1) := 2;\r"
                 "SETCELL (4, 1) := 5;\r"
                 "SETCELL (4, 2) := 7;\r"
                 "TRIMROWS(1);\r"
                 "TRIMROWS(2);\r"
                 "COLUMNCALC(1, 2, 3, 1, 2, '*');\r"
                 "NUMBERROWS(1, 2, 2, '-', '.');\r"
                 "RESULT 'ok';"),
            "ok");
  EXPECT_EQ(CurrentBase->rowCount, 2) << "from " << rows;
  EXPECT_EQ(Cell(1, 1), "2");
  EXPECT_EQ(Cell(2, 3), "35");
  EXPECT_EQ(Cell(1, 2), "2.");
  EXPECT_EQ(Head(Body("FILLBLOCK(2, 3, 1, 1, 'x');"), Error(112)), Error(112));
  EXPECT_EQ(Head(Body("COLUMNCALC(1, 2, 3, 1, 2, '%');"), Error(14)), Error(14));
  EXPECT_EQ(Body("LISTFILES('*.MNU', 3);\rRESULT 'ok';"), "ok");
  int32_t menus = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (TextToUpper(e.path().extension().string()) == ".MNU") ++menus;
  EXPECT_EQ(CurrentBase->rowCount, 2 + menus) << "two rows and the shipped menus";
  EXPECT_EQ(Head(Body("LISTFILES('*.MNU', 9);"), Error(73)), Error(73));
}

// A number wider than its column is never written as another number. On every road that
// writes one into a cell, its leading blanks and decimals give way; when its whole part
// does not fit, the cell shows "*" and the program ends with the cell and the number named.
TEST_F(RunCommands, ANumberTooWideForItsColumnIsMarkedAndSaidOnEveryRoad) {
  dir_.write("NUMS.TXT", "123456789012;x\r\n");
  dir_.write("PLACES.TXT", "123456789012\r\n");
  struct Case {
    const char* road;
    const char* body;
    int32_t row, column;
    const char* cell;
    const char* said;  // the marked cell and its number; empty when it fits
  } cases[] = {
      {"SETCELL", "SETCELL (1, 1) := 123456789012;", 1, 1, "****", "(1, 1) = 123456789012"},
      {"SETCELL of a named base", "TBASE('KvStartTable');\rSETCELL @(1, 1) := -98765;", 1, 1, "****", "(1, 1) = -98765"},
      {"FILLBLOCK takes a text, cut as one", "FILLBLOCK(1, 1, 2, 1, '12345');", 2, 1, "1234", ""},
      {"COLUMNCALC", "COLUMNCALC(2, 3, 1, 1, 1, '*');", 1, 1, "****", "(1, 1) = 246913578024"},
      {"NUMBERROWS", "NUMBERROWS(1, 12, 4, '+', ')');", 10, 4, "*", "(10, 4) = 10 (+2)"},
      {"COPYBLOCK across", "COPYBLOCK('@', 1, 2, 1, 2, '@', 0, -1);", 1, 1, "****", "(1, 1) = 123456789012"},
      {"COPYBLOCK down", "COPYBLOCK('@', 1, 2, 1, 2, '@', 1, -1);", 2, 1, "****", "(2, 1) = 123456789012"},
      {"IMPORTTEXT separated", "IMPORTTEXT('NUMS.TXT', 1, 1, 1, 2, ';');", 1, 1, "****", "(1, 1) = 123456789012"},
      {"IMPORTTEXT by places", "IMPORTTEXT('PLACES.TXT', 1, 1, 1, 1, '');", 1, 1, "****", "(1, 1) = 123456789012"},
      {"decimals give way", "SETCELL (1, 1) := 3.14159;", 1, 1, "3.14", ""},
      {"blanks and decimals", "FORMATNUMS(1, 2, 2, 1, 20, 4, 0, 0);", 1, 2, "123456789012.000", ""},
      {"a text is cut as ever", "SETCELL (1, 1) := 'apples';", 1, 1, "appl", ""},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const std::string base = "NARROW" + std::to_string(++n);
    Rows rows(12);
    rows[0] = {"", "123456789012", "2"};
    WriteBaseFiles(dir_, base, {4, 16, 3, 1}, rows);
    std::string body = c.body;
    for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@')) body.replace(at, 1, base);
    const std::string result = Body("TBASE('" + base + "');\r" + body + "\rRESULT 'went on';");
    EXPECT_EQ(TrimText(GetExEl(base, c.row, c.column)), c.cell);
    if (!*c.said) {
      EXPECT_EQ(result, "went on");
      continue;
    }
    EXPECT_EQ(Head(result, Error(160)), Error(160)) << result;
    EXPECT_NE(result.find(base + ".BSF" + c.said + "/"), std::string::npos) << result;
  }
}

// A cell of "*" holds a number that did not fit its column. Every road that reads a cell
// as a number stops on it with the cell named, and works nothing out from it; blank cells
// and texts read as ever.
TEST_F(RunCommands, ACellOfStarsReadAsANumberStopsTheProgramOnEveryRoad) {
  struct Case {
    const char* road;
    const char* body;
    const char* said;  // the cell named; empty when the program goes on
  } cases[] = {
      {"NCELL", "RESULT '' + NCELL(1, 1);", "(1, 1)"},
      {"NCELL in a number", "N := NCELL(2, 1) + NCELL(1, 1);\rRESULT '' + N;", "(1, 1)"},
      {"EXNCELL", "TBASE('KvStartTable');\rRESULT '' + EXNCELL('@', 1, 1);", "(1, 1)"},
      {"BSUM", "RESULT '' + BSUM(1, 1, 3, 2);", "(1, 1)"},
      {"COLUMNCALC", "COLUMNCALC(1, 2, 3, 1, 3, '+');", "(1, 1) (+1)"},
      {"a sort by number", "BLOCK('SORT', '>', 1, 1, 3, 3, 2, 0, 0);", "(3, 2)"},
      {"blanks and texts", "RESULT '' + BSUM(2, 1, 2, 3) + '|' + NCELL(3, 3) + '|' + NCELL(2, 3);", ""},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const std::string base = "MARKED" + std::to_string(++n);
    WriteBaseFiles(dir_, base, {4, 4, 4}, {{"****", "2", "old"}, {"3", "5", ""}, {"1", " ** ", "abc"}});
    const std::string before = dir_.read(base + ".BSF");
    std::string body = c.body;
    for (size_t at = body.find('@'); at != std::string::npos; at = body.find('@')) body.replace(at, 1, base);
    const std::string result = Body("TBASE('" + base + "');\r" + body, "N: NUMBER");
    if (!*c.said) {
      EXPECT_EQ(result, "8|0|0");
      continue;
    }
    EXPECT_EQ(Head(result, Error(163)), Error(163)) << result;
    EXPECT_NE(result.find(base + ".BSF" + c.said + "/"), std::string::npos) << result;
    if (std::string_view(c.road) == "COLUMNCALC") {
      EXPECT_EQ(TrimText(GetExEl(base, 1, 3)), "old") << "the rows with a mark keep their result";
      EXPECT_EQ(TrimText(GetExEl(base, 3, 3)), "abc");
      EXPECT_EQ(TrimText(GetExEl(base, 2, 3)), "8") << "the others are worked out";
    } else {
      EXPECT_EQ(dir_.read(base + ".BSF"), before) << "nothing written";
    }
  }
}

// QdW inserts a column into the base a program has open (its files are replaced): the
// program's next write is refused before it goes into the file that is gone, and the base
// is opened again, so what it writes then lands where the new columns have it. The clock
// stands still: what QdW did is seen however little time has passed.
TEST_F(RunCommands, AWriteIntoABaseAnotherProgramChangedIsRefusedAndTheBaseOpenedAgain) {
  struct StoppedClock {
    ~StoppedClock() { platform::ResetClock(); }
  } stopped;
  platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 30)));
  WriteBaseFiles(dir_, "ITEMS", {8, 4}, {{"pears", "25"}});
  dir_.write("INS.PRG", "OPEN ITEMS\r\nINSCOL 2, 6\r\n");
  ASSERT_EQ(Body("TBASE('ITEMS');\rSETCELL (1, 1) := 'plums';\rRESULT 'ok';"), "ok");
  ASSERT_TRUE(RunQdwProgram(dir_.path(), "INS.PRG"));
  const std::string refused = Body("SETCELL (1, 1) := 'apples';\rRESULT 'went on';");
  EXPECT_EQ(Head(refused, Error(161)), Error(161)) << refused;
  EXPECT_NE(refused.find("ITEMS.BSF"), std::string::npos) << refused;
  EXPECT_EQ(Body("SETCELL (1, 1) := 'apples';\rSETCELL (1, 3) := 30;\r"
                 "RESULT SCELL(1, 1) + '|' + SCELL(1, 3) + '|' + COUNTCC(0);"),
            "apples|30|3");
  EXPECT_EQ(dir_.read("ITEMS.BSF"), std::string(18, ' ') + "apples  " + std::string(6, ' ') + "30  ");
}

// A base a program names (another current) while QdW writes a cell of it and then writes
// it anew with a row inserted: the program's next reads by name give what QdW left, and
// its write by name goes into the file that stands now.
TEST_F(RunCommands, ABaseByNameFollowsWhatQdwDoesToItWhileTheProgramRuns) {
  WriteBaseFiles(dir_, "NB", {8, 4}, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  WriteBaseFiles(dir_, "CUR", {4}, {{"x"}});
  dir_.write("CHG.PRG", "10 IF EXISTFS('GO.BSF')=1 THEN GOTO 20\r\nGOTO 10\r\n"
                        "20 OPEN NB\r\nPUT NB(2, 1) \"qdw\"\r\nINSERT 1, 1\r\n");
  const pid_t qdw = testsupport::StartProgramProcess("qdw", dir_.path(), "CHG.PRG");
  const std::string result =
      Body("TBASE('CUR');\r"
           "R := EXSCELL('NB', 2, 1);\r"
           "NEWBASE('GO', 'GO', 4, 0, 0, 0);\r"
           "WHILE (EXSCELL('NB', 3, 1) <> 'qdw') AND (I < 6000) DO\r"
           "BEGIN\r  WAIT(0, 10);\r  I := I + 1;\rEND;\r"
           "SETCELL NB(1, 1) := 'kv';\r"
           "RESULT R + '/' + EXSCELL('NB', 3, 1) + '/' + EXSCELL('NB', 1, 1) + '/' + EXSCELL('NB', 2, 1);",
           "I: NUMBER; R: TEXT");
  const int status = testsupport::WaitProcess(qdw);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(result, "b/qdw/kv/a");
  const testsupport::TableCells t = testsupport::ReadTableCells(dir_.path(), "NB");
  EXPECT_EQ(t.Rows(), 4);
  EXPECT_EQ(t.Cell(1, 1), "kv");
  EXPECT_EQ(t.Cell(3, 1), "qdw");
}

// The program itself deletes, renames or copies over a base it read by name: the next
// access by that name reaches what stands under it now, never the base as it was.
TEST_F(RunCommands, ABaseByNameTheProgramDeletesRenamesOrReplacesIsNotReadAsItWas) {
  struct Case {
    const char* name;
    const char* body;  // after R := EXSCELL('NB', 1, 1)
    const char* result;
  } cases[] = {
      {"deleted and made anew", "DELETEBASE('NB');\rNEWBASE('NB', 'NB', 8, 4, 0, 0);\rSETCELL NB(1, 2) := 5;\r"
                                "RESULT R + '/' + EXSCELL('NB', 1, 1) + '/' + EXSCELL('NB', 1, 2);",
       "old//5"},
      {"copied over", "COPYBASE('OTHER', 'NB');\rRESULT R + '/' + EXSCELL('NB', 1, 1);", "old/other"},
      {"renamed", "RENAMEBASE('NB', 'NB2');\rRESULT R + '/' + EXSCELL('NB2', 1, 1) + '/' + EXSCELL('NB', 1, 1);", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBaseFiles(dir_, "NB", {8, 4}, {{"old", "7"}});
    WriteBaseFiles(dir_, "OTHER", {8, 4}, {{"other", "9"}});
    std::filesystem::remove(dir_.file("NB2.BSF"));
    std::filesystem::remove(dir_.file("NB2.FMT"));
    const std::string result = Body("TBASE('OTHER');\rR := EXSCELL('NB', 1, 1);\r" + std::string(c.body), "R: TEXT");
    if (*c.result) {
      EXPECT_EQ(result, c.result);
    } else {
      // The base is gone under its old name.
      EXPECT_EQ(Head(result, Error(40)), Error(40)) << result;
      EXPECT_EQ(TrimText(dir_.read("NB2.BSF").substr(12, 8)), "old");
    }
  }
}

// The same inside a loop, whose statements are read once and run again and again: each
// turn's write and reads by name reach the base that stands under the name at that turn.
TEST_F(RunCommands, ABaseByNameALoopReplacesIsWrittenAndReadAsItStandsAtEachTurn) {
  const std::string loop =
      "TBASE('CUR');\rI := 1;\r"
      "WHILE I <= @ DO\rBEGIN\r"
      "  SETCELL NB(2, 2) := I;\r"
      "  S := EXNCELL('NB', 1, 2) + EXNCELL('NB', 2, 2) * 10;\r"
      "  T := T + '|' + S;\r"
      "  IF I = 1 THEN COPYBASE('WIDE', 'NB');\r"  // other widths: the cells lie elsewhere
      "  IF I = 2 THEN BEGIN DELETEBASE('NB'); COPYBASE('OTHER', 'NB'); END;\r"
      "  IF I = 3 THEN RENAMEBASE('NB', 'GONE');\r"
      "  I := I + 1;\r"
      "END;\r";
  const auto withTurns = [&](const char* turns) {
    std::string body = loop;
    body.replace(body.find('@'), 1, turns);
    return body;
  };
  const auto bases = [&] {
    WriteBaseFiles(dir_, "CUR", {4}, {{"x"}});
    WriteBaseFiles(dir_, "NB", {8, 4}, {{"n1", "3"}, {"n2", "4"}});
    WriteBaseFiles(dir_, "WIDE", {4, 6}, {{"5", "6"}, {"7", "8"}});
    WriteBaseFiles(dir_, "OTHER", {8, 4}, {{"o1", "1"}, {"o2", "2"}});
    std::filesystem::remove(dir_.file("GONE.BSF"));
    std::filesystem::remove(dir_.file("GONE.FMT"));
  };
  const std::string vars = "I, S: NUMBER; T: TEXT";
  bases();
  EXPECT_EQ(Body(withTurns("3") + "RESULT T + '/' + EXSCELL('GONE', 2, 2) + '/' + EXISTSF('NB.BSF');", vars),
            "|13|26|31/3/0");
  EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "WIDE").Cell(2, 2), "8") << "a copy, not the base written";
  // The fourth turn's write finds no base under the name, and makes none.
  bases();
  const std::string gone = Body(withTurns("4") + "RESULT T;", vars);
  EXPECT_EQ(Head(gone, Error(40)), Error(40)) << gone;
  EXPECT_NE(gone.find("NB.BSF"), std::string::npos) << gone;
  EXPECT_FALSE(Exists("NB.BSF"));
}

// More bases named than are kept open: each is still read and written by its name.
TEST_F(RunCommands, MoreBasesByNameThanAreKeptOpenAreAllReadAndWritten) {
  const int32_t count = static_cast<int32_t>(kKeptBaseCount) + 4;
  for (int32_t k = 1; k <= count; ++k) WriteBaseFiles(dir_, "B" + std::to_string(k), {6}, {{std::to_string(k)}});
  const std::string n = std::to_string(count);
  EXPECT_EQ(Body("K := 1;\rWHILE K <= " + n + " DO\rBEGIN\r"
                 "  T := 'B' + K;\r  S := S + EXNCELL(T, 1, 1);\r  SETCELL @T(1, 1) := EXNCELL(T, 1, 1) * 2;\r"
                 "  K := K + 1;\rEND;\r"
                 "K := 1;\rWHILE K <= " + n + " DO\rBEGIN\r  S := S + EXNCELL('B' + K, 1, 1);\r  K := K + 1;\rEND;\r"
                 "RESULT '' + S;",
                 "K, S: NUMBER; T: TEXT"),
            std::to_string(3 * count * (count + 1) / 2));
  for (int32_t k = 1; k <= count; ++k)
    EXPECT_EQ(TrimText(dir_.read("B" + std::to_string(k) + ".BSF").substr(6)), std::to_string(2 * k)) << k;
}

// A base whose last record was cut short (a copy that stopped) opens whole: blanks complete
// the record, which a program then reads as its last row, and that is said once.
// Every road by which another program changes a base a program holds (QdW or another Kv
// program): the program's next write goes into the files as they are, or is refused with
// error 161 when the cells no longer lie where they lay; every read then gives what the
// files hold, row counts, column counts and cells.
TEST_F(RunCommands, ABaseAnotherProgramChangedIsReadAndWrittenAsItsFilesAre) {
  const std::string kReadEveryCell =
      "S := '' + COUNTRR(0) + '|' + COUNTCC(0);\r"
      "R := 1;\r"
      "WHILE R <= COUNTRR(0) DO\r"
      "BEGIN\r"
      "  C := 1;\r"
      "  WHILE C <= COUNTCC(0) DO\r"
      "  BEGIN\r"
      "    S := S + '|' + SCELL(R, C);\r"
      "    C := C + 1;\r"
      "  END;\r"
      "  R := R + 1;\r"
      "END;\r"
      "RESULT S;";
  for (const testsupport::SharingChanger& changer : testsupport::SharingChangers())
  for (const testsupport::SharingOp& op : testsupport::SharingOps()) {
    SCOPED_TRACE(std::string(changer.who) + ": " + op.what);
    testsupport::WriteSharedTable(dir_.path());
    ASSERT_EQ(Body("TBASE('SHARED');\rRESULT SCELL(5, 1) + '|' + COUNTRR(0);"), "kv5|5");
    ASSERT_TRUE(changer.change(dir_.path(), op));
    testsupport::TableCells now = testsupport::ReadTableCells(dir_.path(), "SHARED");
    const std::string wrote = Body("SETCELL (1, 1) := 'mine';\rRESULT 'ok';");
    if (op.movesColumns) {
      EXPECT_EQ(Head(wrote, Error(161)), Error(161)) << wrote;
      EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "SHARED").Text(), now.Text()) << "nothing written";
    } else {
      EXPECT_EQ(wrote, "ok");
      now.records[0].replace(0, 8, "mine    ");
      EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "SHARED").Text(), now.Text()) << "the cell and nothing else";
    }
    EXPECT_EQ(Body(kReadEveryCell, "R, C: NUMBER; S: TEXT"), now.Text());
  }
}

// What a person meets: QdW sorts the base a program holds, and every read of the program,
// whichever function it goes through, gives the sorted rows.
TEST_F(RunCommands, EveryReadSeesTheRowsQdwSorted) {
  testsupport::WriteSharedTable(dir_.path());
  ASSERT_EQ(Body("TBASE('SHARED');\rRESULT SCELL(1, 1) + '|' + NCELL(1, 2);"), "kv1|10");
  ASSERT_TRUE(testsupport::QdwChangesSharedTable(dir_.path(), testsupport::SharingOps()[0]));
  EXPECT_EQ(Body("RESULT SCELL(1, 1) + '|' + EXSCELL('SHARED', 1, 1) + '|' + NCELL(1, 2) + '|' + BSUM(1, 2, 1, 2) + '|' +\r"
                 "  PRESENT('kv5', 1, 1, 1) + '|' + PRESENT('kv1', 1, 1, 1);"),
            "kv5|kv5|50|50|1|5");
}

// A Kv program killed in the middle of its writes, again and again: every record of the
// base is one it wrote or the one before, never half of each.
TEST_F(RunCommands, AProgramKilledWhileWritingLeavesWholeRecords) {
  const std::string a(40, 'a'), b(40, 'b');
  WriteBaseFiles(dir_, "KB", {40}, Rows(300, {a}));
  dir_.write("FLIP.KVP",
             "MODULE FLIP: TEXT;\r\nVAR I: NUMBER;\r\nBEGIN\r\n  TBASE('KB');\r\n  WHILE 1 = 1 DO\r\n  BEGIN\r\n"
             "    I := 1;\r\n    WHILE I <= 300 DO\r\n    BEGIN\r\n      SETCELL (I, 1) := '" + b + "';\r\n"
             "      I := I + 1;\r\n    END;\r\n    I := 1;\r\n    WHILE I <= 300 DO\r\n    BEGIN\r\n"
             "      SETCELL (I, 1) := '" + a + "';\r\n      I := I + 1;\r\n    END;\r\n  END;\r\n"
             "  RESULT 'never';\r\nEND.\r\n");
  testsupport::KillWhileItWrites("kv", dir_.path(), "FLIP.KVP", "KB", 300, a, b);
}

// A writer killed half way through rewriting the rows of the base a program holds: the
// program's next read, or its next write, puts the old rows back first (the journal left
// beside the base), and the journal is never listed as a base.
TEST_F(RunCommands, ARewriteAnotherProgramLeftHalfDoneIsPutBackBeforeTheNextReadOrWrite) {
  const std::string a(40, 'a');
  const auto journal = [&] { return testsupport::JournalOf(dir_.path(), "KB.BSF"); };
  struct Case {
    const char* step;
    const char* result;
    const char* first;  // row 1 afterwards
  } cases[] = {
      {"RESULT SCELL(102, 1) + '|' + COUNTRR(0);", "|300", ""},
      {"SETCELL (1, 1) := 'mine';\rRESULT 'ok';", "ok", "mine"},
      {"BLOCK('SORT', '+', 1, 1, 300, 1, 1, 0, 0);\rRESULT 'ok';", "ok", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    testsupport::WriteLetterTable(dir_.path(), "KB", 300, [&](int) { return a; });
    ASSERT_EQ(Body("TBASE('KB');\rRESULT SCELL(1, 1);"), a);
    testsupport::LeaveRewriteCutShort(dir_.path(), "KB", 40, std::string(300 * 40, 'b'), 4096 - 40);
    const std::string want = std::string(c.result).rfind('|', 0) == 0 ? a + c.result : c.result;
    EXPECT_EQ(Body(c.step), want);
    const testsupport::TableCells t = testsupport::ReadTableCells(dir_.path(), "KB");
    ASSERT_EQ(t.Rows(), 300);
    EXPECT_EQ(t.Cell(1, 1), *c.first ? std::string(c.first) : a);
    for (int r = 2; r <= 300; ++r) ASSERT_EQ(t.Cell(r, 1), a) << "row " << r;
    EXPECT_FALSE(std::filesystem::exists(journal()));
  }
  // A journal left by a writer killed a moment ago is no base to a listing of bases.
  testsupport::LeaveRewriteCutShort(dir_.path(), "KB", 40, std::string(300 * 40, 'b'), 4096 - 40);
  ASSERT_TRUE(std::filesystem::exists(journal()));
  ASSERT_EQ(Body("NEWBASE('LIST', 'LIST', 40, 0, 0, 0);\rTBASE('LIST');\rLISTFILES('*.BSF', 1);\rRESULT 'ok';"), "ok");
  std::string listed;
  for (int r = 1; r <= CurrentBase->rowCount; ++r) listed += TrimText(GetExEl("LIST", r, 1)) + "|";
  EXPECT_EQ(listed.find(".jnl"), std::string::npos) << listed;
  EXPECT_NE(listed.find("KB.BSF"), std::string::npos) << listed;
}

TEST_F(RunCommands, ABaseWhoseLastRecordIsCutShortIsMadeWholeAndSaid) {
  ShownWindows said;
  WriteBaseFiles(dir_, "CUT", {4, 4}, {{"a", "1"}, {"b", "2"}});
  dir_.write("CUT.BSF", dir_.read("CUT.BSF") + "c   3");
  EXPECT_EQ(Body("TBASE('CUT');\rRESULT '' + COUNTRR(0) + '|' + SCELL(3, 1) + '|' + SCELL(3, 2);"), "3|c|3");
  EXPECT_EQ(Body("TBASE('CUT');\rRESULT '' + COUNTRR(0);"), "3");
  EXPECT_EQ(dir_.read("CUT.BSF").size(), 32u);
  ASSERT_EQ(said.texts.size(), 1u);
  EXPECT_NE(said.texts[0].find(GetErrorMessage(162) + " CUT.BSF (3)"), std::string::npos) << said.texts[0];
}

// Only a road that works on a base may complete its cut-short record; one that only
// reads it (a cell read by name, a copy's source) leaves every byte as it was, reads the
// whole rows and says nothing. What the fuzzer found is the same file read by name.
TEST_F(RunCommands, ABaseCutShortIsWrittenOnlyByARoadThatWorksOnIt) {
  struct Case {
    const char* road;
    const char* body;
    const char* result;
    bool completed;
  } cases[] = {
      {"EXSCELL", "RESULT EXSCELL('CUT', 2, 1) + '|' + EXSCELL('CUT', 2, 2);", "b|2", false},
      {"EXNCELL", "RESULT '' + EXNCELL('CUT', 2, 2);", "2", false},
      {"a row past the whole ones", "RESULT EXSCELL('CUT', 3, 1);", "", false},
      {"COPYBLOCK from it", "COPYBLOCK('CUT', 1, 1, 2, 2, 'OUT', 0, 0);\rRESULT EXSCELL('OUT', 2, 1);", "b", false},
      {"SETCELL by name", "SETCELL CUT(1, 1) := 'z';\rRESULT EXSCELL('CUT', 1, 1);", "z", true},
      {"TBASE (last: the base stays current)", "TBASE('CUT');\rRESULT '' + COUNTRR(0) + '|' + SCELL(3, 1);", "3|c", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    WriteBaseFiles(dir_, "CUT", {4, 4}, {{"a", "1"}, {"b", "2"}});
    const std::string cut = dir_.read("CUT.BSF") + "c   3";
    dir_.write("CUT.BSF", cut);
    std::filesystem::remove(dir_.file("OUT.BSF"));
    std::filesystem::remove(dir_.file("OUT.FMT"));
    ShownWindows said;
    const std::string result = Body(c.body);
    if (*c.result) EXPECT_EQ(result, c.result);
    else EXPECT_EQ(Head(result, Error(72) + " 3 (CUT.BSF)"), Error(72) + " 3 (CUT.BSF)") << result;
    const std::string now = dir_.read("CUT.BSF");
    if (!c.completed) {
      EXPECT_EQ(now, cut);
      EXPECT_TRUE(said.texts.empty());
      continue;
    }
    EXPECT_EQ(now.size(), 32u);
    ASSERT_EQ(said.texts.size(), 1u);
    EXPECT_NE(said.texts[0].find(GetErrorMessage(162) + " CUT.BSF (3)"), std::string::npos) << said.texts[0];
  }
  // The fuzzer's base: a record of 30 bytes and four more bytes after four records.
  const std::string found = testsupport::ReadFixture("kv/language/fuzz-finds/base-with-a-partial-last-record");
  ASSERT_GT(found.size(), 2u);
  const size_t formatBytes = size_t(uint8_t(found[0])) | size_t(uint8_t(found[1])) << 8;
  dir_.write("FOUND.FMT", found.substr(2, formatBytes));
  const std::string data = found.substr(2 + formatBytes);
  dir_.write("FOUND.BSF", data);
  ASSERT_EQ(data.size() % 30, 4u);
  EXPECT_EQ(Body("RESULT '[' + EXSCELL('FOUND', 3, 1) + ']';"), "[]");
  EXPECT_EQ(Head(Body("RESULT EXSCELL('FOUND', 4, 1);"), Error(72) + " 4 (FOUND.BSF)"), Error(72) + " 4 (FOUND.BSF)")
      << "no fourth row";
  EXPECT_EQ(dir_.read("FOUND.BSF"), data);
}

TEST_F(RunCommands, GlobalVariablesGetTheValuesOfProgramVariables) {
  EXPECT_EQ(Body("S := 'from a program';\rSETGLOBAL('USERNAME', 'S');\rRESULT 'ok';", "S: TEXT"), "ok");
  EXPECT_EQ(GetVarTextByName(Globals, "USERNAME"), "from a program");
  EXPECT_EQ(Head(Body("SETGLOBAL('NOBODY', 'S');", "S: TEXT"), Error(2) + " -there is not a global v"),
            Error(2) + " -there is not a global v");
  EXPECT_EQ(Head(Body("SETGLOBAL('USERNAME', 'N');", "N: NUMBER"), Error(5)), Error(5));
}

TEST_F(RunCommands, AGlobalCommandQueuedByTheProgramEndsIt) {
  EXPECT_EQ(Body("GLOBAL(0, 'REDRAW(5)');\rRESULT 'after';"), "");
  GlobalCommand c;
  ASSERT_TRUE(GetGlobalCommand(*GlobalCommandQueue, c));
  EXPECT_EQ(c.number, FindGlobalCommandWord("REDRAW"));
  EXPECT_EQ(c.text, "5") << "the mode is the statement's, not the command's";
  EXPECT_EQ(Head(Body("GLOBAL(1, 'NOSUCH 1');"), Error(38)), Error(38));
  std::vector<std::string> dispatched;
  static std::vector<std::string>* seen;
  seen = &dispatched;
  GlobalCommandHook = [](const GlobalCommand& g) { seen->push_back(std::to_string(g.number) + ":" + g.text); };
  EXPECT_EQ(Body("GLOBAL(7, 'QUIT');\rRESULT 'on';"), "on");
  EXPECT_EQ(dispatched, std::vector<std::string>{std::to_string(FindGlobalCommandWord("QUIT")) + ":"})
      << "QUIT always goes to the dispatcher at once";
}

TEST_F(RunCommands, TheMonitorCommandsDriveTheRunMonitor) {
  static RunMonitorState seen;
  ObjectCommandHook = [](int32_t, int32_t, std::string_view) { seen = *RunMonitorNow(); };
  EXPECT_EQ(Body("MONITOR('&&Counting', 1);\r"
                 "MONITOR('a message', 1);\r"
                 "MONITOR('a note', 2);\r"
                 "PROGRESS(1, 150);\r"
                 "PROGRESS(2, 40);\r"
                 "WAIT(1, 0);\r"
                 "OBJECT(1, 2, 'probe');\r"
                 "RESULT 'ok';"),
            "ok");
  EXPECT_EQ(seen.caption, "Counting");
  EXPECT_EQ(seen.message, "a message");
  EXPECT_EQ(seen.note, "a note");
  EXPECT_EQ(seen.progress2, 100);
  EXPECT_EQ(seen.progress1, 40);
  EXPECT_EQ(RunMonitorNow(), nullptr) << "closed when the run ends";
  EXPECT_EQ(Head(Body("MONITOR(1, 1);"), "compile: " + GetErrorMessage(146)), "compile: " + GetErrorMessage(146));
}

// A cabinet is written under a hidden name beside it and renamed when whole: the hidden
// file a killed packer left is removed by the next packer in the folder, one a living
// writer holds stays, and the write leaves nothing of its own.
TEST_F(RunCommands, APackRemovesADeadPackersHiddenFileAndLeavesALiveOnesAlone) {
  dir_.write(".ONE.CAB.tmpAAAAAA", "dead");
  const std::string live = dir_.write(".TWO.CAB.tmpBBBBBB", "live");
  const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_EQ(Body("PACK('KvDefault.cfg', 0, 0, 0, 'ONE.CAB', 1);\rRESULT 'ok';"), "ok");
  ::close(held);
  std::string hidden;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (const std::string name = e.path().filename().string(); name[0] == '.') hidden += name + " ";
  EXPECT_EQ(hidden, ".TWO.CAB.tmpBBBBBB ");
  EXPECT_TRUE(std::filesystem::exists(dir_.file("ONE.CAB")));
}

TEST_F(RunCommands, CabinetsArePackedAndUnpacked) {
  EXPECT_EQ(Body("PACK('KvDefault.cfg', 0, 0, 0, 'ONE.CAB', 1);\r"
                 "MAKEDIR('OUT');\r"
                 "UNPACK('ONE.CAB', 'OUT');\r"
                 "RESULT 'ok';"),
            "ok");
  EXPECT_EQ(dir_.read("OUT/KvDefault.cfg"), dir_.read("KvDefault.cfg"));
  EXPECT_EQ(Head(Body("PACK('NONE.TXT', 0, 0, 0, 'TWO.CAB', 1);"), Error(40) + " NONE.TXT"), Error(40) + " NONE.TXT");
  EXPECT_EQ(Head(Body("UNPACK('NONE.CAB', 'OUT');"), Error(40)), Error(40));
  // A member whose name would leave the folder: the program hears the cause the
  // transporter window shows, and nothing is unpacked.
  dir_.write("XX_EVIL.TXT", "evil");
  ASSERT_EQ(Body("PACK('XX_EVIL.TXT', 0, 0, 0, 'BAD.CAB', 1);\rRESULT 'ok';"), "ok");
  std::string cab = dir_.read("BAD.CAB");
  const size_t at = cab.find("XX_EVIL.TXT");
  ASSERT_NE(at, std::string::npos);
  cab.replace(at, 3, "../");
  dir_.write("BAD.CAB", cab);
  const std::string refused = Body("UNPACK('BAD.CAB', 'OUT');");
  const std::string unsafe = "error: Unsafe name in the cabinet BAD.CAB: \"../EVIL.TXT\"";
  EXPECT_EQ(Head(refused, unsafe), unsafe) << refused;
  EXPECT_FALSE(Exists("EVIL.TXT"));
}

TEST_F(RunCommands, BagsAreMadeAndABadModeIsRefused) {
  EXPECT_EQ(Body("BAG('B.BAG', 'n', 'KvDefault.cfg');\rRESULT 'ok';"), "ok");
  EXPECT_TRUE(Exists("B.BAG"));
  EXPECT_EQ(Head(Body("BAG('B.BAG', 'Z', '');"), Error(14) + " BAG Z"), Error(14) + " BAG Z");
}

// A base open in the program keeps its file: deleting it, making it anew, renaming, moving
// or copying over it is refused, and what the program wrote before stays in the file.
TEST_F(RunCommands, AnOpenBaseIsNeverDeletedReplacedOrMovedAway) {
  ASSERT_EQ(Body("NEWBASE('OTHER', 'OTHER', 8, 0, 0, 0);\rMAKEDIR('SUB');\rRESULT 'ok';"), "ok");
  const char* const statements[] = {
      "DELETEBASE('TB')",           "NEWBASE('TB', 'TB', 7, 0, 0, 0)", "NEWBASE('tb', 'TB', 7, 0, 0, 0)",
      "DELETEFILE('TB.BSF')",       "RENAMEBASE('TB', 'TX')",          "MOVEBASE('TB', 'SUB\\TB')",
      "COPYBASE('OTHER', 'TB')",    "COPYFILE('OTHER.BSF', 'tb.bsf')", "RENAMEFILE('TB.BSF', 'TX.BSF')",
      "MOVEFILE('OTHER.BSF', 'TB.BSF')"};
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(Body("NEWBASE('TB', 'TB', 8, 0, 0, 0);\rRESULT 'ok';"), "ok");
    const std::string result = Body("TBASE('TB');\rSETCELL (1, 1) := 'kept';\r" + std::string(statement) +
                                    ";\rSETCELL (1, 1) := 'lost';\rADDROWS(3);\rRESULT SCELL(1, 1);");
    EXPECT_EQ(Head(result, Error(74)), Error(74)) << result;
    ASSERT_TRUE(Exists("TB.BSF"));
    EXPECT_EQ(dir_.read("TB.BSF").substr(8, 8), "kept    ");
    EXPECT_FALSE(Exists("TX.BSF"));
    EXPECT_FALSE(Exists("SUB/TB.BSF"));
    // With another base current, TB is a file like any other.
    EXPECT_EQ(Body("TBASE('OTHER');\rDELETEBASE('TB');\rRESULT 'gone';"), "gone");
    EXPECT_FALSE(Exists("TB.BSF"));
  }
}

// Unpacking, copying a folder or exporting onto an open base is refused before anything
// is written, with the base named; what the program wrote stays in the file.
TEST_F(RunCommands, ArchivesCopiesAndExportsNeverLandOnAnOpenBase) {
  dir_.write("A.TXT", "first member");
  dir_.write("TB.BSF", "a packed file of the open base's name");
  ASSERT_EQ(Body("NEWBASE('OTHER', 'OTHER', 8, 0, 0, 0);\r"
                 "NEWBASE('LIST', 'LIST', 12, 0, 0, 0);\rTBASE('LIST');\rADDROWS(2);\r"
                 "SETCELL (1, 1) := 'A.TXT';\rSETCELL (2, 1) := 'TB.BSF';\r"
                 "PACK('LIST', 1, 2, 1, 'TWO.CAB', 1);\r"
                 "BAG('TWO.BAG', 'n', 'A.TXT');\rBAG('TWO.BAG', '+', 'TB.BSF');\r"
                 "MAKEDIR('SRC');\rCOPYFILE('A.TXT', 'SRC\\A.TXT');\rCOPYFILE('TB.BSF', 'SRC\\tb.bsf');\r"
                 "TBASE('OTHER');\rDELETEFILE('A.TXT');\rDELETEFILE('TB.BSF');\rRESULT 'ok';"),
            "ok");
  const char* const statements[] = {"UNPACK('TWO.CAB', '')", "BAG('TWO.BAG', '-', '')", "BAG('TWO.BAG', 'E', '')",
                                    "COPYDIR('SRC', '.', '*')", "EXPORTTEXT('tb.bsf', 1, 1, 1, 1, ';')"};
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    ASSERT_EQ(Body("NEWBASE('TB', 'TB', 8, 0, 0, 0);\rRESULT 'ok';"), "ok");
    const std::string result =
        Body("TBASE('TB');\rSETCELL (1, 1) := 'kept';\r" + std::string(statement) + ";\rRESULT 'went on';");
    EXPECT_EQ(Head(result, Error(74)), Error(74)) << result;
    EXPECT_NE(result.find("TB.BSF"), std::string::npos) << "names the base: " << result;
    EXPECT_EQ(dir_.read("TB.BSF").substr(8, 8), "kept    ");
    EXPECT_FALSE(Exists("A.TXT")) << "nothing was written";
    EXPECT_TRUE(Exists("TWO.BAG"));
    EXPECT_EQ(Body("TBASE('OTHER');\rDELETEBASE('TB');\rRESULT 'gone';"), "gone");
  }
  // A base in a folder of a Cyrillic name is known by the name an archive gives it too.
  const std::string cyr = "\xC4\xC8";  // in the programs' code page
  ASSERT_EQ(Body("MAKEDIR('" + cyr + "');\rNEWBASE('" + cyr + "\\TB', 'TB', 8, 0, 0, 0);\r" +
                 "BAG('CYR.BAG', 'n', '" + cyr + "\\TB.BSF');\rPACK('" + cyr + "\\TB.BSF', 0, 0, 0, 'CYR.CAB', 1);\r" +
                 "RESULT 'ok';"),
            "ok");
  const std::vector<std::string> unpacking = {"BAG('CYR.BAG', '-', '')", "UNPACK('CYR.CAB', '" + cyr + "')"};
  for (const std::string& statement : unpacking) {
    SCOPED_TRACE(statement);
    const std::string result =
        Body("TBASE('" + cyr + "\\TB');\rSETCELL (1, 1) := 'kept';\r" + statement + ";\rRESULT 'went on';");
    EXPECT_EQ(Head(result, Error(74)), Error(74)) << result;
    EXPECT_EQ(dir_.read("\xD0\x94\xD0\x98/TB.BSF").substr(8, 8), "kept    ");
  }
  ASSERT_EQ(Body("TBASE('OTHER');\rRESULT 'ok';"), "ok");
  // With the base closed they unpack as before.
  EXPECT_EQ(Body("UNPACK('TWO.CAB', '');\rRESULT 'ok';"), "ok");
  EXPECT_EQ(dir_.read("TB.BSF"), "a packed file of the open base's name");
  EXPECT_EQ(dir_.read("A.TXT"), "first member");
}

// A base that cannot be written says so, with the file and the system's reason, not in
// the words of another failure.
TEST_F(RunCommands, ABaseThatCannotBeWrittenSaysWhichAndWhy) {
  std::filesystem::create_directory(dir_.file("STOCK.BSF"));
  EXPECT_EQ(Body("NEWBASE('STOCK', 'STOCK', 12, 6, 0, 0);"),
            Error(42) + " STOCK.BSF (Is a directory)/P1.KVP Line 0");
}

// BLOCK('SORT', ...): the six orders over up to three keys; the cells outside the block
// stay in their rows.
TEST_F(RunCommands, BlockSortOrdersTheRowsOfABlock) {
  struct Case {
    const char* name;
    const char* sort;  // the arguments after 'SORT'
    const char* rows;  // column 1 and 2 of rows 1..4, then column 3 as left
  } cases[] = {
      {"texts ascending", "'+', 1, 1, 4, 2, 1, 2, 0", "a 3 a|b 1 b|b 2 c|d 4 d|"},
      {"texts descending", "'-', 1, 1, 4, 2, 1, 2, 0", "d 4 a|b 2 b|b 1 c|a 3 d|"},
      {"the second key first", "'+', 1, 1, 4, 2, 2, 1, 0", "b 1 a|b 2 b|a 3 c|d 4 d|"},
      {"numbers ascending", "'>', 1, 1, 4, 2, 2, 0, 0", "b 1 a|b 2 b|a 3 c|d 4 d|"},
      {"numbers descending", "'<', 1, 1, 4, 2, 2, 0, 0", "d 4 a|a 3 b|b 2 c|b 1 d|"},
      {"rows 2 to 3 only", "'>', 2, 1, 3, 2, 2, 0, 0", "d 4 a|b 1 b|b 2 c|a 3 d|"},
  };
  int32_t n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = "S" + std::to_string(++n);
    ASSERT_EQ(Body("NEWBASE('" + base + "', 'S', 4, 4, 4, 0);\rTBASE('" + base + "');\rADDROWS(3);\r"
                   "SETCELL (1, 1) := 'd'; SETCELL (1, 2) := 4; SETCELL (1, 3) := 'a';\r"
                   "SETCELL (2, 1) := 'b'; SETCELL (2, 2) := 2; SETCELL (2, 3) := 'b';\r"
                   "SETCELL (3, 1) := 'b'; SETCELL (3, 2) := 1; SETCELL (3, 3) := 'c';\r"
                   "SETCELL (4, 1) := 'a'; SETCELL (4, 2) := 3; SETCELL (4, 3) := 'd';\r"
                   "BLOCK('SORT', " + std::string(c.sort) + ");\rRESULT 'ok';"),
              "ok");
    std::string rows;
    for (int32_t r = 1; r <= 4; ++r)
      rows += TrimText(GetExEl(base, r, 1)) + " " + TrimText(GetExEl(base, r, 2)) + " " +
              TrimText(GetExEl(base, r, 3)) + "|";
    EXPECT_EQ(rows, c.rows);
  }
  const std::string word = "TBASE('S1');\rNEWBASE('D', 'D', 12, 0, 0, 0);\rTBASE('D');\rADDROWS(1);\r"
                           "SETCELL (1, 1) := '1.2.2003'; SETCELL (2, 1) := '31.12.2002';\r";
  EXPECT_EQ(Body(word + "BLOCK('sort', '/', 1, 1, 2, 1, 1, 0, 0);\rRESULT SCELL(1, 1);"), "31.12.2002");
  EXPECT_EQ(Body(word + "BLOCK('SORT', '\\', 1, 1, 2, 1, 1, 0, 0);\rRESULT SCELL(1, 1);"), "1.2.2003");
  EXPECT_EQ(Head(Body(word + "BLOCK('SORT', '*', 1, 1, 2, 1, 1, 0, 0);"), Error(116) + " *"), Error(116) + " *");
  EXPECT_EQ(Head(Body(word + "BLOCK('SORT', '>', 1, 1, 2, 1, 1, 1, 0);"), Error(117)), Error(117));
  EXPECT_EQ(Head(Body(word + "BLOCK('SORT', '+', 1, 1, 9, 1, 1, 0, 0);"), Error(77)), Error(77));
  EXPECT_EQ(Head(Body(word + "BLOCK('SHUFFLE', '+', 1, 1, 2, 1, 1, 0, 0);"), Error(14) + " BLOCK SHUFFLE"),
            Error(14) + " BLOCK SHUFFLE");
  EXPECT_EQ(Head(Body("BLOCK('SORT', '+', 1, 1, 2, 1);"), "compile: " + GetErrorMessage(139)),
            "compile: " + GetErrorMessage(139));
}

// Messages that say what went wrong: a product too large, blocks nested past the
// compiler's stacks (with the line), and a statement given too few or too many arguments.
TEST_F(RunCommands, MessagesNameTheirCause) {
  EXPECT_EQ(Head(Body("RESULT '' + 10 ^ 200 * 10 ^ 200;"), Error(18)), Error(18));
  EXPECT_NE(GetErrorMessage(18).find("multiplication"), std::string::npos) << GetErrorMessage(18);
  std::string deep;
  for (int i = 0; i < 250; ++i) deep += "BEGIN\r";
  for (int i = 0; i < 250; ++i) deep += "END;\r";
  EXPECT_EQ(Body(deep + "RESULT 'x';"), "compile: " + GetErrorMessage(145) + " line 203");
  EXPECT_EQ(Body("NEWBASE('A', 'A', 5);"), "compile: " + GetErrorMessage(139) + " (NEWBASE takes 6 arguments) line 3");
  EXPECT_EQ(Body("WAIT(1, 2, 3);"), "compile: " + GetErrorMessage(138) + " (WAIT takes 2 arguments: 3) line 3");
  EXPECT_EQ(Body("GLOBAL(1);"), "compile: " + GetErrorMessage(139) + " (GLOBAL takes 2 arguments) line 3");
}

// The limits the language guide gives: 222 sub-programs beside the 78 built-in functions
// in one list of 300, and blocks nested 200 deep.
TEST_F(RunCommands, TheGuidesLimitsAreTheCompilersOwn) {
  auto subs = [this](int count) {
    const std::string name = "SUBS" + std::to_string(count);
    std::string text = "MODULE " + name + ": TEXT;\r";
    for (int i = 1; i <= count; ++i) text += "FUNCTION F" + std::to_string(i) + ": NUMBER;\rBEGIN\rRESULT 1;\rEND;\r";
    return Program(name, text + "BEGIN\rRESULT '' + F" + std::to_string(count) + "(0);\rEND.\r");
  };
  EXPECT_EQ(subs(222), "1");
  EXPECT_EQ(Head(subs(223), "compile: " + GetErrorMessage(134)), "compile: " + GetErrorMessage(134));
  auto nested = [this](int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "BEGIN\r";
    for (int i = 0; i < depth; ++i) text += "END;\r";
    return Body(text + "RESULT 'x';");
  };
  EXPECT_EQ(nested(200), "x");
  EXPECT_EQ(Head(nested(201), "compile: " + GetErrorMessage(145)), "compile: " + GetErrorMessage(145));
}

// The scene-object, view, collection and chart statements read a number where a text is
// meant as an empty text and a text where a number is meant as 0, and the program runs on.
TEST_F(RunCommands, StatementsOfTheMainWindowTakeArgumentsOfEitherKind) {
  static std::vector<std::string> calls;
  calls.clear();
  ObjectCommandHook = [](int32_t a, int32_t b, std::string_view t) {
    calls.push_back("OBJECT " + std::to_string(a) + " " + std::to_string(b) + " [" + std::string(t) + "]");
  };
  ViewStatementHook = [](std::string_view w, double a, double b, double c, double d) {
    calls.push_back("VIEW [" + std::string(w) + "] " + RealToText(a) + " " + RealToText(b) + " " + RealToText(c) +
                    " " + RealToText(d));
  };
  CollectionStatementHook = [](std::string_view w, std::string_view f, int32_t k) {
    calls.push_back("COLLECTION [" + std::string(w) + "] [" + std::string(f) + "] " + std::to_string(k));
  };
  ChartStatementHook = [](std::string_view w, std::string_view t, double a, double b, double c, double d) {
    calls.push_back("CHART [" + std::string(w) + "] [" + std::string(t) + "] " + RealToText(a) + " " +
                    RealToText(b) + " " + RealToText(c) + " " + RealToText(d));
  };
  EXPECT_EQ(Body("VIEW(17, 1, 2, 3, 4);\rVIEW('ABS', 'x', 40, 0, 0);\rOBJECT('a', 3, 'b');\r"
                 "COLLECTION(5, 6, 'n');\rCHART(1, 2, 'a', 4, 5, 6);\rRESULT 'on';"),
            "on");
  EXPECT_EQ(calls, (std::vector<std::string>{"VIEW [] 1 2 3 4", "VIEW [ABS] 0 40 0 0", "OBJECT 0 3 [b]",
                                              "COLLECTION [] [] 0", "CHART [] [] 0 4 5 6"}));
  ObjectCommandHook = nullptr;
  ViewStatementHook = nullptr;
  CollectionStatementHook = nullptr;
  ChartStatementHook = nullptr;
}

}  // namespace
}  // namespace kvtest
