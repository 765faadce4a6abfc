#pragma once
// Qt menus from a menu tree read from a menu file or built in: one road for the menu bars
// of the table window and the editor, popups and the drop-downs of the user toolbar and
// the user-control bar.
#include "qdw/foundation/core/IArrayObj.h"  // before Qt: the engine has a field named "slots"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "qdw/tablewindow/MenuFiles.h"

class QAction;
class QMenu;
class QMenuBar;

namespace qdw {

// Told of each action made below a heading, an item's or a submenu's (`menu()` set),
// for windows that bind their items on their own.
using MenuActionMade = std::function<void(QAction*, const MenuNode&)>;

// Items carry their tag as data, submenus too, so that the enabling rules reach them;
// an item with a tag runs `handler` with it.
void FillMenu(QMenu* menu, const MenuNode& node, const std::function<void(int32_t)>& handler,
              const MenuActionMade& made = {});
// A heading of `bar` for each node of `tree`, filled as FillMenu does.
void FillMenuBar(QMenuBar* bar, const std::vector<std::unique_ptr<MenuNode>>& tree,
                 const std::function<void(int32_t)>& handler, const MenuActionMade& made = {});

}  // namespace qdw
