#pragma once
// Guide grids of vector-font glyphs: vertical guides (x grid, kind 5) and horizontal ones
// (y grid, kind 6) in trees, each guide placed relative to its parent so that at any scale
// the distance to the parent is rounded on its own and guides keep whole-pixel spacing.
// A font has one font-wide grid pair; a glyph's own guides (level 2) hang under it as
// branches, kept apart in an implicit grid pair on disk and merged in for fitting.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/IRect.h"

namespace kv {

struct TKvStream;

constexpr int32_t kGridX = 5;
constexpr int32_t kGridY = 6;
constexpr int32_t kMaxGNodeChildren = 8000;
constexpr int32_t kMaxImpGridRoots = 255;
// Trees read from a stream deeper than this are refused: each level is a nested call.
constexpr int32_t kMaxGNodeDepth = 400;

struct TGNode {
  IPoint position;
  IPoint scaled;  // set by scaling, never stored
  std::vector<std::unique_ptr<TGNode>> children;
  int32_t level = 0;  // 1 font-wide guide, 2 glyph branch, 0 just read
  TGNode* parent = nullptr;
  int32_t index = 0;  // 1-based place among the parent's children, 0 for a root

  int32_t count() const { return int32_t(children.size()); }
};

struct TGrid {
  TGNode root;
  int32_t kind = kGridX;
  std::string name;
  double scale = 1.0;
};

struct TGComp {
  TGrid x, y;
};

struct TGRoot {
  TGNode root;
  std::string path;  // the anchor guide in the font-wide grid of the same axis
};

struct TGImpGrid {
  int32_t kind = kGridX;
  std::vector<std::unique_ptr<TGRoot>> entries;  // at most 255
  int32_t count() const { return int32_t(entries.size()); }
};

struct TGIComp {
  TGImpGrid x, y;
};

void InitGNode(TGNode& node, IPoint point, TGNode* parent, int32_t index, int32_t level);
void FreeGNodeChildren(TGNode& node);
void CopyGNodeTree(TGNode& dst, const TGNode& src);
// Nothing at 8000 children.
void AddGNodeChild(TGNode& node, int32_t x, int32_t y, int32_t level);
void DeleteGNodeChild(TGNode& node, int32_t k);
void ShiftGNodeTree(TGNode& node, int32_t dx, int32_t dy);
void SetGNodeTreeLevel(TGNode& node, int32_t level);
void RenumberGNodeTree(TGNode& node);
void RelinkGNodeTree(TGNode& node);
std::string GetGNodePath(const TGNode& node);
void WriteGNodeTree(const TGNode& node, TKvStream& stream);
// False with the stream's flag set on a short stream, a child count outside 0..8000 or a
// tree deeper than the limit.
bool ReadGNodeTree(TGNode& node, TKvStream& stream, int32_t depth = 0);
// Probe radius in pixels.
const TGNode* HitGNodeTree(const TGNode& node, int32_t sx, int32_t sy, int32_t kind);
void DrawGNodeGuide(const TGNode& node, int32_t kind);
void DrawGNodeTree(const TGNode& node, int32_t kind);

void InitGrid(TGrid& grid, IPoint point, int32_t kind);
void DoneGrid(TGrid& grid);
void WriteGrid(const TGrid& grid, TKvStream& stream);
bool ReadGrid(TGrid& grid, TKvStream& stream);
void CopyGrid(TGrid& dst, const TGrid& src);
void ScaleGrid(TGrid& grid, double s);
void DrawGuideGrid(const TGrid& grid);
struct GridSnap {
  int32_t scaled = 0;
  int32_t offset = 0;
  std::string path;
};
GridSnap SnapToGrid(const TGrid& grid, int32_t x, int32_t y);
TGNode* FindGridNodeByPath(TGrid& grid, std::string_view path);
void ExtractGlyphBranches(const TGrid& grid, TGImpGrid& implicit);
void RemoveGlyphBranches(TGNode& node);
void SplitGridBranches(TGrid& grid, TGImpGrid& implicit);
void MergeGridBranches(TGrid& grid, const TGImpGrid& implicit);

void InitGComp(TGComp& pair);
void DoneGComp(TGComp& pair);
void WriteGComp(const TGComp& pair, TKvStream& stream);
bool ReadGComp(TGComp& pair, TKvStream& stream);
void CopyGComp(TGComp& dst, const TGComp& src);
void ScaleGComp(TGComp& pair, double sx, double sy);
void SetGCompLevel(TGComp& pair, int32_t level);
void RemoveGCompBranches(TGComp& pair);
void MergeGCompBranches(TGComp& pair, const TGIComp& implicit);
void DrawGComp(const TGComp& pair);
// The hit guide and its grid's kind; null when none.
const TGNode* HitGComp(const TGComp& pair, int32_t sx, int32_t sy, int32_t& kind);

void InitGRoot(TGRoot& branch, IPoint point);
void WriteGRoot(const TGRoot& branch, TKvStream& stream);
bool ReadGRoot(TGRoot& branch, TKvStream& stream);
void CopyGRoot(TGRoot& dst, const TGRoot& src);
void InitImpGrid(TGImpGrid& grid, int32_t kind);
void ClearImpGrid(TGImpGrid& grid);
void CopyImpGrid(TGImpGrid& dst, const TGImpGrid& src);
// Beyond 255 entries the branch is dropped.
void AddImpGridRoot(TGImpGrid& grid, std::unique_ptr<TGRoot> branch);
void WriteImpGrid(const TGImpGrid& grid, TKvStream& stream);
// False with the stream's flag set on a count above 255 or a damaged branch.
bool ReadImpGrid(TGImpGrid& grid, TKvStream& stream);
void InitGIComp(TGIComp& pair);
void DoneGIComp(TGIComp& pair);
void WriteGIComp(const TGIComp& pair, TKvStream& stream);
bool ReadGIComp(TGIComp& pair, TKvStream& stream);
void CopyGIComp(TGIComp& dst, const TGIComp& src);

// Guide colours (0x00BBGGRR).
extern int32_t RootGuideColor;
extern int32_t GuideColor;
extern int32_t BranchGuideColor;
extern int32_t GuideBracketColor;

}  // namespace kv
