#pragma once
// The evaluator's reading of an expression text, shared by its evaluation and its number
// road: what the text holds is found once, what depends on the names is looked at as it
// runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/commands/NumberCode.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/VarObj.h"

namespace qdw {

// A planned expression. The evaluation resolves the innermost group, puts its value back
// into the text and goes on with the text that leaves; a plan is one such step, read once
// from its working text: the group's items with their operands parted and classified,
// and the plans of the texts the step has left so far. Everything that depends on more
// than the text (names of functions, files, variables and cells) is looked at as it runs.
struct ExprPlanOperand {
  enum Kind : uint8_t { kNumber, kText, kSlot, kName, kEmpty, kUnknown, kOverflow };
  Kind kind = kNumber;
  unsigned char op = 13;  // the operator before the operand
  bool cellForm = false;  // a letter and a row number, as A12
  int column = 0;
  int32_t row = 0;
  int slot = 0;
  double number = 0;
  std::string text;    // a literal's text, or the upper-cased name
  std::string source;  // as written, for the message of a name that is unknown
  // The name's variable number while the variable names are unchanged.
  int variable = 0;
  const VarObj* variables = nullptr;
  uint64_t generation = 0;
};
struct ExprPlanItem {
  bool leadingMinus = false;
  // What ends the item after its operands: 0, a caption number (24 empty, 25 operator
  // expected), or kItemTooLong.
  int error = 0;
  std::vector<ExprPlanOperand> operands;
  // The order in which the operators combine, fixed by their levels: operand `left`
  // (counted with the leading zero) takes the result of itself and operand `right`.
  struct Step {
    uint8_t left, right, op;
  };
  std::vector<Step> steps;
  // The item as the number road runs it.
  NumberCode code;
};
struct ExprPlan {
  std::string text;      // operator words encoded, group values as slot references
  size_t slotCount = 0;  // slots filled before this step
  bool unmatched = false;
  bool unclosed = false;  // the unmatched one is a "("
  bool whole = false;  // no group left: the text is the last
  bool named = false;  // a name before the group: a call, a table or an index
  size_t open = 0, close = 0;
  int freeSlot = -1;                // where the group's value goes
  std::vector<ExprPlanItem> items;  // at most kExprValueListSize
  struct Next {
    size_t from, slotCount;
    std::string literal;  // what replaced text from `from` to the group's end
    std::unique_ptr<ExprPlan> plan;
  };
  std::vector<Next> next;
};

// A group's value re-enters the text as a two-byte reference to a slot that holds it,
// so a result keeps its full precision and a text result stays data whatever it holds.
constexpr unsigned char kSlotMark = 0x01;
constexpr unsigned char kSlotBase = 0x80;
constexpr int kSlotCount = 64;
// Operands an item holds at most.
constexpr int kStackRoom = 40;
// ExprPlanItem::error of an item with more operands.
constexpr int kItemTooLong = -1;

struct OperatorWord {
  const char* word;
  unsigned char code;
};
inline constexpr OperatorWord kOperatorWords[] = {{"+", 13},      {"-", 14},     {">=", 15},     {"<=", 16},     {"<>", 17},
                                                  {" AND ", 18}, {" OR ", 19}, {" DIV ", 20}, {" MOD ", 21}};

// The level of an operator code, 0 for none; 1 binds tightest.
inline int OperatorLevel(unsigned char op) {
  switch (op) {
    case '^': return 1;
    case '*':
    case '/': return 2;
    case 13:
    case 14: return 3;
    case 20:
    case 21: return 4;
    case 15:
    case 16:
    case 17:
    case '<':
    case '=':
    case '>': return 5;
    case 18:
    case 19: return 6;
    default: return 0;
  }
}

inline bool IsNameLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0; }

inline bool IsNameChar(unsigned char c) {
  return IsNameLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '@' || c == '\\' || c == '_';
}

inline std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The decimal number form of an operand: sign, digits, "." and digits, an exponent with
// digits. Anything else is no number.
bool ParseDecimal(std::string_view s, double& value);
// ParseDecimal for a value: a number past the double's range (1E400) is run error 37,
// never an INF that would be stored and written into cells.
bool TextNumber(std::string_view s, double& value);
// The number of a cell's text as TextNumber reads it, 0 for none. A cell of "*" holds a
// number that did not fit its column, no number to compute with: run error 223 naming
// cell (row, column) of `table`.
double CellTextNumber(std::string_view cell, std::string_view table, int32_t row, int32_t column);
// A row or column number; 0 outside int's range.
inline int RoundToIndex(double x) {
  const double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int>(r);
}

// The step of an encoded working text.
std::unique_ptr<ExprPlan> PlanStep(std::string text, size_t slotCount);
std::unique_ptr<ExprPlan> PlanExpression(std::string_view expression);
// before + slot 0 + after: the value goes in as a slot reference, never as text.
std::unique_ptr<ExprPlan> PlanExpressionWithValue(std::string_view before, std::string_view after);

// The name's variable, 0 for none; its number is kept while the names are unchanged.
inline int VariableOf(ExprPlanOperand& operand) {
  if (!GlobalVariables) return 0;
  if (operand.variables != GlobalVariables || operand.generation != VariableNamesGeneration || operand.variable == 0) {
    operand.variable = FindVariable(*GlobalVariables, operand.text);
    operand.variables = GlobalVariables;
    operand.generation = VariableNamesGeneration;
  }
  return operand.variable;
}

}  // namespace qdw
