#pragma once
// Qt menus from a menu tree read from a menu file or built in: one road for the menu bar,
// popups and the drop-downs of the user toolbar and the user-control bar.
#include "qdw/foundation/core/IArrayObj.h"  // before Qt: the engine has a field named "slots"

#include <cstdint>
#include <functional>

#include "qdw/tablewindow/MenuFiles.h"

class QMenu;

namespace qdw {

// Items carry their tag as data, submenus too, so that the enabling rules reach them;
// an item with a tag runs `handler` with it.
void FillMenu(QMenu* menu, const MenuNode& node, const std::function<void(int32_t)>& handler);

}  // namespace qdw
