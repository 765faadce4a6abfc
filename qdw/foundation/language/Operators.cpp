#include "qdw/foundation/language/Operators.h"

#include <cmath>
#include <cstdint>

#include "platform/DecimalText.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"

namespace qdw {
namespace {

constexpr double kTwo63 = 9223372036854775808.0;

double Truth(bool b) { return b ? 1 : 0; }

// Integer operands of DIV and MOD: false (run error set) unless both round into the
// 64-bit range and the divisor is not zero.
bool IntegerOperands(double left, double right, int64_t& a, int64_t& b) {
  const double l = RoundHalfEven(left), r = RoundHalfEven(right);
  if (r == 0) {
    SetRunErrorNumber(40);
    return false;
  }
  // NaN fails both tests as well.
  if (!(l >= -kTwo63 && l < kTwo63) || !(r >= -kTwo63 && r < kTwo63)) {
    SetRunErrorNumber(37);
    return false;
  }
  a = static_cast<int64_t>(l);
  b = static_cast<int64_t>(r);
  return true;
}

// left ^ n for a whole n >= 0, as near as the double holds it (a loan's growth over 360
// months keeps its 15 digits); an overflow only past the double's range.
constexpr int kFractionalPowerOfNegative = 310;

double WholePower(double left, double n) {
  if (n == 0) return 1;
  if (left == 0) return 0;
  return platform::DecimalWholePower(left, n, std::pow(left, n));
}

// A whole exponent is school arithmetic for any base: (-2) ^ 3 is -8, 2 ^ -1 is 0.5; a
// fraction of one needs a base above zero.
double Power(double left, double right) {
  if (std::isfinite(right) && std::floor(right) == right) {
    if (right >= 0) return WholePower(left, right);
    if (left != 0) return std::pow(left, right);
  }
  if (left < 0) {
    SetRunErrorNumber(kFractionalPowerOfNegative);
    return 0;
  }
  if (!(left > 0)) {
    SetRunErrorNumber(38);
    return 0;
  }
  return std::exp(right * std::log(left));
}

int CompareTexts(std::string_view a, std::string_view b) {
  // std::string_view compares through char_traits<char>, which orders bytes unsigned.
  return a.compare(b);
}

}  // namespace

namespace {

double NumberOperation(int code, double left, double right) {
  switch (code) {
    case 10: return 0;
    case 11: return left;
    case 12: return right;
    case 13: return platform::DecimalSum(left, right);
    case 14: return platform::DecimalDifference(left, right);
    case 15: return Truth(left >= right);
    case 16: return Truth(left <= right);
    case 17: return Truth(left != right);
    case 18: return Truth(left != 0 && right != 0);
    case 19: return Truth(left != 0 || right != 0);
    case 20:
    case 21: {
      int64_t a = 0, b = 0;
      if (!IntegerOperands(left, right, a, b)) return 0;
      // INT64_MIN / -1 does not fit; as a real the quotient is exact.
      if (b == -1) return code == 20 ? -static_cast<double>(a) : 0;
      return static_cast<double>(code == 20 ? a / b : a % b);
    }
    case '*': {
      const double x = platform::DecimalProduct(left, right);
      if (std::isfinite(x)) return x;
      SetRunErrorNumber(39);
      return 0;
    }
    case '/':
      if (right == 0) {
        SetRunErrorNumber(40);
        return 0;
      }
      return platform::DecimalQuotient(left, right);
    case '<': return Truth(left < right);
    case '=': return Truth(left == right);
    case '>': return Truth(left > right);
    case '^': return Power(left, right);
    default:
      SetRunErrorWithText(41, std::string("/") + static_cast<char>(code & 0xFF) + "/");
      return 0;
  }
}

}  // namespace

double ApplyNumberOperator(int code, double left, double right) {
  const double x = NumberOperation(code, left, right);
  // Past the double's range (1e308+1e308, or INF-INF) there is no number to store.
  if (std::isfinite(x)) return x;
  SetRunErrorNumber(37);
  return 0;
}

ExprValue ApplyStringOperator(int code, std::string_view left, std::string_view right) {
  ExprValue v;
  switch (code) {
    case 13: {
      std::string t(left.substr(0, kMaxText));
      t.append(right.substr(0, kMaxText));
      SetExprValueText(v, ShortText(t));
      break;
    }
    case 15: SetExprValueNumber(v, Truth(CompareTexts(left, right) >= 0)); break;
    case 16: SetExprValueNumber(v, Truth(CompareTexts(left, right) <= 0)); break;
    case 17: SetExprValueNumber(v, Truth(left != right)); break;
    case '<': SetExprValueNumber(v, Truth(CompareTexts(left, right) < 0)); break;
    case '=': SetExprValueNumber(v, Truth(left == right)); break;
    case '>': SetExprValueNumber(v, Truth(CompareTexts(left, right) > 0)); break;
    default: SetRunErrorNumber(82); break;
  }
  return v;
}

std::string FormatValueText(const ExprValue& v) {
  if (v.kind == kValueNumber) return NumberToText(v.number);
  if (v.kind == kValueText && v.text) return ShortText("'" + ExprValueText(v) + "'");
  return {};
}

std::string FormatValueListText(const ExprValueList& list) {
  std::string out;
  const int n = list.count < 0 ? 0 : (list.count > kExprValueListSize ? kExprValueListSize : list.count);
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += FormatValueText(list.items[i]);
  }
  return ShortText(out);
}

}  // namespace qdw
