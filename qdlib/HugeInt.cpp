#include "qdlib/HugeInt.h"

#include <algorithm>
#include <cstring>

namespace qdlib {

namespace {

constexpr int kLimbs = 8;
using u128 = unsigned __int128;

// (hi:lo) / d with hi < d.
inline uint64_t Div128(uint64_t hi, uint64_t lo, uint64_t d, uint64_t& rem) {
#if defined(__x86_64__)
  uint64_t q, r;
  __asm__("divq %4" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), "rm"(d) : "cc");
  rem = r;
  return q;
#else
  const u128 n = (static_cast<u128>(hi) << 64) | lo;
  rem = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#endif
}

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

// Short division of an n-limb magnitude in place; returns the remainder.
uint64_t DivSmallInPlace(uint64_t* x, int n, uint64_t d) {
  uint64_t r = 0;
  for (int i = n - 1; i >= 0; --i) x[i] = Div128(r, x[i], d, r);
  return r;
}

// Long division of unsigned 8-limb magnitudes (Knuth's algorithm D on 64-bit digits).
// v is not zero.
void DivModU(const uint64_t* u, const uint64_t* v, uint64_t* q, uint64_t* r) {
  std::memset(q, 0, kLimbs * sizeof(uint64_t));
  const int n = SignificantLimbs(v, kLimbs);
  const int m = SignificantLimbs(u, kLimbs);
  if (m < n || CompareU(u, v) < 0) {
    std::memcpy(r, u, kLimbs * sizeof(uint64_t));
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
  // Normalise so that the divisor's top digit has its high bit set; the quotient
  // digit estimates are then off by at most two.
  const int s = __builtin_clzll(v[n - 1]);
  uint64_t vn[kLimbs];
  uint64_t un[kLimbs + 1];
  for (int i = n - 1; i > 0; --i) vn[i] = s ? (v[i] << s) | (v[i - 1] >> (64 - s)) : v[i];
  vn[0] = v[0] << s;
  un[m] = s ? u[m - 1] >> (64 - s) : 0;
  for (int i = m - 1; i > 0; --i) un[i] = s ? (u[i] << s) | (u[i - 1] >> (64 - s)) : u[i];
  un[0] = u[0] << s;

  const uint64_t vTop = vn[n - 1];
  const uint64_t vNext = vn[n - 2];
  for (int j = m - n; j >= 0; --j) {
    uint64_t qhat, rhat;
    bool rhatOverflow = false;
    if (un[j + n] >= vTop) {
      qhat = ~0ULL;
      const u128 t = static_cast<u128>(un[j + n - 1]) + vTop;
      rhat = static_cast<uint64_t>(t);
      rhatOverflow = (t >> 64) != 0;
    } else {
      qhat = Div128(un[j + n], un[j + n - 1], vTop, rhat);
    }
    while (!rhatOverflow &&
           static_cast<u128>(qhat) * vNext > ((static_cast<u128>(rhat) << 64) | un[j + n - 2])) {
      --qhat;
      const u128 t = static_cast<u128>(rhat) + vTop;
      rhat = static_cast<uint64_t>(t);
      rhatOverflow = (t >> 64) != 0;
    }
    // un[j..j+n] -= qhat * vn
    uint64_t mulCarry = 0, borrow = 0;
    for (int i = 0; i < n; ++i) {
      const u128 p = static_cast<u128>(qhat) * vn[i] + mulCarry;
      mulCarry = static_cast<uint64_t>(p >> 64);
      const uint64_t lo = static_cast<uint64_t>(p);
      const uint64_t x = un[i + j];
      const uint64_t d1 = x - lo;
      const uint64_t b1 = x < lo;
      const uint64_t d2 = d1 - borrow;
      const uint64_t b2 = d1 < borrow;
      un[i + j] = d2;
      borrow = b1 + b2;
    }
    const uint64_t top = un[j + n];
    const uint64_t sub = mulCarry + borrow;  // cannot overflow: mulCarry < 2^64 - 1
    un[j + n] = top - sub;
    if (top < sub) {
      // Estimate was one too large: add the divisor back.
      --qhat;
      uint64_t carry = 0;
      for (int i = 0; i < n; ++i) {
        const u128 t = static_cast<u128>(un[i + j]) + vn[i] + carry;
        un[i + j] = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
      }
      un[j + n] += carry;
    }
    q[j] = qhat;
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
  const bool negative = HugeIsNegative(a) != HugeIsNegative(b);
  const Huge ua = Abs(a), ub = Abs(b);
  Huge q, r;
  DivModU(ua.limb, ub.limb, q.limb, r.limb);
  if (negative) HugeNegate(q);
  quotient = q;
  a = r;
  return true;
}

int HugeDivMod100(Huge& n) {
  return static_cast<int>(DivSmallInPlace(n.limb, kLimbs, 100));
}

std::string HugeToDecimal(const Huge& n) {
  const bool negative = HugeIsNegative(n);
  Huge m = Abs(n);  // -2^511 stays as its unsigned magnitude 2^511
  constexpr uint64_t kChunk = 10000000000000000000ULL;  // 10^19
  char buf[200];
  int pos = sizeof buf;
  int limbs = SignificantLimbs(m.limb, kLimbs);
  while (limbs > 0) {
    uint64_t r = DivSmallInPlace(m.limb, limbs, kChunk);
    limbs = SignificantLimbs(m.limb, limbs);
    for (int i = 0; i < 19 && (limbs > 0 || r != 0); ++i) {
      buf[--pos] = static_cast<char>('0' + r % 10);
      r /= 10;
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
  const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  Huge n;
  if (!digits) {
    n = FromDecimalBytewise(std::string(text));
  } else {
    static constexpr uint64_t kPow10[20] = {1ULL,
                                            10ULL,
                                            100ULL,
                                            1000ULL,
                                            10000ULL,
                                            100000ULL,
                                            1000000ULL,
                                            10000000ULL,
                                            100000000ULL,
                                            1000000000ULL,
                                            10000000000ULL,
                                            100000000000ULL,
                                            1000000000000ULL,
                                            10000000000000ULL,
                                            100000000000000ULL,
                                            1000000000000000ULL,
                                            10000000000000000ULL,
                                            100000000000000000ULL,
                                            1000000000000000000ULL,
                                            10000000000000000000ULL};
    size_t i = 0;
    while (i < text.size()) {
      const size_t take = std::min<size_t>(19, text.size() - i);
      uint64_t chunk = 0;
      for (size_t k = 0; k < take; ++k) chunk = chunk * 10 + static_cast<uint64_t>(text[i + k] - '0');
      i += take;
      // n = n * 10^take + chunk, modulo 2^512
      uint64_t carry = chunk;
      for (uint64_t& l : n.limb) {
        const u128 t = static_cast<u128>(l) * kPow10[take] + carry;
        l = static_cast<uint64_t>(t);
        carry = static_cast<uint64_t>(t >> 64);
      }
    }
  }
  if (negative) HugeNegate(n);
  return n;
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
