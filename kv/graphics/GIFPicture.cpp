// The picture as a whole: frames made from bitmaps and other pictures, the picture's
// bitmap, its size, and drawing a still frame.
#include <algorithm>
#include <cstring>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFDither.h"
#include "kv/graphics/GIFImage.h"

namespace kv {

// ---- frame import ----

TGIFGraphicControlExtension& TGIFSubImage::EnsureGraphicControl() {
  if (graphicControl_) return *graphicControl_;
  auto gce = std::make_unique<TGIFGraphicControlExtension>(*this);
  // The reference is taken before the move: only ownership passes to the list, the object stays at
  // its address.
  TGIFGraphicControlExtension& made = *gce;
  extensions_.Add(std::move(gce));
  return made;
}

// Makes a deep copy. The self test must come first, because Clear would wipe the very frame being
// copied; a null or empty source leaves this frame cleared.
void TGIFSubImage::Assign(const TGIFSubImage* source) {
  if (source == this) return;
  Clear();
  if (!source || source->Empty()) return;
  separator = source->separator;
  left = source->left;
  top = source->top;
  width = source->width;
  height = source->height;
  descriptorFlags = source->descriptorFlags;
  data_ = source->data_;
  loadedCode_ = source->loadedCode_;
  loadedSum_ = source->loadedSum_;
  colorMap_.Assign(source->colorMap_);
  // Extensions are written to bytes and loaded again, which builds new objects for this frame
  // instead of sharing the source's.
  if (source->extensions_.Count() > 0) {
    GIFOutput bytes;
    for (int i = 0; i < source->extensions_.Count(); ++i) source->extensions_.Item(i).SaveToStream(bytes);
    GIFInput in(bytes);
    extensions_.LoadFromStream(in, *this);
  }
  // Must follow the loading above: the flag holds only if this frame now has a graphic control
  // that is itself transparent.
  transparent_ = source->transparent_ && graphicControl_ && graphicControl_->Transparent();
  if (source->bitmap_) bitmap_ = std::make_unique<TGIFBitmap>(*source->bitmap_);
}

// Turns a bitmap into colour indices and a colour table. An 8-bit source keeps its indices and
// palette, while others pass through the colour reduction first. An empty source just clears the
// frame.
void TGIFSubImage::Assign(const TGIFBitmap& source, const TGIFBitmap* mask) {
  Clear();
  if (source.Empty()) return;
  // The product is taken in 64 bits, since 65535 x 65535 is 4294836225 and would overflow an int.
  // GIF stores frame sizes in 16 bits, hence the other two limits.
  if (int64_t{source.width} * source.height > MaxGIFFramePixels || source.width > 0xFFFF || source.height > 0xFFFF)
    throw GIFException("Invalid image dimensions");
  PlaceFrame(left, top, source.width, source.height);
  TGIFBitmap bitmap;
  if (source.pixelFormat == pfGIF8bit) {
    bitmap = source;
  } else {
    // The reduction converts only a source that is not 24-bit already, so a 24-bit one
    // is read where it is rather than copied.
    TGIFBitmap converted;
    if (source.pixelFormat != pfGIF24bit) converted = source;
    TGIFBitmap& wide = source.pixelFormat == pfGIF24bit ? const_cast<TGIFBitmap&>(source) : converted;
    bitmap = ReduceBitmapColors(wide, image_ ? image_->ReduceMethod : DefaultReduceMethod,
                                image_ ? image_->DitherKind : DefaultDitherKind, nullptr,
                                image_ ? image_->ReduceBits : DefaultReduceBits);
    if (bitmap.Empty()) throw GIFException("Invalid reduction method");
  }
  const auto progress = [&](TGIFProgressStage stage, int percent) {
    if (image_) image_->Progress(stage, percent, image_->paletteModified, "Converting...");
  };
  progress(psGIFStarting, 0);
  try {
    uint8_t* out = data_.data();
    if (bitmap.pixelFormat == pfGIF8bit) {
      if (bitmap.palette) colorMap_.LoadFromPalette(*bitmap.palette);
      // Equal sizes mean rows without padding, so the buffers are swapped instead of copied. After
      // the swap, out points into the buffer that bitmap now holds, which is why the row copy
      // below runs only without a swap.
      const bool whole = bitmap.pixels.size() == data_.size();
      if (whole) data_.swap(bitmap.pixels);
      for (int y = 0; y < height; ++y) {
        if (y % 32 == 0) progress(psGIFRunning, y * 100 / height);
        if (!whole) std::memcpy(out + static_cast<size_t>(y) * width, bitmap.Row(y), width);
      }
    } else {
      // A small cache of recent colours spares most table searches.
      struct Slot {
        TColor color;
        int index;
      };
      Slot slots[8];
      int used = 0, last = 0;
      for (int y = 0; y < height; ++y) {
        if (y % 32 == 0) progress(psGIFRunning, y * 100 / height);
        const uint8_t* p = bitmap.Row(y);
        for (int x = 0; x < width; ++x, p += 3) {
          // The 24-bit rows hold blue first, so the third byte is red.
          const TColor c = MakeTColor(p[2], p[1], p[0]);
          int found = -1;
          for (int k = 0, s = last; k < used; ++k, s = (s + 7) & 7)
            if (slots[s].color == c) {
              found = slots[s].index;
              last = s;
              break;
            }
          if (found < 0) {
            found = colorMap_.FindOrAdd(c);
            last = used == 0 ? 0 : (last + 1) & 7;
            slots[last] = {c, found};
            used = std::min(used + 1, 8);
          }
          out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(found);
        }
      }
    }
    // A mask pixel counts as transparent when its colour is not black. A mask of another size
    // leaves bits all zero and so makes nothing transparent.
    if (mask) {
      std::vector<uint8_t> bits(data_.size(), 0);
      TGIFBitmap m = *mask;
      if (m.width == width && m.height == height) {
        TDIBReader reader(m, pfGIF24bit);
        for (int y = 0; y < height; ++y) {
          const uint8_t* row = reader.RowPointer(y);
          for (int x = 0; x < width; ++x)
            bits[static_cast<size_t>(y) * width + x] = (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0;
        }
      }
      MaskToTransparency(bits);
    }
  } catch (...) {
    // Listeners get their closing call on failure too, with 0 instead of 100 percent.
    progress(psGIFEnding, 0);
    throw;
  }
  progress(psGIFEnding, 100);
}

void TGIFSubImage::AssignTo(TGIFBitmap& target) {
  const TGIFBitmap* bitmap = FrameBitmap();
  target = bitmap ? *bitmap : TGIFBitmap{};
}

// Gives masked pixels a table entry of their own, so that the colour they had stays opaque
// elsewhere. Indices are bytes: 255 colours leave room for one more, but with 256 the mask is
// ignored.
void TGIFSubImage::MaskToTransparency(const std::vector<uint8_t>& mask) {
  colorMap_.SortByUsage();
  if (colorMap_.Count() == 0 || colorMap_.Count() == 256 || mask.size() != data_.size()) return;
  const int t = colorMap_.Add(MakeTColor(0, 0, 0));
  bool any = false;
  for (size_t i = 0; i < data_.size(); ++i)
    if (mask[i]) {
      data_[i] = static_cast<uint8_t>(t);
      any = true;
    }
  // No pixel took the trial entry, so it is removed and the frame gets no graphic control for it.
  if (!any) {
    colorMap_.Delete(t);
    return;
  }
  TGIFGraphicControlExtension& gce = EnsureGraphicControl();
  gce.SetTransparent(true);
  gce.SetTransparentColorIndex(t);
  // The indices have changed, so a bitmap and mask rendered from the old ones are stale.
  DropBitmap();
  DropMask();
}

// ---- the picture ----

void TGIFImage::SetWidth(int value) {
  // Every frame is checked before anything is written, so a throw leaves the picture as it was. A
  // frame at left 10 that is 90 wide needs 100, and 99 is refused.
  for (int i = 0; i < images_.Count(); ++i)
    if (images_.Item(i).Left() + images_.Item(i).Width() > value)
      throw GIFException("Image width too small for contained frames");
  if (value == header_.width) return;
  header_.width = static_cast<uint16_t>(value);
  DropBitmap();
  Changed();
}

void TGIFImage::SetHeight(int value) {
  for (int i = 0; i < images_.Count(); ++i)
    if (images_.Item(i).Top() + images_.Item(i).Height() > value)
      throw GIFException("Image height too small for contained frames");
  if (value == header_.height) return;
  header_.height = static_cast<uint16_t>(value);
  DropBitmap();
  Changed();
}

int TGIFImage::Add(std::unique_ptr<TGIFSubImage> frame) {
  images_.Add(std::move(frame));
  DropBitmap();
  Changed();
  return images_.Count() - 1;
}

int TGIFImage::Add(const TGIFBitmap& bitmap, const TGIFBitmap* mask) {
  auto frame = std::make_unique<TGIFSubImage>(this);
  // Conversion comes before the frame joins the list, so a throw here leaves the list without a
  // half-made frame.
  frame->Assign(bitmap, mask);
  return Add(std::move(frame));
}

void TGIFImage::Assign(const TGIFImage* source) {
  if (source == this) return;
  Clear();
  if (!source) return;
  // The source's handlers hear about the copy, then this picture has none.
  OnProgress = source->OnProgress;
  OnWarning = source->OnWarning;
  try {
    Progress(psGIFStarting, 0, false, "Copying...");
    header_.Assign(source->header_);
    BackgroundOverride = source->BackgroundOverride;
    PaintFlags = source->PaintFlags;
    ReduceMethod = source->ReduceMethod;
    DitherKind = source->DitherKind;
    stillFrame_ = source->stillFrame_;
    OnAnimStart = source->OnAnimStart;
    OnFrameDue = source->OnFrameDue;
    OnFrameShown = source->OnFrameShown;
    OnAnimLoop = source->OnAnimLoop;
    OnAnimEnd = source->OnAnimEnd;
    const int n = source->images_.Count();
    for (int i = 0; i < n; ++i) {
      auto frame = std::make_unique<TGIFSubImage>(this);
      frame->Assign(&source->images_.Item(i));
      images_.Add(std::move(frame));
      // With four frames this reports 25, 50, 75 and 100; n cannot be 0 inside the loop.
      Progress(psGIFRunning, (i + 1) * 100 / n, false, "Copying...");
    }
    FitScreenToFrames();
    Progress(psGIFEnding, 100, true, "Copying...");
  } catch (...) {
    Progress(psGIFEnding, 0, true, "Copying...");
    // The borrowed handlers must go on this path too, or a failed copy would keep calling the
    // source's listeners.
    OnProgress = nullptr;
    OnWarning = nullptr;
    throw;
  }
  OnProgress = nullptr;
  OnWarning = nullptr;
  DropBitmap();
  Changed();
}

void TGIFImage::Assign(const TGIFBitmap& bitmap, const TGIFBitmap* mask) {
  Clear();
  Add(bitmap, mask);
}

void TGIFImage::AssignTo(TGIFBitmap& target) {
  const TGIFBitmap* bitmap = GetBitmap();
  target = bitmap ? *bitmap : TGIFBitmap{};
}

// Throws away what can be rendered again: bitmaps, masks and palettes. The colour indices stay.
void TGIFImage::Compact() {
  DropBitmap();
  SetPalette(nullptr);
  for (int i = 0; i < images_.Count(); ++i) {
    // Dropping the bitmap first keeps SetFramePalette quiet: with a bitmap present it could mark
    // the palette as modified and call Changed.
    images_.Item(i).DropBitmap();
    images_.Item(i).DropMask();
    images_.Item(i).SetFramePalette(nullptr);
  }
  // A lone frame's table can become the picture's, as no other frame needs different colours. It
  // is copied whole, so the frame's indices keep their meaning.
  if (header_.ColorMap().Count() == 0 && images_.Count() == 1) {
    header_.ColorMap().Assign(images_.Item(0).ColorMap());
    images_.Item(0).ColorMap().Clear();
  }
}


// While the draw painter plays into the cached bitmap, this returns that bitmap with the
// animation's current state. Otherwise it builds one from frame 0 and caches it. The pointer lasts
// until the bitmap is dropped.
const TGIFBitmap* TGIFImage::GetBitmap() {
  if (images_.Count() == 0) return nullptr;
  if (bitmap_) return bitmap_.get();
  TGIFSubImage& first = images_.Item(0);
  auto made = std::make_unique<TGIFBitmap>();
  if (first.Left() == 0 && first.Top() == 0 && first.Width() == Width() && first.Height() == Height()) {
    if (const TGIFBitmap* b = first.FrameBitmap()) *made = *b;
  } else {
    // Frame 0 does not cover the screen, so it is painted onto black; without transparency, its
    // transparent pixels show their table colour.
    made->width = Width();
    made->height = Height();
    made->pixelFormat = pfGIF24bit;
    made->pixels.assign(static_cast<size_t>(Width()) * Height() * 3, 0);
    BMFast surface;  // widths are even there
    // The extra column makes room for an odd width: 5 asks for 6. Only Width() pixels of each row
    // are read back.
    InitBMFast(surface, Width() + 1, Height(), 3);
    BMFastCanvas canvas(surface);
    first.PaintFrame(canvas, TRect{0, 0, Width(), Height()}, false, false);
    for (int y = 0; y < Height(); ++y) ReadBMFastRow(surface, y, 0, made->Row(y), Width());
  }
  bitmap_ = std::move(made);
  return bitmap_.get();
}

void TGIFImage::DropBitmap() {
  // The order matters: the painter draws on drawCanvas_, which in turn refers to bitmap_.
  if (drawPainter_) StopPainter(drawPainter_);
  drawCanvas_.reset();
  bitmap_.reset();
}

// A painter keeps the flags it was made with, so the running one is stopped and the next Draw
// makes another. Setting the same flags again leaves the animation running.
void TGIFImage::SetPaintFlags(uint16_t flags) {
  if (flags == PaintFlags) return;
  if (drawPainter_) StopPainter(drawPainter_);
  PaintFlags = flags;
  Compact();
  Changed();
}

// The index is stored unchecked; Draw falls back to frame 0 when it is out of range.
void TGIFImage::SetStillFrame(int index) {
  stillFrame_ = index;
  Changed();
}

}  // namespace kv
