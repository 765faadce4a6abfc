/*
 * Runs one built-in function of the command language, chosen by its number, and hands the result
 * back as a value. CallBuiltinFunction checks the number and the argument kinds, then a
 * short-lived Call object routes it to one of five groups: arithmetic, table, date, text or
 * system. Failures travel through the shared run error rather than through return codes: a helper
 * sets it, the value makers then give an empty value, and CallBuiltinFunction clears the result at
 * the end. Table functions work on CurrentTable, so they depend on a table being open. Functions
 * that need a screen or a network go through hooks, and where one is not set they answer 0 or an
 * empty text.
 */
#include "qdw/commands/BuiltinFunctions.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "qdw/foundation/language/LanguageFiles.h"
#include "platform/Calendar.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/checks/TextChecks.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

// The hooks live in a function-local static, so they exist from the first call on, whatever the
// order in which other globals are made. The pointers are null until filled, and the callers below
// test them before use.
NetworkFunctionHooks& NetworkFunctions() {
  static NetworkFunctionHooks hooks;
  return hooks;
}

// The kinds are raw byte values, not digit characters: a string of the bytes 1 and 2 fits a number
// followed by a text. An empty string fits an empty list.
bool MatchArgKinds(std::string_view kinds, const ExprValueList& list) {
  // Comparing the counts first keeps the loop below from reading past the end of kinds.
  if (static_cast<int>(kinds.size()) != list.count) return false;
  for (int i = 0; i < list.count; ++i)
    if (list.items[i].kind != static_cast<unsigned char>(kinds[static_cast<size_t>(i)])) return false;
  return true;
}

bool ArgsMatchFunction(int function, const ExprValueList& list) {
  if (function < 1) return true;
  // With no function table loaded, a positive number does not match, so CallBuiltinFunction ends
  // it as run error 70 before a function body can read its arguments.
  const FuncEntry* e = FunctionTable ? FunctionAt(*FunctionTable, function) : nullptr;
  return e && MatchArgKinds(FunctionArgKinds(*e), list);
}

namespace {

// Seeded from the clock whenever the system variables are made.
std::mt19937_64& RandomNumbers() {
  // One generator serves the whole process. Until it is seeded it has the library's fixed default
  // seed and would repeat the same draws from run to run.
  static std::mt19937_64 generator;
  return generator;
}

// Fixed texts that FolderText gives out; they are not looked up on the running system.
constexpr const char* kWindowsFolder = "C:\\WINDOWS";
constexpr const char* kSystemFolder = "C:\\WINDOWS\\SYSTEM32";

double ParseNumber(std::string_view text) {
  double x = 0;
  // The result of the read is not looked at; the 0 set above stands when nothing is stored.
  CellNumber(text, x);
  return x;
}

// 7 gives "07" and 12 gives "12"; negative and longer numbers come out as they are.
std::string TwoDigits(int32_t n) { return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n); }

// A non-null result has its format and status present, so callers may use both without testing
// them again. Otherwise run error 6 is already set.
BaseFileObj* Table() {
  BaseFileObj* t = CurrentTable;
  if (t && t->open && t->format && t->status) return t;
  SetRunErrorNumber(6);
  return nullptr;
}

// A cell of the current table right-trimmed; run error `outside` when it is no cell.
bool CellText(int32_t row, int32_t column, int outside, std::string& text) {
  BaseFileObj* t = Table();
  if (!t) return false;
  if (!IsCellInTable(*t, row, column)) {
    SetRunErrorNumber(outside);
    return false;
  }
  // Blanks on the left stay, which matters to the length that function 28 returns and to the
  // comparison in function 34.
  text = TrimBlanksSide(GetTableCell(*t, row, column), 2);
  // A failed read leaves its error pending. It is moved to the run error because that is what the
  // value makers and CallBuiltinFunction look at.
  if (IsErrorPending()) {
    MoveErrorsToRunError("");
    return false;
  }
  return true;
}

// Takes the field from the record kept in memory, not from the file. A missing held row or a bad
// column sets no run error here, so functions 11 and 61 can each report it in their own way.
bool HeldCell(int32_t column, std::string& text) {
  BaseFileObj* t = Table();
  if (!t) return false;
  if (t->heldRow < 1 || t->heldRow > t->rowCount || column < 1 || column > t->format->columnCount) return false;
  text = TrimBlanks(GetRecordField(*t, t->heldRecord.data(), column));
  return true;
}

// Both operands are rounded to whole numbers before the division, so 7.5 by 2 is 8 by 2, giving 4
// with remainder 0. A divisor such as 0.4 rounds to 0 and is run error 40.
double Divide(double x, double y, bool remainder) {
  const double a = RoundHalfEven(x), b = RoundHalfEven(y);
  if (b == 0) {
    SetRunErrorNumber(40);
    return 0;
  }
  const double r = std::fmod(a, b);  // the sign of a, as integer division leaves it
  // Taking the remainder off first makes the quotient whole and cut toward zero: -7 by 2 has
  // remainder -1, and -6 / 2 gives -3.
  return remainder ? r : (a - r) / b;
}

// The place of a within b, counted from 1, as a numeral: "b" in "abc" gives "2". The result is a
// numeral on every path, so callers can pass it to std::stod without an exception. An empty a
// gives "0", where find would have reported a match at the start.
std::string Position(std::string_view a, std::string_view b) {
  if (a.empty()) return "0";
  const size_t p = b.find(a);
  return p == std::string_view::npos ? "0" : std::to_string(p + 1);
}

// Fixed point, right-aligned in `width`; the modes trim, fill with zeros and drop zeros.
std::string FormatNumber(double x, int32_t width, int32_t decimals, int32_t mode) {
  // Values outside the limits are moved to the nearest limit, not refused.
  width = std::clamp(width, 0, 255);
  decimals = std::clamp(decimals, 0, 30);
  std::string s = ShortText(FixedPointText(x, width, decimals));
  // A mode of 100 or more keeps the blanks of the right alignment, and the rest of the number is
  // the mode proper: 102 keeps blanks and then acts as mode 2.
  const bool keepBlanks = mode >= 100;
  if (keepBlanks) mode -= 100;
  if (!keepBlanks) s = TrimBlanks(s);
  // Modes 2 and 3 drop zeros after the point but leave one digit there, and a lone ".0" then goes
  // as a whole: "3.500" becomes "3.5", and "3.000" becomes "3.0" and then "3".
  if ((mode == 2 || mode == 3) && decimals > 0 && s.find('.') != std::string::npos) {
    while (s.size() >= 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    if (s.size() >= 2 && s.substr(s.size() - 2) == ".0") s.resize(s.size() - 2);
  }
  // Filling comes after the dropping, so the zeros in front make up for those lost at the end:
  // "3.5" in width 6 becomes "0003.5".
  if (mode == 1 || mode == 2)
    while (static_cast<int32_t>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Builds a folder or file path from a text that may begin with % and a letter naming the base
// folder. Without the prefix the text is placed under the Windows folder, and an empty text gives
// that folder itself.
std::string FolderText(const std::string& argument) {
  std::string a = TrimBlanks(argument);
  std::string folder = kWindowsFolder, rest = a;
  if (a.size() >= 2 && a[0] == '%') {
    const unsigned char letter = UpcaseCyrChar(static_cast<unsigned char>(a[1]));
    rest = a.substr(2);
    folder.clear();
    switch (letter) {
      case 'B': folder = ProgramFolder(); rest = TrimBlanksSide(rest, 1); break;
      case 'C': folder = WorkingFolder(); rest = TrimBlanksSide(rest, 1); break;
      case 'E': {
        // Here the rest is the name of an environment variable. It is cleared afterwards so that
        // the name is not appended to the value as a subfolder.
        const char* value = std::getenv(rest.c_str());
        folder = value ? ShortText(value) : std::string();
        rest.clear();
        break;
      }
      case 'S': folder = kSystemFolder; break;
      case 'W': folder = kWindowsFolder; break;
      // The identifier itself becomes the result; a text that is no identifier gives an empty
      // result.
      case 'X': folder = IsIdentifierText(rest) ? rest : std::string(); rest.clear(); break;
      default: return {};
    }
  }
  // An unresolved base gives an empty text, not a path that starts with a backslash.
  if (folder.empty()) return {};
  return rest.empty() ? folder : ShortText(folder + "\\" + rest);
}

// Passes the command to the library's entry point and returns its answer. Both texts travel with
// their length in the first byte, followed by up to 255 characters.
std::string CallQdLib(const std::string& command) {
  using Entry = void (*)(const unsigned char*, unsigned char*, int32_t);
  static Entry entry = nullptr;
  // A found entry is kept for later calls, and the library is not unloaded, so the pointer stays
  // valid. A failed load is not remembered, so the next call tries again.
  if (!entry) {
    // Loaded once from the program folder, as the program ships it.
    const std::string path = NativeProgramFolder() + "/libqdlib.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib) entry = reinterpret_cast<Entry>(dlsym(lib, "ExecQdLibCmd"));
    if (!entry) {
      SetRunErrorWithText(1, "libqdlib.so");
      return {};
    }
  }
  // The answer buffer starts zeroed, so an entry that writes nothing reads as an empty text. A
  // one-byte length cannot exceed 255, which keeps the final read inside the 256 bytes.
  unsigned char in[256], out[256] = {};
  const std::string c = ShortText(command);
  in[0] = static_cast<unsigned char>(c.size());
  std::copy(c.begin(), c.end(), in + 1);
  entry(in, out, 255);
  return std::string(reinterpret_cast<const char*>(out + 1), out[0]);
}

// Checks the tags of the table record by record and stops at the first message, returned as
// "message/row". A clean pass gives an empty text, and so does a table without rows.
std::string CheckTableHtml() {
  BaseFileObj* t = Table();
  if (!t || t->rowCount < 1) return {};
  // The nesting level is carried from row to row, so a tag opened in one row may be closed in a
  // later one.
  int level = 0;
  BlockWalk walk(*t, 1, t->rowCount);
  while (walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) {
      std::string text = TrimBlanksLong(std::string_view(walk.Record(i), static_cast<size_t>(t->format->recordSize)));
      std::string message;
      CheckHtmlTags(text, level, message);
      if (!message.empty()) return ShortText(message + "/" + std::to_string(walk.StartRow() + i));
    }
  if (walk.Failed()) {
    // The walk said why: the table and the reason, or the stop.
    RecordedIoError = 0;
    // The general error 8 is set only when the walk left none, so a more exact reason survives.
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
    return {};
  }
  // Imbalance shows only after the last row and belongs to no single one, hence the 0 in place of
  // a row number.
  return level != 0 ? "unbalanced tags/0" : "";
}

// Goes through the date parser so that the numbering agrees with dates read from text. A parse
// error stays pending for the caller to clear.
int64_t DayNumber(int32_t d, int32_t m, int32_t y) {
  return ParseDateDays(std::to_string(d) + "." + std::to_string(m) + "." + std::to_string(y));
}

int32_t LeadingInteger(std::string_view text) {
  int32_t v = 0;
  ReadIntegerText(TrimBlanks(text), v);
  return v;
}

// Compares without regard to case or outer blanks over both end indexes, and returns -1 when
// nothing fits. An empty text finds nothing, even where a name in the array is blank.
int NameIndex(const std::string* names, int first, int last, const std::string& text) {
  const std::string key = UpcaseCyrText(TrimBlanks(text));
  for (int i = first; i <= last; ++i)
    if (!key.empty() && UpcaseCyrText(TrimBlanks(names[i])) == key) return i;
  return -1;
}

// True for an empty text, so function 65 answers 1 for it in modes 3 and 4, while AnyOf makes
// modes 1 and 2 answer 0.
bool AllOf(std::string_view s, bool (*test)(unsigned char)) {
  for (unsigned char c : s)
    if (!test(c)) return false;
  return true;
}

bool AnyOf(std::string_view s, bool (*test)(unsigned char)) {
  for (unsigned char c : s)
    if (test(c)) return true;
  return false;
}

bool IsLatinLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsCyrillicLetter(unsigned char c) { return c >= 0xC0; }

// Serves a single function call and refers to the caller's argument list without owning it. The
// accessors count from 0 and do not check the count, so the kinds in the function table must cover
// the arguments that each case reads.
class Call {
 public:
  explicit Call(ExprValueList& list) : list_(list) {}
  double X(int i) const { return list_.items[i].number; }
  int32_t N(int i) const { return RoundToInt(list_.items[i].number); }
  std::string T(int i) const { return ExprValueText(list_.items[i]); }
  ExprValue Run(int function);

 private:
  // The argument is worked out before this test, so an error raised while computing x already
  // makes the result empty. That is why cases can wrap a failing helper directly.
  ExprValue Number(double x) {
    ExprValue v;
    if (!IsRunErrorSet()) SetExprValueNumber(v, x);
    return v;
  }
  ExprValue Text(std::string_view s) {
    ExprValue v;
    if (!IsRunErrorSet()) SetExprValueText(v, s);
    return v;
  }
  // Infinity and NaN become run error 70 instead of reaching a cell or a later expression.
  ExprValue Checked(double x) {
    if (!std::isfinite(x)) SetRunErrorNumber(70);
    return Number(x);
  }
  ExprValue Mathematics(int function);
  ExprValue TableFunction(int function);
  ExprValue DateFunction(int function);
  ExprValue TextFunction(int function);
  ExprValue SystemFunction(int function);

  ExprValueList& list_;
};

ExprValue Call::Mathematics(int f) {
  const double x = X(0);
  switch (f) {
    case 1: return Number(std::sin(x));
    case 2: return Number(std::cos(x));
    case 3: return Checked(std::sin(x) / std::cos(x));
    case 4: return Number(std::atan(x));
    // NAN stands for a logarithm of zero or of a negative number, so that Checked refuses it.
    case 5: return Checked(x > 0 ? std::log(x) : NAN);
    case 6: return Checked(std::exp(x));
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Function 9 below cuts toward
    // zero instead, so -2.7 gives -2.
    case 7: return Number(RoundHalfEven(x));
    case 8: return Number(std::fabs(x));
    case 9: return Number(std::trunc(x));
    case 10: {
      const int32_t n = N(0);
      // Both bounds of the distribution are included, so 6 draws from 0 to 5. It needs an upper
      // bound not below the lower one, hence the plain 0 for n below 1.
      return Number(n > 0 ? static_cast<double>(std::uniform_int_distribution<int32_t>(0, n - 1)(RandomNumbers())) : 0);
    }
    case 16: return Number(x >= 0 ? x : 0);
    case 17: return Number(x <= 0 ? x : 0);
    case 25: return Number(0);
    case 26: return Number(Divide(x, X(1), false));
    default: return Number(Divide(x, X(1), true));
  }
}

ExprValue Call::TableFunction(int f) {
  // Handled before the table test below, so this function does not get run error 6 from here.
  if (f == 36) return Number(FindInColumn(T(0), N(1), N(2), N(3)));
  BaseFileObj* t = Table();
  if (!t) return {};
  const qdFileStatusObj& s = *t->status;
  const int32_t columns = t->format->columnCount;
  std::string a, b;
  switch (f) {
    case 11:
      // No return is needed after the error, because Number and Text give an empty value once one
      // is set.
      if (!HeldCell(N(0), a)) SetRunErrorNumber(70);
      return Number(ParseNumber(a));
    case 61:
      if (!HeldCell(N(0), a)) SetRunError(LanguageSays("Invalid user row", "Невалиден ред на потребителя"));
      return Text(a);
    case 12: return Number(t->rowCount);
    case 13: return Number(columns);
    // The bounds go in as first row, first column, last row, last column. Function 14 therefore
    // runs down one column and 15 along one row; 29 and 30 do the same for a span within the
    // current column or row.
    case 14: return Number(CountFilledCells(1, N(0), t->rowCount, N(0)));
    case 15: return Number(CountFilledCells(N(0), 1, N(0), columns));
    case 29: return Number(CountFilledCells(N(0), s.currentColumn, N(1), s.currentColumn));
    case 30: return Number(CountFilledCells(s.currentRow, N(0), s.currentRow, N(1)));
    case 43: return Number(CountFilledCells(N(0), N(1), N(2), N(3)));
    case 32: return Number(SumBlockCells(N(0), N(1), N(2), N(3)));
    case 44: return Number(TestBlockColumn(T(5), N(0), N(1), N(2), N(3), N(4)));
    case 18: return Number(N(0) == 1 ? s.blockFirstRow : (N(0) == 2 ? s.blockLastRow : 0));
    case 19: return Number(N(0) == 1 ? s.blockFirstColumn : (N(0) == 2 ? s.blockLastColumn : 0));
    case 20: {
      const int32_t k = N(0);
      // The offset of column k + 1 is the record length up to the end of column k. The last column
      // has no successor, so it takes the record size, as does 0.
      if (k == 0 || k == columns) return Number(t->format->recordSize);
      if (k > 0 && k < columns) return Number(t->format->columns[static_cast<size_t>(k + 1)].offset);
      SetRunErrorWithText(30, std::to_string(k));
      return {};
    }
    case 21:
      if (N(0) >= 1 && N(0) <= columns) return Number(t->format->columns[static_cast<size_t>(N(0))].width);
      SetRunErrorWithText(30, std::to_string(N(0)));
      return {};
    case 22: return Number(N(0) == -1 ? s.topRow : s.currentRow);
    case 23: return Number(N(0) == -1 ? s.leftColumn : s.currentColumn);
    case 28: {
      // A negative row asks for the length instead of the type: -5 and 2 give the length of the
      // right-trimmed cell in row 5, column 2.
      if (N(0) < 0) return CellText(-N(0), N(1), 36, a) ? Number(static_cast<double>(a.size())) : ExprValue();
      if (!CellText(N(0), N(1), 36, a)) return {};
      a = TrimBlanks(a);
      double x = 0;
      if (a.empty()) return Number(0);
      // Types are 0 blank, 1 text, 2 whole number, 3 number with a fraction, 4 date. Numbers are
      // tried before dates, so a text that reads as a number is not reported as a date.
      if (ReadRealText(a, x)) return Number(x == std::trunc(x) ? 2 : 3);
      return Number(IsValidDateText(a) ? 4 : 1);
    }
    case 31:
      if (!CellText(N(0), N(1), 70, a)) return {};
      return Number(IsFilePresent(AddBsfExtension(TrimBlanks(a))) ? 1 : 0);
    case 46:
      if (!CellText(N(0), N(1), 70, a)) return {};
      return Number(IsFolderPresent(TrimBlanks(a)) ? 1 : 0);
    case 33:
    case 34:
      if (!CellText(N(0), N(1), 70, a) || !CellText(N(2), N(3), 70, b)) return {};
      return Number(f == 33 ? std::stod(Position(a, b)) : (a == b ? 1 : 0));
    case 37:
      if (!CellText(N(0), N(1), 70, a)) return {};
      return Text(a);
    case 57: {
      const int32_t k = N(0);
      if (k == 0) return Text(t->dataFileName);
      const int count = RecentTableList ? RecentTableList->count : 0;
      // Counts back from the entry before the last: with 4 entries, 1 reads index 2 and 3 reads
      // index 0. The last entry itself is not reachable this way.
      if (k >= 1 && k < count) {
        std::string word, rest;
        SplitFirstWord(HardStackTextAt(*RecentTableList, count - 1 - k), word, rest);
        return Text(word);
      }
      SetRunErrorNumber(8);
      return {};
    }
    default: return Text(CheckTableHtml());
  }
}

ExprValue Call::DateFunction(int f) {
  // A case that finds its arguments out of range breaks out of the switch to the shared run error
  // 70 at the end.
  switch (f) {
    case 39:
      if (N(0) < 0 || N(0) > 6) break;
      // Days are numbered 0 to 6 for the caller, but the names start at index 1. Functions 41, 49
      // and 59 use the same numbering.
      return Text(DayNames[N(0) + 1]);
    case 40: {
      const int32_t m = N(0) == 0 ? TodayMonth : N(0);
      if (m < 1 || m > 12) break;
      return Text(MonthNames[m]);
    }
    case 41: {
      if (N(0) < 0 || N(0) > 31 || N(1) < 0 || N(1) > 12 || N(2) < 0 || N(2) > 3500) break;
      // A zero part stands for today's, so 1, 0, 0 asks for the first day of the current month.
      const int64_t day = DayNumber(N(0) ? N(0) : TodayDay, N(1) ? N(1) : TodayMonth, N(2) ? N(2) : TodayYear);
      // Drops the parser's message, so a date that does not exist raises no run error here.
      PendingErrorText.clear();
      // The second remainder brings negative day numbers into 0 to 6: -3 % 7 is -3, plus 7 is 4.
      return Number(static_cast<double>(((day % 7) + 7) % 7));
    }
    case 42: {
      if (N(0) < 0 || N(0) > 12 || N(1) < 0 || N(1) > 3500) break;
      const int32_t m = N(0) ? N(0) : TodayMonth, y = N(1) ? N(1) : TodayYear;
      return Number(static_cast<double>(platform::MonthLength(m, IsLeapYear(y))));
    }
    case 49: {
      const std::string t = TrimBlanks(T(0));
      std::string day, rest, month, year;
      // "5.3.2024" splits into "5" and "3.2024", and the latter into "3" and "2024". A part with
      // no readable number counts as 0.
      SplitAtChar(t, '.', day, rest);
      SplitAtChar(rest, '.', month, year);
      switch (N(1)) {
        case 1: return Number(LeadingInteger(day));
        case 2: return Number(LeadingInteger(month));
        case 3: return Number(LeadingInteger(year));
        case 4: {
          const int64_t d = ParseDateDays(t);
          PendingErrorText.clear();
          return Number(static_cast<double>(((d % 7) + 7) % 7));
        }
        default: return Number(0);
      }
    }
    case 51: return Text(TwoDigits(N(0)) + "." + TwoDigits(N(1)) + "." + std::to_string(N(2)));
    case 68: {
      const double x = DateTimeTextToDayNumber(T(0));
      PendingErrorText.clear();
      return Number(x);
    }
    case 69: return Text(DayNumberToDateTimeText(X(0)));
    // The interface language's names, then those of both languages whatever it is.
    case 58: {
      const int i = NameIndex(MonthNames, 1, 12, T(0));
      return Number(i < 0 ? std::max(platform::MonthOfName(T(0)), 0) : i);
    }
    default: {
      const int i = NameIndex(DayNames, 1, 7, T(0));
      // A name found at index 1 to 7 is returned as 0 to 6, the numbering that function 39
      // accepts.
      return Number(i < 0 ? platform::WeekdayOfName(T(0)) : i - 1);
    }
  }
  SetRunErrorNumber(70);
  return {};
}

ExprValue Call::TextFunction(int f) {
  switch (f) {
    case 47: return Number(static_cast<double>(T(0).size()));
    case 50: {
      std::string rest = TrimBlanks(T(0)), word;
      if (N(1) < 1) return Text("");
      // Each pass takes one word off the front, so the last word taken is the wanted one. Asking
      // for word 3 of "red green" finds nothing left on the third pass and gives an empty text.
      for (int32_t k = 1; k <= N(1); ++k) {
        if (rest.empty()) return Text("");
        std::string next;
        SplitFirstWord(rest, word, next);
        rest = TrimBlanks(next);
      }
      return Text(TrimBlanks(word));
    }
    case 52: return Text(NumberToText(X(0)));
    case 53: return Number(ParseNumber(T(0)));
    case 62: {
      const std::string s = T(0);
      const int64_t start = std::max<int32_t>(N(1), 1), count = N(2);
      // A start past the end must return here, because substr throws there. A count running past
      // the end is simply cut: "abcdef" from 3 for 2 gives "cd", and for 20 gives "cdef".
      if (count <= 0 || start > static_cast<int64_t>(s.size())) return Text("");
      return Text(std::string_view(s).substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
    }
    case 65: {
      const std::string s = T(0);
      switch (N(1)) {
        case 1: return Number(AnyOf(s, IsLatinLetter));
        case 2: return Number(AnyOf(s, IsCyrillicLetter));
        case 3: return Number(AllOf(s, IsLatinLetter));
        case 4: return Number(AllOf(s, IsCyrillicLetter));
        default: return Number(0);
      }
    }
    case 66: return Text(FormatNumber(X(0), N(1), N(2), N(3)));
    case 72: return Number(std::stod(Position(T(0), T(1))));
    case 63: return Number(IsValidEgn(T(0)));
    case 64: return Number(IsValidBulstat(T(0)));
    case 70: return Number(IsValidTenDigitCode(T(0)));
    default: return Text(CallQdLib(T(0)));
  }
}

ExprValue Call::SystemFunction(int f) {
  MachineHooks& h = Hooks();
  switch (f) {
    case 54: return Number(IsFolderPresent(T(0)));
    case 55: return Number(IsFilePresent(T(0)));
    case 56: return Text(FolderText(T(0)));
    case 60: return Text(NetworkFunctions().LocalServerAddress ? NetworkFunctions().LocalServerAddress() : "");
    case 67: {
      // The second argument holds two things: 301 passes 3 as the code and keeps 1 as the option.
      // The client may change the code, so the address has to be fetched before the test below.
      // With option 1, a code of 0 afterwards gives an empty text.
      int32_t code = N(1) / 100;
      const std::string address =
          NetworkFunctions().NickAddress ? NetworkFunctions().NickAddress(T(0), code) : std::string();
      return Text(N(1) % 100 == 1 && code == 0 ? std::string() : address);
    }
    case 24: {
      const int32_t count = RunningProgram ? RunningProgram->arguments.count : 0;
      // 0 asks how many arguments the running program received, and 1 and up ask for one of them.
      // A text argument reads as 0.
      if (N(0) == 0) return Number(count);
      if (N(0) < 1 || N(0) > count) break;
      const ExprValue& v = RunningProgram->arguments.items[N(0) - 1];
      return Number(v.kind == kValueNumber ? v.number : 0);
    }
    case 38: {
      int32_t chosen = 0;
      if (h.RunRuntimeMenuHook) h.RunRuntimeMenuHook(chosen);
      return Number(chosen);
    }
    case 45: {
      const std::string file = T(0);
      if (!IsFilePresent(file)) {
        SetRunErrorWithText(1, file);
        return {};
      }
      int32_t chosen = 0;
      if (h.ShowPopupFileMenuHook) h.ShowPopupFileMenuHook(file, N(1), N(2), chosen);
      return Number(chosen);
    }
    case 48: {
      int32_t result = 0;
      if (h.AskUser) h.AskUser(T(0), T(1), N(2), result);
      return Number(result);
    }
    default: SetRunErrorNumber(57); return {};
  }
  SetRunErrorNumber(70);
  return {};
}

// Consulted twice: Run uses it to choose Mathematics, and CallBuiltinFunction to skip
// ForgetMissingFiles. A number added here is affected in both places.
bool IsArithmetic(int f) {
  switch (f) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 16: case 17: case 25: case 26: case 27:
      return true;
    default: return false;
  }
}

// Four group methods run a real function in their default branch: 27 in arithmetic, 71 in table,
// 59 in date and 73 in text. A number listed here without its own case there would silently run
// that function.
ExprValue Call::Run(int f) {
  if (IsArithmetic(f)) return Mathematics(f);
  switch (f) {
    case 11: case 12: case 13: case 14: case 15: case 18: case 19: case 20: case 21: case 22:
    case 23: case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 36: case 37:
    case 43: case 44: case 46: case 57: case 61: case 71:
      return TableFunction(f);
    case 39: case 40: case 41: case 42: case 49: case 51: case 58: case 59: case 68: case 69:
      return DateFunction(f);
    case 47: case 50: case 52: case 53: case 62: case 63: case 64: case 65: case 66: case 70:
    case 72: case 73:
      return TextFunction(f);
    case 24: case 35: case 38: case 45: case 48: case 54: case 55: case 56: case 60: case 67:
      return SystemFunction(f);
    default: SetRunErrorNumber(57); return {};
  }
}

}  // namespace

void SeedRandomNumbers(uint64_t seed) { RandomNumbers().seed(seed); }

ExprValue CallBuiltinFunction(int function, ExprValueList& list) {
  if (function < 1 || function > kBuiltInFuncCount) {
    SetRunErrorNumber(57);
    return {};
  }
  // Must come before Run, since the function bodies read their arguments by position without
  // testing count or kind.
  if (!ArgsMatchFunction(function, list)) {
    SetRunErrorNumber(70);
    return {};
  }
  Call call(list);
  ExprValue v = call.Run(function);
  // Within a line the line reports them, once its cells are all written.
  if (!RunningCommandLine()) ReportAnyNumberCells();
  if (!IsArithmetic(function)) ForgetMissingFiles();
  // Done last, so an error raised by the steps after the function also empties the value.
  if (IsRunErrorSet()) ClearExprValue(v);
  return v;
}

}  // namespace qdw
