// Kv without a screen has nobody to answer a chooser, a form or a box: each is answered
// as Cancel the moment it opens and said on the standard error stream, and the program
// goes on, so a run always ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

class HeadlessQuestions : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
};

TEST_F(HeadlessQuestions, EveryQuestionIsAnsweredCancelAndTheProgramGoesOn) {
  const struct {
    const char* name;
    const char* statement;
  } roads[] = {{"file chooser", "R := FILEDLG('*.TXT', 1)"},
               {"picture selector", "R := FILEDLG('', 2)"},
               {"chart collections", "R := FILEDLG('', 3)"},
               {"colour chooser", "R := FILEDLG('', 4)"},
               {"dialog form", "IF DIALOG('SIZE', '') = 1 THEN R := 'chosen'"}};
  // The guide's form of three choices and an OK button.
  dir_.write("SIZE.DLG",
             "FORM ('Size', 100, 100, 240, 200)\r\nOPTIONS RESULT\r\nRADIOGROUP (10, 10, 150, 100, 2, 'Size')\r\n"
             "RADIOITEM ('Small')\r\nRADIOITEM ('Medium')\r\nRADIOITEM ('Large')\r\n"
             "BUTTON (10, 130, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
  for (const auto& r : roads) {
    SCOPED_TRACE(r.name);
    std::filesystem::remove(dir_.file("AFTER.BSF"));
    dir_.write("ASKS.KVP", std::string("MODULE ASKS: TEXT;\r\nVAR R: TEXT;\r\nBEGIN\r\n  R := '';\r\n  ") + r.statement +
                               ";\r\n  NEWBASE('AFTER', 'AFTER', 4, 0, 0, 0);\r\n  RESULT R;\r\nEND.\r\n");
    const HeadlessEnd e = RunHeadlessKv(dir_, "ASKS.KVP");
    EXPECT_FALSE(e.byTheSystem);
    EXPECT_NE(e.err.find("nobody can answer"), std::string::npos) << e.err;
    EXPECT_TRUE(std::filesystem::exists(dir_.file("AFTER.BSF"))) << e.err;
  }
}

}  // namespace
}  // namespace kvtest
