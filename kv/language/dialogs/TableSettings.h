#pragma once
// The settings record of a dialog's table grid: colours, font size, which bars and lines
// it has, the view state it gives the base, and the keyword options of dialog
// descriptions that fill it ("HASHBAR:1, FONTSIZE:12").
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// A colour is red + 256 * green + 65536 * blue.
constexpr int32_t RgbValue(int32_t r, int32_t g, int32_t b) { return r + 256 * g + 65536 * b; }

struct TableSettings {
  int32_t textBack = RgbValue(0, 0, 0);
  int32_t columnBar = RgbValue(48, 48, 112);
  int32_t rowBar = RgbValue(48, 112, 48);
  int32_t statusBack = RgbValue(128, 128, 128);
  int32_t textColor = RgbValue(255, 255, 255);
  int32_t gridColor = RgbValue(255, 255, 255);
  int32_t keyTextColor = RgbValue(255, 255, 0);
  int32_t activeRow = RgbValue(48, 96, 48);
  int32_t lockedColor = RgbValue(48, 48, 48);
  int32_t outsideColor = RgbValue(128, 128, 128);
  int32_t fontSize = 10;
  uint8_t vLines = 1;
  uint8_t hLines = 0;
  uint8_t frames3d = 1;
  uint8_t rowNumbers = 0;
  uint8_t header = 0;
  uint8_t vScroll = 0;
  uint8_t hScroll = 0;
  uint8_t statusLine = 1;
  // FR, FC, CR, CC, RB, RE, CB, CE, LR, LC: the status the grid gives its base.
  int32_t status[10] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  uint8_t readOnly = 1;
  uint8_t editRows = 1;
  std::string search;  // at most 255
};

void InitTableSettings(TableSettings& settings);
// Keyword options, upper-cased: "KEY:VALUE" items separated by commas, optionally in
// parentheses. An unknown key is skipped; a value that is no integer stops the reading
// with error message 62 and the value, keeping what was read before it.
void ParseTableSettings(TableSettings& settings, std::string_view text);
// One value: kind 1 integer, 2 byte flag (1 when not 0), 3 text. Nothing when `ok` is
// already false; a bad integer gives 0, error message 62 with the text and ok false.
void ParseTableSettingValue(std::string_view text, int32_t* number, uint8_t* flag, std::string* textOut,
                            int32_t kind, bool& ok);

}  // namespace kv
