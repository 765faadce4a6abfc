/*
 * Runs a modal map of the table in the shared general dialog and reports whether it was closed
 * with OK. The global Locator carries the state: it is filled before the layout, changed by the
 * mouse handlers, read by each paint and reset at the end. DrawLocatorMap needs only the state it
 * is given, so it works without a dialog.
 */
#include "qdw/foundation/ui/TableLocator.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "platform/qt/QtText.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "platform/qt/ColorRef.h"

namespace qdw {

namespace {

QColor FromColorRef(uint32_t c) { return platform::ColorRefToQColor(c); }

void Choose(LocatorState& s, QWidget* box, QPointF p) {
  ChooseLocatorPosition(s, p.x(), p.y());
  box->update();
}

}  // namespace

QImage DrawLocatorMap(const LocatorState& s) {
  // A zero-sized QImage is null and cannot be painted on, so an unset box still gets one pixel
  // each way.
  QImage image(std::max(s.boxWidth, 1), std::max(s.boxHeight, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  for (const LocatorStroke& stroke : LocatorStrokes(s)) {
    // Stroke edges are exclusive on the right and bottom, while QRect built from two points
    // includes both: left 0 and right 10 become points 0 and 9, ten pixels wide.
    const QRect r(QPoint(stroke.rect.left, stroke.rect.top), QPoint(stroke.rect.right - 1, stroke.rect.bottom - 1));
    // An XOR stroke depends on the pixels already there, so the strokes must be drawn in the order
    // of the list.
    p.setCompositionMode(stroke.xorMode ? QPainter::RasterOp_SourceXorDestination : QPainter::CompositionMode_SourceOver);
    p.fillRect(r, FromColorRef(stroke.colour));
  }
  return image;
}

bool ShowTableLocator(BaseFileObj& table, int32_t visibleRows, int32_t visibleChars, int32_t rowHeight,
                      int32_t charWidth, QPoint anchor) {
  auto d = CreateGeneralDialog();
  GeneralDialogFirstPaint = 0;  // replay does not answer the locator
  OpenLocatorState(Locator, table, visibleRows, visibleChars, rowHeight, charWidth);

  if (!CaptionText(327).empty()) d->setWindowTitle(platform::ToQString(CaptionText(327)));
  QWidget* const unused[] = {d->HelpBtn, d->Button1, d->UpDown1, d->Edit1, d->Bevel1, d->Label1};
  for (QWidget* w : unused) w->hide();
  d->LBox->show();
  if (!CaptionText(197).empty()) d->OKBtn->setText(platform::ToQString(CaptionText(197)));
  if (!CaptionText(198).empty()) d->CancelBtn->setText(platform::ToQString(CaptionText(198)));

  const LocatorLayout layout = LayoutLocator(Locator);
  d->LBox->setGeometry(5, 5, Locator.boxWidth, Locator.boxHeight);
  d->OKBtn->setGeometry(10, layout.buttonTop, 30, d->OKBtn->height());
  d->CancelBtn->setGeometry(d->OKBtn->x() + d->OKBtn->width() + 5, layout.buttonTop, 30, d->CancelBtn->height());
  // The dialog's outer size as laid out; the client area is what remains inside the frame.
  d->setFixedSize(layout.dialogWidth, layout.buttonTop + d->OKBtn->height() + 5);
  int32_t left = 0, top = 0;
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->geometry() : QRect(0, 0, 640, 480);
  PlaceLocator(layout.dialogWidth, layout.dialogHeight, anchor.x(), anchor.y(), area.width(), area.height(), left, top);
  d->move(left, top);

  TPaintBox* box = d->LBox;
  // The state is read at paint time, not captured, so the update() in Choose is enough to show a
  // new position.
  box->onPaint = [](QPainter& p) { p.drawImage(0, 0, DrawLocatorMap(Locator)); };
  box->onMouseDown = [box](QMouseEvent* e) {
    Locator.dragging = 1;
    Choose(Locator, box, e->position());
  };
  box->onMouseMove = [box](QMouseEvent* e) {
    // Moves count only between a press and its release.
    if (Locator.dragging) Choose(Locator, box, e->position());
  };
  box->onMouseUp = [](QMouseEvent*) { Locator.dragging = 0; };

  d->exec();
  const bool ok = GeneralDialogAnswer == 1;
  ReleaseGeneralDialog(d);
  // The paint and mouse handlers use Locator, so it is cleared only after the dialog has been
  // released.
  Locator = LocatorState{};
  return ok;
}

}  // namespace qdw
