/*
 * Checks the conversions between date texts, day numbers and clock times, and the spelling of
 * numbers in English and Bulgarian. Day 1 is 1.1.1, and a time of day is the fraction after the
 * day number. Functions named for DateTime take a second scale that runs 693594 days behind.
 * Number words come from shared tables, so those tests call ResetNumberWords first.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Cp1251.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;

TEST_F(FoundationTest, DayNumbersBothWays) {
  EXPECT_EQ(ParseDateDays("1.1.1"), 1);
  EXPECT_EQ(ParseDateDays("1.1.2000"), 730120);
  // The remainder by 7 is the weekday with Sunday as 0: 1 January 2000 was a Saturday, 6.
  EXPECT_EQ(730120 % 7, 6);
  // 2100 is no leap year, so parsing counts 29 February on into 1 March instead of refusing it.
  EXPECT_EQ(ParseDateDays("29.2.2100"), ParseDateDays("1.3.2100"));
  EXPECT_EQ(FormatDateDays(730120), "01.01.2000");
  EXPECT_EQ(FormatDateDays(730485), "31.12.2000");
  EXPECT_EQ(FormatDateDays(1), "01.01.1");
  EXPECT_EQ(FormatDateDays(3652059), "31.12.9999");
  // Every day of four centuries goes there and back, leap days and cycle ends included.
  for (int64_t d = 584000; d < 584000 + 146097 + 400; ++d) {
    ASSERT_EQ(ParseDateDays(FormatDateDays(d)), d) << d;
  }
  EXPECT_FALSE(IsErrorPending());
}

TEST_F(FoundationTest, UnreadableDateSetsThePendingText) {
  SetCaptionText(3, "Bad date");
  // A bad date returns 0 and leaves caption 3 as the pending text; nothing goes on the error
  // stack.
  EXPECT_EQ(ParseDateDays("1-1-2000"), 0);
  EXPECT_EQ(PendingErrorText, "Bad date");
  EXPECT_EQ(ErrorCount(), 0);
}

TEST(QdwDates, ValidDateTexts) {
  for (const char* ok : {"31.12.2024", "1.1.1", " 5 . 6 . 2020 "}) EXPECT_TRUE(IsValidDateText(ok)) << ok;
  for (const char* bad : {"32.1.2024", "1.13.2024", "1.1.0", "1.5", "1.1.2024abc", "0.1.2000", "1.5.1.2", "", "x.1.2000"})
    EXPECT_FALSE(IsValidDateText(bad)) << bad;
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  // The month comes first: 31 + 29 + 1 = 61 for 1 March of a leap year.
  EXPECT_EQ(DayOfYear(3, 1, true), 61);
  EXPECT_EQ(DayOfYear(20, 1, false), 366);  // at most twelve months are added
}

TEST_F(FoundationTest, DateTimeTextsIncludingTimesPastMidnight) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1.1.2000 12:00:00", 730120.5},
               {"1.1.2000 0:00:01", 730120.00001},
               {"1.1.2000 24:00:00", 730121.0},
               {"1.1.2000 30:00:00", 730121.25},
               {"1.1.2000 48:00:00", 730122.0},
               {"1.1.2000", 730120.0}};
  for (const auto& c : cases) EXPECT_NEAR(DateTimeTextToDayNumber(c.text), c.value, 1e-9) << c.text;
  EXPECT_EQ(DayNumberToDateTimeText(730120.5), "01.01.2000 12:00:00");
  // The fraction is 86399.99 seconds, which rounds up to a full day, so the date has to move on as
  // well.
  EXPECT_EQ(DayNumberToDateTimeText(730120.9999999), "02.01.2000 00:00:00");
  EXPECT_EQ(DateTimeToDateTimeText(36526.25), "01.01.2000 06:00:00");
  EXPECT_EQ(SecondsToClockText(3723), "01:02:03");
  EXPECT_EQ(SecondsToClockText(360000), "100:00:00");
  EXPECT_EQ(MillisecondsOfDay(36526.5), 43200000);
}

TEST(QdwDates, ElapsedTexts) {
  // 3723450 ms = 1 h + 2 min + 3.45 s. Zero hours or minutes are left out, while seconds are
  // written even when zero.
  EXPECT_EQ(ElapsedText(3723450), "1h 2m 3.45s");
  EXPECT_EQ(ElapsedText(5070), "5.07s");
  EXPECT_EQ(ElapsedText(0), "0.00s");
  EXPECT_EQ(ElapsedText(3600000), "1h 0.00s");
}

TEST_F(FoundationTest, TodayVariablesAgreeWithTheDayNumber) {
  UpdateTodayVariables();
  EXPECT_EQ(TodayText.size(), 10u);
  EXPECT_EQ(ParseDateDays(TodayText) % 7, TodayWeekday);
  EXPECT_EQ(FormatDateDays(ParseDateDays(TodayText)), TodayText);
  // The moment includes the time of day and the day number does not, hence the tolerance of one
  // day.
  EXPECT_NEAR(LastUpdateMoment + 693594, static_cast<double>(ParseDateDays(TodayText)), 1.0);
}

TEST(QdwNumberWords, English) {
  ResetNumberWords();
  struct Case {
    int32_t n;
    const char* words;
  } cases[] = {{0, ""},
               {7, "seven"},
               {21, "twenty one"},
               {50, "fifty"},
               {55, "fifty five"},
               {105, "one hundred five"},
               {1001, "one thousand one"},
               {2500, "two thousand five hundred"},
               {1000005, "one million five"},
               {2000021, "two million twenty one"},
               {3000000, "three million"},
               {2147483647, "two thousand one hundred forty seven million four hundred eighty three thousand six "
                            "hundred forty seven"},
               {-12, "-twelve"}};
  std::string text;
  for (const auto& c : cases) {
    NumberToWords(c.n, 1, text);
    EXPECT_EQ(text, c.words) << c.n;
  }
  // The positive counterpart of INT32_MIN does not fit in 32 bits, so this value needs its own
  // check.
  NumberToWords(INT32_MIN, 1, text);
  EXPECT_EQ(text.substr(0, 4), "-two");
}

TEST(QdwNumberWords, Bulgarian) {
  ResetNumberWords();
  struct Case {
    int32_t n;
    const char* words;
  } cases[] = {{0, ""},
               {21, "двадесет и едно"},
               {105, "сто и пет"},
               {120, "сто и двадесет"},
               {145, "сто четиридесет и пет"},
               {1005, "хиляда и пет"},
               {2500, "две хиляди и петстотин"},
               {1000005, "един милион и пет"},
               {2000000, "два милиона"},
               {5000000, "пет милиона"}};
  std::string text;
  for (const auto& c : cases) {
    NumberToWords(c.n, 2, text);
    EXPECT_EQ(platform::Cp1251ToUtf8(text), c.words) << c.n;
  }
}
