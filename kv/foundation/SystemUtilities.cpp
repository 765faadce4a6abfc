/*
 * Collects the routines that programs and the main window share for numbers as text, dates and
 * times, disk files, file search and options. Dates travel as a day count with the time as a
 * fraction, and the text routines convert both ways through the number helpers. File routines
 * report through IoErrorCode together with a result or a message text, and the exact split differs
 * from one routine to the next. File search looks beside the asking program first, so it depends
 * on the folder that an AskingProgramScope has set for the time being.
 */
#include "kv/foundation/SystemUtilities.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/OutsidePrograms.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"
#include "platform/WholeFiles.h"
#include "platform/process/Processes.h"

namespace kv {

// Both search lists are folders separated by commas; FindFileOnSearchPath picks one of them by
// file type.
std::string ProgramSearchList;
std::string DialogSearchList;
// Kept in the suite's own name form, without the program's file name; empty means that no program
// is asking and the search beside it is skipped.
std::string AskingProgramFolder;
std::function<void(int32_t, const std::string&)> CursorFileHook;
MainOptionsType MainOptions;

namespace {

// A whole number as Pascal's Val reads one: optional sign and digits only; else 0.
int64_t ReadInteger(std::string_view text) {
  // An empty text, trailing characters or a number too large for 64 bits all give 0, so a caller
  // can't tell them from a typed zero.
  std::string t = TrimText(text);
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

std::string DigitsOf(int64_t v) { return std::to_string(v); }

platform::LocalDateTime NowLocal() { return platform::ToLocal(platform::Now()); }

// Day count 1 is 0001-01-01, which lies this many days before 1970-01-01, plus one.
constexpr int64_t kDayOneOffset = 719163;

}  // namespace

// ---- Numbers ----

bool ReadDecimalReal(std::string_view s, double& value) {
  // The form is checked by hand before from_chars sees it, since from_chars would also take words
  // such as "inf" and would stop quietly in the middle of "1e". `value` stays untouched on every
  // refusal.
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and a lone
  // sign do not. DateTimeTextToReal relies on the first form.
  size_t digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != n) return false;
  // from_chars takes no leading "+" and is independent of the process locale.
  std::string_view body = s;
  // front() may be called here because at least one digit was counted, so the text is not empty.
  if (body.front() == '+') body.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
  // "1e999" has a valid form but ends here, as its value is out of range for a double.
  if (r.ec != std::errc() || r.ptr != body.data() + body.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryTextToReal(std::string_view text, double& value) {
  // Unlike ReadDecimalReal, this leaves 0 in `value` when the text is no number.
  value = 0;
  // Spaces around the number, as TrimText takes them, without a copy.
  size_t first = 0, end = text.size();
  while (first < end && text[first] == ' ') ++first;
  while (end > first && text[end - 1] == ' ') --end;
  text = text.substr(first, end - first);
  // A whole number of up to 15 digits is exact as it is read.
  if (!text.empty() && text.size() <= 15) {
    // Fifteen digits stay below 2^53, so the conversion to double loses nothing. A sign or a point
    // stops the loop early and the text takes the general road.
    int64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
    if (i == text.size()) {
      value = static_cast<double>(whole);
      return true;
    }
  }
  return ReadDecimalReal(text, value);
}

double TextToReal(std::string_view text) {
  double v = 0.0;
  return TryTextToReal(text, v) ? v : 0.0;
}

// The view points into the caller's buffer and is valid only as long as that is. An empty view
// means that x is not whole, is NaN or has a size of 10^15 or more; fifteen digits and a sign fit
// well within the 20 characters.
std::string_view WholeRealText(double x, char (&buffer)[20]) {
  // Whole numbers below 10^15 come out of the digit generation as their own digits.
  if (!(std::fabs(x) < 1e15) || x != std::trunc(x)) return {};
  // Digits are written from the end backwards, so no reversing is needed and the text starts
  // wherever the last one landed.
  char* at = buffer + sizeof buffer;
  auto u = static_cast<uint64_t>(std::fabs(x));
  // The test comes after the first digit, so that 0 gives "0" and not the empty view that means
  // refusal.
  do {
    *--at = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (x < 0) *--at = '-';
  return std::string_view(at, static_cast<size_t>(buffer + sizeof buffer - at));
}

// Whole numbers below 10^15 leave early through WholeRealText. Others are scaled down by powers of
// ten, turned into one long integer of digits and cut at the decimal point. 1234.5 becomes s =
// 1.2345 with e = 3, then the digits 12345 followed by zeros, cut after four places: "1234.5".
std::string RealToText(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  const bool negative = x < 0;
  char wholeDigits[20];
  if (const std::string_view whole = WholeRealText(x, wholeDigits); !whole.empty()) return std::string(whole);
  // The scaling and digit generation run in 80-bit extended precision, rounding to
  // nearest even, so that the 18th and 19th digits come out as the system always wrote them.
  long double m = std::fabs(static_cast<long double>(x));
  long double s = m;
  int e = 0;
  // Numbers below 10 are not scaled, so small fractions keep a fixed 17 decimals and anything that
  // rounds to nothing there prints as zero.
  if (m >= 10) {
    for (;;) {
      int b2 = 0;
      std::frexp(s, &b2);
      const int b = b2 - 1;  // s = f * 2^b with 1 <= f < 2
      // 19728 / 65536 lies just under log10(2), so k never overshoots and s does not drop below 1.
      // For 1234.5, b is 10 and k is 197280 >> 16 = 3.
      const int k = (b * 19728) >> 16;
      // k reaches 0 once b is 3 or less, which leaves s below 16 and not below 10; the two digit
      // layouts further down exist for that reason.
      if (k == 0) break;
      s = s * std::pow(10.0L, static_cast<long double>(-k));
      e += k;
    }
  }
  std::string out;
  // Very large numbers get a short form with two digits and a four-place exponent: 2e40 gives "
  // 2.0E+0040", with a blank where a negative number has its minus.
  if (e > 35) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1Le", m);  // "d.de+XX", rounded to two digits
    std::string_view t(buf);
    const size_t ePos = t.find('e');
    const int exponent = static_cast<int>(ReadInteger(t.substr(ePos + 1)));
    out += negative ? '-' : ' ';
    out += t.substr(0, 3);
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    out += PadNumberZeros(exponent < 0 ? -exponent : exponent, 4);
    return out;
  }
  const long double scaled = s * 1e17L;
  const uint64_t N = static_cast<uint64_t>(std::nearbyint(scaled));
  constexpr uint64_t kTen18 = 1000000000000000000ULL;
  std::string digits;
  size_t point;
  // s was between 10 and 16 and has two digits before the point. 12.5 gives N = 1.25 * 10^18 and
  // point = 2. The leading 1 is printed by the format, and the rest fills exactly 18 places.
  if (N >= kTen18) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "1%018llu", static_cast<unsigned long long>(N - kTen18));
    digits = buf;
    point = static_cast<size_t>(2 + e);
  } else {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%018llu", static_cast<unsigned long long>(N));
    digits = buf;
    point = static_cast<size_t>(1 + e);
  }
  // Large numbers can have their point beyond the digits generated; the zeros added here also
  // guarantee that the 20 decimals cut out below exist.
  if (digits.size() < point + 20) digits.resize(point + 20, '0');
  std::string whole = digits.substr(0, point);
  const size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
  if (negative) out += '-';
  out += whole;
  out += '.';
  out += digits.substr(point, 20);
  while (!out.empty() && out.back() == '0') out.pop_back();
  // The point stopped the zero stripping, so zeros of the whole part are kept, and a point left
  // with nothing behind it goes too.
  if (out.size() > 1 && out.back() == '.') out.pop_back();
  return out;
}

int32_t ClampToByte(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// All four edges belong to the rectangle, so one with left equal to right is one column wide.
bool IsCellInGridRect(const TGridRect& rect, int32_t column, int32_t row) {
  return rect.left <= column && column <= rect.right && rect.top <= row && row <= rect.bottom;
}

// ---- Time and date ----

int32_t GetTimeOfDayMs() {
  // One clock reading supplies all the parts. The last millisecond of a day, 23:59:59.999, gives
  // 86399999, well inside int32.
  const platform::LocalDateTime c = NowLocal();
  return ((c.hour * 60 + c.minute) * 60 + c.second) * 1000 + c.millisecond;
}

double PlatformNow() { return platform::DateTimeNow(); }

std::string GetTimeText(int32_t mode) {
  // Mode 3 gives date and time as one real number, modes 0 and 1 the clock with and without
  // seconds, and any other mode an empty text.
  if (mode == 3) return RealToText(PlatformNow());
  if (mode != 0 && mode != 1) return "";
  const platform::LocalDateTime c = NowLocal();
  // The parts are not padded: five past nine reads "9:5".
  std::string t = DigitsOf(c.hour) + ":" + DigitsOf(c.minute);
  if (mode == 0) t += ":" + DigitsOf(c.second);
  return t;
}

int32_t GetDatePart(int32_t code) {
  const platform::LocalDateTime c = NowLocal();
  switch (code) {
    case 1: return c.year;
    case 2: return c.month;
    case 3: return c.day;
    // The platform counts weekdays from 0 and callers here count from 1; WeekdayName takes the 1
    // off again.
    case 4: return c.weekday + 1;
    default: return 0;
  }
}

std::string WeekdayName(int32_t weekday) { return platform::WeekdayName(weekday - 1, ConfigurationIsBulgarian()); }

std::string GetDateText(bool withWeekday) {
  // Read once, so that the date and its weekday can't fall on different sides of midnight.
  const platform::LocalDateTime c = NowLocal();
  std::string t = PadNumberZeros(c.day, 2) + "." + PadNumberZeros(c.month, 2) + "." + PadNumberZeros(c.year, 4);
  if (withWeekday) t += " " + WeekdayName(c.weekday + 1);
  return t;
}

// The sign counts towards the width: -5 in width 4 gives "-005". The width is capped at 12, and a
// longer number is never cut.
std::string PadNumberZeros(int64_t value, int32_t width) {
  if (width > 12) width = 12;
  // The minus is removed from the text instead of negating the value, since the lowest int64 has
  // no positive counterpart.
  std::string digits = value < 0 ? std::to_string(value).substr(1) : std::to_string(value);
  const std::string sign = value < 0 ? "-" : "";
  const int32_t have = static_cast<int32_t>(sign.size() + digits.size());
  if (have < width) digits.insert(0, static_cast<size_t>(width - have), '0');
  return sign + digits;
}

// 3725040 gives "1h 2m 5.04s". Hundredths are cut, not rounded, and hours or minutes that are zero
// are left out, so an hour and five seconds reads "1h 5.00s".
std::string FormatMilliseconds(int64_t ms) {
  const int64_t h = ms / 3600000;
  const int64_t m = (ms / 60000) % 60;
  const int64_t s = (ms / 1000) % 60;
  const int64_t c = (ms / 10) % 100;
  std::string t;
  if (h > 0) t += DigitsOf(h) + "h ";
  if (m > 0) t += DigitsOf(m) + "m ";
  t += DigitsOf(s) + "." + PadNumberZeros(c, 2) + "s";
  return t;
}

// Hours are not wrapped at 24: 90061 seconds give "25:01:01".
std::string FormatSecondsHMS(int64_t seconds) {
  const int64_t h = seconds / 3600;
  const int64_t m = (seconds / 60) % 60;
  const int64_t s = seconds % 60;
  return PadNumberZeros(h, 2) + ":" + PadNumberZeros(m, 2) + ":" + PadNumberZeros(s, 2);
}

bool CheckLeapYear(int64_t year) { return platform::IsLeapYear(year); }

int64_t DayOfYear(int32_t month, int64_t day, bool leap) {
  return day + platform::DaysBeforeMonth(month, leap);
}

int64_t DateTextToDays(std::string_view text) {
  // The added point ends the year as the other two parts end, so one loop reads all three. A text
  // with fewer than three parts returns 0.
  std::string t = CutText(text, 79) + ".";
  int64_t parts[3] = {0, 0, 0};
  for (int64_t& part : parts) {
    const size_t dot = t.find('.');
    if (dot == std::string::npos) return 0;
    part = ReadInteger(std::string_view(t).substr(0, dot));
    t.erase(0, dot + 1);
  }
  const int64_t day = parts[0];
  const int64_t month = parts[1];
  const int64_t year = parts[2];
  // Beyond these the day count no longer fits a real exactly; no calendar use gets there.
  constexpr int64_t kLimit = 1000000000000LL;
  if (year > kLimit || year < -kLimit || day > kLimit || day < -kLimit) return 0;
  // Counts the days of the full years before this one, with their leap days. For 01.01.1970, y is
  // 1969 and 718685 + 492 - 19 + 4 + 1 = 719163, the same number as kDayOneOffset.
  const int64_t y = year - 1;
  // The month is held to 0 to 13 before it is narrowed to 32 bits, so an absurd entry can't wrap
  // round into a valid month.
  const int32_t m = month > 13 ? 13 : month < 0 ? 0 : static_cast<int32_t>(month);
  return DayOfYear(m, day, CheckLeapYear(year)) + 365 * y + y / 4 - y / 100 + y / 400;
}

std::string DaysToDateText(int64_t days) {
  int64_t y = 0, m = 0, d = 0;
  // The platform counts from 1970-01-01 as day 0, so 719163 becomes 0 and reads "01.01.1970".
  platform::CivilFromDays(days - kDayOneOffset, y, m, d);
  return PadNumberZeros(d, 2) + "." + PadNumberZeros(m, 2) + "." + DigitsOf(y);
}

double DateTimeTextToReal(std::string_view text) {
  const TextSplit words = SplitTextFirstWord(TrimText(text));
  const int64_t d = DateTextToDays(words.head);
  int64_t hms[3] = {0, 0, 0};
  std::string rest = TrimText(words.tail);
  for (int64_t& part : hms) {
    if (rest.empty()) break;
    const TextSplit s = SplitTextAtChar(rest, ':');
    part = ReadInteger(s.head);
    rest = s.tail;
  }
  // Times far beyond a day only need to stay finite.
  constexpr int64_t kLimit = 1000000000LL;
  for (int64_t& part : hms) part = part > kLimit ? kLimit : part < -kLimit ? -kLimit : part;
  const int64_t t = ((hms[0] * 60 + hms[1]) * 60 + hms[2]) * 1000;
  // 864 ms are one hundred-thousandth of a day, so f is the fraction in five decimals: noon is
  // 43200000 / 864 = 50000.
  const int64_t f = RoundClampInt64(static_cast<double>(t) / 864.0);
  std::string number = DigitsOf(d) + ".";
  if (f < 0) return TextToReal(number);  // a negative time is no fraction of the day
  // The padding keeps the places right: one minute past midnight has f = 69 and must read
  // ".00069", not ".69".
  number += PadNumberZeros(f, 5);
  return TextToReal(number);
}

std::string RealToDateTimeText(double value) {
  const double whole = std::trunc(value);
  // A day count past what NUMTODATE takes is refused as there, not clamped into a calendar
  // that cannot count that far.
  const int64_t days = RoundToInt32(whole);
  // 86400 seconds make a day, so a fraction of 0.5 gives 43200 and reads "12:00:00".
  const int64_t seconds = RoundClampInt64((value - whole) * 86400.0);
  return DaysToDateText(days) + " " + FormatSecondsHMS(seconds);
}

// ---- Files ----

int WriteTextToFile(std::string_view text, std::string_view fileName) {
  // An empty name writes nothing and still returns 0. On success IoErrorCode keeps what it held,
  // so an earlier error is not wiped.
  if (fileName.empty()) return 0;
  const int r = platform::WriteFileReplacing(fileName, text);
  if (r != 0) IoErrorCode = r;
  return r;
}

int CopyDiskFile(std::string_view source, std::string_view target) {
  // The two kinds of failure come back differently: a failed read returns 0 and shows only in
  // IoErrorCode, a failed write returns its own nonzero result and sets IoErrorCode to 1. A caller
  // has to look at both, and clear IoErrorCode beforehand, as success does not.
  platform::RecordFile in;
  // A table another program sorts is copied as it stands before or after, and one a killed
  // writer left half rewritten is put back first.
  if (!platform::OpenToReadWhole(in, source)) {
    // A source that is not there is said so (CollectErrors): its own result, not a bare 1.
    IoErrorCode = in.IoResult() != 0 ? in.IoResult() : 1;
    return 0;
  }
  platform::ReplaceFile out;
  const auto writeFailed = [&] {
    IoErrorCode = 1;
    // Taken before Abort(), so that the result handed back is that of the failed write and not of
    // the clean-up.
    const int io = out.IoResult();
    out.Abort();
    return io != 0 ? io : platform::kIoDiskFull;
  };
  if (!out.Begin(target)) return writeFailed();
  constexpr size_t kBlock = 32000;
  std::string block(kBlock, '\0');
  for (;;) {
    size_t done = 0;
    if (!in.ReadSome(block.data(), kBlock, done)) {
      out.Abort();
      IoErrorCode = in.IoResult() != 0 ? in.IoResult() : 1;
      return 0;
    }
    // Reached when the size is an exact multiple of the block, and at once for an empty source,
    // which is still committed as an empty target.
    if (done == 0) break;
    if (!out.Write(block.data(), done)) return writeFailed();
    if (done < kBlock) break;
  }
  // The source is closed and checked before Commit(), so a failure that shows only now still gives
  // up the new target.
  if (!in.Close()) {
    out.Abort();
    IoErrorCode = in.IoResult() != 0 ? in.IoResult() : 1;
    return 0;
  }
  if (!out.Commit()) return writeFailed();
  return 0;
}

namespace {

// What a refused rename or move says: the name the refusal is about and the reason.
std::string RenameFailureText(bool move, std::string_view source, std::string_view target, const std::string& from,
                              const std::string& to, int err) {
  // ENOENT can also come from the target's side, so the source is looked up before the message
  // says that it is missing.
  if (err == ENOENT && !platform::FileExists(source) && !platform::FolderExists(source))
    return GetErrorMessage(40) + " " + std::string(source);
  // A folder refused for a table in it names that table.
  if (const std::string held = err == platform::kErrOpenElsewhere ? platform::TableOpenElsewhere(from) : std::string();
      !held.empty() && held != from)
    return platform::CannotText(GetErrorMessage(move ? 221 : 219), platform::NativeToSuiteName(held), err);
  // Decides whose name the message carries: 219 and 221 go with the source, 220 and 222 with the
  // target, for rename and move in turn.
  const bool targets = platform::FailureIsTargets(from, to, err);
  return platform::CannotText(GetErrorMessage(move ? (targets ? 222 : 221) : (targets ? 220 : 219)),
                              targets ? target : source, err);
}

// What a failed move to another file system says: a refusal as a rename's, else the read of
// the source or the write of the target with the system's reason.
std::string MoveAcrossFailureText(std::string_view source, std::string_view target, const std::string& from,
                                  const std::string& to, const std::string& failed, int io) {
  // The move reports a suite I/O result, while the texts for refusals work on errno, hence the way
  // back.
  const int err = platform::IoResultErrno(io);
  if (err == EEXIST || err == platform::kErrOpenElsewhere) return RenameFailureText(true, source, target, from, to, err);
  return failed == from ? ReadErrorText(source, io) : WriteErrorText(target, io);
}

}  // namespace

// False means one thing only: a rename, not a move, that met another file system. No failure text
// is set then. True covers success and refusal alike, and a refusal is told by `failure` and
// IoErrorCode.
bool RenameDiskFilePair(bool move, std::string_view from1, std::string_view to1, std::string_view from2,
                        std::string_view to2, std::string& failure) {
  // Sources sit at the even places and each target right after its source; the pair lookup below
  // depends on that order.
  const std::string names[4] = {platform::ResolvePath(from1), platform::ResolvePath(to1), platform::ResolvePath(from2),
                                platform::ResolvePath(to2)};
  const std::string_view given[4] = {from1, to1, from2, to2};
  failure.clear();
  IoErrorCode = 0;
  std::string failed;
  const int err = platform::RenamePair(names[0], names[1], names[2], names[3], failed);
  if (err == EXDEV && !move) return false;
  if (err == EXDEV) {
    // Onto another file system both files go in one step, as a rename does.
    const int io = platform::MoveFilesAcross({{names[0], names[1]}, {names[2], names[3]}}, failed);
    if (io == 0) return true;
    size_t i = 0;
    while (i < 3 && names[i] != failed) ++i;
    // Clearing the lowest bit leads from either name of a pair to its source: a failure at 3 gives
    // 2, so the message is about the second pair. A name that matches none falls back to the first
    // pair.
    const size_t from = names[i] == failed ? i & ~size_t{1} : 0;
    IoErrorCode = 1;
    failure = MoveAcrossFailureText(given[from], given[from + 1], names[from], names[from + 1], failed, io);
    return true;
  }
  if (err == 0) return true;
  size_t i = 0;
  while (i < 3 && names[i] != failed) ++i;
  // The same step from the failed name to its pair as after a move across file systems.
  const size_t from = names[i] == failed ? i & ~size_t{1} : 0;
  IoErrorCode = 1;
  failure = RenameFailureText(move, given[from], given[from + 1], names[from], names[from + 1], err);
  return true;
}

// An empty text means success. IoErrorCode is set on failure and otherwise left alone, unlike in
// RenameDiskFile.
std::string MoveDiskFile(std::string_view source, std::string_view target) {
  const std::string from = platform::ResolvePath(source);
  const std::string to = platform::ResolvePath(target);
  // Zeroed, so that the S_ISDIR test below is false when stat itself failed and left nothing in
  // it.
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    IoErrorCode = 1;
    return RenameFailureText(true, source, target, from, to, S_ISDIR(st.st_mode) ? EISDIR : err);
  }
  // Two spellings of one file count as done; going on would meet the file itself as an existing
  // target.
  if (from == to) return {};
  // The platform's move refuses an existing target; keeping that means nothing is lost.
  const int err = platform::RenameNoReplace(from, to);
  if (err == 0) return {};
  // Only EXDEV leads on to copying. Any other refusal would not be cured by it and is reported as
  // it stands.
  if (err != EXDEV) {
    IoErrorCode = 1;
    return RenameFailureText(true, source, target, from, to, err);
  }
  // Another file system: the copy takes the name and the source goes in one step.
  std::string failed;
  if (const int io = platform::MoveFilesAcross({{from, to}}, failed)) {
    IoErrorCode = 1;
    return MoveAcrossFailureText(source, target, from, to, failed, io);
  }
  return {};
}

// Renames folders too, as it asks only whether the source exists, and does not carry anything to
// another file system. IoErrorCode is set on every way out, to 0 on success.
std::string RenameDiskFile(std::string_view file, std::string_view newName) {
  const std::string from = platform::ResolvePath(file);
  const std::string to = platform::ResolvePath(newName);
  struct stat st{};
  if (::stat(from.c_str(), &st) != 0) {
    // Saved at once, since the calls that build the message may change errno.
    const int err = errno;
    IoErrorCode = platform::IoResultOfErrno(err, false);
    return RenameFailureText(false, file, newName, from, to, err);
  }
  if (from == to) {
    IoErrorCode = 0;
    return {};
  }
  const int err = platform::RenameNoReplace(from, to);
  // An existing target is reported as access denied; other refusals go through the general errno
  // translation.
  IoErrorCode = err == 0 ? 0 : err == EEXIST ? platform::kIoAccessDenied : platform::IoResultOfErrno(err, true);
  return err == 0 ? std::string() : RenameFailureText(false, file, newName, from, to, err);
}

// Scopes nest: each one keeps the folder it found and its destructor restores it, so they must end
// in the reverse order of their start.
AskingProgramScope::AskingProgramScope(std::string_view programFile) : saved_(AskingProgramFolder) {
  std::string native = platform::ResolvePath(programFile);
  // Absolute, so that it stays right when the working folder changes under the program.
  if (!native.empty() && native[0] != '/') native = platform::WorkingFolderForNames() + "/" + native;
  const size_t slash = native.rfind('/');
  // For a program directly under the root the slash is itself the folder and is kept; elsewhere
  // the trailing slash is dropped. A name without a slash gives an empty folder.
  AskingProgramFolder = slash == std::string::npos ? std::string() : platform::NativeToSuiteName(native.substr(0, slash + (slash == 0)));
}

AskingProgramScope::~AskingProgramScope() { AskingProgramFolder = saved_; }

namespace {

// A name with a colon in second place has a drive and counts as not relative, even without a slash
// after it.
bool IsRelativeName(std::string_view name) {
  return !name.empty() && name[0] != '\\' && name[0] != '/' && (name.size() < 2 || name[1] != ':');
}

}  // namespace

// `name` is replaced only when the file is found, so on false the caller can go on searching with
// the name as given.
bool FindBesideAskingProgram(std::string& name) {
  // A program in the working folder finds its files there under the names it gave them,
  // which its messages then show as it wrote them.
  if (AskingProgramFolder.empty() || !IsRelativeName(name) ||
      AskingProgramFolder == platform::NativeToSuiteName(platform::WorkingFolderForNames()))
    return false;
  const std::string beside = AskingProgramFolder + "\\" + name;
  if (!platform::FileExists(beside)) return false;
  name = beside;
  return true;
}

bool FindFileOnSearchPath(std::string& name, int32_t fileType) {
  // The folder of the asking program wins over the working folder, and both win over the search
  // lists.
  if (FindBesideAskingProgram(name) || platform::FileExists(name)) return true;
  std::string list;
  switch (fileType) {
    case 1:
    case 8:
    case 14:
    case 15: list = ProgramSearchList; break;
    case 12: list = DialogSearchList; break;
    // Other file types have no list; for them the search ends with the two places already tried.
    default: return false;
  }
  while (!list.empty()) {
    const TextSplit part = SplitTextAtChar(list, ',');
    const std::string folder = TrimText(part.head);
    list = part.tail;
    // Empty entries and folders that don't exist are passed over, so a stale entry does not stop
    // the search. The first folder holding the file wins.
    if (folder.empty() || !platform::FolderExists(folder)) continue;
    const std::string candidate = folder + "\\" + name;
    if (platform::FileExists(candidate)) {
      name = candidate;
      return true;
    }
  }
  return false;
}

void LoadCursorFile(int32_t number, std::string_view fileName) {
  // The name is always taken from the program folder. A missing file or an empty hook is passed
  // over silently, and the cursor stays as it was.
  const std::string name = ProgramDir + "\\" + std::string(fileName);
  if (!CursorFileHook || fileName.empty() || !platform::FileExists(name)) return;
  CursorFileHook(number, platform::ResolvePath(name));
}

void PlaySoundFile(std::string_view fileName) {
  if (fileName.empty() || !platform::FileExists(fileName)) return;
  std::string player = platform::FindInSearchPath("paplay");
  // The second player is looked for only when the first is not installed; with neither, the sound
  // is skipped without an error.
  if (player.empty()) player = platform::FindInSearchPath("aplay");
  if (player.empty()) return;
  platform::DetachedProcess started;
  std::string error;
  std::vector<std::string> args;
  // "paplay" ends with "aplay" as well, so the second test is needed to keep aplay's quiet switch
  // away from it.
  if (player.ends_with("aplay") && !player.ends_with("paplay")) args.push_back("-q");
  args.push_back(platform::ResolvePath(fileName));
  // The player runs on its own, so the caller does not wait for the sound to end, and a failed
  // start is not reported.
  platform::StartDetachedProcess(player, args, platform::WorkingFolderForNames(), started, error);
}

// ---- Options ----

void ResetVEOptions(VEOptions& options) {
  options.canvasKind = 1;
  options.smoothLines = 1;
  options.showPrintPage = 0;
  options.orientation = 0;
  options.channelAxesOnly = 1;
}

// printPage and printSetting2 are not touched here; they keep their values through a reset.
void ResetMainOptions(MainOptionsType& options) {
  for (uint8_t& f : options.viewFlags) f = 1;
  ResetVEOptions(options.ve);
  options.outsidePixelEditor = 0;
  options.outsideFontEditor = 0;
  options.objectMarking = 1;
  options.realCoordinates = 1;
}

void ParseVEOptionText(VEOptions& options, std::string_view text) {
  // A place that is missing or holds something other than 0 or 1 leaves its option as it was, so a
  // text can skip an option with any other character.
  auto flag = [&](size_t i) { return i < text.size() && (text[i] == '0' || text[i] == '1'); };
  if (flag(0)) options.canvasKind = text[0] - '0';
  if (flag(1)) options.smoothLines = text[1] == '1';
  // The third place works the other way round: "1" switches channelAxesOnly off. "101" therefore
  // sets canvasKind to 1 and clears the other two.
  if (flag(2)) options.channelAxesOnly = text[2] == '0';
}

void SetMainOptionFlags(MainOptionsType& options, const ValueList& list) {
  // The list is read by position: five numbers for the view flags, then two texts. An item of the
  // wrong kind is skipped without moving the ones after it.
  for (int i = 0; i < 5 && i < list.count; ++i) {
    const TypedValue& v = list.values[i];
    if (v.kind == kValueNumber) options.viewFlags[i] = v.number > 0;
  }
  if (list.count >= 6 && list.values[5].kind == kValueText)
    ParseVEOptionText(options.ve, ValueText(list.values[5]));
  if (list.count >= 7 && list.values[6].kind == kValueText) {
    const std::string t = ValueText(list.values[6]);
    if (!t.empty()) {
      options.objectMarking = t[0] == '1';
      // The two characters are read together: "1" alone turns realCoordinates off, while an empty
      // text changes neither option.
      options.realCoordinates = t.size() > 1 && t[1] == '1';
    }
  }
}

void SetVEOptionValues(MainOptionsType& options, const ValueList& list) {
  auto zeroOrOne = [&](int i, int32_t& out) {
    if (list.count <= i || list.values[i].kind != kValueNumber) return false;
    // Rounded before the test, so 0.9 counts as 1, while 2 is ignored and the option keeps its
    // value.
    const int64_t r = RoundClampInt64(list.values[i].number);
    if (r != 0 && r != 1) return false;
    out = static_cast<int32_t>(r);
    return true;
  };
  int32_t v = 0;
  if (zeroOrOne(0, v)) options.printPage = static_cast<uint8_t>(v);
  if (zeroOrOne(1, v)) options.printSetting2 = v;
}

// ---- Run frame ----

void ClearRunFrame(RunFrame& frame) { frame = RunFrame{}; }

}  // namespace kv
