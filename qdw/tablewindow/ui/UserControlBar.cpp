/*
 * Shows a bar of buttons read from a menu file and, on a click, opens the button's drop-down or
 * runs its command through callbacks set from outside. Rebuild replaces the buttons and marks
 * their placement stale; painting, mouse handling and hints each call PlaceButtons first, so the
 * rectangles are measured once, when needed. The pressed button is kept as a number from 1 in
 * set_.pressed, with 0 for none, and its state selects the border drawn.
 */
#include "qdw/tablewindow/ui/UserControlBar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

namespace {

QFont BarFont() { return platform::MakeFont("MS Sans Serif", 9, true); }

}  // namespace

UserControlBar::UserControlBar(QWidget* parent) : QWidget(parent) {
  setObjectName("UserControl");
  setFont(BarFont());
  setAttribute(Qt::WA_Hover);
}

void UserControlBar::Rebuild(const std::string& fileName) {
  set_.items.clear();
  set_.pressed = 0;
  FreeMenuCommands(UtilMenuCommands);
  if (IsFilePresent(fileName)) {
    ReadUtilMenuFile(fileName, set_, UtilMenuCommands, nullptr);
  } else {
    // A missing file still gives a visible bar: one button with the message and file name, whose
    // empty command makes a click do nothing.
    AddUserButton(set_, ReadMessageText(1) + " \"" + fileName + "\"", "", nullptr, "");
  }
  placed_ = false;
  update();
}

void UserControlBar::PlaceButtons() {
  if (placed_) return;
  placed_ = true;
  // Measured in the same font that paintEvent uses, or captions would not fit their buttons.
  const QFontMetrics fm(BarFont());
  PlaceUserButtons(set_, [&fm](const std::string& text, int32_t& width, int32_t& height) {
    width = fm.horizontalAdvance(platform::ToQString(text));
    height = fm.height();
  });
}

void UserControlBar::DrawUserButton(QPainter& p, const QFont& font, const UMenuItem& b, bool pressed) {
  // The right and bottom edges are exclusive while QRect's corners are inclusive: left 10 and
  // right 50 cover pixels 10 to 49, matching the hit test.
  const QRect r(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
  p.fillRect(r, palette().window());
  QFont f = font;
  f.setUnderline(pressed);
  p.setFont(f);
  p.setPen(palette().windowText().color());
  p.drawText(r, Qt::AlignCenter, platform::ToQString(b.caption));
  const QColor dark = QColor::fromRgbF(0.1f, 0.1f, 0.1f), light = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
  if (b.state == 0) return;
  // State 1 puts dark on the top and left and light on the other sides, which looks sunken; other
  // non-zero states swap them and look raised.
  p.setPen(b.state == 1 ? dark : light);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(b.state == 1 ? light : dark);
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
}

void UserControlBar::paintEvent(QPaintEvent*) {
  PlaceButtons();
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  const QFont font = BarFont();
  for (const auto& b : set_.items) DrawUserButton(p, font, *b, false);
}

// A press only marks the button; the action waits for the release and happens only over the same
// button, so dragging off cancels it.
void UserControlBar::UserBarMouse(int x, int y, bool down) {
  PlaceButtons();
  int hit = 0;
  for (size_t i = 0; i < set_.items.size(); ++i) {
    const UMenuItem& b = *set_.items[i];
    if (x >= b.left && x < b.right && y >= b.top && y < b.bottom) {
      hit = static_cast<int>(i) + 1;
      break;
    }
  }
  if (down) {
    if (hit == 0) return;
    set_.items[static_cast<size_t>(hit - 1)]->state = 1;
    set_.pressed = hit;
    update();
    return;
  }
  const int pressed = set_.pressed;
  if (pressed > 0 && hit == pressed) {
    UMenuItem& b = *set_.items[static_cast<size_t>(pressed - 1)];
    if (b.popup && showDropDown) {
      showDropDown(*b.popup, mapToGlobal(QPoint(b.left, b.bottom)));
    } else if (!b.command.empty() && runCommand) {
      runCommand(b.command);
    }
  }
  // The size is checked again because the action may have rebuilt the bar with fewer buttons.
  if (pressed > 0 && pressed <= static_cast<int>(set_.items.size())) set_.items[static_cast<size_t>(pressed - 1)]->state = 0;
  set_.pressed = 0;
  update();
}

void UserControlBar::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) UserBarMouse(e->position().toPoint().x(), e->position().toPoint().y(), true);
}

void UserControlBar::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) UserBarMouse(e->position().toPoint().x(), e->position().toPoint().y(), false);
}

// Looks only at x. The text "*" means no button is there, which event uses to hide the tip.
QString UserControlBar::HintAt(int x) {
  PlaceButtons();
  for (const auto& b : set_.items)
    if (x >= b->left && x < b->right) return platform::ToQString(b->hint);
  return "*";
}

bool UserControlBar::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    const QString hint = HintAt(h->pos().x());
    if (hint != "*") QToolTip::showText(h->globalPos(), hint, this);
    else QToolTip::hideText();
    return true;
  }
  return QWidget::event(e);
}

}  // namespace qdw
