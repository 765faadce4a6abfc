// The 512-bit division checked against GMP over random and edge operands, both in the
// arithmetic itself and through the library's export.
#include <gmp.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qdlib/HugeInt.h"
#include "qdlib/QdLib.h"

namespace {

struct Mpz {
  mpz_t v;
  Mpz() { mpz_init(v); }
  explicit Mpz(const std::string& text) { mpz_init_set_str(v, text.c_str(), 10); }
  ~Mpz() { mpz_clear(v); }
  Mpz(const Mpz&) = delete;
  Mpz& operator=(const Mpz&) = delete;
  std::string Text() const {
    std::unique_ptr<char, void (*)(void*)> s(mpz_get_str(nullptr, 10, v), free);
    return s.get();
  }
};

// The value a text stands for in 512-bit two's complement.
void WrapToSigned512(mpz_t x) {
  mpz_fdiv_r_2exp(x, x, 512);
  if (mpz_tstbit(x, 511)) {
    Mpz twoTo512;
    mpz_ui_pow_ui(twoTo512.v, 2, 512);
    mpz_sub(x, x, twoTo512.v);
  }
}

struct Expected {
  std::string quotient, remainder;
  std::string trueQuotient;  // before the wrap
};

Expected Reference(const std::string& a, const std::string& b) {
  Mpz A(a), B(b);
  WrapToSigned512(A.v);
  WrapToSigned512(B.v);
  if (mpz_sgn(B.v) == 0) return {"error division by 0", "error division by 0", "error division by 0"};
  Mpz q, r, absA, absB;
  mpz_tdiv_q(q.v, A.v, B.v);
  const std::string trueQuotient = q.Text();
  WrapToSigned512(q.v);  // only -2^511 / -1 leaves the range, and wraps like the register
  mpz_abs(absA.v, A.v);
  mpz_abs(absB.v, B.v);
  mpz_tdiv_r(r.v, absA.v, absB.v);
  return {q.Text(), r.Text(), trueQuotient};
}

std::vector<std::string> Operands() {
  std::vector<std::string> out = {"0", "-0", "1", "-1", "2", "-2", "3", "-7", "000017", "-000017"};
  auto power = [](unsigned bits, long add, bool negative) {
    Mpz x;
    mpz_ui_pow_ui(x.v, 2, bits);
    if (add >= 0) mpz_add_ui(x.v, x.v, static_cast<unsigned long>(add));
    else mpz_sub_ui(x.v, x.v, static_cast<unsigned long>(-add));
    if (negative) mpz_neg(x.v, x.v);
    return x.Text();
  };
  for (unsigned bits : {63u, 64u, 65u, 127u, 128u, 192u, 255u, 256u, 257u, 320u, 448u, 510u, 511u, 512u, 513u, 600u})
    for (long add : {-1L, 0L, 1L})
      for (bool negative : {false, true}) out.push_back(power(bits, add, negative));
  out.push_back("1" + std::string(154, '0'));
  out.push_back("-" + std::string(155, '9'));
  out.push_back("1" + std::string(200, '0'));
  return out;
}

std::vector<std::string> RandomOperands(int count) {
  gmp_randstate_t rng;
  gmp_randinit_mt(rng);
  gmp_randseed_ui(rng, 20240607);
  std::vector<std::string> out;
  Mpz x;
  for (int i = 0; i < count; ++i) {
    const unsigned long bits = gmp_urandomm_ui(rng, 620) + 1;
    // Long runs of 0 and 1 bits find the rare corrections of the quotient estimate.
    if (i % 2) mpz_rrandomb(x.v, rng, bits);
    else mpz_urandomb(x.v, rng, bits);
    if (gmp_urandomm_ui(rng, 2)) mpz_neg(x.v, x.v);
    out.push_back(x.Text());
  }
  gmp_randclear(rng);
  return out;
}

std::string ViaArithmetic(const std::string& a, const std::string& b, bool remainder) {
  qdlib::Huge x = qdlib::HugeFromDecimal(a), q;
  if (!qdlib::HugeDivide(x, qdlib::HugeFromDecimal(b), q)) return "error division by 0";
  return qdlib::HugeToDecimal(remainder ? x : q);
}

std::string ViaExport(const std::string& command) {
  unsigned char cmd[256], result[256];
  cmd[0] = static_cast<unsigned char>(command.size());
  std::copy(command.begin(), command.end(), cmd + 1);
  ExecQdLibCmd(cmd, result, 255);
  return std::string(reinterpret_cast<const char*>(result) + 1, result[0]);
}

TEST(HugeGmp, EdgeOperandsAgreeWithGmp) {
  const auto ops = Operands();
  for (const auto& a : ops)
    for (const auto& b : ops) {
      const Expected e = Reference(a, b);
      ASSERT_EQ(ViaArithmetic(a, b, false), e.quotient) << a << " / " << b;
      ASSERT_EQ(ViaArithmetic(a, b, true), e.remainder) << a << " % " << b;
    }
}

TEST(HugeGmp, RandomOperandsAgreeWithGmp) {
  const auto ops = RandomOperands(20000);
  for (size_t i = 0; i + 1 < ops.size(); ++i) {
    // Dividends of every size against divisors of every size, and big by small.
    const std::string& a = ops[i];
    const std::string& b = ops[(i * 7 + 3) % ops.size()];
    const Expected e = Reference(a, b);
    ASSERT_EQ(ViaArithmetic(a, b, false), e.quotient) << a << " / " << b;
    ASSERT_EQ(ViaArithmetic(a, b, true), e.remainder) << a << " % " << b;
    const Expected e2 = Reference(a, ops[i + 1].substr(0, 30));
    ASSERT_EQ(ViaArithmetic(a, ops[i + 1].substr(0, 30), false), e2.quotient);
  }
}

// Dividends made as divisor x (all ones) + remainder: the partial remainders then meet
// the divisor's top limbs exactly, where a quotient digit is B - 1 or needs its fix-up.
TEST(HugeGmp, AllOnesQuotientsAgreeWithGmp) {
  int checked = 0;
  for (unsigned dbits : {128u, 129u, 192u, 255u, 256u, 300u})
    for (unsigned qbits : {64u, 128u, 192u, 255u, 256u, 320u})
      for (int low : {0, 1, 2}) {
        if (dbits + qbits > 511) continue;
        Mpz d, q, a, r;
        mpz_ui_pow_ui(d.v, 2, dbits);
        mpz_sub_ui(d.v, d.v, 1 + static_cast<unsigned long>(low));  // 2^k - 1 - low
        if (low == 2) mpz_setbit(d.v, dbits);                       // and 2^(k+1) + ...
        mpz_ui_pow_ui(q.v, 2, qbits);
        mpz_sub_ui(q.v, q.v, 1);
        mpz_mul(a.v, d.v, q.v);
        for (int rem : {0, 1, 2}) {
          if (rem == 1) mpz_sub_ui(r.v, d.v, 1);
          else mpz_set_ui(r.v, static_cast<unsigned long>(rem));
          Mpz total;
          mpz_add(total.v, a.v, r.v);
          const std::string at = total.Text(), bt = d.Text();
          const Expected e = Reference(at, bt);
          ASSERT_EQ(ViaArithmetic(at, bt, false), e.quotient) << at << " / " << bt;
          ASSERT_EQ(ViaArithmetic(at, bt, true), e.remainder) << at << " % " << bt;
          ++checked;
        }
      }
  EXPECT_GT(checked, 50);
}

// Whether the register holds `text`: -2^511 <= x <= 2^511 - 1.
bool Holds(const std::string& text) {
  Mpz x(text), limit;
  mpz_ui_pow_ui(limit.v, 2, 511);
  if (mpz_cmp(x.v, limit.v) >= 0) return false;
  mpz_neg(limit.v, limit.v);
  return mpz_cmp(x.v, limit.v) >= 0;
}

std::string BeyondRange(const std::string& shown) {
  return "error beyond 512 bits: " + (shown.size() > 40 ? shown.substr(0, 40) + "..." : shown);
}

// The commands divide what the register holds exactly as GMP does, and refuse the rest
// (2^511 and beyond, below -2^511, and the quotient 2^511 of -2^511 / -1) rather than
// divide what is left of it or answer a wrapped quotient.
TEST(HugeGmp, ExportAnswersAgreeWithGmpOrRefuseWhatTheRegisterCannotHold) {
  auto ops = Operands();
  const auto random = RandomOperands(1500);
  ops.insert(ops.end(), random.begin(), random.end());
  int checked = 0, refused = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    const std::string& a = ops[i];
    const std::string& b = ops[(i * 13 + 5) % ops.size()];
    const std::string args = a + " " + b;
    if (args.size() + 5 > 255) continue;  // a command holds at most 255 characters
    if (!Holds(a) || !Holds(b)) {
      const std::string expected = BeyondRange(!Holds(a) ? a : b);
      ASSERT_EQ(ViaExport("IDIV " + args), expected) << args;
      ASSERT_EQ(ViaExport("IMOD " + args), expected) << args;
      ++refused;
      continue;
    }
    const Expected e = Reference(a, b);
    const bool held = e.trueQuotient == "error division by 0" || Holds(e.trueQuotient);
    ASSERT_EQ(ViaExport("IDIV " + args), held ? e.quotient : BeyondRange(e.trueQuotient)) << args;
    ASSERT_EQ(ViaExport("IMOD " + args), e.remainder) << args;
    ++checked;
  }
  EXPECT_GT(checked, 500);
  EXPECT_GT(refused, 100);
  // The edges of the range, each side.
  Mpz top;
  mpz_ui_pow_ui(top.v, 2, 511);
  mpz_sub_ui(top.v, top.v, 1);
  const std::string max = top.Text(), min = "-" + max;
  EXPECT_EQ(ViaExport("IDIV " + max + " 3"), Reference(max, "3").quotient);
  EXPECT_EQ(ViaExport("IMOD " + min + " 7"), Reference(min, "7").remainder);
  EXPECT_EQ(ViaExport("IDIV " + min + " -1"), max);
  mpz_add_ui(top.v, top.v, 1);
  const std::string twoTo511 = top.Text(), lowest = "-" + twoTo511;
  EXPECT_EQ(ViaExport("IDIV " + lowest + " 1"), lowest);
  EXPECT_EQ(ViaExport("IDIV 3 " + lowest), "0");
  EXPECT_EQ(ViaExport("IMOD " + lowest + " 7"), Reference(lowest, "7").remainder);
  EXPECT_EQ(ViaExport("IDIV " + lowest + " -1"), BeyondRange(twoTo511));
  EXPECT_EQ(ViaExport("IDIV 3 " + twoTo511), BeyondRange(twoTo511));
  mpz_add_ui(top.v, top.v, 1);
  EXPECT_EQ(ViaExport("IDIV 3 -" + top.Text()), BeyondRange("-" + top.Text()));
}

}  // namespace
