/*
 * Draws the scene's objects in two layers. DrawSceneObjects lays out the objects and puts the
 * still ones, and the titles, on a chart bitmap; SceneFrame copies a background bitmap into the
 * frame, steps the objects if asked and draws the changeable ones over it. DrawnIntoBackground
 * decides which layer a movie text belongs to, and lets DrawSceneObject pass over moving objects.
 * The drawing routines take their place from the picture's ScreenRect and their limits from
 * ScreenClipRect, so both must be current before a draw. While the chart is redrawn set.Ready is
 * 0, and a frame made then is the bare background.
 */
#include "kv/mainwindow/behaviour/SceneDrawing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kv/chart/objects/ChartText.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

// Either hook may be empty: titles or chart pictures are then left out.
SceneTextProc SceneTextHook;
SceneChartProc SceneChartHook;

namespace {

using Clock = std::chrono::steady_clock;
double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The text is written without its box, on what lies under it: a title in the colour of
// that ground, black on a chart a program cleared, takes the colour that stands out on it.
void DrawTitle(const TKvObject& o, BMFast& target) {
  const TObjectTitle& t = o.Picture->Title;
  if (t.FontHeight <= 1 || t.Text.empty() || !SceneTextHook) return;
  // A BackColour with anything in its top byte, such as -1, is passed on as -1; otherwise its low
  // 24 bits are.
  const int32_t background = (static_cast<uint32_t>(t.BackColour) >> 24) ? -1 : (t.BackColour & 0xFFFFFF);
  const int32_t ground = GroundUnder(target, t.TextX, t.TextY, t.Extent.width, t.Extent.height);
  const int32_t colour = (ground < 0 ? t.Colour : TextColorOnGround(t.Colour, ground)) & 0xFFFFFF;
  int32_t y = t.TextY;
  size_t start = 0;
  while (true) {
    // A bar ends a line, and an empty part still takes its height: "A||B" at font height 12 puts A
    // at TextY and B 24 pixels further.
    const size_t bar = t.Text.find('|', start);
    const std::string part = TrimText(t.Text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (!part.empty()) SceneTextHook(target, t.TextX, y, part, t.FontHeight, colour, background);
    y += t.FontHeight;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
}

// A picture shown one to one and opaque, between 4-byte bitmaps with rows bottom-up.
// As in the scaled draw, black is the transparent colour of scene pictures and the colour
// value 1 is drawn as black.
void CopySpriteRows(const BMFast& image, BMFast& target, int32_t x, int32_t y) {
  // The columns and rows of the image that fall on the target. An image 20 wide at x = -5 on a
  // target 100 wide gives x0 = 5 and x1 = 20, so 15 pixels go to target columns 0 to 14.
  const int32_t x0 = std::max(0, -x), x1 = std::min(image.width, target.width - x);
  const int32_t y0 = std::max(0, -y), y1 = std::min(image.height, target.height - y);
  if (x0 >= x1 || y0 >= y1) return;
  const int32_t n = x1 - x0;
  for (int32_t j = y0; j < y1; ++j) {
    const uint8_t* src = image.pixels + BMFastOffset(image, x0, j);
    uint8_t* dst = target.pixels + BMFastOffset(target, x + x0, y + j);
    int32_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: black keeps the target, red 1 becomes black.
    const __m128i rgb = _mm_set1_epi32(0xFFFFFF), red1 = _mm_set1_epi32(0x010000), zero = _mm_setzero_si128();
    // With n = 10 this handles 8 pixels and the plain loop below the other 2; both must give the
    // same result for a pixel.
    for (; i + 4 <= n; i += 4) {
      __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i)), rgb);
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + 4 * i));
      // The mask of kept pixels must be taken before red 1 is turned to black, or those pixels
      // would count as transparent and let the target show through.
      const __m128i keep = _mm_cmpeq_epi32(v, zero);
      v = _mm_andnot_si128(_mm_cmpeq_epi32(v, red1), v);
      const __m128i out = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, v));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), out);
    }
#endif
    for (; i < n; ++i) {
      uint32_t v, d;
      std::memcpy(&v, src + 4 * i, 4);
      std::memcpy(&d, dst + 4 * i, 4);
      // The fourth byte is dropped before the comparisons, so a black pixel is recognised whatever
      // that byte holds.
      v &= 0xFFFFFF;
      d = v == 0 ? d : (v == 0x010000 ? 0 : v);
      std::memcpy(dst + 4 * i, &d, 4);
    }
  }
}

// CopySpriteRows does not scale or blend, and clips to the bitmaps but not to ScreenClipRect. A
// picture may take that path only when it needs none of this; the others go through
// StretchDrawBMFast.
bool FitsSpriteRows(const BMFast& image, const BMFast& target, const TKvObject& o) {
  const IRectObj& r = o.Picture->ScreenRect;
  return r.width == image.width && r.height == image.height && o.Transparency <= 0 && image.bytesPerPixel == 4 &&
         target.bytesPerPixel == 4 && IsIRectInside(ScreenClipRect, r);
}

// Prepared pictures show black where they are transparent.
void DrawTranspPic(const TScenePic& pic, BMFast& target, const TKvObject& o) {
  const IRectObj& r = o.Picture->ScreenRect;
  // A negative Colour means the picture has no transparent colour. It must then avoid
  // CopySpriteRows, which would leave its black pixels undrawn.
  const int32_t transparent = pic.Colour < 0 ? -1 : 0;
  if (transparent == 0 && FitsSpriteRows(pic.Image, target, o)) return CopySpriteRows(pic.Image, target, r.x1, r.y1);
  StretchDrawBMFast(pic.Image, target, r.x1, r.y1, r.width, r.height, transparent, o.Transparency);
}

void DrawBitmapAt(const BMFast& image, BMFast& target, const TKvObject& o, int32_t transparent) {
  const IRectObj& r = o.Picture->ScreenRect;
  StretchDrawBMFast(image, target, r.x1, r.y1, r.width, r.height, transparent, o.Transparency);
}

// A movie text is rendered into a bitmap of its own, black where no text is, and drawn
// like a picture. Only the part on the view is rendered, so a text zoomed far beyond the
// screen costs no more than the screen.
void DrawMovieText(TKvObject& o, BMFast& target) {
  const IRectObj& r = o.Picture->ScreenRect;
  IRectObj visible;
  InitIRect(visible, std::max(r.x1, ScreenClipRect.x1), std::max(r.y1, ScreenClipRect.y1),
            std::min(r.x2, ScreenClipRect.x2), std::min(r.y2, ScreenClipRect.y2));
  visible.x1 = std::max(visible.x1, 0);
  visible.y1 = std::max(visible.y1, 0);
  visible.x2 = std::min(visible.x2, target.width - 1);
  visible.y2 = std::min(visible.y2, target.height - 1);
  if (visible.x2 < visible.x1 || visible.y2 < visible.y1) return;
  // The corners are inclusive and were moved after InitIRect, so the size is worked out from them
  // and not read from visible.width and visible.height. Corners 10 and 19 give 10 pixels.
  const int32_t w = visible.x2 - visible.x1 + 1, h = visible.y2 - visible.y1 + 1;
  BMFast text;
  InitBMFast(text, w + (w & 1), h, 4);  // bitmaps are an even number of pixels wide
  IRectObj area{0, 0, r.width - 1, r.height - 1, r.width, r.height};
  // Turns the text's own measures into screen pixels: a ViewZoom of 2 with a Scale of 0.5 gives 4.
  // A Scale of 0 or less would make the division useless, so 1 is used.
  const double f = o.Picture->Scale > 0 ? ViewZoom / o.Picture->Scale : 1.0;
  // The origin is 0 or negative, because visible never starts before r. A text that begins 300
  // pixels left of the view is rendered with originX -300, which brings its visible part to column
  // 0.
  RenderMovieText(*o.Picture->Text, area, text, f, r.x1 - visible.x1, r.y1 - visible.y1,
                  GroundUnder(target, visible.x1, visible.y1, w, h));
  // The bitmap's own width is passed rather than w, so that an odd w does not squeeze the text by
  // the added column.
  StretchDrawBMFast(text, target, visible.x1, visible.y1, text.width, h, 0, o.Transparency);
}

// A moving drawing fades as its object does: the plotting layer blends every pixel by
// the object's transparency.
void RenderChartDrawing(const TKvObject& o, BMFast& target) {
  // The fade is shared by all plotting, so the destructor puts the old value back however the hook
  // ends. The callers have already checked that SceneChartHook is set.
  struct FadeKeeper {
    double saved = PlotContext.fade;
    ~FadeKeeper() { PlotContext.fade = saved; }
  } keep;
  if (o.SKind != 0 && o.Transparency != 0) PlotContext.fade = o.Transparency;
  SceneChartHook(o, target);
}

}  // namespace

// Gives the most frequent colour among sampled points of the rectangle, or -1 when no part of it
// lies on the bitmap or the pixels have fewer than 3 bytes. The far edges are added in 64 bits so
// that a large x or width cannot overflow.
int32_t GroundUnder(const BMFast& b, int32_t x, int32_t y, int32_t width, int32_t height) {
  const int32_t x1 = std::max(x, 0), y1 = std::max(y, 0);
  const auto x2 = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + width, b.width));
  const auto y2 = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + height, b.height));
  if (x1 >= x2 || y1 >= y2 || b.bytesPerPixel < 3) return -1;
  // A grid of some 32 by 32 points tells the ground of a screenful as well as of a word.
  const int32_t stepX = std::max(1, (x2 - x1) / 32), stepY = std::max(1, (y2 - y1) / 32);
  std::vector<int32_t> seen;
  seen.reserve(static_cast<size_t>(((x2 - x1) / stepX + 1) * ((y2 - y1) / stepY + 1)));
  for (int32_t j = y1; j < y2; j += stepY)
    for (int32_t i = x1; i < x2; i += stepX) seen.push_back(PeekBMFastPixel(b, i, j) & 0xFFFFFF);
  // Sorting brings equal colours together, so each run's length is its count. On a tie the lower
  // colour value stays, since a later run must be longer to replace it. The list is not empty
  // here: the first point of the grid is always on the bitmap.
  std::sort(seen.begin(), seen.end());
  int32_t most = seen.front();
  size_t mostCount = 0;
  for (size_t i = 0; i < seen.size();) {
    size_t k = i;
    while (k < seen.size() && seen[k] == seen[i]) ++k;
    if (k - i > mostCount) {
      mostCount = k - i;
      most = seen[i];
    }
    i = k;
  }
  return most;
}

// On entry area.y2 limits how far down lines are written; on return area holds the measured size.
// Its width is the widest line written, rounded up to a multiple of 4 (10 becomes 12), and its
// height is counted in unscaled line heights.
void RenderMovieText(const TMovieText& m, IRectObj& area, BMFast& out, double factor, int32_t originX,
                     int32_t originY, int32_t ground) {
  const int32_t shown = ground < 0 ? m.FontColour : TextColorOnGround(m.FontColour, ground);
  // Black is transparent when the bitmap is drawn: text in black is written as colour 1.
  const int32_t colour = (shown & 0xFFFFFF) == 0 ? 1 : shown & 0xFFFFFF;
  const SceneFont font{m.FontName, std::abs(RoundClampInt32(m.FontHeight * factor)), m.Bold != 0, m.Italic != 0};
  // At least 1, or the line loop below would never advance when a small factor rounds the line
  // height to 0.
  const int32_t step = std::max(1, RoundClampInt32(m.LineHeight * factor));
  int32_t widest = 0;
  auto write = [&](int32_t x, int32_t y, std::string_view line) {
    // The sizes start at 0 because the hook may be unset or the line empty; such a line adds
    // nothing to the widest.
    int32_t w = 0, h = 0;
    if (SceneFontTextHook && !line.empty()) SceneFontTextHook(&out, originX + x, originY + y, line, font, colour, w, h);
    widest = std::max(widest, w);
  };
  if (m.ClockMode >= 1) {
    write(m.OffsetX, m.OffsetY, ClockText(m));
  } else {
    const int32_t count = static_cast<int32_t>(m.Lines.size());
    int32_t line = RoundClampInt32(m.TopLine);
    // Lines wholly above or below the bitmap are skipped without being drawn.
    for (int32_t y = -RoundClampInt32(m.SubLine * factor); y < area.y2; y += step, ++line) {
      if (line < 0 || line >= count) continue;
      if (originY + y + m.OffsetY + step < 0 || originY + y + m.OffsetY >= out.height) continue;
      write(m.OffsetX, y + m.OffsetY, TrimTextSide(m.Lines[static_cast<size_t>(line)], kSideRight));
    }
  }
  const int32_t width = (widest + 3) / 4 * 4;
  const int64_t height = int64_t(std::max<size_t>(m.Lines.size(), 1)) * m.LineHeight;
  InitIRect(area, 0, 0, width - 1, static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX)));
}

// Pictures with a side above kMaxDrawnSide count as off the screen, even when part of them would
// show.
bool ObjectOnScreen(const TKvObject& o) {
  if (!o.Picture) return false;
  const IRectObj& r = o.Picture->ScreenRect;
  return r.width <= kMaxDrawnSide && r.height <= kMaxDrawnSide && IsIRectOverlapping(r, ScreenClipRect);
}

// A referenced movie supplies the images while the frame number comes from the object's own
// MovieRef, so objects sharing one movie can show different frames. False means nothing was drawn.
bool DrawMovieFrame(TKvObjSet& set, TKvObject& o, BMFast& target) {
  if (!ObjectOnScreen(o)) return false;
  TObjectPicture& p = *o.Picture;
  TTranspMovie* movie = nullptr;
  int32_t frame = 1;
  if (p.Kind == kPictureMovie && p.Movie) {
    movie = p.Movie.get();
    frame = movie->CurrentFrame;
  } else if ((p.Kind == kPictureMovieRef || p.Kind == kPictureMovieFrame) && p.MovieRef) {
    movie = ReferencedMovie(*p.MovieRef, &set);
    frame = p.MovieRef->CurrentFrame;
  }
  if (!movie || movie->Images.frameCount <= 0) return false;
  // The selected frame view belongs to the movie, which several objects may share, so it is chosen
  // anew right before each draw. The clamp turns frame 0 into 1, and frame 9 of 6 into 6.
  SelectPicCollectionFrame(movie->Images, std::clamp(frame, 1, movie->Images.frameCount));
  if (!movie->Images.frameView) return false;
  // Movie images have their transparent colour turned black when they are prepared.
  const BMFast& image = *movie->Images.frameView;
  const IRectObj& r = o.Picture->ScreenRect;
  if (FitsSpriteRows(image, target, o)) CopySpriteRows(image, target, r.x1, r.y1);
  else DrawBitmapAt(image, target, o, 0);
  return true;
}

// Only objects with SKind 0 qualify, and of these only pictures that do not change by themselves:
// a movie needs a Rate of 0 or less, a movie text a Speed of exactly 0.
bool DrawnIntoBackground(const TKvObject& o) {
  if (!o.Picture || o.SKind != 0) return false;
  const TObjectPicture& p = *o.Picture;
  switch (p.Kind) {
    case kPictureStill:
    case kPictureChart:
    case kPictureMovieFrame:
      return true;
    case kPictureMovie:
      return p.Movie && p.Movie->Rate <= 0;
    case kPictureMovieText:
      return p.Text && p.Text->Speed == 0;
    default:
      return false;
  }
}

void DrawSceneObject(TKvObjSet& set, TKvObject& o, BMFast& chart) {
  if (!o.Picture) return;
  // The layout must come before the on-screen tests and the draws, which read ScreenRect.
  LayoutObjectAtScreenPoint(o);
  TObjectPicture& p = *o.Picture;
  if (DrawnIntoBackground(o)) {
    if (p.Kind == kPictureStill && p.Still && ObjectOnScreen(o)) DrawTranspPic(*p.Still, chart, o);
    else if (p.Kind == kPictureChart && p.Chart && SceneChartHook) RenderChartDrawing(o, chart);
    else if (p.Kind == kPictureMovieFrame || p.Kind == kPictureMovie) DrawMovieFrame(set, o, chart);
    else if (p.Kind == kPictureMovieText && ObjectOnScreen(o)) DrawMovieText(o, chart);
  }
  // Titles of moving objects are written here too; SceneFrame writes none.
  DrawTitle(o, chart);
}

void DrawObjectPreview(TKvObjSet& set, TKvObject& o, BMFast& box) {
  if (!o.Picture) return;
  TObjectPicture& p = *o.Picture;
  // The picture is laid out around the middle of the box, and this layout is not undone
  // afterwards, unlike the clip rectangle.
  LayoutPicture(p, box.width / 2, box.height / 2);
  // The box is the screen while the preview draws.
  const IRectObj clip = ScreenClipRect;
  ScreenClipRect = IRectObj{0, 0, box.width - 1, box.height - 1, box.width, box.height};
  if (p.Kind == kPictureStill && p.Still && ObjectOnScreen(o)) DrawTranspPic(*p.Still, box, o);
  else if (p.Kind == kPictureMovieText && p.Text && ObjectOnScreen(o)) DrawMovieText(o, box);
  else if (p.Kind != kPictureChart) DrawMovieFrame(set, o, box);
  DrawTitle(o, box);
  ScreenClipRect = clip;
}

void DrawSceneObjects(TKvObjSet& set, BMFast& chart) {
  // SceneFrame neither steps nor draws objects while Ready is 0.
  set.Ready = 0;
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    // Movie frames follow the set's movies as they come and go; only names of files can
    // name a movie.
    if (o.Picture && o.Picture->Kind == kPictureMovieFrame && o.Picture->MovieRef &&
        o.Picture->FileName.find('.') != std::string::npos)
      BindMovieFrame(*o.Picture->MovieRef, o.Picture->FileName, o.Picture->Frame, &set);
    DrawSceneObject(set, o, chart);
  }
  set.Ready = 1;
}

namespace {

// The outline of the rectangle x1..x2-1 by y1..y2-1 XORed with the mask; sides off the
// bitmap are left out rather than drawn along its edge.
void XorOutline(BMFast& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) {
  // The far corner becomes inclusive: x1 = 10 and x2 = 13 cover columns 10 to 12. A rectangle left
  // without a pixel draws nothing.
  --x2;
  --y2;
  if (x2 < x1 || y2 < y1) return;
  auto flip = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
    PokeBMFastPixel(b, x, y, PeekBMFastPixel(b, x, y) ^ (mask & 0xFFFFFF));
  };
  // The loop is cut to one column beyond the bitmap on either side, so the outline of a hugely
  // zoomed object costs no more than the bitmap's width; flip drops what is still outside.
  const int32_t fromX = std::max(x1, -1), toX = std::min(x2, b.width);
  for (int32_t x = fromX; x <= toX; ++x) {
    flip(x, y1);
    // Flipping a pixel twice would restore it. A rectangle one row high is therefore drawn as one
    // line, and the vertical sides below leave out the corners. For the same reason drawing the
    // whole frame again removes it.
    if (y2 != y1) flip(x, y2);
  }
  const int32_t fromY = std::max(y1 + 1, -1), toY = std::min(y2 - 1, b.height);
  for (int32_t y = fromY; y <= toY; ++y) {
    flip(x1, y);
    if (x2 != x1) flip(x2, y);
  }
}

}  // namespace

void DrawSelectionFrame(const TKvObject& o, BMFast& target) {
  if (!o.Picture) return;
  const TObjectPicture& p = *o.Picture;
  if (!p.HasBody() && p.Title.Text.empty()) return;
  const IRectObj& r = p.HitRect;
  if (!IsIRectOverlapping(r, ScreenClipRect)) return;
  // A locked object gets a single line in its own colour, the others a double one, the second a
  // pixel further in.
  if (o.Locked) return XorOutline(target, r.x1, r.y1, r.x2, r.y2, kLockedFrameColour);
  const int32_t colour = SelectionFrameColour();
  XorOutline(target, r.x1, r.y1, r.x2, r.y2, colour);
  XorOutline(target, r.x1 + 1, r.y1 + 1, r.x2 - 1, r.y2 - 1, colour);
}

int32_t SelectionFrameColour() { return InterfaceColors[7]; }

void DrawSelectionFrames(TKvObjSet& set, BMFast& target) {
  set.Ready = 0;
  // The selection holds positions, so a position for which the set gives no object is passed over.
  for (int32_t n : SelectedObjects)
    if (const TKvObject* o = set.At(n)) DrawSelectionFrame(*o, target);
  set.Ready = 1;
}

namespace {

// Shared by the stepping and the plain draw. True means something was drawn over the background;
// split, when given, has its times added to, so a caller can sum several frames.
bool SceneFrame(TKvObjSet& set, const BMFast& background, BMFast& frame, double nowMs, FrameSplit* split,
                StepThreads threads, bool step) {
  auto t = Clock::now();
  CopyBMFastPixels(frame, background);
  if (split) split->copyMs += MsSince(t);
  if (!set.Ready) return false;
  // Removal comes before the pass gathers its arrays and before positions are handed to the steps.
  // An object that ends during the loop is just skipped, and goes at the start of the next ready
  // frame.
  RemoveEndedObjects(set);
  const SceneStepPass pass(set, threads);
  bool changed = false;
  double stepMs = 0, drawMs = 0;
  // Count is read again on each round, so an object appended by a step gets its turn in the same
  // frame.
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (!o.Picture) continue;
    TObjectPicture& p = *o.Picture;
    const auto s = split ? Clock::now() : Clock::time_point{};
    const int32_t kind = p.Kind;
    // Still pictures and charts with SKind 0 are neither stepped nor drawn here, since
    // DrawSceneObject puts them on the chart.
    if ((kind == kPictureStill || kind == kPictureChart) && o.SKind == 0) continue;
    if (step) StepObject(set, o, false, i, nowMs);
    const auto d = split ? Clock::now() : Clock::time_point{};
    if (split) stepMs += std::chrono::duration<double, std::milli>(d - s).count();
    if (o.Ended) continue;
    if (kind == kPictureStill && p.Still && ObjectOnScreen(o)) {
      DrawTranspPic(*p.Still, frame, o);
      changed = true;
    } else if (kind == kPictureChart && p.Chart && SceneChartHook) {
      RenderChartDrawing(o, frame);
      changed = true;
    } else if (kind == kPictureMovie || kind == kPictureMovieRef) {
      // The draw stands before the "or": the other way round it would be skipped once changed is
      // true.
      changed = DrawMovieFrame(set, o, frame) || changed;
    } else if (kind == kPictureMovieText && p.Text && !DrawnIntoBackground(o) && ObjectOnScreen(o)) {
      DrawMovieText(o, frame);
      changed = true;
    }
    if (o.Smoke && o.Smoke->Count > 0) {
      DrawDotSet(*o.Smoke, frame);
      changed = true;
    }
    if (split) drawMs += MsSince(d);
  }
  if (split) {
    split->stepMs += stepMs;
    split->drawMs += drawMs;
  }
  return changed;
}

}  // namespace

bool AnimateSceneFrame(TKvObjSet& set, const BMFast& background, BMFast& frame, double nowMs, FrameSplit* split,
                       StepThreads threads) {
  return SceneFrame(set, background, frame, nowMs, split, threads, true);
}

bool DrawSceneFrame(TKvObjSet& set, const BMFast& background, BMFast& frame) {
  // The time of 0 goes unused, as no object is stepped. Ended objects are still removed from the
  // set.
  return SceneFrame(set, background, frame, 0, nullptr, StepThreads::Auto, false);
}

}  // namespace kv
