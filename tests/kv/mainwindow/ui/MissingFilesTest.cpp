// Every statement of a "/PROG" program that reads a scene, chart, collection, picture or
// movie file says "File not found" with the name when the file is not there, as
// SCENE(LOADFROM) did already, and the scene or chart stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

class MissingFiles : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
};

TEST_F(MissingFiles, EveryReadOfAMissingFileSaysSoWithItsName) {
  const struct {
    const char* statement;
    const char* said;
  } roads[] = {
      {"GLOBAL(1, 'SCENE(LOADFROM, NONE1)')", "File not found NONE1.KVO"},
      {"GLOBAL(1, 'SCENE(IMPORT, NONE2)')", "File not found NONE2.KVO"},
      {"GLOBAL(1, 'SCENE(LOAD, NONE3)')", "File not found KvScene.kvo"},
      {"CHART('OPENCHART', 'NONE4', 0, 0, 0, 0)", "File not found NONE4.KvC"},
      {"CHART('IMPORTCHART', 'NONE5', 0, 0, 0, 0)", "File not found NONE5.KvC"},
      {"CHART('NEWPLATE', 'p | NONE6.BMP', 0, 0, 0, 0)", "File not found NONE6.BMP"},
      {"COLLECTION('LOAD', 'NONE7', 0)", "File not found NONE7.KvM"},
      {"OBJECT(0, 100, 'NONE8')", "File not found NONE8.VPE"},
  };
  // The configured scene file gone, as SCENE(LOAD) reads that one.
  std::filesystem::remove(dir_.file("KvScene.kvo"));
  for (const auto& road : roads) {
    SCOPED_TRACE(road.statement);
    dir_.write("M.KVP", std::string("MODULE M: TEXT;\r\nBEGIN\r\n  ") + road.statement +
                            ";\r\n  RESULT 'done';\r\nEND.\r\n");
    const HeadlessEnd e = RunHeadlessKv(dir_, "M.KVP");
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_NE(e.err.find(road.said), std::string::npos) << e.err;
  }
}

}  // namespace
}  // namespace kvtest
