#pragma once
// Numbers written in decimals, as both programs put them into cells: rounded on their
// written digits, and fitted to a cell's width without ever becoming another number.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <string>
#include <string_view>

namespace platform {

// A number written in decimals ("-44834837.15") rounded on its written digits to exactly
// `decimals` places, a half away from zero as money is counted: 44834837.15 to one place
// is 44834837.2, although its double lies just below the half. No "-0". Empty when `text`
// is no plain decimal number.
std::string RoundDecimalText(std::string_view text, int decimals);

// `x` in fixed notation with `decimals` places, right-aligned in `width`: the decimal
// value it stands for (the 15 significant digits a double holds) rounded as
// RoundDecimalText rounds, so 4.045 is 4.05 and -0.125 is -0.13, although their doubles
// lie just below the half. Every number either program writes with a count of decimals
// goes through here, so a value reads the same in both.
std::string FixedDecimalText(double x, int width, int decimals);

// The text of a number (as a program writes it, perhaps right-aligned with blanks) as it
// fits `width` characters: the leading blanks give way first, then decimals, rounded as
// RoundDecimalText rounds. Empty when its whole part does not fit.
std::string FitNumberText(std::string_view text, size_t width);

// a + b, a - b and a * b on numbers as they were written: when both operands are the
// doubles of decimals of a few places (as typed, or read from cells), the result is the
// double of the exact decimal result, with the decimals its operands have, so that
// 1234567.891 - 1234567 is 0.891 and a running balance gathers no binary residue. Other
// operands (a third, a square root) give the binary result. Whole numbers take the quick
// road inline; overflow stays for the caller to see (an infinite result is passed on).
[[gnu::noinline]] double DecimalSumOfFractions(double a, double b, double sum);
[[gnu::noinline]] double DecimalProductOfFractions(double a, double b, double product);
// a / b as on paper: when the exact quotient of the decimals the operands are (0.69 / 0.23
// is 3, 1 / 8 is 0.125) ends within the 15 significant digits a double holds, its double;
// otherwise (1 / 3, a square root's quotient) the binary quotient `quotient`.
[[gnu::noinline]] double DecimalQuotientOfFractions(double a, double b, double quotient);
// `power` = a ^ n for a whole n: as DecimalProduct does for n factors (1.1 ^ 2 is 1.21).
double DecimalWholePower(double a, double n, double power);
// The fewest decimals (0 to 15) of the decimal `x` is the double of; -1 when none is.
int WrittenDecimals(double x);

namespace decimal_detail {
// A whole number of the 64-bit range. The processor's truncating conversion gives the
// "integer indefinite" value for NaN and numbers past the range, which then compares
// unequal (or is -2^63, whole indeed): three instructions on the hot roads of both
// languages' interpreters.
#if defined(__x86_64__)
inline bool IsWhole(double x) { return static_cast<double>(_mm_cvttsd_si64(_mm_set_sd(x))) == x; }
#else
inline bool IsWhole(double x) { return std::fabs(x) < 0x1p62 && static_cast<double>(static_cast<int64_t>(x)) == x; }
#endif
// Both whole, tested without a branch between them.
inline bool BothWhole(double a, double b) { return (static_cast<int>(IsWhole(a)) & static_cast<int>(IsWhole(b))) != 0; }
}  // namespace decimal_detail

inline double DecimalSum(double a, double b) {
  const double s = a + b;
  if (__builtin_expect(decimal_detail::BothWhole(a, b), 1)) return s;
  return DecimalSumOfFractions(a, b, s);
}
inline double DecimalDifference(double a, double b) { return DecimalSum(a, -b); }
inline double DecimalProduct(double a, double b) {
  const double p = a * b;
  if (__builtin_expect(decimal_detail::BothWhole(a, b), 1)) return p;
  return DecimalProductOfFractions(a, b, p);
}
// b is not 0. Whole operands give the binary quotient, which is already the double of
// the exact one.
inline double DecimalQuotient(double a, double b) {
  const double q = a / b;
  if (__builtin_expect(decimal_detail::BothWhole(a, b), 1)) return q;
  return DecimalQuotientOfFractions(a, b, q);
}

// A total of many numbers, compensated so that the order of the terms does not show, and
// with the decimals its terms have: the terms 1234567.891 and -1234567 total 0.891, as
// on paper. Terms that are no short decimals leave the compensated binary total.
class DecimalTotal {
 public:
  void Add(double x) {
    Compensate(x);
    magnitude_ += std::fabs(x);
    if (places_ >= 0 && !decimal_detail::IsWhole(x)) NotePlaces(x);
  }
  void Add(const DecimalTotal& other) {
    Compensate(other.sum_);
    Compensate(other.carry_);
    magnitude_ += other.magnitude_;
    places_ = places_ < 0 || other.places_ < 0 ? -1 : std::max(places_, other.places_);
  }
  double Value() const;
  void Clear() { *this = DecimalTotal{}; }

 private:
  // Neumaier's variant of Kahan's sum: the rounding error of each addition is kept.
  void Compensate(double x) {
    const double t = sum_ + x;
    if (std::fabs(sum_) >= std::fabs(x))
      carry_ += (sum_ - t) + x;
    else
      carry_ += (x - t) + sum_;
    sum_ = t;
  }
  void NotePlaces(double x);

  double sum_ = 0, carry_ = 0, magnitude_ = 0;
  int places_ = 0;  // the most decimals of a term; -1 once a term had none
};

// A number as programs write numbers, blanks around it aside: a minus, digits with no
// leading zero, a point and digits. A phone number 0888123456, a code 007 or +359 read as
// numbers too, but a cell that holds them holds a text, cut as a text.
bool IsWrittenNumber(std::string_view text);

// A count of bytes in groups of three digits ("21 999 999 978"), readable at a glance in
// both languages.
std::string ByteCountText(int64_t bytes);

// A cell's text (trimmed) of "*" only: a number that did not fit its column, which both
// programs refuse to compute with.
inline bool IsOverflowMark(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c != '*') return false;
  return true;
}

}  // namespace platform
