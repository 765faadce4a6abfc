#pragma once
// What the text editor needs from the command machine: the keyword lists it colours
// program and menu files with, and its colour and font sets with their text form.
#include <cstdint>
#include <string>
#include <vector>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

// Keyword lists of an editing mode: 1 program files, 2 menu files. Words are trimmed,
// upper-cased and at most 12 characters.
struct TEditorMode {
  std::string caption;
  int32_t size1 = 0;
  int32_t size2 = 0;
  std::vector<std::string> list1;
  std::vector<std::string> list2;
};

// Needs the word tables loaded and the function table started.
void BuildEditorMode(TEditorMode& mode, int modeNumber);

// Colours are Windows colour values (red in the low byte): c1 background, c2 text,
// c3 list 1, c4 list 2, c5 block, c6 remarks, c7 strings, c8 numbers. Styles: 1 bold,
// 2 italic, 0 normal.
struct TAttrComplect {
  uint32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, c6 = 0, c7 = 0, c8 = 0;
  int32_t fontSize = 10;
  uint8_t style1 = 1;
  uint8_t style2 = 1;
};

// The grid colours a new set starts from; the table window keeps them current.
struct EditorBaseColours {
  uint32_t background = 0x000000;
  uint32_t text = 0xFFFFFF;
  uint32_t frozenText = 0xBFFFFF;
  uint32_t blockBackground = 0xB24C4C;
};
extern EditorBaseColours EditorColourDefaults;

void TAttrComplectInit(TAttrComplect& set);
// Eleven texts: font size, c6, c8, c7, c1, c2, c3, c4, c5, style 1, style 2, the first
// on top. Loading pops up to eleven; a text that is no number, or a style other than
// "BOLD" or "ITALIC", leaves its field unchanged.
void LoadAttrComplect(TAttrComplect& set, HardStack& stack);
void SaveAttrComplect(const TAttrComplect& set, HardStack& stack);

}  // namespace qdw
