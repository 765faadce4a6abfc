/*
 * Helps commands read their arguments, keep a list of recent lines, split text at parentheses and
 * set up a table search. The argument readers write to the caller's variable only when a usable
 * argument is there, so the caller puts the default in it beforehand. Faults go into the shared
 * error state and not into a return value.
 */
#include "qdw/foundation/language/CommandServices.h"

#include <cmath>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

SearchOptions TableSearch;

namespace {

const ExprValue* Arg(const ExprValueList& list, int n) {
  // Arguments count from 1. The count is capped at the array size, so a larger count cannot lead
  // past the last item.
  const int count = list.count < kExprValueListSize ? list.count : kExprValueListSize;
  return n >= 1 && n <= count ? &list.items[n - 1] : nullptr;
}

}  // namespace

namespace {

std::string UpperFirstWord(std::string_view line) {
  const std::string t = TrimBlanksSide(line, 2);
  return UpcaseCyrText(t.substr(0, t.find(' ')));
}

}  // namespace

// Compares first words without regard to case and gives a position from 1, or 0 for no match. Text
// without a dot never matches, so PushRecentLine keeps repeats of it.
int FindRecentLine(const HardStack& list, std::string_view text) {
  if (text.find('.') == std::string_view::npos) return 0;
  const std::string key = UpperFirstWord(text);
  for (int i = list.count; i >= 1; --i)
    if (UpperFirstWord(HardStackTextAt(list, i - 1)) == key) return i;
  return 0;
}

void PushRecentLine(HardStack& list, std::string_view line) {
  const std::string text = TrimBlanksSide(ShortText(line), 2);
  if (text.empty()) return;
  // Positions count from 1 here but from 0 in HardStackDelete. Removing the same line already
  // makes room, so the oldest one goes only when a full list has no match.
  const int same = FindRecentLine(list, text);
  if (same > 0)
    HardStackDelete(list, same - 1);
  else if (HardStackIsFull(list))
    HardStackDelete(list, 0);
  HardStackPushText(list, text);
}

void GetArgText(const ExprValueList& list, std::string& text, int n) {
  const ExprValue* v = Arg(list, n);
  if (v && v->kind == kValueText && v->text && v->text[0] > 0) text = ExprValueText(*v);
}

void GetArgInt(const ExprValueList& list, int32_t& value, int n) {
  const ExprValue* v = Arg(list, n);
  // Zero counts as not given and keeps the default.
  if (!v || v->kind != kValueNumber || v->number == 0) return;
  const double r = RoundHalfEven(v->number);
  // The negated range test catches NaN as well; error 37 is set and the default stays.
  if (!(r >= INT32_MIN && r <= INT32_MAX)) {
    SetRunErrorNumber(37);
    return;
  }
  value = static_cast<int32_t>(r);
}

void GetArgBool(const ExprValueList& list, uint8_t& value, int n) {
  const ExprValue* v = Arg(list, n);
  // Zero is a real answer here, unlike in the other number readers; a number that does not round
  // to 1 gives 0.
  if (v && v->kind == kValueNumber) value = RoundHalfEven(v->number) == 1 ? 1 : 0;
}

void GetArgNumber(const ExprValueList& list, double& value, int n) {
  const ExprValue* v = Arg(list, n);
  if (v && v->kind == kValueNumber && v->number != 0) value = v->number;
}

// Splits at the first outer pair: "f(a(b)) c" gives "f", "a(b)" and "c". Without parentheses the
// whole text lands in `after`, `before` is empty and `inside` keeps what the caller had in it.
void SplitAtParentheses(std::string_view text, std::string& before, std::string& inside, std::string& after) {
  const std::string t = TrimBlanks(text);
  before.clear();
  after = t;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '(') {
      if (++depth == 1 && start == 0) start = i + 1;
    } else if (t[i] == ')') {
      // A closing parenthesis before any opening one sets error 59, with the whole text still in
      // `after`.
      if (depth == 0) {
        SetRunErrorNumber(59);
        return;
      }
      if (--depth == 0 && i > 0) {
        inside = TrimBlanks(std::string_view(t).substr(start, i - start));
        after = ShortText(TrimBlanks(std::string_view(t).substr(i + 1)));
        before = TrimBlanks(std::string_view(t).substr(0, start - 1));
        return;
      }
    }
  }
}

void SetSearchOptions(std::string_view text, int s1, int s2, int s3, int s4, int s5) {
  int s[5] = {s1, s2, s3, s4, s5};
  for (int& o : s) {
    if (o == 0) o = 1;
    if (!text.empty() && o != 1 && o != 2) ReportErrorNumber(13);
  }
  // An error pending from earlier stops this too, and the previous search settings stay whole.
  if (IsErrorPending()) return;
  for (int i = 0; i < 5; ++i) TableSearch.option[i] = static_cast<uint8_t>(s[i]);
  TableSearch.text = ShortText(text);
  const BaseFileObj* t = CurrentTable;
  // With no usable table the text and options are already stored, but the old range and hit count
  // remain.
  if (!t || !t->open || !t->format || !t->status) return;
  const qdFileStatusObj& st = *t->status;
  TableSearch.firstRow = 1;
  TableSearch.lastRow = t->rowCount;
  TableSearch.firstColumn = 1;
  TableSearch.lastColumn = t->format->columnCount;
  if (s[0] == 2 && IsBlockInTable(*t, st.blockFirstRow, st.blockFirstColumn, st.blockLastRow, st.blockLastColumn)) {
    TableSearch.firstRow = st.blockFirstRow;
    TableSearch.lastRow = st.blockLastRow;
    TableSearch.firstColumn = st.blockFirstColumn;
    TableSearch.lastColumn = st.blockLastColumn;
  }
  // Comes after the block so that it narrows only the columns: block rows 5 to 9 with current
  // column 3 search rows 5 to 9 of column 3.
  if (s[1] == 2) TableSearch.firstColumn = TableSearch.lastColumn = st.currentColumn;
  TableSearch.hitCount = 0;
}

}  // namespace qdw
