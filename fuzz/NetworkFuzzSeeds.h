#pragma once
// Seed corpora of the network fuzzers, made by the system's own writers: started with
// FUZZ_WRITE_SEEDS=<folder>, a target writes its seeds there and ends.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzseeds {

inline bool WriteSeeds(const std::vector<std::string>& seeds) {
  const char* folder = std::getenv("FUZZ_WRITE_SEEDS");
  if (!folder) return false;
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string name = std::string(folder) + "/seed" + std::to_string(i);
    if (FILE* f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
      std::fclose(f);
    }
  }
  return true;
}

}  // namespace fuzzseeds
