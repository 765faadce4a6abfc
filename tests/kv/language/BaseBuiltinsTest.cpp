// The built-in functions for bases, dialogs and views, each called from a compiled
// program on a base of the program folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunMachine.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

using namespace kv;

class BaseBuiltins : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    dir_.write("PEOPLE.FMT", "8\r\n4\r\n");
    dir_.write("PEOPLE.BSF", std::string(12, ' ') + "  Ann   30  " + "Bob     x   " + "Cid     12  ");
  }
  // The value of one expression computed by a program.
  std::string Eval(const std::string& expression) {
    return Program("EVAL", "MODULE EVAL: TEXT;\rBEGIN\rRESULT '' + (" + expression + ");\rEND.\r");
  }
  std::string Error(int32_t n) { return "error: " + GetErrorMessage(n); }
};

TEST_F(BaseBuiltins, CellsCountsAndWidthsOfTheCurrentBase) {
  ASSERT_EQ(Eval("TBASE('PEOPLE')"), "1");
  const struct {
    const char* expression;
    std::string value;
  } cases[] = {
      {"SCELL(1, 1) + '!'", "  Ann!"},  // leading blanks kept, trailing ones dropped
      {"NCELL(1, 2)", "30"},
      {"NCELL(2, 2)", "0"},
      {"(3, 2) * 2", "24"},  // a cell pair is NCELL
      {"EXSCELL('.', 3, 1)", "Cid"},
      {"EXSCELL('', 2, 1)", "Bob"},
      {"EXSCELL('PEOPLE', 2, 1)", "Bob"},
      {"EXNCELL('PEOPLE.BSF', 3, 2)", "12"},
      {"COUNTRR(0)", "3"},
      {"COUNTCC(0)", "2"},
      {"BSUM(1, 2, 3, 2)", "42"},
      {"BCOUNT(1, 1, 3, 2)", "6"},
      {"LENBASE(0)", "12"},
      {"LENBASE(2)", "12"},
      {"LENBASE(1)", "8"},
      {"LENCELL(2)", "4"},
      {"CURR(0) + CURC(0)", "2"},
      {"BLOCKR(1) + BLOCKC(2) + BLOCKR(3)", "0"},
      {"PRESENT('Cid', 1, 1, 0)", "3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(Eval(c.expression), c.value);
  }
  EXPECT_EQ(Eval("CBASENAME(0)"), CurrentBase->dataFileName);
  EXPECT_EQ(Eval("CBASENAME(-1)"), ProgramDir);
  EXPECT_EQ(Eval("CBASENAME(-2)"), WorkDir);

  EXPECT_EQ(Eval("SCELL(4, 1)").rfind(Error(72) + " 4/", 0), 0u);
}

TEST_F(BaseBuiltins, RangeErrorsAndAMissingBase) {
  ASSERT_EQ(Eval("TBASE('PEOPLE')"), "1");
  for (const char* e : {"SCELL(0, 1)", "NCELL(4, 1)", "SCELL(1, 3)", "LENBASE(3)", "LENCELL(0)"}) {
    SCOPED_TRACE(e);
    const std::string r = Eval(e);
    EXPECT_TRUE(r.rfind(Error(72), 0) == 0 || r.rfind(Error(73), 0) == 0) << r;
  }
  // The file grew behind the base's back: the count is taken from the file anew.
  std::ofstream(dir_.file("PEOPLE.BSF"), std::ios::app) << std::string(24, ' ');
  EXPECT_EQ(Eval("COUNTRR(0)"), "5");
  while (CurrentBase) PopCurrentBase();
  for (const char* e : {"COUNTRR(0)", "SCELL(1, 1)", "CURR(0)", "APPENDROW(1)"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(Eval(e).rfind(Error(76), 0), 0u);
  }
}

// A format saved with the line ends of this system (LF), or of an old Mac (CR), reads as
// one saved with CR LF, as QdW reads it; a format that is damaged is named as the file is
// on disk.
TEST_F(BaseBuiltins, FormatsOfEveryLineEndOpenAndADamagedOneIsNamedAsOnDisk) {
  std::filesystem::create_directory(dir_.file("Data"));
  const struct {
    const char* format;
  } ends[] = {{"6 Fruit\n4 Qty\n"}, {"6 Fruit\r4 Qty\r"}, {"6 Fruit\r\n4 Qty\n\x1A"}, {"6 Fruit\n4 Qty"}};
  for (const auto& e : ends) {
    SCOPED_TRACE(e.format);
    dir_.write("Data/Stock.fmt", e.format);
    dir_.write("Data/Stock.bsf", std::string(10, ' ') + "apple   12pear    7 ");
    EXPECT_EQ(Eval("TBASE('DATA\\STOCK')"), "1");
    EXPECT_EQ(Eval("SCELL(1, 1) + ':' + SCELL(2, 2)"), "apple:  7");
    EXPECT_EQ(Eval("COUNTCC(0)"), "2");
    while (CurrentBase) PopCurrentBase();
  }
  dir_.write("Data/Stock.fmt", "6 Fruit\nfour Qty\n");
  EXPECT_EQ(Eval("TBASE('DATA\\STOCK')").rfind(Error(69) + " Data/Stock.fmt", 0), 0u) << Eval("TBASE('DATA\\STOCK')");
}

// A program whose body writes and reads cells from a loop of number statements, with a
// function F for a value that runs code.
std::string CellBody(const std::string& body) {
  const bool f = body.find("F(") != std::string::npos;
  return "MODULE CELLS: TEXT;\rVAR I, R, S: NUMBER; T: TEXT;\r" +
         std::string(f ? "FUNCTION F(K: NUMBER): NUMBER;\rBEGIN\rRESULT K * 10;\rEND;\r" : "") + "BEGIN\r" + body +
         "\rEND.\r";
}

TEST_F(BaseBuiltins, CellWritesAndNumberReadsInLoopsGiveTheirValuesAndErrors) {
  const std::string line = "/CELLS.KVP Line ";
  const struct {
    const char* body;
    std::string result;
  } cases[] = {
      {"TBASE('PEOPLE'); R := 1;\r"
       "WHILE I < 9 DO\rBEGIN\r"
       "SETCELL (R, 2) := I;\rS := S + NCELL(R, 2);\rR := R + 1;\rIF R > 3 THEN R := 1;\rI := I + 1;\r"
       "END;\r"
       "RESULT '' + S + '/' + SCELL(1, 2) + SCELL(2, 2) + SCELL(3, 2) + '/' + SCELL(1, 1) + SCELL(3, 1);",
       "36/678/  AnnCid"},
      // Values of every road; a text is cut to the cell and reads as 0.
      {"TBASE('PEOPLE'); R := 2; T := 'xyz';\r"
       "SETCELL (1, 2) := 2.5; S := NCELL(1, 2);\rSETCELL (R - 1, R) := -R * 3; S := S + NCELL(1, 2);\r"
       "SETCELL (R, 2) := 1234; S := S + NCELL(R, 2);\rSETCELL (3, R) := F(R); S := S + NCELL(3, 2);\r"
       "SETCELL (3, 1) := T + 'w'; SETCELL (2, 1) := 'Bo';\r"
       "RESULT '' + S + '/' + SCELL(1, 2) + SCELL(3, 1) + SCELL(2, 1) + NCELL(3, 1);",
       "1250.5/-6xyzwBo0"},
      {"TBASE('PEOPLE'); R := 4;\rSETCELL (R, 1) := 1;", "error: " + GetErrorMessage(122) + " 4,1" + line + "5"},
      {"TBASE('PEOPLE');\rSETCELL (1, R + 3) := 1;", "error: " + GetErrorMessage(122) + " 1,3" + line + "5"},
      {"TBASE('PEOPLE'); R := 4;\rS := S + NCELL(R, 1);", "error: " + GetErrorMessage(72) + " 4" + line + "5"},
      {"TBASE('PEOPLE'); R := 3;\rS := S + NCELL(1, R);", "error: " + GetErrorMessage(73) + " 3" + line + "5"},
      {"TBASE('PEOPLE'); R := 10000000000;\rS := 1 + NCELL(R, 1);", "error: " + GetErrorMessage(31) + line + "5"},
      {"TBASE('PEOPLE'); R := 10000000000;\rSETCELL (1, 1) := 5;\rSETCELL (R, 1) := 5;",
       "error: " + GetErrorMessage(31) + line + "6"},
      // A text where a number is wanted is found before the program runs.
      {"TBASE('PEOPLE'); T := '1';\rSETCELL (T, 1) := 1;", "compile: " + GetErrorMessage(kErrNumberExpected) + " (T) line 5"},
      {"TBASE('PEOPLE'); T := '1';\rS := S + NCELL(1, T);", "compile: " + GetErrorMessage(28) + " (NCELL) line 5"},
      {"TBASE('PEOPLE');\rSETCELL (1, 1) := 1 DIV R;", "error: " + GetErrorMessage(kErrDivisionByZero) + line + "5"},
      {"TBASE('PEOPLE');\rSETCELL (1, 1) := F(1 DIV R);", "error: " + GetErrorMessage(kErrDivisionByZero) + line + "9"},
  };
  CompileDebugOption = 1;  // errors name their lines
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    dir_.write("PEOPLE.BSF", std::string(12, ' ') + "  Ann   30  " + "Bob     x   " + "Cid     12  ");
    EXPECT_EQ(Program("CELLS", CellBody(c.body)), c.result);
  }
  // No base: the write and the read fail as the statement executor fails them.
  while (CurrentBase) PopCurrentBase();
  EXPECT_EQ(Program("CELLS", CellBody("R := 1;\rSETCELL (R, 1) := 1;")), "error: " + GetErrorMessage(76) + line + "5");
  EXPECT_EQ(Program("CELLS", CellBody("R := 1;\rS := S + NCELL(R, 1);")), "error: " + GetErrorMessage(76) + line + "5");
  CompileDebugOption = 0;
}

// The same loops on a base by name while another base is current: SETCELL NAME(...), its
// quoted form, and EXNCELL with the name a constant, as a program writes its arrays.
TEST_F(BaseBuiltins, CellWritesAndNumberReadsOfABaseByNameInLoopsGiveTheirValuesAndErrors) {
  dir_.write("CUR.FMT", "6\r\n");
  dir_.write("CUR.BSF", std::string(6, ' ') + "7     ");
  dir_.write("MARKED.FMT", "4\r\n4\r\n");
  dir_.write("MARKED.BSF", std::string(8, ' ') + "****2   ");
  const std::string line = "/CELLS.KVP Line ";
  const std::string error = "error: ";
  const struct {
    const char* body;
    std::string result;
  } cases[] = {
      {"R := 1;\r"
       "WHILE I < 9 DO\rBEGIN\r"
       "SETCELL PEOPLE(R, 2) := I;\rS := S + EXNCELL('PEOPLE', R, 2);\rR := R + 1;\rIF R > 3 THEN R := 1;\rI := I + 1;\r"
       "END;\r"
       "RESULT '' + S + '/' + EXSCELL('PEOPLE', 1, 2) + EXSCELL('PEOPLE', 2, 2) + EXSCELL('PEOPLE', 3, 2);",
       "36/678"},
      // Every way of naming it, and the current base by "." and "".
      {"R := 2;\rSETCELL @'PEOPLE'(1, 2) := 2.5;\r"
       "S := EXNCELL(' PEOPLE ', 1, 2) + EXNCELL('.', 1, 1) * 100 + EXNCELL('', 1, 1) * 1000;\r"
       "SETCELL people(R, R) := -R * 3;\rS := S + EXNCELL('people', 2, 2) * 10000 - EXNCELL('PEOPLE.BSF', 3, 2);\r"
       "RESULT '' + S;",
       "-52309.5"},
      {"S := EXNCELL('PEOPLE', 1, 1) + EXNCELL('PEOPLE', 2, 2);\rRESULT '' + S;", "0"},
      {"SETCELL PEOPLE(1, 1) := 'Zed';\rRESULT EXSCELL('PEOPLE', 1, 1);", "Zed"},
      {"R := 4;\rSETCELL PEOPLE(R, 1) := 1;", error + GetErrorMessage(72) + " 4 (PEOPLE.BSF)" + line + "5"},
      {"R := 3;\rSETCELL PEOPLE(1, R) := 1;", error + GetErrorMessage(73) + " 3 (PEOPLE.BSF)" + line + "5"},
      {"R := 4;\rS := S + EXNCELL('PEOPLE', R, 1);", error + GetErrorMessage(72) + " 4 (PEOPLE.BSF)" + line + "5"},
      {"R := 9;\rS := S + EXNCELL('.', R, 1);", error + GetErrorMessage(72) + " 9" + line + "5"},
      {"S := S + EXNCELL('NOSUCH', 1, 1);", error + GetErrorMessage(40) + " NOSUCH.BSF" + line + "4"},
      {"SETCELL NOSUCH(1, 1) := 1;", error + GetErrorMessage(40) + " NOSUCH.BSF" + line + "4"},
      {"R := 10000000000;\rS := 1 + EXNCELL('PEOPLE', R, 1);", error + GetErrorMessage(31) + line + "5"},
      {"R := 10000000000;\rSETCELL PEOPLE(1, 1) := 5;\rSETCELL PEOPLE(R, 1) := 5;", error + GetErrorMessage(31) + line + "6"},
      {"S := EXNCELL('MARKED', 1, 1);", error + GetErrorMessage(163) + " MARKED.BSF(1, 1)" + line + "4"},
      {"SETCELL PEOPLE(1, 1) := 1 DIV R;", error + GetErrorMessage(kErrDivisionByZero) + line + "4"},
      {"S := EXNCELL('PEOPLE', 1 DIV R, 1);", error + GetErrorMessage(kErrDivisionByZero) + line + "4"},
  };
  CompileDebugOption = 1;  // errors name their lines
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    dir_.write("PEOPLE.BSF", std::string(12, ' ') + "  Ann   30  " + "Bob     x   " + "Cid     12  ");
    EXPECT_EQ(Program("CELLS", CellBody("TBASE('CUR'); " + std::string(c.body))), c.result);
  }
  CompileDebugOption = 0;
}

TEST_F(BaseBuiltins, CellsGoToAndComeFromTheFileAtOnce) {
  ASSERT_EQ(Eval("TBASE('PEOPLE')"), "1");
  const auto readFile = [&] { return dir_.read("PEOPLE.BSF"); };
  EXPECT_EQ(Program("CELLS", CellBody("R := 2;\rSETCELL (R, 2) := 77;\rRESULT 'ok';")), "ok");
  EXPECT_EQ(readFile().substr(32, 4), "77  ");
  // Another program's write is read by the next NCELL, and a write of the neighbouring
  // cell leaves it as that program left it.
  {
    std::fstream other(dir_.file("PEOPLE.BSF"), std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(24);
    other << "Eve     41  ";
  }
  EXPECT_EQ(Program("CELLS", CellBody("R := 2;\rS := NCELL(R, 2);\rSETCELL (R, 2) := S + 1;\rRESULT '' + S;")),
            "41");
  EXPECT_EQ(readFile().substr(24, 12), "Eve     42  ");
  // A program outside the suite cut the last row inside its second cell, then away: the
  // base's rows are its whole records (as after a cut by a program of the suite), so the row
  // is missing for reads and writes alike, said by its place, and no write makes it again.
  for (const uintmax_t size : {44u, 36u}) {
    std::filesystem::resize_file(dir_.file("PEOPLE.BSF"), size);
    const std::string left = readFile();
    for (const char* body : {"R := 3;\rSETCELL (R, 1) := 5;", "R := 3;\rSETCELL (R, 2) := 5;",
                             "R := 3;\rS := S + NCELL(R, 1);"}) {
      SCOPED_TRACE(std::to_string(size) + ": " + body);
      const std::string r = Program("CELLS", CellBody(body));
      EXPECT_EQ(r.rfind("error: ", 0), 0u) << r;
      EXPECT_NE(r.find(" 3"), std::string::npos) << r;
      EXPECT_EQ(readFile(), left);
    }
  }
}

// A second process answers the program's write through the file while the program waits
// for the answer in a loop: neither side may keep a cell from one read to the next.
TEST_F(BaseBuiltins, AnotherProcessSeesEachWriteAndIsSeenAtOnce) {
  ASSERT_EQ(Eval("TBASE('PEOPLE')"), "1");
  const std::string path = dir_.file("PEOPLE.BSF");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls here: the test process has threads.
    const int fd = ::open(path.c_str(), O_RDWR);
    char cell[4] = {};
    for (int32_t polls = 0; fd >= 0 && polls < 20000000; ++polls) {
      if (::pread(fd, cell, 4, 20) == 4 && std::memcmp(cell, "7   ", 4) == 0)
        _exit(::pwrite(fd, "8   ", 4, 32) == 4 ? 0 : 2);
    }
    _exit(1);
  }
  const std::string result = Program(
      "PINGPONG", "MODULE PINGPONG: TEXT;\rVAR I: NUMBER;\rBEGIN\r"
                  "SETCELL (1, 2) := 7;\r"
                  "WHILE I < 5000000 DO\rBEGIN\rIF NCELL(2, 2) = 8 THEN I := 5000000;\rI := I + 1;\rEND;\r"
                  "RESULT '' + NCELL(2, 2);\rEND.\r");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(result, "8");
}

TEST_F(BaseBuiltins, RowAndColumnChangesFromAProgram) {
  const std::string result = Program(
      "CHANGE",
      "MODULE CHANGE: TEXT;\rVAR R: TEXT;\rBEGIN\r"
      "R := '' + TBASE('PEOPLE');\r"
      "APPENDROW(2); R := R + '/' + COUNTRR(0);\r"
      "INSROW(1, 1); R := R + '/' + SCELL(2, 1) + '/' + COUNTRR(0);\r"
      "INSROW(1, -1); R := R + '/' + SCELL(1, 1);\r"
      "INSCOL(1, 3); R := R + '/' + COUNTCC(0) + ':' + LENCELL(1);\r"
      "DELCOL(1, 1); R := R + '/' + COUNTCC(0) + ':' + LENCELL(1);\r"
      "SPLITCOL(1, 5); R := R + '/' + COUNTCC(0) + ':' + LENCELL(1) + ':' + SCELL(3, 2);\r"
      "UNSPLITC(1); R := R + '/' + COUNTCC(0) + ':' + SCELL(3, 1);\r"
      "TRUNCATE(1); R := R + '/' + COUNTRR(0);\r"
      "RESULT R;\rEND.\r");
  EXPECT_EQ(result, "1/5/  Ann/6/  Ann/3:3/2:8/3:5:/2:Cid/1");
}

// Column changes keep the titles of the columns that stay; a new column's is blank.
TEST_F(BaseBuiltins, ColumnChangesKeepTheTitlesOfTheColumnsThatStay) {
  const struct {
    const char* statement;
    const char* format;
  } cases[] = {
      {"INSCOL(2, 3)", "12  Name\r\n3\r\n4   Age\r\n"},
      {"INSCOL(1, 3)", "3\r\n12  Name\r\n4   Age\r\n"},
      {"DELCOL(1, 1)", "4   Age\r\n"},
      {"SPLITCOL(1, 5)", "5   Name\r\n7\r\n4   Age\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    dir_.write("TITLED.FMT", "12  Name\r\n4   Age\r\n");
    dir_.write("TITLED.BSF", std::string(16, ' ') + "Ann         30  ");
    ASSERT_EQ(Program("COLS", std::string("MODULE COLS: TEXT;\rVAR R: TEXT;\rBEGIN\rR := '' + TBASE('TITLED');\r") +
                                   c.statement + ";\rRESULT R;\rEND.\r"),
              "1");
    EXPECT_EQ(dir_.read("TITLED.FMT"), c.format);
  }
}

TEST_F(BaseBuiltins, MessagesColoursChartValuesAndChoosers) {
  std::vector<std::string> shown;
  {
    ShownWindows windows;
    EXPECT_EQ(Program("MSG", "MODULE MSG: NUMBER;\rVAR F: TEXT;\rBEGIN\rF := 'notes.txt';\r"
                             "RESULT SHOWMSG('One', 'plain') + SHOWMSG('Two', '@F') + SHOWMSG('Three', '@''a.txt''');\rEND.\r"),
              "3");
    shown = windows.texts;
  }
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("One"), std::string::npos);
  EXPECT_NE(shown[0].find("plain"), std::string::npos);
  EXPECT_NE(shown[1].find("notes.txt"), std::string::npos) << shown[1];
  EXPECT_NE(shown[2].find("a.txt"), std::string::npos) << shown[2];

  int32_t color = 0;
  ModifyColor("", color, 2, 0, 0.5, 0);
  EXPECT_EQ(Eval("MODICOLOR('', 2, 0, 0.5, 0)"), std::to_string(color));
  EXPECT_EQ(Eval("MODICOLOR('T', 255, 1, 0, 0)"), "4278190335");

  const TRect savedRect = ScreenViewRect;
  ScreenViewRect = {10, 20, 650, 500};
  EXPECT_EQ(Eval("GETCHART(11) + ':' + GETCHART(12) + ':' + GETCHART(99)"), "640:480:0");
  ScreenViewRect = savedRect;

  static int32_t entryValue = 0;
  ChooseFileHook = [](bool& accepted, std::string& name, int32_t& value, int32_t&) {
    accepted = true;
    name = WorkDir + "/CHOSEN.TXT";
    value = 0;
  };
  BrowseCollectionHook = [](bool& accepted, std::string& name, int32_t& value, int32_t&) {
    entryValue = value;
    accepted = true;
    name = "CHARTS.KVC";
    value = 4;
  };
  EXPECT_EQ(Eval("FILEDLG('a', 1)"), "CHOSEN.TXT");
  EXPECT_EQ(Eval("FILEDLG('a', 13)"), "CHARTS.KVC /4");
  EXPECT_EQ(entryValue, 13);
  EXPECT_EQ(Eval("FILEDLG('a', 5) + '!'"), "!");
  ChooseFileHook = nullptr;
  BrowseCollectionHook = nullptr;
}

TEST_F(BaseBuiltins, DialogWithoutADisplayFailsPlainly) {
  dir_.write("ASK.DLG", "FORM ('Ask', 1, 1, 100, 100)\r\nSHOW (0, 0)\r\n");
  const std::string r = Eval("DIALOG('ASK', '')");
  EXPECT_NE(r.find("dialog windows need a display"), std::string::npos) << r;
  EXPECT_EQ(Eval("GETDIALOG('', 0, 0, 0) + '!'"), "!");
}

}  // namespace
}  // namespace kvtest
