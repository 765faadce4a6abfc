#pragma once
// The window of a chart view: the shared chart view draws into this box's off-screen
// image (objects rendered into the plot bitmap, copied over, selection handles on top)
// and the paint event only shows the image. A click selects the object under it.
#include <QImage>
#include <QWidget>
#include <memory>

#include "kv/graphics/ui/ImageCanvas.h"

namespace kv {

class TChartViewBox : public QWidget {
  Q_OBJECT

 public:
  // Sets the shared chart view up on this box; it is torn down with the box.
  explicit TChartViewBox(QWidget* parent = nullptr);
  ~TChartViewBox() override;

  // Renders the main set anew into the image and schedules a repaint.
  void Redraw();
  const QImage& Image() const { return image; }
  // The object a click at (x, y) picks: inside a closed contour first, then on an outline.
  int32_t PickAt(int32_t x, int32_t y);

 Q_SIGNALS:
  void objectClicked(int32_t position);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void FitViewToSize();

  QImage image;
  std::unique_ptr<ImageCanvas> canvas;
};

}  // namespace kv
