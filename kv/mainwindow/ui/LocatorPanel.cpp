/*
 * Shows an off-screen image in a small box and lets the user drag a rectangle over it with the
 * left button. The box paints only by copying the image; the rectangle is XORed into that image,
 * so each change erases the old frame, alters the corners and draws again. On release the
 * rectangle goes to the rubberDone callback. The panel places the box below its close and back
 * buttons.
 */
#include "kv/mainwindow/ui/LocatorPanel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "kv/graphics/BMFastDraw.h"
#include "kv/mainwindow/ui/ChartBox.h"

namespace kv {

namespace {

constexpr int32_t kLocatorRubberColour = 0xFFFFFF;

}  // namespace

TLocatorBox::TLocatorBox(QWidget* parent) : QWidget(parent) {
  setObjectName("MLocatorBox");
  setAttribute(Qt::WA_OpaquePaintEvent);
  ref_.canvas = &canvas_;
}

TLocatorBox::~TLocatorBox() = default;

void TLocatorBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (image_.width > 0) p.drawImage(0, 0, FrameImage(image_));
}

// The new buffer holds no frame, so the drag is dropped; a later flip would draw a stray one. The
// callback comes last and finds the new size in place.
void TLocatorBox::resizeEvent(QResizeEvent*) {
  DoneBMFast(image_);
  InitBMFast(image_, std::max(2, width()), std::max(1, height()), 4);
  ref_.width = image_.width;
  ref_.height = image_.height;
  rubber_.reset();
  if (resized) resized();
}

// Drawing twice with unchanged corners restores the pixels, so calls must pair up around any
// change to rubber_.
void TLocatorBox::FlipRubber() {
  if (!rubber_) return;
  const IRectObj& r = *rubber_;
  XorBMFastFrame(image_, std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2),
                 kLocatorRubberColour);
  update();
}

void TLocatorBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  FlipRubber();
  IRectObj r;
  const QPoint p = e->position().toPoint();
  InitIRect(r, p.x(), p.y(), p.x(), p.y());
  rubber_ = r;
  FlipRubber();
}

void TLocatorBox::mouseMoveEvent(QMouseEvent* e) {
  if (!rubber_) return;
  FlipRubber();
  const QPoint p = e->position().toPoint();
  // Dragging outside stops at the edge: in a box 200 wide, x stays within 0..199.
  rubber_->x2 = std::clamp(p.x(), 0, std::max(0, width() - 1));
  rubber_->y2 = std::clamp(p.y(), 0, std::max(0, height() - 1));
  UpdateIRectSize(*rubber_);
  FlipRubber();
}

void TLocatorBox::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !rubber_) return;
  // Erase before the reset, as FlipRubber does nothing without a rectangle.
  FlipRubber();
  const IRectObj r = *rubber_;
  rubber_.reset();
  if (rubberDone) rubberDone(r);
}

TLocatorPanel::TLocatorPanel(QWidget* parent) : QWidget(parent) {
  setObjectName("MLocPanel");
  setAutoFillBackground(true);
  MSBLocClose = new QToolButton(this);
  MSBLocClose->setObjectName("MSBLocClose");
  MSBLocClose->setText("x");
  MSBLocClose->setFocusPolicy(Qt::NoFocus);
  MSBLocBack = new QToolButton(this);
  MSBLocBack->setObjectName("MSBLocBack");
  MSBLocBack->setFocusPolicy(Qt::NoFocus);
  MLocatorBox = new TLocatorBox(this);
  resize(kWidth, kHeight);
  PlaceControls();
  ShowHistoryCount(0);
}

void TLocatorPanel::PlaceControls() {
  resize(kWidth, kHeight);
  MSBLocClose->setGeometry(kWidth - 18 - 3, 2, 18, 18);
  MSBLocBack->setGeometry(MSBLocClose->x() - 36 - 2, 2, 36, 18);
  // QRect::bottom() is y + height - 1, here 19, so the box starts at 21, one pixel below the
  // buttons.
  const int top = MSBLocClose->geometry().bottom() + 1 + 1;
  MLocatorBox->setGeometry(3, top, kWidth - 6, kHeight - top - 3);
}

void TLocatorPanel::ShowHistoryCount(int32_t count) {
  MSBLocBack->setText(count > 0 ? QString::number(count) : QString());
  MSBLocBack->setEnabled(count > 0);
}

}  // namespace kv
