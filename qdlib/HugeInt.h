#pragma once
// Fixed-width 512-bit signed integers (two's complement) for the library's IDIV and
// IMOD commands. Arithmetic wraps modulo 2^512 like the 64-byte value it models.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdlib {

struct Huge {
  uint64_t limb[8] = {};  // limb 0 least significant; the top bit of limb 7 is the sign
  bool operator==(const Huge&) const = default;
};

bool HugeIsNegative(const Huge& n);
bool HugeIsZero(const Huge& n);
// Index (63..1) of the highest non-zero byte; 0 when bytes 1..63 are all zero.
int HugeTopByte(const Huge& n);
// n *= 256^k modulo 2^512; k <= 0 leaves n.
void HugeShiftBytes(Huge& n, int k);
void HugeIncrement(Huge& n);
void HugeNegate(Huge& n);
int HugeCompare(const Huge& a, const Huge& b);  // sign of a - b
Huge HugeAdd(const Huge& a, const Huge& b);

// Division truncating toward zero: `quotient` gets the quotient, `a` becomes
// abs(a) mod abs(b). Magnitudes are taken as unsigned 512-bit values, so -2^511
// divides like 2^511 (its quotient then wraps modulo 2^512 like any other result).
// A zero divisor leaves both untouched and returns false.
bool HugeDivide(Huge& a, const Huge& b, Huge& quotient);
// For n >= 0: n becomes n div 100, the result is n mod 100.
int HugeDivMod100(Huge& n);

std::string HugeToDecimal(const Huge& n);
// Decimal text to a value modulo 2^512 ("-" in front negates). A text that is not a
// decimal number is still read, character by character, into some number: callers
// have always got a value rather than an error.
Huge HugeFromDecimal(std::string_view text);
// The reading the commands accept: an optional "-" and decimal digits (none reads as 0),
// a value that the register holds, -2^511 <= n <= 2^511 - 1. Anything else would be
// divided as some other number.
enum class HugeReading { kNumber, kNotInteger, kBeyondRange };
HugeReading ReadHugeDecimal(std::string_view text, Huge& n);

Huge HugeQuotient(const Huge& a, const Huge& b);   // 0 for a zero divisor
Huge HugeRemainder(const Huge& a, const Huge& b);  // a itself for a zero divisor

}  // namespace qdlib
