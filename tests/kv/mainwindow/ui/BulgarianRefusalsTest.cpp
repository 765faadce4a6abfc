// kv started in Bulgarian without a screen, `kv KvDefaultBG.cfg /PROG`: what the readers,
// the transporter and the disk refuse is said in Bulgarian, in words a person reads,
// with no English word beside the names of the files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/Cp1251.h"
#include "tests/kv/foundation/ui/ShownTexts.h"
#include "tests/kv/mainwindow/ui/HeadlessKv.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

class BulgarianRefusals : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  }
};

TEST_F(BulgarianRefusals, ReadersTheTransporterAndAFullDiskSayWhyInBulgarian) {
  // A scene, a cabinet and pictures that are damaged, a file that is not there, and a
  // write the file-size limit stops.
  dir_.write("БОКЛУК.kvo", "not a scene at all, only some bytes");
  dir_.write("BAD.CAB", "MSCF and then nothing a cabinet holds");
  dir_.write("SHORT.BMP", std::string("BM\x10\x00\x00\x00", 6));
  dir_.write("EMPTY.JPG", "");
  dir_.write("NOTGIF.GIF", "PNG\x0D\x0A\x1A\x0A and more bytes here");
  dir_.write("R.KVP", platform::Utf8ToCp1251(
                          "MODULE R(K: NUMBER): TEXT;\r\n"
                          "BEGIN\r\n"
                          "  IF K = 1 THEN COPYFILE('НЯМА.TXT', 'X.TXT');\r\n"
                          "  IF K = 2 THEN GLOBAL(1, 'SCENE(IMPORT, БОКЛУК.kvo)');\r\n"
                          "  IF K = 3 THEN UNPACK('BAD.CAB', 'OUT');\r\n"
                          "  IF K = 4 THEN CHART('NEWPLATE', 'p | SHORT.BMP', 0, 0, 0, 0);\r\n"
                          "  IF K = 5 THEN CHART('NEWPLATE', 'p | EMPTY.JPG', 0, 0, 0, 0);\r\n"
                          "  IF K = 6 THEN CHART('NEWPLATE', 'p | NOTGIF.GIF', 0, 0, 0, 0);\r\n"
                          "  IF K = 0 THEN BEGIN NEWBASE('BIG', 'BIG', 100, 0, 0, 0); TBASE('BIG'); ADDROWS(300);\r\n"
                          "    FILLBLOCK(1, 1, 300, 1, 'един ред на базата, достатъчно дълъг да я напълни'); END;\r\n"
                          "  IF K = 7 THEN BEGIN TBASE('BIG'); EXPORTTEXT('OUT.TXT', 1, 1, 300, 1, ''); END;\r\n"
                          "  RESULT 'done';\r\n"
                          "END.\r\n"));
  std::filesystem::create_directories(dir_.file("OUT"));
  // Qt's own note to developers about a missing runtime folder is no window's text.
  std::filesystem::create_directories(dir_.file("run"));
  std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("run")));
  ASSERT_EQ(RunHeadlessKv(dir_, "R.KVP(0)", {}, env, {"KvDefaultBG.cfg"}).code, 0);
  for (int k = 1; k <= 7; ++k) {
    SCOPED_TRACE(k);
    const HeadlessEnd e = RunHeadlessKv(
        dir_, "R.PCC(" + std::to_string(k) + ")",
        [] {
          std::signal(SIGXFSZ, SIG_IGN);
          rlimit limit{};
          getrlimit(RLIMIT_FSIZE, &limit);
          limit.rlim_cur = 2048;
          setrlimit(RLIMIT_FSIZE, &limit);
        },
        env, {"KvDefaultBG.cfg"});
    EXPECT_NE(e.err.find("[Грешки]"), std::string::npos) << e.err;
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(e.err)), std::vector<std::string>{}) << e.err;
  }
}

}  // namespace
}  // namespace kvtest
