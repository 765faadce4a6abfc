// Numbers the programs write for their windows and files keep their point whatever the
// system's locale: the suite NumberForms runs in the locale the tests run in, and once
// more in a process of its own started under a Bulgarian locale, whose decimal comma Qt
// would otherwise hand to every formatted number ("100,m" on a ruler).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kv/editors/ui/VEForm.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/qt/QtText.h"
#include "tests/kv/editors/ui/EditorWindowSupport.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

constexpr const char* kNumberFormsLocaleVariable = "KVSUITE_EXPECT_LOCALE";

// Runs `program` in `folder` without a screen; its standard error, and "" when it failed.
std::string RunNumberProgramWithoutScreen(const std::string& program, const std::string& folder, const std::string& file) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(folder));
  p.start(QString::fromStdString(testsupport::BinDir() + "/" + program), {"/PROG", QString::fromStdString(file)});
  if (!p.waitForFinished(120000)) {
    p.kill();
    p.waitForFinished();
    ADD_FAILURE() << program << " did not end";
    return {};
  }
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << program << ": " << err;
  return err;
}

// "0", or a number with an optional point and decimals, then its unit ("-2.5km").
bool IsRulerLabelForm(const std::string& label) {
  if (label == "0") return true;
  size_t i = label[0] == '-' ? 1 : 0;
  const size_t digits = i;
  while (i < label.size() && std::isdigit(static_cast<unsigned char>(label[i]))) ++i;
  if (i == digits) return false;
  if (i < label.size() && label[i] == '.') {
    const size_t decimals = ++i;
    while (i < label.size() && std::isdigit(static_cast<unsigned char>(label[i]))) ++i;
    if (i == decimals) return false;
  }
  if (i == label.size()) return false;
  for (; i < label.size(); ++i)
    if (!std::isalpha(static_cast<unsigned char>(label[i]))) return false;
  return true;
}

class NumberForms : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    // Run again under another locale, the suite checks it really is in that locale.
    if (const char* expected = std::getenv(kNumberFormsLocaleVariable)) {
      ASSERT_STREQ(std::setlocale(LC_CTYPE, nullptr), expected);
      ASSERT_EQ(QLocale::system().decimalPoint(), QString(","));
    }
  }
};

// Ruler labels ("100m", "-300m") and the status line's pixel size ("Pixel 1m").
TEST_F(NumberForms, TheChartEditorsRulersAndPixelSizeShowAPoint) {
  std::vector<std::string> labels;
  std::string pixel;
  StepWhenOpen<TVEForm>(
      OpenChartEditorForm,
      [&](TVEForm& f) {
        for (const bool vertical : {false, true})
          for (const RulerTick& t : CollectRulerTicks(vertical))
            if (!t.label.empty()) labels.push_back(t.label);
        pixel = platform::FromQString(f.panels[1]->text());
        ShotOf(f, std::getenv(kNumberFormsLocaleVariable) ? "numbers-chart-editor-bg-locale" : "numbers-chart-editor");
      },
      [](TVEForm& f) { f.done(0); });
  RunChartEditor(dir_.file("KvMap.kvc"));
  ASSERT_FALSE(labels.empty());
  for (const std::string& l : labels) EXPECT_TRUE(IsRulerLabelForm(l)) << l;
  EXPECT_EQ(pixel.rfind("Pixel ", 0), 0u) << pixel;
  EXPECT_EQ(pixel.find(','), std::string::npos) << pixel;
}

// What a Kv program and a QdW program write: a number read from a text, doubled and
// formatted with two decimals; a number put into a table's cell.
TEST_F(NumberForms, ProgramsOfBothProgramsWriteAndReadNumbersWithAPoint) {
  testsupport::TempDir folder;
  folder.write("N.KVP", "MODULE N: TEXT;\r\n"
                        "BEGIN\r\n"
                        "  SHOWMSG('n', '[' + NUMFORMAT(STTOR('2.25') * 2, 0, 2, 1) + ']');\r\n"
                        "  RESULT 'done';\r\n"
                        "END.\r\n");
  EXPECT_NE(RunNumberProgramWithoutScreen("kv", folder.path(), "N.KVP").find("[4.50]"), std::string::npos);
  folder.write("n.prg", "CREATE NUMS(12) Nums\r\n"
                        "OPEN NUMS\r\n"
                        "ADDROWS 1\r\n"
                        "PUT NUMS(1, 1) = 2.25 * 2\r\n"
                        "QUIT\r\n");
  RunNumberProgramWithoutScreen("qdw", folder.path(), "n.prg");
  const std::string table = folder.read("NUMS.BSF");
  EXPECT_NE(table.find("4.5"), std::string::npos) << table;
  EXPECT_EQ(table.find("4,5"), std::string::npos) << table;
}

// The suite above once more, in a process started under bg_BG.UTF-8 (made here from the
// system's locale sources, so the machine needs none installed).
TEST(NumberFormsUnderABulgarianLocale, TheSuiteRunsAgainInAProcessOfThatLocale) {
  testsupport::TempDir locales;
  QProcess make;
  make.start("localedef", {"-i", "bg_BG", "-f", "UTF-8", QString::fromStdString(locales.file("bg_BG.UTF-8"))});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_TRUE(std::filesystem::exists(locales.file("bg_BG.UTF-8")))
      << "localedef (package locales): " << make.readAllStandardError().toStdString();
  QProcess again;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LOCPATH", QString::fromStdString(locales.path()));
  env.insert("LC_ALL", "bg_BG.UTF-8");
  env.insert("LANG", "bg_BG.UTF-8");
  env.insert(kNumberFormsLocaleVariable, "bg_BG.UTF-8");
  again.setProcessEnvironment(env);
  again.setProcessChannelMode(QProcess::MergedChannels);
  again.start(QString::fromStdString(std::filesystem::read_symlink("/proc/self/exe").string()),
              {"--gtest_filter=NumberForms.*"});
  ASSERT_TRUE(again.waitForFinished(600000));
  const std::string out = again.readAll().toStdString();
  EXPECT_EQ(again.exitCode(), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 2 tests"), std::string::npos) << out;
}

}  // namespace
}  // namespace kvtest
