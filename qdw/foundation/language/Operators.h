#pragma once
// The operators of the command language on numbers and texts, and the text form of
// values for messages and dumps. Failures set the run error.
#include <cmath>
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

// Codes: 10 none, 11 first, 12 second, 13 +, 14 -, 15 >=, 16 <=, 17 <>, 18 and, 19 or,
// 20 DIV, 21 MOD, '*', '/', '<', '=', '>', '^'. Comparisons give 1 or 0. A run error
// gives 0.
double ApplyNumberOperator(int code, double left, double right);
// Codes 13 (concatenation, a text value cut to 255), 15, 16, 17, '<', '=', '>' (ordinal,
// case-sensitive; a number 1 or 0). Any other code: run error 82 and an empty value.
ExprValue ApplyStringOperator(int code, std::string_view left, std::string_view right);

// A number as NumberToText, a text in single quotes, anything else (also a text value
// without its text) empty.
std::string FormatValueText(const ExprValue& v);
// The values of the list joined by ",".
std::string FormatValueListText(const ExprValueList& list);

// Nearest integer, halves to the even neighbour (the process keeps the default
// rounding mode).
inline double RoundHalfEven(double x) { return std::nearbyint(x); }

}  // namespace qdw
