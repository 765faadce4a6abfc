/*
 * Turns an expression text into a plan that can be evaluated without reading the text again.
 * PlanExpression and PlanExpressionWithValue encode the operator words as single bytes, then
 * PlanStep takes the innermost group, or the whole text when there is none, and parts it into
 * items. Each item becomes a list of classified operands and the order in which they combine.
 * Errors in the form of the text are noted in the plan, not raised, so its reader must look at
 * them before using items or steps. The number readers also serve plain values and table cells.
 */
#include "qdw/commands/ExprPlan.h"

#include <cmath>
#include <cstdlib>

#include "qdw/commands/Evaluator.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

bool IsOperatorChar(unsigned char c) {
  return (c >= 13 && c <= 21) || c == ' ' || c == ',' || c == '*' || c == '/' || c == '<' || c == '=' || c == '>' ||
         c == '^';
}

// Where the operand that starts at `pos` ends: at the next operator outside quotes.
size_t OperandEnd(std::string_view item, size_t pos) {
  bool quoted = false;
  size_t end = pos;
  // An operator right at `pos` gives an empty operand, which PlanOperand marks kEmpty: in "2**3"
  // one stands between the two signs. An unclosed quote runs to the end of the item.
  while (end < item.size() && (quoted || !IsOperatorChar(static_cast<unsigned char>(item[end])))) {
    if (item[end] == '\'') quoted = !quoted;
    ++end;
  }
  return end;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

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
      // A later "(" replaces an earlier one: in "A(1+B(2))" `open` moves from 1 to 5 and the scan
      // stops at 7.
      open = i;
    } else if (!quoted && c == ')') {
      close = i;
      break;
    }
  }
  return (close == std::string::npos) == (open == std::string::npos);
}

// Operator words become one-byte codes outside quotes, so items and operands part at
// single characters.
void EncodeOperatorWords(std::string& w) {
  // Callers cut the text to the short length first.
  unsigned char upper[kMaxText + 1], outside[kMaxText + 1];  // outside: 1 where not in quotes
  // The cut keeps the indexes below within the two fixed arrays.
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
      // The sign in 1E+05 belongs to the exponent and stays. Two digits must follow, so in 1E+5
      // the sign becomes an operator.
      if (match && sign && i > 0 && (w[i - 1] == 'E' || w[i - 1] == 'e') && i + 2 < w.size() &&
          IsDigit(w[i + 1]) && IsDigit(w[i + 2]))
        match = false;
      if (!match) {
        ++i;
        continue;
      }
      w[i] = static_cast<char>(row.code);
      // Blanks fill the rest of the word, so the length stays the same and `upper` and `outside`
      // still line up with `w`: " AND " becomes code 18 and four blanks, which PlanItem skips.
      for (size_t k = 1; k < word.size(); ++k) w[i + k] = ' ';
      i += word.size();
    }
  }
}

// The lowest slot the text does not refer to, or -1 when all are taken. References inside the
// group being resolved count too, so its result gets a slot other than those it reads.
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
    // A lone quote is both front and back; the size test gives it an empty text.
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
  // C12 gives column 3 and row 12. The column is set for other names as well and means something
  // only with cellForm.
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
    // The zero before a leading minus takes a place of its own, so it counts towards kStackRoom.
    count = 1;
  }
  bool wantOperator = first == 13 || first == 14;
  while (pos < item.size()) {
    if (wantOperator) {
      op = static_cast<unsigned char>(item[pos]);
      // Two operands with just a blank between them, as "A B", end here.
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
  // In -2^2 the places are 0 (the zero), 1 and 2: level 1 notes {1, 2, ^}, level 3 then {0, 1,
  // minus}, giving -4. After a step `k` stays, so the next operator meets the same left operand
  // and 2^3^2 is (2^3)^2 = 64.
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

}  // namespace

bool ParseDecimal(std::string_view s, double& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  {
    // Names, the most common operands, and whole numbers go no further.
    size_t j = i + (i < s.size() && (s[i] == '+' || s[i] == '-'));
    if (j >= s.size() || !(IsDigit(s[j]) || s[j] == '.')) return false;
    // Up to 15 digits fit both int64_t and a double exactly, so strtod is not needed.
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
  // strtod also accepts INF, NAN and hexadecimal and needs a terminated string, so it gets a copy
  // of the characters checked here.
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
  // Leading blanks were skipped, but trailing ones make the text no number; callers trim first
  // where that matters.
  if (i != s.size()) return false;
  value = std::strtod(t.c_str(), nullptr);
  return true;
}

bool TextNumber(std::string_view s, double& value) {
  if (!ParseDecimal(s, value)) return false;
  if (!std::isfinite(value)) {
    // The result is still true, since the text has the form of a number; the run error tells the
    // overflow.
    value = 0;
    SetRunErrorNumber(37);
  }
  return true;
}

double CellTextNumber(std::string_view cell, std::string_view table, int32_t row, int32_t column) {
  const std::string_view text = TrimSpaces(cell.substr(0, 150));
  double x = 0;
  if (TextNumber(text, x)) return x;
  if (IsOverflowMark(text))
    SetRunErrorWithText(223, ShownFileName(table) + "(" + std::to_string(row) + ", " + std::to_string(column) + ")");
  return 0;
}

std::unique_ptr<ExprPlan> PlanStep(std::string text, size_t slotCount) {
  auto plan = std::make_unique<ExprPlan>();
  ExprPlan& p = *plan;
  p.text = std::move(text);
  p.slotCount = slotCount;
  size_t open = 0, close = 0;
  if (!FindInnermostGroup(p.text, open, close)) {
    p.unmatched = true;
    p.unclosed = open != std::string::npos;
    return plan;
  }
  p.whole = open == std::string::npos;
  // The view must be of p.text, as `text` has been moved from. Operands copy what they keep.
  std::string_view inside = p.text;
  if (!p.whole) {
    p.open = open;
    p.close = close;
    size_t end = open;
    while (end > 0 && p.text[end - 1] == ' ') --end;
    // Slot bytes run from 0x80 to 0xBF, below the name letters from 0xC0, so a slot reference
    // before "(" is not taken for a name.
    p.named = end > 0 && IsNameChar(static_cast<unsigned char>(p.text[end - 1]));
    p.freeSlot = FreeSlot(p.text);
    inside = inside.substr(open + 1, close - open - 1);
  }
  // Items part at commas outside quotes; an empty group is one empty item, and the
  // evaluation stops at the item that fills the list.
  std::string_view rest = TrimSpaces(inside);
  // "()" gives one item with error 24, while "1," gives one item, because nothing is left after
  // the comma.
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

std::unique_ptr<ExprPlan> PlanExpressionWithValue(std::string_view before, std::string_view after) {
  std::string w = ShortText(before), tail = ShortText(after);
  EncodeOperatorWords(w);
  EncodeOperatorWords(tail);
  // The reference goes in after both parts are encoded, since encoding turns a slot mark outside
  // quotes into "?". The joined text may be too long again, hence the second cut. The count of 1
  // makes slot 0 valid, so it must hold the value before the plan runs.
  return PlanStep(ShortText(w + std::string{static_cast<char>(kSlotMark), static_cast<char>(kSlotBase)} + tail), 1);
}

}  // namespace qdw
