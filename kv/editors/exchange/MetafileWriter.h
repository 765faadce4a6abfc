#pragma once
// Enhanced metafiles out of the chart: a canvas that keeps what the chart draws on it as
// drawing records. A figure's filled rings become a poly-polygon with a brush and no pen,
// its outlines a poly-polyline with a pen and no brush, plain texts text records in their font, and
// what is drawn pixel by pixel (pictures, markers) a stretched bitmap of the pixels
// changed, written before the next shape so what is drawn later stays on top. Logical
// units are the pixels of the view drawn, as the metafile import takes them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/objects/ChartText.h"
#include "kv/graphics/Canvas.h"

namespace kv {

class MetafileCanvas : public TCanvas, public TextKeepingCanvas {
 public:
  MetafileCanvas(int32_t width, int32_t height);

  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  // What was drawn pixel by pixel and is not written yet; white paper elsewhere.
  int32_t Pixel(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, int32_t color) override;
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override;
  void DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy) override;
  bool KeepsShapes() const override { return true; }
  void FillRings(const std::vector<std::vector<IPoint>>& rings) override;
  void Polyline(const std::vector<IPoint>& points) override;
  void Polylines(const std::vector<std::vector<IPoint>>& lines) override;
  void TextLine(int32_t x, int32_t y, const ChartFont& font, std::string_view text) override;

  // The whole metafile: the header, every record drawn, the end. The frame is the
  // picture's size in hundredths of a millimetre.
  std::string Finish(int32_t frameWidth, int32_t frameHeight);

 private:
  struct Brush {
    uint32_t style = 0;
    int32_t color = 0;
    bool operator==(const Brush&) const = default;
  };
  struct Pen {
    uint32_t style = 0;
    int32_t width = 0;
    int32_t color = 0;
    bool operator==(const Pen&) const = default;
  };
  void Record(uint32_t type, const std::string& body);
  void Use(const Brush& brush);
  void Use(const Pen& pen);
  void FlushPixels();

  int32_t width_, height_;
  std::string records_;
  int32_t count_ = 0;
  bool hasBrush_ = false, hasPen_ = false;
  Brush brush_;
  Pen pen_;
  std::vector<int32_t> layer_;  // pixels drawn one by one, -1 where none is
  int32_t dirtyX1_ = 0, dirtyY1_ = 0, dirtyX2_ = -1, dirtyY2_ = -1;
};

// The main set as the view shows it now (w x h pixels), as a metafile of that frame.
std::string DrawViewMetafile(int32_t width, int32_t height, int32_t frameWidth, int32_t frameHeight);

}  // namespace kv
