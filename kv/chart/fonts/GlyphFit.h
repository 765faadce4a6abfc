#pragma once
// Point descriptors of a glyph: each anchor tied, per axis, to a guide of the glyph's grid
// pair, lying on it or keeping an offset from it. Fitting makes them from an outline and
// its scaled grids; applying them places the points of a copy of the outline at any
// scale, and the control points follow their anchors from the unfitted outline.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct TKvStream;
struct TGComp;
class TPolyObj;

constexpr int32_t kDefaultDescriptorCapacity = 32000;

struct TSymbolPointDesc {
  uint8_t axis = 5;  // 5 x, 6 y
  uint8_t mode = 1;  // 1 on the guide, 2 an offset from it
  int32_t contour = 0;
  int32_t node = 0;  // 0 the start point
  int32_t value = 0;
  int32_t reserved = 0;
  std::string path;
};

struct TSymbolDescriptor {
  int32_t capacity = kDefaultDescriptorCapacity;
  std::vector<TSymbolPointDesc> entries;
  int32_t count() const { return int32_t(entries.size()); }
};

void InitSymbolDescriptor(TSymbolDescriptor& list, int32_t capacity);
void ClearSymbolDescriptor(TSymbolDescriptor& list);
void AddSymbolPointDesc(TSymbolDescriptor& list, const TSymbolPointDesc& desc);
void CopySymbolDescriptorSized(TSymbolDescriptor& dst, const TSymbolDescriptor& src, bool keepCapacity);
void CopySymbolDescriptor(TSymbolDescriptor& dst, const TSymbolDescriptor& src);
void WriteSymbolDescriptor(const TSymbolDescriptor& list, TKvStream& stream);
// False with the stream's flag set on a short stream or a count the stream cannot hold
// or above the capacity.
bool ReadSymbolDescriptor(TSymbolDescriptor& list, TKvStream& stream, bool compact);

// The grid pair must be scaled. Throws a floating-point range fault at scale 0.
void FitGlyphToGrids(TPolyObj& copy, TSymbolDescriptor& list, TGComp& grids);
std::unique_ptr<TPolyObj> MakeFittedGlyph(const TPolyObj& outline, TGComp& grids, TSymbolDescriptor& list);
void RefitGlyphDescriptors(const TPolyObj& outline, TSymbolDescriptor& list, TGComp& grids);
void ApplySymbolDescriptors(TPolyObj& copy, const TSymbolDescriptor& list, TGComp& grids);
// A glyph is drawn filled, and a canvas fills a figure only when its last contour is
// closed: a drawing copy of glyphs puts its open contours (which have no inside) first.
// The order of contours is no part of a filled shape.
void PlaceClosedContoursLast(TPolyObj& outline);
void DrawFittedGlyph(const TPolyObj& outline, int32_t mode, int32_t dx, int32_t dy, TGComp& grids,
                     TSymbolDescriptor& list);

}  // namespace kv
