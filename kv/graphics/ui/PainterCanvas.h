#pragma once
// The plotter's canvas over a printer's page. Figures come as outlines and fills and go to
// the page as shapes; what is drawn pixel by pixel (texts, pictures, markers) gathers in a
// layer of the page's size that goes to the page as one lossless picture before the next
// shape, so what is drawn later stays on top.
#include <QImage>
#include <QRect>

#include "kv/graphics/Canvas.h"

class QPainter;

namespace kv {

class PainterCanvas : public TCanvas {
 public:
  PainterCanvas(QPainter& painter, int32_t width, int32_t height);
  ~PainterCanvas() override;
  PainterCanvas(const PainterCanvas&) = delete;
  PainterCanvas& operator=(const PainterCanvas&) = delete;

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  // What the layer holds there; white paper elsewhere.
  int32_t Pixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy) override;
  bool KeepsShapes() const override { return true; }
  void FillRings(const std::vector<std::vector<IPoint>>& rings) override;
  void Polyline(const std::vector<IPoint>& points) override;
  // The layer's pixels onto the page.
  void Flush();

 private:
  QPainter& painter_;
  int32_t width_, height_;
  QImage layer_;  // made at the first pixel
  QRect dirty_;
};

}  // namespace kv
