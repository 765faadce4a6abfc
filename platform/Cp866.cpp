/*
 * Maps single bytes between the two code pages through a pair of 256-entry tables, one for each
 * direction, filled together on the first lookup and only read after that.
 */
#include "platform/Cp866.h"

#include <array>

namespace platform {

namespace {

struct Tables {
  std::array<unsigned char, 256> toWin{};
  std::array<unsigned char, 256> toDos{};
  Tables() {
    // Identity first, so bytes without a pair keep their value. The tables are therefore not
    // inverses for every byte: DOS 0xC0 stays 0xC0, which goes back as 0x80.
    for (int i = 0; i < 256; ++i) toWin[i] = toDos[i] = static_cast<unsigned char>(i);
    auto pair = [this](int dos, int win) {
      toWin[dos] = static_cast<unsigned char>(win);
      toDos[win] = static_cast<unsigned char>(dos);
    };
    for (int i = 0; i < 48; ++i) pair(0x80 + i, 0xC0 + i);  // А..Я, а..п
    for (int i = 0; i < 16; ++i) pair(0xE0 + i, 0xF0 + i);  // р..я
    static constexpr int kSigns[][2] = {{0xF0, 0xA8}, {0xF1, 0xB8}, {0xF2, 0xAA}, {0xF3, 0xBA}, {0xF4, 0xAF},
                                        {0xF5, 0xBF}, {0xF6, 0xA1}, {0xF7, 0xA2}, {0xF8, 0xB0}, {0xFA, 0xB7},
                                        {0xFC, 0xB9}, {0xFD, 0xA4}, {0xFF, 0xA0}};
    for (const auto& s : kSigns) pair(s[0], s[1]);
  }
};

const Tables& Maps() {
  static const Tables t;
  return t;
}

}  // namespace

unsigned char Cp866ToCp1251(unsigned char c) { return Maps().toWin[c]; }
unsigned char Cp1251ToCp866(unsigned char c) { return Maps().toDos[c]; }

}  // namespace platform
