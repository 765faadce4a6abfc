// Debian's lhasa must extract the original bytes from our stream in a level-0 -lh1- archive.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "qdw/foundation/lzh/Lzh.h"
#include "tests/support/LhaLevel0.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace qdw {
namespace {

using testsupport::LhaLevel0;

std::string RunLhaPrint(const std::string& archivePath, int& status) {
  const testsupport::ToolRun r = testsupport::RunTool("lha -pq '" + archivePath + "' 2>/dev/null");
  status = r.status;
  return r.out;
}

TEST(LzhLha, LhasaExtractsOurStream) {
  ASSERT_EQ(std::system("command -v lha >/dev/null"), 0) << "lhasa (the lha command) is not installed";
  testsupport::TempDir dir;
  std::mt19937 rng(5);
  std::string table;
  char row[80];
  for (int i = 0; table.size() < 300000; ++i) {
    snprintf(row, sizeof row, "%-8d%-24s%14.2f\r\n", i, (i % 3) ? "PAYMENT" : "\xCF\xCB\xC0\xD9\xC0\xCD\xC5",
             (rng() % 100000000) / 100.0);
    table += row;
  }
  std::string binary(60000, '\0');
  for (char& c : binary) c = static_cast<char>(rng());
  // Blanks first: the first matches reach into the ring's initial fill of blanks, where
  // the two decoders must agree on what the ring holds before any data.
  const std::string blanks = std::string(300, ' ') + "A" + std::string(5000, ' ') + "B   ";
  const std::pair<const char*, std::string> cases[] = {
      {"table", table}, {"binary", binary}, {"leading blanks", blanks}, {"short", "abcabcabcd"}};
  for (const auto& [name, data] : cases) {
    const std::string path = dir.write("T.LZH", LhaLevel0("DATA.BSF", data, LzhEncodeBytes(data)));
    int status = 0;
    const std::string back = RunLhaPrint(path, status);
    EXPECT_EQ(status, 0) << name;
    EXPECT_TRUE(back == data) << name << ": lhasa gave " << back.size() << " bytes of " << data.size();
  }
}

}  // namespace
}  // namespace qdw
