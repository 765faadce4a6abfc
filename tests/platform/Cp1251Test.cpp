/*
 * Checks the conversions between Windows-1251, Unicode code points, UTF-8 and QString. Round trips
 * cover the whole table, fixed letters pin it to the right characters, and bad input must give
 * replacements.
 */
#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include "platform/qt/QtText.h"

using namespace platform;

TEST(Cp1251, EveryDefinedByteRoundTripsThroughUnicode) {
  for (int c = 0; c < 256; ++c) {
    // 0x98 is the one byte without a character in this code page. It maps to U+FFFD, which has no
    // way back.
    if (c == 0x98) continue;
    const char32_t u = Cp1251ToUnicode(static_cast<unsigned char>(c));
    EXPECT_NE(u, 0xFFFDu) << c;
    EXPECT_EQ(UnicodeToCp1251(u), c) << c;
  }
}

TEST(Cp1251, KnownLetters) {
  EXPECT_EQ(Cp1251ToUnicode(0xC0), U'А');
  EXPECT_EQ(Cp1251ToUnicode(0xFF), U'я');
  EXPECT_EQ(Cp1251ToUnicode(0xA8), U'Ё');
  EXPECT_EQ(Cp1251ToUnicode(0xB8), U'ё');
  EXPECT_EQ(Cp1251ToUnicode(0xB9), U'№');
  EXPECT_EQ(Cp1251ToUtf8("\xCF\xF0\xE8\xEC\xE5\xF0"), "Пример");
  EXPECT_EQ(Utf8ToCp1251("Пример"), "\xCF\xF0\xE8\xEC\xE5\xF0");
}

TEST(Cp1251, UnmappedAndMalformedInputIsReplacedAndCounted) {
  int bad = -1;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows it.
  EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b", '?', &bad), "a?b");  // CJK letter
  EXPECT_EQ(bad, 1);
  // Truncated sequence, stray continuation byte, overlong form, surrogate.
  EXPECT_EQ(Utf8ToCp1251("\xD0", '?', &bad), "?");
  EXPECT_EQ(Utf8ToCp1251("\x80x", '?', &bad), "?x");
  EXPECT_EQ(Utf8ToCp1251("\xC0\xAF", '?', &bad), "??");
  EXPECT_EQ(Utf8ToCp1251("\xED\xA0\x80", '?', &bad), "???");
  // The count belongs to the last call alone: a running total over the calls above would be larger
  // than 3.
  EXPECT_EQ(bad, 3);
  EXPECT_EQ(Cp1251ToUnicode(0x98), 0xFFFDu);
  EXPECT_EQ(UnicodeToCp1251(0xFFFD), -1);
}

TEST(Cp1251, QtConversionUsesTheSameTable) {
  // Holds each byte value except 0x98, which cannot round-trip, and zero, 254 in all.
  const std::string all = [] {
    std::string s;
    for (int c = 1; c < 256; ++c)
      if (c != 0x98) s.push_back(static_cast<char>(c));
    return s;
  }();
  EXPECT_EQ(FromQString(ToQString(all)), all);
  EXPECT_EQ(ToQString("\xC4\xE0"), QString::fromUtf8("Да"));
  EXPECT_EQ(FromQString(QString::fromUtf8("x\u4E2D")), "x?");
}
