#pragma once
// The plotter's canvas over a view's off-screen QImage: pixels, pen lines and the copy of
// the plot bitmap go into the image, and the view's paint event shows it.
#include <QImage>

#include "kv/graphics/Canvas.h"

namespace kv {

class ImageCanvas : public TCanvas {
 public:
  // The image is kept in a 32-bit RGB format for as long as the canvas draws into it.
  explicit ImageCanvas(QImage& target);
  int32_t Width() const override { return image.width(); }
  int32_t Height() const override { return image.height(); }
  int32_t Pixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  void PutPixels(const IPoint* points, size_t count, int32_t color) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy) override;

 private:
  QImage& image;
};

}  // namespace kv
