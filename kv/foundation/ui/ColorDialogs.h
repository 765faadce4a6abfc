#pragma once
// How the whole program asks for a colour: the picker (with or without its transparency
// bar), the colour clipboard it shares with the named colour set, and the swatch painters
// of the attribute dialogs.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/foundation/Colors.h"

namespace kv {

class TPaintBox;

// False on Cancel, `color` then unchanged. A negative start colour throws RangeError.
bool PickColor(std::string_view caption, int32_t start, int32_t& color);
// The high byte of `color` is its transparency.
bool PickColorWithAlpha(std::string_view caption, int32_t& color);
// The programs' colour chooser: `text` is "start colour & caption"; on OK `color` takes
// the choice and `text` becomes "c".
void PickColorForText(bool& accepted, std::string& text, int32_t& color);
// Fits the run-time chooser hook.
void ChooseColorForPrograms(bool& accepted, std::string& text, int32_t& color, int32_t& unused);

// The entry chosen from the global set, or `entry` when nothing was chosen.
ColorSetEntry ShowColorClipDialog(const ColorSetEntry& entry);

// The one-colour clipboard of the picker; every copied colour also enters the global set.
void SetClipboardColor(int32_t color);
int32_t GetClipboardColor();

constexpr int32_t kNoFillColor = static_cast<int32_t>(0x80000000u);
void PaintColorBox(int32_t color, TPaintBox* box, int32_t dx, int32_t dy);
void PaintColorRect(int32_t color, int32_t penColor, int32_t penWidth, TPaintBox* box, int32_t left, int32_t top,
                    int32_t width, int32_t height);

}  // namespace kv
