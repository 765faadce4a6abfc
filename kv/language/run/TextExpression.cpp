/*
 * Evaluates a calculation given as text, straight from the characters, and leaves a number or a
 * text in a TypedValue. EvalExpression first has MarkOperators turn operator spellings into
 * one-byte codes; ReduceGroups then takes the innermost parentheses, works them out and writes the
 * value back into the text, until one flat run of operands is left for EvaluateOperands. The
 * marking must come first, because the operand scan knows operators by these bytes. Failures
 * travel through the shared CurrentError flag: a step that sets it returns an empty Value, and the
 * loops and callers test the flag before going on.
 */
#include "kv/language/run/TextExpression.h"

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/ExpressionEvaluation.h"

namespace kv {

// May stay null: a name such as B12 is then looked up only as a variable. The same happens when
// the hook returns false without setting an error.
CurrentBaseCellProc CurrentBaseCellHook = nullptr;

namespace {

// The builtin that a pair in parentheses without a name is handed to, as in (3,4).
constexpr int32_t kCellFunction = 42;
constexpr int32_t kErrParenthesesText = 23;
constexpr int32_t kErrTextKinds = 15;
constexpr int32_t kErrTooManyOperandsHere = 164;
constexpr int32_t kErrNoOperand = 32;
// Cell text is cut to this length before it is read as a number.
constexpr size_t kCellTextMax = 80;

struct OperatorMark {
  const char* text;
  uint8_t code;
};
// Matched in this order, letter case aside; a word operator needs a blank on each side.
constexpr std::array<OperatorMark, 9> kMarks = {{{"+", kOpTextPlus},
                                                 {"-", kOpTextMinus},
                                                 {">=", kOpGreaterEqual},
                                                 {"<=", kOpLessEqual},
                                                 {"<>", kOpNotEqual},
                                                 {" AND ", kOpAnd},
                                                 {" OR ", kOpOr},
                                                 {" DIV ", kOpDiv},
                                                 {" MOD ", kOpMod}}};

// The kind decides which of the two other fields counts; kValueNone is what a failed step returns.
struct Value {
  uint8_t kind = kValueNone;  // 1 number, 2 text
  double number = 0.0;
  std::string text;
};

// An operand with the operator that stands before it, so folding entry k into entry k - 1 uses the
// operator of entry k. The operator of the first entry is never applied.
struct TextOperand {
  uint8_t op = 0;
  Value value;
};

bool TextFailed() { return CurrentError.flag != 0; }

// Single characters such as * and < are their own codes, which is why MarkOperators has no entry
// for them.
bool IsCode(uint8_t c) {
  return c == kOpAnd || c == kOpOr || (c >= kOpDiv && c <= kOpLessEqual) || c == kOpTextPlus || c == kOpTextMinus ||
         c == '*' || c == '/' || c == '<' || c == '=' || c == '>' || c == '^';
}

bool IsTextDigit(char c) { return c >= '0' && c <= '9'; }

// Which characters lie inside single quotes.
std::vector<bool> QuotedMap(std::string_view text) {
  // The quotes themselves count as quoted, so a doubled quote inside a text leaves no gap. A quote
  // that is never closed makes all the rest quoted.
  std::vector<bool> quoted(text.size());
  bool in = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') in = !in;
    quoted[i] = in || text[i] == '\'';
  }
  return quoted;
}

// The quotes let a text value that is put back into the expression be read again as one operand,
// whatever blanks or operator signs it holds.
std::string ValueAsText(const Value& v) { return v.kind == kValueText ? "'" + v.text + "'" : RealToText(v.number); }

Value NumberValue(double x) { return {kValueNumber, x, {}}; }
Value TextValue(std::string_view t) { return {kValueText, 0.0, CutText(t)}; }

// Tries the readings in a fixed order: quoted text, number, cell, variable of the current top
// table. A cell therefore hides a variable of the same name whenever the hook answers for it.
Value EvaluateOperand(std::string_view text) {
  const std::string t = TrimText(text);
  if (t.empty()) {
    SetCurrentErrorNumber(kErrOperator);
    return {};
  }
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') return TextValue(std::string_view(t).substr(1, t.size() - 2));
  double number = 0.0;
  if (ReadDecimalReal(t, number)) return NumberValue(number);
  const std::string upper = TextToUpper(t);
  const auto first = static_cast<uint8_t>(upper[0]);
  if ((first >= 'A' && first <= 'Z') || (first >= 192 && first <= 223)) {
    const std::string_view rest = std::string_view(upper).substr(1);
    // At most nine digits keep std::stoi within the range of int. B12 calls the hook with 12 and
    // 2.
    const bool whole = !rest.empty() && rest.size() <= 9 && rest.find_first_not_of("0123456789") == std::string_view::npos;
    std::string cell;
    if (whole && first <= 'Z' && CurrentBaseCellHook &&
        CurrentBaseCellHook(std::stoi(std::string(rest)), first - 'A' + 1, cell))
      return NumberValue(TextToReal(TrimText(CutText(cell, kCellTextMax))));
    // A cell the calculator must not take for a number.
    if (CurrentError.flag) return {};
    KvVarType& table = CurrentTopTable();
    const int32_t n = FindVarIndex(table, upper);
    // The index found counts from 1, the entries from 0.
    if (n > 0) {
      const KvVarEntry& e = table.entries[static_cast<size_t>(n - 1)];
      if (e.value.kind == kValueNumber) return NumberValue(e.value.number);
      if (e.value.kind == kValueText) return TextValue(ValueText(e.value));
    }
  }
  SetCurrentErrorNumberText(kErrNoOperand, t);
  return {};
}

// Leaves the result in left. Numbers take any operator through NumericOp; two texts can be joined
// or compared, and a comparison gives a number; a number and a text can only be joined, giving a
// text. Any other pairing is an error, including a number compared with a text.
void Combine(Value& left, uint8_t op, const Value& right) {
  const bool plus = op == kOpTextPlus;
  // The 2 belongs to the scale of OperatorPriority, not to the classes of ClassOf, where
  // comparisons are 5.
  const bool comparison = OperatorPriority(op) == 2;
  if (left.kind == kValueNumber && right.kind == kValueNumber) {
    left.number = NumericOp(op, left.number, right.number);
  } else if (left.kind == kValueText && right.kind == kValueText && plus) {
    left = TextValue(left.text + right.text);
  } else if (left.kind == kValueText && right.kind == kValueText && comparison) {
    left = NumberValue(TextCompare(left.text, right.text, op));
  } else if (left.kind == kValueNumber && right.kind == kValueText && plus) {
    left = TextValue(RealToText(left.number) + right.text);
  } else if (left.kind == kValueText && right.kind == kValueNumber && plus) {
    left = TextValue(left.text + RealToText(right.number));
  } else {
    SetCurrentErrorNumber(kErrTextKinds);
  }
}

// Lower classes bind tighter. DIV and MOD come after plus and minus, so 7 DIV 2 + 1 is grouped as
// 7 DIV (2 + 1).
int32_t ClassOf(uint8_t op) {
  switch (op) {
    case '^': return 1;
    case '*': case '/': return 2;
    case kOpTextPlus: case kOpTextMinus: return 3;
    case kOpDiv: case kOpMod: return 4;
    case kOpNotEqual: case kOpGreaterEqual: case kOpLessEqual: case '<': case '=': case '>': return 5;
    case kOpAnd: case kOpOr: return 6;
    default: return 0;
  }
}

// Works out text without groups: it first splits the text into operator and operand pairs, then
// folds the pairs class by class. The scan expects an operator before each operand, so a plus is
// put in front when the text starts without a sign. With the leading minus taken from 0, -2^2 is 0
// - 2^2 and gives -4.
Value EvaluateOperands(std::string_view text) {
  std::string t = TrimText(text);
  if (t.empty()) {
    SetCurrentErrorNumber(kErrEmptyExpression);
    return {};
  }
  // A leading minus subtracts from 0.
  if (static_cast<uint8_t>(t[0]) == kOpTextMinus) t.insert(0, std::string(1, static_cast<char>(kOpTextPlus)) + "0");
  else if (static_cast<uint8_t>(t[0]) != kOpTextPlus) t.insert(0, 1, static_cast<char>(kOpTextPlus));
  std::vector<TextOperand> stack;
  size_t i = 0;
  while (!TextFailed()) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size()) break;
    const auto op = static_cast<uint8_t>(t[i]);
    // Two operands with only a blank or a comma between them end here, as the second has no
    // operator: 1 2 fails with the text from 2 on.
    if (!IsCode(op)) {
      SetCurrentErrorNumberText(kErrOperator, t.substr(i));
      break;
    }
    ++i;
    while (i < t.size() && t[i] == ' ') ++i;
    const size_t start = i;
    bool quoted = false;
    for (; i < t.size(); ++i) {
      const char c = t[i];
      if (c == '\'') quoted = !quoted;
      else if (!quoted && (c == ' ' || c == ',' || IsCode(static_cast<uint8_t>(c)))) break;
    }
    if (static_cast<int32_t>(stack.size()) >= kTextOperandCapacity) {
      SetCurrentErrorNumber(kErrTooManyOperandsHere);
      break;
    }
    // Two operators in a row make this slice empty, which EvaluateOperand reports as an error.
    Value v = EvaluateOperand(std::string_view(t).substr(start, i - start));
    stack.push_back({op, std::move(v)});
  }
  for (int32_t c = 1; c <= 6 && stack.size() > 1 && !TextFailed(); ++c) {
    for (size_t k = 1; k < stack.size() && !TextFailed();) {
      if (ClassOf(stack[k].op) != c) {
        ++k;
        continue;
      }
      Combine(stack[k - 1].value, stack[k].op, stack[k].value);
      // k stays where it is, since the next pair has moved into its place. This makes equal
      // classes fold from left to right: 10 - 4 - 3 becomes 6 - 3, then 3, and 2^3^2 is (2^3)^2.
      stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
  if (TextFailed() || stack.empty()) return {};
  return std::move(stack.front().value);
}

// Parts at "," outside quotes.
std::vector<std::string> SplitArguments(std::string_view content) {
  // There is one part from the start, so empty parentheses give one empty argument, which
  // EvaluateOperands refuses as an empty expression.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (char c : content) {
    if (c == '\'') quoted = !quoted;
    if (c == ',' && !quoted) parts.emplace_back();
    else parts.back() += c;
  }
  return parts;
}

// The content holds no unquoted parentheses, because ReduceGroups passes innermost groups only;
// each part can go directly to EvaluateOperands. Function 0 means that no name stood before the
// group.
Value EvaluateArgumentList(std::string_view content, int32_t function) {
  const std::vector<std::string> parts = SplitArguments(content);
  if (static_cast<int32_t>(parts.size()) > kTextArgumentCapacity) {
    SetCurrentError(ConfigurationSays("too many indexes", "твърде много индекси"));
    return {};
  }
  std::vector<Value> values;
  for (const std::string& p : parts) {
    values.push_back(EvaluateOperands(p));
    // Stops at the first bad argument, so the builtin never runs with an incomplete list.
    if (TextFailed()) return {};
  }
  if (function == 0 && values.size() == 2) function = kCellFunction;
  if (function == 0) return values.front();
  RunElLine args, out;
  for (const Value& v : values) {
    auto el = v.kind == kValueText ? MakeTextEl(v.text, kOpArgument) : MakeNumberEl(v.number, kOpArgument);
    PushRunEl(args, el);
  }
  RunElType result;
  ExecuteBuiltinFunction(function, args, out, result);
  if (TextFailed()) return {};
  return result.type == kTypeText ? TextValue(result.text) : NumberValue(result.number);
}

// Reduces groups until the whole text is one; its value.
Value ReduceGroups(std::string& text) {
  // Each reduction takes one pair of the text as given; a text value put back with a
  // quote inside could otherwise uncover parentheses without end.
  size_t reductions = static_cast<size_t>(std::count(text.begin(), text.end(), '(')) + 1;
  for (;;) {
    if (reductions-- == 0) {
      SetCurrentErrorNumber(kErrParenthesesText);
      return {};
    }
    // Made anew on each pass, since the replacement below shifts the positions.
    const std::vector<bool> quoted = QuotedMap(text);
    size_t close = std::string::npos;
    // The first closing parenthesis and the nearest opening one before it enclose an innermost
    // group. In 2*(3+(1+1)) that is (1+1); the text becomes 2*(3+2), then 2*5, and the last pass
    // gives 10.
    for (size_t i = 0; i < text.size(); ++i)
      if (!quoted[i] && text[i] == ')') {
        close = i;
        break;
      }
    size_t open = std::string::npos;
    // Without a closing parenthesis the search covers the whole text, so that an opening one left
    // alone is found and reported.
    const size_t from = close == std::string::npos ? text.size() : close;
    for (size_t i = from; i-- > 0;)
      if (!quoted[i] && text[i] == '(') {
        open = i;
        break;
      }
    if (close == std::string::npos && open != std::string::npos) {
      SetCurrentErrorNumber(kErrParenthesesText);
      return {};
    }
    if (close != std::string::npos && open == std::string::npos) {
      SetCurrentErrorNumber(kErrParenthesesText);
      return {};
    }
    if (close == std::string::npos) return EvaluateOperands(text);
    const std::string name = FindNameBeforeGroup(text, static_cast<int32_t>(open) + 1);
    int32_t function = 0;
    // Name characters directly before the parenthesis must name a function; they are not taken as
    // an operand.
    if (!name.empty() && (function = FindCurrentFunction(name)) == 0) {
      SetCurrentErrorNumberText(kErrNoOperand, name);
      return {};
    }
    const Value v = EvaluateArgumentList(std::string_view(text).substr(open + 1, close - open - 1), function);
    if (TextFailed()) return {};
    const size_t start = open - name.size();
    // A group that is the whole text returns its value directly, without the way through text and
    // back.
    if (start == 0 && close + 1 == text.size()) return v;
    text.replace(start, close + 1 - start, ValueAsText(v));
  }
}

}  // namespace

// The text keeps its length, so the quote map and the upper case copy, both made before the first
// change, stay valid for all the marks. A word operator without its blanks is not marked: in 1
// AND(2), AND is later looked up as a function name.
void MarkOperators(std::string& text) {
  const std::vector<bool> quoted = QuotedMap(text);
  const std::string upper = TextToUpper(text);
  for (const OperatorMark& m : kMarks) {
    const std::string_view key = m.text;
    for (size_t i = 0; i + key.size() <= text.size(); ++i) {
      if (upper.compare(i, key.size(), key) != 0) continue;
      bool inside = false;
      for (size_t k = i; k < i + key.size(); ++k) inside = inside || quoted[k];
      if (inside) continue;
      if (key.size() == 1 && i > 0 && (text[i - 1] == 'E' || text[i - 1] == 'e') && i + 2 < text.size() &&
          IsTextDigit(text[i + 1]) && IsTextDigit(text[i + 2]))
        continue;  // the exponent of a number such as 1E+05
      text[i] = static_cast<char>(m.code);
      // The rest of the spelling must go: the = left over from >= would be read as an operator of
      // its own.
      for (size_t k = i + 1; k < i + key.size(); ++k) text[k] = ' ';
    }
  }
}

// The position of the parenthesis counts from 1: for 2*SIN( it is 6, and the walk back from there
// stops at the * and gives SIN. Dots and colons at the front are dropped from the name and stay in
// the text. The result is empty when no name character comes directly before the parenthesis.
std::string FindNameBeforeGroup(std::string_view text, int32_t open) {
  auto isName = [](uint8_t c) {
    return c == '.' || IsTextDigit(static_cast<char>(c)) || c == ':' || c == '@' || (c >= 'A' && c <= 'Z') || c == '\\' ||
           c == '_' || (c >= 'a' && c <= 'z') || c >= 192;
  };
  size_t start = static_cast<size_t>(std::max(open - 1, 0));
  while (start > 0 && isName(static_cast<uint8_t>(text[start - 1]))) --start;
  while (start + 1 < static_cast<size_t>(open) && (text[start] == '.' || text[start] == ':')) ++start;
  return TextToUpper(text.substr(start, static_cast<size_t>(open - 1) - start));
}

void EvalExpression(std::string_view text, TypedValue& out) {
  // Freed before anything else, so out holds no old value after a failure or when an error was
  // already pending. The text is copied only afterwards and must not point into out.
  FreeValue(out);
  if (TextFailed()) return;
  std::string t(text);
  MarkOperators(t);
  Value v;
  // A range or overflow in a function (or any other fault) ends this calculation as a
  // program's statement ends, never the window that asked for it.
  try {
    v = ReduceGroups(t);
  } catch (const std::exception& e) {
    SetCurrentError(e.what());
  }
  if (TextFailed()) return;
  if (v.kind == kValueNumber) SetValueNumber(out, v.number);
  else if (v.kind == kValueText) SetValueText(out, v.text);
}

}  // namespace kv
