// Shrinking an animation: pixels that repeat the frame before become transparent,
// frames are cropped to what they show, and what has no effect is dropped.
#include <algorithm>
#include <cstring>

#include "kv/graphics/GIFImage.h"

namespace kv {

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
  TGIFColorMap* active = nullptr;
  if (colorMap_.Count() > 0)
    active = &colorMap_;
  else if (image_ && image_->Header().ColorMap().Count() > 0 && image_->Header().ColorMap().Count() < 256)
    active = &image_->Header().ColorMap();
  bool needIndex = !transparent_;
  if (needIndex && (!active || active->Count() >= 256)) return;
  int t = transparent_ ? TransparentIndex() : -1;
  TGIFColorMap& mine = ActiveColorMap();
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
        // Another frame's transparent index in the shared table serves only when this
        // frame never shows that colour itself.
        if (colorMap_.Count() == 0 && image_) {
          for (int i = 0; i < image_->Images().Count() && t < 0; ++i) {
            TGIFSubImage& other = image_->Images().Item(i);
            if (&other == this || !other.transparent_ || other.colorMap_.Count() > 0) continue;
            const uint8_t candidate = static_cast<uint8_t>(other.TransparentIndex());
            if (std::find(data_.begin(), data_.end(), candidate) == data_.end()) t = candidate;
          }
        }
        if (t < 0) t = active->Add(MakeTColor(0, 0, 0));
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
  } catch (...) {
    Progress(psGIFEnding, 0, true, "Optimizing...");
    throw;
  }
  Progress(psGIFEnding, 100, true, "Optimizing...");
  Changed();
}

}  // namespace kv
