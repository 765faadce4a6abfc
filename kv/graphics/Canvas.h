#pragma once
// TCanvas: the window-framework drawing surface the plotter and the style routines talk
// to when they do not draw into the plot bitmap: a pen, a brush, single pixels, pen
// lines and ellipses. The ui layer puts one over a window's painter; BMFastCanvas puts
// one over a fast bitmap, so headless code and tests draw the same way.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

namespace kv {

enum TPenMode : uint8_t { pmCopy = 0, pmXor = 1, pmNot = 2 };
enum TPenStyle : uint8_t { psSolid = 0, psDash = 1, psClear = 2 };
enum TBrushStyle : uint8_t { bsSolid = 0, bsClear = 1 };

struct TPen {
  int32_t color = 0;
  int32_t width = 1;
  TPenStyle style = psSolid;
  TPenMode mode = pmCopy;
};

struct TBrush {
  int32_t color = 0xFFFFFF;
  TBrushStyle style = bsSolid;
};

class TCanvas {
 public:
  virtual ~TCanvas() = default;
  TPen pen;
  TBrush brush;

  // The drawable size; pixels outside it are neither read nor written.
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // Colours are the low 24 bits, red in the lowest byte; outside, reads give 0.
  virtual int32_t Pixel(int32_t x, int32_t y) const = 0;
  virtual void SetPixel(int32_t x, int32_t y, int32_t color) = 0;
  // The points set to the colour, or XORed with it when the pen's mode is XOR: a line's
  // pixels in one call, which a canvas over memory writes without a call for each.
  virtual void PutPixels(const IPoint* points, size_t count, int32_t color);
  void MoveTo(int32_t x, int32_t y) {
    penX = x;
    penY = y;
  }
  // A pen line from the pen position, the end point not drawn, in the pen's mode and
  // width; the pen moves there.
  void LineTo(int32_t x, int32_t y);
  // The ellipse inside x1..x2-1, y1..y2-1, outlined with the pen, filled with the brush.
  virtual void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) = 0;
  // A canvas that keeps shapes as shapes (a printer's page) takes whole outlines and
  // fills from the figure drawing; the others get them pixel by pixel.
  virtual bool KeepsShapes() const { return false; }
  // The rings filled with the brush colour, even-odd.
  virtual void FillRings(const std::vector<std::vector<IPoint>>& /*rings*/) {}
  // The points joined by pen lines.
  virtual void Polyline(const std::vector<IPoint>& /*points*/) {}
  // The outlines of one figure, each joined by pen lines.
  virtual void Polylines(const std::vector<std::vector<IPoint>>& lines) {
    for (const auto& points : lines) Polyline(points);
  }
  // Copies w x h pixels of the bitmap from (sx, sy) to (dx, dy).
  virtual void DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                          int32_t dy) = 0;

 protected:
  int32_t penX = 0;
  int32_t penY = 0;

 private:
  void PenPixel(int32_t x, int32_t y, std::unordered_set<int64_t>* done);
};

// A canvas over a BMFast of 3 or 4 bytes per pixel; writes outside it are dropped.
class BMFastCanvas : public TCanvas {
 public:
  explicit BMFastCanvas(BMFast& target) : bitmap(target) {}
  int32_t Width() const override { return bitmap.width; }
  int32_t Height() const override { return bitmap.height; }
  int32_t Pixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawBitmap(const BMFast& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy) override;

 private:
  BMFast& bitmap;
};

}  // namespace kv
