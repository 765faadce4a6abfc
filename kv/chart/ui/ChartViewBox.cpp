/*
 * Shows the program-wide chart view in a widget by way of an off-screen image. Resizing rebuilds
 * the image and its canvas before redrawing, and a mouse press picks, redraws and then reports the
 * picked position. Origin, zoom and plot context are globals, so whatever else changes them
 * affects this box too.
 */
#include "kv/chart/ui/ChartViewBox.h"

#include <QMouseEvent>
#include <QPainter>

#include "kv/chart/ui/ChartTextQt.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

IRectObj BoxRect(const QWidget& w) {
  IRectObj r;
  // The corners are inclusive: a width of 200 gives x2 = 199, and a width of 0 still gives a
  // one-pixel box.
  InitIRect(r, 0, 0, std::max(w.width(), 1) - 1, std::max(w.height(), 1) - 1);
  return r;
}

}  // namespace

TChartViewBox::TChartViewBox(QWidget* parent) : QWidget(parent) {
  setObjectName("ChartViewBox");
  image = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(Qt::black);
  canvas = std::make_unique<ImageCanvas>(image);
  InstallChartTextPainter();
  InitChartView(BoxRect(*this), canvas.get());
}

TChartViewBox::~TChartViewBox() { DoneChartView(); }

void TChartViewBox::FitViewToSize() {
  const IPoint origin = ViewOrigin;
  const double zoom = ViewZoom;
  // The canvas was made on the old image, so it goes before that image is replaced. PlotContext
  // must then get the new pointer, as the old canvas no longer exists.
  canvas.reset();
  image = QImage(std::max(width(), 1), std::max(height(), 1), QImage::Format_RGB32);
  image.fill(Qt::black);
  canvas = std::make_unique<ImageCanvas>(image);
  PlotContext.canvas = canvas.get();
  ChartPaintArea = BoxRect(*this);
  ViewOrigin = origin;
  ViewZoom = zoom;
  SetChartViewRect({0, 0, image.width() - 1, image.height() - 1});
  ResizePlotBitmap(ScreenClipRect);
}

void TChartViewBox::Redraw() {
  SetPlotTarget(1);
  SetPlotPenMode(pmCopy);
  if (ChartEdit.mainSet) ObjSetRender(*ChartEdit.mainSet);
  SetPlotTargetMode(0);
  BlitPlotBitmap(PlotPaintRect.x1, PlotPaintRect.y1);
  // Frame and handles follow the blit, which would otherwise cover them.
  UpdateSelectionFrame();
  DrawSelectionHandles();
  update();
}

int32_t TChartViewBox::PickAt(int32_t x, int32_t y) {
  int32_t p = HitTestChartObject(x, y, 5);
  if (p == 0) p = HitTestChartObject(x, y, 1);
  // The earlier pick is cleared even when nothing was hit, so a click on empty space deselects.
  ClearObjectPick();
  if (p > 0 && ChartEdit.selection) {
    PushIArray(*ChartEdit.selection, p);
    ChartEdit.currentObject = p;
    UpdateSelectionFrame();
    CentrePivot();
  }
  return p;
}

void TChartViewBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image);
}

void TChartViewBox::resizeEvent(QResizeEvent*) {
  FitViewToSize();
  Redraw();
}

void TChartViewBox::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const int32_t p = PickAt(at.x(), at.y());
  Redraw();
  Q_EMIT objectClicked(p);
}

}  // namespace kv
