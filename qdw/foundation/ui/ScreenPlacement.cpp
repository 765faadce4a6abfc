/*
 * Pulls a top-level widget back into the available area of its screen, shrinking it first when it
 * is too large. A filter on the application object does this as each Show event arrives, so
 * windows need no placement code of their own. The filter passes the event on, and a static
 * pointer keeps it from being installed twice.
 */
#include "qdw/foundation/ui/ScreenPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qdw {

void PlaceInsideScreen(QWidget& w) {
  if (!w.isWindow() || w.isMaximized() || w.isFullScreen()) return;
  QScreen* screen = QGuiApplication::screenAt(w.geometry().center());
  if (!screen) screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  const QRect frame = w.frameGeometry();
  // The frame adds the title bar and borders to the client area.
  const int extraWidth = std::max(0, frame.width() - w.width()), extraHeight = std::max(0, frame.height() - w.height());
  const int width = std::min(w.width(), std::max(w.minimumWidth(), room.width() - extraWidth));
  const int height = std::min(w.height(), std::max(w.minimumHeight(), room.height() - extraHeight));
  if (width != w.width() || height != w.height()) w.resize(width, height);
  // right() is the last pixel inside, hence the + 1: room 0..1919, width 800 and extra 16 allow x
  // up to 1104. The inner max keeps the bounds in order when the frame is wider than the room.
  const int x = std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - width - extraWidth));
  const int y = std::clamp(frame.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height - extraHeight));
  if (x != frame.x() || y != frame.y()) w.move(x, y);
}

namespace {

class PlacementFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType()) {
      auto* w = static_cast<QWidget*>(o);
      // Menus and tips are placed by Qt itself, against the screen's edges already.
      const Qt::WindowType type = w->windowType();
      if (w->isWindow() && type != Qt::Popup && type != Qt::ToolTip) PlaceInsideScreen(*w);
    }
    return false;
  }
};

}  // namespace

void KeepWindowsInsideScreen() {
  static PlacementFilter* filter = nullptr;
  if (filter || !qApp) return;
  filter = new PlacementFilter(qApp);
  qApp->installEventFilter(filter);
}

}  // namespace qdw
