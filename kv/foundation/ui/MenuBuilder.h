#pragma once
// Real menus from the trees of menu files: heads become submenus, items actions that
// carry their tag, name, hint and shortcut; a click hands the tag to the caller.
#include <QKeySequence>

#include <cstdint>
#include <functional>

#include "kv/foundation/MenuFile.h"

class QMenu;
class QMenuBar;

namespace kv {

using MenuClickProc = std::function<void(int32_t tag)>;

// Replaces the bar's menus with the tree's.
void BuildMenuBar(QMenuBar& bar, const MenuTree& tree, const MenuClickProc& onClick);
// Adds the tree's items to the popup.
void BuildPopupMenu(QMenu& menu, const MenuTree& tree, const MenuClickProc& onClick);
// A Windows virtual-key number with the modifier bits; empty for a key it does not know.
QKeySequence MenuShortcut(int32_t keyCode, uint8_t modifiers);
// The Windows virtual-key number of a Qt key that the menus know; 0 for any other.
int32_t VirtualKeyOf(int qtKey);
// VirtualKeyOf, and the Ctrl key itself (17): the main window's key map holds Ctrl from
// its key's down record to its up record.
int32_t WindowKeyOf(int qtKey);

}  // namespace kv
