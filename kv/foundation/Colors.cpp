/*
 * Does the colour arithmetic on packed 32-bit colours and keeps the interface palette and the
 * named colour sets. Colours are taken apart into channel bytes, worked on as reals or wide
 * integers, brought back to 0..255 and packed again by ComposeColor. A set is a block of slots
 * allocated once, with count marking how many are in use. InitColorSet must come before the first
 * addition, and AddNamedColor works on the one global set between CreateColorSet and FreeColorSet.
 */
#include "kv/foundation/Colors.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

std::array<int32_t, kInterfaceColorCount + 1> InterfaceColors{};
std::unique_ptr<ColorSetType> GlobalColorSet;

namespace {

// A real channel value, clamped before it becomes an integer so that no t, however
// large, can overflow the conversion; NaN counts as 0.
uint8_t ChannelOfReal(double x) {
  // Written as a negated comparison so that NaN, for which every comparison is false, leaves here
  // too.
  if (!(x > 0.0)) return 0;
  if (x >= 255.0) return 255;
  return static_cast<uint8_t>(RoundHalfEven(x));
}

uint8_t Red(int32_t c) { return static_cast<uint8_t>(static_cast<uint32_t>(c) & 0xFF); }
uint8_t Green(int32_t c) { return static_cast<uint8_t>((static_cast<uint32_t>(c) >> 8) & 0xFF); }
uint8_t Blue(int32_t c) { return static_cast<uint8_t>((static_cast<uint32_t>(c) >> 16) & 0xFF); }
uint8_t High(int32_t c) { return static_cast<uint8_t>(static_cast<uint32_t>(c) >> 24); }

// A colour argument of the programs' colour function: a whole number of 32 bits.
int32_t ColorArgument(double x) {
  const double r = RoundHalfEven(x);
  // NaN fails both comparisons and so throws like a value out of range.
  if (!(r >= 0.0 && r <= 4294967295.0)) throw RangeError(kRangeErrorText);
  // The step through uint32 keeps the bit pattern of values from 2^31 on: 4294967295 becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

}  // namespace

// Halves go to the even neighbour, so 50 percent is 127.5 and gives 128, while 75 percent is
// 191.25 and gives 191.
int32_t PercentRGB(double redPercent, double greenPercent, double bluePercent) {
  return ComposeColor(0, ChannelOfReal(redPercent / 100.0 * 255.0), ChannelOfReal(greenPercent / 100.0 * 255.0),
                      ChannelOfReal(bluePercent / 100.0 * 255.0));
}

int32_t ComposeColor(uint8_t high, uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 24) | (static_cast<uint32_t>(blue) << 16) |
                              (static_cast<uint32_t>(green) << 8) | red);
}

void SplitColor(int32_t color, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& high) {
  red = Red(color);
  green = Green(color);
  blue = Blue(color);
  high = High(color);
}

uint8_t MinColorChannel(uint8_t a, uint8_t b, uint8_t c) { return std::min({a, b, c}); }
uint8_t MaxColorChannel(uint8_t a, uint8_t b, uint8_t c) { return std::max({a, b, c}); }

uint8_t ClampColorChannel(int64_t n) { return static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 255)); }

// The difference is taken in double because y may be below x. From 0 to 255 with t 0.5 a channel
// comes to 127.5 and gives 128.
int32_t InterpolateColor(int32_t a, int32_t b, double t) {
  auto mix = [t](uint8_t x, uint8_t y) { return ChannelOfReal((static_cast<double>(y) - x) * t + x); };
  return ComposeColor(0, mix(Red(a), Red(b)), mix(Green(a), Green(b)), mix(Blue(a), Blue(b)));
}

// The transparency byte turns into the share of the colour: 0 gives t = 1 and the colour itself,
// 255 gives t = 0 and the background. So -1, whose high byte is 255, leaves the background's three
// channels as they are.
int32_t ApplyColorAlpha(int32_t background, int32_t color) {
  return InterpolateColor(background, color, 1.0 - High(color) / 255.0);
}

// Sum less geometric mean: 100 and 200 give 300 - 141 = 159, and two equal channels stay as they
// are. The result does not pass the brighter of the two.
uint8_t MixChannelLighten(uint8_t x, uint8_t y) {
  const int64_t product = static_cast<int64_t>(x) * y;
  if (product == 0) return ClampColorChannel(static_cast<int64_t>(x) + y);
  const auto root = static_cast<int64_t>(RoundHalfEven(std::sqrt(static_cast<double>(product))));
  return ClampColorChannel(static_cast<int64_t>(x) + y - root);
}

int32_t MixColorsLighten(int32_t a, int32_t b) {
  return ComposeColor(0, MixChannelLighten(Red(a), Red(b)), MixChannelLighten(Green(a), Green(b)),
                      MixChannelLighten(Blue(a), Blue(b)));
}

// Only the brightest channel decides. Red 190 alone is below 200 and gets white text; green 190
// alone is past 180 and gets black. A tie with red or blue, as in any grey, uses 200.
int32_t ContrastTextColor(int32_t background) {
  const uint8_t r = Red(background), g = Green(background), b = Blue(background);
  const uint8_t top = MaxColorChannel(r, g, b);
  // The eye takes a bright green for lighter than an equally bright red or blue.
  const int threshold = (r == top || b == top) ? 200 : 180;
  return top < threshold ? 0xFFFFFF : 0;
}

void ModifyColor(std::string_view mode, int32_t& color, double p1, double p2, double p3, double p4) {
  // Cleared first, so the caller finds 0 after an unknown mode or kind and also when an argument
  // throws below.
  color = 0;
  if (mode.empty()) {
    const double kind = RoundHalfEven(p1);
    if (kind == 1.0)
      color = InterpolateColor(ColorArgument(p2), ColorArgument(p3), p4);
    else if (kind == 2.0)
      color = InterpolateColor(ColorArgument(p2), 0xFFFFFF, p3);
    else if (kind == 3.0)
      color = InterpolateColor(ColorArgument(p2), 0, p3);
    return;
  }
  // The transparency goes into the high byte: p2 = 0.5 gives 127.5, rounded to 128. From 128 on
  // the packed int32 is negative, so callers must not take a negative colour for -1 without
  // comparing exactly.
  if (mode == "T") {
    const double alpha = RoundHalfEven(p2 * 255.0);
    if (!(alpha >= 0.0 && alpha <= 255.0)) throw RangeError(kRangeErrorText);
    // The mask drops whatever p1 carries above bit 23, which would otherwise mix with the new
    // transparency byte.
    const uint64_t rgb = static_cast<uint64_t>(RoundToInt64(p1)) & 0xFFFFFFu;
    color = static_cast<int32_t>(static_cast<uint32_t>(rgb) | (static_cast<uint32_t>(alpha) << 24));
  }
}

void InitColorScheme() {
  static constexpr double kPercents[kInterfaceColorCount][3] = {
      {0, 0, 0},     {100, 100, 100}, {100, 100, 100}, {100, 100, 75}, {50, 50, 50},   {40, 40, 40},
      {30, 30, 70},  {0, 30, 0},      {0, 45, 70},     {75, 50, 50},   {100, 100, 100}, {90, 90, 100},
      {0, 0, 0},     {100, 90, 20},   {0, 25, 25},     {100, 100, 100}, {70, 100, 100}, {75, 40, 35}};
  InterfaceColors[0] = 0;
  // Row n - 1 of the table is colour n; row 3, {100, 100, 75}, becomes colour 4 with channels 255,
  // 255 and 191.
  for (int n = 1; n <= kInterfaceColorCount; ++n) {
    const auto& p = kPercents[n - 1];
    InterfaceColors[static_cast<size_t>(n)] = PercentRGB(p[0], p[1], p[2]);
  }
}

void InitColorSet(ColorSetType& set) {
  set.entries.assign(kColorSetCapacity, ColorSetEntry{});
  set.capacity = kColorSetCapacity;
  set.count = 0;
}

// With capacity 0 a later AddColorSetEntry finds no room and returns, until InitColorSet runs
// again.
void DoneColorSet(ColorSetType& set) {
  set.entries.clear();
  set.entries.shrink_to_fit();
  set.count = 0;
  set.capacity = 0;
}

// The pointer leads into the set's own slots: after a removal it may show a different entry, and
// after DoneColorSet it is invalid.
const ColorSetEntry* ColorSetEntryAt(const ColorSetType& set, int32_t n) {
  if (n < 1 || n > set.count) return nullptr;
  return &set.entries[static_cast<size_t>(n - 1)];
}

int32_t FindColorSetName(const ColorSetType& set, std::string_view name) {
  // Stored names are cut to the same length, so a longer name must be cut before comparing or it
  // would never match its own entry.
  const std::string_view key = name.substr(0, std::min(name.size(), kColorNameMax));
  for (int32_t n = set.count; n >= 1; --n)
    if (set.entries[static_cast<size_t>(n - 1)].name == key) return n;
  return 0;
}

int32_t FindColorSetColor(const ColorSetType& set, int32_t color) {
  for (int32_t n = set.count; n >= 1; --n)
    if (set.entries[static_cast<size_t>(n - 1)].color == color) return n;
  return 0;
}

void RemoveColorSetEntry(ColorSetType& set, int32_t n) {
  // Takes the 0 of a failed search as nothing to remove, which lets AddColorSetEntry pass the
  // finders' results straight in.
  if (n < 1 || n > set.count) return;
  // Closes the gap and keeps the order: removing 2 of 5 moves entries 3..5 to 2..4, and the freed
  // fifth slot is then emptied.
  for (int32_t i = n; i < set.count; ++i)
    set.entries[static_cast<size_t>(i - 1)] = std::move(set.entries[static_cast<size_t>(i)]);
  set.entries[static_cast<size_t>(set.count - 1)] = ColorSetEntry{};
  --set.count;
}

void AddColorSetEntry(ColorSetType& set, const ColorSetEntry& entry) {
  // Copied before the removals, since they shift the slots and entry may itself refer to one of
  // them.
  ColorSetEntry e{CutText(entry.name, kColorNameMax), entry.color};
  RemoveColorSetEntry(set, FindColorSetName(set, e.name));
  // Searched only after the first removal, because that renumbers the later entries. One addition
  // can thus drop two entries, and names and colours both stay unique.
  RemoveColorSetEntry(set, FindColorSetColor(set, e.color));
  if (set.count >= set.capacity || static_cast<size_t>(set.count) >= set.entries.size()) return;
  set.entries[static_cast<size_t>(set.count)] = std::move(e);
  ++set.count;
}

void CreateColorSet() {
  GlobalColorSet = std::make_unique<ColorSetType>();
  InitColorSet(*GlobalColorSet);
}

void FreeColorSet() {
  if (GlobalColorSet) DoneColorSet(*GlobalColorSet);
  GlobalColorSet.reset();
}

void AddNamedColor(int32_t color, std::string_view name) {
  if (!GlobalColorSet) return;
  ColorSetType& set = *GlobalColorSet;
  std::string key = CutText(name, kColorNameMax);
  if (key.empty()) {
    // With 3 entries the first try is "c 4"; if that name is in use, "c 5" follows. A free number
    // always turns up, as the set is finite.
    int64_t number = static_cast<int64_t>(set.count) + 1;
    key = "c " + std::to_string(number);
    while (FindColorSetName(set, key) != 0) key = "c " + std::to_string(++number);
  }
  AddColorSetEntry(set, ColorSetEntry{key, color});
}

}  // namespace kv
