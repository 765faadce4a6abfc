/*
 * Keeps GIF colour tables, builds palettes and matches colours to palette indices. TGIFColorMap
 * holds capacity_ entries, of which the first count_ are in use, and CommonSort reorders them
 * together with the pixels that refer to them. Each lookup's Nearest takes a colour by reference,
 * overwrites it with the one chosen and returns its index; some fixed palettes share their index
 * formula with a lookup, so the two must change together. BuildOptimizedPalette feeds a bitmap to
 * TColorQuantizer, whose octree merges leaves while colours arrive, and copies the leaf averages
 * into a palette.
 */
#include "kv/graphics/GIFColors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kv {

namespace {

constexpr uint8_t kNoCollapse = 4;

// HalftonePalette and BuildOptimizedPalette put the first ten at indices 0 to 9 and the last ten
// at 246 to 255, so the order and the number of entries matter.
constexpr TGIFColor kStaticColors[20] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

TPaletteEntry PalEntry(uint8_t r, uint8_t g, uint8_t b, uint8_t flags) { return TPaletteEntry{r, g, b, flags}; }

}  // namespace

void TGIFColorMap::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  capacity_ = 0;
  count_ = 0;
  optimized_ = false;
}

// Sizes are 16, then multiples of 32: 17 gives 32 and 33 gives 64. A request above 256 is capped,
// not refused, so callers must check what they got or limit n themselves.
void TGIFColorMap::Grow(int n) {
  if (n < capacity_) return;
  int c = n <= 16 ? 16 : (n + 31) / 32 * 32;
  if (c > 256) c = 256;
  capacity_ = c;
  entries_.resize(static_cast<size_t>(c));
}

// Where a colour stands twice, an optimized table answers with the lowest index and any other with
// the highest. CommonSort puts the most used colours first, so a scan from the front meets them
// early.
int TGIFColorMap::IndexOf(TColor color) const {
  const TGIFColor c{TColorRed(color), TColorGreen(color), TColorBlue(color)};
  if (optimized_) {
    for (int i = 0; i < count_; ++i)
      if (entries_[static_cast<size_t>(i)] == c) return i;
  } else {
    for (int i = count_ - 1; i >= 0; --i)
      if (entries_[static_cast<size_t>(i)] == c) return i;
  }
  return -1;
}

int TGIFColorMap::Add(TColor color) {
  if (count_ > 255) throw GIFException("Color table overflow");
  Grow(count_ + 1);
  if (count_ >= capacity_) throw GIFException("Color table overflow");
  entries_[static_cast<size_t>(count_)] = TGIFColor{TColorRed(color), TColorGreen(color), TColorBlue(color)};
  ++count_;
  optimized_ = false;
  ColorsChanged();
  return count_ - 1;
}

int TGIFColorMap::FindOrAdd(TColor color) {
  const int i = IndexOf(color);
  return i >= 0 ? i : Add(color);
}

// The colours after index move down one place, and the pixels are not remapped here. The blank
// pushed at the end keeps entries_ at capacity_ elements.
void TGIFColorMap::Delete(int index) {
  if (index < 0 || index >= count_) throw GIFException("Invalid color index");
  entries_.erase(entries_.begin() + index);
  entries_.push_back(TGIFColor{});
  --count_;
  optimized_ = false;
  ColorsChanged();
}

// An index outside the table is warned about and read as colour 0; an empty table has no such
// colour and throws.
TColor TGIFColorMap::ColorAt(int index) {
  if (index < 0 || index >= count_) {
    ReportWarning(1, "Invalid color index");
    if (count_ == 0) throw GIFException("Color table is empty");
    index = 0;
  }
  const TGIFColor& c = entries_[static_cast<size_t>(index)];
  return MakeTColor(c.red, c.green, c.blue);
}

void TGIFColorMap::LoadFromPalette(const TGIFPalette& palette) {
  Clear();
  // An empty palette leaves an empty map, without a call to ColorsChanged.
  if (palette.empty()) return;
  const int n = static_cast<int>(std::min<size_t>(palette.size(), 256));
  Grow(n);
  for (int i = 0; i < n; ++i) {
    const TPaletteEntry& e = palette[static_cast<size_t>(i)];
    entries_[static_cast<size_t>(i)] = TGIFColor{e.red, e.green, e.blue};
  }
  count_ = n;
  ColorsChanged();
}

// Each quad is blue, green, red and a byte that is ignored, the layout WriteLeafColors produces.
void TGIFColorMap::LoadFromQuads(const uint8_t* quads, int n) {
  Clear();
  n = std::clamp(n, 0, 256);
  Grow(n);
  for (int i = 0; i < n; ++i, quads += 4) entries_[static_cast<size_t>(i)] = TGIFColor{quads[2], quads[1], quads[0]};
  count_ = n;
  ColorsChanged();
}

TGIFPaletteHandle TGIFColorMap::MakePalette() const {
  if (count_ == 0) return nullptr;
  auto palette = std::make_shared<TGIFPalette>(static_cast<size_t>(count_));
  for (int i = 0; i < count_; ++i) {
    const TGIFColor& c = entries_[static_cast<size_t>(i)];
    (*palette)[static_cast<size_t>(i)] = PalEntry(c.red, c.green, c.blue, kNoCollapse);
  }
  return palette;
}

// The smallest number of bits, at least 1, whose indices cover count_: 2 colours give 1, 5 give 3,
// 256 give 8. An empty map gives 0.
int TGIFColorMap::IndexBits() const {
  if (count_ == 0) return 0;
  int b = 1;
  while ((1 << b) < count_) ++b;
  return b;
}

void TGIFColorMap::Assign(const TGIFColorMap& source) {
  if (&source == this) return;
  entries_ = source.entries_;
  capacity_ = source.capacity_;
  count_ = source.count_;
  optimized_ = source.optimized_;
  ColorsChanged();
}

void TGIFColorMap::SaveToStream(GIFOutput& out) const {
  if (count_ == 0) return;
  // The three bytes come straight from the entry's memory, so TGIFColor must begin with red, green
  // and blue.
  for (int i = 0; i < count_; ++i) PutGIFBytes(out, &entries_[static_cast<size_t>(i)], 3);
  // A stored table has a power of two entries: 5 colours are padded to 8 with 9 zero bytes.
  out.append(static_cast<size_t>((1 << IndexBits()) - count_) * 3, '\0');
}

void TGIFColorMap::LoadFromStream(GIFInput& in, int n) {
  Clear();
  n = std::clamp(n, 0, 256);
  Grow(n);
  uint8_t raw[256 * 3];
  in.ReadExact(raw, static_cast<size_t>(n) * 3);
  for (int i = 0; i < n; ++i)
    entries_[static_cast<size_t>(i)] = TGIFColor{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
  // Set last, so a read that throws leaves an empty map.
  count_ = n;
}

// Sorts the colours by falling use and renumbers the pixels to match. With uses 2, 0, 9 the new
// order is old 2, 0, 1, so map sends 0 to 1, 1 to 2 and 2 to 0, and the unused colour is cut,
// leaving 2.
bool TGIFColorMap::CommonSort() {
  if (count_ <= 1) return false;
  optimized_ = true;
  TGIFHistogram histogram;
  CountUsage(histogram);
  histogram.resize(static_cast<size_t>(count_), {0, 0});
  // Stable, so equally used colours keep the order CountUsage gave them.
  std::stable_sort(histogram.begin(), histogram.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  bool inOrder = true;
  for (int i = 0; i < count_; ++i)
    if (histogram[static_cast<size_t>(i)].second != i) inOrder = false;
  // A table already in order is left whole: no pixel is remapped and no colour is cut.
  if (inOrder) return true;
  uint8_t map[256];
  // Starts as identity, so pixel values past the table stay as they are.
  for (int i = 0; i < 256; ++i) map[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < count_; ++i) map[histogram[static_cast<size_t>(i)].second] = static_cast<uint8_t>(i);
  RemapPixels(map);
  std::vector<TGIFColor> sorted(entries_.size());
  int newCount = count_;
  for (int i = 0; i < count_; ++i) {
    sorted[static_cast<size_t>(i)] = entries_[static_cast<size_t>(histogram[static_cast<size_t>(i)].second)];
    // Uses are falling, so the first zero marks where the unused colours begin; the second test
    // keeps later zeros from moving it.
    if (histogram[static_cast<size_t>(i)].first == 0 && newCount == count_) newCount = i;
  }
  entries_ = std::move(sorted);
  count_ = newCount;
  ColorsChanged();
  return true;
}

// The index is 36r + 6g + b in steps of 51, as TNetscapeColorLookup returns it: steps 1, 2, 3 give
// index 51 and colour 51, 102, 153.
TGIFPaletteHandle WebSafePalette() {
  auto p = std::make_shared<TGIFPalette>(216);
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        (*p)[static_cast<size_t>(36 * r + 6 * g + b)] =
            PalEntry(static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g), static_cast<uint8_t>(51 * b), 0);
  return p;
}

// The index equals the grey level, which is what TGrayScaleLookup returns.
TGIFPaletteHandle GreyRampPalette() {
  auto p = std::make_shared<TGIFPalette>(256);
  for (int i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    (*p)[static_cast<size_t>(i)] = PalEntry(v, v, v, kNoCollapse);
  }
  return p;
}

TGIFPaletteHandle BlackWhitePalette() {
  return std::make_shared<TGIFPalette>(TGIFPalette{PalEntry(0, 0, 0, kNoCollapse), PalEntry(255, 255, 255, kNoCollapse)});
}

TGIFPaletteHandle FourGreyPalette() {
  TGIFPalette p;
  for (uint8_t v : {0, 128, 192, 255}) p.push_back(PalEntry(v, v, v, kNoCollapse));
  return std::make_shared<TGIFPalette>(std::move(p));
}

TGIFPaletteHandle SystemDefaultPalette() {
  TGIFPalette p;
  for (const TGIFColor& c : kStaticColors) p.push_back(PalEntry(c.red, c.green, c.blue, 0));
  return std::make_shared<TGIFPalette>(std::move(p));
}

// The static colours sit at both ends, the 6 x 6 x 6 cube at 10 to 225 in WebSafePalette's order,
// and greys 12 to 240 at 226 to 245.
TGIFPaletteHandle HalftonePalette() {
  auto p = std::make_shared<TGIFPalette>(256);
  for (int i = 0; i < 10; ++i) {
    const TGIFColor& lo = kStaticColors[i];
    const TGIFColor& hi = kStaticColors[10 + i];
    (*p)[static_cast<size_t>(i)] = PalEntry(lo.red, lo.green, lo.blue, 0);
    (*p)[static_cast<size_t>(246 + i)] = PalEntry(hi.red, hi.green, hi.blue, 0);
  }
  for (int i = 0; i < 216; ++i)
    (*p)[static_cast<size_t>(10 + i)] = PalEntry(static_cast<uint8_t>(51 * (i / 36)), static_cast<uint8_t>(51 * (i / 6 % 6)),
                                              static_cast<uint8_t>(51 * (i % 6)), 0);
  for (int i = 0; i < 20; ++i) {
    const auto v = static_cast<uint8_t>(12 * (i + 1));
    (*p)[static_cast<size_t>(226 + i)] = PalEntry(v, v, v, 0);
  }
  return p;
}

// Each cell stands for colours alike in the top 5 bits of every channel: 200, 100, 50 falls in 25
// + 12 * 32 + 6 * 1024 = 6553. 0xFFFF marks a cell without an answer, which no index can equal, as
// at most 256 colours are kept. The base class sets colors_ before entries_ uses it.
TFastColorLookup::TFastColorLookup(const TGIFPalette& palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(palette.size(), 256))),
      entries_(palette.begin(), palette.begin() + colors_),
      cells_(new uint16_t[32768]) {
  std::fill_n(cells_.get(), 32768, uint16_t{0xFFFF});
  for (int i = 0; i < colors_; ++i) {
    const TPaletteEntry& e = entries_[static_cast<size_t>(i)];
    uint16_t& cell = cells_[(e.red >> 3) | (e.green >> 3) << 5 | (e.blue >> 3) << 10];
    // When palette colours share a cell, the first one keeps it.
    if (cell == 0xFFFF) cell = static_cast<uint16_t>(i);
  }
}

// An empty cell is searched for once, by summed channel differences, and then keeps its answer.
// Later colours of that cell get the same index even if another entry is nearer, so results can
// depend on the order of calls. Channels must lie in 0 to 255 or the cell index leaves the table.
// The call writes to cells_, so threads must not share a lookup unguarded.
int TFastColorLookup::Nearest(int& red, int& green, int& blue) {
  uint16_t& cell = cells_[(red >> 3) | (green >> 3) << 5 | (blue >> 3) << 10];
  if (cell == 0xFFFF) {
    int best = 0;
    // Above the largest possible sum, 765, so the first entry is always taken.
    int bound = 0x30000;
    for (int i = 0; i < colors_; ++i) {
      const TPaletteEntry& e = entries_[static_cast<size_t>(i)];
      const int d = std::abs(e.red - red) + std::abs(e.green - green) + std::abs(e.blue - blue);
      if (d < bound) {
        bound = d;
        best = i;
      }
    }
    cell = static_cast<uint16_t>(best);
  }
  // With an empty palette the colour stays as it came.
  if (colors_ == 0) return 0;
  const TPaletteEntry& e = entries_[cell];
  red = e.red;
  green = e.green;
  blue = e.blue;
  return cell;
}

TSlowColorLookup::TSlowColorLookup(const TGIFPalette& palette)
    : TColorLookup(static_cast<int>(std::min<size_t>(palette.size(), 256))),
      entries_(palette.begin(), palette.begin() + colors_) {}

// Scans the whole palette by squared distance on each call; the strict comparison gives ties to
// the lower index. The largest sum for byte channels, 195075, fits an int.
int TSlowColorLookup::Nearest(int& red, int& green, int& blue) {
  if (colors_ == 0) return 0;
  int best = 0;
  int bound = 0x7FFFFFFF;
  for (int i = 0; i < colors_; ++i) {
    const TPaletteEntry& e = entries_[static_cast<size_t>(i)];
    const int dr = e.red - red, dg = e.green - green, db = e.blue - blue;
    const int d = dr * dr + dg * dg + db * db;
    if (d < bound) {
      bound = d;
      best = i;
    }
  }
  const TPaletteEntry& e = entries_[static_cast<size_t>(best)];
  red = e.red;
  green = e.green;
  blue = e.blue;
  return best;
}

// A channel rises only if it is within 3 of the next step: 99 becomes 102, but 98 becomes 51. 255
// gives step 5, so the index ends at 215.
int TNetscapeColorLookup::Nearest(int& red, int& green, int& blue) {
  const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
  red = 51 * r;
  green = 51 * g;
  blue = 51 * b;
  return 36 * r + 6 * g + b;
}

// The weights add up to 256, so white stays 255 after the shift; pure red gives 19635 >> 8 = 76.
int TGrayScaleLookup::Nearest(int& red, int& green, int& blue) {
  const int v = (77 * red + 150 * green + 29 * blue) >> 8;
  red = green = blue = v;
  return v;
}

// Uses TGrayScaleLookup's weights. 32513 is 127 * 256 + 1, so grey 127 turns black and 128 white,
// at indices that fit BlackWhitePalette.
int TMonochromeLookup::Nearest(int& red, int& green, int& blue) {
  const bool white = 77 * red + 150 * green + 29 * blue >= 32513;
  red = green = blue = white ? 255 : 0;
  return white ? 1 : 0;
}

// A leaf sums the colours that reached it. `next` links an inner node into its level's reducible
// list, or a released one into the free list.
struct TOctreeNode {
  bool leaf = false;
  int32_t pixelCount = 0;
  int32_t redSum = 0;
  int32_t greenSum = 0;
  int32_t blueSum = 0;
  TOctreeNode* child[8] = {};
  TOctreeNode* next = nullptr;
};

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    : maxColors_(maxColors < 1 ? 1 : maxColors), colorBits_(std::clamp(colorBits, 1, 8)) {}

TColorQuantizer::~TColorQuantizer() = default;

// Nodes come from pools and go back to a free list: the tree is rebuilt constantly while
// reducing, and one allocation per node would dominate.
TOctreeNode* TColorQuantizer::NewNode(int level) {
  TOctreeNode* n;
  if (free_) {
    n = free_;
    // Read before the node is wiped below, which clears next.
    free_ = n->next;
  } else {
    if (pools_.empty() || poolUsed_ == 4096) {
      pools_.emplace_back(new TOctreeNode[4096]);
      poolUsed_ = 0;
    }
    n = &pools_.back()[static_cast<size_t>(poolUsed_++)];
  }
  *n = TOctreeNode{};
  // Nodes at depth colorBits_ are leaves from the start; the others go to the head of their
  // level's list, so Reduce folds the newest first.
  if (level == colorBits_) {
    n->leaf = true;
    ++leafCount_;
  } else {
    n->next = reducible_[level];
    reducible_[level] = n;
  }
  return n;
}

// Goes down by one bit of each channel a level, highest first, until it meets a leaf. For 200,
// 100, 50 the first bits 1, 0, 0 choose child 4 and the next 1, 1, 0 child 6. A folded node is a
// leaf too, so the walk can end above colorBits_.
void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
  TOctreeNode** slot = &root_;
  for (int level = 0;; ++level) {
    if (!*slot) *slot = NewNode(level);
    TOctreeNode* n = *slot;
    if (n->leaf) {
      ++n->pixelCount;
      n->redSum += red;
      n->greenSum += green;
      n->blueSum += blue;
      break;
    }
    const int m = 0x80 >> level, s = 7 - level;
    slot = &n->child[((red & m) >> s) << 2 | ((green & m) >> s) << 1 | ((blue & m) >> s)];
  }
  // Folding as colours arrive keeps the tree small on any picture. The loop also ends when a fold
  // leaves the count unchanged, as with a node that has a single child.
  while (leafCount_ > maxColors_) {
    const int before = leafCount_;
    Reduce();
    if (leafCount_ == before) break;
  }
}

// Folds one node on the deepest level that has any. Its children are all leaves there, since an
// inner child would stand in a deeper list.
void TColorQuantizer::Reduce() {
  int level = colorBits_ - 1;
  while (level > 0 && !reducible_[level]) --level;
  TOctreeNode* n = reducible_[level];
  if (!n) return;
  reducible_[level] = n->next;
  int children = 0;
  for (TOctreeNode*& c : n->child) {
    if (!c) continue;
    n->pixelCount += c->pixelCount;
    n->redSum += c->redSum;
    n->greenSum += c->greenSum;
    n->blueSum += c->blueSum;
    ++children;
    c->next = free_;
    free_ = c;
    c = nullptr;
  }
  n->leaf = true;
  // The children's leaves go and n becomes one: three children lower the count by 2.
  leafCount_ -= children - 1;
}

void TColorQuantizer::FeedBitmap(const TGIFBitmap& bitmap) {
  for (int32_t y = 0; y < bitmap.height; ++y) {
    const uint8_t* p = bitmap.Row(y);
    for (int32_t x = 0; x < bitmap.width; ++x, p += 3) AddColor(p[2], p[1], p[0]);
  }
}

// Appends each leaf's average without clearing quads first. Division drops the fraction: a sum of
// 401 over 2 pixels gives 200.
int TColorQuantizer::WriteLeafColors(std::vector<uint8_t>& quads) const {
  int written = 0;
  // A lambda cannot name itself, so it is handed itself to recurse.
  auto walk = [&](auto&& self, const TOctreeNode* n) -> void {
    if (!n) return;
    if (n->leaf) {
      const int32_t c = n->pixelCount;
      quads.push_back(static_cast<uint8_t>(c ? n->blueSum / c : 0));
      quads.push_back(static_cast<uint8_t>(c ? n->greenSum / c : 0));
      quads.push_back(static_cast<uint8_t>(c ? n->redSum / c : 0));
      quads.push_back(0);
      ++written;
      return;
    }
    for (const TOctreeNode* c : n->child) self(self, c);
  };
  walk(walk, root_);
  return written;
}

// With system colours the palette has 10 static, 236 quantized and 10 static entries, and
// colorCount plays no part. Otherwise it has colorCount entries, and those the picture does not
// fill stay black.
TGIFPaletteHandle BuildOptimizedPalette(TGIFBitmap& bitmap, int colorCount, int colorBits, bool keepSystemColors) {
  colorCount = std::clamp(colorCount, 0, 65535);
  const size_t size = keepSystemColors ? 256 : static_cast<size_t>(colorCount);
  auto palette = std::make_shared<TGIFPalette>(size, PalEntry(0, 0, 0, kNoCollapse));
  int first = 0;
  int quantized = colorCount;
  if (keepSystemColors) {
    for (int i = 0; i < 10; ++i) {
      const TGIFColor& lo = kStaticColors[i];
      const TGIFColor& hi = kStaticColors[10 + i];
      (*palette)[static_cast<size_t>(i)] = PalEntry(lo.red, lo.green, lo.blue, kNoCollapse);
      (*palette)[static_cast<size_t>(246 + i)] = PalEntry(hi.red, hi.green, hi.blue, kNoCollapse);
    }
    first = 10;
    quantized = 236;
  }
  TColorQuantizer quantizer(quantized, colorBits);
  // Made before FeedBitmap, which steps three bytes a pixel and so needs the 24-bit form asked for
  // here.
  TDIBReader reader(bitmap, pfGIF24bit);
  quantizer.FeedBitmap(bitmap);
  std::vector<uint8_t> quads;
  const int leaves = quantizer.WriteLeafColors(quads);
  // The leaves can be fewer than asked for, or more when AddColor's loop stopped early, so both
  // numbers bound the copy.
  for (int i = 0; i < quantized && i < leaves && first + i < static_cast<int>(size); ++i) {
    const uint8_t* q = &quads[static_cast<size_t>(i) * 4];
    (*palette)[static_cast<size_t>(first + i)] = PalEntry(q[2], q[1], q[0], 0);
  }
  return palette;
}

}  // namespace kv
