// Turning a frame's colour indices into a bitmap with a palette and a transparency
// mask, and drawing it onto a canvas.
#include <algorithm>
#include <cstring>

#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFDither.h"
#include "kv/graphics/GIFImage.h"

namespace kv {

namespace {

// a x b / c rounded, halves away from zero; -1 for c = 0, as the window system's MulDiv.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t p = int64_t{a} * b;
  // Division cuts toward zero, so half of c is added away from zero first: 7 x 3 / 2 gives (21 +
  // 1) / 2 = 11, and -7 x 3 / 2 gives -11.
  const int64_t q = (p < 0) != (c < 0) ? (p - c / 2) / c : (p + c / 2) / c;
  return static_cast<int>(q);
}

}  // namespace

void TGIFSubImage::DropBitmap() { bitmap_.reset(); }

// Only marks the mask as wanted again; the next EnsureMask on a transparent frame builds it.
void TGIFSubImage::DropMask() {
  mask_.clear();
  hasMask_ = false;
  needMask_ = true;
}

bool TGIFSubImage::EnsureMask() {
  if (needMask_ && transparent_) {
    // The mask is a by-product of Render, and FrameBitmap would return a cached bitmap without
    // rendering. Render clears needMask_, so a frame without masked pixels is not rendered again
    // at each paint.
    DropBitmap();
    FrameBitmap();
  }
  return hasMask_;
}

// The palette of an existing bitmap comes first, because its pixels are indices into it. A frame
// without a table of its own borrows the picture's palette, which is not kept in palette_, so a
// later change of it is seen.
TGIFPaletteHandle TGIFSubImage::FramePalette() {
  if (bitmap_ && bitmap_->palette) return bitmap_->palette;
  if (palette_) return palette_;
  if (image_ && image_->UsesDither()) return palette_ = WebSafePalette();
  if (colorMap_.Count() == 0) return image_ ? image_->GetPalette() : nullptr;
  return palette_ = colorMap_.MakePalette();
}

// A bitmap rendered with another palette is discarded and made again on demand. Null lets
// FramePalette choose afresh.
void TGIFSubImage::SetFramePalette(TGIFPaletteHandle palette) {
  if (palette == palette_) return;
  if (bitmap_ && bitmap_->palette != palette) {
    bitmap_.reset();
    if (image_) {
      image_->paletteModified = true;
      image_->Changed();
    }
  }
  palette_ = std::move(palette);
}

const TGIFBitmap* TGIFSubImage::FrameBitmap() {
  if (bitmap_) return bitmap_.get();
  if (Empty()) return nullptr;
  if (image_) image_->Progress(psGIFStarting, 0, false, "Rendering...");
  try {
    // Render stores the bitmap as its last step, so a throw leaves bitmap_ empty.
    Render();
  } catch (...) {
    if (image_) image_->Progress(psGIFEnding, 0, image_->paletteModified, "Rendering...");
    throw;
  }
  if (image_) {
    image_->Progress(psGIFEnding, 100, image_->paletteModified, "Rendering...");
    if (image_->paletteModified) image_->Changed();
  }
  return bitmap_.get();
}

void TGIFSubImage::Render() {
  const bool dithered = image_ && image_->UsesDither();
  auto bitmap = std::make_unique<TGIFBitmap>();
  TGIFPaletteHandle palette;
  if (dithered) {
    palette = WebSafePalette();
    // Dithered pixels are indices into the web-safe table, so that palette replaces one set
    // earlier.
    palette_ = palette;
  } else {
    palette = FramePalette();
  }
  // Height comes before width in this call.
  TDIBWriter writer(*bitmap, palette, height, width, pfGIF8bit);
  const bool maskWanted = needMask_ && transparent_;
  needMask_ = false;
  const int transparentIndex = maskWanted ? TransparentIndex() : -1;
  const size_t maskRow = static_cast<size_t>(MaskRowBytes());
  std::vector<uint8_t> mask;
  if (maskWanted) mask.assign(maskRow * height, 0);
  bool anyMasked = false;
  auto setMaskBit = [&](int x, int y) {
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1 of its row.
    mask[static_cast<size_t>(y) * maskRow + static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    anyMasked = true;
  };

  if (!dithered) {
    for (int y = 0; y < height; ++y) {
      if (y % 32 == 0 && image_) image_->Progress(psGIFRunning, y * 100 / height, false, "Rendering...");
      const uint8_t* src = data_.data() + static_cast<size_t>(y) * width;
      std::memcpy(writer.RowPointer(y), src, width);
      if (maskWanted)
        for (int x = 0; x < width; ++x)
          if (src[x] == transparentIndex) setMaskBit(x, y);
    }
  } else {
    TGIFColorMap& map = ActiveColorMap();
    TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer engine(width, lookup);
    int fill = 0;
    if (maskWanted) {
      const TColor c = map.ColorAt(transparentIndex);
      fill = MulDiv(6, TColorGreen(c), 51) + TColorBlue(c) / 51 + MulDiv(36, TColorRed(c), 51) + 1;
      // The web-safe table has 216 entries: white would otherwise give 216.
      fill = std::clamp(fill, 0, 215);
    }
    for (int y = 0; y < height; ++y) {
      if (y % 32 == 0 && image_) image_->Progress(psGIFRunning, y * 100 / height, false, "Rendering...");
      const uint8_t* src = data_.data() + static_cast<size_t>(y) * width;
      uint8_t* out = writer.RowPointer(y);
      // Pixels skipped as transparent keep this fill value in the bitmap.
      std::memset(out, fill, width);
      // The ditherer chooses the column, and the loop ends when it leaves the row on either side.
      // Each pass must therefore call PickIndex or Skip, or the column would not move on.
      for (int x = engine.Column(); x >= 0 && x < width; x = engine.Column()) {
        if (maskWanted && src[x] == transparentIndex) {
          setMaskBit(x, y);
          engine.Skip();
          continue;
        }
        const TColor c = map.ColorAt(src[x]);
        out[x] = static_cast<uint8_t>(engine.PickIndex(TColorRed(c), TColorGreen(c), TColorBlue(c)));
      }
      engine.EndRow();
    }
  }
  if (maskWanted && anyMasked) {
    mask_ = std::move(mask);
    hasMask_ = true;
  }
  writer.Finish();
  bitmap_ = std::move(bitmap);
}

void TGIFSubImage::PaintFrame(TCanvas& canvas, const TRect& r, bool tile, bool transparent) {
  if (tile || !image_) {
    PaintFrameAt(canvas, r, tile, transparent);
    return;
  }
  // Here r stands for the whole picture. Both edges are scaled, not the width, so touching frames
  // still touch: with a picture 100 wide drawn into 50, a frame from 5 to 15 covers 3 to 8, and
  // one starting at 15 starts at 8.
  const int rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  const int pw = image_->Width(), ph = image_->Height();
  const TRect scaled{r.Left + MulDiv(left, rw, pw), r.Top + MulDiv(top, rh, ph), r.Left + MulDiv(left + width, rw, pw),
                     r.Top + MulDiv(top + height, rh, ph)};
  PaintFrameAt(canvas, scaled, false, transparent);
}

void TGIFSubImage::PaintFrameAt(TCanvas& canvas, const TRect& r, bool tile, bool transparent) {
  // Must precede FrameBitmap: it may drop the bitmap and render another, which would leave an
  // earlier pointer dangling.
  const bool masked = transparent && transparent_ && EnsureMask();
  const TGIFBitmap* bitmap = FrameBitmap();
  if (!bitmap) return;
  // Nearest-pixel stretch of the whole bitmap into d, masked pixels left alone.
  auto stretch = [&](const TRect& d) {
    const int dw = d.Right - d.Left, dh = d.Bottom - d.Top;
    if (dw <= 0 || dh <= 0) return;
    const int x0 = std::max(d.Left, 0), x1 = std::min(d.Right, canvas.Width());
    const int y0 = std::max(d.Top, 0), y1 = std::min(d.Bottom, canvas.Height());
    for (int y = y0; y < y1; ++y) {
      // Measured from the unclipped top, so a target partly off the canvas shows the right part. A
      // bitmap 4 high drawn 8 high takes row 2 at offset 5.
      const int sy = static_cast<int>(int64_t{y - d.Top} * bitmap->height / dh);
      for (int x = x0; x < x1; ++x) {
        const int sx = static_cast<int>(int64_t{x - d.Left} * bitmap->width / dw);
        if (masked && MaskBit(sx, sy)) continue;
        canvas.SetPixel(x, y, bitmap->ColorAt(sx, sy));
      }
    }
  };
  if (!tile) {
    stretch(r);
    return;
  }
  // Tiles repeat at the picture's size, with the frame at its offset in each. Without a picture
  // the steps are 0, and the breaks below stop after one copy.
  const int stepX = image_ ? image_->Width() : 0, stepY = image_ ? image_->Height() : 0;
  for (int ty = r.Top + top; ty < r.Bottom; ty += stepY) {
    for (int tx = r.Left + left; tx < r.Right; tx += stepX) {
      stretch(TRect{tx, ty, tx + width, ty + height});
      if (stepX <= 0) break;
    }
    if (stepY <= 0) break;
  }
}

}  // namespace kv
