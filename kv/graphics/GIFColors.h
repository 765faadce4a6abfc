#pragma once
// GIF colour tables (a picture's global one, each frame's local one), the fixed palettes
// the codec offers, the lookups that map a 24-bit colour to a palette index, and the
// octree quantiser that builds an optimised palette for a true-colour bitmap.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kv/graphics/GIFBase.h"

namespace kv {

struct TGIFColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const TGIFColor&) const = default;
};

// (use count, index) pairs, one per entry.
using TGIFHistogram = std::vector<std::pair<int64_t, int>>;

class TGIFColorMap {
 public:
  virtual ~TGIFColorMap() = default;

  void Clear();
  int Count() const { return count_; }
  int Capacity() const { return capacity_; }
  bool Optimized() const { return optimized_; }
  void SetOptimized(bool value) { optimized_ = value; }
  const TGIFColor& Entry(int index) const { return entries_[static_cast<size_t>(index)]; }
  const TGIFColor* Entries() const { return entries_.data(); }

  int IndexOf(TColor color) const;
  int Add(TColor color);
  int FindOrAdd(TColor color);
  void Delete(int index);
  TColor ColorAt(int index);
  void LoadFromPalette(const TGIFPalette& palette);
  // n colour quads stored blue, green, red and a byte that is ignored.
  void LoadFromQuads(const uint8_t* quads, int n);
  TGIFPaletteHandle MakePalette() const;
  int IndexBits() const;
  void Assign(const TGIFColorMap& source);
  // The entries, padded with black to 2^IndexBits; nothing for an empty table.
  void SaveToStream(GIFOutput& out) const;
  void LoadFromStream(GIFInput& in, int n);

  virtual void ReportWarning(int severity, const std::string& message) = 0;
  virtual void CountUsage(TGIFHistogram& histogram) = 0;
  // map[old index] = new index.
  virtual void RemapPixels(const uint8_t* map) = 0;
  virtual bool SortByUsage() = 0;
  virtual void ColorsChanged() = 0;

 protected:
  // Sorts the entries by use, most used first, dropping unused ones from the end.
  bool CommonSort();

 private:
  void Grow(int n);
  std::vector<TGIFColor> entries_;
  int capacity_ = 0;
  int count_ = 0;
  bool optimized_ = false;
};

// Fixed palettes.
TGIFPaletteHandle WebSafePalette();
TGIFPaletteHandle GreyRampPalette();
TGIFPaletteHandle BlackWhitePalette();
TGIFPaletteHandle FourGreyPalette();
// The 20 static colours every screen palette holds (entries 0-9 and 246-255 of it).
TGIFPaletteHandle SystemDefaultPalette();
// A 256-entry halftone palette: the 20 static colours around a colour cube and greys.
TGIFPaletteHandle HalftonePalette();

class TColorLookup {
 public:
  explicit TColorLookup(int colors) : colors_(colors) {}
  virtual ~TColorLookup() = default;
  int Colors() const { return colors_; }
  // The index for a colour; r, g and b become the chosen entry's colour.
  virtual int Nearest(int& red, int& green, int& blue) = 0;

 protected:
  int colors_;
};

// A 15-bit inverse table filled with the nearest entry on demand.
class TFastColorLookup : public TColorLookup {
 public:
  explicit TFastColorLookup(const TGIFPalette& palette);
  int Nearest(int& red, int& green, int& blue) override;

 private:
  std::vector<TPaletteEntry> entries_;
  std::unique_ptr<uint16_t[]> cells_;
};

// Nearest by distance in RGB space, the lowest index winning ties.
class TSlowColorLookup : public TColorLookup {
 public:
  explicit TSlowColorLookup(const TGIFPalette& palette);
  int Nearest(int& red, int& green, int& blue) override;

 private:
  std::vector<TPaletteEntry> entries_;
};

class TNetscapeColorLookup : public TColorLookup {
 public:
  TNetscapeColorLookup() : TColorLookup(216) {}
  int Nearest(int& red, int& green, int& blue) override;
};

class TGrayScaleLookup : public TColorLookup {
 public:
  TGrayScaleLookup() : TColorLookup(256) {}
  int Nearest(int& red, int& green, int& blue) override;
};

class TMonochromeLookup : public TColorLookup {
 public:
  TMonochromeLookup() : TColorLookup(2) {}
  int Nearest(int& red, int& green, int& blue) override;
};

struct TOctreeNode;

class TColorQuantizer {
 public:
  TColorQuantizer(int maxColors, int colorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer&) = delete;
  TColorQuantizer& operator=(const TColorQuantizer&) = delete;
  // The reader's bitmap, 24 bits.
  void FeedBitmap(const TGIFBitmap& bitmap);
  void AddColor(uint8_t red, uint8_t green, uint8_t blue);
  // Quads blue, green, red, 0, one per leaf; returns how many.
  int WriteLeafColors(std::vector<uint8_t>& quads) const;
  int LeafCount() const { return leafCount_; }

 private:
  TOctreeNode* NewNode(int level);
  void Reduce();
  TOctreeNode* root_ = nullptr;
  int leafCount_ = 0;
  TOctreeNode* reducible_[9] = {};
  int maxColors_;
  int colorBits_;
  std::vector<std::unique_ptr<TOctreeNode[]>> pools_;
  TOctreeNode* free_ = nullptr;
  int poolUsed_ = 0;
};

// colourCount entries (at most 65535); keeping the system colours gives 256 entries
// with the 20 static colours at 0-9 and 246-255.
TGIFPaletteHandle BuildOptimizedPalette(TGIFBitmap& bitmap, int colorCount, int colorBits, bool keepSystemColors);

}  // namespace kv
