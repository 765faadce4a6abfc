// Our stream is the -lh1- method of LHA archives: wrapped in a minimal level-0 header,
// Debian's lhasa must extract the original bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "qdw/foundation/Lzh.h"
#include "tests/support/TempDir.h"

namespace qdw {
namespace {

uint16_t Crc16(const std::string& data) {
  uint16_t crc = 0;
  for (unsigned char b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::string LhaLevel0(const std::string& name, const std::string& data, const std::string& stream) {
  std::string h = "-lh1-";
  auto u32 = [&h](uint32_t v) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>(v >> (8 * i)));
  };
  u32(static_cast<uint32_t>(stream.size()));
  u32(static_cast<uint32_t>(data.size()));
  u32(0x5A8C6000);  // some DOS time and date
  h.push_back(0x20);  // attribute
  h.push_back(0);     // level
  h.push_back(static_cast<char>(name.size()));
  h += name;
  const uint16_t crc = Crc16(data);
  h.push_back(static_cast<char>(crc & 0xFF));
  h.push_back(static_cast<char>(crc >> 8));
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::string archive;
  archive.push_back(static_cast<char>(h.size()));
  archive.push_back(static_cast<char>(sum & 0xFF));
  return archive + h + stream + std::string(1, '\0');
}

std::string RunLhaPrint(const std::string& archivePath, int& status) {
  std::string out;
  FILE* p = popen(("lha -pq '" + archivePath + "' 2>/dev/null").c_str(), "r");
  if (!p) {
    status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return out;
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
