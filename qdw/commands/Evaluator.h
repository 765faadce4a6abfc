#pragma once
// Expressions of the command language: numbers, texts, cells of the current table and of
// tables named by file, variables, built-in functions and program files called as
// functions. Operators, in falling priority: ^; * /; + -; DIV MOD; comparisons; AND OR.
// Failures set the run error, and the value is then empty.
#include <memory>
#include <string>
#include <string_view>

#include "qdw/commands/NumberCode.h"
#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

// The caller owns the result.
ExprValue EvalExprValue(std::string_view text);
// before + value + after, the value taken as it is (a text never becomes code).
ExprValue EvalExprWithValue(std::string_view before, const ExprValue& value, std::string_view after);
// The number when the result is one, else 0 (a text result is dropped).
double EvalExprNumber(std::string_view text);
// The text when the result is one; a number is run error 84 + the expression.
std::string EvalExprText(std::string_view text);

// Takes the next item of an argument text, up to a character of `delimiters` outside
// quotes and parentheses, and evaluates it; an item beginning with "@" stays a text.
// `text` keeps what follows. True when an item was found and no run error is set.
bool EvalNextArgument(std::string& text, ExprValue& value, std::string_view delimiters);
// All items of an argument text (enclosing parentheses dropped), at most 40.
void EvalArgumentList(std::string_view text, ExprValueList& list, std::string_view delimiters);

// Every text is read once into a plan of its groups, items and operands, and each
// evaluation runs the plan; the plans of the texts evaluated lately are kept. An
// expression text that is evaluated again and again, as a program line in a loop is,
// keeps its own.
struct ExprPlan;
struct ExprPlanItem;
class PreparedExpression {
 public:
  explicit PreparedExpression(std::string text);
  // before + a value + after, as EvalExprWithValue, with the value given to each
  // evaluation: a block command's expression for each of its cells.
  PreparedExpression(std::string before, std::string after);
  ~PreparedExpression();
  PreparedExpression(const PreparedExpression&) = delete;
  PreparedExpression& operator=(const PreparedExpression&) = delete;

  // As EvalExprValue.
  ExprValue Eval();
  // As EvalExprNumber.
  double EvalNumber();
  // Eval for an expression of numbers only, which needs no value made: true when it
  // was evaluated (`x` is its number unless a run error was set), false with nothing
  // done otherwise.
  bool TryNumber(double& x);
  // The compiled form, when the expression is one item of numbers only as the variables
  // are now (run it with RunNumberCode); else null.
  const NumberCode* Code() {
    if (code_ && code_->Current()) return code_->numbersOnly ? code_ : nullptr;
    return MakeNumberCode();
  }
  ExprValue EvalWithValue(const ExprValue& value);
  const std::string& Text() const { return text_; }

 private:
  std::string text_, after_;
  bool withValue_ = false;
  void MakePlan();
  const NumberCode* MakeNumberCode();

  std::unique_ptr<ExprPlan> plan_;
  ExprPlanItem* single_ = nullptr;  // the plan's only item, when it has no groups
  NumberCode* code_ = nullptr;      // its code
};

// Only "0".."9", "A".."Z", "_" and the Cyrillic capitals after upper-casing.
bool IsValidName(std::string_view text);

// The forms installed in the machine hooks.
void EvalNumberInto(const std::string& text, double& x);
void EvalValueInto(const std::string& text, ExprValue& v);

// Function numbers of a name before a group besides the built-in 1..73.
constexpr int kTableReference = -100;
constexpr int kProgramCall = -101;
// What a name before a group calls: a built-in function, a table named by file
// (kTableReference) or a program file (kProgramCall; "@V" takes the file name from the
// string variable V), else 0. Sets PendingFunctionName: the upper-cased name, for a
// table or a program its file as written.
int FunctionOfName(std::string_view name);

// The name found before the group being evaluated (upper case, a file as written), for
// built-in functions.
extern std::string PendingFunctionName;
extern int PendingFunctionNumber;

}  // namespace qdw
