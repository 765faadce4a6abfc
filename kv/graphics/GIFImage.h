#pragma once
// GIFImage: the GIF codec. A GIF87a or GIF89a file is read into a tree of items and
// written back from it: the header (logical screen and global colour table), the frames
// (each with its extensions, image descriptor, local colour table and pixels, one byte
// per pixel) and the trailer. Frames render into 8-bit bitmaps with a palette and a
// one-bit transparency mask, and draw onto a canvas.
//
// Input from outside is untrusted: every count and size is checked where it is read,
// damage throws GIFException with a fixed text, and what can be lived with is reported
// through the picture's warning event and the work goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/GIFBase.h"
#include "kv/graphics/GIFColors.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TCanvas;
class TGIFImage;
class TGIFPainter;
struct TGIFPainterSlot;
struct TGIFPainterSlotDeleter {
  void operator()(TGIFPainterSlot* slot) const;
};
class TGIFSubImage;

// Frames larger than this many pixels are refused: a 16-bit width and height from a
// file would otherwise ask for 4 GB per frame. 100 million by default.
extern int64_t MaxGIFFramePixels;
// The pixels of all frames one file may bring, so many frames cannot add up to what one
// frame may not have; frames whose data holds no pixel take none. 256 Mi by default.
extern int64_t MaxGIFPicturePixels;

class TGIFItem {
 public:
  explicit TGIFItem(TGIFImage* image) : image_(image) {}
  virtual ~TGIFItem() = default;
  TGIFItem(const TGIFItem&) = delete;
  TGIFItem& operator=(const TGIFItem&) = delete;
  TGIFImage* Image() const { return image_; }
  // 1 GIF87a, 2 GIF89a.
  virtual int NeededVersion() const { return 1; }
  virtual void ReportWarning(int severity, const std::string& message);
  virtual void SaveToStream(GIFOutput& out) = 0;
  virtual void LoadFromStream(GIFInput& in) = 0;
  void SaveToFile(std::string_view fileName);
  void LoadFromFile(std::string_view fileName);

 protected:
  TGIFImage* image_;
};

// A list that owns its items.
template <class T>
class TGIFList {
 public:
  explicit TGIFList(TGIFImage* image) : image_(image) {}
  virtual ~TGIFList() { Clear(); }
  TGIFList(const TGIFList&) = delete;
  TGIFList& operator=(const TGIFList&) = delete;
  int Count() const { return static_cast<int>(items_.size()); }
  T& Item(int index) const { return *items_.at(static_cast<size_t>(index)); }
  T& Add(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return *items_.back();
  }
  void Delete(int index) {
    std::unique_ptr<T> gone = std::move(items_.at(static_cast<size_t>(index)));
    items_.erase(items_.begin() + index);
  }
  // Takes the item out without freeing it.
  std::unique_ptr<T> Remove(T* item) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].get() == item) {
        std::unique_ptr<T> out = std::move(items_[i]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        return out;
      }
    return nullptr;
  }
  // In order, without shifting the rest for each: a list of many items clears in one go.
  void Clear() {
    std::vector<std::unique_ptr<T>> gone;
    gone.swap(items_);
    for (auto& item : gone) item.reset();
  }
  void ReportWarning(int severity, const std::string& message);
  virtual void SaveToStream(GIFOutput& out) {
    for (auto& item : items_) item->SaveToStream(out);
  }

 protected:
  TGIFImage* image_;
  std::vector<std::unique_ptr<T>> items_;
};

// ---- extensions ----

class TGIFExtension;

// What picks the class that loads an extension block.
struct TGIFExtensionClass {
  uint8_t label;
  std::unique_ptr<TGIFExtension> (*create)(TGIFSubImage& frame);
  // With the stream after the label's introducer: the class that should load the block.
  const TGIFExtensionClass* (*refine)(GIFInput& in);
};

class TGIFExtension : public TGIFItem {
 public:
  explicit TGIFExtension(TGIFSubImage& frame);
  TGIFSubImage& Frame() const { return frame_; }
  int NeededVersion() const override { return 2; }
  virtual uint8_t LabelByte() const = 0;
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;

 protected:
  TGIFSubImage& frame_;
};

class TGIFGraphicControlExtension : public TGIFExtension {
 public:
  explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
  ~TGIFGraphicControlExtension() override;
  uint8_t LabelByte() const override { return 0xF9; }
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;

  bool Transparent() const { return (flags & 1) != 0; }
  void SetTransparent(bool on);
  uint8_t TransparentColorIndex() const { return transparentIndex; }
  void SetTransparentColorIndex(int index);
  uint16_t Delay() const { return delay; }
  void SetDelay(uint16_t value) { delay = value; }
  bool UserInput() const { return (flags & 2) != 0; }
  void SetUserInput(bool on) { flags = static_cast<uint8_t>(on ? flags | 2 : flags & ~2); }
  int Disposal() const { return (flags >> 2) & 7; }
  void SetDisposal(int value) { flags = static_cast<uint8_t>((flags & ~0x1C) | ((value & 7) << 2)); }

  uint8_t blockSize = 4;
  uint8_t flags = 0;
  uint16_t delay = 0;  // hundredths of a second
  uint8_t transparentIndex = 0;
  uint8_t terminator = 0;
};

class TGIFTextExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t LabelByte() const override { return 0x01; }
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;

  uint8_t blockSize = 12;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t cellWidth = 0, cellHeight = 0, foreground = 0, background = 0;
  std::vector<std::string> lines;
};

class TGIFCommentExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t LabelByte() const override { return 0xFE; }
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;

  std::vector<std::string> lines;
};

class TGIFApplicationExtension : public TGIFExtension {
 public:
  using TGIFExtension::TGIFExtension;
  uint8_t LabelByte() const override { return 0xFF; }
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;
  virtual void WriteAppData(GIFOutput& out) = 0;
  virtual void ReadAppData(GIFInput& in) = 0;

  // Identifier (8 bytes) and authentication code (3 bytes).
  std::string identifier = std::string(11, '\0');
};

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
 public:
  using TGIFApplicationExtension::TGIFApplicationExtension;
  void WriteAppData(GIFOutput& out) override;
  void ReadAppData(GIFInput& in) override;

  std::vector<std::string> blocks;  // 1-255 bytes each
};

// The looping extension ("NETSCAPE2.0", also read as "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
 public:
  explicit TGIFAppExtNSLoop(TGIFSubImage& frame);
  void WriteAppData(GIFOutput& out) override;
  void ReadAppData(GIFInput& in) override;

  uint16_t loops = 0;  // 0: for ever
  uint32_t bufferSize = 0;
};

class TGIFExtensionList : public TGIFList<TGIFExtension> {
 public:
  using TGIFList::TGIFList;
  void LoadFromStream(GIFInput& in, TGIFSubImage& frame);
};

// The class for the block whose introducer was just read, or none.
const TGIFExtensionClass* FindExtensionClass(GIFInput& in);

// Lines as sub-blocks of at most 255 bytes, ended by a zero byte.
void WriteSubBlockStrings(GIFOutput& out, const std::vector<std::string>& lines);
void ReadSubBlockStrings(GIFInput& in, std::vector<std::string>& lines);

// ---- colour maps of the tree ----

class TGIFGlobalColorMap : public TGIFColorMap {
 public:
  explicit TGIFGlobalColorMap(TGIFImage* image) : image_(image) {}
  void ReportWarning(int severity, const std::string& message) override;
  void CountUsage(TGIFHistogram& histogram) override;
  void RemapPixels(const uint8_t* map) override;
  bool SortByUsage() override;
  void ColorsChanged() override;

 private:
  TGIFImage* image_;
};

class TGIFLocalColorMap : public TGIFColorMap {
 public:
  explicit TGIFLocalColorMap(TGIFSubImage& frame) : frame_(frame) {}
  void ReportWarning(int severity, const std::string& message) override;
  void CountUsage(TGIFHistogram& histogram) override;
  void RemapPixels(const uint8_t* map) override;
  bool SortByUsage() override { return CommonSort(); }
  void ColorsChanged() override;

 private:
  TGIFSubImage& frame_;
};

// ---- header, frames, trailer ----

class TGIFHeader : public TGIFItem {
 public:
  explicit TGIFHeader(TGIFImage* image);
  void Clear();
  void Assign(const TGIFHeader& source);
  void Assign(const TGIFColorMap& source);
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;
  TGIFGlobalColorMap& ColorMap() { return colorMap_; }
  TColor BackgroundColor();
  int BitsPerPixel() const { return colorMap_.IndexBits(); }
  int ColorResolution() const { return BitsPerPixel() - 1; }

  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t flags = 0;
  uint8_t backgroundIndex = 0;
  uint8_t aspectRatio = 0;

 private:
  TGIFGlobalColorMap colorMap_;
};

class TGIFSubImage : public TGIFItem {
 public:
  explicit TGIFSubImage(TGIFImage* image);
  ~TGIFSubImage() override;

  void Clear();
  int NeededVersion() const override;
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;

  TGIFExtensionList& Extensions() { return extensions_; }
  TGIFLocalColorMap& ColorMap() { return colorMap_; }
  // The local map when it holds colours, else the global one when that does, else the
  // (empty) local one.
  TGIFColorMap& ActiveColorMap();

  int Left() const { return left; }
  int Top() const { return top; }
  int Width() const { return width; }
  int Height() const { return height; }
  // The setters go through PlaceFrame with the other three unchanged.
  void SetLeft(int value) { PlaceFrame(value, top, width, height); }
  void SetTop(int value) { PlaceFrame(left, value, width, height); }
  void SetWidth(int value) { PlaceFrame(left, top, value, height); }
  void SetHeight(int value) { PlaceFrame(left, top, width, value); }
  bool Interlaced() const { return (descriptorFlags & 0x40) != 0; }
  bool Empty() const { return data_.empty() || width == 0 || height == 0; }
  bool Transparent() const { return transparent_; }
  void SetTransparentFlag(bool on) { transparent_ = on; }
  TGIFGraphicControlExtension* GraphicControl() const { return graphicControl_; }
  // The graphic control extension, added when missing.
  TGIFGraphicControlExtension& EnsureGraphicControl();
  void SetGraphicControl(TGIFGraphicControlExtension* gce) { graphicControl_ = gce; }
  // The colour index every transparent pixel holds; 0 without transparency.
  int TransparentIndex() const;

  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint8_t>& Data() const { return data_; }
  uint8_t* RowAddress(int y);
  uint8_t PixelAt(int x, int y);
  TRect FrameRect() const { return TRect{left, top, left + width, top + height}; }
  // Moves or resizes the frame; a new size gets new zeroed pixels. The picture's screen
  // grows to hold the frame.
  void PlaceFrame(int newLeft, int newTop, int newWidth, int newHeight);

  // Rendering caches.
  const TGIFBitmap* FrameBitmap();
  TGIFPaletteHandle FramePalette();
  void SetFramePalette(TGIFPaletteHandle palette);
  void DropBitmap();
  void DropMask();
  bool EnsureMask();
  bool HasMask() const { return hasMask_; }
  // One bit per pixel, set where transparent; rows of ((width + 15) / 16) x 2 bytes,
  // the first pixel in the high bit.
  const std::vector<uint8_t>& Mask() const { return mask_; }
  int MaskRowBytes() const { return (width + 15) / 16 * 2; }
  bool MaskBit(int x, int y) const {
    return (mask_[static_cast<size_t>(y) * MaskRowBytes() + x / 8] & (0x80 >> (x % 8))) != 0;
  }

  // Draws the frame scaled from the logical screen into `r` (or, tiling, at its own size
  // stepping by the screen's size), transparent pixels left alone when asked.
  void PaintFrame(TCanvas& canvas, const TRect& r, bool tile, bool transparent);
  void PaintFrameAt(TCanvas& canvas, const TRect& r, bool tile, bool transparent);

  // Import. None clears the frame; a frame is copied with its colours and extensions.
  void Assign(const TGIFSubImage* source);
  // A bitmap becomes the frame's pixels and colours: 8 bits as they are, 24 bits through
  // the picture's colour reduction. A mask (8 bits, the bitmap's size, non-zero where
  // transparent) becomes transparency.
  void Assign(const TGIFBitmap& bitmap, const TGIFBitmap* mask = nullptr);
  void AssignTo(TGIFBitmap& target);
  // mask: width x height bytes, rows top-down, non-zero where transparent.
  void MaskToTransparency(const std::vector<uint8_t>& mask);

  // Optimisation edits.
  void CropToVisible();
  void MakeUnchangedTransparent(TGIFSubImage* previous);

  // Image descriptor.
  uint8_t separator = 0x2C;
  uint16_t left = 0, top = 0, width = 0, height = 0;
  uint8_t descriptorFlags = 0;

 private:
  void Render();
  void DecodeFramePixels(GIFInput& in);
  void EncodeFramePixels(GIFOutput& out);
  uint64_t PixelSum() const;

  TGIFExtensionList extensions_;
  TGIFLocalColorMap colorMap_;
  std::vector<uint8_t> data_;
  // The coded pixels as a sound file brought them, and the sum of the pixels they gave:
  // while the pixels still match, the frame is written with whichever is shorter, so an
  // image from a better coder never grows by being saved again.
  std::string loadedCode_;
  uint64_t loadedSum_ = 0;
  bool transparent_ = false;
  TGIFGraphicControlExtension* graphicControl_ = nullptr;
  std::unique_ptr<TGIFBitmap> bitmap_;
  std::vector<uint8_t> mask_;
  bool hasMask_ = false;
  bool needMask_ = true;
  TGIFPaletteHandle palette_;
};

class TGIFImageList : public TGIFList<TGIFSubImage> {
 public:
  using TGIFList::TGIFList;
  void LoadFromStream(GIFInput& in, TGIFImage& image);
  void SaveToStream(GIFOutput& out) override;
};

class TGIFTrailer : public TGIFItem {
 public:
  using TGIFItem::TGIFItem;
  void SaveToStream(GIFOutput& out) override;
  void LoadFromStream(GIFInput& in) override;
};

// ---- the picture ----

enum TGIFProgressStage { psGIFStarting, psGIFRunning, psGIFEnding };

// Frame optimisation options.
enum : int { OptCropFrames = 1, OptDiffFrames = 2, OptTidy = 4, OptSortColors = 8, OptReduce = 16 };

enum : uint16_t {
  pfThreaded = 0x0001,
  pfTransparent = 0x0002,
  pfAnimate = 0x0004,
  pfLoop = 0x0008,
  pfLoopForever = 0x0010,
  pfCheckCanvas = 0x0020,
  pfDirect = 0x0040,
  pfClearOnRestart = 0x0080,
  pfTile = 0x0100,
  pfDither = 0x0200,
  pfAutoDither = 0x0400,
};

// Unit settings, one for the whole program.
extern uint16_t DefaultPaintFlags;
extern uint8_t DefaultReduceMethod;
extern int DefaultReduceBits;
extern uint8_t DefaultDitherKind;
extern uint8_t DefaultPixelCoding;
extern bool BuildBitmapsOnLoad;
extern bool OptimizeBeforeStore;
extern int DefaultSpeedPercent;
inline constexpr TColor kNoBackgroundOverride = 0x1FFFFFFF;
// True on displays of 8 bits per pixel or fewer.
extern bool AutoDitherDisplay;

using TGIFWarningEvent = std::function<void(const void* sender, int severity, const std::string& message)>;
using TGIFProgressEvent =
    std::function<void(TGIFProgressStage stage, int percent, bool redraw, const std::string& message)>;

class TGIFImage {
 public:
  TGIFImage();
  ~TGIFImage();
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;

  TGIFHeader& Header() { return header_; }
  TGIFImageList& Images() { return images_; }
  int Width() const { return header_.width; }
  int Height() const { return header_.height; }
  void SetScreenWidth(int value) { header_.width = static_cast<uint16_t>(value); }
  void SetScreenHeight(int value) { header_.height = static_cast<uint16_t>(value); }
  bool Empty() const { return images_.Count() == 0; }

  void Clear();
  // A failed load throws, keeps the frames read so far and leaves the stream where it was.
  void LoadFromStream(GIFInput& in);
  void SaveToStream(GIFOutput& out);
  void LoadFromBytes(std::string_view bytes);
  std::string SaveToBytes();
  void LoadFromFile(std::string_view fileName);
  void SaveToFile(std::string_view fileName);

  int NeededVersion() const;
  int ColorResolution();
  int BitsPerPixel();
  bool UsesDither() const;
  TGIFPaletteHandle GetPalette();
  void SetPalette(TGIFPaletteHandle palette);
  void FitScreenToFrames();
  // Resizing the logical screen; a frame that would stick out raises.
  void SetWidth(int value);
  void SetHeight(int value);

  // Appends a frame as it is, or one made from a bitmap (and mask); the frame's index.
  int Add(std::unique_ptr<TGIFSubImage> frame);
  int Add(const TGIFBitmap& bitmap, const TGIFBitmap* mask = nullptr);
  // None clears; another picture is copied frame by frame; a bitmap becomes one frame.
  void Assign(const TGIFImage* source);
  void Assign(const TGIFBitmap& bitmap, const TGIFBitmap* mask = nullptr);
  void AssignTo(TGIFBitmap& target);
  void OptimizeFrames(int options, int reductionMethod);
  // Frees what can be made again: bitmaps and palettes; a single frame's colours move
  // to the global table.
  void Compact();

  // Frame 0 as the picture's size (drawn into it when smaller); none without frames.
  const TGIFBitmap* GetBitmap();
  // The cached bitmap, or a new black one of the picture's size (24 bits), not drawn.
  TGIFBitmap* EnsureBitmap();
  void DropBitmap();
  void SetPaintFlags(uint16_t flags);
  void SetAnimate(bool on) { SetPaintFlags(on ? PaintFlags | pfAnimate : PaintFlags & ~pfAnimate); }
  int StillFrame() const { return stillFrame_; }
  void SetStillFrame(int index);
  // One frame, or pfAnimate clear: the still frame (or frame 0), scaled into r or tiled
  // over it. Animated: a draw painter plays the frames, into the cached bitmap (whose
  // every new frame is announced as a change, so the owner draws again) or, with
  // pfDirect, straight onto the canvas; the cached bitmap is then drawn into r.
  void Draw(TCanvas& canvas, const TRect& r);

  // Painters play the frames on the thread that made them. With pfThreaded a painter is
  // returned stopped, and StartPainter plays it on a timer while the caller goes on;
  // without it the painter plays to its end before MakePainter returns (window messages
  // keep flowing while it waits) and the result is none. A painter lives until it ends
  // or is stopped; then the caller's reference, when given, is set to none.
  TGIFPainter* MakePainter(TGIFPainter** reference, TCanvas& canvas, uint16_t flags, const TRect& rect);
  void StartPainter(TGIFPainter* painter);
  void StopPainter(TGIFPainter* painter);
  void StopDrawPainter();
  void StopAllPainters();
  int PainterCount() const { return static_cast<int>(painters_.size()); }
  TGIFPainter* DrawPainter() const { return drawPainter_; }

  void ReportWarning(const void* sender, int severity, const std::string& message);
  void Progress(TGIFProgressStage stage, int percent, bool redraw, const std::string& message);
  void Changed();
  // A frame being read takes `pixels` of the file's budget; past it GIFException.
  void ChargeLoadedPixels(int64_t pixels);

  // Pixels the frames read lack, their image data cut short or ended early (what gifsicle
  // calls missing image data): a picture of more than 0 is damaged, whatever it shows.
  int64_t missingPixels = 0;
  uint16_t PaintFlags;
  uint8_t ReduceMethod;
  int ReduceBits;
  uint8_t DitherKind;
  uint8_t PixelCoding;
  int SpeedPercent;
  TColor BackgroundOverride = kNoBackgroundOverride;
  bool paletteModified = false;
  TGIFWarningEvent OnWarning;
  TGIFProgressEvent OnProgress;
  std::function<void()> OnChange;
  // Copied into every painter made; each gets the painter.
  std::function<void(TGIFPainter&)> OnAnimStart, OnFrameDue, OnFrameShown, OnAnimLoop, OnAnimEnd;

 private:
  TGIFHeader header_;
  TGIFImageList images_;
  TGIFPaletteHandle palette_;
  bool insideGetPalette_ = false;
  bool drawing_ = false;
  // Held while frames are edited under the painters' feet.
  std::recursive_mutex painterLock_;
  int stillFrame_ = -1;
  int64_t loadedPixels_ = 0;  // of the file being read
  std::unique_ptr<TGIFBitmap> bitmap_;
  std::vector<std::unique_ptr<TGIFPainterSlot, TGIFPainterSlotDeleter>> painters_;
  TGIFPainter* drawPainter_ = nullptr;
  std::unique_ptr<TCanvas> drawCanvas_;  // over the cached bitmap, for the draw painter

  // The file's parts without progress reports, for edits that read and write in passing.
  void ReadParts(GIFInput& in);
  void WriteParts(GIFOutput& out);
  TGIFPainterSlot* FindPainter(const TGIFPainter* painter);
  void PlayPainter(TGIFPainterSlot& slot);
  void PlayToEnd(TGIFPainterSlot& slot);
  void SchedulePainter(TGIFPainterSlot& slot, int wait);
  void RemovePainter(TGIFPainterSlot& slot);
};

}  // namespace kv

namespace kv {

template <class T>
void TGIFList<T>::ReportWarning(int severity, const std::string& message) {
  if (image_) image_->ReportWarning(this, severity, message);
}

}  // namespace kv
