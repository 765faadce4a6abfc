// The first programs of the README, taken from it as printed and run the way
// scripts/run runs them: from the program folder, the program named by its path, without
// a screen.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// The text of the README's first fenced block of the language `tag`.
std::string ReadmeBlock(const std::string& tag) {
  std::ifstream in(testsupport::TestSourceDir() + "/../README.md");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::string open = "```" + tag + "\n";
  const size_t from = text.find(open);
  if (from == std::string::npos) return {};
  const size_t start = from + open.size();
  return text.substr(start, text.find("```", start) - start);
}

// Runs `program` of the copied program folder on the user's file; its exit code and
// standard error.
int RunProgram(const std::string& folder, const std::string& program, const std::string& file, std::string& err) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(QString::fromStdString(folder));
  p.start(QString::fromStdString(folder + "/" + program), {"/PROG", QString::fromStdString(file)});
  if (!p.waitForFinished(60000)) return -1;
  err = p.readAllStandardError().toStdString();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

TEST(ReadmePrograms, TheFirstKvAndQdWProgramsRunAsPrinted) {
  testsupport::TempDir bin, user;
  std::filesystem::copy(testsupport::BinDir(), bin.path(), std::filesystem::copy_options::recursive);
  const std::string kvp = ReadmeBlock("kvp"), prg = ReadmeBlock("prg");
  ASSERT_NE(kvp.find("MODULE FIRST"), std::string::npos);
  ASSERT_NE(prg.find("CREATE HELLO"), std::string::npos);
  std::string err;
  EXPECT_EQ(RunProgram(bin.path(), "kv", user.write("first.kvp", kvp), err), 0) << err;
  EXPECT_EQ(err.find("[Errors]"), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::exists(user.file("FIRST.PCC")) || std::filesystem::exists(user.file("first.PCC")));

  EXPECT_EQ(RunProgram(bin.path(), "qdw", user.write("first.prg", prg), err), 0) << err;
  std::ifstream table(bin.file("HELLO.BSF"));
  std::stringstream rows;
  rows << table.rdbuf();
  EXPECT_NE(rows.str().find("Hello"), std::string::npos) << rows.str();
  EXPECT_NE(rows.str().find("42"), std::string::npos) << rows.str();
}

}  // namespace
