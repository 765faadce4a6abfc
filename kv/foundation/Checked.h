#pragma once
// Kv's run-time range and overflow checks. Program errors are posted, not thrown; these
// two exceptions are the exception: a checked conversion or sum that cannot hold its
// result abandons the current event, and the event loop shows the message in a box.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace kv {

inline constexpr const char* kRangeErrorText = "Range check error";
inline constexpr const char* kOverflowErrorText = "Integer overflow";
// Error message 31's words: what ROUND says past its range, and every other road where a
// real must become a whole number it does not fit.
inline constexpr const char* kWholeNumberErrorText = "Number too large for an integer";

// The English text of a checked error in the configuration's language, as it is thrown:
// whoever catches it shows what() as it is.
std::string CheckedErrorWords(const char* english);

class RangeError : public std::range_error {
 public:
  explicit RangeError(const char* english) : std::range_error(CheckedErrorWords(english)) {}
};

class OverflowError : public std::overflow_error {
 public:
  explicit OverflowError(const char* english) : std::overflow_error(CheckedErrorWords(english)) {}
};

// A real, or a whole number worked out on the way, past the whole number it must become.
class WholeNumberError : public RangeError {
 public:
  WholeNumberError() : RangeError(kWholeNumberErrorText) {}
};

// Nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline double RoundHalfEven(double x) {
  if (!std::isfinite(x)) return x;
  const double f = std::floor(x);
  const double d = x - f;  // exact for every double
  if (d < 0.5) return f;
  if (d > 0.5) return f + 1.0;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

// Rounds half to even into int32, saturating at its ends (NaN gives 0), for sizes and
// metrics where a range error would be worse than the nearest representable value.
inline int32_t RoundClampInt32(double x) {
  if (std::isnan(x)) return 0;
  const double r = RoundHalfEven(x);
  if (r <= -2147483648.0) return INT32_MIN;
  if (r >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(r);
}

// The same into int64 (NaN gives 0).
inline int64_t RoundClampInt64(double x) {
  if (std::isnan(x)) return 0;
  const double r = RoundHalfEven(x);
  if (r <= -9223372036854775808.0) return INT64_MIN;
  if (r >= 9223372036854775808.0) return INT64_MAX;
  return static_cast<int64_t>(r);
}

// Rounds half to even into int32; a NaN, an infinity or a result outside int32 throws.
inline int32_t RoundToInt32(double x) {
  const double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw WholeNumberError();
  return static_cast<int32_t>(r);
}

// The same into int64 (|x| < 2^63).
inline int64_t RoundToInt64(double x) {
  const double r = RoundHalfEven(x);
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) throw WholeNumberError();
  return static_cast<int64_t>(r);
}

// The same two for the many coordinates of drawing, with the same results: adding and
// taking off 1.5 * 2^52 rounds half to even in one go (the default rounding mode, which
// nothing here changes), where floor is a call. Values from 2^30 on, infinities and NaN
// take the roads above.
inline constexpr double kHalfEvenShift = 6755399441055744.0;
inline int32_t RoundNearClampInt32(double x) {
  if (std::abs(x) < 1073741824.0) return static_cast<int32_t>((x + kHalfEvenShift) - kHalfEvenShift);
  return RoundClampInt32(x);
}
inline int32_t RoundNearToInt32(double x) {
  if (std::abs(x) < 1073741824.0) return static_cast<int32_t>((x + kHalfEvenShift) - kHalfEvenShift);
  return RoundToInt32(x);
}

// Whole part toward zero into int32, checked the same way.
inline int32_t TruncToInt32(double x) {
  const double r = std::trunc(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) throw WholeNumberError();
  return static_cast<int32_t>(r);
}

// An int64 that must fit into int32.
inline int32_t CheckedInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    throw WholeNumberError();
  return static_cast<int32_t>(v);
}

inline int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw OverflowError(kOverflowErrorText);
  return r;
}

inline int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError(kOverflowErrorText);
  return r;
}

inline int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw OverflowError(kOverflowErrorText);
  return r;
}

// Throws a range error unless lo <= i <= hi.
inline void CheckIndex(int64_t i, int64_t lo, int64_t hi) {
  if (i < lo || i > hi) throw RangeError(kRangeErrorText);
}

}  // namespace kv
