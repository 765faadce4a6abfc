/*
 * Checks the colour arithmetic and the named colour set. A colour is one 32-bit number with red in
 * the lowest byte, then green, then blue, and a transparency byte on top, so 0x0000FF is red.
 * Blending rounds and clamps its channels, while ModifyColor throws RangeError for numbers it
 * cannot take. A colour set counts entries from 1, answers 0 for a name or colour it lacks, and
 * adding an entry first removes those that match its name or its colour. The last test works on
 * GlobalColorSet, which it creates and frees itself.
 */
#include "kv/foundation/Colors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kv/foundation/Checked.h"

using namespace kv;

namespace {

// Compares colours as unsigned numbers, since a transparency byte of 0x80 or more makes the
// int32_t negative.
uint32_t U(int32_t c) { return static_cast<uint32_t>(c); }

// Halves go to the even neighbour: 70 percent of 255 is 178.5 and gives 178 (0xB2), while 50
// percent is 127.5 and gives 128 (0x80).
TEST(Colors, SchemeColoursComeFromPercentagesRoundedHalfToEven) {
  InitColorScheme();
  // Entry 0 only fills its place, so that n indexes this table and InterfaceColors alike.
  const uint32_t expected[kInterfaceColorCount + 1] = {
      0,        0x000000, 0xFFFFFF, 0xFFFFFF, 0xBFFFFF, 0x808080, 0x666666, 0xB24C4C, 0x004C00, 0xB27300,
      0x8080BF, 0xFFFFFF, 0xFFE6E6, 0x000000, 0x33E6FF, 0x404000, 0xFFFFFF, 0xFFFFB2, 0x5966BF};
  for (int n = 1; n <= kInterfaceColorCount; ++n)
    EXPECT_EQ(U(InterfaceColors[static_cast<size_t>(n)]), expected[n]) << "colour " << n;
  EXPECT_EQ(U(PercentRGB(50, 50, 50)), 0x808080u);  // 127.5 -> 128
  EXPECT_EQ(U(PercentRGB(150, -10, 100)), 0xFF00FFu);  // out-of-range percentages clamp per channel
}

TEST(Colors, ComposeSplitAndChannels) {
  // The transparency byte comes first in the arguments, then red, green and blue, the reverse of
  // how the channels read in the hexadecimal number.
  EXPECT_EQ(U(ComposeColor(0x80, 0x12, 0x34, 0x56)), 0x80563412u);
  uint8_t r, g, b, h;
  SplitColor(static_cast<int32_t>(0xFF010203u), r, g, b, h);
  EXPECT_EQ(r, 3);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(h, 0xFF);
  EXPECT_EQ(MinColorChannel(7, 3, 9), 3);
  EXPECT_EQ(MaxColorChannel(7, 3, 9), 9);
  EXPECT_EQ(ClampColorChannel(-5), 0);
  EXPECT_EQ(ClampColorChannel(300), 255);
  EXPECT_EQ(ClampColorChannel(17), 17);
}

TEST(Colors, BlendingClampsAndUsesTheTransparencyByte) {
  struct Case {
    uint32_t a, b;
    double t;
    uint32_t expected;
  };
  // Each channel is a + (b - a) * t, rounded and clamped to 0..255. A t of 0 gives the first
  // colour and 1 the second; a t that is not a number gives 0 in the channels.
  const Case cases[] = {
      {0x000000, 0x0000FF, 0.5, 0x000080},    // 127.5 -> 128
      {0x000000, 0x0000FF, 2.0, 0x0000FF},    // 510 clamps to 255
      {0x0000FF, 0x000000, 2.0, 0x000000},    // -255 clamps to 0
      {0x102030, 0x405060, 0.0, 0x102030},
      {0x102030, 0x405060, 1.0, 0x405060},
      {0xFF102030, 0x7F405060, 0.0, 0x102030},  // the high byte never carries over
      {0x000000, 0xFFFFFF, 1e300, 0xFFFFFF},  // no overflow however far t reaches
      {0xFFFFFF, 0x000000, std::numeric_limits<double>::quiet_NaN(), 0x000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(InterpolateColor(static_cast<int32_t>(c.a), static_cast<int32_t>(c.b), c.t)), c.expected)
        << std::hex << c.a << " " << c.b << " " << c.t;

  // The second colour's high byte says how much of the first shows through: 0xFF leaves the first
  // colour, 0 gives the second.
  EXPECT_EQ(U(ApplyColorAlpha(0xFFFFFF, static_cast<int32_t>(0xFF000000u))), 0xFFFFFFu);
  EXPECT_EQ(U(ApplyColorAlpha(0x123456, 0x00ABCDEF)), 0xABCDEFu);
  EXPECT_EQ(U(ApplyColorAlpha(0x000000, static_cast<int32_t>(0x80FFFFFFu))), 0x7F7F7Fu);  // t = 127/255

  EXPECT_EQ(MixChannelLighten(0, 200), 200);
  EXPECT_EQ(MixChannelLighten(255, 255), 255);
  EXPECT_EQ(MixChannelLighten(100, 100), 100);
  EXPECT_EQ(MixChannelLighten(255, 128), 202);  // 383 - round(180.69)
  // Works channel by channel: blue 0x00 with 0x80 gives 0x80, green 0xFF with 0x00 gives 0xFF, and
  // red stays 0x64.
  EXPECT_EQ(U(MixColorsLighten(0x00FF64, 0x800064)), 0x80FF64u);
}

// The largest channel decides: below the threshold the text is white, from it on black. The
// threshold is 180 when green alone is largest and 200 otherwise. The pairs stand on either side
// of it, such as 0xB3 (179) and 0xB4 (180).
TEST(Colors, ContrastTextColourThresholds) {
  struct Case {
    uint32_t background, expected;
  };
  const Case cases[] = {
      {0xC7C7C7, 0xFFFFFF}, {0xC8C8C8, 0x000000},  // grey: 199 < 200
      {0x00B400, 0x000000}, {0x00B300, 0xFFFFFF},  // green alone largest: threshold 180
      {0x0000C7, 0xFFFFFF}, {0x0000C8, 0x000000},  // red largest: 200
      {0xC70000, 0xFFFFFF}, {0xC80000, 0x000000},  // blue largest: 200
      {0x00C7C7, 0xFFFFFF},                        // green ties red: 200
      {0xFF000000, 0xFFFFFF},                      // the transparency byte is not a channel
  };
  for (const Case& c : cases)
    EXPECT_EQ(U(ContrastTextColor(static_cast<int32_t>(c.background))), c.expected) << std::hex << c.background;
}

// With an empty mode the first number is the kind: 1 blends two colours, 2 goes towards white, 3
// towards black, and 4 gives 0. Mode T instead puts a transparency of 0 to 1 into the high byte,
// so 0.5 becomes 0x80. An unknown mode gives 0.
TEST(Colors, ModifyColorModesAndRangeChecks) {
  int32_t c = 99;
  ModifyColor("", c, 2, 0x000000, 0.5, 0);
  EXPECT_EQ(U(c), 0x808080u);
  ModifyColor("", c, 1, 0x0000FF, 0x00FF00, 0.5);
  EXPECT_EQ(U(c), 0x008080u);
  ModifyColor("", c, 3, 0xFFFFFF, 0.5, 0);
  EXPECT_EQ(U(c), 0x808080u);
  ModifyColor("", c, 1.4, 0x0000FF, 0x00FF00, 1);  // the kind is rounded
  EXPECT_EQ(U(c), 0x00FF00u);
  ModifyColor("", c, 4, 0xFFFFFF, 0.5, 0);
  EXPECT_EQ(c, 0);
  ModifyColor("T", c, 0x123456, 0.5, 0, 0);
  EXPECT_EQ(U(c), 0x80123456u);
  ModifyColor("T", c, static_cast<double>(0xFF123456u), 1.0, 0, 0);  // the old high byte goes
  EXPECT_EQ(U(c), 0xFF123456u);
  // A value other than 0, so that the check shows the unknown mode writes its result.
  c = 5;
  ModifyColor("X", c, 1, 2, 3, 4);
  EXPECT_EQ(c, 0);

  // 4294967295 is 0xFFFFFFFF, the largest colour accepted; one more throws, as do a negative
  // colour, NaN and a transparency outside 0 to 1.
  EXPECT_NO_THROW(ModifyColor("", c, 1, 4294967295.0, 0, 0.5));
  EXPECT_THROW(ModifyColor("", c, 1, 4294967296.0, 0, 0.5), RangeError);
  EXPECT_THROW(ModifyColor("", c, 1, 0, -1, 0.5), RangeError);
  EXPECT_THROW(ModifyColor("", c, 2, std::nan(""), 0.5, 0), RangeError);
  EXPECT_THROW(ModifyColor("T", c, 0, 1.01, 0, 0), RangeError);
  EXPECT_THROW(ModifyColor("T", c, 0, -0.01, 0, 0), RangeError);
}

TEST(ColorSets, NamesColoursAndRemoval) {
  ColorSetType set;
  EXPECT_EQ(FindColorSetName(set, "x"), 0);
  AddColorSetEntry(set, {"x", 1});  // a set never set up takes nothing
  EXPECT_EQ(set.count, 0);

  InitColorSet(set);
  EXPECT_EQ(set.capacity, 100);
  AddColorSetEntry(set, {"red", 0x0000FF});
  AddColorSetEntry(set, {"green", 0x00FF00});
  AddColorSetEntry(set, {"Red", 0xFF0000});  // names compare case-sensitively
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(FindColorSetName(set, "red"), 1);
  EXPECT_EQ(FindColorSetName(set, "Red"), 3);
  EXPECT_EQ(FindColorSetColor(set, 0x00FF00), 2);
  EXPECT_EQ(FindColorSetColor(set, 0x123456), 0);

  // The same colour under another name replaces the old entry, and the new one is last.
  AddColorSetEntry(set, {"lime", 0x00FF00});
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(ColorSetEntryAt(set, 3)->name, "lime");
  EXPECT_EQ(FindColorSetName(set, "green"), 0);
  // The same name with another colour too.
  AddColorSetEntry(set, {"red", 0x000080});
  EXPECT_EQ(ColorSetEntryAt(set, 1)->name, "Red");
  EXPECT_EQ(ColorSetEntryAt(set, 3)->color, 0x000080);

  // Names are cut to 80 characters when stored and when looked up.
  AddColorSetEntry(set, {std::string(90, 'n'), 7});
  EXPECT_EQ(ColorSetEntryAt(set, 4)->name.size(), 80u);
  EXPECT_EQ(FindColorSetName(set, std::string(85, 'n')), 4);

  // Positions 0 and 5 lie outside the four entries and are ignored.
  RemoveColorSetEntry(set, 0);
  RemoveColorSetEntry(set, 5);
  EXPECT_EQ(set.count, 4);
  // The set now holds Red, lime, red and the long name; taking out lime moves red from position 3
  // to 2.
  RemoveColorSetEntry(set, 2);
  EXPECT_EQ(set.count, 3);
  EXPECT_EQ(ColorSetEntryAt(set, 2)->name, "red");
  EXPECT_EQ(ColorSetEntryAt(set, 4), nullptr);

  DoneColorSet(set);
  EXPECT_EQ(set.count, 0);
  EXPECT_EQ(set.capacity, 0);
}

// Matches are removed before the limit of 100 counts, so a full set still accepts an entry that
// replaces another: 100 - 2 + 1 = 99 in the last step.
TEST(ColorSets, AFullSetKeepsItsEntriesButStillRemovesMatches) {
  ColorSetType set;
  InitColorSet(set);
  for (int i = 1; i <= 100; ++i) AddColorSetEntry(set, {"e" + std::to_string(i), i});
  EXPECT_EQ(set.count, 100);
  AddColorSetEntry(set, {"new", 1000});
  EXPECT_EQ(set.count, 100);
  EXPECT_EQ(FindColorSetName(set, "new"), 0);
  // Matching name and colour are two entries: both go, the new one takes one place.
  AddColorSetEntry(set, {"e1", 2});
  EXPECT_EQ(set.count, 99);
  EXPECT_EQ(ColorSetEntryAt(set, 99)->name, "e1");
  EXPECT_EQ(ColorSetEntryAt(set, 99)->color, 2);
}

TEST(ColorSets, UnnamedColoursGetTheFirstFreeNumber) {
  AddNamedColor(1, "");  // no global set: nothing happens
  CreateColorSet();
  AddNamedColor(0x111111, "");
  AddNamedColor(0x222222, "");
  EXPECT_EQ(ColorSetEntryAt(*GlobalColorSet, 1)->name, "c 1");
  EXPECT_EQ(ColorSetEntryAt(*GlobalColorSet, 2)->name, "c 2");

  CreateColorSet();  // a fresh set whose only entry is "c 2"
  AddNamedColor(0x222222, "c 2");
  // Number 1 is free here, yet the colour becomes c 3: the search does not go back to fill a gap
  // at the start.
  AddNamedColor(0x333333, "");
  EXPECT_EQ(ColorSetEntryAt(*GlobalColorSet, 2)->name, "c 3");

  AddNamedColor(0x444444, std::string(100, 'z'));
  EXPECT_EQ(ColorSetEntryAt(*GlobalColorSet, 3)->name, std::string(80, 'z'));
  FreeColorSet();
  EXPECT_EQ(GlobalColorSet, nullptr);
}

}  // namespace
