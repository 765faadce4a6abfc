/*
 * Gathers the keyword lists an editing mode colours by, and turns a colour and font set into
 * eleven stacked texts and back. BuildEditorMode fills a fresh mode from the word tables and the
 * function table, passing words through KeywordOf so that both lists hold one form.
 * SaveAttrComplect and LoadAttrComplect each spell out the same item order, so a change in one
 * needs the same change in the other.
 */
#include "qdw/foundation/language/EditorModes.h"

#include <cstring>

#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"

namespace qdw {

EditorBaseColours EditorColourDefaults;

namespace {

std::string KeywordOf(std::string_view word) {
  return UpcaseCyrText(TrimBlanks(LowcaseCyrText(word))).substr(0, kTableWordLength);
}

void AddTableWords(std::vector<std::string>& list, int table) {
  const int n = TableWordCount(table);
  for (int i = 1; i <= n; ++i) {
    std::string w;
    GetTableWord(table, i, w);
    list.push_back(KeywordOf(w));
  }
}

void AddFunctionNames(std::vector<std::string>& list) {
  // Without a function table the mode simply gets no function names.
  if (!FunctionTable) return;
  for (int i = 1; i <= FunctionTable->count; ++i) list.push_back(KeywordOf(FunctionTable->entries[i - 1].name));
}

std::string PopText(HardStack& s) {
  std::string item(static_cast<size_t>(s.itemSize > 0 ? s.itemSize : 1), '\0');
  HardStackPop(s, item.data());
  // The popped item starts with its length byte. The length is held to the bytes that follow it,
  // so a length of 200 in an 81-byte item gives 80 characters.
  const size_t n = static_cast<unsigned char>(item[0]);
  return item.substr(1, n < item.size() ? n : item.size() - 1);
}

void ReadColour(const std::string& text, uint32_t& colour) {
  int32_t v = 0;
  if (ReadIntegerText(text, v)) colour = static_cast<uint32_t>(v);
}

void ReadStyle(const std::string& text, uint8_t& style) {
  if (text == "BOLD") style = 1;
  else if (text == "ITALIC") style = 2;
}

std::string StyleText(uint8_t style) { return style == 1 ? "BOLD" : style == 2 ? "ITALIC" : ""; }

// Written as a signed number because ReadColour reads a signed one: 0xFFFFFFFF goes out as "-1"
// and comes back as 0xFFFFFFFF.
std::string ColourText(uint32_t colour) { return std::to_string(static_cast<int32_t>(colour)); }

}  // namespace

void BuildEditorMode(TEditorMode& mode, int modeNumber) {
  // Starting from an empty mode keeps a second build from appending to the old lists. A mode
  // number other than 1 or 2 ends with both lists empty.
  mode = TEditorMode{};
  mode.caption = "qd commands";
  if (modeNumber == 1) {
    AddTableWords(mode.list1, 1);
    AddTableWords(mode.list2, 2);
    AddFunctionNames(mode.list2);
    AddTableWords(mode.list2, 4);
  } else if (modeNumber == 2) {
    mode.caption = "qd menu commands";
    // "MENU" and its Bulgarian form, in cp1251.
    for (const char* w : {"MENU", "\xCC\xC5\xCD\xDE", "ALT", "SHIFT", "CTRL"}) mode.list1.push_back(KeywordOf(w));
    AddTableWords(mode.list1, 3);
    AddTableWords(mode.list2, 1);
    AddTableWords(mode.list2, 2);
    AddFunctionNames(mode.list2);
  }
  mode.size1 = static_cast<int32_t>(mode.list1.size());
  mode.size2 = static_cast<int32_t>(mode.list2.size());
}

void TAttrComplectInit(TAttrComplect& set) {
  set.c1 = EditorColourDefaults.background;
  set.c2 = EditorColourDefaults.text;
  set.c3 = EditorColourDefaults.frozenText;
  set.c4 = EditorColourDefaults.text;
  set.c5 = EditorColourDefaults.blockBackground;
  set.c6 = 0xC0C0C0;
  set.c7 = 0xA0FFFF;
  set.c8 = 0xA0FFA0;
  set.fontSize = 10;
  set.style1 = 1;
  set.style2 = 1;
}

void LoadAttrComplect(TAttrComplect& set, HardStack& stack) {
  // Pointers in the order of items 2 to 9, not in field order: item 2 is c6, item 5 is c1, item 9
  // is c5.
  uint32_t* colours[] = {&set.c6, &set.c8, &set.c7, &set.c1, &set.c2, &set.c3, &set.c4, &set.c5};
  for (int item = 1; item <= 11 && !HardStackIsEmpty(stack); ++item) {
    const std::string t = PopText(stack);
    if (item == 1) {
      int32_t v = 0;
      if (ReadIntegerText(t, v)) set.fontSize = v;
    } else if (item <= 9) {
      ReadColour(t, *colours[item - 2]);
    } else {
      ReadStyle(t, item == 10 ? set.style1 : set.style2);
    }
  }
}

void SaveAttrComplect(const TAttrComplect& set, HardStack& stack) {
  const std::string texts[11] = {std::to_string(set.fontSize), ColourText(set.c6), ColourText(set.c8),
                                 ColourText(set.c7),           ColourText(set.c1), ColourText(set.c2),
                                 ColourText(set.c3),           ColourText(set.c4), ColourText(set.c5),
                                 StyleText(set.style1),        StyleText(set.style2)};
  // Pushed from the last item to the first, so that the font size ends on top, where loading
  // expects it.
  for (int item = 11; item >= 1 && !HardStackIsFull(stack); --item) HardStackPushText(stack, texts[item - 1]);
}

}  // namespace qdw
