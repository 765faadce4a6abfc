#pragma once
// Colour arithmetic shared by the whole program, the interface colour scheme and the
// named colour sets. A colour is an int32 in the TColor layout: red in bits 0-7, green
// 8-15, blue 16-23; in drawing code the high byte is the transparency (0 opaque, 255
// fully transparent), and -1 means no colour.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

int32_t PercentRGB(double redPercent, double greenPercent, double bluePercent);
int32_t ComposeColor(uint8_t high, uint8_t red, uint8_t green, uint8_t blue);
void SplitColor(int32_t color, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& high);
uint8_t MinColorChannel(uint8_t a, uint8_t b, uint8_t c);
uint8_t MaxColorChannel(uint8_t a, uint8_t b, uint8_t c);
uint8_t ClampColorChannel(int64_t n);

// Per channel (b - a) * t + a, rounded halves to even and clamped; t outside 0..1
// extrapolates. The high byte of the result is 0.
int32_t InterpolateColor(int32_t a, int32_t b, double t);
// The colour drawn over the background by its own transparency byte.
int32_t ApplyColorAlpha(int32_t background, int32_t color);
uint8_t MixChannelLighten(uint8_t x, uint8_t y);
int32_t MixColorsLighten(int32_t a, int32_t b);
// White on dark backgrounds, black on light ones.
int32_t ContrastTextColor(int32_t background);

// The programs' colour function. Empty mode: p1 picks 1 blend p2 to p3 by p4, 2 towards
// white by p3, 3 towards black by p3. Mode "T": colour p1 with transparency p2 (0..1).
// Anything else gives 0. A colour argument outside 0..4294967295 or a transparency
// outside 0..255 throws RangeError.
void ModifyColor(std::string_view mode, int32_t& color, double p1, double p2, double p3, double p4);

// The interface colours 1..18 (index 0 unused), set at system start. 1 black, 2 white,
// 4 light yellow and 7 are read by the text editor, the table grid and the chart views.
constexpr int kInterfaceColorCount = 18;
extern std::array<int32_t, kInterfaceColorCount + 1> InterfaceColors;
void InitColorScheme();

constexpr int32_t kColorSetCapacity = 100;
constexpr size_t kColorNameMax = 80;

struct ColorSetEntry {
  std::string name;  // at most 80 characters
  int32_t color = 0;
};

// A named list of colours in insertion order; entries are numbered from 1.
struct ColorSetType {
  std::vector<ColorSetEntry> entries;  // capacity slots; 0 .. count-1 in use
  int32_t count = 0;
  int32_t capacity = 0;
};

void InitColorSet(ColorSetType& set);
void DoneColorSet(ColorSetType& set);
// Entry n (1..count); nullptr outside.
const ColorSetEntry* ColorSetEntryAt(const ColorSetType& set, int32_t n);
// The last entry of that name (cut to 80, exact bytes) / of exactly that colour; 0 none.
int32_t FindColorSetName(const ColorSetType& set, std::string_view name);
int32_t FindColorSetColor(const ColorSetType& set, int32_t color);
void RemoveColorSetEntry(ColorSetType& set, int32_t n);
// Removes the entry of the same name, then the one of the same colour, then appends the
// entry when there is room (a full set keeps what is left).
void AddColorSetEntry(ColorSetType& set, const ColorSetEntry& entry);

// The global set, alive between system start and stop.
extern std::unique_ptr<ColorSetType> GlobalColorSet;
void CreateColorSet();
void FreeColorSet();
// Adds to the global set (nothing when it does not exist); an empty name becomes
// "c " and the first free number from count + 1 on.
void AddNamedColor(int32_t color, std::string_view name);

}  // namespace kv
