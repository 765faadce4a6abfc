/*
 * Checks the number, date, disk file and option helpers against tables of fixed results. The
 * number and date tests call conversions directly, often in both directions, so that one routine
 * confirms the other. The disk tests share a fixture with a temporary folder and read their
 * outcome from the global IoErrorCode, which has to be cleared by hand where a stale code could
 * pass for a new one. The option tests run in sequence on one record, each step building on the
 * values the previous one left.
 */
#include "kv/foundation/SystemUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>
#include <string_view>
#include <variant>

#include "ErrorStateReset.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/ValueList.h"
#include "platform/RecordFile.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/support/TempDir.h"

using namespace kv;

// Pins where the form changes: decimals up to 1E36, beyond that one rounded decimal and a
// four-digit exponent. The exponent form keeps a blank in the sign's place for positive numbers,
// and rounding can raise the exponent, as 9.96e100 gives " 1.0E+0101".
TEST(RealToText, WritesTheSystemsNumberForm) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {0, "0"},
      {2.5, "2.5"},
      {100, "100"},
      {7, "7"},
      {-0.5, "-0.5"},
      {12.5, "12.5"},
      {0.1, "0.10000000000000001"},
      {0.3, "0.29999999999999999"},
      {1.0 / 3.0, "0.33333333333333331"},
      {1e20, "100000000000000000000"},
      {0.001, "0.001"},
      {-42, "-42"},
      {65535, "65535"},
      {1234567, "1234567"},
      {9007199254740992.0, "9007199254740992"},
      {-0.0, "0"},
      {999999999999999, "999999999999999"},
      {-999999999999999, "-999999999999999"},
      {1e15, "1000000000000000"},
      {15.75, "15.75"},
      {16, "16"},
      // Below the 20th decimal nothing is left; the sign stays.
      {1e-25, "0"},
      {-1e-25, "-0"},
      // The last decimal form; the double nearest 10^36 is 1.0000000000000000424e36.
      {1e36, "1000000000000000042000000000000000000"},
      {1e40, " 1.0E+0040"},
      {-1e40, "-1.0E+0040"},
      {1.5e40, " 1.5E+0040"},
      {2e36, " 2.0E+0036"},
      {9.96e100, " 1.0E+0101"},
      {1.7976931348623157e308, " 1.8E+0308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RealToText(c.x), c.text) << c.x;
    // A cell written from a number takes the short road where there is one: the same text.
    char buffer[20];
    const std::string_view whole = WholeRealText(c.x, buffer);
    // An empty view means the short road does not cover this number, and only the general routine
    // is checked.
    if (!whole.empty()) EXPECT_EQ(whole, c.text) << c.x;
  }
}

TEST(RealToText, NeverFailsOnValuesOutsideTheReals) {
  EXPECT_EQ(RealToText(std::nan("")), "NAN");
  EXPECT_EQ(RealToText(INFINITY), "INF");
  EXPECT_EQ(RealToText(-INFINITY), "-INF");
  // The smallest positive double is far below the 20th decimal, so it reads as zero like 1e-25.
  EXPECT_EQ(RealToText(std::numeric_limits<double>::denorm_min()), "0");
}

// Outer blanks are dropped, but anything else that is not one whole number gives 0, including a
// decimal comma, an inner blank and a value too large for a double. A result of 0 therefore does
// not prove that the text was a number.
TEST(TextToReal, ReadsOnlyWholeDecimalNumbers) {
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {" 12.5e1 ", 125}, {"12,5", 0}, {"-3", -3}, {"+.5", 0.5}, {"5.", 5},  {"1E-2", 0.01},
      {"1e", 0},         {"abc", 0},  {"", 0},    {".", 0},     {"1e999", 0}, {"1 2", 0},
      {"  007  ", 7},    {"   ", 0},  {"123456789012345", 123456789012345},
      {"1234567890123456", 1234567890123456},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToReal(c.text), c.value) << c.text;
}

// The one grammar takes no blanks and tells "0" apart from no number at all.
TEST(TextToReal, ReadDecimalRealSaysWhetherTheTextIsANumber) {
  // Starts at 7 to show that a refused text leaves the variable untouched.
  double v = 7;
  EXPECT_FALSE(ReadDecimalReal(" 1", v));
  EXPECT_FALSE(ReadDecimalReal("1e999", v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(ReadDecimalReal("0", v));
  EXPECT_EQ(v, 0);
  EXPECT_TRUE(ReadDecimalReal("-2.5E+1", v));
  EXPECT_EQ(v, -25);
}

// One name per behaviour: the clamping rounding saturates, the checked one throws.
TEST(NumberFormats, RoundingIntoInt64ClampsOrThrowsByName) {
  // Halves go to the even neighbour: 2.5 gives 2 and, below, -3.5 gives -4. The clamping form also
  // turns NaN into 0.
  EXPECT_EQ(RoundClampInt64(2.5), 2);
  EXPECT_EQ(RoundClampInt64(1e300), INT64_MAX);
  EXPECT_EQ(RoundClampInt64(-1e300), INT64_MIN);
  EXPECT_EQ(RoundClampInt64(std::nan("")), 0);
  EXPECT_EQ(RoundToInt64(-3.5), -4);
  EXPECT_THROW(RoundToInt64(1e300), RangeError);
}

// The width includes the sign, so -5 in width 4 becomes "-005". A number that is already wider is
// kept whole, and the width stops at 12 characters, as the request for 20 shows.
TEST(NumberFormats, PadNumberZerosPutsZerosAfterTheSign) {
  EXPECT_EQ(PadNumberZeros(7, 3), "007");
  EXPECT_EQ(PadNumberZeros(-5, 4), "-005");
  EXPECT_EQ(PadNumberZeros(-5, 1), "-5");
  EXPECT_EQ(PadNumberZeros(123, 2), "123");
  EXPECT_EQ(PadNumberZeros(5, 20), "000000000005");
}

TEST(NumberFormats, DurationsAndClamps) {
  // 61050 ms is one minute and 1050 ms. Parts that are zero are left out before the seconds, and
  // hundredths are cut, not rounded: 999 ms gives 0.99.
  EXPECT_EQ(FormatMilliseconds(61050), "1m 1.05s");
  EXPECT_EQ(FormatMilliseconds(3600000), "1h 0.00s");
  EXPECT_EQ(FormatMilliseconds(999), "0.99s");
  EXPECT_EQ(FormatSecondsHMS(3661), "01:01:01");
  // Hours are not wrapped at a day or at two digits: 360000 / 3600 = 100.
  EXPECT_EQ(FormatSecondsHMS(360000), "100:00:00");
  EXPECT_EQ(ClampToByte(-1), 0);
  EXPECT_EQ(ClampToByte(300), 255);
  EXPECT_EQ(ClampToByte(17), 17);
  // The corners are left, top, right, bottom, and all edges count as inside: columns 1 to 3 and
  // rows 2 to 4. Cell 1,4 is in, column 4 and row 1 are out.
  const TGridRect r{1, 2, 3, 4};
  EXPECT_TRUE(IsCellInGridRect(r, 1, 4));
  EXPECT_FALSE(IsCellInGridRect(r, 4, 2));
  EXPECT_FALSE(IsCellInGridRect(r, 2, 1));
}

TEST(Dates, DayCountsOfTheProlepticCalendar) {
  EXPECT_TRUE(CheckLeapYear(2000));
  EXPECT_FALSE(CheckLeapYear(1900));
  EXPECT_TRUE(CheckLeapYear(2024));
  // 31 days of January, 29 of February and 1 make 61.
  EXPECT_EQ(DayOfYear(3, 1, true), 61);
  EXPECT_EQ(DayOfYear(13, 1, false), 366);  // at most twelve months summed

  // Day 1 is the first day of year 1, which leaves 0 free to mean that the text is no date.
  EXPECT_EQ(DateTextToDays("01.01.0001"), 1);
  EXPECT_EQ(DateTextToDays("31.12.1999"), 730119);
  EXPECT_EQ(DateTextToDays("1.1.2000"), 730120);
  EXPECT_EQ(DateTextToDays("01.01"), 0);  // a "." missing
  EXPECT_EQ(DateTextToDays(""), 0);

  // Day and month are padded to two digits, the year is not.
  EXPECT_EQ(DaysToDateText(1), "01.01.1");
  EXPECT_EQ(DaysToDateText(730119), "31.12.1999");
  EXPECT_EQ(DaysToDateText(DateTextToDays("29.02.2000")), "29.02.2000");
  // Walks from year 1 to about 2190. A step of 37 days is longer than any month, so the samples
  // fall on changing days and months without testing each date.
  for (int64_t d = 1; d < 800000; d += 37)
    ASSERT_EQ(DateTextToDays(DaysToDateText(d)), d) << DaysToDateText(d);
}

TEST(Dates, DateTimeNumbers) {
  // The whole part is the day count and the fraction the part of the day: 12 hours add 0.5, and a
  // lone 6 is read as hours and adds 0.25.
  EXPECT_DOUBLE_EQ(DateTimeTextToReal("01.01.2000 12:00:00"), 730120.5);
  EXPECT_DOUBLE_EQ(DateTimeTextToReal("01.01.2000"), 730120);
  EXPECT_DOUBLE_EQ(DateTimeTextToReal("01.01.2000 6"), 730120.25);
  // One unit is 0.864 seconds: one second rounds to one unit.
  EXPECT_DOUBLE_EQ(DateTimeTextToReal("01.01.2000 0:0:1"), 730120.00001);
  EXPECT_EQ(RealToDateTimeText(730120.5), "01.01.2000 12:00:00");
  // The rounding to units must not carry into the next day: 86399 seconds become 0.99999 of a day,
  // or 86399.136 seconds, which still reads as 23:59:59.
  EXPECT_EQ(RealToDateTimeText(DateTimeTextToReal("31.12.1999 23:59:59")), "31.12.1999 23:59:59");
}

TEST(Dates, TodayAndNow) {
  EXPECT_EQ(WeekdayName(1), "Sunday");
  // The language of the weekday names follows the name of the configured main menu, which is
  // global and is therefore cleared again below.
  SetConfigurationMainMenu("KvMainBG.mnu");
  EXPECT_EQ(WeekdayName(1), platform::Utf8ToCp1251("Неделя"));
  EXPECT_EQ(WeekdayName(7), platform::Utf8ToCp1251("Събота"));
  SetConfigurationMainMenu("");
  EXPECT_EQ(WeekdayName(8), "");
  const int32_t weekday = GetDatePart(4);
  ASSERT_GE(weekday, 1);
  ASSERT_LE(weekday, 7);
  const std::string date = GetDateText(true);
  // The date takes ten characters and a blank, so the weekday name starts at index 11.
  EXPECT_EQ(date.substr(11), WeekdayName(weekday));
  EXPECT_EQ(date.substr(0, 10), GetDateText(false));
  // Parts 3, 2 and 1 are day, month and year; put together they must name the same day as the date
  // text.
  EXPECT_EQ(DateTextToDays(GetDateText(false)),
            DateTextToDays(PadNumberZeros(GetDatePart(3), 2) + "." + PadNumberZeros(GetDatePart(2), 2) +
                           "." + std::to_string(GetDatePart(1))));
  EXPECT_EQ(GetDatePart(0), 0);
  EXPECT_EQ(GetTimeText(2), "");
  const std::string time = GetTimeText(0);
  EXPECT_EQ(std::count(time.begin(), time.end(), ':'), 2);
  const double now = TextToReal(GetTimeText(3));
  EXPECT_GT(now, 40000.0);  // days since 1899: some time after 2009
  // The clock is read twice, so the fractions may differ a little; 0.001 of a day is 86.4 seconds.
  EXPECT_NEAR(now - std::floor(now), GetTimeOfDayMs() / 86400000.0, 0.001);
}

namespace {

// Fixture for tests that name files without a folder: such names resolve inside the temporary
// folder, where dir_ can check the result. The error state is reset on both sides because
// IoErrorCode is global.
class DiskFiles : public ::testing::Test {
 protected:
  void SetUp() override { kvtest::ResetErrorState(); }
  void TearDown() override { kvtest::ResetErrorState(); }
  testsupport::TempDir dir_{true};
};

}  // namespace

TEST_F(DiskFiles, WriteTextToFileWritesExactlyAndReportsFailure) {
  EXPECT_EQ(WriteTextToFile("a\r\nb", "T.TXT"), 0);
  EXPECT_EQ(dir_.read("T.TXT"), "a\r\nb");
  // An empty file name is no error: nothing is written and the code stays 0.
  EXPECT_EQ(WriteTextToFile("x", ""), 0);
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_NE(WriteTextToFile("x", "NOFOLDER\\T.TXT"), 0);
  EXPECT_NE(IoErrorCode, 0);
}

TEST_F(DiskFiles, CopyDiskFileKeepsBothFilesWhenItCannotFinish) {
  std::string big;
  // 70000 bytes exceed 64 KB, and since 7 and 256 have no common factor, the pattern runs through
  // all byte values, zero and line ends included.
  for (int i = 0; i < 70000; ++i) big += static_cast<char>(i * 7);
  dir_.write("src.bin", big);
  // Capitals find the lower-case file on disk, as names are matched without regard to case.
  CopyDiskFile("SRC.BIN", "COPY.BIN");
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.read("COPY.BIN"), big);

  CopyDiskFile("src.bin", "src.bin");  // onto itself
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.read("src.bin"), big);

  CopyDiskFile("src.bin", "NOFOLDER\\X.BIN");
  EXPECT_EQ(IoErrorCode, 1);
  EXPECT_EQ(dir_.read("src.bin"), big);

  // Cleared so that the 1 from the failed copy above cannot be taken for this call's result.
  IoErrorCode = 0;
  dir_.write("keep.txt", "keep");
  // The missing source has to be noticed before the target is opened for writing, or keep.txt
  // would lose its content.
  CopyDiskFile("MISSING.BIN", "keep.txt");
  EXPECT_EQ(IoErrorCode, platform::kIoFileNotFound) << "a missing source is said as missing";
  EXPECT_EQ(dir_.read("keep.txt"), "keep");
}

TEST_F(DiskFiles, MoveAndRename) {
  dir_.write("a.txt", "A");
  dir_.write("sub/b.txt", "B");
  MoveDiskFile("A.TXT", "SUB\\MOVED.TXT");
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.read("sub/MOVED.TXT"), "A");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("a.txt")));

  MoveDiskFile("SUB\\MOVED.TXT", "SUB\\B.TXT");  // never over an existing file
  EXPECT_EQ(IoErrorCode, 1);
  EXPECT_EQ(dir_.read("sub/b.txt"), "B");
  EXPECT_EQ(dir_.read("sub/MOVED.TXT"), "A");

  IoErrorCode = 0;
  MoveDiskFile("NONE.TXT", "X.TXT");
  EXPECT_EQ(IoErrorCode, 1);

  RenameDiskFile("SUB\\B.TXT", "SUB\\C.TXT");
  // A successful rename clears the 1 left by the failed move; the code was not reset by hand here.
  EXPECT_EQ(IoErrorCode, 0);
  EXPECT_EQ(dir_.read("sub/C.TXT"), "B");
  RenameDiskFile("SUB\\NONE.TXT", "SUB\\D.TXT");
  // Renaming tells its failures apart, 2 for a missing source and 5 for a name already taken,
  // where moving gave 1 for both.
  EXPECT_EQ(IoErrorCode, 2);
  RenameDiskFile("SUB\\C.TXT", "SUB\\MOVED.TXT");
  EXPECT_EQ(IoErrorCode, 5);
  EXPECT_EQ(dir_.read("sub/MOVED.TXT"), "A");
}

TEST_F(DiskFiles, FindFileOnSearchPathTriesTheTypesList) {
  // Drive C: is mapped to drives/c in the temporary folder, so the search lists can hold full
  // drive paths.
  platform::SetDriveRoot(dir_.file("drives"));
  dir_.write("drives/c/b/x.dlg", "dlg");
  dir_.write("drives/c/p/p.kvp", "prog");
  std::filesystem::create_directories(dir_.file("drives/c/a"));
  DialogSearchList = "C:\\A, C:\\B";
  ProgramSearchList = "C:\\NONE,C:\\P";

  std::string name = "X.DLG";
  // Type 12 searches the dialog folders in list order. A holds no such file, so B supplies it, and
  // the name is replaced by the full path.
  EXPECT_TRUE(FindFileOnSearchPath(name, 12));
  EXPECT_EQ(name, "C:\\B\\X.DLG");

  name = "P.KVP";
  EXPECT_TRUE(FindFileOnSearchPath(name, 1));
  EXPECT_EQ(name, "C:\\P\\P.KVP");

  name = "P.KVP";  // a dialog search does not look in program folders
  // A failed search must leave the name as it was given.
  EXPECT_FALSE(FindFileOnSearchPath(name, 12));
  EXPECT_EQ(name, "P.KVP");
  name = "X.DLG";
  EXPECT_FALSE(FindFileOnSearchPath(name, 2));

  dir_.write("here.dlg", "");
  name = "HERE.DLG";
  EXPECT_TRUE(FindFileOnSearchPath(name, 12));
  // A file in the current folder is found without the lists, and its name stays without a folder.
  EXPECT_EQ(name, "HERE.DLG");

  // The lists and the drive root are global and would otherwise point into a folder that is
  // removed after this test.
  DialogSearchList.clear();
  ProgramSearchList.clear();
  platform::SetDriveRoot(std::filesystem::temp_directory_path().string() + "/kvsuite-nodrive");
}

TEST_F(DiskFiles, CursorAndSoundFilesAreSkippedWhenMissing) {
  const std::string savedDir = ProgramDir;
  ProgramDir = dir_.path();
  dir_.write("hand.cur", "cursor");
  std::vector<std::pair<int32_t, std::string>> loaded;
  CursorFileHook = [&](int32_t n, const std::string& path) { loaded.emplace_back(n, path); };
  LoadCursorFile(3, "HAND.CUR");
  LoadCursorFile(4, "NONE.CUR");
  // The hook refers to a local variable, so it must be removed before the test returns.
  CursorFileHook = nullptr;
  ProgramDir = savedDir;
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].first, 3);
  EXPECT_EQ(loaded[0].second, dir_.file("hand.cur"));
  // There is nothing to compare: a missing or empty sound name only has to return quietly.
  PlaySoundFile("NONE.WAV");
  PlaySoundFile("");
}

namespace {

// Builds a value list from mixed literals. Numbers are written with a decimal point so that they
// enter as double, and the caller must stay within the list's fixed room, as nothing is checked
// here.
ValueList Values(std::initializer_list<std::variant<double, const char*>> items) {
  ValueList list;
  for (const auto& item : items) {
    TypedValue& v = list.values[list.count++];
    if (std::holds_alternative<double>(item))
      SetValueNumber(v, std::get<double>(item));
    else
      SetValueText(v, std::get<const char*>(item));
  }
  return list;
}

}  // namespace

TEST(Options, ResetsAndSettingsFromLists) {
  MainOptionsType o;
  // All four choices are set first, so the checks below can tell the fields that the reset clears
  // from those it keeps.
  o.outsideTextEditor = 1;
  o.outsideChartEditor = 1;
  o.outsidePixelEditor = 1;
  o.outsideFontEditor = 1;
  ResetMainOptions(o);
  for (uint8_t f : o.viewFlags) EXPECT_EQ(f, 1);
  EXPECT_EQ(o.ve.canvasKind, 1);
  EXPECT_EQ(o.ve.smoothLines, 1);
  EXPECT_EQ(o.ve.showPrintPage, 0);
  EXPECT_EQ(o.ve.channelAxesOnly, 1);
  EXPECT_EQ(o.outsideTextEditor, 1);  // the text and chart editor choices survive a reset
  EXPECT_EQ(o.outsideChartEditor, 1);
  EXPECT_EQ(o.outsidePixelEditor, 0);
  EXPECT_EQ(o.outsideFontEditor, 0);
  EXPECT_EQ(o.objectMarking, 1);
  EXPECT_EQ(o.realCoordinates, 1);

  // Character 3 "1" means channel axes off; "x" leaves its field alone.
  ParseVEOptionText(o.ve, "0x1");
  EXPECT_EQ(o.ve.canvasKind, 0);
  EXPECT_EQ(o.ve.smoothLines, 1);
  EXPECT_EQ(o.ve.channelAxesOnly, 0);

  // The first five values are the view flags: positive numbers switch on, 0 and negative ones off,
  // and a text leaves the flag alone. The sixth is read as the option text above, the seventh
  // holds the marking and coordinate characters.
  SetMainOptionFlags(o, Values({0.0, "text", -1.0, 2.0, 0.5, "100", "1"}));
  const uint8_t views[5] = {0, 1, 0, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o.viewFlags[i], views[i]) << i;
  EXPECT_EQ(o.ve.canvasKind, 1);
  EXPECT_EQ(o.ve.smoothLines, 0);
  EXPECT_EQ(o.ve.channelAxesOnly, 1);
  EXPECT_EQ(o.objectMarking, 1);
  EXPECT_EQ(o.realCoordinates, 0);  // no second character
  SetMainOptionFlags(o, Values({1.0}));
  // A list that ends early leaves the remaining settings unchanged.
  EXPECT_EQ(o.objectMarking, 1);

  SetVEOptionValues(o, Values({1.0, 2.0}));
  EXPECT_EQ(o.printPage, 1);
  EXPECT_EQ(o.printSetting2, 0);  // 2 is no choice
  // A text does not count as a number here, so printPage keeps its 1, while 0.6 is taken as 1.
  SetVEOptionValues(o, Values({"0", 0.6}));
  EXPECT_EQ(o.printPage, 1);
  EXPECT_EQ(o.printSetting2, 1);
}
