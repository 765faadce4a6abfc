/*
 * Turns a tree of menu nodes into Qt menus, calling itself for each node that has children.
 * Captions, object names, tags and shortcuts come from the nodes, and a chosen item passes its tag
 * to the one handler given by the caller. FillMenuBar adds the headings and leaves everything
 * below them to FillMenu.
 */
#include "qdw/tablewindow/ui/MenuFill.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/QtText.h"

namespace qdw {

void FillMenu(QMenu* menu, const MenuNode& node, const std::function<void(int32_t)>& handler,
              const MenuActionMade& made) {
  for (const auto& child : node.children) {
    // A separator gets neither tag nor handler, and `made` is not told of it.
    if (child->caption == "-") {
      menu->addSeparator();
      continue;
    }
    const QString caption = platform::ToQString(child->caption);
    if (!child->children.empty()) {
      QMenu* sub = menu->addMenu(caption);
      sub->setObjectName(platform::ToQString(child->name));
      // A submenu's tag sits on its menu action; it is data only, and opening the submenu does not
      // run the handler.
      sub->menuAction()->setData(child->tag);
      if (made) made(sub->menuAction(), *child);
      FillMenu(sub, *child, handler, made);
      continue;
    }
    QAction* a = menu->addAction(caption);
    a->setObjectName(platform::ToQString(child->name));
    a->setData(child->tag);
    const std::string keys = ShortcutText(child->key, child->shiftState);
    if (!keys.empty()) a->setShortcut(QKeySequence(QString::fromStdString(keys)));
    a->setShortcutContext(Qt::WindowShortcut);
    if (child->tag != 0 && handler) {
      const int32_t tag = child->tag;
      // The handler is captured by value, so it may outlive the caller's object; the connection
      // ends with the menu.
      QObject::connect(a, &QAction::triggered, menu, [handler, tag] { handler(tag); });
    }
    if (made) made(a, *child);
  }
}

void FillMenuBar(QMenuBar* bar, const std::vector<std::unique_ptr<MenuNode>>& tree,
                 const std::function<void(int32_t)>& handler, const MenuActionMade& made) {
  for (const auto& heading : tree) {
    QMenu* m = bar->addMenu(platform::ToQString(heading->caption));
    m->setObjectName(platform::ToQString(heading->name));
    FillMenu(m, *heading, handler, made);
  }
}

}  // namespace qdw
