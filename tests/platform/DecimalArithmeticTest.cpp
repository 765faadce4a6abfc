// Sums, differences, products and totals of decimals come out as the decimal results;
// operands that are no short decimals keep the binary result untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/DecimalText.h"

namespace {

// The results are compared exactly, with no tolerance. Plain binary addition of 0.1 and 0.2 gives
// 0.30000000000000004, which would fail against 0.3.
TEST(DecimalArithmetic, ShortDecimalsGiveTheDecimalResultAndOthersTheBinaryOne) {
  using platform::DecimalDifference;
  using platform::DecimalProduct;
  using platform::DecimalQuotient;
  using platform::DecimalSum;
  // A third has no short decimal form, so a sum that uses it must equal the plain binary sum.
  const double third = 1.0 / 3;
  const struct {
    const char* what;
    double got, want;
  } cases[] = {
      {"difference", DecimalDifference(1234567.891, 1234567), 0.891},
      {"sum", DecimalSum(0.1, 0.2), 0.3},
      {"negative", DecimalSum(-1.749, 0.001), -1.748},
      {"to zero", DecimalSum(0.3, -0.3), 0},
      {"product", DecimalProduct(1.1, 1.1), 1.21},
      {"product of a whole", DecimalProduct(3, 0.1), 0.3},
      {"whole power", platform::DecimalWholePower(1.1, 3, std::pow(1.1, 3)), 1.331},
      {"a third stays binary", DecimalSum(third, 1), third + 1},
      {"past 15 digits stays binary", DecimalSum(123456789012.345, 0.0001), 123456789012.345 + 0.0001},
      {"wholes", DecimalSum(9007199254740992.0, 1), 9007199254740992.0 + 1},
      {"quotient", DecimalQuotient(0.69, 0.23), 3},
      {"quotient of tenths", DecimalQuotient(0.3, 0.1), 3},
      {"quotient ending in decimals", DecimalQuotient(1, 0.08), 12.5},
      {"negative quotient", DecimalQuotient(-7.5, 0.25), -30},
      {"quotient of a fraction", DecimalQuotient(0.1, 3), 0.1 / 3},
      {"quotient past 15 digits", DecimalQuotient(1.234567891, 0.00512), 1.234567891 / 0.00512},
      {"quotient into thousands", DecimalQuotient(1234.5, 0.001), 1234500},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  // Overflow and NaN come through as in ordinary floating-point arithmetic.
  EXPECT_TRUE(std::isinf(DecimalProduct(1e300, 1e300)));
  EXPECT_TRUE(std::isnan(DecimalSum(std::numeric_limits<double>::quiet_NaN(), 0.5)));
  EXPECT_EQ(platform::WrittenDecimals(0.125), 3);
  // -1 reports that the value is no short decimal, whereas 0.125 needs 3 decimals.
  EXPECT_EQ(platform::WrittenDecimals(third), -1);
}

TEST(DecimalArithmetic, TotalsHaveTheDecimalsOfTheirTerms) {
  platform::DecimalTotal t;
  // Half the terms are 0.002 and half 0.001, so 150000 of each give 300 + 150 = 450. The exact
  // comparison leaves no room for rounding errors piling up over so many additions.
  for (int i = 0; i < 300000; ++i) t.Add(i % 2 ? 0.001 : 0.002);
  EXPECT_EQ(t.Value(), 450);
  platform::DecimalTotal d;
  d.Add(1234567.891);
  d.Add(-1234567);
  EXPECT_EQ(d.Value(), 0.891);
  platform::DecimalTotal both;
  // One total can be added to another and keeps its decimal result: 0.891 + 0.0001 gives 0.8911,
  // with four decimals although the first total had three.
  both.Add(d);
  both.Add(0.0001);
  EXPECT_EQ(both.Value(), 0.8911);
  platform::DecimalTotal binary;
  // One term without a short decimal form is enough for the whole total to be the binary sum, even
  // though 0.5 itself is a short decimal.
  binary.Add(1.0 / 3);
  binary.Add(0.5);
  EXPECT_EQ(binary.Value(), 1.0 / 3 + 0.5);
}

}  // namespace
