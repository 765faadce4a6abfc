#pragma once
// Archives a program may be given that are damaged or hostile, made from a good cabinet of
// one member XXXESCAPE.TXT, for the tests of what each program says of them; and a
// file-size limit for the child process of a test.
#include <sys/resource.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

// In `dir`: RANDOM.CAB (no cabinet at all), CUT.CAB (the good one cut in half), SIGN.CAB
// (its signature wrong), TRAV.CAB (its member named ../ESCAPE.TXT), CUT.BAG (a bag of one
// member W.TXT cut in its data) and TRAV.BAG (a bag whose member climbs out).
inline void WriteDamagedArchives(const TempDir& dir, const std::string& goodCabinet) {
  dir.write("RANDOM.CAB", std::string(300, 'r'));
  dir.write("CUT.CAB", goodCabinet.substr(0, goodCabinet.size() / 2));
  dir.write("SIGN.CAB", "MSCX" + goodCabinet.substr(4));
  std::string trav = goodCabinet;
  trav.replace(trav.find("XXXESCAPE.TXT"), 13, "../ESCAPE.TXT");
  dir.write("TRAV.CAB", trav);
  const auto bag = [](const std::string& name, const std::string& data) {
    const auto le = [](uint32_t v) {
      return std::string{char(v & 255), char(v >> 8 & 255), char(v >> 16 & 255), char(v >> 24)};
    };
    return le(1) + le(uint32_t(name.size() + 1 + data.size())) + char(name.size()) + name + data;
  };
  dir.write("CUT.BAG", bag("W.TXT", "0123456789").substr(0, 20));
  dir.write("TRAV.BAG", bag("../ESCAPE.TXT", "x"));
}

// Run in a child before its exec: files it writes may not pass `bytes`.
inline std::function<void()> FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    rlimit l{};
    getrlimit(RLIMIT_FSIZE, &l);
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  };
}

}  // namespace testsupport
