#pragma once
// The calculator behind the expression window: an expression text is evaluated directly,
// without compiling. Operators are first marked by one-byte codes, then the innermost
// parenthesised group is evaluated and replaced by its value's text until the whole text
// is done. Operands are numbers (exponents allowed), quoted texts, cells of the current
// base ("B3": column B, row 3), variables of the top table and calls of the current
// function list. One priority differs from compiled programs: DIV and MOD bind less
// tightly than "+" and "-" (7 + 5 DIV 2 is 6 here, 9 in a program).
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct TypedValue;

constexpr int32_t kErrEmptyExpression = 24;
// At most this many operands in one group.
constexpr int32_t kTextOperandCapacity = 40;
constexpr int32_t kTextArgumentCapacity = 100;

// The text of cell (row, column) of the current base; false when there is no current
// base or the cell lies outside it, and with the current error set when the cell holds no
// number to compute with. The bases install it; unset, there are no bases.
using CurrentBaseCellProc = bool (*)(int32_t row, int32_t column, std::string& text);
extern CurrentBaseCellProc CurrentBaseCellHook;

// Evaluates `text` into `out`; run errors go to the current error (out then is none).
void EvalExpression(std::string_view text, TypedValue& out);

// The steps, for the window and tests.
// Replaces the operators outside quotes by their codes (blanks after the first byte).
void MarkOperators(std::string& text);
// The name of letters, digits and ".:@\_" directly in front of 1-based `open`, not
// starting with "." or ":"; upper case.
std::string FindNameBeforeGroup(std::string_view text, int32_t open);

}  // namespace kv
