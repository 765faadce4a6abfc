#include "qdw/tablewindow/ui/MenuFill.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "platform/qt/QtText.h"

namespace qdw {

void FillMenu(QMenu* menu, const MenuNode& node, const std::function<void(int32_t)>& handler) {
  for (const auto& child : node.children) {
    if (child->caption == "-") {
      menu->addSeparator();
      continue;
    }
    const QString caption = platform::ToQString(child->caption);
    if (!child->children.empty()) {
      QMenu* sub = menu->addMenu(caption);
      sub->setObjectName(platform::ToQString(child->name));
      sub->menuAction()->setData(child->tag);
      FillMenu(sub, *child, handler);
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
      QObject::connect(a, &QAction::triggered, menu, [handler, tag] { handler(tag); });
    }
  }
}

}  // namespace qdw
