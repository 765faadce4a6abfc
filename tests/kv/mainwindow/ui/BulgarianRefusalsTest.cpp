// kv started in Bulgarian without a screen, `kv KvDefaultBG.cfg /PROG`: what the readers
// and the transporter refuse is said in Bulgarian, with no English word beside the names
// of the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <QProcessEnvironment>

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

// Each road refuses a damaged or missing file; before, they said "Disk err 1", "Read
// error", "Not a valid source", "Bad BMP file: truncated", "JPEG: Empty input file" and
// "Invalid GIF signature". (A full disk's reason is the system's, tested with it.)
TEST_F(BulgarianRefusals, ReadersAndTheTransporterSayWhyInBulgarian) {
  dir_.write("БОКЛУК.kvo", "not a scene at all, only some bytes");
  dir_.write("BAD.CAB", "MSCF and then nothing a cabinet holds");
  dir_.write("SHORT.BMP", std::string("BM\x10\x00\x00\x00", 6));
  dir_.write("EMPTY.JPG", "");
  dir_.write("NOTGIF.GIF", "PNG\x0D\x0A\x1A\x0A and more bytes here");
  std::filesystem::create_directories(dir_.file("OUT"));
  dir_.write("R.KVP", platform::Utf8ToCp1251(
                          "MODULE R(K: NUMBER): TEXT;\r\n"
                          "BEGIN\r\n"
                          "  IF K = 1 THEN COPYFILE('НЯМА.TXT', 'X.TXT');\r\n"
                          "  IF K = 2 THEN GLOBAL(1, 'SCENE(IMPORT, БОКЛУК.kvo)');\r\n"
                          "  IF K = 3 THEN UNPACK('BAD.CAB', 'OUT');\r\n"
                          "  IF K = 4 THEN CHART('NEWPLATE', 'p | SHORT.BMP', 0, 0, 0, 0);\r\n"
                          "  IF K = 5 THEN CHART('NEWPLATE', 'p | EMPTY.JPG', 0, 0, 0, 0);\r\n"
                          "  IF K = 6 THEN CHART('NEWPLATE', 'p | NOTGIF.GIF', 0, 0, 0, 0);\r\n"
                          "  RESULT 'done';\r\n"
                          "END.\r\n"));
  // Qt's own note to developers about a missing runtime folder is no window's text.
  std::filesystem::create_directories(dir_.file("run"));
  std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("run")));
  ASSERT_EQ(RunHeadlessKv(dir_, "R.KVP(0)", {}, env, {"KvDefaultBG.cfg"}).code, 0);
  const char* const said[] = {"Файлът не е намерен НЯМА.TXT",
                              "Повреден файл на сцена БОКЛУК.kvo",
                              "Повреден кабинет BAD.CAB",
                              "Повреден файл BMP: файлът е съкратен: SHORT.BMP",
                              "JPEG: празен файл: EMPTY.JPG",
                              "Невалиден подпис на GIF: NOTGIF.GIF"};
  for (int k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    const HeadlessEnd e = RunHeadlessKv(dir_, "R.PCC(" + std::to_string(k) + ")", {}, env, {"KvDefaultBG.cfg"});
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_NE(e.err.find(said[k - 1]), std::string::npos) << e.err;
    EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(e.err)), std::vector<std::string>{}) << e.err;
  }
}

// A program's mistakes that Kv said in English literals whatever the configuration: a
// gradient for a chart object that is not there, a chart copy with nothing chosen to copy,
// a scene word that is none.
TEST_F(BulgarianRefusals, AProgramsMistakesAreSaidInBulgarian) {
  dir_.write("M.KVP", platform::Utf8ToCp1251("MODULE M(K: NUMBER): TEXT;\r\n"
                                             "BEGIN\r\n"
                                             "  IF K = 1 THEN CHART('SETLINEAR', 'NOSUCH', 0, 0, 0, 0);\r\n"
                                             "  IF K = 2 THEN CHART('COPY', 'NEWONE', 0, 0, 0, 0);\r\n"
                                             "  IF K = 3 THEN GLOBAL(1, 'SCENE(НЕЩО, x)');\r\n"
                                             "  RESULT 'done';\r\n"
                                             "END.\r\n"));
  std::filesystem::create_directories(dir_.file("run"));
  std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("run")));
  ASSERT_EQ(RunHeadlessKv(dir_, "M.KVP(0)", {}, env, {"KvDefaultBG.cfg"}).code, 0);
  const char* const said[] = {"не е избран обект", "не е избран обект-източник", "обектите НЕЩО"};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const HeadlessEnd e = RunHeadlessKv(dir_, "M.PCC(" + std::to_string(k) + ")", {}, env, {"KvDefaultBG.cfg"});
    EXPECT_NE(e.err.find(said[k - 1]), std::string::npos) << e.err;
    EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(e.err)), std::vector<std::string>{}) << e.err;
  }
}

// Messages composed from parts: a statement given too few arguments, names that SETGLOBAL
// cannot find. Their words were English in either configuration.
TEST_F(BulgarianRefusals, MessagesComposedFromPartsAreInTheConfigurationsLanguage) {
  std::filesystem::create_directories(dir_.file("run"));
  std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("run")));
  const struct {
    const char* statement;
    const char* configuration;
    const char* said;
  } cases[] = {
      {"COPYFILE('A.TXT')", "KvDefaultBG.cfg", "(COPYFILE приема 2 аргумента)"},
      {"COPYFILE('A.TXT')", "KvDefault.cfg", "(COPYFILE takes 2 arguments)"},
      {"CHART('NEWRECT', 'r')", "KvDefaultBG.cfg", "(CHART приема 6 аргумента)"},
      {"PACK('A.CAB')", "KvDefaultBG.cfg", "PACK приема"},
      {"UNPACK('A.CAB')", "KvDefaultBG.cfg", "(UNPACK приема 2 аргумента)"},
      {"SETGLOBAL('NOSUCH', 'T')", "KvDefaultBG.cfg", "-няма глобална променлива \"NOSUCH\""},
  };
  // The statements' own words are the program's, read back as written: the check knows
  // them from the shipped word files, read as kv reads them at its start.
  kv::ConfigFileName = "KvDefaultBG.cfg";
  kv::StartSystem();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + " " + c.configuration);
    const std::string name = "C" + std::to_string(++n) + ".KVP";
    dir_.write(name, "MODULE C" + std::to_string(n) + ": TEXT;\r\nVAR T: TEXT;\r\nBEGIN\r\n  " + c.statement +
                         ";\r\n  RESULT 'done';\r\nEND.\r\n");
    const HeadlessEnd e = RunHeadlessKv(dir_, name, {}, env, c.configuration);
    EXPECT_NE(e.code, 0) << e.err;
    EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
    if (std::string(c.configuration) == "KvDefaultBG.cfg") {
      EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(e.err)), std::vector<std::string>{}) << e.err;
    }
  }
  kv::StopSystem();
}

// A compiled program damaged, run by another: its refusal names the file and says why in
// the configuration's language.
TEST_F(BulgarianRefusals, ADamagedCompiledProgramIsSaidInTheConfigurationsLanguage) {
  std::filesystem::create_directories(dir_.file("run"));
  std::filesystem::permissions(dir_.file("run"), std::filesystem::perms::owner_all);
  QProcessEnvironment env;
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.file("run")));
  dir_.write("G.KVP", "MODULE G: TEXT;\r\nVAR A, B: NUMBER;\r\nBEGIN\r\n  A := 1; B := A + 2;\r\n"
                      "  SHOWMSG('G', 'B=' + B);\r\n  RESULT 'done';\r\nEND.\r\n");
  ASSERT_EQ(RunHeadlessKv(dir_, "G.KVP", {}, env).code, 0);
  std::filesystem::remove(dir_.file("G.KVP"));
  // Its length and header stand; the second half of its records is overwritten.
  std::string bytes = dir_.read("G.PCC");
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), bytes.end(), '\xff');
  dir_.write("G.PCC", bytes);
  dir_.write("M.KVP", "MODULE M: TEXT;\r\nBEGIN\r\n  GLOBAL(1, 'PROGRAM(''G.PCC'', '''')');\r\n  RESULT 'done';\r\nEND.\r\n");
  const struct {
    const char* configuration;
    const char* said;
  } cases[] = {{"KvDefaultBG.cfg", "Грешен формат на файла (повреден) G.PCC"},
               {"KvDefault.cfg", "Wrong file format (damaged) G.PCC"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configuration);
    const HeadlessEnd e = RunHeadlessKv(dir_, "M.KVP", {}, env, c.configuration);
    EXPECT_FALSE(e.byTheSystem) << e.err;
    EXPECT_NE(e.err.find(c.said), std::string::npos) << e.err;
    if (std::string(c.configuration) == "KvDefaultBG.cfg") {
      EXPECT_EQ(ForeignWords(platform::Utf8ToCp1251(e.err)), std::vector<std::string>{}) << e.err;
    }
  }
}

}  // namespace
}  // namespace kvtest
