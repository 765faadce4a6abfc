/*
 * Checks the 512-bit signed integer behind the division commands, then the fixed-size ring and the
 * text helpers of the same library. Numbers go in and come out as decimal text, so most checks
 * pass through HugeFromDecimal and HugeToDecimal as well as the operation they name. Values wrap
 * at 512 bits instead of failing, and characters that are no digits still give a number. Division
 * by zero is the one arithmetic failure reported, through the result of HugeDivide.
 */
#include <gtest/gtest.h>

#include <string>

#include "qdlib/HugeInt.h"
#include "qdlib/QdLibText.h"
#include "qdlib/TailObj.h"

namespace qdlib {
namespace {

// The quotient is cut toward zero and the remainder is that of the magnitudes, so it has no sign:
// -7 by 2 gives -3 and 1. Quotient x divisor + remainder therefore need not give back a negative
// dividend.
struct DivCase {
  std::string a, b, quotient, remainder;
};

TEST(HugeInt, DivisionCases) {
  const std::string tenTo100 = "1" + std::string(100, '0');
  const DivCase cases[] = {
      {"256", "1", "256", "0"},
      {"512", "1", "512", "0"},  // zero digits inside the quotient stay
      {"65541", "1", "65541", "0"},
      {"123456789", "1000", "123456", "789"},
      {"-7", "2", "-3", "1"},
      {"7", "-2", "-3", "1"},
      {"-7", "-2", "3", "1"},
      {"3", "7", "0", "3"},
      {"-3", "7", "0", "3"},
      {tenTo100, "3", std::string(100, '3'), "1"},
      {"18446744073709551616", "18446744073709551615", "1", "1"},  // 2^64 / (2^64 - 1)
  };
  for (const auto& c : cases) {
    const Huge a = HugeFromDecimal(c.a), b = HugeFromDecimal(c.b);
    EXPECT_EQ(HugeToDecimal(HugeQuotient(a, b)), c.quotient) << c.a << " / " << c.b;
    EXPECT_EQ(HugeToDecimal(HugeRemainder(a, b)), c.remainder) << c.a << " % " << c.b;
  }
}

TEST(HugeInt, ZeroDivisorLeavesBothAlone) {
  Huge a = HugeFromDecimal("-42"), q = HugeFromDecimal("9");
  // HugeDivide turns its first argument into the remainder and writes the quotient to the third,
  // so a refusal has to come before either is touched.
  EXPECT_FALSE(HugeDivide(a, Huge{}, q));
  EXPECT_EQ(HugeToDecimal(a), "-42");
  EXPECT_EQ(HugeToDecimal(q), "9");
}

TEST(HugeInt, DecimalTextRange) {
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("-1")), "-1");
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("")), "0");
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("-")), "0");
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("000123")), "123");
  Huge max;
  for (auto& l : max.limb) l = ~0ULL;
  // All 512 bits set would be -1; shifting the top limb clears the sign bit and leaves 2^511 - 1,
  // the largest value.
  max.limb[7] >>= 1;
  EXPECT_EQ(HugeToDecimal(max).size(), 154u);
  EXPECT_EQ(HugeFromDecimal(HugeToDecimal(max)), max);
  Huge min = max;
  HugeIncrement(min);  // wraps to -2^511
  EXPECT_TRUE(HugeIsNegative(min));
  EXPECT_EQ(HugeToDecimal(min).substr(0, 6), "-67039");
  // 10^200 keeps its value modulo 2^512, read as signed.
  const Huge big = HugeFromDecimal("1" + std::string(200, '0'));
  const Huge twoTo512mod = HugeFromDecimal(
      "13407807929942597099574024998205846127479365820592393377723561443721764030073546976801874298166903427690031"
      "858186486050853753882811946569946433649006084096");
  EXPECT_TRUE(HugeIsZero(twoTo512mod));  // 2^512 wraps to 0
  EXPECT_FALSE(HugeIsZero(big));
}

TEST(HugeInt, NonDecimalTextsReadCharacterByCharacter) {
  // Each character counts as its code minus 48; the value then goes on as usual.
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("1a")), "59");
  // The sign is taken off first: 1 x 10 + (97 - 48) = 59, then negated.
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("-1a")), "-59");
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal(":")), "10");
  // The colon is code 58 and counts as 10, so it carries into the tens: 1 x 10 + 10 = 20.
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("1:")), "20");
  // "/" is digit -1: r = -1, byte 255, then the quotient text "0" is stripped.
  EXPECT_EQ(HugeToDecimal(HugeFromDecimal("/")), "255");
  // Every byte value, long texts included, gives some number without fault.
  std::string all;
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_FALSE(HugeToDecimal(HugeFromDecimal(all)).empty());
  EXPECT_FALSE(HugeToDecimal(HugeFromDecimal(std::string(255, '\xFF'))).empty());
}

TEST(HugeInt, ByteHelpersAndCompare) {
  Huge n = HugeFromDecimal("258");  // bytes 2, 1
  // The result is the index of the highest byte that is not zero, not its value. 258 has its top
  // byte at index 1, and 255 fits in byte 0.
  EXPECT_EQ(HugeTopByte(n), 1);
  HugeShiftBytes(n, 3);
  EXPECT_EQ(HugeToDecimal(n), std::to_string(258ULL << 24));
  EXPECT_EQ(HugeTopByte(n), 4);
  HugeShiftBytes(n, 0);
  EXPECT_EQ(HugeToDecimal(n), std::to_string(258ULL << 24));
  HugeShiftBytes(n, 60);  // byte 1 moves to 64: gone, byte 0 of the old value to 63
  EXPECT_EQ(HugeTopByte(n), 63);
  HugeShiftBytes(n, 64);
  EXPECT_TRUE(HugeIsZero(n));
  EXPECT_EQ(HugeTopByte(HugeFromDecimal("255")), 0);

  Huge hundred = HugeFromDecimal("12345");
  // The remainder is returned and the quotient replaces the argument: 12345 gives 45 and leaves
  // 123.
  EXPECT_EQ(HugeDivMod100(hundred), 45);
  EXPECT_EQ(HugeToDecimal(hundred), "123");

  EXPECT_EQ(HugeCompare(HugeFromDecimal("-5"), HugeFromDecimal("3")), -1);
  EXPECT_EQ(HugeCompare(HugeFromDecimal("-5"), HugeFromDecimal("-3")), -1);
  EXPECT_EQ(HugeCompare(HugeFromDecimal("7"), HugeFromDecimal("7")), 0);
  // The low limb of 2^64 is 0, less than 5, so the comparison has to start from the top limb.
  EXPECT_EQ(HugeCompare(HugeFromDecimal("18446744073709551616"), HugeFromDecimal("5")), 1);
}

TEST(TailObj, RingOrderCapacityAndReset) {
  // Three items of four bytes each.
  TailObj ring(3, 4);
  for (uint32_t v : {11u, 22u, 33u}) EXPECT_TRUE(ring.Put(&v));
  const uint32_t extra = 44;
  // The refused item must not overwrite a stored one: the reads below still begin with 11.
  EXPECT_FALSE(ring.Put(&extra));
  EXPECT_TRUE(ring.IsFull());
  uint32_t got = 0;
  for (uint32_t v : {11u, 22u, 33u}) {
    ring.Get(&got);
    EXPECT_EQ(got, v);
  }
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_EQ(ring.ReadIndex(), 0);
  EXPECT_EQ(ring.WriteIndex(), 0);
  // The 99 makes it visible that Get clears the target rather than leaving it alone.
  got = 99;
  ring.Get(&got);
  EXPECT_EQ(got, 0u);  // an empty ring gives an all-zero item
  // The 100 items asked for are cut to 65: these take 65000 bytes, and one more would pass 65536.
  EXPECT_EQ(TailObj(100, 1000).Capacity(), 65);
}

TEST(QdLibText, UpcaseAndSplit) {
  // The Cyrillic letters move down by 0x20, E0 to C0 and FF to DF, while B8 stays as it is.
  EXPECT_EQ(UpcaseCyrText("abc\xE0\xFF\xB8z"), "ABC\xC0\xDF\xB8Z");
  std::string word, rest;
  SplitFirstWord("  17    5 3  ", word, rest);
  EXPECT_EQ(word, "17");
  EXPECT_EQ(rest, "5 3");
  // rest still holds "5 3" from the call before, so a text of one word must clear it.
  SplitFirstWord("alone", word, rest);
  EXPECT_EQ(word, "alone");
  EXPECT_EQ(rest, "");
}

}  // namespace
}  // namespace qdlib
