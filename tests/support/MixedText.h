#pragma once
// Deterministic "mixed text" for coder tests and benchmarks: prose from a small
// vocabulary, runs of numbers and fixed-width table rows, interleaved in blocks. Only
// std::mt19937 and plain modulo are used, so every library gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace testsupport {

inline std::string MixedText(size_t bytes, unsigned seed) {
  static const char* const words[] = {
      "the",     "of",       "and",    "table",   "account", "balance", "report", "total",  "for",
      "in",      "a",        "to",     "is",      "with",    "amount",  "date",   "posted", "ledger",
      "invoice", "customer", "supply", "payment", "period",  "opening", "closing", "sum",   "by",
      "\xF1\xF3\xEC\xE0",  // cp1251 words: sum, date, account
      "\xE4\xE0\xF2\xE0", "\xF1\xF7\xE5\xF2"};
  static const char* const names[] = {"IVANOV", "PETROVA", "GEORGIEV", "DIMITROVA", "NIKOLOV", "\xC8\xC2\xC0\xCD"};
  std::mt19937 rng(seed);
  std::string out;
  out.reserve(bytes + 256);
  char buf[128];
  while (out.size() < bytes) {
    const unsigned kind = rng() % 3;
    const unsigned lines = 1 + rng() % 40;
    for (unsigned l = 0; l < lines; ++l) {
      if (kind == 0) {  // prose
        const unsigned n = 4 + rng() % 14;
        for (unsigned w = 0; w < n; ++w) {
          if (w) out += ' ';
          out += words[rng() % std::size(words)];
        }
        out += rng() % 4 ? ".\r\n" : ",\r\n";
      } else if (kind == 1) {  // numbers
        const unsigned n = 1 + rng() % 10;
        for (unsigned w = 0; w < n; ++w) {
          const unsigned bits = rng() % 31;
          const unsigned value = rng() % (1u << bits);
          snprintf(buf, sizeof buf, "%u%s", value, w + 1 < n ? " " : "\r\n");
          out += buf;
        }
      } else {  // table rows
        // One draw per statement: the order of arguments is unspecified.
        const char* name = names[rng() % std::size(names)];
        const unsigned units = rng() % 1000000, cents = rng() % 100;
        const unsigned day = 1 + rng() % 28, month = 1 + rng() % 12, year = 1990 + rng() % 35;
        snprintf(buf, sizeof buf, "%-8u%-12s%12u.%02u %02u.%02u.%04u|\r\n", static_cast<unsigned>(out.size() % 100000),
                 name, units, cents, day, month, year);
        out += buf;
      }
    }
  }
  out.resize(bytes);
  return out;
}

// FNV-1a, 64 bits: enough to pin down a coder's output in a golden value.
inline uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

}  // namespace testsupport
