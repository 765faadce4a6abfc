#include "qdlib/HugeInt.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qdlib {

namespace {

constexpr int kLimbs = 8;
using u128 = unsigned __int128;

int SignificantLimbs(const uint64_t* x, int n) {
  while (n > 0 && x[n - 1] == 0) --n;
  return n;
}

// Unsigned compare of two 8-limb magnitudes.
int CompareU(const uint64_t* a, const uint64_t* b) {
  for (int i = kLimbs - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

// floor((2^19 - 3 * 2^8) / i) for i = 256..511: the first 11 bits of a reciprocal.
constexpr auto kReciprocalTable = [] {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = static_cast<uint16_t>((0x7FD00u) / (256 + i));
  return t;
}();

// The reciprocal of a normalised limb d (top bit set): floor((2^128 - 1) / d) - 2^64,
// from a table and three Newton steps with no hardware divide; every quotient digit
// after it costs multiplications only (Moller and Granlund, "Improved division by
// invariant integers").
constexpr uint64_t Reciprocal(uint64_t d) {
  const uint64_t d0 = d & 1, d9 = d >> 55, d40 = (d >> 24) + 1, d63 = (d >> 1) + d0;
  const uint64_t v0 = kReciprocalTable[d9 - 256];
  const uint64_t v1 = (v0 << 11) - ((v0 * v0 * d40) >> 40) - 1;
  const uint64_t v2 = (v1 << 13) + static_cast<uint64_t>((static_cast<u128>(v1) * ((1ULL << 60) - v1 * d40)) >> 47);
  const uint64_t e = ((v2 >> 1) & (0 - d0)) - v2 * d63;
  const uint64_t v3 = (v2 << 31) + static_cast<uint64_t>((static_cast<u128>(v2) * e) >> 65);
  const u128 t = static_cast<u128>(v3) * d + d;
  return v3 - (static_cast<uint64_t>(t >> 64) + d);
}

// (u1:u0) / d with u1 < d, d normalised and v its reciprocal.
inline uint64_t Div2By1(uint64_t u1, uint64_t u0, uint64_t d, uint64_t v, uint64_t& rem) {
  u128 q = static_cast<u128>(v) * u1 + ((static_cast<u128>(u1) << 64) | u0);
  uint64_t q1 = static_cast<uint64_t>(q >> 64) + 1;
  const uint64_t q0 = static_cast<uint64_t>(q);
  uint64_t r = u0 - q1 * d;
  if (r > q0) {
    --q1;
    r += d;
  }
  if (r >= d) {
    ++q1;
    r -= d;
  }
  rem = r;
  return q1;
}

// The reciprocal of a normalised two-limb divisor d1:d0, for Div3By2.
uint64_t Reciprocal2(uint64_t d1, uint64_t d0) {
  uint64_t v = Reciprocal(d1);
  uint64_t p = d1 * v + d0;
  if (p < d0) {
    --v;
    if (p >= d1) {
      --v;
      p -= d1;
    }
    p -= d1;
  }
  const u128 t = static_cast<u128>(v) * d0;
  const uint64_t t1 = static_cast<uint64_t>(t >> 64), t0 = static_cast<uint64_t>(t);
  p += t1;
  if (p < t1) {
    --v;
    if (p >= d1 && (p > d1 || t0 >= d0)) --v;
  }
  return v;
}

// (n2:n1:n0) / (d1:d0) with n2:n1 < d1:d0; the quotient digit is exact and r1:r0 the
// remainder.
inline uint64_t Div3By2(uint64_t n2, uint64_t n1, uint64_t n0, uint64_t d1, uint64_t d0, uint64_t v, uint64_t& r1,
                        uint64_t& r0) {
  const u128 d = (static_cast<u128>(d1) << 64) | d0;
  u128 q = static_cast<u128>(v) * n2 + ((static_cast<u128>(n2) << 64) | n1);
  uint64_t q1 = static_cast<uint64_t>(q >> 64);
  const uint64_t q0 = static_cast<uint64_t>(q);
  r1 = n1 - d1 * q1;
  u128 r = ((static_cast<u128>(r1) << 64) | n0) - d - static_cast<u128>(d0) * q1;
  ++q1;
  if (static_cast<uint64_t>(r >> 64) >= q0) {
    --q1;
    r += d;
  }
  if (r >= d) {
    ++q1;
    r -= d;
  }
  r1 = static_cast<uint64_t>(r >> 64);
  r0 = static_cast<uint64_t>(r);
  return q1;
}

// A one-limb divisor ready for Div2By1: its shift, the shifted limb and its reciprocal.
struct LimbDivisor {
  int shift;
  uint64_t d, v;
};

constexpr LimbDivisor PrepareLimb(uint64_t d) {
  const int s = __builtin_clzll(d);
  return {s, d << s, Reciprocal(d << s)};
}

// Short division of an n-limb magnitude in place; returns the remainder.
uint64_t DivSmallInPlace(uint64_t* x, int n, const LimbDivisor& p) {
  const int s = p.shift;
  uint64_t r = 0;
  for (int i = n - 1; i >= 0; --i) {
    // The digit shifted by s: bits of the limb below move up into it.
    const uint64_t hi = s ? (r << s) | (x[i] >> (64 - s)) : r;
    uint64_t rn;
    x[i] = Div2By1(hi, x[i] << s, p.d, p.v, rn);
    r = rn >> s;
  }
  return r;
}

uint64_t DivSmallInPlace(uint64_t* x, int n, uint64_t d) { return DivSmallInPlace(x, n, PrepareLimb(d)); }

// The quotient digits of un[0..m] by the normalised n-limb vn, one per position; un
// keeps the remainder. With n fixed the limb loops unroll and stay in registers.
template <int n>
void DivLoop(uint64_t* un, int m, const uint64_t* vn, uint64_t* q) {
  const uint64_t d1 = vn[n - 1], d0 = vn[n - 2];
  const uint64_t dinv = Reciprocal2(d1, d0);
  for (int j = m - n; j >= 0; --j) {
    uint64_t* w = un + j;  // the partial remainder w[0..n]; w[n-1..n] < d1:d0 or equal
    uint64_t qhat;
    if (w[n] == d1 && w[n - 1] == d0) [[unlikely]] {
      // The digit is B - 1: subtract (B - 1) times the divisor outright.
      qhat = ~0ULL;
      uint64_t mulCarry = 0, borrow = 0;
      for (int i = 0; i <= n; ++i) {
        const u128 p = i < n ? static_cast<u128>(qhat) * vn[i] + mulCarry : mulCarry;
        mulCarry = static_cast<uint64_t>(p >> 64);
        const uint64_t lo = static_cast<uint64_t>(p), x = w[i];
        const uint64_t d = x - lo, b1 = x < lo, e = d - borrow, b2 = d < borrow;
        w[i] = e;
        borrow = b1 + b2;
      }
      if (borrow) {
        --qhat;
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
          const u128 t = static_cast<u128>(w[i]) + vn[i] + carry;
          w[i] = static_cast<uint64_t>(t);
          carry = static_cast<uint64_t>(t >> 64);
        }
        w[n] += carry;
      }
    } else {
      uint64_t r1, r0;
      qhat = Div3By2(w[n], w[n - 1], w[n - 2], d1, d0, dinv, r1, r0);
      // The top two limbs are done; take qhat times the lower divisor limbs from the rest.
      uint64_t mulCarry = 0, borrow = 0;
      for (int i = 0; i < n - 2; ++i) {
        const u128 p = static_cast<u128>(qhat) * vn[i] + mulCarry;
        mulCarry = static_cast<uint64_t>(p >> 64);
        const uint64_t lo = static_cast<uint64_t>(p), x = w[i];
        const uint64_t d = x - lo, b1 = x < lo, e = d - borrow, b2 = d < borrow;
        w[i] = e;
        borrow = b1 + b2;
      }
      const uint64_t cy = mulCarry + borrow;  // at most B - 1
      const uint64_t b0 = r0 < cy;
      r0 -= cy;
      const uint64_t b1 = r1 < b0;
      r1 -= b0;
      w[n - 2] = r0;
      w[n - 1] = r1;
      w[n] = 0;
      if (b1) [[unlikely]] {
        // Rarely one too large: add the divisor back.
        --qhat;
        uint64_t carry = 0;
        for (int i = 0; i < n; ++i) {
          const u128 t = static_cast<u128>(w[i]) + vn[i] + carry;
          w[i] = static_cast<uint64_t>(t);
          carry = static_cast<uint64_t>(t >> 64);
        }
      }
    }
    q[j] = qhat;
  }
}

// Long division of unsigned 8-limb magnitudes (Knuth's algorithm D on 64-bit digits,
// each quotient digit from the top three limbs by the divisor's top two). v is not zero.
void DivModU(const uint64_t* u, const uint64_t* v, uint64_t* q, uint64_t* r) {
  std::memset(q, 0, kLimbs * sizeof(uint64_t));
  const int n = SignificantLimbs(v, kLimbs);
  const int m = SignificantLimbs(u, kLimbs);
  if (m < n || CompareU(u, v) < 0) {
    if (r != u) std::memcpy(r, u, kLimbs * sizeof(uint64_t));
    return;
  }
  if (n == 1) {
    uint64_t t[kLimbs];
    std::memcpy(t, u, sizeof t);
    const uint64_t rem = DivSmallInPlace(t, m, v[0]);
    std::memcpy(q, t, sizeof t);
    std::memset(r, 0, kLimbs * sizeof(uint64_t));
    r[0] = rem;
    return;
  }
  // Normalise so that the divisor's top digit has its high bit set.
  const int s = __builtin_clzll(v[n - 1]);
  uint64_t vn[kLimbs];
  uint64_t un[kLimbs + 1];
  for (int i = n - 1; i > 0; --i) vn[i] = s ? (v[i] << s) | (v[i - 1] >> (64 - s)) : v[i];
  vn[0] = v[0] << s;
  un[m] = s ? u[m - 1] >> (64 - s) : 0;
  for (int i = m - 1; i > 0; --i) un[i] = s ? (u[i] << s) | (u[i - 1] >> (64 - s)) : u[i];
  un[0] = u[0] << s;

  int top = m;  // un[0..top] holds the shifted dividend
  if (un[m] == 0) {
    // The top digit is 0 or 1 then: a compare and a subtraction instead of a division.
    uint64_t* w = un + m - n;
    int c = 0;
    for (int i = n - 1; i >= 0 && c == 0; --i)
      if (w[i] != vn[i]) c = w[i] < vn[i] ? -1 : 1;
    if (c >= 0) {
      uint64_t borrow = 0;
      for (int i = 0; i < n; ++i) {
        const uint64_t x = w[i], d = x - vn[i], b1 = x < vn[i];
        w[i] = d - borrow;
        borrow = b1 | (d < borrow);
      }
      q[m - n] = 1;
    }
    top = m - 1;
  }
  switch (n) {
    case 2: DivLoop<2>(un, top, vn, q); break;
    case 3: DivLoop<3>(un, top, vn, q); break;
    case 4: DivLoop<4>(un, top, vn, q); break;
    case 5: DivLoop<5>(un, top, vn, q); break;
    case 6: DivLoop<6>(un, top, vn, q); break;
    case 7: DivLoop<7>(un, top, vn, q); break;
    default: DivLoop<8>(un, top, vn, q); break;
  }
  std::memset(r, 0, kLimbs * sizeof(uint64_t));
  for (int i = 0; i < n; ++i) r[i] = s ? (un[i] >> s) | (un[i + 1] << (64 - s)) : un[i];
}

Huge Abs(const Huge& n) {
  Huge a = n;
  if (HugeIsNegative(a)) HugeNegate(a);
  return a;
}

// Reading exactly as the byte-wise decimal conversion does, for texts that are not plain
// decimal numbers: every character counts as its code minus 48.
Huge FromDecimalBytewise(std::string text) {
  Huge n;
  for (int k = 0; k < 64 && !text.empty(); ++k) {
    int r = 0;
    std::string quotient;
    quotient.reserve(text.size());
    for (unsigned char c : text) {
      r = r * 10 + (static_cast<int>(c) - 48);
      quotient.push_back(static_cast<char>(r / 256 + 48));
      r %= 256;
    }
    size_t lead = 0;
    while (lead < quotient.size() && quotient[lead] == '0') ++lead;
    text = quotient.substr(lead);
    n.limb[k / 8] |= static_cast<uint64_t>(static_cast<uint8_t>(r)) << (8 * (k % 8));
  }
  return n;
}

// Eight decimal digits at once: the bytes less '0' are joined pairwise, then the pairs
// of pairs, then the halves, by multiplications inside one 64-bit word.
inline uint64_t EightDigits(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);  // the first digit in the low byte
  v -= 0x3030303030303030ULL;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFULL;
}

// The value of `count` (at most 19) decimal digits.
inline uint64_t DecimalChunk(const char* p, size_t count) {
  uint64_t v = 0;
  while (count >= 8) {
    v = v * 100000000ULL + EightDigits(p);
    p += 8;
    count -= 8;
  }
  for (; count > 0; --count) v = v * 10 + static_cast<uint64_t>(*p++ - '0');
  return v;
}

// True when every character is a decimal digit, eight at a time: a byte below '0' sets
// its high bit when '0' is taken away, one above '9' when 0x46 is added.
bool AllDigits(std::string_view t) {
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t v;
    std::memcpy(&v, t.data() + i, 8);
    if (((v - 0x3030303030303030ULL) | (v + 0x4646464646464646ULL)) & 0x8080808080808080ULL) return false;
  }
  for (; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

constexpr auto kDigitPairs = [] {
  std::array<char, 200> t{};
  for (int i = 0; i < 100; ++i) t[2 * i] = static_cast<char>('0' + i / 10), t[2 * i + 1] = static_cast<char>('0' + i % 10);
  return t;
}();

}  // namespace

bool HugeIsNegative(const Huge& n) { return (n.limb[kLimbs - 1] >> 63) != 0; }

bool HugeIsZero(const Huge& n) {
  uint64_t any = 0;
  for (uint64_t l : n.limb) any |= l;
  return any == 0;
}

int HugeTopByte(const Huge& n) {
  for (int i = 63; i >= 1; --i)
    if ((n.limb[i / 8] >> (8 * (i % 8))) & 0xFF) return i;
  return 0;
}

void HugeShiftBytes(Huge& n, int k) {
  if (k <= 0) return;
  if (k >= 64) {
    n = Huge{};
    return;
  }
  const int limbs = k / 8;
  const int bits = (k % 8) * 8;
  Huge out;
  for (int i = kLimbs - 1; i >= limbs; --i) {
    uint64_t v = n.limb[i - limbs] << bits;
    if (bits && i - limbs - 1 >= 0) v |= n.limb[i - limbs - 1] >> (64 - bits);
    out.limb[i] = v;
  }
  n = out;
}

void HugeIncrement(Huge& n) {
  for (uint64_t& l : n.limb)
    if (++l != 0) break;
}

void HugeNegate(Huge& n) {
  for (uint64_t& l : n.limb) l = ~l;
  HugeIncrement(n);
}

int HugeCompare(const Huge& a, const Huge& b) {
  const bool na = HugeIsNegative(a), nb = HugeIsNegative(b);
  if (na != nb) return na ? -1 : 1;
  // Same sign: two's complement orders like the unsigned bit patterns.
  return CompareU(a.limb, b.limb);
}

Huge HugeAdd(const Huge& a, const Huge& b) {
  Huge s;
  uint64_t carry = 0;
  for (int i = 0; i < kLimbs; ++i) {
    const u128 t = static_cast<u128>(a.limb[i]) + b.limb[i] + carry;
    s.limb[i] = static_cast<uint64_t>(t);
    carry = static_cast<uint64_t>(t >> 64);
  }
  return s;
}

bool HugeDivide(Huge& a, const Huge& b, Huge& quotient) {
  if (HugeIsZero(b)) return false;
  const bool na = HugeIsNegative(a), nb = HugeIsNegative(b);
  // Magnitudes are copied only when a sign has to go; the division reads its operands
  // whole before it writes the remainder over a.
  Huge ma, mb;
  const uint64_t* ua = a.limb;
  const uint64_t* ub = b.limb;
  if (na) ma = Abs(a), ua = ma.limb;
  if (nb) mb = Abs(b), ub = mb.limb;
  // The quotient is written in place unless it shares storage with an operand.
  Huge spare;
  Huge& q = (&quotient == &a || &quotient == &b) ? spare : quotient;
  DivModU(ua, ub, q.limb, a.limb);
  if (na != nb) HugeNegate(q);
  if (&q != &quotient) quotient = q;
  return true;
}

int HugeDivMod100(Huge& n) {
  return static_cast<int>(DivSmallInPlace(n.limb, kLimbs, 100));
}

std::string HugeToDecimal(const Huge& n) {
  const bool negative = HugeIsNegative(n);
  Huge m = Abs(n);  // -2^511 stays as its unsigned magnitude 2^511
  static constexpr LimbDivisor kChunk = PrepareLimb(10000000000000000000ULL);  // 10^19
  char buf[200];
  int pos = sizeof buf;
  int limbs = SignificantLimbs(m.limb, kLimbs);
  while (limbs > 0) {
    uint64_t r = DivSmallInPlace(m.limb, limbs, kChunk);
    limbs = SignificantLimbs(m.limb, limbs);
    if (limbs > 0) {
      // An inner chunk has all its 19 digits, leading zeros included.
      for (int i = 0; i < 9; ++i) {
        pos -= 2;
        std::memcpy(buf + pos, kDigitPairs.data() + 2 * (r % 100), 2);
        r /= 100;
      }
      buf[--pos] = static_cast<char>('0' + r);
    } else {
      for (; r >= 100; r /= 100) {
        pos -= 2;
        std::memcpy(buf + pos, kDigitPairs.data() + 2 * (r % 100), 2);
      }
      if (r >= 10) {
        pos -= 2;
        std::memcpy(buf + pos, kDigitPairs.data() + 2 * r, 2);
      } else if (r > 0) {
        buf[--pos] = static_cast<char>('0' + r);
      }
    }
  }
  if (pos == static_cast<int>(sizeof buf)) buf[--pos] = '0';
  if (negative) buf[--pos] = '-';
  return std::string(buf + pos, sizeof buf - pos);
}

Huge HugeFromDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const bool digits = AllDigits(text);
  Huge n;
  if (!digits) {
    n = FromDecimalBytewise(std::string(text));
  } else {
    static constexpr uint64_t kPow10[20] = {
        1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL, 10000000ULL, 100000000ULL, 1000000000ULL,
        10000000000ULL, 100000000000ULL, 1000000000000ULL, 10000000000000ULL, 100000000000000ULL,
        1000000000000000ULL, 10000000000000000ULL, 100000000000000000ULL, 1000000000000000000ULL,
        10000000000000000000ULL};
    int used = 0;  // limbs of n that are not zero yet
    size_t i = 0;
    while (i < text.size()) {
      // The first chunk takes what is left over, so that all others hold 19 digits.
      const size_t take = i == 0 && text.size() % 19 != 0 ? text.size() % 19 : 19;
      const uint64_t chunk = DecimalChunk(text.data() + i, take);
      i += take;
      // n = n * 10^take + chunk, modulo 2^512
      uint64_t carry = chunk;
      for (int k = 0; k < used; ++k) {
        const u128 t = static_cast<u128>(n.limb[k]) * kPow10[take] + carry;
        n.limb[k] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
      }
      if (carry != 0 && used < kLimbs) n.limb[used++] = carry;
    }
  }
  if (negative) HugeNegate(n);
  return n;
}

HugeReading ReadHugeDecimal(std::string_view text, Huge& n) {
  std::string_view digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  if (!AllDigits(digits) || (digits.empty() && !text.empty())) return HugeReading::kNotInteger;
  while (digits.size() > 1 && digits[0] == '0') digits.remove_prefix(1);
  // 10^154 is below 2^512, so 154 digits read without wrapping; the sign bit then says
  // whether the value passed 2^511 - 1. (2^511 itself has 154 digits.)
  if (digits.size() > 154) return HugeReading::kBeyondRange;
  n = HugeFromDecimal(digits);
  if (negative) HugeNegate(n);
  // Past 2^511 - 1 the sign bit is set; -2^511 alone keeps it when negated back.
  if (HugeIsNegative(n) != negative && !HugeIsZero(n)) return HugeReading::kBeyondRange;
  return HugeReading::kNumber;
}

Huge HugeQuotient(const Huge& a, const Huge& b) {
  Huge r = a, q;
  HugeDivide(r, b, q);
  return q;
}

Huge HugeRemainder(const Huge& a, const Huge& b) {
  Huge r = a, q;
  HugeDivide(r, b, q);
  return r;
}

}  // namespace qdlib
