#include "qdw/commands/Evaluator.h"

#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <new>
#include <vector>

#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/NumberCode.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"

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

std::string PendingFunctionName;
int PendingFunctionNumber = 0;

namespace {

constexpr int kScellFunction = 37;
constexpr int kStackRoom = 40;
constexpr const char* kTooManyIndexes = "too many indexes";

// A group's value re-enters the text as a two-byte reference to a slot that holds it,
// so a result keeps its full precision and a text result stays data whatever it holds.
constexpr unsigned char kSlotMark = 0x01;
constexpr unsigned char kSlotBase = 0x80;
constexpr int kSlotCount = 64;

struct OperatorWord {
  const char* word;
  unsigned char code;
};
constexpr OperatorWord kOperatorWords[] = {{"+", 13},      {"-", 14},     {">=", 15},     {"<=", 16},     {"<>", 17},
                                           {" AND ", 18}, {" OR ", 19}, {" DIV ", 20}, {" MOD ", 21}};

bool IsOperatorChar(unsigned char c) {
  return (c >= 13 && c <= 21) || c == ' ' || c == ',' || c == '*' || c == '/' || c == '<' || c == '=' || c == '>' ||
         c == '^';
}

// Where the operand that starts at `pos` ends: at the next operator outside quotes.
size_t OperandEnd(std::string_view item, size_t pos) {
  bool quoted = false;
  size_t end = pos;
  while (end < item.size() && (quoted || !IsOperatorChar(static_cast<unsigned char>(item[end])))) {
    if (item[end] == '\'') quoted = !quoted;
    ++end;
  }
  return end;
}

bool IsNameLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0; }

bool IsNameChar(unsigned char c) {
  return IsNameLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == ':' || c == '@' || c == '\\' || c == '_';
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// "(1,'a')" as a program call shows its arguments; empty without any.
std::string ProgramCallArguments(const ExprValueList& list) {
  std::string text;
  for (int i = 0; i < list.count; ++i) {
    const ExprValue& v = list.items[i];
    text += i == 0 ? "(" : ",";
    text += v.kind == kValueNumber ? NumberToText(v.number) : "'" + ExprValueText(v) + "'";
  }
  return text.empty() ? text : text + ")";
}

// The level of an operator code, 0 for none; 1 binds tightest.
int OperatorLevel(unsigned char op) {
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

// The decimal number form of an operand: sign, digits, "." and digits, an exponent with
// digits. Anything else is no number.
bool ParseDecimal(std::string_view s, double& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  {
    // Names, the most common operands, and whole numbers go no further.
    size_t j = i + (i < s.size() && (s[i] == '+' || s[i] == '-'));
    if (j >= s.size() || !(IsDigit(s[j]) || s[j] == '.')) return false;
    if (s.size() - j <= 15) {
      int64_t n = 0;
      size_t k = j;
      while (k < s.size() && IsDigit(s[k])) n = n * 10 + (s[k++] - '0');
      if (k == s.size()) {
        value = s[i] == '-' ? -static_cast<double>(n) : static_cast<double>(n);
        return true;
      }
    }
  }
  std::string t;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    if (s[i] == '-') t += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) t += s[i++], ++digits;
  if (i < s.size() && s[i] == '.') {
    t += s[i++];
    while (i < s.size() && IsDigit(s[i])) t += s[i++], ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    t += 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) t += s[i++];
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) t += s[i++], ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  value = std::strtod(t.c_str(), nullptr);
  return true;
}

// ParseDecimal for a value: a number past the double's range (1E400) is run error 37,
// never an INF that would be stored and written into cells.
bool TextNumber(std::string_view s, double& value) {
  if (!ParseDecimal(s, value)) return false;
  if (!std::isfinite(value)) {
    value = 0;
    SetRunErrorNumber(37);
  }
  return true;
}

std::string CaptionError(int n, std::string_view operand) {
  return CaptionText(n) + " " + std::string(operand) + " ";
}

int RoundToIndex(double x) {
  const double r = RoundHalfEven(x);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return 0;
  return static_cast<int>(r);
}

// The innermost group: the first ")" outside quotes and the nearest "(" before it; both
// npos when there is none. False when only one of them is found.
bool FindInnermostGroup(const std::string& w, size_t& open, size_t& close) {
  close = std::string::npos;
  open = std::string::npos;
  bool quoted = false;
  for (size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted && c == '(') {
      open = i;
    } else if (!quoted && c == ')') {
      close = i;
      break;
    }
  }
  return (close == std::string::npos) == (open == std::string::npos);
}

std::string_view TrimSpaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The number a cell of a table holds, 0 for a cell that holds none.
ExprValue NumberFromCell(std::string_view cell) {
  ExprValue v;
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return v;
  }
  double x = 0;
  if (!TextNumber(TrimSpaces(cell.substr(0, 150)), x)) x = 0;
  SetExprValueNumber(v, x);
  return v;
}

// Restores the pending name and number of an outer evaluation.
struct PendingGuard {
  std::string name = PendingFunctionName;
  int number = PendingFunctionNumber;
  ~PendingGuard() {
    PendingFunctionName = std::move(name);
    PendingFunctionNumber = number;
  }
};

constexpr int kItemTooLong = -1;
// Texts left after a step: one mostly, a few for calls whose value is sometimes empty,
// more only for indexes that change (A(I) in a loop), which are planned as they come.
constexpr size_t kKeptNexts = 16;

// The operands of one item, made only as far as they are used: most items have one or
// three, and a full row of values costs more to make and drop than the arithmetic.
template <int kRoom>
class ValueStack {
 public:
  ValueStack() = default;
  ValueStack(const ValueStack&) = delete;
  ValueStack& operator=(const ValueStack&) = delete;
  ~ValueStack() {
    for (int i = 0; i < made_; ++i) At(i).~ExprValue();
  }
  ExprValue& operator[](int i) {
    while (made_ <= i) new (&At(made_++)) ExprValue();
    return At(i);
  }

 private:
  ExprValue& At(int i) { return *std::launder(reinterpret_cast<ExprValue*>(raw_ + i * sizeof(ExprValue))); }
  alignas(ExprValue) unsigned char raw_[kRoom * sizeof(ExprValue)];
  int made_ = 0;
};
using ItemValues = ValueStack<kStackRoom + 1>;
using SlotValues = ValueStack<kSlotCount>;

// Operator words become one-byte codes outside quotes, so items and operands part at
// single characters.
void EncodeOperatorWords(std::string& w) {
  // Callers cut the text to the short length first.
  unsigned char upper[kMaxText + 1], outside[kMaxText + 1];  // outside: 1 where not in quotes
  if (w.size() > kMaxText) w.resize(kMaxText);
  for (size_t i = 0; i < w.size(); ++i) upper[i] = UpcaseCyrChar(static_cast<unsigned char>(w[i]));
  bool quoted = false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (w[i] == '\'') quoted = !quoted;
    outside[i] = (!quoted && w[i] != '\'') ? 1 : 0;
    // Slot references are made here only; one typed in is no reference.
    if (outside[i] && static_cast<unsigned char>(w[i]) == kSlotMark) w[i] = '?';
  }
  for (const OperatorWord& row : kOperatorWords) {
    const std::string_view word = row.word;
    if (std::string_view(reinterpret_cast<const char*>(upper), w.size()).find(word) == std::string_view::npos) continue;
    const bool sign = word.size() == 1;
    for (size_t i = 0; i + word.size() <= w.size();) {
      bool match = true;
      for (size_t k = 0; k < word.size() && match; ++k)
        match = outside[i + k] && upper[i + k] == static_cast<unsigned char>(word[k]);
      if (match && sign && i > 0 && (w[i - 1] == 'E' || w[i - 1] == 'e') && i + 2 < w.size() &&
          IsDigit(w[i + 1]) && IsDigit(w[i + 2]))
        match = false;
      if (!match) {
        ++i;
        continue;
      }
      w[i] = static_cast<char>(row.code);
      for (size_t k = 1; k < word.size(); ++k) w[i + k] = ' ';
      i += word.size();
    }
  }
}

int FreeSlot(const std::string& w) {
  bool used[kSlotCount] = {};
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (static_cast<unsigned char>(w[i]) == kSlotMark) {
      const int k = static_cast<unsigned char>(w[i + 1]) - kSlotBase;
      if (k >= 0 && k < kSlotCount) used[k] = true;
    }
  for (int k = 0; k < kSlotCount; ++k)
    if (!used[k]) return k;
  return -1;
}


void PlanOperand(std::string_view operand, size_t slotCount, ExprPlanOperand& planned) {
  if (operand.empty()) {
    planned.kind = ExprPlanOperand::kEmpty;
    return;
  }
  if (operand.size() == 2 && static_cast<unsigned char>(operand[0]) == kSlotMark) {
    const int k = static_cast<unsigned char>(operand[1]) - kSlotBase;
    if (k >= 0 && static_cast<size_t>(k) < slotCount) {
      planned.kind = ExprPlanOperand::kSlot;
      planned.slot = k;
      return;
    }
  }
  if (operand.front() == '\'' && operand.back() == '\'') {
    planned.kind = ExprPlanOperand::kText;
    planned.text = operand.size() >= 2 ? operand.substr(1, operand.size() - 2) : std::string_view();
    return;
  }
  if (ParseDecimal(operand, planned.number)) {
    // A number past the double's range is refused, never an INF stored in cells.
    planned.kind = std::isfinite(planned.number) ? ExprPlanOperand::kNumber : ExprPlanOperand::kOverflow;
    return;
  }
  planned.source = operand;
  const unsigned char head = UpcaseCyrChar(static_cast<unsigned char>(operand[0]));
  if (!((head >= 'A' && head <= 'Z') || (head >= 0xC0 && head <= 0xDF))) {
    planned.kind = ExprPlanOperand::kUnknown;
    return;
  }
  planned.kind = ExprPlanOperand::kName;
  planned.text = UpcaseCyrText(operand);
  planned.cellForm = operand.size() >= 2 && head <= 'Z' && ReadIntegerText(operand.substr(1), planned.row);
  planned.column = head - 'A' + 1;
}

// An item: operands joined by operators. Without a leading operator the first operand
// follows an implied "+"; a leading minus is zero minus the rest.
void PlanItem(std::string_view item, size_t slotCount, ExprPlanItem& planned) {
  item = TrimSpaces(item);
  if (item.empty()) {
    planned.error = 24;
    return;
  }
  int count = 0;
  size_t pos = 0;
  unsigned char op = 13;
  const unsigned char first = static_cast<unsigned char>(item[0]);
  if (first == 14) {
    planned.leadingMinus = true;
    count = 1;
  }
  bool wantOperator = first == 13 || first == 14;
  while (pos < item.size()) {
    if (wantOperator) {
      op = static_cast<unsigned char>(item[pos]);
      if (!IsOperatorChar(op) || op == ' ' || op == ',') {
        planned.error = 25;
        return;
      }
      ++pos;
      while (pos < item.size() && item[pos] == ' ') ++pos;
    }
    wantOperator = true;
    const size_t end = OperandEnd(item, pos);
    if (count == kStackRoom) {
      planned.error = kItemTooLong;
      return;
    }
    ExprPlanOperand& operand = planned.operands.emplace_back();
    operand.op = op;
    PlanOperand(item.substr(pos, end - pos), slotCount, operand);
    ++count;
    pos = end;
    while (pos < item.size() && item[pos] == ' ') ++pos;
  }
  // Levels bind from the tightest, each from the left: the order worked out on the
  // operands' places.
  std::vector<uint8_t> place, ops;
  if (planned.leadingMinus) place.push_back(0), ops.push_back(13);
  for (const ExprPlanOperand& o : planned.operands) place.push_back(static_cast<uint8_t>(place.size())), ops.push_back(o.op);
  for (int level = 1; level <= 6 && place.size() > 1; ++level) {
    for (size_t k = 1; k < place.size();) {
      if (OperatorLevel(ops[k]) != level) {
        ++k;
        continue;
      }
      planned.steps.push_back({place[k - 1], place[k], ops[k]});
      place.erase(place.begin() + static_cast<std::ptrdiff_t>(k));
      ops.erase(ops.begin() + static_cast<std::ptrdiff_t>(k));
    }
  }
}

// The step of an encoded working text.
std::unique_ptr<ExprPlan> PlanStep(std::string text, size_t slotCount) {
  auto plan = std::make_unique<ExprPlan>();
  ExprPlan& p = *plan;
  p.text = std::move(text);
  p.slotCount = slotCount;
  size_t open = 0, close = 0;
  if (!FindInnermostGroup(p.text, open, close)) {
    p.unmatched = true;
    return plan;
  }
  p.whole = open == std::string::npos;
  std::string_view inside = p.text;
  if (!p.whole) {
    p.open = open;
    p.close = close;
    size_t end = open;
    while (end > 0 && p.text[end - 1] == ' ') --end;
    p.named = end > 0 && IsNameChar(static_cast<unsigned char>(p.text[end - 1]));
    p.freeSlot = FreeSlot(p.text);
    inside = inside.substr(open + 1, close - open - 1);
  }
  // Items part at commas outside quotes; an empty group is one empty item, and the
  // evaluation stops at the item that fills the list.
  std::string_view rest = TrimSpaces(inside);
  while ((p.items.empty() || !rest.empty()) && p.items.size() < static_cast<size_t>(kExprValueListSize)) {
    bool quoted = false;
    size_t end = 0;
    while (end < rest.size() && (quoted || rest[end] != ',')) {
      if (rest[end] == '\'') quoted = !quoted;
      ++end;
    }
    PlanItem(rest.substr(0, end), slotCount, p.items.emplace_back());
    rest = end < rest.size() ? TrimSpaces(rest.substr(end + 1)) : std::string_view();
  }
  return plan;
}

std::unique_ptr<ExprPlan> PlanExpression(std::string_view expression) {
  std::string w = ShortText(expression);
  EncodeOperatorWords(w);
  return PlanStep(std::move(w), 0);
}

// before + slot 0 + after: the value goes in as a slot reference, never as text.
std::unique_ptr<ExprPlan> PlanExpressionWithValue(std::string_view before, std::string_view after) {
  std::string w = ShortText(before), tail = ShortText(after);
  EncodeOperatorWords(w);
  EncodeOperatorWords(tail);
  return PlanStep(ShortText(w + std::string{static_cast<char>(kSlotMark), static_cast<char>(kSlotBase)} + tail), 1);
}


// One evaluation of a plan: the slots its groups fill.
class Evaluation {
 public:
  explicit Evaluation(size_t slotCount) : slotCount_(slotCount) {}
  ExprValue Run(ExprPlan& plan);
  ExprValue& Slot(int k) { return slots_[k]; }

 private:
  ExprValue RunGroup(ExprPlan& step, int& function);
  void RunItem(ExprPlanItem& item, ExprValue& result);
  void OperandValue(ExprPlanOperand& operand, ExprValue& v);
  void Combine(ExprValue& left, ExprValue& right, unsigned char op);
  void ReduceItem(unsigned char* ops, ItemValues& values, int count);
  ExprValue CallFunction(int function, ExprValueList& list);
  ExprValue TableCell(int function, const ExprValue& row, const ExprValue& column);
  int ParseGroupName(const std::string& w, size_t a, size_t& deleteFrom);
  std::string Readable(std::string_view text);
  ExprPlan* NextStep(ExprPlan& step, size_t from, const std::string& literal, std::unique_ptr<ExprPlan>& passing);

  SlotValues slots_;
  size_t slotCount_;  // slots 0 .. slotCount_ - 1 have been filled
};

std::string Evaluation::Readable(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kSlotMark && i + 1 < text.size()) {
      const int k = static_cast<unsigned char>(text[i + 1]) - kSlotBase;
      if (k >= 0 && static_cast<size_t>(k) < slotCount_) {
        out += FormatValueText(slots_[k]);
        ++i;
        continue;
      }
    }
    if (c >= 13 && c <= 21) {
      for (const OperatorWord& row : kOperatorWords)
        if (row.code == c) out += TrimBlanks(row.word);
      continue;
    }
    out += static_cast<char>(c);
  }
  return ShortText(out);
}

int Evaluation::ParseGroupName(const std::string& w, size_t a, size_t& deleteFrom) {
  size_t end = a;
  while (end > 0 && w[end - 1] == ' ') --end;
  size_t start = end;
  while (start > 0 && IsNameChar(static_cast<unsigned char>(w[start - 1]))) --start;
  const std::string name = w.substr(start, end - start);
  if (!name.empty() && (name[0] == '.' || name[0] == ':')) {
    PendingFunctionName = UpcaseCyrText(TrimBlanks(w.substr(0, end)));
    return 0;
  }
  deleteFrom = start;
  const int function = FunctionOfName(name);
  if (function == kTableReference) {
    // SCELL T(r, c) reads a cell's text from table T.
    size_t wordEnd = start;
    while (wordEnd > 0 && w[wordEnd - 1] == ' ') --wordEnd;
    size_t wordStart = wordEnd;
    while (wordStart > 0 && IsNameLetter(static_cast<unsigned char>(w[wordStart - 1]))) --wordStart;
    if (wordEnd > wordStart && (wordStart == 0 || !IsNameChar(static_cast<unsigned char>(w[wordStart - 1]))) &&
        FunctionTable && FindFunctionName(*FunctionTable, w.substr(wordStart, wordEnd - wordStart)) == kScellFunction) {
      deleteFrom = wordStart;
      return kScellFunction;
    }
  }
  return function;
}

// A cell of the table named before the group, else of the current table: its number,
// or for SCELL its text.
ExprValue Evaluation::TableCell(int function, const ExprValue& rowValue, const ExprValue& columnValue) {
  const int row = RoundToIndex(rowValue.number), column = RoundToIndex(columnValue.number);
  // The name is copied only for a table named by file, not in a loop over the current one.
  std::string name;
  if (!PendingFunctionName.empty() && PendingFunctionName != "SCELL") {
    name = PendingFunctionName;
    if (name[0] == '@' && GlobalVariables) {
      std::string text;
      if (GetStringVariable(*GlobalVariables, name.substr(1), text)) name = text;
    }
    if (name == "SCELL") name.clear();
  }
  std::string cell;
  if (name.empty()) {
    if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, row, column)) {
      SetRunErrorNumber(70);
      return {};
    }
    cell = GetTableCell(*CurrentTable, row, column);
  } else {
    cell = GetExEl(AddBsfExtension(name), row, column);
  }
  if (function != kScellFunction) return NumberFromCell(cell);
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return {};
  }
  ExprValue result;
  SetExprValueText(result, TrimBlanksSide(cell, 2));
  return result;
}

ExprValue Evaluation::CallFunction(int function, ExprValueList& list) {
  ExprValue result;
  if (function == kTableReference || function == kScellFunction) {
    if (function == kScellFunction && FunctionTable) {
      const FuncEntry* e = FunctionAt(*FunctionTable, kScellFunction);
      const std::string kinds = e ? FunctionArgKinds(*e) : std::string();
      bool fits = static_cast<int>(kinds.size()) == list.count;
      for (int i = 0; fits && i < list.count; ++i) fits = list.items[i].kind == static_cast<unsigned char>(kinds[i]);
      if (!fits) {
        SetRunErrorNumber(70);
        return {};
      }
    }
    if (list.count != 2) {
      SetRunErrorNumber(80);
      return {};
    }
    return TableCell(function, list.items[0], list.items[1]);
  }
  if (function == kProgramCall) {
    const std::string name = PendingFunctionName;
    // Called from a command line rather than a program: the user sees what runs.
    const bool report = ProgramRunning == 0;
    if (report && Hooks().ShowReportHook) Hooks().ShowReportHook(name + ProgramCallArguments(list));
    ExecuteProgramFileWithArguments(AddBsfExtension(name), list);
    PendingFunctionName = name;
    if (report && Hooks().CloseReportHook) Hooks().CloseReportHook();
    if (IsRunErrorSet()) return {};
    LookupVariableValue(kSresultVariable, result);
    return result;
  }
  // Argument kinds first, as every function checks them.
  const FuncEntry* e = FunctionTable ? FunctionAt(*FunctionTable, function) : nullptr;
  if (!e) {
    SetRunErrorNumber(57);
    return {};
  }
  const std::string kinds = FunctionArgKinds(*e);
  bool fits = static_cast<int>(kinds.size()) == list.count;
  for (int i = 0; fits && i < list.count; ++i) fits = list.items[i].kind == static_cast<unsigned char>(kinds[i]);
  if (!fits) {
    SetRunErrorNumber(70);
    return {};
  }
  return CallBuiltinFunction(function, list);
}


// Combines the operands level by level, each level from the left; stops at a run error.
void Evaluation::ReduceItem(unsigned char* ops, ItemValues& values, int count) {
  for (int level = 1; level <= 6 && count > 1; ++level) {
    for (int k = 1; k < count;) {
      if (OperatorLevel(ops[k]) != level) {
        ++k;
        continue;
      }
      Combine(values[k - 1], values[k], ops[k]);
      if (IsRunErrorSet()) return;
      for (int j = k; j + 1 < count; ++j) {
        ops[j] = ops[j + 1];
        values[j] = std::move(values[j + 1]);
      }
      --count;
    }
  }
}

void Evaluation::Combine(ExprValue& left, ExprValue& right, unsigned char op) {
  if (left.kind == kValueEmpty || right.kind == kValueEmpty) {
    SetRunErrorNumber(82);
    return;
  }
  if (left.kind == kValueNumber && right.kind == kValueNumber) {
    const double x = ApplyNumberOperator(op, left.number, right.number);
    if (!IsRunErrorSet()) left.number = x;
    return;
  }
  const std::string l = left.kind == kValueText ? ExprValueText(left) : NumberToText(left.number);
  const std::string r = right.kind == kValueText ? ExprValueText(right) : NumberToText(right.number);
  ExprValue v = ApplyStringOperator(op, l, r);
  if (!IsRunErrorSet()) left = std::move(v);
}

ExprPlan* Evaluation::NextStep(ExprPlan& step, size_t from, const std::string& literal,
                               std::unique_ptr<ExprPlan>& passing) {
  for (ExprPlan::Next& n : step.next)
    if (n.from == from && n.slotCount == slotCount_ && n.literal == literal) return n.plan.get();
  std::unique_ptr<ExprPlan> made =
      PlanStep(ShortText(step.text.substr(0, from) + literal + step.text.substr(step.close + 1)), slotCount_);
  if (step.next.size() < kKeptNexts) {
    step.next.push_back({from, slotCount_, literal, std::move(made)});
    return step.next.back().plan.get();
  }
  passing = std::move(made);
  return passing.get();
}

ExprValue Evaluation::Run(ExprPlan& plan) {
  ExprPlan* step = &plan;
  std::unique_ptr<ExprPlan> passing;
  for (;;) {
    ExprPlan& s = *step;
    if (s.unmatched) {
      SetRunErrorNumber(59);
      return {};
    }
    PendingFunctionName.clear();
    PendingFunctionNumber = 0;
    int function = 0;
    size_t from = s.open;
    if (s.named) function = ParseGroupName(s.text, s.open, from);
    ExprValue v = RunGroup(s, function);
    if (IsRunErrorSet() || StopRequest != 0) return {};
    if (s.whole) return v;

    std::string literal;
    if (function == 0) from = s.open;  // a function's name goes with its group
    if (function == 0 && s.named && IsNameChar(static_cast<unsigned char>(s.text[s.open - 1]))) {
      // The value becomes part of the name before it: A(2+1) is A3.
      if (v.kind == kValueText && ExprValueText(v).find('\'') != std::string::npos) {
        SetRunError(CaptionError(26, Readable(std::string_view(s.text).substr(0, s.open)) + FormatValueText(v)));
        return {};
      }
      literal = FormatValueText(v);
    } else if (v.kind != kValueEmpty) {
      // An empty value leaves no slot: the text closes up.
      const int k = s.freeSlot;
      if (k < 0) {
        SetRunError(kTooManyIndexes);
        return {};
      }
      slots_[k] = std::move(v);
      if (static_cast<size_t>(k) >= slotCount_) slotCount_ = static_cast<size_t>(k) + 1;
      literal = {static_cast<char>(kSlotMark), static_cast<char>(kSlotBase + k)};
    }
    step = NextStep(s, from, literal, passing);
  }
}

ExprValue Evaluation::RunGroup(ExprPlan& step, int& function) {
  ExprValue first;
  RunItem(step.items[0], first);
  if (IsRunErrorSet()) return {};
  if (step.items.size() == 1 && function == 0) {
    // One plain item, the most common group: no list to fill.
    PendingFunctionNumber = 0;
    return first;
  }
  if (step.items.size() == 2 && function == 0) {
    // A cell of the current table, (row, column): as common in loops, and no list either.
    ExprValue column;
    RunItem(step.items[1], column);
    if (IsRunErrorSet()) return {};
    function = PendingFunctionNumber = kTableReference;
    return TableCell(function, first, column);
  }
  ExprValueList list;
  list.items[list.count++] = std::move(first);
  for (size_t i = 1; i < step.items.size(); ++i) {
    ExprValue v;
    RunItem(step.items[i], v);
    if (IsRunErrorSet()) return {};
    list.items[list.count++] = std::move(v);
  }
  if (list.count >= kExprValueListSize) {
    SetRunError(kTooManyIndexes);
    return {};
  }
  if (list.count == 2 && function == 0) function = kTableReference;
  PendingFunctionNumber = function;
  if (function != 0) return CallFunction(function, list);
  return std::move(list.items[0]);
}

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

void Evaluation::OperandValue(ExprPlanOperand& operand, ExprValue& v) {
  switch (operand.kind) {
    case ExprPlanOperand::kNumber: SetExprValueNumber(v, operand.number); return;
    case ExprPlanOperand::kText: SetExprValueText(v, operand.text); return;
    case ExprPlanOperand::kSlot: CopyExprValue(slots_[operand.slot], v); return;
    case ExprPlanOperand::kEmpty: SetRunError(CaptionText(24)); return;
    case ExprPlanOperand::kOverflow: SetRunErrorNumber(37); return;
    case ExprPlanOperand::kUnknown: SetRunError(CaptionError(26, Readable(operand.source))); return;
    case ExprPlanOperand::kName: break;
  }
  const int32_t row = operand.row;
  if (operand.cellForm && CurrentTable && CurrentTable->open && CurrentTable->format && row >= 1 &&
      row <= CurrentTable->rowCount && operand.column <= CurrentTable->format->columnCount) {
    v = NumberFromCell(GetTableCell(*CurrentTable, row, operand.column));
    return;
  }
  if (const int i = VariableOf(operand))
    LookupVariableValue(i, v);
  else
    SetRunError(CaptionError(26, Readable(operand.source)));
}

// The operand's value when it is a number that needs no value made: a literal, a
// number in a slot or a stored number variable. False, with nothing changed, otherwise.
inline bool OperandNumber(ExprPlanOperand& operand, SlotValues* slots, double& x) {
  switch (operand.kind) {
    case ExprPlanOperand::kNumber: x = operand.number; return true;
    case ExprPlanOperand::kSlot:
      if (!slots || (*slots)[operand.slot].kind != kValueNumber) return false;
      x = (*slots)[operand.slot].number;
      return true;
    case ExprPlanOperand::kName: break;
    default: return false;
  }
  if (operand.cellForm) return false;
  const int i = VariableOf(operand);
  return i != 0 && StoredNumberVariable(i, x);
}

// ReduceItem for operands that are all numbers, in the planned order.
void ReduceNumbers(const std::vector<ExprPlanItem::Step>& steps, double* numbers) {
  for (const ExprPlanItem::Step& step : steps) {
    const double l = numbers[step.left], r = numbers[step.right];
    const double x = step.op == 13 ? l + r : step.op == 14 ? l - r : ApplyNumberOperator(step.op, l, r);
    if (!std::isfinite(x)) SetRunErrorNumber(37);
    if (IsRunErrorSet()) return;
    numbers[step.left] = x;
  }
}

void Evaluation::RunItem(ExprPlanItem& item, ExprValue& result) {
  unsigned char ops[kStackRoom + 1];
  // Plain numbers while every operand is one; the first other value moves them all into
  // values, for Combine. An evaluation that starts under a run error makes values, as
  // it stops after the first operand.
  double numbers[kStackRoom + 1];
  bool plain = !IsRunErrorSet();
  ItemValues values;
  int count = 0;
  if (item.leadingMinus) {
    ops[0] = 13;
    numbers[0] = 0;
    if (!plain) SetExprValueNumber(values[0], 0);
    count = 1;
  }
  for (ExprPlanOperand& operand : item.operands) {
    ops[count] = operand.op;
    if (plain && OperandNumber(operand, &slots_, numbers[count])) {
      ++count;
      continue;
    }
    ExprValue v;
    OperandValue(operand, v);
    if (IsRunErrorSet()) return;
    if (plain && v.kind == kValueNumber) {
      numbers[count++] = v.number;
      continue;
    }
    if (plain) {
      for (int j = 0; j < count; ++j) SetExprValueNumber(values[j], numbers[j]);
      plain = false;
    }
    values[count] = std::move(v);
    ++count;
  }
  if (item.error != 0) {
    SetRunError(item.error == kItemTooLong ? std::string(kTooManyIndexes) : CaptionText(item.error));
    return;
  }
  if (plain) {
    ReduceNumbers(item.steps, numbers);
    if (!IsRunErrorSet()) SetExprValueNumber(result, numbers[0]);
    return;
  }
  ReduceItem(ops, values, count);
  if (!IsRunErrorSet()) result = std::move(values[0]);
}

// The number road: plans whose operands are all numbers (literals, stored number
// variables, groups of them and cells of the current table) are worked out on plain
// numbers, with no values, slots or evaluation made. It does what the evaluation does
// and stops, with nothing changed, where that would do more: the evaluation then runs
// the plan from its start.
class NumberRoad {
 public:
  // False: nothing done. True: `x` is the result, unless a run error was set.
  bool Run(ExprPlan& plan, double& x);

 private:
  bool Item(ExprPlanItem& item, double& x);
  bool Cell(double rowNumber, double columnNumber, double& x);

  double slots_[kSlotCount];
  size_t slotCount_ = 0;
};

void MakeCode(ExprPlanItem& item) {
  NumberCode& code = item.code;
  code.loads.clear();
  code.steps.clear();
  code.variables = GlobalVariables;
  code.generation = VariableNamesGeneration;
  code.numbersOnly = code.binary = false;
  code.result = nullptr;
  if (item.error != 0) return;
  if (item.leadingMinus) code.loads.push_back({0, 0});
  for (ExprPlanOperand& operand : item.operands) {
    switch (operand.kind) {
      case ExprPlanOperand::kNumber: code.loads.push_back({operand.number, 0}); continue;
      case ExprPlanOperand::kSlot: code.loads.push_back({0, -1 - operand.slot}); continue;
      case ExprPlanOperand::kName: break;
      default: return;
    }
    if (operand.cellForm) return;
    const int i = VariableOf(operand);
    if (i == 0 || IsLiveVariable(i)) return;
    code.loads.push_back({0, i});
  }
  for (const ExprPlanItem::Step& step : item.steps) code.steps.push_back({step.left, step.right, step.op});
  code.binary = code.loads.size() == 2 && code.steps.size() == 1 && code.steps[0].left == 0 && code.steps[0].right == 1;
  code.MakeDirect();
  code.numbersOnly = true;
}

// An item on plain numbers; `slots` holds `slotCount` numbers of groups before it.
inline bool ItemNumber(ExprPlanItem& item, const double* slots, size_t slotCount, double& x) {
  if (!item.code.Current()) MakeCode(item);
  return item.code.numbersOnly && RunNumberCode(item.code, slots, slotCount, x);
}

bool NumberRoad::Item(ExprPlanItem& item, double& x) { return ItemNumber(item, slots_, slotCount_, x); }

// As TableCell for the current table, from the read cache.
bool NumberRoad::Cell(double rowNumber, double columnNumber, double& x) {
  const int row = RoundToIndex(rowNumber), column = RoundToIndex(columnNumber);
  if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, row, column) || IsErrorPending())
    return false;
  std::string_view cell;
  if (!CachedTableCell(*CurrentTable, row, column, cell)) return false;
  if (!TextNumber(TrimSpaces(cell.substr(0, 150)), x)) x = 0;
  return true;
}

bool NumberRoad::Run(ExprPlan& plan, double& x) {
  ExprPlan* step = &plan;
  for (;;) {
    ExprPlan& s = *step;
    if (s.unmatched || s.named || s.items.empty() || s.items.size() > 2) return false;
    double v = 0;
    if (!Item(s.items[0], v)) return false;
    if (IsRunErrorSet()) return true;
    if (s.items.size() == 2) {
      // (row, column): a cell of the current table.
      double column = 0;
      if (!Item(s.items[1], column)) return false;
      if (IsRunErrorSet()) return true;
      if (!Cell(v, column, v)) return false;
      if (IsRunErrorSet()) return true;
    }
    if (s.whole) {
      x = v;
      return true;
    }
    const int k = s.freeSlot;
    if (k < 0) return false;
    slots_[k] = v;
    if (static_cast<size_t>(k) >= slotCount_) slotCount_ = static_cast<size_t>(k) + 1;
    ExprPlan* next = nullptr;
    for (ExprPlan::Next& n : s.next)
      if (n.from == s.open && n.slotCount == slotCount_ && n.literal.size() == 2 &&
          static_cast<unsigned char>(n.literal[0]) == kSlotMark &&
          static_cast<unsigned char>(n.literal[1]) == kSlotBase + k) {
        next = n.plan.get();
        break;
      }
    // A text not yet met: the evaluation plans it.
    if (!next) return false;
    step = next;
  }
}

bool NumberOfPlan(ExprPlan& plan, double& x) {
  if (IsRunErrorSet() || StopRequest != 0) return false;
  NumberRoad road;
  return road.Run(plan, x);
}

// Every evaluation comes here: `inserted` fills slot 0 of a plan made with a value.
ExprValue RunPlan(ExprPlan& plan, const ExprValue* inserted) {
  ExprValue v;
  if (!inserted && !IsRunErrorSet() && StopRequest == 0) {
    double x = 0;
    if (NumberOfPlan(plan, x)) {
      if (!IsRunErrorSet()) SetExprValueNumber(v, x);
      return v;
    }
  }
  {
    PendingGuard guard;
    Evaluation e(plan.slotCount);
    if (inserted) CopyExprValue(*inserted, e.Slot(0));
    v = e.Run(plan);
  }
  if (IsRunErrorSet()) ClearExprValue(v);
  return v;
}

}  // namespace

PreparedExpression::PreparedExpression(std::string text) : text_(std::move(text)) {}

PreparedExpression::PreparedExpression(std::string before, std::string after)
    : text_(std::move(before)), after_(std::move(after)), withValue_(true) {}

PreparedExpression::~PreparedExpression() = default;

ExprValue PreparedExpression::Eval() {
  if (withValue_) return {};
  if (!plan_) MakePlan();
  return RunPlan(*plan_, nullptr);
}

ExprValue PreparedExpression::EvalWithValue(const ExprValue& value) {
  if (!withValue_) return Eval();
  if (!plan_) plan_ = PlanExpressionWithValue(text_, after_);
  return RunPlan(*plan_, &value);
}

void PreparedExpression::MakePlan() {
  plan_ = PlanExpression(text_);
  // The common expression: one item, no groups.
  ExprPlanItem* single = plan_->whole && plan_->items.size() == 1 ? &plan_->items[0] : nullptr;
  code_ = single ? &single->code : nullptr;
  single_ = single;
}

const NumberCode* PreparedExpression::MakeNumberCode() {
  if (withValue_) return nullptr;
  if (!plan_) MakePlan();
  if (!single_) return nullptr;
  if (!code_->Current()) MakeCode(*single_);
  return code_->numbersOnly ? code_ : nullptr;
}

bool PreparedExpression::TryNumber(double& x) {
  if (withValue_) return false;
  if (!plan_) MakePlan();
  if (single_) return !IsRunErrorSet() && StopRequest == 0 && ItemNumber(*single_, nullptr, 0, x);
  return NumberOfPlan(*plan_, x);
}

double PreparedExpression::EvalNumber() {
  double x = 0;
  if (TryNumber(x)) return IsRunErrorSet() ? 0 : x;
  ExprValue v = Eval();
  return !IsRunErrorSet() && v.kind == kValueNumber ? v.number : 0;
}

namespace {

// Programs and block commands evaluate the same few texts again and again: their plans
// are kept, shared with a running evaluation that a nested one could push out.
struct KeptPlan {
  std::string before, after;
  bool withValue = false;
  std::shared_ptr<ExprPlan> plan;
};
std::array<KeptPlan, 256> KeptPlans;

std::shared_ptr<ExprPlan> KeptPlanOf(std::string_view before, const ExprValue* inserted, std::string_view after) {
  const size_t h = std::hash<std::string_view>{}(before) * 31 + (inserted ? std::hash<std::string_view>{}(after) + 1 : 0);
  KeptPlan& kept = KeptPlans[h % KeptPlans.size()];
  if (!kept.plan || kept.withValue != (inserted != nullptr) || kept.before != before || kept.after != after) {
    kept.before = before;
    kept.after = inserted ? after : std::string_view();
    kept.withValue = inserted != nullptr;
    kept.plan = inserted ? PlanExpressionWithValue(before, after) : PlanExpression(before);
  }
  return kept.plan;
}

}  // namespace

ExprValue EvalExprValue(std::string_view text) {
  const std::shared_ptr<ExprPlan> plan = KeptPlanOf(text, nullptr, {});
  return RunPlan(*plan, nullptr);
}

ExprValue EvalExprWithValue(std::string_view before, const ExprValue& value, std::string_view after) {
  const std::shared_ptr<ExprPlan> plan = KeptPlanOf(before, &value, after);
  return RunPlan(*plan, &value);
}

double EvalExprNumber(std::string_view text) {
  ExprValue v = EvalExprValue(text);
  return !IsRunErrorSet() && v.kind == kValueNumber ? v.number : 0;
}

std::string EvalExprText(std::string_view text) {
  ExprValue v = EvalExprValue(text);
  if (IsRunErrorSet()) return {};
  if (v.kind == kValueNumber) {
    SetRunErrorWithText(84, text);
    return {};
  }
  return ExprValueText(v);
}

bool EvalNextArgument(std::string& text, ExprValue& value, std::string_view delimiters) {
  ClearExprValue(value);
  text = TrimBlanks(text);
  int depth = 0;
  bool quoted = false;
  size_t end = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        SetRunErrorNumber(59);
        return false;
      }
      --depth;
    } else if (depth == 0 && delimiters.find(c) != std::string_view::npos) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos && (quoted || depth != 0)) {
    // Open quotes or parentheses: no item.
    value = EvalExprValue("");
    text.clear();
    return false;
  }
  const std::string item = TrimBlanks(end == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, end));
  if (!item.empty() && item[0] == '@')
    SetExprValueText(value, item);
  else
    value = EvalExprValue(item);
  text = end == std::string::npos ? std::string() : TrimBlanks(std::string_view(text).substr(end + 1));
  return !IsRunErrorSet();
}

void EvalArgumentList(std::string_view argumentText, ExprValueList& list, std::string_view delimiters) {
  std::string text = TrimBlanks(argumentText);
  StripParentheses(text);
  TruncateExprValues(list, 0);
  while (!text.empty() && !IsRunErrorSet()) {
    if (list.count == kExprValueListSize) {
      SetRunError(kTooManyIndexes);
      break;
    }
    ExprValue v;
    if (EvalNextArgument(text, v, delimiters)) list.items[list.count++] = std::move(v);
  }
}

bool IsValidName(std::string_view text) {
  for (unsigned char c : text) {
    const unsigned char u = UpcaseCyrChar(c);
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '_' || (u >= 0xC0 && u <= 0xDF))) return false;
  }
  return true;
}

void EvalNumberInto(const std::string& text, double& x) { x = EvalExprNumber(text); }

void EvalValueInto(const std::string& text, ExprValue& v) { v = EvalExprValue(text); }

int FunctionOfName(std::string_view text) {
  const std::string name = UpcaseCyrText(text);
  PendingFunctionName = name;
  if (name.empty()) return 0;
  if (FunctionTable)
    if (const int function = FindFunctionName(*FunctionTable, name)) return function;
  std::string file = name;
  if (file[0] == '@' && GlobalVariables) {
    std::string value;
    if (GetStringVariable(*GlobalVariables, file.substr(1), value)) file = value;
  }
  file = AddBsfExtension(UpcaseCyrText(file));
  if (!IsFilePresent(file)) return 0;
  std::string base, extension;
  SplitNameExtension(file, base, extension);
  extension = UpcaseCyrText(extension);
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (extension == "BSF") return kTableReference;
  if (extension != "PRG") return 0;
  PendingFunctionName = file;
  return kProgramCall;
}

}  // namespace qdw
