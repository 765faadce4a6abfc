// Shrinking an animation: pixels that repeat the frame before become transparent,
// frames are cropped to what they show, and what has no effect is dropped.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kv/graphics/GIFCoding.h"
#include "kv/graphics/GIFImage.h"

namespace kv {

namespace {

size_t EncodedSize(TGIFSubImage& frame) {
  GIFOutput out;
  frame.SaveToStream(out);
  return out.size();
}

// Cuts the frame to the rectangle of the pixels that show something the frame before
// does not (its pixels as they are; nothing becomes transparent). A frame that changes
// nothing keeps one pixel.
void CropToChanges(TGIFSubImage& f, TGIFSubImage& previous) {
  const int ox0 = std::max(f.left, previous.left), oy0 = std::max(f.top, previous.top);
  const int ox1 = std::min(f.left + f.width, previous.left + previous.width);
  const int oy1 = std::min(f.top + f.height, previous.top + previous.height);
  TGIFColorMap& mine = f.ActiveColorMap();
  TGIFColorMap& theirs = previous.ActiveColorMap();
  const bool own = f.Transparent(), before = previous.Transparent();
  const int t = f.TransparentIndex(), pt = previous.TransparentIndex();
  int x0 = f.width, y0 = f.height, x1 = -1, y1 = -1;
  for (int y = 0; y < f.height; ++y) {
    const uint8_t* row = &f.Data()[static_cast<size_t>(y) * f.width];
    const int sy = f.top + y;
    for (int x = 0; x < f.width; ++x) {
      const uint8_t p = row[x];
      if (own && p == t) continue;
      const int sx = f.left + x;
      bool changed = true;
      if (sx >= ox0 && sx < ox1 && sy >= oy0 && sy < oy1) {
        const uint8_t q = previous.Data()[static_cast<size_t>(sy - previous.top) * previous.width + (sx - previous.left)];
        if (!(before && q == pt))
          changed = !((&mine == &theirs && p == q) || (p < mine.Count() && q < theirs.Count() && mine.Entry(p) == theirs.Entry(q)));
      }
      if (!changed) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) x0 = x1 = y0 = y1 = 0;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  if (w == f.width && h == f.height) return;
  std::vector<uint8_t> cropped(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&cropped[static_cast<size_t>(y) * w], &f.Data()[static_cast<size_t>(y0 + y) * f.width + x0], w);
  f.Data() = std::move(cropped);
  f.left = static_cast<uint16_t>(f.left + x0);
  f.top = static_cast<uint16_t>(f.top + y0);
  f.width = static_cast<uint16_t>(w);
  f.height = static_cast<uint16_t>(h);
  f.DropBitmap();
  f.DropMask();
}

// Where the frame shows what `previous` shows (1) or something else (0), in the frame's
// own coordinates; pixels the frame already leaves transparent are 0.
std::vector<uint8_t> Unchanged(TGIFSubImage& f, TGIFSubImage& previous) {
  std::vector<uint8_t> same(f.Data().size(), 0);
  const int ox0 = std::max(f.left, previous.left), oy0 = std::max(f.top, previous.top);
  const int ox1 = std::min(f.left + f.width, previous.left + previous.width);
  const int oy1 = std::min(f.top + f.height, previous.top + previous.height);
  TGIFColorMap& mine = f.ActiveColorMap();
  TGIFColorMap& theirs = previous.ActiveColorMap();
  const bool own = f.Transparent(), before = previous.Transparent();
  const int t = f.TransparentIndex(), pt = previous.TransparentIndex();
  for (int y = oy0; y < oy1; ++y) {
    const size_t row = static_cast<size_t>(y - f.top) * f.width;
    const uint8_t* prow = &previous.Data()[static_cast<size_t>(y - previous.top) * previous.width];
    for (int x = ox0; x < ox1; ++x) {
      const uint8_t p = f.Data()[row + static_cast<size_t>(x - f.left)];
      const uint8_t q = prow[x - previous.left];
      if ((own && p == t) || (before && q == pt)) continue;
      same[row + static_cast<size_t>(x - f.left)] =
          (&mine == &theirs && p == q) || (p < mine.Count() && q < theirs.Count() && mine.Entry(p) == theirs.Entry(q));
    }
  }
  return same;
}

// The frame cut to its changes, each unchanged pixel left its own colour or made
// transparent, whichever lets the coder's current string go on. The transparent colour
// is one the changed pixels never use, so every choice shows the same picture. False
// when the frame has no such colour or nothing unchanged.
bool ChooseAgainst(TGIFImage* image, TGIFSubImage& f, TGIFSubImage& previous) {
  CropToChanges(f, previous);
  std::vector<uint8_t> same = Unchanged(f, previous);
  if (std::find(same.begin(), same.end(), 1) == same.end()) return false;
  const int colors = f.ActiveColorMap().Count();
  int t = f.Transparent() ? f.TransparentIndex() : -1;
  if (t < 0) {
    bool used[256] = {};
    for (size_t i = 0; i < same.size(); ++i)
      if (!same[i]) used[f.Data()[i]] = true;
    for (int i = 0; i < colors && t < 0; ++i)
      if (!used[i]) t = i;
  }
  if (t < 0 || t >= colors) return false;
  const int bits = f.ColorMap().Count() > 0 ? f.ColorMap().IndexBits() : image->BitsPerPixel();
  ChooseLZWPixels(f.Data().data(), same.data(), static_cast<uint8_t>(t), bits, f.width, f.height, f.Interlaced());
  if (!f.Transparent() && std::find(f.Data().begin(), f.Data().end(), t) != f.Data().end()) {
    TGIFGraphicControlExtension& gce = f.EnsureGraphicControl();
    gce.SetTransparent(true);
    gce.SetTransparentColorIndex(t);
  }
  f.DropBitmap();
  f.DropMask();
  return true;
}

// Of the frame as it is, its unchanged pixels made transparent, and the frame cut to the
// rectangle of its changes, keeps whichever writes the fewest bytes once cropped:
// transparency breaks the runs of a busy picture as often as it makes them, and a frame
// optimised before must not grow.
void ShrinkAgainst(TGIFImage* image, TGIFSubImage& f, TGIFSubImage& previous) {
  if (f.Empty() || previous.Empty()) return;
  // What a frame restores when it is done is not there for the next one to keep.
  const int disposal = previous.GraphicControl() ? previous.GraphicControl()->Disposal() : 0;
  if (disposal == 2 || disposal == 3) return;
  const auto measure = [&](TGIFSubImage& candidate) {
    candidate.CropToVisible();
    return candidate.Empty() ? 0 : EncodedSize(candidate);
  };
  TGIFColorMap& shared = image->Header().ColorMap();
  const int sharedCount = shared.Count();
  const bool sharedOptimized = shared.Optimized();
  TGIFSubImage diff(image);
  diff.Assign(&f);
  diff.MakeUnchangedTransparent(&previous);
  // A transparent colour the shared table took for the copy is measured with it, then
  // given back; the frame itself takes it again if it wins.
  const size_t diffSize = measure(diff);
  if (shared.Count() != sharedCount) {
    shared.Delete(shared.Count() - 1);
    shared.SetOptimized(sharedOptimized);
  }
  TGIFSubImage cut(image);
  cut.Assign(&f);
  CropToChanges(cut, previous);
  const size_t cutSize = measure(cut);
  TGIFSubImage self(image);
  self.Assign(&f);
  const size_t selfSize = measure(self);
  TGIFSubImage either(image);
  either.Assign(&f);
  const size_t eitherSize = ChooseAgainst(image, either, previous) ? measure(either) : SIZE_MAX;
  // The choice is made again on the frame itself, which keeps its extensions even when
  // nothing of it is left to show: its time then goes to the frame before.
  if (eitherSize < diffSize && eitherSize < cutSize && eitherSize < selfSize)
    ChooseAgainst(image, f, previous);
  else if (diffSize <= cutSize && diffSize <= selfSize)
    f.MakeUnchangedTransparent(&previous);
  else if (cutSize < selfSize)
    CropToChanges(f, previous);
}

}  // namespace

void TGIFSubImage::CropToVisible() {
  if (!transparent_ || Empty()) return;
  const uint8_t t = static_cast<uint8_t>(TransparentIndex());
  const auto at = [&](int x, int y) { return data_[static_cast<size_t>(y) * width + x]; };
  const auto columnVisible = [&](int x) {
    for (int y = 0; y < height; ++y)
      if (at(x, y) != t) return true;
    return false;
  };
  int x0 = 0;
  while (x0 < width && !columnVisible(x0)) ++x0;
  if (x0 == width) {
    Clear();
    return;
  }
  int x1 = width - 1;
  while (!columnVisible(x1)) --x1;
  const auto rowVisible = [&](int y) {
    for (int x = x0; x <= x1; ++x)
      if (at(x, y) != t) return true;
    return false;
  };
  int y0 = 0;
  while (!rowVisible(y0)) ++y0;
  int y1 = height - 1;
  while (!rowVisible(y1)) --y1;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<uint8_t> cropped(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) std::memcpy(&cropped[static_cast<size_t>(y) * w], &data_[static_cast<size_t>(y0 + y) * width + x0], w);
  data_ = std::move(cropped);
  left = static_cast<uint16_t>(left + x0);
  top = static_cast<uint16_t>(top + y0);
  width = static_cast<uint16_t>(w);
  height = static_cast<uint16_t>(h);
  DropBitmap();
  DropMask();
}

void TGIFSubImage::MakeUnchangedTransparent(TGIFSubImage* previous) {
  if (!previous || Empty() || previous->Empty()) return;
  if (previous->graphicControl_ && previous->graphicControl_->Disposal() >= 2 &&
      previous->graphicControl_->Disposal() <= 3)
    return;
  const int ox0 = std::max(left, previous->left), oy0 = std::max(top, previous->top);
  const int ox1 = std::min(left + width, previous->left + previous->width);
  const int oy1 = std::min(top + height, previous->top + previous->height);
  if (ox0 >= ox1 || oy0 >= oy1) return;
  TGIFColorMap& mine = ActiveColorMap();
  int t = transparent_ ? TransparentIndex() : -1;
  bool needIndex = !transparent_;
  // A colour of the table this frame never shows can stand for transparent; a new entry
  // would cost a bit on every code once the table passes a power of two.
  if (needIndex) {
    bool used[256] = {};
    for (const uint8_t p : data_) used[p] = true;
    for (int i = 0; i < mine.Count() && t < 0; ++i)
      if (!used[i]) t = i;
    if (t >= 0) needIndex = false;
  }
  TGIFColorMap* grow = nullptr;
  if (colorMap_.Count() > 0)
    grow = &colorMap_;
  else if (image_ && image_->Header().ColorMap().Count() > 0)
    grow = &image_->Header().ColorMap();
  if (needIndex && (!grow || grow->Count() >= 256)) return;
  TGIFColorMap& theirs = previous->ActiveColorMap();
  const bool previousTransparent = previous->transparent_;
  const int pt = previous->TransparentIndex();
  bool changed = false;
  for (int y = oy0; y < oy1; ++y) {
    uint8_t* row = &data_[static_cast<size_t>(y - top) * width];
    const uint8_t* prow = &previous->data_[static_cast<size_t>(y - previous->top) * previous->width];
    for (int x = ox0; x < ox1; ++x) {
      uint8_t& p = row[x - left];
      const uint8_t q = prow[x - previous->left];
      if (!needIndex && p == t) continue;
      if (previousTransparent && q == pt) continue;
      bool same = &mine == &theirs && p == q;
      if (!same && p < mine.Count() && q < theirs.Count()) same = mine.Entry(p) == theirs.Entry(q);
      if (!same) continue;
      if (needIndex) {
        t = grow->Add(MakeTColor(0, 0, 0));
        needIndex = false;
      }
      p = static_cast<uint8_t>(t);
      changed = true;
    }
  }
  if (!transparent_ && changed) {
    TGIFGraphicControlExtension& gce = EnsureGraphicControl();
    gce.SetTransparent(true);
    gce.SetTransparentColorIndex(t);
  }
  DropBitmap();
  DropMask();
}

void TGIFImage::OptimizeFrames(int options, int reductionMethod) {
  if (images_.Count() == 0) return;
  StopAllPainters();
  std::lock_guard<std::recursive_mutex> lock(painterLock_);
  DropBitmap();
  Progress(psGIFStarting, 0, false, "Optimizing...");
  int steps = 0;
  const int total = 6 * images_.Count();
  const auto step = [&]() { Progress(psGIFRunning, ++steps * 100 / std::max(total, 1), false, "Optimizing..."); };
  const auto disposalOf = [](TGIFSubImage& f) { return f.GraphicControl() ? f.GraphicControl()->Disposal() : 0; };
  // Optimising an optimised file can only lose: then the image goes back to what it was.
  GIFOutput before;
  WriteParts(before);
  try {
    if (options & OptSortColors) {
      if (header_.ColorMap().Count() > 0) header_.ColorMap().SortByUsage();
      for (int i = 0; i < images_.Count(); ++i) {
        if (images_.Item(i).ColorMap().Count() > 0) images_.Item(i).ColorMap().SortByUsage();
        step();
      }
    }
    if (options & OptTidy) {
      for (int i = 0; i < images_.Count(); ++i) {
        TGIFSubImage& f = images_.Item(i);
        if (f.Transparent() && !f.Empty()) {
          const uint8_t t = static_cast<uint8_t>(f.TransparentIndex());
          if (std::find(f.Data().begin(), f.Data().end(), t) == f.Data().end()) f.GraphicControl()->SetTransparent(false);
        }
        step();
      }
      // Restoring what the next frame covers whole is wasted work.
      for (int i = 0; i + 1 < images_.Count(); ++i) {
        TGIFSubImage& f = images_.Item(i);
        TGIFSubImage& next = images_.Item(i + 1);
        const int d = disposalOf(f);
        if ((d == 2 || d == 3) && !next.Transparent()) {
          const TRect a = f.FrameRect(), b = next.FrameRect();
          if (b.Left <= a.Left && b.Top <= a.Top && b.Right >= a.Right && b.Bottom >= a.Bottom)
            f.GraphicControl()->SetDisposal(0);
        }
        step();
      }
    } else {
      steps += 2 * images_.Count();
    }
    if (options & OptDiffFrames) {
      for (int d = images_.Count() - 1; d >= 1; --d) {
        int b = d - 1;
        while (b > 0 && disposalOf(images_.Item(b)) == 3) --b;
        if (options & OptCropFrames)
          ShrinkAgainst(this, images_.Item(d), images_.Item(b));
        else
          images_.Item(d).MakeUnchangedTransparent(&images_.Item(b));
        step();
      }
    }
    if (options & OptCropFrames) {
      for (int d = images_.Count() - 1; d >= 0; --d) {
        TGIFSubImage& f = images_.Item(d);
        // A frame restored to the background after showing must keep its whole area.
        if (f.Empty() || !f.Transparent() || disposalOf(f) == 2) continue;
        const int delay = f.GraphicControl() ? f.GraphicControl()->Delay() : 0;
        f.CropToVisible();
        if (f.Empty()) {
          if (d > 0 && delay > 0) {
            TGIFGraphicControlExtension& prev = images_.Item(d - 1).EnsureGraphicControl();
            prev.SetDelay(static_cast<uint16_t>(std::min(prev.Delay() + delay, 0xFFFF)));
          }
          images_.Delete(d);
        }
        step();
      }
    }
    if (options & OptTidy) {
      for (int i = images_.Count() - 1; i >= 0; --i) {
        TGIFSubImage& f = images_.Item(i);
        const bool single = images_.Count() == 1;
        TGIFExtensionList& list = f.Extensions();
        for (int e = list.Count() - 1; e >= 0; --e) {
          TGIFExtension& x = list.Item(e);
          const bool loop = dynamic_cast<TGIFAppExtNSLoop*>(&x) != nullptr;
          if (dynamic_cast<TGIFCommentExtension*>(&x) || dynamic_cast<TGIFTextExtension*>(&x) ||
              dynamic_cast<TGIFUnknownAppExtension*>(&x) || (loop && (i != 0 || single)))
            list.Delete(e);
        }
        if (TGIFGraphicControlExtension* gce = f.GraphicControl()) {
          if ((gce->Delay() == 0 || single) && !gce->Transparent() && !gce->UserInput() &&
              (gce->Disposal() < 2 || single))
            list.Remove(gce);
        }
        if (f.Empty() && list.Count() == 0) images_.Delete(i);
        step();
      }
    } else if ((options & OptReduce) && reductionMethod == 9) {
      throw GIFException("Invalid reduction method");
    }
    GIFOutput after;
    WriteParts(after);
    if (after.size() >= before.size()) {
      Clear();
      loadedPixels_ = 0;
      GIFInput in(before);
      ReadParts(in);
    }
  } catch (...) {
    Progress(psGIFEnding, 0, true, "Optimizing...");
    throw;
  }
  Progress(psGIFEnding, 100, true, "Optimizing...");
  Changed();
}

}  // namespace kv
