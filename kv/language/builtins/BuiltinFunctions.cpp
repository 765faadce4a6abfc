/*
 * Runs a function of the language by its number. ExecuteBuiltinFunction first gives the result an
 * empty value of the declared kind, then goes by the entry's origin: built-ins have their
 * arguments checked and pass to RunBuiltin, while sub-programs and library routines go out through
 * hooks. RunBuiltin computes the arithmetic, text, date and query functions itself and hands other
 * numbers to procedures that must have been installed with SetBuiltinFunction. Failures travel in
 * the shared current error and not in a return value, so the result stays typed and readable even
 * then.
 */
#include "kv/language/builtins/BuiltinFunctions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "platform/Calendar.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {

// Whether a text that reads as no number is one whose value lies past the real's range
// ("1E309", "-2E400"): its decimal order, the place of its first significant digit, is
// above 308. One too small to hold ("1E-400") is no such number: it becomes 0.
bool NumberPastRealRange(std::string_view text) {
  const std::string t = TrimText(text);
  size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
  int64_t order = 0;
  bool significant = false, point = false, any = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (c != '0') significant = true;
      // `order` becomes the count of whole digits from the first significant one, or minus the
      // zeros right after the point: "123.4" gives 3 and "0.001" gives -2, so order - 1 is the
      // power of ten of the leading digit.
      if (!point && significant) ++order;
      if (point && !significant) --order;
    } else {
      break;
    }
  }
  // Only a non-zero number followed by an exponent is judged; "0E999" is zero whatever its
  // exponent. A second point also ends the loop and fails here.
  if (!any || !significant || i >= t.size() || (t[i] != 'e' && t[i] != 'E')) return false;
  ++i;
  const bool minus = i < t.size() && t[i] == '-';
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  if (i == t.size()) return false;
  int64_t exponent = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    // The cap keeps a very long exponent from overflowing the integer while leaving it far beyond
    // the real's range.
    exponent = std::min<int64_t>(exponent * 10 + (t[i] - '0'), 100000);
  }
  // "1E309" gives 1 - 1 + 309 = 309, which is past the range. 308 itself counts because "2E308"
  // does not fit; "1E308" does fit, so ask only after the ordinary reading has failed.
  return order - 1 + (minus ? -exponent : exponent) >= 308;
}

// The processor's sine and cosine give up from 2^63 on; the language answers 0 there.
constexpr double kTrigLimit = 9223372036854775808.0;

void NotAvailable(RunElLine&, RunElType&);

// Indexed by function number, so slot 0 stays unused; a null slot means nothing is installed for
// that number.
std::array<BuiltinFunctionProc, kBuiltinFunctionCount + 1> InstalledFunctions{};

// One engine is seeded at the first call and then shared by all callers, so a program cannot count
// on getting the same sequence in another run.
std::mt19937_64& RandomEngine() {
  static std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// Pascal's Copy: a start below 1 counts as 1, a count that runs past the end stops there.
std::string CopyText(const std::string& s, int64_t start, int64_t count) {
  start = std::max<int64_t>(start, 1);
  const auto len = static_cast<int64_t>(s.size());
  if (start > len || count <= 0) return {};
  // For "abcde" with start 4 and count 9 this is min(9, 5 - 4 + 1) = 2, giving "de". A start
  // raised to 1 does not shorten the count.
  const int64_t n = std::min(count, len - start + 1);
  return s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n));
}

// The place is pulled into 1 to length + 1, so inserting "X" into "abc" at 9 appends it, giving
// "abcX". CutText comes last because joining can make the text longer than either part.
std::string InsertText(const std::string& source, const std::string& target, int64_t at) {
  const auto len = static_cast<int64_t>(target.size());
  at = std::clamp<int64_t>(at, 1, len + 1);
  std::string r = target;
  r.insert(static_cast<size_t>(at - 1), source);
  return CutText(r);
}

// Unlike CopyText, a start below 1 is not moved to 1: the text comes back unchanged. "abcde" from
// 4 with count 9 loses min(9, 2) = 2 characters and gives "abc".
std::string DeleteText(const std::string& s, int64_t at, int64_t count) {
  const auto len = static_cast<int64_t>(s.size());
  if (at < 1 || at > len || count <= 0) return s;
  std::string r = s;
  r.erase(static_cast<size_t>(at - 1), static_cast<size_t>(std::min(count, len - at + 1)));
  return r;
}

// The numbers before the first, second and third non-digit of a date text.
int64_t DatePartOfText(std::string_view text, int32_t k) {
  int32_t field = 1;
  int64_t value = 0;
  int digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Digits after the eighteenth are dropped, which keeps the value inside 64 bits.
      if (field == k && digits < 18) value = value * 10 + (c - '0');
      ++digits;
      continue;
    }
    // Every non-digit closes a field, so in "5..2023" the second part is empty and gives 0, and
    // the third is 2023.
    if (field == k) return value;
    ++field;
    digits = 0;
  }
  return field == k ? value : 0;
}

// Checks the month and year of GWEEK and DMONTH and puts today's parts in for zeros.
bool CalendarParts(int32_t& day, int32_t& month, int32_t& year) {
  if (month < 0 || month > 12) {
    SetCurrentErrorNumber(kErrMonth);
    return false;
  }
  if (year < 0 || year > 3500) {
    SetCurrentErrorNumber(kErrYear);
    return false;
  }
  if (day == 0) day = GetDatePart(3);
  if (month == 0) month = GetDatePart(2);
  if (year == 0) year = GetDatePart(1);
  return true;
}

int32_t CountOrigin(int32_t origin) {
  const FuncListType* list = CurrentFunctionList();
  if (!list) return 0;
  return static_cast<int32_t>(std::count_if(list->entries.begin(), list->entries.end(),
                                            [origin](const auto& f) { return f->origin == origin; }));
}

std::string CurrentFolderOfDrive(int32_t drive) {
  if (drive == 0) return platform::NativeToSuiteName(platform::CurrentFolder());
  // Drives have no folder of their own here; a drive's current folder is its root.
  if (drive >= 1 && drive <= 26) return std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
  return {};
}

// Arguments must be there, of the kinds the signature asks for.
bool ArgumentsFit(const RunElLine& args, const std::string& signature) {
  if (args.count() < static_cast<int32_t>(signature.size())) return false;
  for (size_t i = 0; i < signature.size(); ++i) {
    const RunElType* el = args.items[i].get();
    if (!el || el->type != static_cast<uint8_t>(signature[i])) return false;
  }
  return true;
}

// A case that breaks without calling `num` or `text` leaves the empty value ExecuteBuiltinFunction
// prepared, which is how refused or unknown input answers 0 or an empty text.
void RunBuiltin(int32_t n, RunElLine& a, RunElType& r) {
  auto N = [&a](int32_t k) { return ArgNumber(a, k); };
  auto W = [&a](int32_t k) { return ArgWhole(a, k); };
  auto T = [&a](int32_t k) { return ArgText(a, k); };
  auto num = [&r](double v) { SetResultNumber(r, v); };
  auto text = [&r](std::string_view v) { SetResultText(r, v); };
  switch (n) {
    case 1:
    case 2: {
      const double x = N(1);
      if (std::isfinite(x) && std::fabs(x) < kTrigLimit) num(n == 1 ? std::sin(x) : std::cos(x));
      break;
    }
    case 3: {
      const double x = N(1);
      const bool ok = std::isfinite(x) && std::fabs(x) < kTrigLimit;
      // The 0.0 for an argument out of range leads into the same test as a zero cosine, so both
      // report the tangent error.
      const double c = ok ? std::cos(x) : 0.0;
      if (c == 0.0) {
        SetCurrentErrorNumber(kErrTangent);
        break;
      }
      num(std::sin(x) / c);
      break;
    }
    case 4: num(std::atan(N(1))); break;
    case 5: {
      const double x = N(1);
      // Written as a negation so that a NaN is refused too, which `x <= 0.0` would let through.
      if (!(x > 0.0)) {
        SetCurrentErrorNumber(kErrLogarithm);
        break;
      }
      num(std::log(x));
      break;
    }
    case 6: {
      const double e = std::exp(N(1));
      // The overflow is seen in the outcome and not in the argument: 709 still gives a finite
      // number, 710 gives infinity.
      if (!std::isfinite(e)) {
        SetCurrentErrorNumber(kErrExpOverflow);
        break;
      }
      num(e);
      break;
    }
    case 7: {
      const double x = N(1);
      if (!(std::fabs(x) <= 2147483647.0)) {
        SetCurrentErrorNumber(kErrRoundRange);
        break;
      }
      num(RoundHalfEven(x));
      break;
    }
    case 8: num(std::trunc(N(1))); break;
    case 9: {
      const double x = N(1);
      // The cut is toward zero, so the fraction keeps the sign of the number: -2.5 gives -0.5.
      num(platform::DecimalDifference(x, std::trunc(x)));
      break;
    }
    case 10: {
      const int32_t range = W(1);
      // The upper bound is inclusive, hence range - 1: 6 gives 0 to 5. A range of 1 or less draws
      // nothing and leaves 0.
      if (range > 1) num(static_cast<double>(std::uniform_int_distribution<int32_t>(0, range - 1)(RandomEngine())));
      break;
    }
    case 11: num(std::fabs(N(1))); break;
    // 12 keeps the positive part and 13 the negative one: -3 gives 0 and -3, and the two add up to
    // the argument.
    case 12: num(N(1) >= 0.0 ? N(1) : 0.0); break;
    case 13: num(N(1) < 0.0 ? N(1) : 0.0); break;
    case 14: {
      double v = 0.0;
      // Text that is simply no number raises no error here; only one too large for a real does.
      if (!TryTextToReal(T(1), v) && NumberPastRealRange(T(1))) {
        SetCurrentErrorNumber(kErrConversionOverflow);
        break;
      }
      num(v);
      break;
    }
    case 15: text(RealToText(N(1))); break;
    case 16: num(static_cast<double>(DateTextToDays(T(1)))); break;
    case 17: text(DaysToDateText(W(1))); break;
    case 18: text(CopyText(T(1), W(2), W(3))); break;
    case 19: text(InsertText(T(1), T(2), W(3))); break;
    case 20: text(DeleteText(T(1), W(2), W(3))); break;
    case 21: {
      const std::string needle = T(1);
      // find() would report an empty text at the very start, position 1; here it counts as not
      // found, 0. Positions are one-based.
      const size_t p = needle.empty() ? std::string::npos : T(2).find(needle);
      num(p == std::string::npos ? 0.0 : static_cast<double>(p + 1));
      break;
    }
    case 22: num(static_cast<double>(T(1).size())); break;
    case 23: text(GetNthWord(T(1), W(2))); break;
    case 24: text(GetTimeText(W(1))); break;
    case 25: text(GetDateText(W(1) == 1)); break;
    case 26: {
      const int32_t k = W(2);
      // Parts 1 to 3 are read straight from the digits without checking the date; only 4, the
      // weekday, goes through the day count.
      if (k >= 1 && k <= 3) num(static_cast<double>(DatePartOfText(T(1), k)));
      if (k == 4) num(static_cast<double>(DateTextToDays(T(1)) % 7));
      break;
    }
    // The three numbers are joined without a calendar check, so 31, 2 and 2024 are accepted.
    case 27: text(PadNumberZeros(W(1), 2) + "." + PadNumberZeros(W(2), 2) + "." + PadNumberZeros(W(3), 4)); break;
    case 28: {
      const int32_t d = W(1);
      if (d < 0 || d > 6) {
        SetCurrentErrorNumber(kErrArgumentRange);
        break;
      }
      text(WeekdayNameOf(d));
      break;
    }
    case 29: {
      const int32_t m = W(1);
      if (m < 1 || m > 12) {
        SetCurrentErrorNumber(kErrMonth);
        break;
      }
      text(MonthNameOf(m));
      break;
    }
    case 30: {
      int32_t d = W(1), m = W(2), y = W(3);
      if (!CalendarParts(d, m, y)) break;
      const std::string date = std::to_string(d) + "." + std::to_string(m) + "." + std::to_string(y);
      num(static_cast<double>(DateTextToDays(date) % 7));
      break;
    }
    case 31: {
      // The day is set to 1 only so that CalendarParts has no zero to fill in; the answer depends
      // on month and year.
      int32_t d = 1, m = W(1), y = W(2);
      if (!CalendarParts(d, m, y)) break;
      num(platform::MonthLength(m, CheckLeapYear(y)));
      break;
    }
    // Names in either language are read, whichever the configuration shows.
    case 32: num(static_cast<double>(std::max(platform::MonthOfName(T(1)), 0))); break;
    // No raising to 0 as for months: 0 is itself a weekday number, as case 28 shows, so the answer
    // is passed on unchanged.
    case 33: num(static_cast<double>(platform::WeekdayOfName(T(1)))); break;
    case 34: num(DateTimeTextToReal(T(1))); break;
    case 35: text(RealToDateTimeText(N(1))); break;
    case 36: text(FormatNumberField(N(1), W(2), W(3), N(4) != 0.0)); break;
    case 37: {
      const std::string name = TrimText(T(1));
      // A blank name answers 0 without asking the platform.
      num(!name.empty() && platform::FileExists(name) ? 1.0 : 0.0);
      break;
    }
    case 38: {
      const std::string name = TrimText(T(1));
      num(!name.empty() && platform::FolderExists(name) ? 1.0 : 0.0);
      break;
    }
    case 65: num(static_cast<double>(FindCurrentFunction(TextToUpper(TrimText(T(1)))))); break;
    case 66: {
      const FuncListType* list = CurrentFunctionList();
      const FuncType* f = list ? FunctionAt(*list, W(1)) : nullptr;
      if (f) text(f->name);
      break;
    }
    case 67: {
      const int32_t k = W(1);
      if (k == 0) {
        num(kBuiltinFunctionCount);
      } else if (k == 1) {
        num(CountOrigin(kOriginSubProgram));
      } else if (k == 2) {
        num(CountOrigin(kOriginLibrary));
      } else {
        SetCurrentErrorNumberText(kErrInvalidArguments, "FUNCCOUNT");
      }
      break;
    }
    case 68: {
      // With no hook set, the answer stays empty and no error is raised; the query cases below do
      // the same.
      if (!FindGlobalValueHook) break;
      TypedValue v;
      FindGlobalValueHook(TextToUpper(TrimText(T(1))), v);
      if (v.kind == kValueText) text(ValueText(v));
      // This function answers in text, so a number is converted; a value of neither kind leaves
      // the answer empty.
      if (v.kind == kValueNumber) text(RealToText(v.number));
      break;
    }
    case 69: {
      if (!ObjectPropertyHook) break;
      int32_t object = W(1);
      std::string out;
      ObjectPropertyHook(object, T(2), W(3), out);
      text(out);
      break;
    }
    case 72: {
      if (!TableQueryHook) break;
      std::string out;
      TableQueryHook(T(1), W(2), W(3), out, W(4));
      text(out);
      break;
    }
    case 74:
    case 75: {
      QueryProc hook = n == 74 ? ChartQueryHook : NetQueryHook;
      if (!hook) break;
      std::string out;
      hook(T(1), W(2), W(3), out, W(4));
      text(out);
      break;
    }
    case 71: num(HexTextToNumber(T(1))); break;
    case 77: text(CurrentFolderOfDrive(W(1))); break;
    case 78: {
      const int32_t k = W(2);
      if (k == 1) {
        text(TextToUpper(T(1)));
      } else if (k == 2) {
        text(TextToLower(T(1)));
      } else if (k == 3) {
        text(TrimText(T(1)));
      } else {
        text(T(1));
      }
      break;
    }
    default: {
      // Numbers without a case of their own come from the installed table. An empty slot leads to
      // NotAvailable, so the program gets an error naming the function and not a silent 0.
      BuiltinFunctionProc proc = GetBuiltinFunction(n);
      (proc ? proc : NotAvailable)(a, r);
      break;
    }
  }
}

// The entry being run, kept only so that NotAvailable can name it. ExecuteBuiltinFunction sets it
// and puts the former one back, since one call may run inside another.
const FuncType* CallingEntry = nullptr;

void NotAvailable(RunElLine&, RunElType&) {
  std::string what = "function ";
  what += CallingEntry ? CallingEntry->name : std::string("?");
  SetCurrentError(what + ConfigurationSays(" is not available", " не е наличен"));
}

}  // namespace

// Positions count from 1. A missing argument reads as 0, and the element's type is not tested, so
// this relies on ArgumentsFit having checked the signature.
double ArgNumber(const RunElLine& args, int32_t k) {
  const RunElType* el = RunElAt(args, k);
  return el ? el->number : 0.0;
}

int32_t ArgWhole(const RunElLine& args, int32_t k) { return RoundToInt32(ArgNumber(args, k)); }

std::string ArgText(const RunElLine& args, int32_t k) {
  const RunElType* el = RunElAt(args, k);
  return el ? el->text : std::string();
}

// Type, size and value are set together and the text is cleared, so nothing of an earlier text
// value remains in the element.
void SetResultNumber(RunElType& result, double value) {
  result.type = kTypeNumber;
  result.size = 8;
  result.number = value;
  result.text.clear();
}

void SetResultText(RunElType& result, std::string_view text) {
  result.type = kTypeText;
  result.size = 256;
  result.number = 0.0;
  SetRunElText(result, text);
}

std::string WeekdayNameOf(int32_t day) { return platform::WeekdayName(day, ConfigurationIsBulgarian()); }

std::string MonthNameOf(int32_t month) { return platform::MonthName(month, ConfigurationIsBulgarian()); }

std::string FormatNumberField(double x, int32_t width, int32_t decimals, bool keepZeros) {
  width = std::clamp(width, 0, 255);
  decimals = std::clamp(decimals, 0, 60);
  std::string s = platform::FixedDecimalText(x, width, decimals);
  // The point is required, or "100" would be cut to "1". "12.500" becomes "12.5", and "3.00"
  // becomes "3." and then "3"; what is cut is not padded back, so the field may end up narrower
  // than asked.
  if (!keepZeros && s.find('.') != std::string::npos) {
    while (s.size() > 1 && s.back() == '0') s.pop_back();
    if (s.size() > 1 && s.back() == '.') s.pop_back();
  }
  return CutText(s);
}

double HexTextToNumber(std::string_view text) {
  std::string t = TrimText(text);
  if (t.empty()) return 0.0;
  if (t[0] == '#') t[0] = '$';
  // All spellings are brought to one form: "#1F", "$1F" and "1F" each give 1 * 16 + 15 = 31.
  if (t[0] != '$') t.insert(t.begin(), '$');
  const std::string digits = t.substr(1);
  // Sixteen digits are as many as 64 bits hold. Too long a text or one wrong character gives 0 for
  // the whole, without an error.
  if (digits.empty() || digits.size() > 16) return 0.0;
  uint64_t v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else {
      return 0.0;
    }
    v = v * 16 + static_cast<uint64_t>(d);
  }
  // Values above 2^53 may be rounded, since a double cannot hold every whole number there.
  return static_cast<double>(v);
}

// A number outside the table is ignored without a word, and setting a number again replaces its
// procedure.
void SetBuiltinFunction(int32_t n, BuiltinFunctionProc proc) {
  if (n < 1 || n > kBuiltinFunctionCount) return;
  InstalledFunctions[static_cast<size_t>(n)] = proc;
}

BuiltinFunctionProc GetBuiltinFunction(int32_t n) {
  if (n < 1 || n > kBuiltinFunctionCount) return nullptr;
  return InstalledFunctions[static_cast<size_t>(n)];
}

void ExecuteBuiltinFunction(int32_t n, RunElLine& args, RunElLine& outParams, RunElType& result) {
  ClearRunEl(result);
  result.kind = kElImmediate;
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = (list && n >= 1) ? FunctionAt(*list, n) : nullptr;
  const int32_t origin = entry ? entry->origin : kOriginUnknown;
  // The declared kind is forced into 0 to 2, and a number with no entry is treated as a number
  // function, so the early returns below still leave a result of a definite type.
  result.type = static_cast<uint16_t>(entry ? std::clamp(entry->resultKind, 0, 2) : kTypeNumber);
  if (result.type == kTypeText) SetResultText(result, {});
  if (result.type == kTypeNumber) SetResultNumber(result, 0.0);

  if (origin == kOriginBuiltin) {
    if (n > kBuiltinFunctionCount) {
      SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(n));
      return;
    }
    if (!ArgumentsFit(args, entry->signature)) {
      SetCurrentErrorNumberText(kErrInvalidArguments, entry->name);
      return;
    }
    // Restored on both ways out, also when a built-in throws, or later messages would name the
    // wrong function.
    const FuncType* outer = CallingEntry;
    CallingEntry = entry;
    try {
      RunBuiltin(n, args, result);
    } catch (...) {
      CallingEntry = outer;
      throw;
    }
    CallingEntry = outer;
    return;
  }

  // A number beyond the list has no server: nothing is called through an empty slot.
  CallRoutineProc hook = nullptr;
  int32_t routine = 0;
  if (origin == kOriginSubProgram) {
    hook = CallSubProgramHook;
    // Sub-programs follow the fixed part of the list and count from 1: with a fixedCount of 90,
    // number 93 is routine 3. Library routines are counted from the end of the built-ins instead.
    routine = n - (list ? list->fixedCount : 0);
  } else if (origin == kOriginLibrary) {
    hook = CallLibraryRoutineHook;
    routine = n - kBuiltinFunctionCount;
  }
  if (!hook) {
    SetCurrentErrorNumberText(kErrUnknownFunction, std::to_string(n));
    return;
  }
  // The hook fills a separate element, so a routine that fails halfway cannot leave a partial
  // value: with the error flag set, `result` keeps its empty one.
  RunElType filled;
  filled.kind = kElImmediate;
  filled.type = result.type;
  hook(routine, args, outParams, filled);
  if (!CurrentError.flag) CopyRunEl(filled, result);
}

}  // namespace kv
