// The samples in the program folder are what the data tools make, byte for byte: no test,
// demo or program run from the program folder's defaults wrote over them. ctest runs this
// suite after every other one (cmake/SuiteTestList.cmake).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/data/ShippedFile.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

TEST(ShippedSamples, TheProgramFolderHoldsWhatTheDataToolsMake) {
  // Made afresh in a folder of their own, where the scenes name their pictures and the
  // charts find their font, as the build makes them in the program folder.
  TempDir fresh;
  const std::string sources = testsupport::TestSourceDir() + "/../data/kv/";
  std::vector<std::string> made;
  const auto make = [&](const std::string& tool, const std::string& kind, const std::string& source,
                        const std::string& out) {
    const std::string cmd = "cd '" + fresh.path() + "' && '" + testsupport::ToolsDir() + "/" + tool + "' " + kind +
                            " '" + sources + source + "' '" + out + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    made.push_back(out);
  };
  for (const char* picture : {"KvFirstShip", "KvFlag", "KvTankBlue", "KvTankRed", "KvShell", "KvBlast", "NO_PICTURE"})
    make("picbuild", "", std::string("pictures/") + picture + ".txt", std::string(picture) + ".VPE");
  make("vfontbuild", "", "fonts/VFontSimple.txt", "VFontSimple.KvV");
  for (const char* scene : {"KvScene", "KvSceneBG", "KvBattle", "KvFirstShip"})
    make("scenebuild", "", std::string("scenes/") + scene + ".txt", std::string(scene) + ".kvo");
  for (const char* chart : {"KvMap", "KvMapBG"})
    make("chartbuild", "", std::string("charts/") + chart + ".txt", std::string(chart) + ".kvc");
  make("databuild", "TEXT", "programs/KvBattle.kvp", "KvBattle.kvp");
  ASSERT_EQ(made.size(), 15u);
  for (const std::string& name : made) {
    const std::string shipped = datatest::ReadShipped(name);
    EXPECT_FALSE(shipped.empty()) << name;
    EXPECT_TRUE(shipped == fresh.read(name)) << name << " in the program folder is not what the data tools make";
  }
}

}  // namespace
