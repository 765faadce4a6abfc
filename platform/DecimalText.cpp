#include "platform/DecimalText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace platform {

namespace {

// `number` rounded on its digits to `decimals`, its trailing zeros dropped when `dropZeros`.
std::string RoundedDecimalText(std::string_view number, int decimals, bool dropZeros) {
  std::string s = RoundDecimalText(number, decimals);
  if (dropZeros && s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

}  // namespace

std::string RoundDecimalText(std::string_view text, int decimals) {
  if (decimals < 0) decimals = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return {};
  const size_t places = static_cast<size_t>(decimals);
  // The kept digits, with a leading 0 for a carry out of the whole part.
  std::string kept = "0";
  kept.append(whole.empty() ? std::string_view("0") : whole);
  kept.append(fraction.substr(0, std::min(places, fraction.size())));
  kept.append(places > fraction.size() ? places - fraction.size() : 0, '0');
  if (fraction.size() > places && fraction[places] >= '5') {
    size_t i = kept.size();
    while (kept[i - 1] == '9') kept[--i] = '0';
    ++kept[i - 1];
  }
  const size_t wholeEnd = kept.size() - places;
  size_t first = 0;
  while (first + 1 < wholeEnd && kept[first] == '0') ++first;
  std::string out;
  if (negative && kept.find_first_not_of('0') != std::string::npos) out = "-";
  out.append(kept, first, wholeEnd - first);
  if (places > 0) out.append(".").append(kept, wholeEnd, places);
  return out;
}

std::string FixedDecimalText(double x, int width, int decimals) {
  decimals = std::clamp(decimals, 0, 60);
  std::string s;
  char sci[40];
  const auto printed = std::isfinite(x) ? std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific, 14).ptr
                                        : sci;
  const std::string_view digits(sci, static_cast<size_t>(printed - sci));
  const size_t mark = digits.find('e');
  int exponent = 0;
  if (mark != std::string_view::npos) {
    const char* e = sci + mark + 1;
    if (*e == '+') ++e;  // from_chars takes no plus sign
    std::from_chars(e, printed, exponent);
  }
  if (mark != std::string_view::npos && exponent < 18) {
    const bool negative = digits[0] == '-';
    std::string mantissa;
    for (const char c : digits.substr(negative ? 1 : 0, mark - (negative ? 1 : 0)))
      if (c != '.') mantissa += c;
    // The 15 digits placed about the point: d.dddd x 10^exponent.
    std::string plain;
    if (exponent < 0) {
      plain = "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + mantissa;
    } else {
      const size_t whole = static_cast<size_t>(exponent) + 1;
      if (mantissa.size() < whole) mantissa.append(whole - mantissa.size(), '0');
      plain = mantissa.substr(0, whole) + "." + mantissa.substr(whole);
    }
    s = RoundDecimalText((negative ? "-" : "") + plain, decimals);
  }
  if (s.empty()) {
    // Past 18 digits fixed notation means nothing more than the binary value; and "nan".
    std::vector<char> buf(400);
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, x);
    s = buf.data();
  }
  if (width > 0 && s.size() < static_cast<size_t>(width)) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string FitNumberText(std::string_view text, size_t width) {
  if (text.size() <= width) return std::string(text);
  size_t blanks = 0;
  while (blanks < text.size() && text[blanks] == ' ') ++blanks;
  const std::string_view number = text.substr(blanks);
  // A right-aligned number stays right-aligned in the narrower cell.
  auto aligned = [&](std::string_view s) { return blanks > 0 ? std::string(width - s.size(), ' ').append(s) : std::string(s); };
  if (number.size() <= width) return aligned(number);
  const size_t point = number.find('.');
  if (point == std::string_view::npos || point > width || number.find_first_of("eE") != std::string_view::npos)
    return {};
  // Fewer decimals, rounded on the written digits, so that a written half goes up as on
  // paper; a carry (9.96 to 10.0) can take one more whole digit.
  if (RoundDecimalText(number, 0).empty()) return {};
  const bool dropZeros = number.back() != '0';
  for (int decimals = point + 1 < width ? static_cast<int>(width - point - 1) : 0; decimals >= 0; --decimals) {
    const std::string s = RoundedDecimalText(number, decimals, dropZeros);
    if (s.size() <= width) return aligned(s);
  }
  return {};
}

namespace {

constexpr double kTens[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// The 15 significant digits a double holds faithfully. Below it an operand's error, scaled
// by 10^places, stays well under half a unit, so rounding the scaled binary result finds
// the exact decimal one.
constexpr double kFaithful = 1e15;

// The whole number nearest to `x`, for |x| below 2^52: adding 2^52 leaves no fraction
// bits, and the addition rounds to nearest as the processor does (a library call less).
inline double NearestWhole(double x) {
  return x >= 0 ? (x + 0x1p52) - 0x1p52 : -((-x + 0x1p52) - 0x1p52);
}

// `x` rounded to `places` decimals: the scaled value is a whole number held exactly, and
// one division by an exact power of ten rounds correctly to the nearest double.
double RoundedTo(double x, int places) { return NearestWhole(x * kTens[places]) / kTens[places]; }

// Whether `a` (not below 0) is the double of a decimal of at most `places` decimals.
inline bool HasPlaces(double a, int places) {
  const double scaled = a * kTens[places];
  if (!(scaled < kFaithful)) return false;
  const double whole = NearestWhole(scaled);
  return whole != 0 ? whole / kTens[places] == a : a == 0;
}

// WrittenDecimals of `a` (not below 0), looked for from `first` decimals on.
int DecimalsFrom(double a, int first) {
  for (int places = first; places <= 15; ++places) {
    if (a * kTens[places] >= kFaithful) return -1;
    if (HasPlaces(a, places)) return places;
  }
  return -1;
}

}  // namespace

int WrittenDecimals(double x) {
  if (!std::isfinite(x)) return -1;
  return decimal_detail::IsWhole(x) ? (std::fabs(x) < kFaithful ? 0 : -1) : DecimalsFrom(std::fabs(x), 1);
}

double DecimalSumOfFractions(double a, double b, double sum) {
  if (!std::isfinite(sum)) return sum;
  // The most decimals of the two: one test of `a` where it has no more than `b`, as a
  // running balance's terms mostly have.
  const int db = WrittenDecimals(b);
  if (db < 0) return sum;
  const double fa = std::fabs(a);
  const int places = HasPlaces(fa, db) ? db : DecimalsFrom(fa, db + 1);
  if (places < 0) return sum;
  if (std::max({fa, std::fabs(b), std::fabs(sum)}) * kTens[places] >= kFaithful) return sum;
  return RoundedTo(sum, places);
}

double DecimalProductOfFractions(double a, double b, double product) {
  if (!std::isfinite(product)) return product;
  const int da = WrittenDecimals(a), db = WrittenDecimals(b);
  if (da < 0 || db < 0 || da + db > 15) return product;
  if (std::fabs(product) * kTens[da + db] >= kFaithful) return product;
  return RoundedTo(product, da + db);
}

double DecimalQuotientOfFractions(double a, double b, double quotient) {
  if (!std::isfinite(quotient) || quotient == 0) return quotient;
  const int da = WrittenDecimals(a), db = WrittenDecimals(b);
  if (da < 0 || db < 0) return quotient;
  // a / b = (A / 10^da) / (B / 10^db) with whole A and B below 10^15. A / B ends when B,
  // without the factors it shares with A, is made of twos and fives: then it is N / 10^k.
  uint64_t wa = static_cast<uint64_t>(NearestWhole(std::fabs(a) * kTens[da]));
  uint64_t wb = static_cast<uint64_t>(NearestWhole(std::fabs(b) * kTens[db]));
  const uint64_t g = std::gcd(wa, wb);
  wa /= g;
  wb /= g;
  int twos = 0, fives = 0;
  while (wb % 2 == 0) wb /= 2, ++twos;
  while (wb % 5 == 0) wb /= 5, ++fives;
  const int k = std::max(twos, fives);
  if (wb != 1 || k > 18) return quotient;
  // N = A * 10^k / B: A's part times the twos or fives that make B's a power of ten.
  unsigned __int128 n = wa;
  for (int i = twos; i < k; ++i) n *= 2;
  for (int i = fives; i < k; ++i) n *= 5;
  int places = k + da - db;  // the quotient is N / 10^places
  while (n != 0 && n % 10 == 0 && places > 0) n /= 10, --places;
  if (n >= static_cast<unsigned __int128>(kFaithful)) return quotient;
  double x = static_cast<double>(static_cast<uint64_t>(n));
  if (places > 22) return quotient;
  if (places > 0) {
    // 10^places is exact up to 10^22, and one division rounds correctly.
    x /= places <= 15 ? kTens[places] : 1e15 * kTens[places - 15];
  } else {
    x *= kTens[-places];  // places is at least -db
  }
  return std::signbit(quotient) ? -x : x;
}

double DecimalWholePower(double a, double n, double power) {
  if (!std::isfinite(power) || !(n >= 2 && n <= 15) || decimal_detail::IsWhole(a)) return power;
  const int da = WrittenDecimals(a);
  if (da < 0 || da * n > 15) return power;
  const int places = da * static_cast<int>(n);
  // Each factor's error counts n times.
  if (std::fabs(power) * kTens[places] * (n + 1) >= kFaithful) return power;
  return RoundedTo(power, places);
}

void DecimalTotal::NotePlaces(double x) {
  // Most terms have no more decimals than those before them: one test.
  const double a = std::fabs(x);
  if (HasPlaces(a, places_)) return;
  places_ = std::isfinite(x) ? DecimalsFrom(a, places_ + 1) : -1;
}

double DecimalTotal::Value() const {
  const double v = sum_ + carry_;
  // Each term may be half a unit of its last binary place off its decimal: rounded only
  // while all of them together stay far below half a unit of the last decimal.
  if (places_ < 0 || !std::isfinite(v) || std::max(magnitude_, std::fabs(v)) * kTens[places_] >= kFaithful) return v;
  return RoundedTo(v, places_);
}

bool IsWrittenNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  const size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  if (!digits(whole) || !digits(fraction) || (whole.size() > 1 && whole.front() == '0')) return false;
  return point == std::string_view::npos ? !whole.empty() : !fraction.empty();
}

std::string ByteCountText(int64_t bytes) {
  const std::string digits = std::to_string(bytes);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && digits[i - 1] != '-' && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return out;
}

}  // namespace platform
