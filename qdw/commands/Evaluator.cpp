/*
 * Evaluates expression texts to numbers or texts by running plans made from them. RunPlan first
 * tries the numeric road; otherwise an Evaluation works out one parenthesised group at a time,
 * puts its value back into the text as a slot or as literal characters, and goes on with the plan
 * of the new text until one plan covers the whole. Groups can be table cells, program calls or
 * built-in functions, told apart by the name before them. That name travels in the shared
 * PendingFunctionName, which RunPlan saves and restores around nested evaluations. Errors are
 * reported through the run error, and the value is then empty.
 */
#include "qdw/commands/Evaluator.h"

#include <array>
#include <cmath>
#include <functional>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/DecimalText.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ExprPlan.h"
#include "qdw/commands/NumberRoad.h"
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

// The name before the group being evaluated: a function, a table or a program file. FunctionOfName
// sets it, and TableCell and CallFunction read it, so nothing may change it between these steps.
std::string PendingFunctionName;
int PendingFunctionNumber = 0;

namespace {

constexpr int kScellFunction = 37;
constexpr const char* kTooManyIndexes = "too many indexes";
// Message of a "(" left without its ")".
constexpr int kUnclosedGroupMessage = 250;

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

std::string CaptionError(int n, std::string_view operand) {
  return CaptionText(n) + " " + std::string(operand) + " ";
}

// The number cell (row, column) of `table` holds, 0 for a cell that holds none.
ExprValue NumberFromCell(std::string_view cell, std::string_view table, int32_t row, int32_t column) {
  ExprValue v;
  // An error from fetching the cell must be taken over before the text is converted, since the
  // text then means nothing. On either kind of error the value stays empty.
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return v;
  }
  const double x = CellTextNumber(cell, table, row, column);
  if (!IsRunErrorSet()) SetExprValueNumber(v, x);
  return v;
}

// Restores the pending name and number of an outer evaluation.
struct PendingGuard {
  // The names are copied when the guard is made and put back on leaving the scope, also after an
  // error. Without this a nested evaluation, such as one inside a called program, would leave its
  // own name to the outer group.
  std::string name = PendingFunctionName;
  int number = PendingFunctionNumber;
  ~PendingGuard() {
    PendingFunctionName = std::move(name);
    PendingFunctionNumber = number;
  }
};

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
    // Only the first made_ places hold constructed values; the rest is raw memory and must not be
    // destroyed.
    for (int i = 0; i < made_; ++i) At(i).~ExprValue();
  }
  // Makes every value up to i on first use, so the made ones stay an unbroken run from 0: asking
  // for [3] first makes 0, 1, 2 and 3. The index is not checked, so i must stay below kRoom.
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

// One evaluation of a plan: the slots its groups fill.
class Evaluation {
 public:
  // The slots counted here are taken as filled, so the caller must store their values before Run;
  // RunPlan does it for slot 0.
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

// Turns planned text back into something a user can read in an error message: a slot mark with its
// index byte becomes the value in that slot, and an operator code becomes its word. An index
// beyond the filled slots is not looked up.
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

// Reads the name backwards from the "(" at position a, over blanks first. deleteFrom gets the
// start of the name, so that Run can remove a function's name together with its group.
int Evaluation::ParseGroupName(const std::string& w, size_t a, size_t& deleteFrom) {
  size_t end = a;
  while (end > 0 && w[end - 1] == ' ') --end;
  size_t start = end;
  while (start > 0 && IsNameChar(static_cast<unsigned char>(w[start - 1]))) --start;
  const std::string name = w.substr(start, end - start);
  // Here the whole text before the group becomes the pending name and no function is returned. A
  // group of two items then reads a cell of the table with that name.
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
    // In SCELL T(2,3) the name T has already resolved to a table, so the word before it decides.
    // Deletion then starts at SCELL, while the pending name remains the file of T for TableCell.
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
  // A pending name of SCELL is the function itself with no table before it, which means the
  // current table.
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
    // The range is checked here for the current table only. For a table named by file, GetExEl
    // leaves its errors on the error stack, and they are picked up below.
    if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, row, column)) {
      SetRunErrorNumber(70);
      return {};
    }
    cell = GetTableCell(*CurrentTable, row, column);
  } else {
    cell = GetExEl(AddBsfExtension(name), row, column);
  }
  if (function != kScellFunction)
    return NumberFromCell(cell, name.empty() ? CurrentTable->dataFileName : AddBsfExtension(name), row, column);
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return {};
  }
  ExprValue result;
  SetExprValueText(result, TrimBlanksSide(cell, 2));
  return result;
}

// Handles the three kinds of call: a cell, a program file and a built-in function. The argument
// count and kinds are checked before SCELL and the built-ins; a program gets the list as it is.
ExprValue Evaluation::CallFunction(int function, ExprValueList& list) {
  ExprValue result;
  if (function == kTableReference || function == kScellFunction) {
    if (function == kScellFunction && FunctionTable) {
      const FuncEntry* e = FunctionAt(*FunctionTable, kScellFunction);
      const std::string kinds = e ? FunctionArgKinds(*e) : std::string();
      // The kinds text has one character per argument, and its code is the value kind expected. A
      // different length fails before any kind is compared.
      bool fits = static_cast<int>(kinds.size()) == list.count;
      for (int i = 0; fits && i < list.count; ++i) fits = list.items[i].kind == static_cast<unsigned char>(kinds[i]);
      if (!fits) {
        SetRunErrorNumber(70);
        return {};
      }
    }
    // A cell needs a row and a column, so T(1) and T(1,2,3) both end here.
    if (list.count != 2) {
      SetRunErrorNumber(80);
      return {};
    }
    return TableCell(function, list.items[0], list.items[1]);
  }
  if (function == kProgramCall) {
    // Running the program may overwrite the global, so the name is copied and put back afterwards.
    const std::string name = PendingFunctionName;
    // Called from a command line rather than a program: the user sees what runs.
    const bool report = ProgramRunning == 0;
    if (report && Hooks().ShowReportHook) Hooks().ShowReportHook(name + ProgramCallArguments(list));
    ExecuteProgramFileWithArguments(AddBsfExtension(name), list);
    PendingFunctionName = name;
    // The report is closed before the error test; otherwise a failing program would leave it open.
    if (report && Hooks().CloseReportHook) Hooks().CloseReportHook();
    if (IsRunErrorSet()) return {};
    // A program has no return value of its own: what it left in the SRESULT variable is the value
    // of the call.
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
  // ops[k] stands between values[k - 1] and values[k], and ops[0] is not used. Lower levels bind
  // first: with * on a lower level than +, 2+3*4 first becomes 2+12 and then 14.
  for (int level = 1; level <= 6 && count > 1; ++level) {
    for (int k = 1; k < count;) {
      if (OperatorLevel(ops[k]) != level) {
        ++k;
        continue;
      }
      // The result replaces the left operand and the rest moves down one place. k stays where it
      // is, so the next operator meets the new left value: 10-3-2 is 7-2, not 10-1.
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

// Leaves the result in left, which keeps its old value on a run error. Two numbers are calculated;
// as soon as one side is text, the other is turned into text and the string operator applies.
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

// Gives the plan of the text with the group replaced by the literal. The number of filled slots is
// part of the key, because the same text is planned differently when other slots are free.
ExprPlan* Evaluation::NextStep(ExprPlan& step, size_t from, const std::string& literal,
                               std::unique_ptr<ExprPlan>& passing) {
  for (ExprPlan::Next& n : step.next)
    if (n.from == from && n.slotCount == slotCount_ && n.literal == literal) return n.plan.get();
  std::unique_ptr<ExprPlan> made =
      PlanStep(ShortText(step.text.substr(0, from) + literal + step.text.substr(step.close + 1)), slotCount_);
  // Kept plans are held by pointer, so a returned one stays valid when the vector grows. Beyond
  // the limit the plan belongs to passing in Run, which keeps it and the steps hung below it alive
  // until the evaluation ends.
  if (step.next.size() < kKeptNexts) {
    step.next.push_back({from, slotCount_, literal, std::move(made)});
    return step.next.back().plan.get();
  }
  passing = std::move(made);
  return passing.get();
}

// Each round removes one group. In (2+3)*4 the first plan gives 5, which goes into a free slot;
// the next plan is that slot times 4, covers the whole text and returns 20.
ExprValue Evaluation::Run(ExprPlan& plan) {
  ExprPlan* step = &plan;
  std::unique_ptr<ExprPlan> passing;
  for (;;) {
    ExprPlan& s = *step;
    if (s.unmatched) {
      SetRunErrorNumber(s.unclosed ? kUnclosedGroupMessage : 59);
      return {};
    }
    // Cleared in every round: in T(1,2)+(3,4) the second group must read the current table, not T.
    PendingFunctionName.clear();
    PendingFunctionNumber = 0;
    int function = 0;
    size_t from = s.open;
    if (s.named) function = ParseGroupName(s.text, s.open, from);
    ExprValue v = RunGroup(s, function);
    // A stop request ends the evaluation with an empty value but without a run error, so callers
    // cannot tell it from the error state alone.
    if (IsRunErrorSet() || StopRequest != 0) return {};
    if (s.whole) return v;

    std::string literal;
    if (function == 0) from = s.open;  // a function's name goes with its group
    if (function == 0 && s.named && IsNameChar(static_cast<unsigned char>(s.text[s.open - 1]))) {
      // The value becomes part of the name before it: A(2+1) is A3.
      if (v.kind == kValueText && ExprValueText(v).find('\'') != std::string::npos) {
        // A quote inside the inserted text would shift where texts begin and end when the new text
        // is planned, so it is refused.
        SetRunError(CaptionError(26, Readable(std::string_view(s.text).substr(0, s.open)) + FormatValueText(v)));
        return {};
      }
      literal = FormatValueText(v);
    } else if (v.kind != kValueEmpty) {
      // An empty value leaves no slot: the text closes up.
      const int k = s.freeSlot;
      // A negative number means that no slot is free for another value.
      if (k < 0) {
        SetRunError(kTooManyIndexes);
        return {};
      }
      slots_[k] = std::move(v);
      // The plan may hand out a slot that was used before; the count grows only when the slot lies
      // beyond those filled so far.
      if (static_cast<size_t>(k) >= slotCount_) slotCount_ = static_cast<size_t>(k) + 1;
      literal = {static_cast<char>(kSlotMark), static_cast<char>(kSlotBase + k)};
    }
    step = NextStep(s, from, literal, passing);
  }
}

// Evaluates the items from left to right and stops at the first error. function is passed back,
// because a pair without a function turns into a table reference and Run must not then join its
// value to a name.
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

// The planner has already sorted the operands, but a faulty one raises its error only here, when
// its turn comes. Errors to its left are therefore reported first.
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
  // A name in cell form is a cell as long as the current table has that row and column; otherwise
  // the same name is looked up as a variable, and only then is it unknown.
  if (operand.cellForm && CurrentTable && CurrentTable->open && CurrentTable->format && row >= 1 &&
      row <= CurrentTable->rowCount && operand.column <= CurrentTable->format->columnCount) {
    v = NumberFromCell(GetTableCell(*CurrentTable, row, operand.column), CurrentTable->dataFileName, row, operand.column);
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
  // A name in cell form may be a cell whose text must be read, so it is left to OperandValue.
  if (operand.cellForm) return false;
  const int i = VariableOf(operand);
  return i != 0 && StoredNumberVariable(i, x);
}

// ReduceItem for operands that are all numbers, in the planned order.
void ReduceNumbers(const std::vector<ExprPlanItem::Step>& steps, double* numbers) {
  // Each step names fixed places and leaves its result in the left one, so nothing is shifted. For
  // 2+3*4 the steps put 12 into place 1 and then 14 into place 0, where the caller reads it.
  for (const ExprPlanItem::Step& step : steps) {
    const double l = numbers[step.left], r = numbers[step.right];
    const double x = step.op == 13   ? platform::DecimalSum(l, r)
                     : step.op == 14 ? platform::DecimalDifference(l, r)
                                     : ApplyNumberOperator(step.op, l, r);
    // An infinite or undefined result becomes the same run error as a literal that overflows, and
    // is not stored.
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
  // A leading minus becomes a subtraction from 0: -5 is run as 0-5. ops[0] has no left operand and
  // is filled only to keep the places aligned.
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
    // A cell or another operand that had to be read as a value still counts as plain when it holds
    // a number, so arithmetic on cells keeps the fast form.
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
  // Tested after the operands, so an error in one of them is reported before the fault of the item
  // as a whole.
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

// Every evaluation comes here: `inserted` fills slot 0 of a plan made with a value.
ExprValue RunPlan(ExprPlan& plan, const ExprValue* inserted) {
  ExprValue v;
  // The numeric road is tried only in a clean state: it has no inserted value, and under a run
  // error or a stop request the full evaluation must decide.
  if (!inserted && !IsRunErrorSet() && StopRequest == 0) {
    double x = 0;
    if (NumberOfPlan(plan, x)) {
      if (!IsRunErrorSet()) SetExprValueNumber(v, x);
      return v;
    }
  }
  {
    // The guard lives in this inner block, so the pending name and number are back in place before
    // the value is returned.
    PendingGuard guard;
    Evaluation e(plan.slotCount);
    if (inserted) CopyExprValue(*inserted, e.Slot(0));
    v = e.Run(plan);
  }
  // Callers may rely on an empty value after an error, whatever had been calculated up to then.
  if (IsRunErrorSet()) ClearExprValue(v);
  return v;
}

}  // namespace

PreparedExpression::PreparedExpression(std::string text) : text_(std::move(text)) {}

PreparedExpression::PreparedExpression(std::string before, std::string after)
    : text_(std::move(before)), after_(std::move(after)), withValue_(true) {}

PreparedExpression::~PreparedExpression() = default;

// An expression made from a before and an after part has no value to fill its gap here, so it
// gives an empty value without an error. EvalWithValue is the call for it, and works as Eval for
// the plain kind.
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
  // code_ and single_ point into the plan, so they hold only while plan_ is kept. Both are null
  // for an expression with groups or several items.
  code_ = single ? &single->code : nullptr;
  single_ = single;
}

// Gives the number code of a single plain item, made again when it is no longer current. Null
// means the caller must evaluate in the ordinary way.
const NumberCode* PreparedExpression::MakeNumberCode() {
  if (withValue_) return nullptr;
  if (!plan_) MakePlan();
  if (!single_) return nullptr;
  if (!code_->Current()) MakeCode(*single_);
  return code_->numbersOnly ? code_ : nullptr;
}

// False means the expression could not be settled as a number here and must go through Eval. True
// does not rule out a run error, so EvalNumber tests for one before using x.
bool PreparedExpression::TryNumber(double& x) {
  if (withValue_) return false;
  if (!plan_) MakePlan();
  if (single_) return !IsRunErrorSet() && StopRequest == 0 && ItemNumber(*single_, nullptr, 0, x);
  return NumberOfPlan(*plan_, x);
}

// An error, a text and an empty value all give 0; only the run error tells a failure from a real
// 0.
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

// The hash only picks one of the 256 places; the full texts decide whether the plan fits. Two
// texts that share a place push each other out, which costs planning again but never gives a wrong
// plan. The shared pointer keeps a replaced plan alive for whoever is still running it.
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

// A text result gives 0 without setting an error.
double EvalExprNumber(std::string_view text) {
  ExprValue v = EvalExprValue(text);
  return !IsRunErrorSet() && v.kind == kValueNumber ? v.number : 0;
}

// A number is not converted: it sets run error 84 with the expression and gives an empty text.
std::string EvalExprText(std::string_view text) {
  ExprValue v = EvalExprValue(text);
  if (IsRunErrorSet()) return {};
  if (v.kind == kValueNumber) {
    SetRunErrorWithText(84, text);
    return {};
  }
  return ExprValueText(v);
}

// Takes the first item off text and leaves the rest. Delimiters count only outside quotes and
// parentheses: with "," the text F(1,2),3 gives F(1,2) and leaves 3.
bool EvalNextArgument(std::string& text, ExprValue& value, std::string_view delimiters) {
  ClearExprValue(value);
  text = TrimBlanks(text);
  int depth = 0;
  bool quoted = false;
  size_t end = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      // A doubled quote inside a text switches twice and so changes nothing, which keeps the text
      // together.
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
  if (end == std::string::npos && depth > 0 && !quoted) {
    SetRunErrorNumber(kUnclosedGroupMessage);
    text.clear();
    return false;
  }
  if (end == std::string::npos && quoted) {
    // Open quotes: no item.
    value = EvalExprValue("");
    // The text is emptied so that a loop over the items ends here instead of meeting the same open
    // quote again.
    text.clear();
    return false;
  }
  const std::string item = TrimBlanks(end == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, end));
  // An item that begins with '@' is not evaluated but handed over as text, with its '@', for the
  // command to interpret.
  if (!item.empty() && item[0] == '@')
    SetExprValueText(value, item);
  else
    value = EvalExprValue(item);
  // A delimiter at the very end leaves nothing behind, so "1," is one item and not two.
  text = end == std::string::npos ? std::string() : TrimBlanks(std::string_view(text).substr(end + 1));
  return !IsRunErrorSet();
}

void EvalArgumentList(std::string_view argumentText, ExprValueList& list, std::string_view delimiters) {
  std::string text = TrimBlanks(argumentText);
  StripParentheses(text);
  // The list may be reused by the caller, so old values are dropped before the new ones are
  // counted in.
  TruncateExprValues(list, 0);
  while (!text.empty() && !IsRunErrorSet()) {
    // Tested while text still remains, so a list that is exactly full is accepted and only one
    // more item is an error.
    if (list.count == kExprValueListSize) {
      SetRunError(kTooManyIndexes);
      break;
    }
    ExprValue v;
    if (EvalNextArgument(text, v, delimiters)) list.items[list.count++] = std::move(v);
  }
}

// Digits, Latin letters, the underscore and the bytes C0 to DF are accepted after upcasing. A
// digit may come first, and an empty text passes, so callers that need a name must test for that
// themselves.
bool IsValidName(std::string_view text) {
  for (unsigned char c : text) {
    const unsigned char u = UpcaseCyrChar(c);
    if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == '_' || (u >= 0xC0 && u <= 0xDF))) return false;
  }
  return true;
}

void EvalNumberInto(const std::string& text, double& x) { x = EvalExprNumber(text); }

void EvalValueInto(const std::string& text, ExprValue& v) { v = EvalExprValue(text); }

// Looks for a built-in function first and then for a file, so a function hides a table of the same
// name. 0 means neither was found, but the pending name is set even then, and TableCell uses it
// for a group of two items.
int FunctionOfName(std::string_view text) {
  const std::string name = UpcaseCyrText(text);
  PendingFunctionName = name;
  if (name.empty()) return 0;
  if (FunctionTable)
    if (const int function = FindFunctionName(*FunctionTable, name)) return function;
  // A file keeps the case it was written in: its name is shown and the program's messages
  // name it; the resolver finds it in any case.
  std::string file = TrimBlanks(text);
  if (!file.empty() && file[0] == '@' && GlobalVariables) {
    std::string value;
    if (GetStringVariable(*GlobalVariables, file.substr(1), value)) file = value;
  }
  // A name without an extension is taken as a table, so a program is found only when its PRG
  // extension is written out.
  file = AddBsfExtension(file);
  std::string base, extension;
  SplitNameExtension(file, base, extension);
  extension = UpcaseCyrText(extension);
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  if (extension != "BSF" && extension != "PRG") return 0;
  // Tables are the current folder's; a program may also lie beside the one that calls it.
  if (!(extension == "PRG" ? FindProgramFile(file) : IsFilePresent(file))) return 0;
  // Only a file that exists replaces the upcased name set above.
  PendingFunctionName = file;
  return extension == "BSF" ? kTableReference : kProgramCall;
}

}  // namespace qdw
