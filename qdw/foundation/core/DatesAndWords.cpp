/*
 * Converts between date texts, day numbers and moments, and spells whole numbers in English or
 * Bulgarian. Day numbers count from 1.1.0001 as day 1; moments count days from 30.12.1899, and
 * kDateTimeShift leads from one to the other, so the two must not be mixed. ParseDateDays and
 * FormatDateDays are the inverse pair under the other date routines. Number words are assembled
 * from the NumberWords tables in groups of two digits, three digits, thousands and millions, with
 * JoinParts placing the conjunction.
 */
#include "qdw/foundation/core/DatesAndWords.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

uint16_t TodayYear = 0, TodayMonth = 0, TodayDay = 0, TodayWeekday = 0;
std::string TodayText;
double LastUpdateMoment = 0;
// Index 1 is English and 2 Bulgarian; 0 is not used by the routines here.
NumberWordTable NumberWords[3];
std::string DayNames[8];
std::string MonthNames[13];

namespace {

constexpr int64_t kDateTimeShift = 693594;  // day number of 30.12.1899

// Rounds towards minus infinity where plain division rounds towards zero: -1 / 146097 gives -1, so
// FormatDateDays gets a remainder that is not negative even for day numbers below 1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Pads to two digits but never cuts: 7 gives "07", 125 gives "125".
std::string Two(int64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(v));
  return buf;
}

// Writes one element per word from out onwards, so the array must have room for the whole list.
// The words are stored in Windows-1251.
void Fill(std::string* out, std::initializer_list<const char*> utf8) {
  for (const char* w : utf8) *out++ = platform::Utf8ToCp1251(w);
}

// Fills the tables during static initialisation. It must stay below NumberWords, because objects
// of one source file are constructed in order of definition.
struct Defaults {
  Defaults() { ResetNumberWords(); }
} gDefaults;

std::string Collapse(std::string_view s) {
  std::string r;
  for (char c : s)
    if (!(c == ' ' && !r.empty() && r.back() == ' ')) r.push_back(c);
  return r;
}

std::string TwoDigitWords(const NumberWordTable& w, int64_t a) {
  // The units table reaches 20, covering the irregular teens; 0 gives an empty text. 21 is put
  // together as tens[2], conjunction and units[1].
  if (a <= 20) return TrimBlanks(w.units[a]);
  std::string r = w.tens[a / 10];
  if (a % 10 > 0) r += w.conjunction + w.units[a % 10];
  return TrimBlanks(r);
}

std::string ThreeDigitWords(const NumberWordTable& w, int64_t a) {
  const int64_t h = a / 100, r = a % 100;
  const std::string R = TwoDigitWords(w, r);
  if (h == 0) return TrimBlanks(R);
  if (r == 0) return TrimBlanks(w.hundreds[h]);
  // The conjunction appears once, before the last word: 121 is "сто двадесет и едно", where the
  // remainder already has it, but 120 is "сто и двадесет".
  if (R.find(w.conjunction) != std::string::npos) return TrimBlanks(w.hundreds[h] + " " + R);
  if (!TrimBlanks(w.hundreds[h]).empty()) return TrimBlanks(w.hundreds[h] + w.conjunction + R);
  return TrimBlanks(w.hundreds[h] + " " + R);
}

// A second part of a single word takes the conjunction: 1005 becomes "хиляда и пет". The first
// part ends in a blank and the conjunction starts with one, so the doubled blank has to be
// collapsed.
std::string JoinParts(const NumberWordTable& w, const std::string& part1, std::string part2) {
  if (!part2.empty() && part2.find(' ') == std::string::npos && !TrimBlanks(part1).empty())
    part2 = w.conjunction + part2;
  return TrimBlanksLong(Collapse(TrimBlanksLong(part1 + part2)));
}

std::string BelowMillionWords(const NumberWordTable& w, int64_t n) {
  const int64_t k = n / 1000, r = n % 1000;
  std::string part1, part2;
  // One thousand has a form of its own; larger counts are spelled before the general word, so
  // 21005 gives "twenty one thousand five".
  if (k == 1)
    part1 = w.thousand[0] + " ";
  else if (k >= 2)
    part1 = TrimBlanks(ThreeDigitWords(w, k)) + " " + w.thousand[1] + " ";
  if (r > 0) part2 = TrimBlanks(ThreeDigitWords(w, r));
  return JoinParts(w, part1, part2);
}

std::string WholeNumberWords(const NumberWordTable& w, int64_t n) {
  // For zero both parts stay empty, and so does the result.
  const int64_t m = n / 1000000, r = n % 1000000;
  std::string part1, part2;
  if (m == 1)
    part1 = w.million[0] + " ";
  else if (m == 2)
    part1 = w.million[2] + " ";
  else if (m >= 3)
    part1 = BelowMillionWords(w, m) + " " + w.million[1] + " ";
  if (r > 0) part2 = TrimBlanksLong(BelowMillionWords(w, r));
  return JoinParts(w, part1, part2);
}

std::tm LocalNow(std::chrono::system_clock::time_point now, int64_t& ms) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Before 1970 the count is negative and so is its remainder; this brings it back into 0..999.
  if (ms < 0) ms += 1000;
  return tm;
}

}  // namespace

void ResetNumberWords() {
  NumberWordTable& e = NumberWords[1];
  e.units[0].clear();
  Fill(e.units + 1, {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
                     "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen",
                     "twenty"});
  e.tens[0].clear();
  Fill(e.tens + 1, {"ten", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety", "hundred"});
  e.hundreds[0].clear();
  Fill(e.hundreds + 1, {"one hundred", "two hundred", "three hundred", "four hundred", "five hundred",
                        "six hundred", "seven hundred", "eight hundred", "nine hundred", "thousand"});
  Fill(e.thousand, {"one thousand", "thousand"});
  // A count of millions takes the singular in English: "three million", "two million".
  Fill(e.million, {"one million", "million", "two million"});
  e.conjunction = " ";

  NumberWordTable& b = NumberWords[2];
  b.units[0].clear();
  Fill(b.units + 1, {"едно", "две", "три", "четири", "пет", "шест", "седем", "осем", "девет", "десет",
                     "единадесет", "дванадесет", "тринайсет", "четиринайсет", "петнадесет", "шестнадесет",
                     "седемнадесет", "осемнадесет", "деветнадесет", "двадесет"});
  b.tens[0].clear();
  Fill(b.tens + 1, {"десет", "двадесет", "тридесет", "четиридесет", "петдесет", "шестдесет", "седемдесет",
                    "осемдесет", "деветдесет", "сто"});
  b.hundreds[0].clear();
  Fill(b.hundreds + 1, {"сто", "двеста", "триста", "четиристотин", "петстотин", "шестстотин", "седемстотин",
                        "осемстотин", "деветстотин", "хиляда"});
  Fill(b.thousand, {"хиляда", "хиляди"});
  Fill(b.million, {"един милион", "милиона", "два милиона"});
  b.conjunction = platform::Utf8ToCp1251(" и ");
}

bool IsLeapYear(int64_t year) { return platform::IsLeapYear(year); }

int64_t DayOfYear(int64_t month, int64_t day, bool leap) {
  return day + platform::DaysBeforeMonth(month, leap);
}

int64_t ParseDateDays(std::string_view text) {
  // The added dot closes the last part, so all three are cut off in the same way. With fewer than
  // three parts, as in "1.2", the loop runs out of dots, sets the pending error and returns 0.
  std::string t = ShortText(text.substr(0, 150)) + ".";
  int64_t parts[3] = {0, 0, 0};
  for (int64_t& part : parts) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos) {
      PendingErrorText = CaptionText(3);
      return 0;
    }
    int32_t v = 0;
    ReadIntegerText(std::string_view(t).substr(0, dot), v);
    part = v;
    t.erase(0, dot + 1);
  }
  const int64_t day = parts[0], month = parts[1], year = parts[2];
  const int64_t y = year - 1;
  // Days of the year so far plus those of all earlier years, one more for each leap year among
  // them. 1.3.2024 gives 61 + 738395 + 505 + 5 - 20 = 738946.
  return DayOfYear(month, day, IsLeapYear(year)) + 365 * y + y / 4 + y / 400 - y / 100;
}

std::string FormatDateDays(int64_t dayNumber) {
  // Counting from zero lets the divisions peel off cycles of 400, 100, 4 and 1 years. For 738946
  // they give 5, 0, 5 and 3, hence year 2024, with 60 days left over.
  int64_t d = dayNumber - 1;
  const int64_t q400 = FloorDiv(d, 146097);
  d -= q400 * 146097;
  int64_t q100 = d / 36524;
  // That day has d = 146096, and 146096 / 36524 is 4; without the limit it would fall into a fifth
  // century of the cycle.
  if (q100 > 3) q100 = 3;  // the last day of a 400-year cycle
  d -= q100 * 36524;
  const int64_t q4 = d / 1461;
  d -= q4 * 1461;
  int64_t q1 = d / 365;
  // Here d is 1460, and 1460 / 365 is 4, which would move 31 December into the next year.
  if (q1 > 3) q1 = 3;  // the last day of a leap year
  d -= q1 * 365;
  const int64_t year = q400 * 400 + q100 * 100 + q4 * 4 + q1 + 1;
  const bool leap = IsLeapYear(year);
  int64_t month = 1;
  int64_t left = d + 1;
  while (month < 12) {
    const int64_t len = platform::MonthLength(month, leap);
    if (left <= len) break;
    left -= len;
    ++month;
  }
  return Two(left) + "." + Two(month) + "." + std::to_string(year);
}

bool IsValidDateText(std::string_view text) {
  std::string t = ShortText(text);
  double v = 0;
  for (int part = 0; part < 2; ++part) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos) return false;
    if (!ReadRealText(TrimBlanks(std::string_view(t).substr(0, dot)), v)) return false;
    const double limit = part == 0 ? 31 : 12;
    // The negated form also turns away a value that is not a number, as every comparison with it
    // is false.
    if (!(v > 0 && v <= limit && v == std::floor(v))) return false;
    t.erase(0, dot + 1);
  }
  return ReadRealText(TrimBlanks(t), v) && v > 0 && v == std::floor(v);
}

double DateTimeNow() {
  int64_t ms = 0;
  const std::tm tm = LocalNow(platform::Now(), ms);
  // The formula of ParseDateDays, with tm_year + 1899 as the count of completed years. Noon on
  // 1.3.2024 gives 738946 - 693594 = 45352, plus 0.5.
  const int64_t day = DayOfYear(tm.tm_mon + 1, tm.tm_mday, IsLeapYear(tm.tm_year + 1900)) +
                      365 * (tm.tm_year + 1899) + (tm.tm_year + 1899) / 4 + (tm.tm_year + 1899) / 400 -
                      (tm.tm_year + 1899) / 100;
  const double frac = ((tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * 1000.0 + static_cast<double>(ms)) / 86400000.0;
  return static_cast<double>(day - kDateTimeShift) + frac;
}

void UpdateTodayVariables() {
  int64_t ms = 0;
  const auto now = platform::Now();
  const std::tm tm = LocalNow(now, ms);
  LastUpdateMoment = DateTimeNow();
  TodayYear = static_cast<uint16_t>(tm.tm_year + 1900);
  TodayMonth = static_cast<uint16_t>(tm.tm_mon + 1);
  TodayDay = static_cast<uint16_t>(tm.tm_mday);
  TodayText = Two(TodayDay) + "." + Two(TodayMonth) + "." + std::to_string(TodayYear).substr(0, 4);
  // Day 1 is a Monday, so Monday gives 1 and Sunday 0; 738946 leaves 5, a Friday.
  TodayWeekday = static_cast<uint16_t>(ParseDateDays(TodayText) % 7);
}

double DateTimeTextToDayNumber(std::string_view text) {
  std::string datePart, timePart;
  SplitAtChar(text, ' ', datePart, timePart);
  const int64_t day = ParseDateDays(datePart);
  std::string h, rest, m, s;
  SplitAtChar(timePart, ':', h, rest);
  SplitAtChar(rest, ':', m, s);
  int32_t hv = 0, mv = 0, sv = 0;
  ReadIntegerText(h, hv);
  ReadIntegerText(m, mv);
  ReadIntegerText(s, sv);
  // The products are 64-bit because 597 hours in milliseconds already exceed int32_t.
  const int64_t ms = int64_t{hv} * 3600000 + int64_t{mv} * 60000 + int64_t{sv} * 1000;
  // Hundred-thousandths of a day; a time past 24:00 simply adds whole days.
  const double fraction = std::nearbyint(static_cast<double>(ms) / 864.0);
  // A day number, without the shift that DateTimeNow applies.
  return static_cast<double>(day) + fraction / 100000.0;
}

std::string SecondsToClockText(int64_t s) {
  if (s < 0) s = 0;
  // Hours are not wrapped at 24: 90000 seconds give "25:00:00".
  return Two(s / 3600) + ":" + Two(s / 60 % 60) + ":" + Two(s % 60);
}

std::string DayNumberToDateTimeText(double x) {
  // Converting an infinity or a NaN to an integer is undefined, so it is replaced first.
  if (!std::isfinite(x)) x = 0;
  int64_t day = static_cast<int64_t>(std::floor(x));
  int64_t secs = static_cast<int64_t>(std::nearbyint((x - std::floor(x)) * 86400.0));
  if (secs >= 86400) {  // rounding up to midnight belongs to the next day
    ++day;
    secs -= 86400;
  }
  return FormatDateDays(day) + " " + SecondsToClockText(secs);
}

std::string DateTimeToDateTimeText(double t) { return DayNumberToDateTimeText(t + kDateTimeShift); }

int64_t MillisecondsOfDay(double t) {
  if (!std::isfinite(t)) return 0;
  int64_t ms = static_cast<int64_t>(std::nearbyint((t - std::floor(t)) * 86400000.0));
  // No day is returned to carry into, so rounding up to midnight stops at the last millisecond.
  if (ms >= 86400000) ms = 86399999;
  return ms;
}

int64_t MillisecondsNow() {
  int64_t ms = 0;
  const std::tm tm = LocalNow(platform::Now(), ms);
  return (tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec) * int64_t{1000} + ms;
}

// Zero hours and minutes are left out and hundredths are cut, not rounded: 3723450 gives "1h 2m
// 3.45s", 3600000 gives "1h 0.00s".
std::string ElapsedText(int64_t ms) {
  if (ms < 0) ms = 0;
  const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60;
  std::string r;
  if (hours) r += std::to_string(hours) + "h ";
  if (minutes) r += std::to_string(minutes) + "m ";
  return r + std::to_string(seconds) + "." + Two(ms % 1000 / 10) + "s";
}

void NumberToWords(int32_t n, int language, std::string& text) {
  // Any other language number falls back to the interface language, and to English unless that is
  // 2.
  if (language != 1 && language != 2) language = InterfaceLanguage == 2 ? 2 : 1;
  const NumberWordTable& w = NumberWords[language];
  // The value is widened before its sign is changed, since the magnitude of the smallest int32_t
  // does not fit that type.
  if (n < 0) {
    // No words are defined for a sign; the magnitude in words keeps the number readable.
    text = ShortText("-" + WholeNumberWords(w, -int64_t{n}));
    return;
  }
  text = ShortText(WholeNumberWords(w, n));
}

}  // namespace qdw
