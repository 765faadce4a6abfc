// The messages a newcomer meets first say what to do about them: a program started
// without the parameters its heading asks for says which it asks for, and a base whose
// rows file is empty says that it is empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

class NewcomerMessages : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
  testsupport::TempDir mine_;
};

TEST_F(NewcomerMessages, AMessageSaysWhatTheProgramExpectsOrWhatIsWrongWithTheFile) {
  mine_.write("loanch.kvp",
              "MODULE LOANCH(MEMBER: TEXT; DAYS: NUMBER): TEXT;\r\n"
              "BEGIN\r\n"
              "  RESULT MEMBER;\r\n"
              "END.\r\n");
  mine_.write("loans.kvp",
              "MODULE LOANS: TEXT;\r\n"
              "BEGIN\r\n"
              "  TBASE('LOANS');\r\n"
              "  RESULT 'ok';\r\n"
              "END.\r\n");
  dir_.write("LOANS.FMT", "8\r\n4\r\n");
  dir_.write("LOANS.BSF", "");
  struct Case {
    const char* program;
    const char* says;
  };
  const Case cases[] = {
      {"loanch.kvp", "Invalid arguments (), the program takes LOANCH(MEMBER:TEXT;DAYS:NUMBER):TEXT"},
      {"loans.kvp", "Cannot open file LOANS.BSF: the file is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const HeadlessEnd e = RunHeadlessKv(dir_, mine_.file(c.program));
    EXPECT_EQ(e.code, 2) << e.err;
    EXPECT_NE(e.err.find(c.says), std::string::npos) << e.err;
  }
}

}  // namespace
}  // namespace kvtest
