/*
 * Turns the text of one expression into a blob of element lines and the type of its value.
 * CompileExpression checks the text, parks the live expression state and calls CompileChainText,
 * which has the scanner replace groups and calls with markers and then cuts the rest into operator
 * and operand pairs. EmitSpan splits those pairs by priority and pushes one line per chain on the
 * main stack, with BuildElement making the elements and AddElement checking their types. The steps
 * share Expression, Scanner and CompileError, and the work stops once a compile error is set.
 */
#include "kv/language/compiler/ExpressionCompiler.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/ExpressionScanner.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"

namespace kv {

namespace {

constexpr int32_t kErrCodeTooLarge = 47;
constexpr int32_t kErrExponentNumber = 229;

bool IsDecimalDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// A number is digits with at most one point; one written with an exponent (1E300, 2.5e-3)
// is refused with what to write instead, not left to read as a number, a name and an
// operator that is none. Names, texts and the digits inside names are passed over.
bool RefusedExponentNumber(std::string_view text) {
  const size_t n = text.size();
  bool quoted = false;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted || !IsNameChar(c)) continue;
    // The word stops at a quote, although IsNameChar accepts one, so that the outer loop meets the
    // quote and flips `quoted`.
    size_t j = i;
    while (j < n && text[j] != '\'' && IsNameChar(static_cast<uint8_t>(text[j]))) ++j;
    const std::string_view word = text.substr(i, j - i);
    i = j - 1;
    const size_t e = word.find_first_not_of("0123456789.");
    // e is the first character that is neither digit nor point: 0 means a name such as A1E5, npos
    // a plain number, and a letter other than E starts no exponent.
    if (e == 0 || e == std::string_view::npos || (word[e] != 'E' && word[e] != 'e')) continue;
    std::string number(word);
    // A signed exponent ends the word at its E, because + and - are no name characters. For 2.5e-3
    // the word is 2.5e, and the sign and digits behind it are added so that the message quotes the
    // whole number.
    if (e + 1 == word.size() && j + 1 < n && (text[j] == '+' || text[j] == '-') &&
        IsDecimalDigit(static_cast<uint8_t>(text[j + 1]))) {
      size_t k = j + 1;
      while (k < n && IsDecimalDigit(static_cast<uint8_t>(text[k]))) ++k;
      number += text.substr(j, k - j);
    } else if (e + 1 == word.size() || word.find_first_not_of("0123456789", e + 1) != std::string_view::npos) {
      // An E with nothing usable behind it (2E) or with more than digits behind it (1E5X) is not
      // taken for an exponent.
      continue;
    }
    CompileError.flag = 1;
    CompileError.text = CutText(GetErrorMessage(kErrExponentNumber) + " STTOR('" + number + "')");
    return true;
  }
  return false;
}

// One operand with the operator in front of it; the first operand has one too, since
// CompileChainText makes sure the text starts with a sign.
struct Pair {
  uint8_t op = kOpNone;
  std::string operand;
};

// A marker's number: one to `maxDigits` digits and nothing else.
bool MarkerNumber(std::string_view digits, size_t maxDigits, int32_t& n) {
  if (digits.empty() || digits.size() > maxDigits) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  n = 0;
  // Callers allow 2 or 9 digits, and 999999999 still fits an int32_t, so the conversion cannot
  // overflow.
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return true;
}

// Type of the top line of sub-expression n, or 0 when the slot is not in use.
int32_t SubExpressionType(int32_t n) {
  // The result keeps two failures apart for GroupElement: -1 for a number outside 1..subCount or
  // an empty slot, 0 for a stack without lines or with an untyped top line.
  if (n < 1 || n > Expression.subCount) return -1;
  const auto& s = Expression.subs[static_cast<size_t>(n - 1)];
  if (!s) return -1;
  return s->lines.empty() ? 0 : s->lines.back()->type;
}

// Makes the reference to a finished sub-expression from the digits of its group marker. The type
// of that sub-expression's top line goes both to `type` and into the element; a null result comes
// with the compile error set.
std::unique_ptr<RunElType> GroupElement(std::string_view digits, uint8_t op, int32_t& type) {
  int32_t n = 0;
  if (!MarkerNumber(digits, 2, n) || (type = SubExpressionType(n)) < 0) {
    SetCompileError(kErrNoSubExpression);
    return nullptr;
  }
  if (type == 0) {
    SetCompileError(kErrNoValueType);
    return nullptr;
  }
  auto el = MakeRefEl(kElSubStack, n, op);
  el->type = static_cast<uint16_t>(type);
  return el;
}

// Takes a call marker's text apart. If `rest` is 42, a group marker with 2 and a group marker with
// 1, the function is 42 and its arguments are sub-expressions 2 and 1, left to right. The argument
// types are strung into a signature that must equal the function's own, and the argument elements
// wait in `args` for AddElement.
std::unique_ptr<RunElType> CallElement(std::string_view rest, uint8_t op, std::unique_ptr<RunElLine>& args,
                                       int32_t& type) {
  const size_t firstGroup = rest.find(kGroupMarker);
  int32_t function = 0;
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = nullptr;
  // The order of these tests matters: `function` is filled by the first, and `list` must be known
  // to exist before FunctionAt uses it.
  if (!MarkerNumber(rest.substr(0, firstGroup), 9, function) || function == 0 || !list ||
      (entry = FunctionAt(*list, function)) == nullptr) {
    SetCompileError(kErrNoSubExpression);
    return nullptr;
  }
  args = std::make_unique<RunElLine>();
  std::string signature;
  size_t at = firstGroup;
  while (at != std::string_view::npos) {
    const size_t next = rest.find(kGroupMarker, at + 1);
    const std::string_view digits = rest.substr(at + 1, next == std::string_view::npos ? next : next - at - 1);
    int32_t argType = 0;
    auto arg = GroupElement(digits, kOpArgument, argType);
    if (!arg) return nullptr;
    signature += argType == kTypeText ? kArgText : kArgNumber;
    if (!PushRunEl(*args, arg)) return nullptr;
    at = next;
  }
  if (signature != entry->signature) {
    SetCompileErrorText(kErrSignature, entry->name);
    return nullptr;
  }
  // A result kind of 0 is no value type; ChainResultType refuses it as soon as an operator joins
  // the call to another operand.
  type = std::clamp(entry->resultKind, 0, 2);
  auto el = MakeRefEl(kElFunction, function, op);
  el->type = static_cast<uint16_t>(type);
  return el;
}

// Compiles operands i..j, whose operators (after the first) all rank above the operator
// in front of operand i, into lines of the main stack: one line per run of equal
// priority, the rightmost run first so that an evaluation consumes them newest first.
// `line` is the number of the line made, or -1 when the span is one operand.
bool EmitSpan(const std::vector<Pair>& pairs, size_t i, size_t j, int32_t& line) {
  line = -1;
  // A single operand needs no line of its own; the caller puts it straight into the line it is
  // building.
  if (i == j) return true;
  int32_t low = 6;
  for (size_t k = i + 1; k <= j; ++k) low = std::min(low, OperatorPriority(pairs[k].op));
  std::vector<size_t> starts{i};
  for (size_t k = i + 1; k <= j; ++k)
    if (OperatorPriority(pairs[k].op) == low) starts.push_back(k);
  std::vector<int32_t> childLines(starts.size(), -1);
  // The test comes before the decrement, so the unsigned index can run down to 0. Children push
  // their lines before this span's line is built, because BuildElement looks a referenced line up
  // on the main stack.
  for (size_t c = starts.size(); c-- > 0;) {
    const size_t end = c + 1 < starts.size() ? starts[c + 1] - 1 : j;
    if (!EmitSpan(pairs, starts[c], end, childLines[c])) return false;
  }
  auto made = std::make_unique<RunElLine>();
  for (size_t c = 0; c < starts.size(); ++c) {
    const Pair& p = pairs[starts[c]];
    std::unique_ptr<RunElType> el;
    std::unique_ptr<RunElLine> args;
    int32_t type = 0;
    // A child line is named by its number behind a chain marker, and its operator is the one in
    // front of the child's first operand.
    if (childLines[c] >= 0) {
      el = BuildElement(p.op, kChainMarker + std::to_string(childLines[c]), args, type);
    } else {
      el = BuildElement(p.op, p.operand, args, type);
      // Null without an error means the operand was not recognised; a bad marker has already set
      // its own, more exact error.
      if (!el && !CompileError.flag) SetCompileErrorText(kErrUnknownOperand, p.operand);
    }
    if (!el || !AddElement(std::move(el), type, *made, std::move(args))) return false;
  }
  // The count before the push is the index that the new line will have.
  line = Expression.main->count();
  if (line >= Expression.main->capacity) {
    SetCompileError(kErrTooManyOperands);
    return false;
  }
  return PushRunElLine(*Expression.main, made);
}

}  // namespace

// The readings are tried in a fixed order: number, quoted text, local variable, global variable,
// marker. A local variable therefore hides a global one of the same name. Names are looked up in
// upper case, while a text constant keeps its case.
std::unique_ptr<RunElType> BuildElement(uint8_t code, std::string_view operand, std::unique_ptr<RunElLine>& args,
                                        int32_t& checkType) {
  args.reset();
  checkType = 0;
  const std::string o = TrimText(operand);
  double number = 0.0;
  if (ReadDecimalReal(o, number)) {
    checkType = kTypeNumber;
    return MakeNumberEl(number, code);
  }
  if (o.size() >= 2 && o.front() == '\'' && o.back() == '\'') {
    checkType = kTypeText;
    return MakeTextEl(std::string_view(o).substr(1, o.size() - 2), code);
  }
  const std::string name = TextToUpper(o);
  int32_t n = 0;
  if (LocalVarTable && (n = FindVarIndex(*LocalVarTable, name)) > 0) {
    checkType = LocalVarTable->entries[static_cast<size_t>(n - 1)].value.kind;
    return MakeRefEl(kElLocal, n, code);
  }
  if ((n = FindVarIndex(CurrentTopTable(), name)) > 0) {
    checkType = CurrentTopTable().entries[static_cast<size_t>(n - 1)].value.kind;
    return MakeRefEl(kElGlobal, n, code);
  }
  // Taking the first character and the rest after it needs at least one character.
  if (o.empty()) return nullptr;
  const std::string_view rest = std::string_view(o).substr(1);
  switch (o.front()) {
    case kChainMarker: {
      if (!MarkerNumber(rest, 9, n)) {
        SetCompileError(kErrBadReferenceNumber);
        return nullptr;
      }
      const RunElLine* line = RunElStackLine(*Expression.main, n);
      if (!line) {
        SetCompileError(kErrBadChainReference);
        return nullptr;
      }
      // An untyped line cannot serve as an operand, since its type becomes the type of this
      // element.
      if (line->type == 0) {
        SetCompileError(kErrNoSubExpression);
        return nullptr;
      }
      checkType = line->type;
      auto el = MakeRefEl(kElChain, n, code);
      el->type = static_cast<uint16_t>(checkType);
      return el;
    }
    case kGroupMarker:
      return GroupElement(rest, code, checkType);
    case kCallMarker:
      return CallElement(rest, code, args, checkType);
    default:
      return nullptr;
  }
}

// Plus yields a number for two numbers and a text for any other mix, so 1 + 'a' is a text.
// Comparisons need two operands of one type and yield a number; the remaining operators take
// numbers only.
int32_t ChainResultType(int32_t left, int32_t right, uint8_t op) {
  const bool known = (left == kTypeNumber || left == kTypeText) && (right == kTypeNumber || right == kTypeText);
  if (!known) return 0;
  switch (op) {
    case kOpPlus:
      return left == kTypeNumber && right == kTypeNumber ? kTypeNumber : kTypeText;
    case kOpNotEqual: case kOpGreaterEqual: case kOpLessEqual:
    case kOpLess: case kOpEqual: case kOpGreater:
      return left == right ? kTypeNumber : 0;
    default:
      return left == kTypeNumber && right == kTypeNumber ? kTypeNumber : 0;
  }
}

// The first element gives the line its type and its operator is not looked at; each later one
// combines the type so far with its own. With a number in the line, + and a text turn the line's
// type from 1 to 2.
bool AddElement(std::unique_ptr<RunElType> el, int32_t checkType, RunElLine& line, std::unique_ptr<RunElLine> args) {
  int32_t type = checkType;
  if (line.count() > 0 && (type = ChainResultType(line.type, checkType, el->op)) == 0) {
    SetCompileError(kErrTypesDoNotFit);
    return false;
  }
  if (!PushRunEl(line, el)) return false;
  line.type = type;
  // The argument elements go directly behind their call and leave the line's type alone, since the
  // call already counted with its result type.
  if (args)
    for (auto& a : args->items)
      if (!PushRunEl(line, a)) return false;
  return true;
}

// Runs for the whole expression and, through CompileChainTextHook, again for each bracketed
// argument, so the Scanner of the pass outside is saved here and put back at the end. Unless an
// error was already pending, `text` comes back with its leading sign and with markers in place of
// groups.
void CompileChainText(std::string& text) {
  if (CompileError.flag) return;
  const ScannerState saved = Scanner;
  std::string t = TrimText(text);
  // With a sign in front the whole text reads as pairs: A*B becomes +A and *B.
  if (t.empty() || t[0] != '-') t = "+" + t;
  // Errors quote the text as written, not with its groups already turned into markers.
  const std::string written = TrimText(text);
  std::vector<Pair> pairs;
  if (ReduceAllGroups(t)) {
    // The bounds are set after the reduction because it changes the length of t.
    Scanner.lower = 1;
    Scanner.upper = static_cast<int32_t>(t.size());
    Scanner.position = 1;
    for (;;) {
      SkipBlanks(t, kScanRight);
      if (Scanner.position > Scanner.upper) break;
      Pair p;
      if (!ScanOperator(t, kScanRight, p.op)) {
        SetCompileErrorText(kErrBadOperator, written);
        break;
      }
      if (!ScanOperand(t, kScanRight, p.operand)) {
        SetCompileErrorText(kErrCannotCompile, written);
        break;
      }
      pairs.push_back(std::move(p));
    }
  }
  int32_t top = -1;
  // This test has to come before EmitSpan, as pairs.size() - 1 would wrap around for an empty
  // list.
  if (!CompileError.flag && pairs.empty()) SetCompileErrorText(kErrCannotCompile, written);
  if (!CompileError.flag && EmitSpan(pairs, 0, pairs.size() - 1, top)) {
    // The final line: the leading sign and the whole expression, on top of the stack.
    const std::string operand = top >= 0 ? kChainMarker + std::to_string(top) : pairs[0].operand;
    std::unique_ptr<RunElLine> args;
    int32_t type = 0;
    auto el = BuildElement(pairs[0].op, operand, args, type);
    if (!el && !CompileError.flag) SetCompileErrorText(kErrUnknownOperand, operand);
    auto line = std::make_unique<RunElLine>();
    if (el && AddElement(std::move(el), type, *line, std::move(args))) {
      if (Expression.main->count() >= Expression.main->capacity) SetCompileError(kErrTooManyOperands);
      else PushRunElLine(*Expression.main, line);
    }
  }
  text = t;
  Scanner = saved;
}

// Checks that need only the text come first, so a refusal there leaves the live expression
// untouched. Once the state is parked, success and failure both run through the free and the
// restore at the end.
bool CompileExpression(std::string_view text, std::string& blob, int32_t& resultType) {
  blob.clear();
  resultType = 0;
  if (CompileError.flag) return false;
  // The hook must be in place before the first group is reduced, because the scanner compiles
  // arguments through it.
  CompileChainTextHook = CompileChainText;
  if (text.size() > kShortTextMax) {
    SetCompileErrorText(kErrCannotCompile, CutText(text));
    return false;
  }
  switch (CheckBrackets(text)) {
    case 1:
      SetCompileError(kErrParentheses);
      return false;
    case 2:
      SetCompileError(kErrOpenQuote);
      return false;
    default:
      break;
  }
  if (RefusedExponentNumber(text)) return false;
  // A full save stack parks nothing; the live state is then not ours to reset.
  const int32_t parked = SavedExpressionCount();
  SaveExpressionState();
  if (SavedExpressionCount() == parked) return false;
  ResetExpressionState();
  Scanner = ScannerState{};
  std::string t(text);
  CompileChainText(t);
  if (!CompileError.flag && !InternalError.flag) {
    resultType = Expression.main->lines.back()->type;
    bool overflow = false;
    // The blob is taken while the compiled state is still live, before it is freed and the parked
    // one returns.
    blob = ExpressionToBlob(Expression, overflow);
    if (overflow) {
      SetCompileError(kErrCodeTooLarge);
      resultType = 0;
    }
  }
  FreeExpressionState();
  RestoreExpressionState();
  // An internal error leaves the blob empty, so it gives false even without a compile error.
  return !CompileError.flag && !blob.empty();
}

}  // namespace kv
