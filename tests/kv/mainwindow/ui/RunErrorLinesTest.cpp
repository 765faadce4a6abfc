// Run errors of a "/PROG" start program name the program and the line that failed,
// whether the program was named by its source (compiled first) or by its compiled file:
// errors of the statements, of the base functions, of the scene objects and of dialogs,
// and every error the shipped test programs raise.
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class RunErrorLines : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) errors_.push_back(l);
    };
  }

  // The error lines of one start of the window on "/PROG given".
  std::vector<std::string> Start(const std::string& given) {
    errors_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", given};
    TForm1 form;
    form.show();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !errors_.empty(); })) << given;
    EXPECT_TRUE(QueueButtonCommand("QUIT", 1, 1));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
    return errors_;
  }

  // The line named by the one error of a start, -1 when it names none of `program`.
  int LineOf(const std::vector<std::string>& errors, const std::string& program) {
    if (errors.size() != 1) {
      ADD_FAILURE() << errors.size() << " errors";
      return -1;
    }
    const std::string text = TextToUpper(errors[0]);
    const std::string named = "/" + TextToUpper(program) + ".KVP LINE ";
    const size_t at = text.rfind(named);
    if (at == std::string::npos) return -1;
    const std::string digits = text.substr(at + named.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(digits);
  }

  std::vector<std::string> errors_;
};

TEST_F(RunErrorLines, EveryKindOfRunErrorNamesItsLineFromTheSourceAndFromTheCompiledFile) {
  dir_.write("RERR.KVP",
             "{ One run error, chosen by K. }\r\n"
             "MODULE RERR(K: NUMBER): TEXT;\r\n"
             "VAR S: TEXT; N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, KvFirstShip.kvo)');\r\n"
             "  IF K = 1 THEN S := SCELL(99, 1);\r\n"
             "  IF K = 2 THEN OBJECT(1, 18, '0 A.VPE');\r\n"
             "  IF K = 3 THEN N := DIALOG('NOSUCH', '');\r\n"
             "  IF K = 4 THEN\r\n"
             "    N := 1 / N;\r\n"
             "  RESULT 'ran on';\r\n"
             "END.\r\n");
  const struct {
    int k;
    int line;
  } cases[] = {{1, 6}, {2, 7}, {3, 8}, {4, 10}};
  for (const char* ext : {"KVP", "PCC"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(c.k));
      const auto errors = Start("RERR." + std::string(ext) + "(" + std::to_string(c.k) + ")");
      EXPECT_EQ(LineOf(errors, "RERR"), c.line) << (errors.empty() ? std::string() : errors[0]);
    }
  }
}

// A condition or selector whose keyword ends its line is read together with the block
// below it; its error still names its own line, and so does code inside the blocks.
TEST_F(RunErrorLines, ConditionsAndBlocksLaidOverLinesNameTheirOwnLines) {
  dir_.write("LAYOUT.KVP",
             "{ One run error, chosen by K. }\r\n"    // 1
             "MODULE LAYOUT(K: NUMBER): TEXT;\r\n"     // 2
             "VAR N: NUMBER;\r\n"                      // 3
             "BEGIN\r\n"                               // 4
             "  WHILE 1 / (K - 1) < 0 DO\r\n"          // 5
             "  BEGIN\r\n"                             // 6
             "    N := 1;\r\n"                         // 7
             "  END;\r\n"                              // 8
             "  IF 1 / (K - 2) < 0 THEN\r\n"           // 9
             "  BEGIN\r\n"                             // 10
             "    N := 1;\r\n"                         // 11
             "  END\r\n"                               // 12
             "  ELSE\r\n"                              // 13
             "  BEGIN\r\n"                             // 14
             "    N := 1 / (K - 3);\r\n"               // 15
             "  END;\r\n"                              // 16
             "  IF K <> 4 THEN N := 2\r\n"             // 17
             "  ELSE N := 1 / (K - 4);\r\n"            // 18
             "  CASE 1 / (K - 5) OF\r\n"               // 19
             "    1:\r\n"                              // 20
             "      N := 1 / (K - 6);\r\n"             // 21
             "    ELSE N := 1;\r\n"                    // 22
             "  END;\r\n"                              // 23
             "  WHILE K = 7 DO BEGIN\r\n"              // 24
             "    N := 1 / (K - 7);\r\n"               // 25
             "  END;\r\n"                              // 26
             "  RESULT 'ran on';\r\n"                  // 27
             "END.\r\n");
  const struct {
    int k;
    int line;
  } cases[] = {{1, 5}, {2, 9}, {3, 15}, {4, 18}, {5, 19}, {6, 21}, {7, 25}};
  for (const char* ext : {"KVP", "PCC"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(ext) + " " + std::to_string(c.k));
      const auto errors = Start("LAYOUT." + std::string(ext) + "(" + std::to_string(c.k) + ")");
      EXPECT_EQ(LineOf(errors, "LAYOUT"), c.line) << (errors.empty() ? std::string() : errors[0]);
    }
  }
}

// Arguments that do not fit stop the program before its first statement: the heading
// that declares the parameters is named.
TEST_F(RunErrorLines, ArgumentsThatDoNotFitNameTheProgramsHeading) {
  dir_.write("ARGS.KVP",
             "{ Two parameters. }\r\n"
             "MODULE ARGS(K: NUMBER; S: TEXT): TEXT;\r\n"
             "BEGIN\r\n"
             "  RESULT S;\r\n"
             "END.\r\n");
  for (const char* ext : {"KVP", "PCC"}) {
    for (const char* args : {"('a', 1)", "(1)", ""}) {
      const std::string given = "ARGS." + std::string(ext) + args;
      SCOPED_TRACE(given);
      const auto errors = Start(given);
      EXPECT_EQ(LineOf(errors, "ARGS"), 2) << (errors.empty() ? std::string() : errors[0]);
    }
  }
}

TEST_F(RunErrorLines, TheErrorsOfTheTestProgramsNameTheirLines) {
  for (const char* name : {"FAULTS", "CHOICE"})
    std::filesystem::copy_file(testsupport::TestSourceDir() + "/kv/language/programs/" + name + ".KVP",
                               dir_.file(std::string(name) + ".KVP"));
  const struct {
    const char* program;
    const char* args;
    int line;
  } cases[] = {
      {"FAULTS", "1", 10}, {"FAULTS", "2", 11}, {"FAULTS", "3", 6}, {"FAULTS", "6", 18}, {"CHOICE", "2,0", 14},
  };
  for (const char* ext : {"KVP", "PCC"}) {
    for (const auto& c : cases) {
      const std::string given = std::string(c.program) + "." + ext + "(" + c.args + ")";
      SCOPED_TRACE(given);
      const auto errors = Start(given);
      EXPECT_EQ(LineOf(errors, c.program), c.line) << (errors.empty() ? std::string() : errors[0]);
    }
  }
}

// The program an error names is spelt as it is on disk, and by its own name where it lies
// in the working folder, however the start named it; one from elsewhere keeps its whole
// name, with one slash before it.
TEST_F(RunErrorLines, ErrorsNameTheProgramAsItIsOnDisk) {
  const std::string faulty = "MODULE ERR: NUMBER;\r\nVAR Z: NUMBER;\r\nBEGIN\r\n  RESULT 1 / Z;\r\nEND.\r\n";
  dir_.write("err.kvp", faulty);
  dir_.write("bad.kvp", "MODULE BAD: NUMBER;\r\nVAR Z: NUMBER;\r\nBEGIN\r\n  Z := 'text';\r\nEND.\r\n");
  std::filesystem::create_directory(dir_.file("sub"));
  dir_.write("sub/err.kvp", faulty);
  testsupport::TempDir elsewhere;
  elsewhere.write("err.kvp", faulty);
  const std::string division = "Division by zero", mismatch = "Type mismatch ('text')";
  const struct {
    std::string given, expected;
  } cases[] = {
      {"ERR.KVP", division + "/err.kvp Line 4"},
      {"ERR.PCC", division + "/err.kvp Line 4"},
      {dir_.file("err.kvp"), division + "/err.kvp Line 4"},
      {"SUB/ERR.KVP", division + "/sub/err.kvp Line 4"},
      {elsewhere.file("ERR.KVP"), division + elsewhere.file("err.kvp") + " Line 4"},
      {"BAD.KVP", mismatch + "/bad.kvp Line 4"},
      {dir_.file("BAD.KVP"), mismatch + "/bad.kvp Line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Start(c.given), std::vector<std::string>{c.expected});
  }
}

// A compiled program that cannot be read is named once, as it is on disk, whether it is
// the program started or a library that it or its source names; a library that stops the
// start before any statement places the error on the heading.
TEST_F(RunErrorLines, ACompiledProgramThatCannotBeReadIsNamedOnce) {
  dir_.write("bad.pcc", "not a compiled program");
  dir_.write("cut.pcc", std::string("\x10\x00\x00\x00", 4) + "sixteen bytes...");
  testsupport::TempDir elsewhere;
  elsewhere.write("bad.pcc", "not a compiled program");
  dir_.write("LIB.KVP", "MODULE LIB;\r\nFUNCTION ONE(A: NUMBER): NUMBER;\r\nBEGIN\r\n  RESULT A;\r\nEND;\r\n"
                       "BEGIN\r\nEND.\r\n");
  // Its run error shows that both compiled.
  dir_.write("USE.KVP", "MODULE USE: NUMBER;\r\nLIBRARY\r\nLIB;\r\nBEGIN\r\n  RESULT 1 / (ONE(1) - 1);\r\nEND.\r\n");
  ASSERT_EQ(Start("USE.KVP"), std::vector<std::string>{"Division by zero/USE.KVP Line 5"});
  std::filesystem::remove(dir_.file("LIB.KVP"));
  dir_.write("LIB.PCC", "a library no longer");
  const std::string cannot = GetErrorMessage(41) + " " + GetErrorMessage(43) + " ";
  const struct {
    std::string given, expected;
  } cases[] = {
      {"BAD.PCC", cannot + "bad.pcc"},
      {dir_.file("BAD.PCC"), cannot + "bad.pcc"},
      {"CUT.PCC", cannot + "cut.pcc"},
      {elsewhere.file("BAD.PCC"), cannot + elsewhere.file("bad.pcc")},
      {"USE.PCC", cannot + "LIB.PCC/USE.KVP Line 1"},
      {"USE.KVP", GetErrorMessage(133) + " (" + GetErrorMessage(43) + " LIB.PCC)/USE.KVP Line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Start(c.given), std::vector<std::string>{c.expected});
  }
}

// A source that ends inside a remark, a text, a block or parentheses says which of them
// it is and names the line where that opens, not where the source ends.
TEST_F(RunErrorLines, ASourceLeftOpenNamesWhatIsOpenAndTheLineWhereItOpens) {
  const int remark = 150, text = 8, parentheses = 23, block = 151;
  const std::string head = "VAR A: NUMBER;\r\nBEGIN\r\n";  // lines 2 and 3
  const struct {
    std::string name, body;
    int message;
    std::string detail;
    int line;
  } cases[] = {
      {"HEAD", "", remark, "", 1},
      {"AFTER", "  A := 1; { never closed\r\n  A := 2;\r\n  RESULT 'x';\r\nEND.\r\n", remark, "", 4},
      {"INSIDE", "  A := 1 +\r\n    { half of it\r\n    2;\r\n  RESULT 'x';\r\nEND.\r\n", remark, "", 5},
      {"QUOTE", "  RESULT 'open;\r\n  A := 2;\r\nEND.\r\n", text, "", 4},
      {"LAST", "  A := 2;\r\n  RESULT 'x;", text, "", 5},
      {"INNER", "  IF A = 0 THEN\r\n  BEGIN\r\n    A := 1;\r\n  RESULT 'x';\r\nEND.\r\n", block, "BEGIN", 5},
      {"LOOP", "  WHILE A < 3 DO BEGIN\r\n    A := A + 1;\r\n  RESULT 'x';\r\nEND.\r\n", block, "BEGIN", 4},
      {"MAIN", "  A := 1;\r\n  RESULT 'x';\r\n", block, "BEGIN", 3},
      {"CHOICE", "  CASE A OF\r\n    1: A := 2;\r\n    2: A := 3;\r\nEND.\r\n", block, "CASE", 4},
      {"PAREN", "  A := (1 + 2;\r\n  A := 3;\r\n  RESULT 'x';\r\nEND.\r\n", parentheses, "A := (1 + 2;", 4},
      {"CALL", "  A := 1;\r\n  A := LEN('ab' +\r\n    'c';\r\n  RESULT 'x';\r\nEND.\r\n", parentheses,
       "A := LEN('ab' +", 5},
      {"STRAY", "  A := 1 + 2);\r\n  RESULT 'x';\r\nEND.\r\n", parentheses, "A := 1 + 2);", 4},
      // A sub-program that misses an END takes the main BEGIN for a block of its own: the
      // END missing is somewhere in the sub-program's body, which is named.
      {"SUB", "FUNCTION F(X: NUMBER): NUMBER;\r\nBEGIN\r\n  IF X > 0 THEN BEGIN\r\n    X := 1;\r\n  RESULT X;\r\n"
              "END;\r\nBEGIN\r\n  RESULT F(1);\r\nEND.\r\n",
       block, "BEGIN", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string module = "MODULE " + c.name + ": TEXT;\r\n";
    const bool sub = c.body.starts_with("FUNCTION");
    dir_.write(c.name + ".KVP", c.body.empty() ? "{ header remark never closed\r\n" + module + head + "  RESULT 'x';\r\nEND.\r\n"
                                : sub          ? module + c.body
                                               : module + head + c.body);
    const std::vector<std::string> errors = Start(c.name + ".KVP");
    const std::string detail = c.detail.empty() ? "" : " (" + c.detail + ")";
    EXPECT_EQ(errors, std::vector<std::string>{GetErrorMessage(c.message) + detail + "/" + c.name + ".KVP Line " +
                                               std::to_string(c.line)});
  }
}

}  // namespace
}  // namespace kvtest
