#pragma once
// Menu files (.MNU): the items of a main menu or a popup menu, with their captions,
// nesting levels, command texts and shortcut keys. The reader builds a window-free tree
// of items and keeps the command texts in a HardStack; an item's tag is the number of
// its command there (0 none). The window layer turns the tree into real menus and hands
// a clicked item's tag to CallMenuItemCommand.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

struct HardStack;

constexpr int32_t kMenuCommandCapacity = 100;
constexpr int32_t kMenuLevels = 11;

// Modifier bits of a shortcut.
constexpr uint8_t kMenuCtrl = 1;
constexpr uint8_t kMenuAlt = 2;
constexpr uint8_t kMenuShift = 4;

struct MenuItemDef {
  std::string caption;  // "-" for a separator
  std::string hint;     // the command text
  int32_t tag = 0;
  int32_t keyCode = 0;  // a Windows virtual-key number, 0 none
  uint8_t modifiers = 0;
  std::string name;
  std::vector<std::unique_ptr<MenuItemDef>> items;  // a head's items

  bool separator() const { return caption == "-"; }
};

// A menu bar or a popup's root.
struct MenuTree {
  std::vector<std::unique_ptr<MenuItemDef>> items;
};

using MenuCommandStore = std::unique_ptr<HardStack>;

// Builds the main menu from the file (the tree is emptied first). A missing file is
// error 40; a fault leaves an empty tree and the file and line on the error stack.
void ReadMenuFile(MenuTree& menu, MenuCommandStore& store, std::string_view fileName);
// Adds the file's items to the popup's root; item names use `nameLetter`.
void ReadPopupMenuFile(std::string_view fileName, MenuTree& popup, MenuCommandStore& store, char nameLetter);
void ClearMainMenu(MenuTree& menu);
// The command of tag `tag` goes to `routine`; nothing without a store, tag or command.
void CallMenuItemCommand(const MenuCommandStore& store, int32_t tag,
                         const std::function<void(const std::string&)>& routine);
// The trimmed text into the store (created on first use); its 1-based number, 0 for an
// empty text.
int32_t StoreMenuCommand(std::string_view text, MenuCommandStore& store);

}  // namespace kv
