#pragma once
// Menus as trees, read from menu files (.mnu) or built in. A menu file is a text of item
// lines: a keyword, a caption, a parenthesised list of position numbers, a command line
// and an optional shortcut ("MENU &Open (1,2) OPEN T;114"). Readers collect the command
// lines in a command list; an item's tag is its line's index there. The windows turn the
// trees into Qt menus, so everything here works without a display.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/core/HardStack.h"

namespace qdw {

constexpr int32_t kMenuCommandCount = 600;
constexpr int32_t kMaxUserButtons = 40;

struct MenuNode {
  std::string caption;  // "-" is a separator
  std::string name;     // prefix + tag, or prefix + the item counter
  int32_t tag = 0;
  int32_t key = 0;         // virtual-key code, 0 none
  int32_t shiftState = 0;  // 1 Shift, 2 Alt, 4 Ctrl
  std::vector<std::unique_ptr<MenuNode>> children;

  MenuNode* Add(std::unique_ptr<MenuNode> child);
};

// One prepared item line.
struct MenuLine {
  std::string label;  // the leading digits in double quotes, else the line number
  bool labelled = false;
  std::string text;  // what remains after the label and the first word
  std::string caption;
  std::vector<double> numbers;  // trailing zeros removed
  int32_t level = 0;
  bool annotation = false;  // caption beginning with "@"
  std::string commandPart;  // raw text after the group
  int32_t tag = 0;
  int32_t key = 0;
  int32_t shiftState = 0;
};

extern int32_t MainMenuMode;  // 0 none, 1 built in, 2 from the table menu file, 3 bar drop-down open
extern HardStack* MainMenuCommands;
extern HardStack* UtilMenuCommands;
extern HardStack* PopupMenuCommands;
extern int32_t MenuItemCounter;

// Line preparation: false for a comment, an empty or a "-" line. dropFirstWord: always
// (main and util readers) or only after "МЕНЮ" (popup reader).
bool PrepareMenuLine(std::string_view raw, int lineNumber, bool alwaysDropFirstWord, MenuLine& line);
// Caption, numbers, command and shortcut; the command goes onto the list (made on first
// use). Errors: run error 59 moved onto the error stack, error 58 for a modifier word.
void ParseMenuItem(MenuLine& line, HardStack*& commands);

// The readers. A missing file reports message 1 with the name.
// Main menu: the bar's headings; on any error the bar is empty and the error names the
// file and the offending line's label.
void ReadMainMenuFile(std::string_view fileName, std::vector<std::unique_ptr<MenuNode>>& bar, HardStack*& commands);

// One button of the user-control bar and its drop-down items.
struct UMenuItem {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string caption;
  std::string command;
  std::string hint;
  int32_t state = 0;  // 0 normal, 1 pressed, 2 raised
  std::unique_ptr<MenuNode> popup;
};
struct UMenuSet {
  std::vector<std::unique_ptr<UMenuItem>> items;  // at most 40
  int32_t pressed = 0;
};
// The text measure of the bar's canvas; tests pass a fixed-width one.
using TextMeasure = void (*)(const std::string& text, int32_t& width, int32_t& height);
void AddUserButton(UMenuSet& set, std::string_view caption, std::string_view command, TextMeasure measure,
                   std::string_view hint);
// Places every button again, left to right, by its caption's measure: a bar read without
// a measure is placed once it is drawn or used.
void PlaceUserButtons(UMenuSet& set, const std::function<void(const std::string&, int32_t&, int32_t&)>& measure);
void ReadUtilMenuFile(std::string_view fileName, UMenuSet& set, HardStack*& commands, TextMeasure measure);

// Appends the file's items to a popup tree (the root's children).
void ReadPopupMenuSection(std::string_view fileName, MenuNode& root, HardStack*& commands, char prefix);

// The command with that 1-based index; error 64 with the index outside 1..count.
std::string GetMenuCommandText(int32_t index, const HardStack* commands);
void FreeMenuCommands(HardStack*& commands);

// The built-in menu bar, captions from the interface captions.
std::vector<std::unique_ptr<MenuNode>> BuildBuiltinMenu();

// A shortcut as Qt's portable text ("Ctrl+Shift+A", "F3"); empty when none.
std::string ShortcutText(int32_t key, int32_t shiftState);

}  // namespace qdw
