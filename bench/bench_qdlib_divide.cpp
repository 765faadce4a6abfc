// IDIV and IMOD on 512-bit dividends and 256-bit divisors, next to GMP's mpz_tdiv_qr on
// the same operands: once on binary values, once as the text commands the library
// answers.
#include <benchmark/benchmark.h>
#include <gmp.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qdlib/HugeInt.h"
#include "qdlib/QdLib.h"

namespace {

// Benchmarks over one shared set of operand pairs, held as decimal text. The binary runs parse the
// text before their timed loops, so only the division is measured; the text runs put parsing and
// printing inside the loop. Each loop steps through the pairs and wraps from 63 back to 0, so no
// single operand pair decides the figure.
constexpr int kPairs = 64;

struct Operands {
  std::vector<std::string> dividends, divisors;
  Operands() {
    gmp_randstate_t rng;
    gmp_randinit_mt(rng);
    // The fixed seed gives the same operands on each run, so figures from separate runs compare.
    gmp_randseed_ui(rng, 42);
    mpz_t x;
    mpz_init(x);
    for (int i = 0; i < kPairs; ++i) {
      mpz_urandomb(x, rng, 511);
      // Setting the top bit fixes the size: dividends lie in [2^510, 2^511), always 154 digits,
      // and divisors have exactly 256 bits, so they are never zero.
      mpz_setbit(x, 510);
      dividends.push_back(Text(x));
      mpz_urandomb(x, rng, 256);
      mpz_setbit(x, 255);
      divisors.push_back(Text(x));
    }
    mpz_clear(x);
    gmp_randclear(rng);
  }
  static std::string Text(const mpz_t x) {
    // With a null buffer GMP allocates the string itself through its default malloc, hence free as
    // the deleter.
    std::unique_ptr<char, void (*)(void*)> s(mpz_get_str(nullptr, 10, x), free);
    return s.get();
  }
};

const Operands& Ops() {
  // Built on the first call and shared by later callers.
  static const Operands ops;
  return ops;
}

// Quotient or remainder over the same prepared operands, so the two figures compare.
template <qdlib::Huge (*Op)(const qdlib::Huge&, const qdlib::Huge&)>
void BM_HugeDivide(benchmark::State& state) {
  std::vector<qdlib::Huge> a, b;
  for (int i = 0; i < kPairs; ++i) {
    a.push_back(qdlib::HugeFromDecimal(Ops().dividends[i]));
    b.push_back(qdlib::HugeFromDecimal(Ops().divisors[i]));
  }
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Op(a[i], b[i]));
    i = (i + 1) % kPairs;
  }
}
BENCHMARK(BM_HugeDivide<qdlib::HugeQuotient>)->Name("BM_HugeIdiv");
BENCHMARK(BM_HugeDivide<qdlib::HugeRemainder>)->Name("BM_HugeImod");

void BM_GmpTdivQr(benchmark::State& state) {
  std::vector<mpz_t> a(kPairs), b(kPairs);
  for (int i = 0; i < kPairs; ++i) {
    mpz_init_set_str(a[i], Ops().dividends[i].c_str(), 10);
    mpz_init_set_str(b[i], Ops().divisors[i].c_str(), 10);
  }
  mpz_t q, r;
  // Room reserved up front: the quotient and the remainder each need at most 256 bits.
  mpz_init2(q, 512);
  mpz_init2(r, 512);
  int i = 0;
  for (auto _ : state) {
    mpz_tdiv_qr(q, r, a[i], b[i]);
    benchmark::DoNotOptimize(q->_mp_d[0]);
    i = (i + 1) % kPairs;
  }
  mpz_clears(q, r, nullptr);
  for (int k = 0; k < kPairs; ++k) mpz_clears(a[k], b[k], nullptr);
}
BENCHMARK(BM_GmpTdivQr);

// The whole command: text in, division, text out.
void Command(benchmark::State& state, const char* verb) {
  std::vector<std::vector<unsigned char>> cmds;
  for (int i = 0; i < kPairs; ++i) {
    const std::string c = std::string(verb) + " " + Ops().dividends[i] + " " + Ops().divisors[i];
    std::vector<unsigned char> buf(256);
    // Length byte first, then the text. The longest command is 4 + 1 + 154 + 1 + 78 = 238
    // characters, which fits both the byte and the buffer.
    buf[0] = static_cast<unsigned char>(c.size());
    std::copy(c.begin(), c.end(), buf.begin() + 1);
    cmds.push_back(buf);
  }
  unsigned char result[256];
  int i = 0;
  for (auto _ : state) {
    ExecQdLibCmd(cmds[i].data(), result, 255);
    benchmark::DoNotOptimize(result[1]);
    i = (i + 1) % kPairs;
  }
}
void BM_ExecIdivText(benchmark::State& state) { Command(state, "IDIV"); }
void BM_ExecImodText(benchmark::State& state) { Command(state, "IMOD"); }
BENCHMARK(BM_ExecIdivText);
BENCHMARK(BM_ExecImodText);

void BM_GmpIdivText(benchmark::State& state) {
  mpz_t a, b, q;
  mpz_inits(a, b, q, nullptr);
  char out[256];
  int i = 0;
  for (auto _ : state) {
    mpz_set_str(a, Ops().dividends[i].c_str(), 10);
    mpz_set_str(b, Ops().divisors[i].c_str(), 10);
    mpz_tdiv_q(q, a, b);
    // At most 78 digits and a terminator, well within out.
    mpz_get_str(out, 10, q);
    benchmark::DoNotOptimize(out[0]);
    i = (i + 1) % kPairs;
  }
  mpz_clears(a, b, q, nullptr);
}
BENCHMARK(BM_GmpIdivText);

}  // namespace

BENCHMARK_MAIN();
