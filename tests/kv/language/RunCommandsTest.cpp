// The built-in commands and the global command word, compiled from program sources and
// run in a program folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMonitor.h"
#include "tests/kv/language/ProgramFolderFixture.h"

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
                 "DELETEFILE('NOTHERE.TXT');\r"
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
  EXPECT_EQ(Head(Body("COPYDIR('.', 'OUT', '*');"), Error(42)), Error(42));
  EXPECT_FALSE(Exists("OUT"));
  // A target inside its source would copy itself into itself; a linked folder is not followed.
  EXPECT_EQ(Head(Body("COPYDIR('SUB', 'SUB\\INNER', '*');"), Error(42)), Error(42));
  EXPECT_EQ(Head(Body("COPYDIR('SUB', 'sub', '*');"), Error(42)), Error(42));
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
  EXPECT_EQ(Body("TRIMROWS(1);"), "error: Table must begin with a row - Cannot cut the table/" +
                                      dir_.file("P1.KVP") + " Line 0");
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
  EXPECT_EQ(c.text, "0,5");
  EXPECT_EQ(Head(Body("GLOBAL(1, 'NOSUCH 1');"), Error(38)), Error(38));
  std::vector<std::string> dispatched;
  static std::vector<std::string>* seen;
  seen = &dispatched;
  GlobalCommandHook = [](const GlobalCommand& g) { seen->push_back(std::to_string(g.number) + ":" + g.text); };
  EXPECT_EQ(Body("GLOBAL(7, 'QUIT');\rRESULT 'on';"), "on");
  EXPECT_EQ(dispatched, std::vector<std::string>{std::to_string(FindGlobalCommandWord("QUIT")) + ":1,"})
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
  EXPECT_EQ(Head(Body("MONITOR(1, 1);"), "compile: " + GetErrorMessage(93)), "compile: " + GetErrorMessage(93));
}

TEST_F(RunCommands, CabinetsArePackedAndUnpacked) {
  EXPECT_EQ(Body("PACK('KvDefault.cfg', 0, 0, 0, 'ONE.CAB', 1);\r"
                 "MAKEDIR('OUT');\r"
                 "UNPACK('ONE.CAB', 'OUT');\r"
                 "RESULT 'ok';"),
            "ok");
  EXPECT_EQ(dir_.read("OUT/KvDefault.cfg"), dir_.read("KvDefault.cfg"));
  EXPECT_EQ(Head(Body("PACK('NONE.TXT', 0, 0, 0, 'TWO.CAB', 1);"), "error: Error compression init"),
            "error: Error compression init");
  EXPECT_EQ(Head(Body("UNPACK('NONE.CAB', 'OUT');"), Error(40)), Error(40));
}

TEST_F(RunCommands, BagsAreMadeAndABadModeIsRefused) {
  EXPECT_EQ(Body("BAG('B.BAG', 'n', 'KvDefault.cfg');\rRESULT 'ok';"), "ok");
  EXPECT_TRUE(Exists("B.BAG"));
  EXPECT_EQ(Head(Body("BAG('B.BAG', 'Z', '');"), Error(14) + " bag Z"), Error(14) + " bag Z");
}

}  // namespace
}  // namespace kvtest
