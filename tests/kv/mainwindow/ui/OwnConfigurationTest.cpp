// A configuration of one's own, started with scripts/run from one's own folder as the
// README shows: found by its name from there or by a path going up; one that is missing,
// misspelt, no configuration at all or naming a menu that is not there is said, and Kv
// goes on with its defaults.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The defaults stand for a run that gave no exit code. A code of -1 with text in err is either a
// run stopped at the time limit or one that ended by a crash.
struct Started {
  int code = -1;
  std::string err;
};

// `scripts/run kv args...` given in `from`, on a copy of the program folder.
Started RunFrom(const std::string& bin, const std::string& from, const QStringList& args) {
  QProcess p;
  // The child gets the whole environment of the test plus these three values. The offscreen
  // platform lets Qt open its windows on a machine without a display.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SUITE_RUN_BIN", QString::fromStdString(bin));
  // Only the last part of the folder's path is passed: "/tmp/abc" gives "abc". A path ending in a
  // slash would give an empty name.
  env.insert("SUITE_LINK_SCOPE", QString::fromStdString(fs::path(bin).filename().string()));
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(from));
  p.start(QString::fromStdString(testsupport::TestSourceDir() + "/../scripts/run"), QStringList{"kv"} + args);
  Started s;
  // After the kill a second wait lets the process really end, so that p is not destroyed while its
  // child still runs.
  if (!p.waitForFinished(60000)) {
    p.kill();
    p.waitForFinished();
    s.err = "still running after 60 s";
    return s;
  }
  // exitCode() means something only after a normal exit, so a crash is turned into -1 and cannot
  // pass for 0.
  s.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  s.err = p.readAllStandardError().toStdString();
  return s;
}

// Binary mode keeps the bytes as given, which the "\r\n" and lone "\r" line ends and the noise
// file need.
void Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TEST(OwnConfiguration, IsFoundFromOnesFolderOrSaidWhenItIsNot) {
  testsupport::TempDir bin, home;
  fs::copy(testsupport::BinDir(), bin.path(), fs::copy_options::recursive);
  const std::string mine = home.path() + "/register", elsewhere = home.path() + "/elsewhere";
  fs::create_directories(mine);
  fs::create_directories(elsewhere);
  Write(mine + "/REGISTER.CFG", "CAPTION Register\r\nVARIABLES\r\nSCHOOL 'Hill school'\r\nENDBLOCK\r\n");
  Write(mine + "/NOMENU.CFG", "CAPTION Register\r\nMAINMENU REGISTER.MNU\r\n");
  std::string noise;
  // The bytes are the same at each run: 7, 158, 53 and so on. As 151 is odd, the first 256 hold
  // every byte value once, zero and line ends included, and then the sequence repeats.
  for (int i = 0; i < 600; ++i) noise += static_cast<char>((i * 151 + 7) % 256);
  Write(mine + "/NOISE.CFG", noise);
  // The brackets make an unset SCHOOL visible: the program shows "[Hill school]" when REGISTER.CFG
  // was read and "[]" when it was not.
  Write(mine + "/school.kvp",
        "MODULE SCHOOL: TEXT;\rBEGIN\r  SHOWMSG('School', '[' + GETGLOBALV('SCHOOL') + ']');\r  RESULT 'ok';\rEND.\r");
  struct Case {
    const char* name;
    std::string from;
    QStringList args;
    std::string shows;     // in what kv says
    // Must not be empty, because find("") matches at 0 and the last check below would fail.
    std::string notShown;  // nor this
  };
  const std::string bg = "KvDefaultBG.cfg";
  const std::vector<Case> cases{
      {"its name from one's folder", mine, {"REGISTER.CFG", "/PROG", "school.kvp"}, "[Hill school]", "not found"},
      {"a path going up", elsewhere, {"../register/REGISTER.CFG", "/PROG", "../register/school.kvp"}, "[Hill school]",
       "not found"},
      {"with /CONF", mine, {"/CONF", "register", "/PROG", "school.kvp"}, "[Hill school]", "not found"},
      {"its full path", elsewhere, {QString::fromStdString(mine + "/REGISTER.CFG"), "/PROG", "../register/school.kvp"},
       "[Hill school]", "not found"},
      {"misspelt", mine, {"REGISTR.CFG", "/PROG", "school.kvp"},
       "Configuration file not found: \"" + mine + "/REGISTR.CFG\"", "[Hill school]"},
      {"misspelt, by a path going up", elsewhere, {"../register/REGISTR.CFG", "/PROG", "../register/school.kvp"},
       "/register/REGISTR.CFG\"", "[Hill school]"},
      {"of random bytes", mine, {"NOISE.CFG", "/PROG", "school.kvp"}, "/line #", "not found"},
      {"naming a missing menu", mine, {"NOMENU.CFG", "/PROG", "school.kvp"},
       "Main menu file not found: \"REGISTER.MNU\"", "Configuration file not found"},
      {"the shipped Bulgarian one", mine, {QString::fromStdString(bg), "/PROG", "school.kvp"}, "[]", "не е"},
      {"none: the default one, silently", mine, {"/PROG", "school.kvp"}, "[]", "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Started s = RunFrom(bin.path(), c.from, c.args);
    // A bad configuration must still end with 0, as the program itself runs to its end.
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_NE(s.err.find(c.shows), std::string::npos) << s.err;
    EXPECT_EQ(s.err.find(c.notShown), std::string::npos) << s.err;
  }
}

}  // namespace
