#include "platform/qt/ui/MenuKeys.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// The control that had the focus when a menu bar last took it for its keys.
QPointer<QWidget> focusBeforeMenuBar;

QMenuBar* MenuBarOf(const QMenu& menu) {
  for (QObject* o : menu.menuAction()->associatedObjects())
    if (auto* bar = qobject_cast<QMenuBar*>(o)) return bar;
  return nullptr;
}

bool IsMenu(QObject* o) { return qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o); }

}  // namespace

bool DeliverWithMenuKeys(QObject* receiver, QEvent* event, const std::function<bool(QObject*, QEvent*)>& deliver) {
  if (event->type() == QEvent::FocusOut) {
    if (static_cast<QFocusEvent*>(event)->reason() == Qt::MenuBarFocusReason && receiver->isWidgetType() &&
        !IsMenu(receiver))
      focusBeforeMenuBar = static_cast<QWidget*>(receiver);
    return deliver(receiver, event);
  }
  auto* key = static_cast<QKeyEvent*>(event);
  if ((key->modifiers() & Qt::AltModifier) && !key->text().isEmpty() && !IsMenu(receiver)) {
    // A menu's own letters within it stay letters; anywhere else the key keeps only its code.
    QKeyEvent bare(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                   key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count(), key->device());
    bare.setTimestamp(key->timestamp());
    bare.setAccepted(key->isAccepted());
    const bool delivered = deliver(receiver, &bare);
    key->setAccepted(bare.isAccepted());
    return delivered;
  }
  auto* menu = key->key() == Qt::Key_Escape ? qobject_cast<QMenu*>(receiver) : nullptr;
  QPointer<QMenuBar> bar = menu ? MenuBarOf(*menu) : nullptr;
  const bool delivered = deliver(receiver, event);
  if (bar && !menu->isVisible() && bar->hasFocus()) {
    // The bar lets its keys go when it loses the focus.
    QWidget* before = focusBeforeMenuBar;
    if (before && before->window() == bar->window() && before->isVisible() && before->isEnabled())
      before->setFocus(Qt::MenuBarFocusReason);
    else
      bar->clearFocus();
  }
  return delivered;
}

}  // namespace platform
