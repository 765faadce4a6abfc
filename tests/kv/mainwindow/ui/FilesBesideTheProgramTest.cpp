// A program in a folder of the user's own, started by its path from Kv's program folder as
// scripts/run starts it, finds what lies beside it on every road that names a file to
// read: a program it runs or compiles, a library, a scene or a chart it loads; beside it
// first, before the working folder and the program folder.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

// Whether the folder holds the file, whatever the case of its name.
bool Holds(const std::string& folder, std::string name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == name) return true;
  }
  return false;
}

class FilesBesideTheProgram : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
  testsupport::TempDir mine_;
};

TEST_F(FilesBesideTheProgram, EveryRoadFindsTheFileBesideTheProgramThatNamesIt) {
  // The helpers beside the program say "beside"; a copy of the same name in the working
  // (and program) folder says "program folder", so that the order shows.
  const auto both = [&](const std::string& name, const std::string& beside, const std::string& there) {
    mine_.write(name, beside);
    if (!there.empty()) dir_.write(name, there);
  };
  const auto says = [](const std::string& module, const std::string& what) {
    return "MODULE " + module + ": TEXT;\r\nBEGIN\r\n  SHOWMSG('" + module + "', '" + what + "');\r\n  RESULT '" + what +
           "';\r\nEND.\r\n";
  };
  both("called.kvp", says("CALLED", "called beside"), says("CALLED", "called from the program folder"));
  both("built.kvp", says("BUILT", "built"), "");
  both("mylib.kvp",
       "MODULE MYLIB: TEXT;\r\nFUNCTION TWICE(N: NUMBER): NUMBER;\r\nBEGIN\r\n  RESULT 2 * N;\r\nEND;\r\n"
       "BEGIN\r\n  RESULT 'lib';\r\nEND.\r\n",
       "");
  std::filesystem::copy_file(dir_.file("KvFirstShip.kvo"), mine_.file("MINE.kvo"));
  std::filesystem::copy_file(dir_.file("KvMap.kvc"), mine_.file("MINE.kvc"));
  struct Road {
    const char* name;
    std::string body;
    std::string shows;
  };
  const Road roads[] = {
      {"PROGRAM", "  GLOBAL(1, 'PROGRAM(''CALLED.KVP'', '''')');\r\n", "called beside"},
      {"BUILD", "  GLOBAL(1, 'BUILD(BUILT.KVP)');\r\n  SHOWMSG('x', 'built ' + EXISTSF('" + mine_.file("BUILT.PCC") + "'));\r\n",
       "built 1"},
      {"SCENE IMPORT",
       "  N := STTOR(GETOBJECT(0, '', 100));\r\n  GLOBAL(1, 'SCENE(IMPORT, MINE.kvo)');\r\n"
       "  SHOWMSG('x', 'imported ' + (STTOR(GETOBJECT(0, '', 100)) - N));\r\n",
       "imported 1"},
      {"CHART IMPORTCHART",
       "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n  CHART('IMPORTCHART', 'MINE', 0, 0, 0, 0);\r\n"
       "  SHOWMSG('x', 'chart ' + (GETCHARTINFO('', 2, 1, 1) <> ''));\r\n",
       "chart 1"},
  };
  for (const Road& r : roads) {
    SCOPED_TRACE(r.name);
    const std::string program = mine_.write("road.kvp", "MODULE ROAD: TEXT;\r\nVAR N: NUMBER;\r\nBEGIN\r\n" + r.body +
                                                            "  RESULT 'ok';\r\nEND.\r\n");
    const HeadlessEnd e = RunHeadlessKv(dir_, program);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find(r.shows), std::string::npos) << e.err;
  }
  // A library beside the program is compiled beside its source and called.
  const std::string uses = mine_.write("uses.kvp",
                                       "MODULE USES: TEXT;\r\nLIBRARY MYLIB;\r\nBEGIN\r\n"
                                       "  SHOWMSG('x', 'twice ' + TWICE(21));\r\n  RESULT 'ok';\r\nEND.\r\n");
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const HeadlessEnd e = RunHeadlessKv(dir_, uses);
    EXPECT_EQ(e.code, 0) << e.err;
    EXPECT_NE(e.err.find("twice 42"), std::string::npos) << e.err;
  }
  EXPECT_TRUE(Holds(mine_.path(), "MYLIB.PCC"));
  EXPECT_FALSE(Holds(dir_.path(), "MYLIB.PCC"));
}

}  // namespace
}  // namespace kvtest
