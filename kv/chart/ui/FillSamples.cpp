/*
 * Renders fills into off-screen pictures and copies them into a paint box. A SampleScope swaps the
 * renderer's global state for a fresh plot of the sample's size, RenderGradient draws one filled
 * rectangle through the ordinary polygon code, and the scope's destructor puts the globals back.
 * The two public painters choose size, position and outline, then draw the returned picture on the
 * box's canvas. Since the state is global, a render must not overlap with other plotting.
 */
#include "kv/chart/ui/FillSamples.h"

#include <QPainter>
#include <cmath>
#include <utility>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"

namespace kv {
namespace {

// The three bytes are equal, so the value is the same grey in RGB and BGR order and matches the
// brush set in PaintGradientSample.
constexpr int32_t kSilver = 0xC0C0C0;

// A plot bitmap of the sample's size with a unit view centred on it. Whatever the
// editor had set up (plot context, view, gradient and frame buffers) is put aside and
// comes back when the scope ends.
class SampleScope {
 public:
  // Owning globals are moved out and plain ones copied. The initializers must finish before the
  // body runs, because the body overwrites the same globals.
  SampleScope(int32_t w, int32_t h)
      : plot_(std::move(PlotContext)),
        zoom_(ViewZoom),
        origin_(ViewOrigin),
        centre_(ScreenCentre),
        screenView_(ScreenViewRect),
        worldView_(WorldViewRect),
        clip_(ScreenClipRect),
        worldViewI_(WorldViewIRect),
        halfWidth_(ViewHalfWidth),
        rulerStep_(RulerStep),
        scrollUnit_(ScrollUnit),
        smallStep_(SmallScrollStep),
        largeStep_(LargeScrollStep),
        paintRect_(PlotPaintRect),
        gradient_(GradientState),
        frames_(std::move(RecordedFrameSet)),
        frame_(std::move(RecordFrame)),
        values_(std::move(FrameValueList)),
        recording_(FrameRecording),
        active_(RecordingActive) {
    PlotContext = PlotContextRec{};
    ViewZoom = 1.0;
    // The origin is the middle pixel: a 120 x 120 sample gives (59, 59), the same point from which
    // the direction line starts.
    ViewOrigin = {(w - 1) / 2, (h - 1) / 2};
    SetChartViewRect({0, 0, w - 1, h - 1});
    InitIRect(ScreenClipRect, 0, 0, w - 1, h - 1);  // the whole sample, not a multiple of 4
    CreatePlotStateStack();
    CreatePlotPixelStack();
    InitPlotContext();
    SetPlotTargetMode(1);
    SetPlotPenMode(pmCopy);
    ResetGradientState();
  }
  ~SampleScope() {
    // The release calls act on the globals, so the sample's own plot must be torn down before the
    // saved values move back in. In the other order the editor's plot would be freed.
    DonePlotContext();
    FreePlotPixelStack();
    FreePlotStateStack();
    FreeFrameBuffers();
    PlotContext = std::move(plot_);
    ViewZoom = zoom_;
    ViewOrigin = origin_;
    ScreenCentre = centre_;
    ScreenViewRect = screenView_;
    WorldViewRect = worldView_;
    ScreenClipRect = clip_;
    WorldViewIRect = worldViewI_;
    ViewHalfWidth = halfWidth_;
    RulerStep = rulerStep_;
    ScrollUnit = scrollUnit_;
    SmallScrollStep = smallStep_;
    LargeScrollStep = largeStep_;
    PlotPaintRect = paintRect_;
    GradientState = gradient_;
    RecordedFrameSet = std::move(frames_);
    RecordFrame = std::move(frame_);
    FrameValueList = std::move(values_);
    FrameRecording = recording_;
    RecordingActive = active_;
  }
  // A second scope holding the same saved state would restore it twice, so copying is ruled out.
  SampleScope(const SampleScope&) = delete;
  SampleScope& operator=(const SampleScope&) = delete;

 private:
  PlotContextRec plot_;
  double zoom_;
  IPoint origin_, centre_;
  TRect screenView_, worldView_;
  IRectObj clip_, worldViewI_;
  int32_t halfWidth_, rulerStep_, scrollUnit_, smallStep_, largeStep_;
  IRectObj paintRect_;
  GradientStateRec gradient_;
  std::unique_ptr<PolyFrameObj> frames_;
  std::unique_ptr<FrameObj> frame_;
  std::unique_ptr<IArrayObj> values_;
  uint8_t recording_, active_;
};

// Renders the gradient over a w x h sample; the line is drawn when its width is set.
// Returns the picture.
QImage RenderGradient(const GradientRec& source, int32_t w, int32_t h, int32_t background, int32_t lineWidth,
                      int32_t lineColor, bool direction) {
  SampleScope scope(w, h);
  FillBMFastRect(*PlotContext.bitmap, 0, 0, w - 1, h - 1, background);
  GradientRec g = source;
  // g is a copy, so correcting the kind and the sine and cosine here does not reach the caller's
  // record.
  g.kind = ShownGradientKind(g.kind);
  if (g.kind == 1) {
    // Both are derived from the angle again, so a record with only its angle filled in still draws
    // correctly.
    g.sine = std::sin(g.angle);
    g.cosine = std::cos(g.angle);
  }
  IRectObj target;
  InitIRect(target, 0, 0, w - 1, h - 1);
  std::unique_ptr<TPolyObj> figure = NewRectPolyFromScreen(target);
  SetGradientFill(*figure, g);
  if (lineWidth > 0) SetPixelLine(*figure, lineWidth, lineColor);
  else ClearLineStyle(*figure);
  CreateFrameBuffers();
  RenderPoly(*figure);
  FreeFrameBuffers();
  figure.reset();
  if (direction && g.kind == 1) {
    const int32_t cx = (w - 1) / 2, cy = (h - 1) / 2;
    // XOR with white inverts what lies below, which keeps the line visible over dark and light
    // colours alike.
    SetPlotPenMode(pmXor);
    SetPlotColor(0xFFFFFF);
    // The line is w long, not half of it, so it runs out of the box: at angle 0 and w = 120 it
    // goes from x = 59 to 179, past the last column 119.
    PlotLine(cx, cy, cx + static_cast<int32_t>(std::nearbyint(w * g.cosine)),
             cy + static_cast<int32_t>(std::nearbyint(w * g.sine)));
  }
  // The return value is built before the scope's destructor runs, while PlotContext still holds
  // the sample's bitmap.
  return MakeBMFastPicture(*PlotContext.bitmap);
}

}  // namespace

// The result is within 1 to 3, so the dialogs can index their three captions with kind - 1.
uint8_t ShownGradientKind(uint8_t kind) { return kind == 0 ? 1 : kind > 3 ? 3 : kind; }

void PaintGradientSample(TPaintBox* box, const GradientRec& gradient) {
  if (!box) return;
  box->brushColor = QColor(0xC0, 0xC0, 0xC0);
  box->brushStyle = Qt::SolidPattern;
  QImage& canvas = box->Canvas();
  const QImage picture = RenderGradient(gradient, canvas.width(), canvas.height(), kSilver, 0, 0, true);
  QPainter p(&canvas);
  p.drawImage(0, 0, picture);
  box->update();
}

// Note the argument order: height comes before width, and y is last. Fill kinds outside the
// branches below paint nothing.
void PaintFillSample(TPaintBox* box, const TFillObj& fill, int32_t x, int32_t height, int32_t width, int32_t y) {
  if (!box || width < 1 || height < 1) return;
  int32_t lineWidth = 0, lineColor = 0;
  if (fill.lineKind == 1) GetPixelLine(fill, lineWidth, lineColor);
  // The plain rectangles get a pen only at width exactly 1, while the gradient branch passes the
  // full line width to the renderer.
  const int32_t penWidth = lineWidth == 1 ? 1 : 0;
  int32_t color = 0;
  GradientRec g;
  if (fill.fillKind == 0) {
    PaintColorRect(kNoFillColor, lineColor, penWidth, box, x, y, width, height);
  } else if (fill.fillKind == 2 && GetSolidFill(fill, color)) {
    PaintColorRect(color, lineColor, penWidth, box, x, y, width, height);
  } else if (fill.fillKind >= 4 && fill.fillKind <= 6 && GetGradientFill(fill, g)) {
    const QImage picture = RenderGradient(g, width, height, kSilver, lineWidth, lineColor, false);
    QPainter p(&box->Canvas());
    p.drawImage(x, y, picture);
    box->update();
  }
}

}  // namespace kv
