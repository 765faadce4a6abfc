#include "qdw/commands/Evaluator.h"

#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <new>
#include <vector>

#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/CommandMachine.h"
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

// A planned expression: its groups in the order the evaluation resolves them, each with
// its items and their operands already parted and classified.
struct ExprPlanOperand {
  enum Kind : uint8_t { kNumber, kText, kSlot, kName };
  Kind kind = kNumber;
  unsigned char op = 13;  // the operator before the operand
  bool cellForm = false;  // a letter and a row number, as A12
  int column = 0;
  int32_t row = 0;
  int slot = 0;
  double number = 0;
  std::string text;  // a literal's text, or the upper-cased name
  // The name's variable number while the variable names are unchanged.
  int variable = 0;
  const VarObj* variables = nullptr;
  uint64_t generation = 0;
};
struct ExprPlanItem {
  bool leadingMinus = false;
  std::vector<ExprPlanOperand> operands;
  // The order in which the operators combine, fixed by their levels: operand `left`
  // (counted with the leading zero) takes the result of itself and operand `right`.
  struct Step {
    uint8_t left, right, op;
  };
  std::vector<Step> steps;
};
struct ExprPlanGroup {
  int slot = -1;                    // -1 for the last, the whole text
  std::vector<ExprPlanItem> items;  // one, or two for a cell of the current table
};
struct ExprPlan {
  std::vector<ExprPlanGroup> groups;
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

// The number a cell of a table holds, 0 for a cell that holds none.
ExprValue NumberFromCell(const std::string& cell) {
  ExprValue v;
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return v;
  }
  double x = 0;
  if (!TextNumber(TrimBlanks(cell.substr(0, 150)), x)) x = 0;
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

// The operands of one item, made only as far as they are used: most items have one or
// three, and a full row of values costs more to make and drop than the arithmetic.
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
  alignas(ExprValue) unsigned char raw_[(kStackRoom + 1) * sizeof(ExprValue)];
  int made_ = 0;
};

class Evaluation {
 public:
  ExprValue Run(std::string_view expression, const ExprValue* inserted = nullptr, std::string_view after = {});
  // Reads the text as Run would, without evaluating; false for texts a plan does not cover.
  bool Plan(std::string_view expression, ExprPlan& plan);
  // False, with nothing changed, when the text must take Run's road after all.
  bool RunPlan(ExprPlan& plan, ExprValue& result);

 private:
  void EncodeOperatorWords(std::string& w);
  ExprValue EvalGroup(std::string_view inside, int& function);
  ExprValue EvalItem(std::string_view item);
  ExprValue EvalOperand(std::string_view operand);
  void Combine(ExprValue& left, ExprValue& right, unsigned char op);
  ExprValue CallFunction(int function, ExprValueList& list);
  int ParseGroupName(const std::string& w, size_t a, size_t& deleteFrom);
  std::string Readable(std::string_view text) const;
  int FreeSlot(const std::string& w) const;
  bool PlanGroup(std::string_view inside, size_t slotCount, ExprPlanGroup& group);
  bool PlanItem(std::string_view item, size_t slotCount, ExprPlanItem& planned);
  bool PlanOperand(std::string_view operand, size_t slotCount, ExprPlanOperand& planned);
  bool RunPlanItem(ExprPlanItem& item, ValueStack& slots, ExprValue& result);
  bool PlanOperandValue(ExprPlanOperand& operand, ValueStack& slots, ExprValue& v);
  void ReduceItem(unsigned char* ops, ValueStack& values, int count);

  // Filled as groups are resolved; most expressions need none or a few.
  std::vector<ExprValue> slots_;
};

void Evaluation::EncodeOperatorWords(std::string& w) {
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

int Evaluation::FreeSlot(const std::string& w) const {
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

std::string Evaluation::Readable(std::string_view text) const {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == kSlotMark && i + 1 < text.size()) {
      const int k = static_cast<unsigned char>(text[i + 1]) - kSlotBase;
      if (k >= 0 && static_cast<size_t>(k) < slots_.size()) {
        out += FormatValueText(slots_[static_cast<size_t>(k)]);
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

// Programs evaluate the same few texts again and again: their encoded forms are kept.
struct EncodedText {
  std::string raw, encoded;
};
std::array<EncodedText, 256> EncodedTexts;

ExprValue Evaluation::Run(std::string_view expression, const ExprValue* inserted, std::string_view after) {
  std::string w = ShortText(expression);
  EncodedText& kept = EncodedTexts[std::hash<std::string>{}(w) % EncodedTexts.size()];
  if (kept.raw == w) {
    w = kept.encoded;
  } else {
    kept.raw = w;
    EncodeOperatorWords(w);
    kept.encoded = w;
  }
  if (inserted) {
    // The value goes in as a slot reference, never as text, whatever it holds.
    std::string tail = ShortText(after);
    EncodeOperatorWords(tail);
    slots_.resize(1);
    CopyExprValue(*inserted, slots_[0]);
    w = ShortText(w + std::string{static_cast<char>(kSlotMark), static_cast<char>(kSlotBase)} + tail);
  }
  for (;;) {
    size_t open = 0, close = 0;
    if (!FindInnermostGroup(w, open, close)) {
      SetRunErrorNumber(59);
      return {};
    }
    const bool whole = open == std::string::npos;
    const std::string_view inside = whole ? std::string_view(w) : std::string_view(w).substr(open + 1, close - open - 1);
    int function = 0;
    size_t deleteFrom = whole ? 0 : open;
    PendingFunctionName.clear();
    PendingFunctionNumber = 0;
    if (!whole && open >= 1) function = ParseGroupName(w, open, deleteFrom);
    ExprValue v = EvalGroup(inside, function);
    if (IsRunErrorSet() || StopRequest != 0) return {};
    if (whole) return v;

    std::string literal;
    if (function == 0) deleteFrom = open;  // a function's name goes with its group
    const bool indexForm = function == 0 && open >= 1 && IsNameChar(static_cast<unsigned char>(w[open - 1]));
    if (indexForm) {
      // The value becomes part of the name before it: A(2+1) is A3.
      if (v.kind == kValueText && ExprValueText(v).find('\'') != std::string::npos) {
        SetRunError(CaptionError(26, Readable(w.substr(0, open)) + FormatValueText(v)));
        return {};
      }
      literal = FormatValueText(v);
    } else if (v.kind != kValueEmpty) {
      const int k = FreeSlot(w);
      if (k < 0) {
        SetRunError(kTooManyIndexes);
        return {};
      }
      if (static_cast<size_t>(k) >= slots_.size()) slots_.resize(static_cast<size_t>(k) + 1);
      slots_[static_cast<size_t>(k)] = std::move(v);
      literal = {static_cast<char>(kSlotMark), static_cast<char>(kSlotBase + k)};
    }
    w = ShortText(w.substr(0, deleteFrom) + literal + w.substr(close + 1));
  }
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

ExprValue Evaluation::EvalGroup(std::string_view insideText, int& function) {
  std::string_view rest = insideText;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  rest = trim(rest);
  // At least one item: an empty group is an empty item.
  auto nextItem = [&]() {
    bool quoted = false;
    size_t end = 0;
    while (end < rest.size() && (quoted || rest[end] != ',')) {
      if (rest[end] == '\'') quoted = !quoted;
      ++end;
    }
    ExprValue v = EvalItem(rest.substr(0, end));
    rest = end < rest.size() ? trim(rest.substr(end + 1)) : std::string_view();
    return v;
  };
  ExprValue first = nextItem();
  if (IsRunErrorSet()) return {};
  if (rest.empty() && function == 0) {
    // One plain item, the most common group: no list to fill.
    PendingFunctionNumber = 0;
    return first;
  }
  ExprValueList list;
  list.items[list.count++] = std::move(first);
  while (!rest.empty() && !IsRunErrorSet() && list.count < kExprValueListSize) {
    ExprValue v = nextItem();
    if (!IsRunErrorSet()) list.items[list.count++] = std::move(v);
  }
  if (IsRunErrorSet()) return {};
  if (list.count >= kExprValueListSize) {
    SetRunError(kTooManyIndexes);
    return {};
  }
  if (list.count == 2 && function == 0) function = kTableReference;
  PendingFunctionNumber = function;
  if (function != 0) return CallFunction(function, list);
  ExprValue v;
  if (list.count > 0) v = std::move(list.items[0]);
  return v;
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
    const int row = RoundToIndex(list.items[0].number), column = RoundToIndex(list.items[1].number);
    std::string name = PendingFunctionName;
    if (!name.empty() && name[0] == '@' && GlobalVariables) {
      std::string text;
      if (GetStringVariable(*GlobalVariables, name.substr(1), text)) name = text;
    }
    std::string cell;
    if (name.empty() || name == "SCELL") {
      if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, row, column)) {
        SetRunErrorNumber(70);
        return {};
      }
      cell = GetTableCell(*CurrentTable, row, column);
    } else {
      cell = GetExEl(AddBsfExtension(name), row, column);
    }
    if (IsErrorPending()) {
      MoveErrorsToRunError("");
      return {};
    }
    if (function == kScellFunction) {
      SetExprValueText(result, TrimBlanksSide(cell, 2));
    } else {
      double x = 0;
      if (!TextNumber(TrimBlanks(cell.substr(0, 150)), x)) x = 0;
      SetExprValueNumber(result, x);
    }
    return result;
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

ExprValue Evaluation::EvalItem(std::string_view item) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  if (item.empty()) {
    SetRunError(CaptionText(24));
    return {};
  }
  unsigned char ops[kStackRoom + 1];
  ValueStack values;
  int count = 0;
  size_t pos = 0;
  unsigned char op = 13;
  const unsigned char first = static_cast<unsigned char>(item[0]);
  if (first == 14) {
    // A leading minus is zero minus the rest.
    ops[0] = 13;
    SetExprValueNumber(values[0], 0);
    count = 1;
  }
  // Without a leading operator the first operand follows an implied "+".
  bool wantOperator = first == 13 || first == 14;
  while (pos < item.size()) {
    if (wantOperator) {
      op = static_cast<unsigned char>(item[pos]);
      if (!IsOperatorChar(op) || op == ' ' || op == ',') {
        SetRunError(CaptionText(25));
        return {};
      }
      ++pos;
      while (pos < item.size() && item[pos] == ' ') ++pos;
    }
    wantOperator = true;
    const size_t end = OperandEnd(item, pos);
    if (count == kStackRoom) {
      SetRunError(kTooManyIndexes);
      return {};
    }
    ExprValue v = EvalOperand(item.substr(pos, end - pos));
    if (IsRunErrorSet()) return {};
    ops[count] = op;
    values[count] = std::move(v);
    ++count;
    pos = end;
    while (pos < item.size() && item[pos] == ' ') ++pos;
  }
  ReduceItem(ops, values, count);
  if (IsRunErrorSet()) return {};
  return std::move(values[0]);
}

// Combines the operands level by level, each level from the left; stops at a run error.
void Evaluation::ReduceItem(unsigned char* ops, ValueStack& values, int count) {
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

ExprValue Evaluation::EvalOperand(std::string_view operand) {
  ExprValue v;
  if (operand.empty()) {
    SetRunError(CaptionText(24));
    return v;
  }
  if (operand.size() == 2 && static_cast<unsigned char>(operand[0]) == kSlotMark) {
    const int k = static_cast<unsigned char>(operand[1]) - kSlotBase;
    if (k >= 0 && static_cast<size_t>(k) < slots_.size()) {
      CopyExprValue(slots_[static_cast<size_t>(k)], v);
      return v;
    }
  }
  if (operand.front() == '\'' && operand.back() == '\'') {
    SetExprValueText(v, operand.size() >= 2 ? operand.substr(1, operand.size() - 2) : std::string_view());
    return v;
  }
  double x = 0;
  if (TextNumber(operand, x)) {
    if (!IsRunErrorSet()) SetExprValueNumber(v, x);
    return v;
  }
  const unsigned char head = UpcaseCyrChar(static_cast<unsigned char>(operand[0]));
  if ((head >= 'A' && head <= 'Z') || (head >= 0xC0 && head <= 0xDF)) {
    int32_t row = 0;
    if (operand.size() >= 2 && head <= 'Z' && CurrentTable && CurrentTable->open && CurrentTable->format &&
        ReadIntegerText(operand.substr(1), row) && row >= 1 && row <= CurrentTable->rowCount &&
        head - 'A' + 1 <= CurrentTable->format->columnCount) {
      return NumberFromCell(GetTableCell(*CurrentTable, row, head - 'A' + 1));
    }
    const int i = GlobalVariables ? FindVariable(*GlobalVariables, UpcaseCyrText(operand)) : 0;
    if (i != 0) {
      LookupVariableValue(i, v);
      return v;
    }
  }
  SetRunError(CaptionError(26, Readable(operand)));
  return v;
}

// The planning functions follow Run, EvalGroup, EvalItem and EvalOperand step by step;
// whatever would end in a run error, or depends on more than the text, is left to them.
bool Evaluation::Plan(std::string_view expression, ExprPlan& plan) {
  std::string w = ShortText(expression);
  EncodeOperatorWords(w);
  size_t slotCount = 0;
  for (;;) {
    size_t open = 0, close = 0;
    if (!FindInnermostGroup(w, open, close)) return false;
    const bool whole = open == std::string::npos;
    if (!whole) {
      // A name before the group makes a call, a table reference or an index.
      size_t end = open;
      while (end > 0 && w[end - 1] == ' ') --end;
      if (end > 0 && IsNameChar(static_cast<unsigned char>(w[end - 1]))) return false;
    }
    const std::string_view inside = whole ? std::string_view(w) : std::string_view(w).substr(open + 1, close - open - 1);
    ExprPlanGroup group;
    if (!PlanGroup(inside, slotCount, group)) return false;
    if (whole) {
      plan.groups.push_back(std::move(group));
      return true;
    }
    const int k = FreeSlot(w);
    if (k < 0 || k >= kStackRoom) return false;
    if (static_cast<size_t>(k) >= slotCount) slotCount = static_cast<size_t>(k) + 1;
    group.slot = k;
    plan.groups.push_back(std::move(group));
    const std::string literal = {static_cast<char>(kSlotMark), static_cast<char>(kSlotBase + k)};
    w = ShortText(w.substr(0, open) + literal + w.substr(close + 1));
  }
}

bool Evaluation::PlanGroup(std::string_view inside, size_t slotCount, ExprPlanGroup& group) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view rest = trim(inside);
  while (group.items.empty() || !rest.empty()) {
    if (group.items.size() == 2) return false;
    bool quoted = false;
    size_t end = 0;
    while (end < rest.size() && (quoted || rest[end] != ',')) {
      if (rest[end] == '\'') quoted = !quoted;
      ++end;
    }
    group.items.emplace_back();
    if (!PlanItem(rest.substr(0, end), slotCount, group.items.back())) return false;
    rest = end < rest.size() ? trim(rest.substr(end + 1)) : std::string_view();
  }
  return true;
}

bool Evaluation::PlanItem(std::string_view item, size_t slotCount, ExprPlanItem& planned) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  if (item.empty()) return false;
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
      if (!IsOperatorChar(op) || op == ' ' || op == ',') return false;
      ++pos;
      while (pos < item.size() && item[pos] == ' ') ++pos;
    }
    wantOperator = true;
    const size_t end = OperandEnd(item, pos);
    if (count == kStackRoom) return false;
    ExprPlanOperand operand;
    operand.op = op;
    if (!PlanOperand(item.substr(pos, end - pos), slotCount, operand)) return false;
    planned.operands.push_back(std::move(operand));
    ++count;
    pos = end;
    while (pos < item.size() && item[pos] == ' ') ++pos;
  }
  // ReduceItem's order, worked out on the operands' places.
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
  return true;
}

bool Evaluation::PlanOperand(std::string_view operand, size_t slotCount, ExprPlanOperand& planned) {
  if (operand.empty()) return false;
  if (operand.size() == 2 && static_cast<unsigned char>(operand[0]) == kSlotMark) {
    const int k = static_cast<unsigned char>(operand[1]) - kSlotBase;
    if (k >= 0 && static_cast<size_t>(k) < slotCount) {
      planned.kind = ExprPlanOperand::kSlot;
      planned.slot = k;
      return true;
    }
  }
  if (operand.front() == '\'' && operand.back() == '\'') {
    planned.kind = ExprPlanOperand::kText;
    planned.text = operand.size() >= 2 ? operand.substr(1, operand.size() - 2) : std::string_view();
    return true;
  }
  if (ParseDecimal(operand, planned.number)) {
    planned.kind = ExprPlanOperand::kNumber;
    return std::isfinite(planned.number);  // else refused on the unplanned road
  }
  const unsigned char head = UpcaseCyrChar(static_cast<unsigned char>(operand[0]));
  if (!((head >= 'A' && head <= 'Z') || (head >= 0xC0 && head <= 0xDF))) return false;
  planned.kind = ExprPlanOperand::kName;
  planned.text = UpcaseCyrText(operand);
  planned.cellForm = operand.size() >= 2 && head <= 'Z' && ReadIntegerText(operand.substr(1), planned.row);
  planned.column = head - 'A' + 1;
  return true;
}

bool Evaluation::PlanOperandValue(ExprPlanOperand& operand, ValueStack& slots, ExprValue& v) {
  switch (operand.kind) {
    case ExprPlanOperand::kNumber: SetExprValueNumber(v, operand.number); return true;
    case ExprPlanOperand::kText: SetExprValueText(v, operand.text); return true;
    case ExprPlanOperand::kSlot: CopyExprValue(slots[operand.slot], v); return true;
    case ExprPlanOperand::kName: break;
  }
  const int32_t row = operand.row;
  if (operand.cellForm && CurrentTable && CurrentTable->open && CurrentTable->format && row >= 1 &&
      row <= CurrentTable->rowCount && operand.column <= CurrentTable->format->columnCount) {
    v = NumberFromCell(GetTableCell(*CurrentTable, row, operand.column));
    return true;
  }
  if (!GlobalVariables) return false;
  if (operand.variables != GlobalVariables || operand.generation != VariableNamesGeneration || operand.variable == 0) {
    operand.variable = FindVariable(*GlobalVariables, operand.text);
    operand.variables = GlobalVariables;
    operand.generation = VariableNamesGeneration;
  }
  // An unknown name is a run error that Run words.
  if (operand.variable == 0) return false;
  LookupVariableValue(operand.variable, v);
  return true;
}

// The operand's value when it is a number that needs no value made: a literal, a
// number in a slot or a stored number variable. False, with nothing changed, otherwise.
bool PlanOperandNumber(ExprPlanOperand& operand, ValueStack* slots, double& x) {
  switch (operand.kind) {
    case ExprPlanOperand::kNumber: x = operand.number; return true;
    case ExprPlanOperand::kSlot:
      if (!slots || (*slots)[operand.slot].kind != kValueNumber) return false;
      x = (*slots)[operand.slot].number;
      return true;
    case ExprPlanOperand::kText: return false;
    case ExprPlanOperand::kName: break;
  }
  if (operand.cellForm || !GlobalVariables) return false;
  if (operand.variables != GlobalVariables || operand.generation != VariableNamesGeneration || operand.variable == 0) {
    operand.variable = FindVariable(*GlobalVariables, operand.text);
    operand.variables = GlobalVariables;
    operand.generation = VariableNamesGeneration;
  }
  return operand.variable != 0 && StoredNumberVariable(operand.variable, x);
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

// An item whose operands are all plain numbers, worked out without making values; false,
// with nothing changed, when one is something else.
bool PlainItemNumber(ExprPlanItem& item, double& x) {
  double numbers[kStackRoom + 1];
  size_t count = 0;
  if (item.leadingMinus) numbers[count++] = 0;
  for (ExprPlanOperand& operand : item.operands)
    if (!PlanOperandNumber(operand, nullptr, numbers[count++])) return false;
  ReduceNumbers(item.steps, numbers);
  x = numbers[0];
  return true;
}

bool Evaluation::RunPlanItem(ExprPlanItem& item, ValueStack& slots, ExprValue& result) {
  unsigned char ops[kStackRoom + 1];
  // Plain numbers while every operand is one; the first other value moves them all into
  // values, for Combine.
  double numbers[kStackRoom + 1];
  bool plain = true;
  ValueStack values;
  int count = 0;
  if (item.leadingMinus) {
    ops[0] = 13;
    numbers[0] = 0;
    count = 1;
  }
  for (ExprPlanOperand& operand : item.operands) {
    ops[count] = operand.op;
    if (plain && PlanOperandNumber(operand, &slots, numbers[count])) {
      ++count;
      continue;
    }
    ExprValue v;
    if (!PlanOperandValue(operand, slots, v)) return false;
    if (IsRunErrorSet()) return true;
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
  if (plain) {
    ReduceNumbers(item.steps, numbers);
    if (!IsRunErrorSet()) SetExprValueNumber(result, numbers[0]);
    return true;
  }
  ReduceItem(ops, values, count);
  if (!IsRunErrorSet()) result = std::move(values[0]);
  return true;
}

bool Evaluation::RunPlan(ExprPlan& plan, ExprValue& result) {
  ValueStack slots;
  for (ExprPlanGroup& group : plan.groups) {
    PendingFunctionName.clear();
    PendingFunctionNumber = 0;
    ExprValue v;
    if (!RunPlanItem(group.items[0], slots, v)) return false;
    if (!IsRunErrorSet() && group.items.size() == 2) {
      // Two items are a cell of the current table: (row, column).
      ExprValue column;
      if (!RunPlanItem(group.items[1], slots, column)) return false;
      if (!IsRunErrorSet()) {
        PendingFunctionNumber = kTableReference;
        const int r = RoundToIndex(v.number), c = RoundToIndex(column.number);
        if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, r, c))
          SetRunErrorNumber(70);
        else
          v = NumberFromCell(GetTableCell(*CurrentTable, r, c));
      }
    }
    if (IsRunErrorSet() || StopRequest != 0) return true;
    if (group.slot < 0) {
      result = std::move(v);
      return true;
    }
    // An empty value leaves no slot but changes the text around it.
    if (v.kind == kValueEmpty) return false;
    slots[group.slot] = std::move(v);
  }
  return true;
}

}  // namespace

PreparedExpression::PreparedExpression(std::string text) : text_(std::move(text)) {}

PreparedExpression::~PreparedExpression() = default;

ExprValue PreparedExpression::Eval() {
  if (!planned_) {
    planned_ = true;
    auto plan = std::make_unique<ExprPlan>();
    Evaluation e;
    if (e.Plan(text_, *plan)) plan_ = std::move(plan);
  }
  if (plan_ && !IsRunErrorSet() && StopRequest == 0) {
    ExprValue v;
    double x = 0;
    // The most common text, a single item of numbers, needs no groups or values.
    if (plan_->groups.size() == 1 && plan_->groups[0].items.size() == 1 && PlainItemNumber(plan_->groups[0].items[0], x)) {
      if (!IsRunErrorSet()) SetExprValueNumber(v, x);
      return v;
    }
    bool done = false;
    {
      PendingGuard guard;
      Evaluation e;
      done = e.RunPlan(*plan_, v);
    }
    if (done) {
      if (IsRunErrorSet()) ClearExprValue(v);
      return v;
    }
  }
  return EvalExprValue(text_);
}

double PreparedExpression::EvalNumber() {
  ExprValue v = Eval();
  return !IsRunErrorSet() && v.kind == kValueNumber ? v.number : 0;
}

ExprValue EvalExprValue(std::string_view text) {
  // A plain whole number, as in GOTO 10 or I=0, is what the full road would give.
  {
    size_t a = 0, b = text.size();
    while (a < b && text[a] == ' ') ++a;
    while (b > a && text[b - 1] == ' ') --b;
    if (b > a && b - a <= 15 && b <= kMaxText && !IsRunErrorSet() && StopRequest == 0) {
      int64_t n = 0;
      size_t i = a;
      while (i < b && IsDigit(static_cast<unsigned char>(text[i]))) n = n * 10 + (text[i++] - '0');
      if (i == b) {
        ExprValue v;
        SetExprValueNumber(v, static_cast<double>(n));
        return v;
      }
    }
  }
  PendingGuard guard;
  Evaluation e;
  ExprValue v = e.Run(text);
  if (IsRunErrorSet()) ClearExprValue(v);
  return v;
}

ExprValue EvalExprWithValue(std::string_view before, const ExprValue& value, std::string_view after) {
  PendingGuard guard;
  Evaluation e;
  ExprValue v = e.Run(before, &value, after);
  if (IsRunErrorSet()) ClearExprValue(v);
  return v;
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
