/*
 * Turns a parsed menu tree into Qt menus and translates key numbers between Windows and Qt.
 * Building walks the tree recursively: an item with children becomes a submenu, and a leaf becomes
 * an action that calls the click procedure with its tag. Both key directions rest on one table, so
 * a key added there works for shortcuts and for the reverse lookup alike.
 */
#include "kv/foundation/ui/MenuBuilder.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/QtText.h"

namespace kv {

namespace {

// Digits and capital letters have the same numbers in both systems and pass through. The function
// keys are a run: 116 gives Key_F1 + 4, which is F5. A key outside the table gives 0.
int QtKeyOf(int32_t vk) {
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) return vk;
  if (vk >= 112 && vk <= 135) return Qt::Key_F1 + (vk - 112);
  switch (vk) {
    case 8: return Qt::Key_Backspace;
    case 9: return Qt::Key_Tab;
    case 13: return Qt::Key_Return;
    case 27: return Qt::Key_Escape;
    case 32: return Qt::Key_Space;
    case 33: return Qt::Key_PageUp;
    case 34: return Qt::Key_PageDown;
    case 35: return Qt::Key_End;
    case 36: return Qt::Key_Home;
    case 37: return Qt::Key_Left;
    case 38: return Qt::Key_Up;
    case 39: return Qt::Key_Right;
    case 40: return Qt::Key_Down;
    case 45: return Qt::Key_Insert;
    case 46: return Qt::Key_Delete;
    default: return 0;
  }
}

// Declared ahead because AddItem and AddItems call each other, once per submenu level.
void AddItems(QMenu& menu, const std::vector<std::unique_ptr<MenuItemDef>>& items, const MenuClickProc& onClick);

QAction* MakeAction(QObject* parent, const MenuItemDef& item, const MenuClickProc& onClick) {
  auto* action = new QAction(platform::ToQString(item.caption), parent);
  action->setObjectName(platform::ToQString(item.name));
  if (!item.hint.empty()) {
    action->setStatusTip(platform::ToQString(item.hint));
    action->setToolTip(platform::ToQString(item.hint));
  }
  action->setData(item.tag);
  if (item.keyCode != 0) action->setShortcut(MenuShortcut(item.keyCode, item.modifiers));
  if (item.tag != 0 && onClick) {
    // The tag is copied into the handler, so a click does not need the menu tree to be still
    // alive.
    const int32_t tag = item.tag;
    QObject::connect(action, &QAction::triggered, action, [onClick, tag]() { onClick(tag); });
  }
  return action;
}

void AddItem(QMenu& menu, const MenuItemDef& item, const MenuClickProc& onClick) {
  if (item.separator()) {
    menu.addSeparator()->setObjectName(platform::ToQString(item.name));
  } else if (!item.items.empty() || (item.tag == 0 && item.hint.empty())) {
    // A childless item with neither tag nor hint also lands here, as an empty submenu; a hint
    // alone is enough to make it an action.
    QMenu* sub = menu.addMenu(platform::ToQString(item.caption));
    sub->setObjectName(platform::ToQString(item.name));
    AddItems(*sub, item.items, onClick);
  } else {
    menu.addAction(MakeAction(&menu, item, onClick));
  }
}

void AddItems(QMenu& menu, const std::vector<std::unique_ptr<MenuItemDef>>& items, const MenuClickProc& onClick) {
  for (const auto& item : items) AddItem(menu, *item, onClick);
}

}  // namespace

// Searches the table backwards and returns the lowest match. The keypad's Key_Enter differs from
// Key_Return, so it gives 0.
int32_t VirtualKeyOf(int qtKey) {
  for (int32_t vk = 1; vk < 256; ++vk)
    if (QtKeyOf(vk) == qtKey) return vk;
  return 0;
}

int32_t WindowKeyOf(int qtKey) { return qtKey == Qt::Key_Control ? 17 : VirtualKeyOf(qtKey); }

QKeySequence MenuShortcut(int32_t keyCode, uint8_t modifiers) {
  const int key = QtKeyOf(keyCode);
  if (key == 0) return {};
  Qt::KeyboardModifiers m;
  if (modifiers & kMenuCtrl) m |= Qt::ControlModifier;
  if (modifiers & kMenuAlt) m |= Qt::AltModifier;
  if (modifiers & kMenuShift) m |= Qt::ShiftModifier;
  return QKeySequence(QKeyCombination(m, static_cast<Qt::Key>(key)));
}

void BuildMenuBar(QMenuBar& bar, const MenuTree& tree, const MenuClickProc& onClick) {
  bar.clear();
  for (const auto& item : tree.items) {
    if (item->separator()) {
      bar.addSeparator();
    } else if (item->tag != 0) {
      bar.addAction(MakeAction(&bar, *item, onClick));
    } else {
      // On the bar the tag alone decides: a head without one opens a menu, even an empty one.
      QMenu* menu = bar.addMenu(platform::ToQString(item->caption));
      menu->setObjectName(platform::ToQString(item->name));
      AddItems(*menu, item->items, onClick);
    }
  }
}

void BuildPopupMenu(QMenu& menu, const MenuTree& tree, const MenuClickProc& onClick) {
  AddItems(menu, tree.items, onClick);
}

}  // namespace kv
