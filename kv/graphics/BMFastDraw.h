#pragma once
// Raster operations on a BMFast's pixel block: lines, rectangles, ellipses, XOR frames,
// flood fill, outline tracing, mirroring, colour replacement, row and column moves,
// region copies with a transparent colour and blending, scaling, rotation and the
// whitening brush. Coordinates count from the top unless a routine says otherwise;
// every routine keeps to the bitmap, whatever corners it is given.
#include <cstdint>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

namespace kv {

struct I2ArrayObj;

// Steps of the outline trace; the flood fill adds one per filled span.
extern int32_t BMFastStepCounter;
constexpr int32_t kTraceStepLimit = 16000;

bool ClampBMFastRect(const BMFast& bitmap, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2);
// Equal steps from (x1, y1); the end point is not drawn.
void DrawBMFastLine(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
void DrawBMFastHLine(BMFast& bitmap, int32_t x1, int32_t x2, int32_t y, int32_t color);
// Here y1 and y2 count storage rows, from the bottom row upward.
void FillBMFastRect(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color);
void FillBMFastSquare(BMFast& bitmap, int32_t x, int32_t y, int32_t side, int32_t color);
void DrawBMFastRect(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color, bool filled);
void XorBMFastFrame(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask);
void DrawBMFastEllipse(BMFast& bitmap, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t color, bool filled);
void FloodFillBMFast(int32_t x, int32_t y, int32_t color, BMFast& bitmap);
// Walks the outer boundary of the region around (x, y) clockwise. With a pair list the
// points are appended to it; without, they are painted in the mark colour (unless it
// is -1). `result` gets the least x and y met, (2147483647, 2147483647) when none.
void TraceBMFastContour(BMFast& bitmap, int32_t x, int32_t y, int32_t markColor, I2ArrayObj* pairs, IPoint& result);
// The same walk for outlines of any length, the points returned; it ends back at its
// first point or after `stepLimit` steps.
std::vector<IPoint> TraceBMFastOutline(BMFast& bitmap, int32_t x, int32_t y, int64_t stepLimit);
void FlipBMFastRegionH(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap);
void FlipBMFastRegionV(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap);
void ReplaceBMFastColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap, int32_t oldColor,
                        int32_t newColor);
void MaskBMFastByColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap, int32_t keyColor,
                       int32_t matchColor, int32_t otherColor);
void InsertBMFastRow(int32_t row, BMFast& bitmap, int32_t color);
void DeleteBMFastRow(int32_t row, BMFast& bitmap, int32_t color);
void InsertBMFastColumn(int32_t column, BMFast& bitmap, int32_t color);
void DeleteBMFastColumn(int32_t column, BMFast& bitmap, int32_t color);
void CopyBMFastTransparent(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t dx, int32_t dy, int32_t transparent);
// Writes only inside the chart view's screen clip rectangle.
void DrawBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t dx, int32_t dy, int32_t transparent, double alpha, bool opaque);
void ShrinkCopyBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t dx, int32_t dy);
void StretchBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void StretchDrawBMFast(const BMFast& source, BMFast& target, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t transparent, double alpha);
void SmoothStretchDrawBMFast(const BMFast& source, BMFast& target, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t transparent, double alpha);
// Turns the region's pixels about (cx, cy), which may lie between pixels: a region of even
// width turns about its true middle.
void RotateBMFastRegion(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double cx, double cy,
                        double degrees);
void LightenBMFastAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap);
// The whitening brush's random source, seeded for repeatable tests.
void SeedBMFastRandom(uint32_t seed);

}  // namespace kv
