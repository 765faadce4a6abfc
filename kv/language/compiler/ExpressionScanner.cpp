/*
 * Reads expression text by moving a 1-based position left or right between two bounds, and
 * replaces bracketed groups and calls with markers. ReduceAllGroups picks the last closing
 * bracket; ReduceGroupAt walks left from it, reduces inner groups first, has
 * CompileBracketArgument compile each argument and lets ResolveGroup choose the marker text. What
 * remains is a flat row of operators and operands for ScanOperator and ScanOperand to take in
 * turn. Position and bounds live in the shared Scanner and sub-expressions in the shared
 * Expression, so a nested compile has to put back what it borrows.
 */
#include "kv/language/compiler/ExpressionScanner.h"

#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

ScannerState Scanner;
// Null until CompileExpression installs CompileChainText; CompileBracketArgument reports an
// internal error if it is still null.
CompileChainTextProc CompileChainTextHook = nullptr;

namespace {

// The cell function that a nameless pair of numbers stands for.
constexpr int32_t kCellFunctionNumber = 42;

// A scan can step one place beyond either bound, so loops ask this before calling At, which does
// no check of its own.
bool Within(std::string_view text, int32_t p) {
  return p >= Scanner.lower && p <= Scanner.upper && p >= 1 && p <= static_cast<int32_t>(text.size());
}

uint8_t At(std::string_view text, int32_t p) { return static_cast<uint8_t>(text[static_cast<size_t>(p - 1)]); }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
bool IsLatin(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Compiles one argument into a new sub-expression; its type goes in front of `signature`.
bool CompileBracketArgument(std::string_view argument, std::string& signature, int32_t& number) {
  std::string text = TrimText(argument);
  if (text.empty()) text = "0";  // empty parentheses pass the number 0
  if (Expression.subCount >= kSubExpressionSlots) {
    SetCompileErrorText(kErrTooManyOperands, text);
    return false;
  }
  if (!CompileChainTextHook) {
    SetInternalError("no expression pass compiler");
    return false;
  }
  number = ++Expression.subCount;
  // The pass compiler writes to Expression.main, so the outer stack is set aside and an empty one
  // takes its place; once filled, that one becomes the sub-expression. The outer stack is moved
  // back before the error flag is tested, so it returns on failure too.
  auto outer = std::move(Expression.main);
  Expression.main = NewRunElStack(kRunElStackCapacity);
  CompileChainTextHook(text);
  const RunElLine* top = Expression.main->lines.empty() ? nullptr : Expression.main->lines.back().get();
  const char type = top && top->type == kTypeText ? kArgText : kArgNumber;
  Expression.subs[static_cast<size_t>(number - 1)] = std::move(Expression.main);
  Expression.main = std::move(outer);
  // Arguments are compiled from right to left, so adding each type at the front leaves the
  // signature in reading order.
  signature.insert(signature.begin(), type);
  return CompileError.flag == 0;
}

// The marker text and function number for a group whose arguments are `subs` (left to
// right) with the name `name` (already without blanks) in front; false on a compile error.
bool ResolveGroup(const std::string& name, bool& nameTaken, const std::vector<int32_t>& subs,
                  const std::string& signature, std::string& replacement) {
  // An operator word before the bracket, as in A AND (B), is not a function name and has to stay
  // in the text, so nameTaken is false for it.
  std::string upper = TextToUpper(name);
  nameTaken = !upper.empty() && OperatorCode(upper) == kOpNone;
  int32_t function = 0;
  const FuncListType* list = CurrentFunctionList();
  if (!nameTaken) {
    // No name, or an operator word that stays in the text: a pair is a cell.
    if (subs.size() == 2) {
      function = kCellFunctionNumber;
      const FuncType* cell = list ? FunctionAt(*list, function) : nullptr;
      if (!cell) {
        SetCompileErrorText(kErrUnknownName, "NCELL");
        return false;
      }
      upper = cell->name;
    }
  } else {
    // A name must start like one, so 2(3) is refused here. The list is tested before FindFunction
    // uses it, and the number found is kept in `function`.
    if (!IsNameStart(static_cast<uint8_t>(upper[0])) || !list || (function = FindFunction(*list, upper)) == 0) {
      SetCompileErrorText(kErrUnknownName, upper);
      return false;
    }
  }
  replacement.clear();
  // A single nameless argument leaves `function` at 0 and becomes a bare group marker without a
  // call.
  if (function != 0) {
    if (FunctionAt(*list, function)->signature != signature) {
      SetCompileErrorText(kErrSignature, upper);
      return false;
    }
    replacement += kCallMarker;
    replacement += std::to_string(function);
  }
  for (int32_t n : subs) {
    replacement += kGroupMarker;
    replacement += std::to_string(n);
  }
  return true;
}

// ReduceGroup with the 1-based start of the replacement given back.
bool ReduceGroupAt(std::string& text, int32_t close, int32_t& start) {
  if (CompileError.flag) return false;
  if (close < 1 || close > static_cast<int32_t>(text.size()) || text[static_cast<size_t>(close - 1)] != ')') {
    SetCompileError(kErrParentheses);
    return false;
  }
  int32_t c = close - 1;  // 0-based index of ")"
  int32_t argEnd = c;     // an argument ends before this index
  std::vector<int32_t> subs;  // right to left
  std::string signature;
  bool quote = false;
  // Brackets and commas inside quotes are passed over, so the text ')' neither closes nor splits
  // anything.
  for (int32_t i = c - 1; i >= 0;) {
    const char ch = text[static_cast<size_t>(i)];
    if (ch == '\'') {
      quote = !quote;
      --i;
      continue;
    }
    if (quote) {
      --i;
      continue;
    }
    if (ch == ')') {
      // Reducing an inner group changes the text's length, so the indexes right of it move by the
      // same amount. In F((1)) the inner (1) becomes a marker and one digit: delta is -1, c goes
      // from 5 to 4, and i becomes 3 - 2 = 1, the outer opening bracket.
      const auto before = static_cast<int32_t>(text.size());
      int32_t nestedStart = 0;
      if (!ReduceGroupAt(text, i + 1, nestedStart)) return false;
      const int32_t delta = static_cast<int32_t>(text.size()) - before;
      argEnd += delta;
      c += delta;
      i = nestedStart - 2;
      continue;
    }
    if (ch == ',' || ch == '(') {
      int32_t n = 0;
      // In F(1,2), with no sub-expressions yet, the comma at index 3 yields the argument 2 as
      // sub-expression 1, and the bracket at index 1 then yields the argument 1 as sub-expression
      // 2. Adding at the front makes `subs` 2, 1, which is the reading order.
      if (!CompileBracketArgument(std::string_view(text).substr(static_cast<size_t>(i + 1),
                                                         static_cast<size_t>(argEnd - i - 1)),
                           signature, n))
        return false;
      subs.insert(subs.begin(), n);
      argEnd = i;
      if (ch == ',') {
        --i;
        continue;
      }
      // The name in front: blanks, then name characters.
      int32_t j = i - 1;
      while (j >= 0 && text[static_cast<size_t>(j)] == ' ') --j;
      // The end is noted after the blanks are skipped, so blanks between name and bracket stay out
      // of the name.
      const int32_t nameEnd = j;
      while (j >= 0 && IsNameChar(static_cast<uint8_t>(text[static_cast<size_t>(j)]))) --j;
      const std::string name = text.substr(static_cast<size_t>(j + 1), static_cast<size_t>(nameEnd - j));
      bool nameTaken = false;
      std::string replacement;
      if (!ResolveGroup(name, nameTaken, subs, signature, replacement)) return false;
      // A function name is replaced together with its brackets; otherwise the replacement starts
      // at the bracket, and an operator word stays in front of it.
      const int32_t from = nameTaken ? j + 1 : i;
      text.replace(static_cast<size_t>(from), static_cast<size_t>(c - from + 1), replacement);
      start = from + 1;
      return true;
    }
    --i;
  }
  // The walk went past the start of the text without meeting the opening bracket.
  SetCompileError(kErrParentheses);
  return false;
}

}  // namespace

// The marker characters 14, 15 and 16 and the quote belong to the set, so a call marker with all
// its groups, or a quoted text, is scanned as one operand.
bool IsNameChar(uint8_t c) {
  return c == 14 || c == 15 || c == 16 || c == '\'' || c == '.' || IsDigit(c) || c == ':' || IsLatin(c) ||
         c == '\\' || c == '_' || c == '~' || c >= 192;
}

// Markers and quotes pass as a start, which lets ScanOperand accept them like names; a run
// starting with a digit or a point is left to ScanNumber.
bool IsNameStart(uint8_t c) { return IsNameChar(c) && c != '.' && !IsDigit(c); }

bool IsOperatorChar(uint8_t c) {
  return c == 1 || c == 2 || (c >= 4 && c <= 8) || c == '*' || c == '+' || c == '-' || c == '/' || c == '<' ||
         c == '=' || c == '>' || c == '^';
}

bool IsOperatorWordLetter(uint8_t c) { return IsLatin(c) || c >= 192; }

void SkipBlanks(std::string_view text, int direction) {
  while (Within(text, Scanner.position) && At(text, Scanner.position) == ' ') Scanner.position += direction;
}

bool ScanNumber(std::string_view text, int direction, int32_t& first, int32_t& last) {
  SkipBlanks(text, direction);
  const int32_t start = Scanner.position;
  bool point = false;
  while (Within(text, Scanner.position)) {
    const uint8_t c = At(text, Scanner.position);
    if (c == '.' && !point) {
      point = true;
    } else if (!IsDigit(c)) {
      break;
    }
    Scanner.position += direction;
  }
  if (Scanner.position == start) return false;
  // The position is one step past the last character taken, so a step back gives the far end,
  // which is the smaller one after a leftward scan. Going left over digits at 5 and 4 it stops at
  // 3, giving first 4 and last 5.
  const int32_t end = Scanner.position - direction;
  first = std::min(start, end);
  last = std::max(start, end);
  return true;
}

bool ScanCharSet(std::string_view text, int direction, bool (*inSet)(uint8_t), int32_t& first, int32_t& last) {
  SkipBlanks(text, direction);
  const int32_t start = Scanner.position;
  // Quoting counts only for a set that holds the quote. IsNameChar does, so blanks and operators
  // inside a text are taken along; the two operator sets do not.
  const bool quotes = inSet('\'');
  bool quoted = false;
  while (Within(text, Scanner.position)) {
    const uint8_t c = At(text, Scanner.position);
    if (quotes && c == '\'') {
      quoted = !quoted;
    } else if (!quoted && !inSet(c)) {
      break;
    }
    Scanner.position += direction;
  }
  if (Scanner.position == start) return false;
  const int32_t end = Scanner.position - direction;
  first = std::min(start, end);
  last = std::max(start, end);
  return true;
}

std::string TakeText(std::string_view text, int32_t first, int32_t last) {
  // A range that is reversed or outside the text gives an empty string.
  if (first < 1 || last < first || last > static_cast<int32_t>(text.size())) return {};
  return std::string(text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1)));
}

bool ScanOperand(std::string_view text, int direction, std::string& operand) {
  SkipBlanks(text, direction);
  const int32_t start = Scanner.position;
  int32_t first = 0, last = 0;
  if (ScanCharSet(text, direction, IsNameChar, first, last)) {
    if (IsNameStart(At(text, first))) {
      operand = TakeText(text, first, last);
      return true;
    }
    // In 2DIV 3 the run of name characters is 2DIV, which starts with a digit, so the position
    // goes back and ScanNumber takes only the 2.
    Scanner.position = start;
  }
  if (ScanNumber(text, direction, first, last)) {
    operand = TakeText(text, first, last);
    return true;
  }
  return false;
}

namespace {

bool IsMarker(uint8_t c) { return c == kChainMarker || c == kGroupMarker || c == kCallMarker; }

// An operator word stands apart from names and numbers: the characters on either side may
// not belong to one. A marker (or its digits) stands for a finished operand and may touch it.
bool StandsApart(std::string_view text, int32_t first, int32_t last) {
  const auto size = static_cast<int32_t>(text.size());
  auto joins = [&](uint8_t c) { return IsNameChar(c) && !IsMarker(c) && c != '\''; };
  if (last < size && joins(At(text, last + 1))) return false;
  if (first > 1 && joins(At(text, first - 1))) {
    // Digits before the word are allowed only as part of a marker. The walk back from AND over the
    // 2 of a group marker's number ends on the marker and passes; over the 2 of X2 it ends on X
    // and fails.
    int32_t p = first - 1;
    while (p >= 1 && IsDigit(At(text, p))) --p;
    if (p == first - 1 || p < 1 || !IsMarker(At(text, p))) return false;
  }
  return true;
}

}  // namespace

// A run is looked up whole, so *- is one lookup and not two operators. The position stays behind
// the run even when no operator is found, and CompileChainText ends its loop in that case.
bool ScanOperator(std::string_view text, int direction, uint8_t& code) {
  code = kOpNone;
  int32_t first = 0, last = 0;
  if (ScanCharSet(text, direction, IsOperatorChar, first, last)) {
    code = OperatorCode(TakeText(text, first, last));
  } else if (ScanCharSet(text, direction, IsOperatorWordLetter, first, last)) {
    if (StandsApart(text, first, last)) code = OperatorCode(TakeText(text, first, last));
  }
  return code != kOpNone;
}

bool ScanPairRight(std::string_view text, uint8_t& code, std::string& operand) {
  return ScanOperator(text, kScanRight, code) && ScanOperand(text, kScanRight, operand);
}

int CheckBrackets(std::string_view text) {
  int depth = 0;
  bool quoted = false;
  for (char c : text) {
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      ++depth;
    } else if (!quoted && c == ')') {
      // A closing bracket too many ends the check at once, before any open quote further on is
      // noticed.
      if (--depth < 0) return 1;
    }
  }
  // An open quote is reported ahead of an open bracket, so ('a gives 2 and not 1.
  if (quoted) return 2;
  return depth == 0 ? 0 : 1;
}

bool ReduceGroup(std::string& text, int32_t close) {
  int32_t start = 0;
  return ReduceGroupAt(text, close, start);
}

bool ReduceAllGroups(std::string& text) {
  // Each round searches the text afresh, because a reduction shifts positions. A reduced group
  // takes its closing bracket with it, so the rounds end when none is left outside quotes.
  for (;;) {
    if (CompileError.flag) return false;
    int32_t last = 0;
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\'') quoted = !quoted;
      else if (!quoted && text[i] == ')') last = static_cast<int32_t>(i) + 1;
    }
    if (last == 0) return true;
    if (!ReduceGroup(text, last)) return false;
  }
}

}  // namespace kv
