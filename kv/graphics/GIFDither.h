#pragma once
// Colour reduction of true-colour bitmaps for GIF frames: a palette (fixed or computed),
// a lookup into it and an error-diffusion engine that spreads each pixel's rounding
// error over its neighbours. Rows are scanned serpentine; the arithmetic is integer only.
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/graphics/GIFColors.h"

namespace kv {

// Reduction methods: 0 none (24-bit copy), 1 system colours, 2 halftone, 3 four greys,
// 4 black and white, 5 grey ramp, 6 web-safe, 7 optimised (2^bits colours),
// 8 optimised around the system colours, 9 the caller's palette.
// Dither modes: 0 nearest colour, 1 Floyd-Steinberg, 2 Stucki, 3 Sierra,
// 4 Jarvis-Judice-Ninke, 5 Stevenson-Arce, 6 Burkes.

class TDitherEngine {
 public:
  TDitherEngine(int width, TColorLookup& lookup) : lookup_(lookup), width_(width) {}
  virtual ~TDitherEngine() = default;
  int Column() const { return column_; }
  int Direction() const { return direction_; }
  // The index for the pixel at the current column; the column moves on.
  virtual int PickIndex(int red, int green, int blue);
  // Moves one column without a pixel (a transparent one): no error is spread.
  virtual void Skip() { column_ += direction_; }
  virtual void EndRow();

 protected:
  // Looks the colour up (r, g and b become the chosen entry's) and moves the column on.
  int Choose(int& red, int& green, int& blue) {
    const int index = lookup_.Nearest(red, green, blue);
    column_ += direction_;
    return index;
  }
  TColorLookup& lookup_;
  int width_;
  int direction_ = 1;
  int column_ = 0;
};

class TFloydSteinbergDitherer : public TDitherEngine {
 public:
  TFloydSteinbergDitherer(int width, TColorLookup& lookup);
  int PickIndex(int red, int green, int blue) override;
  void Skip() override;
  void EndRow() override;

 private:
  void Spread(const int* error);
  std::vector<int32_t> rows_[3];
  int p_ = 0;
  int32_t carried_[3] = {};
  int32_t below_[3] = {};
  int32_t belowPrevious_[3] = {};
};

// An error kernel: weights by row (0 is the current one) and offset in the scan direction.
struct TDitherWeight {
  int row;
  int dx;
  int weight;
};

// The engines that keep whole rows of error (the 5 by 3 family, Burkes, Stevenson-Arce).
class TKernelDitherer : public TDitherEngine {
 public:
  TKernelDitherer(int width, TColorLookup& lookup, int rows, int pad, int divisor, std::vector<TDitherWeight> kernel);
  int PickIndex(int red, int green, int blue) override;
  void EndRow() override;

 private:
  int pad_;
  int divisor_;
  std::vector<TDitherWeight> kernel_;
  // Per row, width + 2 pad cells of three channels; rotated, never copied.
  std::vector<std::vector<int32_t>> rows_;
  std::vector<int> order_;
};

class TStuckiDitherer : public TKernelDitherer {
 public:
  TStuckiDitherer(int width, TColorLookup& lookup);
};
class TSierraDitherer : public TKernelDitherer {
 public:
  TSierraDitherer(int width, TColorLookup& lookup);
};
class TJaJuNiDitherer : public TKernelDitherer {
 public:
  TJaJuNiDitherer(int width, TColorLookup& lookup);
};
class TBurkesDitherer : public TKernelDitherer {
 public:
  TBurkesDitherer(int width, TColorLookup& lookup);
};
class TSteveArcheDitherer : public TKernelDitherer {
 public:
  TSteveArcheDitherer(int width, TColorLookup& lookup);
};

// The engine of a dither mode, or none for a mode outside 0-6.
std::unique_ptr<TDitherEngine> MakeDitherEngine(int mode, int width, TColorLookup& lookup);

// A new 8-bit bitmap with its palette (method 0: a 24-bit copy). An unusable method,
// mode or palette gives an empty bitmap. The source is converted to 24 bits in place.
TGIFBitmap ReduceBitmapColors(TGIFBitmap& source, int method, int mode, const TGIFPalette* palette, int bits);

}  // namespace kv
