#include "platform/Calendar.h"

#include "platform/Cp1251.h"

namespace platform {
namespace {
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr const char* kWeekdays[2][7] = {
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
    {"Неделя", "Понеделник", "Вторник", "Сряда", "Четвъртък", "Петък", "Събота"}};
constexpr const char* kMonths[2][12] = {
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
     "December"},
    {"Януари", "Февруари", "Март", "Април", "Май", "Юни", "Юли", "Август", "Септември", "Октомври", "Ноември",
     "Декември"}};

// Windows-1251 letters in capitals: Latin, Cyrillic and Ё.
std::string Capitals(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') c = static_cast<char>(u - 32);
    else if (u >= 0xE0) c = static_cast<char>(u - 32);
    else if (u == 0xB8) c = static_cast<char>(0xA8);
  }
  return s;
}

template <size_t N>
int NumberOfName(const char* const (&names)[2][N], std::string_view name, int first) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return -1;
  const std::string sought = Capitals(name);
  for (const auto& language : names)
    for (size_t i = 0; i < N; ++i)
      if (Capitals(Utf8ToCp1251(language[i])) == sought) return first + static_cast<int>(i);
  return -1;
}

}  // namespace

std::string WeekdayName(int weekday, bool bulgarian) {
  if (weekday < 0 || weekday > 6) return {};
  return Utf8ToCp1251(kWeekdays[bulgarian ? 1 : 0][weekday]);
}

std::string MonthName(int month, bool bulgarian) {
  if (month < 1 || month > 12) return {};
  return Utf8ToCp1251(kMonths[bulgarian ? 1 : 0][month - 1]);
}

int WeekdayOfName(std::string_view name) { return NumberOfName(kWeekdays, name, 0); }
int MonthOfName(std::string_view name) { return NumberOfName(kMonths, name, 1); }

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int MonthLength(int64_t month, bool leap) {
  if (month < 1 || month > 12) return 0;
  return kMonthLengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

int64_t DaysBeforeMonth(int64_t month, bool leap) {
  int64_t n = 0;
  for (int64_t m = 1; m < month && m <= 12; ++m) n += MonthLength(m, leap);
  return n;
}

int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = yoe + era * 400 + (m <= 2);
}

}  // namespace platform
