/*
 * Plays the frames of a GIF onto one screen bitmap, so that the caller sees the complete picture
 * after each frame. For every usable frame the main loop undoes the previous one as its disposal
 * asks, saves the pixels below if they will be needed again, draws the new frame and calls back.
 * All of this works on the frame's rectangle clipped to the screen.
 */
#include "kv/graphics/GIFCoalesce.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {

namespace {

// A part of the screen, columns x1..x2 - 1 and rows y1..y2 - 1.
struct CoalesceArea {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool Empty() const { return x1 >= x2 || y1 >= y2; }
  size_t RowBytes(const BMFast& s) const { return static_cast<size_t>(x2 - x1) * static_cast<size_t>(s.bytesPerPixel); }
};

CoalesceArea FrameAreaOnScreen(const TGIFSubImage& f, const BMFast& s) {
  CoalesceArea a;
  a.x1 = std::clamp<int32_t>(f.left, 0, s.width);
  a.y1 = std::clamp<int32_t>(f.top, 0, s.height);
  // A frame at left 90 and 20 wide on a screen of 100 gives columns 90 to 99. One wholly outside
  // has both edges clamped to the same value, which makes the area empty.
  a.x2 = std::clamp<int32_t>(int32_t{f.left} + f.width, 0, s.width);
  a.y2 = std::clamp<int32_t>(int32_t{f.top} + f.height, 0, s.height);
  return a;
}

std::vector<uint8_t> SaveScreenArea(const BMFast& s, const CoalesceArea& a) {
  std::vector<uint8_t> bytes;
  if (a.Empty()) return bytes;
  const size_t row = a.RowBytes(s);
  bytes.resize(row * static_cast<size_t>(a.y2 - a.y1));
  for (int32_t y = a.y1; y < a.y2; ++y)
    std::memcpy(bytes.data() + row * static_cast<size_t>(y - a.y1), s.pixels + BMFastOffset(s, a.x1, y), row);
  return bytes;
}

void RestoreScreenArea(BMFast& s, const CoalesceArea& a, const std::vector<uint8_t>& bytes) {
  const size_t row = a.RowBytes(s);
  // The saved bytes are packed without gaps, so a size that does not fit this area means they were
  // not saved from it, and nothing is written.
  if (a.Empty() || bytes.size() != row * static_cast<size_t>(a.y2 - a.y1)) return;
  for (int32_t y = a.y1; y < a.y2; ++y)
    std::memcpy(s.pixels + BMFastOffset(s, a.x1, y), bytes.data() + row * static_cast<size_t>(y - a.y1), row);
}

void ClearScreenArea(BMFast& s, const CoalesceArea& a) {
  if (a.Empty()) return;
  for (int32_t y = a.y1; y < a.y2; ++y) std::memset(s.pixels + BMFastOffset(s, a.x1, y), 0, a.RowBytes(s));
}

// The frame's pixels that are not transparent, each through the table of its colours.
template <int D>
void DrawFrameOnScreen(TGIFSubImage& f, BMFast& s, const CoalesceArea& a) {
  // Starts zeroed, so an index past the colour map paints black, and with 4 bytes per pixel the
  // fourth byte is written as 0.
  uint8_t colours[256][4] = {};
  TGIFColorMap& map = f.ActiveColorMap();
  for (int i = 0; i < map.Count() && i < 256; ++i) {
    const TGIFColor& c = map.Entry(i);
    colours[i][0] = c.blue;
    colours[i][1] = c.green;
    colours[i][2] = c.red;
  }
  // -1 equals no byte value, so without a transparent index the whole row is copied.
  const int transparent = f.Transparent() && f.GraphicControl() ? f.TransparentIndex() : -1;
  const uint8_t* data = f.Data().data();
  const size_t width = f.width;
  const size_t n = static_cast<size_t>(a.x2 - a.x1);
  for (int32_t y = a.y1; y < a.y2; ++y) {
    // Screen row 12 of a frame whose top is 10 reads frame row 2. Nothing is checked here;
    // HoldsScreenPixels has already made sure that the data covers width x height.
    const uint8_t* src = data + static_cast<size_t>(y - f.top) * width + static_cast<size_t>(a.x1 - f.left);
    uint8_t* dst = s.pixels + BMFastOffset(s, a.x1, y);
    if (transparent < 0) {
      for (size_t i = 0; i < n; ++i) std::memcpy(dst + i * D, colours[src[i]], D);
    } else {
      for (size_t i = 0; i < n; ++i)
        if (src[i] != transparent) std::memcpy(dst + i * D, colours[src[i]], D);
    }
  }
}

bool HoldsScreenPixels(const TGIFSubImage& f) {
  return !f.Empty() && f.Data().size() == size_t{f.width} * f.height;
}

}  // namespace

int CountGIFScreenFrames(TGIFImage& image) {
  int n = 0;
  // Uses the same test as CoalesceGIFFrames, so the count matches the number of callbacks when the
  // screen is accepted and none of them returns false.
  for (int i = 0; i < image.Images().Count(); ++i) n += HoldsScreenPixels(image.Images().Item(i)) ? 1 : 0;
  return n;
}

void CoalesceGIFFrames(TGIFImage& image, BMFast& screen, const std::function<bool(int index)>& shown) {
  // Other screens are left untouched and the callback is never called.
  if (!screen.pixels || (screen.bytesPerPixel != 3 && screen.bytesPerPixel != 4)) return;
  CoalesceArea last;
  int lastDisposal = 0;
  std::vector<uint8_t> under;  // what lay under the last frame, when it gives it back
  for (int i = 0; i < image.Images().Count(); ++i) {
    TGIFSubImage& f = image.Images().Item(i);
    // A skipped frame does not change the pending disposal, and the index passed to the callback
    // still counts it.
    if (!HoldsScreenPixels(f)) continue;
    // Disposal 2 clears the old area to zero and 3 puts back what was under it. Both need the
    // previous rectangle, so they come before last is replaced.
    if (lastDisposal == 2) ClearScreenArea(screen, last);
    if (lastDisposal == 3) RestoreScreenArea(screen, last, under);
    last = FrameAreaOnScreen(f, screen);
    lastDisposal = f.GraphicControl() ? f.GraphicControl()->Disposal() : 0;
    // Saved after the previous frame's disposal and before drawing, so it holds exactly what the
    // new frame covers.
    under = lastDisposal == 3 ? SaveScreenArea(screen, last) : std::vector<uint8_t>();
    if (!last.Empty()) {
      if (screen.bytesPerPixel == 4)
        DrawFrameOnScreen<4>(f, screen, last);
      else
        DrawFrameOnScreen<3>(f, screen, last);
    }
    // Called even for a frame wholly off the screen. The frame's own disposal is still pending
    // here, so stopping leaves it visible, as does reaching the last frame.
    if (!shown(i)) return;
  }
}

}  // namespace kv
