#pragma once
// The plotting layer: one process-wide PlotContext through which the chart model, the
// chart editor and the main window draw outlines, fills and marks pixel by pixel, either
// onto a canvas or into the plot bitmap (a BMFast of the view's size, copied to the
// window in one piece). Every pixel write honours the colour's high byte as its
// transparency. The path and probe part of the context is used by PlotPaths.h.
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/foundation/HardStack.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/IRect.h"

namespace kv {



using PlotPixelFn = void (*)(int32_t x, int32_t y, int32_t color);
using ReadPixelFn = int32_t (*)(int32_t x, int32_t y);
using PlotSpanFn = void (*)(int32_t x1, int32_t x2, int32_t y);
using ReadSpanFn = void (*)(int32_t x1, int32_t x2, int32_t y, uint8_t* row);

constexpr int32_t kPlotPixelStackCapacity = 10000;

// The pixels the plot bitmap's solid one-pixel lines write while the log is set, as word
// offsets into a 32-bit bitmap: XOR marks over the very same lines then go into the
// bitmap without the lines being drawn again. A write the log cannot stand for spoils
// it: a line or curve step reaching out of `within` (a clip there would cut or sample it
// otherwise), another pen or target, a single pixel or a span.
struct PlotPixelLog {
  std::vector<uint32_t> offsets;
  IRectObj within;
  bool spoiled = false;
};

constexpr int32_t kPlotStateStackCapacity = 100;

struct PlotContextRec {
  TCanvas* canvas = nullptr;
  std::unique_ptr<BMFast> bitmap;
  std::unique_ptr<BMFast> bitmapCopy;  // same size and depth
  int32_t targetMode = 0;              // 1 the plot bitmap, else the canvas
  PlotPixelFn writePixel = nullptr;
  ReadPixelFn readPixel = nullptr;
  PlotSpanFn writeSpan = nullptr;
  ReadSpanFn readSpan = nullptr;

  int32_t color = 0;  // high byte: 0 opaque .. 255 fully transparent
  uint8_t penMode = pmCopy;
  int32_t penWidth = 1;
  double fade = 0;  // 0 off
  int32_t dashPattern = -1;
  int32_t patternBit = 0;
  int32_t fillMode = 1;  // 2 colour, 4 linear, 5 radial, 6 shape; others plot nothing

  uint8_t smoothing = 0;
  double smoothOpacity = 0;
  uint8_t savingPixels = 0;
  std::unique_ptr<HardStack> pixelStack;
  int32_t stepCounter = 0;
  PlotPixelLog* pixelLog = nullptr;

  // The scan line under a transparent fill, from rowOriginX on, rowBufferSize bytes.
  const uint8_t* rowBuffer = nullptr;
  int32_t rowBufferSize = 0;
  int32_t rowOriginX = 0;

  std::unique_ptr<HardStack> stateStack;

  // ---- Paths and probes ----
  IPoint current;
  uint8_t probe = 0;
  int32_t probeKind = 0;  // 1 near a segment, 2 at an end, 3 extremes, 4 point at a length
  IPoint probePoint;      // kind 4: x is the target length
  int32_t probeTolerance = 4;
  uint8_t hit = 0;
  IPoint hitPoint;
  double pathLength = 0;
  double hitLength = 0;
  IPoint reference;
  int32_t minDx = 0, maxDx = 0, minDy = 0, maxDy = 0;
  int32_t markerSize = 3;
  uint8_t screenInput = 0;
  double minCurveStep = 0.05;
  double locatorT = 0;
  uint8_t located = 0;
  IPoint locatedPoint;
};

extern PlotContextRec PlotContext;
extern int32_t ChartBackColor;
// The part of the window the plot bitmap covers, set when it is resized.
extern IRectObj PlotPaintRect;

// One entry of the plot-state stack.
struct PlotState {
  uint8_t penMode = pmCopy;
  int32_t color = 0;
  int32_t targetMode = 0;
  int32_t fillMode = 0;
  int32_t penWidth = 1;
  int32_t dashPattern = -1;
  int32_t patternBit = 0;
  TCanvas* canvas = nullptr;
};

void InitPlotContext();
void DonePlotContext();
void CreatePlotPixelStack();
void FreePlotPixelStack();
void CreatePlotStateStack();
void FreePlotStateStack();
void SetPlotTargetMode(int32_t mode);
// Mode 1 also clears the plot bitmap to the chart's background colour.
void SetPlotTarget(int32_t mode);
void ResizePlotBitmap(const IRectObj& screen);
void SetPlotColor(int32_t color);
int32_t GetPlotColor();
void SetPlotPenMode(uint8_t mode);
// A hairline thinner than a pixel (world width x zoom strictly between 0.003 and 1) is
// drawn one pixel wide and as transparent as it is thin.
void SetPlotPenWidth(int32_t width, double worldWidth);
void SetPlotLinePattern(int32_t pattern, int32_t bit);
void PushPlotState();
void PopPlotState();

void PlotCanvasPixel(int32_t x, int32_t y, int32_t color);
int32_t ReadCanvasPixel(int32_t x, int32_t y);
void PlotCanvasSpan(int32_t x1, int32_t x2, int32_t y);
void ReadCanvasSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* row);
void PlotBitmapPixel(int32_t x, int32_t y, int32_t color);
int32_t ReadBitmapPixel(int32_t x, int32_t y);
void PlotBitmapSpan(int32_t x1, int32_t x2, int32_t y);
void ReadBitmapSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* row);

// Orders the ends and keeps them inside ScreenClipRect; false when nothing is visible.
bool ClipSpan(int32_t& x1, int32_t& x2, int32_t y);
// The steps i1..i2 of a line that lie inside ScreenClipRect.
bool ClipLineRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t& i1, int64_t& i2);
bool NextPatternBit();
// The end point is not plotted unless clipping cut the line short.
void PlotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void PlotSmoothLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
int32_t BlendSmoothEdge(int32_t color, int32_t background, double u);

void FillRectByLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void FillIRectByLines(const IRectObj& rect);
void DrawEllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void BlitPlotBitmap(int32_t x, int32_t y);
void BlitPlotBitmapRect(int32_t x, int32_t y, int32_t w, int32_t h);

inline void SpoilPlotPixelLog() {
  if (PlotContext.pixelLog) PlotContext.pixelLog->spoiled = true;
}
// Spoils the log for a line or step that reaches out of its `within`.
inline void LogPlotStepEnds(IPoint a, IPoint b) {
  const PlotPixelLog* log = PlotContext.pixelLog;
  if (log && !(IsPointInIRect(log->within, a) && IsPointInIRect(log->within, b))) SpoilPlotPixelLog();
}
// XOR of a colour into the plot bitmap at every logged pixel.
void XorLoggedPlotPixels(const PlotPixelLog& log, int32_t color);

}  // namespace kv
