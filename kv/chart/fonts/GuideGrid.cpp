/*
 * Keeps trees of guides for the two axes of a glyph's design space, scales them, and finds, draws,
 * copies and streams them. A guide is addressed by a path of child numbers from the root, which
 * descriptors and glyph branches store in place of pointers. Such paths, like the parent links,
 * have to be renewed or kept valid when a tree is changed, so the editing and copying functions
 * end with renumbering or relinking where needed. A glyph's own guides travel apart as branches:
 * merging hangs them under their anchors in the font-wide grid, splitting copies them out and
 * removes them. Reading and copying leave a grid unscaled, so ScaleGrid must follow before its
 * scaled places are used.
 */
#include "kv/chart/fonts/GuideGrid.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>

#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// Guides are drawn with an XOR pen, so the colour seen on screen also depends on what lies
// beneath.
int32_t RootGuideColor = 0x00D000;
int32_t GuideColor = 0x008000;
int32_t BranchGuideColor = 0x008090;
int32_t GuideBracketColor = 0x909090;

namespace {

// A guide without children takes three 32-bit integers: x, y and a child count of 0.
constexpr int64_t kLeastGNodeBytes = 12;

int64_t BytesLeft(const TKvStream& s) { return int64_t{std::min(s.limit, s.capacity)} - s.position; }

// The visitor is taken by reference so that it can gather a result over the whole tree. A parent
// is seen before its children, which decides ties in SnapToGrid.
template <typename F>
void PreOrder(const TGNode& node, F& f) {
  f(node);
  for (const auto& c : node.children) PreOrder(*c, f);
}

int32_t AxisOf(IPoint p, int32_t kind) { return kind == kGridX ? p.x : p.y; }

void ScaleGNodeTree(TGNode& node, int32_t kind, double s) {
  for (auto& c : node.children) {
    if (kind == kGridX)
      c->scaled.x = CheckedAdd(node.scaled.x, RoundToInt32(s * (double(c->position.x) - node.position.x)));
    else
      c->scaled.y = CheckedAdd(node.scaled.y, RoundToInt32(s * (double(c->position.y) - node.position.y)));
    ScaleGNodeTree(*c, kind, s);
  }
}

void Extract(const TGNode& node, TGImpGrid& implicit) {
  for (const auto& c : node.children) {
    // A level 2 guide leaves with its whole subtree as one branch, so the walk does not go deeper
    // into it.
    if (c->level == 2) {
      auto branch = std::make_unique<TGRoot>();
      CopyGNodeTree(branch->root, *c);
      // The copy brought the source's parent link along; it must be null before renumbering, which
      // gives index 0 only to a node without parent.
      branch->root.parent = nullptr;
      RenumberGNodeTree(branch->root);
      // The anchor is the parent of the branch, not the branch itself. A branch hanging directly
      // under the root gets an empty path.
      branch->path = GetGNodePath(node);
      AddImpGridRoot(implicit, std::move(branch));
    } else {
      Extract(*c, implicit);
    }
  }
}

// The bracket state of tree drawing: brackets stack 7 pixels apart.
struct BracketState {
  int32_t x = 0, y = 0;
} Brackets;

}  // namespace

// ---- Nodes ----

void InitGNode(TGNode& node, IPoint point, TGNode* parent, int32_t index, int32_t level) {
  // Sets the link to the parent but does not enter the node among the parent's children; that is
  // left to the caller.
  node.position = point;
  node.scaled = {};
  node.parent = parent;
  node.index = index;
  node.level = level;
  node.children.clear();
}

// Frees the children from last to first, each with its subtree.
void FreeGNodeChildren(TGNode& node) {
  while (!node.children.empty()) node.children.pop_back();
}

// Scaled places are not copied, so the copy needs scaling of its own. dst takes over the parent
// link of src, which callers clear or relink when dst stands elsewhere.
void CopyGNodeTree(TGNode& dst, const TGNode& src) {
  dst.position = src.position;
  dst.parent = src.parent;
  dst.level = src.level;
  dst.index = src.index;
  dst.children.clear();
  for (const auto& c : src.children) {
    auto copy = std::make_unique<TGNode>();
    CopyGNodeTree(*copy, *c);
    // Must follow the recursive call, which has just set this link to the parent in the source
    // tree.
    copy->parent = &dst;
    dst.children.push_back(std::move(copy));
  }
}

void AddGNodeChild(TGNode& node, int32_t x, int32_t y, int32_t level) {
  if (node.count() >= kMaxGNodeChildren) return;
  auto c = std::make_unique<TGNode>();
  InitGNode(*c, {x, y}, &node, node.count() + 1, level);
  node.children.push_back(std::move(c));
}

// k counts from 1, and a number out of range does nothing. Later siblings move down by one, so
// stored paths through them no longer fit: after child 1 of the root goes, the guide at 3.1 is
// found at 2.1.
void DeleteGNodeChild(TGNode& node, int32_t k) {
  if (k < 1 || k > node.count()) return;
  node.children.erase(node.children.begin() + (k - 1));
  node.children.shrink_to_fit();
  RenumberGNodeTree(node);
}

// The subtree moves as a whole, so distances inside it stay and only the distance to the node's
// own parent changes. Scaled places are left as they were until the next scaling.
void ShiftGNodeTree(TGNode& node, int32_t dx, int32_t dy) {
  node.position.x = CheckedAdd(node.position.x, dx);
  node.position.y = CheckedAdd(node.position.y, dy);
  for (auto& c : node.children) ShiftGNodeTree(*c, dx, dy);
}

void SetGNodeTreeLevel(TGNode& node, int32_t level) {
  node.level = level;
  for (auto& c : node.children) SetGNodeTreeLevel(*c, level);
}

// Makes each index agree with the place in the children list. A node that has a parent keeps its
// own index, so the call can start inside a tree.
void RenumberGNodeTree(TGNode& node) {
  if (!node.parent) node.index = 0;
  for (size_t i = 0; i < node.children.size(); ++i) {
    node.children[i]->index = int32_t(i + 1);
    RenumberGNodeTree(*node.children[i]);
  }
}

// Children hold a plain pointer to their parent, which goes stale when a parent node is copied or
// moved to another address.
void RelinkGNodeTree(TGNode& node) {
  for (auto& c : node.children) {
    c->parent = &node;
    RelinkGNodeTree(*c);
  }
}

std::string GetGNodePath(const TGNode& node) {
  std::string path;
  // Walks up and puts each number in front: child 2 of the root's child 3 gives 2, then 3.2. The
  // root adds nothing, so its own path is empty.
  for (const TGNode* n = &node; n && n->parent; n = n->parent)
    path = path.empty() ? std::to_string(n->index) : std::to_string(n->index) + "." + path;
  return path;
}

// Stores position and child count, then the children in order. Level, index and scaled place are
// not written and have to be set again after reading.
void WriteGNodeTree(const TGNode& node, TKvStream& stream) {
  const int32_t head[3] = {node.position.x, node.position.y, node.count()};
  WriteStreamBytes(stream, head, sizeof head);
  for (const auto& c : node.children) WriteGNodeTree(*c, stream);
}

bool ReadGNodeTree(TGNode& node, TKvStream& stream, int32_t depth) {
  int32_t head[3] = {};
  // The child count is checked against the bytes left, at 12 for each child, before any child is
  // made: 8000 children need at least 96000 bytes. Failure deeper down leaves a partly read tree,
  // which the caller should not use.
  if (depth > kMaxGNodeDepth || !ReadStreamBytes(stream, head, sizeof head) || head[2] < 0 ||
      head[2] > kMaxGNodeChildren || head[2] * kLeastGNodeBytes > BytesLeft(stream)) {
    stream.flag = 1;
    return false;
  }
  InitGNode(node, {head[0], head[1]}, nullptr, 0, 0);
  for (int32_t i = 0; i < head[2]; ++i) {
    auto c = std::make_unique<TGNode>();
    if (!ReadGNodeTree(*c, stream, depth + 1)) return false;
    // Set after the nested read, whose InitGNode clears both the parent link and the index.
    c->parent = &node;
    c->index = i + 1;
    node.children.push_back(std::move(c));
  }
  return true;
}

// Tests a node before its children, so of two guides in reach the one met first on the way down is
// returned.
const TGNode* HitGNodeTree(const TGNode& node, int32_t sx, int32_t sy, int32_t kind) {
  IPoint s;
  MapWorldToScreen(node.position, s);
  const int64_t dx = std::llabs(int64_t{sx} - s.x), dy = std::llabs(int64_t{sy} - s.y);
  const int64_t t = PlotContext.probeTolerance;
  // The probe must be nearer to the guide's line than to the node's position measured along that
  // line. Where an x and a y guide share a position, this lets the nearer line win: 3 pixels aside
  // and 2 below, the vertical guide is refused and the horizontal one can match.
  if (kind == kGridX ? (dx < t && dy > dx) : (dy < t && dx > dy)) return &node;
  for (const auto& c : node.children)
    if (const TGNode* hit = HitGNodeTree(*c, sx, sy, kind)) return hit;
  return nullptr;
}

void DrawGNodeGuide(const TGNode& node, int32_t kind) {
  // The pen stays in XOR mode on return, which DrawGNodeTree relies on for its brackets and
  // DrawGComp undoes.
  SetPlotPenMode(pmXor);
  // White remains for guides of another level, such as 0 on trees just read.
  int32_t color = 0xFFFFFF;
  if (!node.parent)
    color = RootGuideColor;
  else if (node.level == 1)
    color = GuideColor;
  else if (node.level == 2)
    color = BranchGuideColor;
  SetPlotColor(color);
  // A guide runs across the whole visible world region; only its coordinate on the grid's axis
  // comes from the node.
  const IRectObj& w = WorldViewIRect;
  IPoint a, b;
  if (kind == kGridX) {
    MapWorldToScreen({node.position.x, w.y1}, a);
    MapWorldToScreen({node.position.x, w.y2}, b);
  } else {
    MapWorldToScreen({w.x1, node.position.y}, a);
    MapWorldToScreen({w.x2, node.position.y}, b);
  }
  PlotLine(a.x, a.y, b.x, b.y);
}

// Draws the guide, then the children, then the bracket to the parent. Brackets are therefore
// stacked from the deepest guides up, the first at 7 pixels, the third at 21.
void DrawGNodeTree(const TGNode& node, int32_t kind) {
  SetPlotLinePattern(int32_t(0xF0F0F0F0), 0);
  DrawGNodeGuide(node, kind);
  SetPlotLinePattern(-1, 0);
  // Only a root has index 0, so stacking starts afresh for each grid. With unnumbered nodes it
  // would restart in the middle of a tree.
  if (node.index == 0) Brackets = {};
  for (const auto& c : node.children) DrawGNodeTree(*c, kind);
  SetPlotLinePattern(0x22222222, 0);
  if (node.parent) {
    SetPlotColor(GuideBracketColor);
    IPoint s, p;
    MapWorldToScreen(node.position, s);
    MapWorldToScreen(node.parent->position, p);
    IPoint end;
    if (kind == kGridX) {
      Brackets.y += 7;
      PlotLine(s.x, Brackets.y, p.x, Brackets.y);
      end = {p.x, Brackets.y};
    } else {
      Brackets.x += 7;
      PlotLine(Brackets.x, s.y, Brackets.x, p.y);
      end = {Brackets.x, p.y};
    }
    // The small circle, 3 pixels in radius, marks the parent's end of the bracket.
    DrawEllipseOutline(end.x - 3, end.y - 3, end.x + 3, end.y + 3);
  }
  SetPlotLinePattern(-1, 0);
}

// ---- Grids ----

void InitGrid(TGrid& grid, IPoint point, int32_t kind) {
  InitGNode(grid.root, point, nullptr, 0, 1);
  grid.kind = kind;
  grid.name.clear();
  grid.scale = 1.0;
}

// Frees the guides below the root; the root, name and scale stay.
void DoneGrid(TGrid& grid) { FreeGNodeChildren(grid.root); }

void WriteGrid(const TGrid& grid, TKvStream& stream) {
  WriteStreamValue<uint32_t>(stream, uint32_t(grid.kind));
  WriteStreamText(stream, grid.name);
  WriteGNodeTree(grid.root, stream);
}

bool ReadGrid(TGrid& grid, TKvStream& stream) {
  uint32_t kind = 0;
  ReadStreamValue(stream, kind);
  ReadStreamText(stream, grid.name);
  if (stream.flag) return false;
  grid.kind = int32_t(kind);
  // Scale 0 marks the grid as not yet scaled, and fitting refuses it. The guides read here have
  // level 0, so the caller has to set levels before they can be told apart.
  grid.scale = 0.0;
  return ReadGNodeTree(grid.root, stream);
}

void CopyGrid(TGrid& dst, const TGrid& src) {
  dst.kind = src.kind;
  dst.name = src.name;
  dst.scale = 0.0;
  CopyGNodeTree(dst.root, src.root);
  dst.root.parent = nullptr;
  RelinkGNodeTree(dst.root);
  // Needs the cleared parent link above to give the root index 0.
  RenumberGNodeTree(dst.root);
}

void ScaleGrid(TGrid& grid, double s) {
  // The root always lands on 0, whatever its position, and the rest is relative to it: with the
  // root at 100 and scale 0.1, a child at 150 goes to 5.
  grid.root.scaled = {};
  grid.scale = s;
  ScaleGNodeTree(grid.root, grid.kind, s);
}

void DrawGuideGrid(const TGrid& grid) { DrawGNodeTree(grid.root, grid.kind); }

// Only the coordinate of the grid's own axis counts. The result holds the guide's scaled place and
// the unscaled offset from its design position, so the caller scales the offset itself.
GridSnap SnapToGrid(const TGrid& grid, int32_t x, int32_t y) {
  const TGNode* best = nullptr;
  int64_t bestDistance = INT32_MAX;
  const int32_t v = grid.kind == kGridX ? x : y;
  auto visit = [&](const TGNode& n) {
    const int64_t d = std::llabs(int64_t{v} - AxisOf(n.position, grid.kind));
    // Strictly nearer, so a tie stays with the guide visited first: for 115 between a parent at
    // 100 and its child at 130, the parent wins with offset 15.
    if (d < bestDistance) {
      bestDistance = d;
      best = &n;
    }
  };
  PreOrder(grid.root, visit);
  // Reached when no guide is nearer than the largest 32-bit value.
  if (!best) best = &grid.root;
  GridSnap snap;
  snap.scaled = AxisOf(best->scaled, grid.kind);
  // A point and a guide at opposite ends of the range are further apart than 32 bits;
  // the offset stops at the range's edge.
  snap.offset = int32_t(std::clamp<int64_t>(int64_t{v} - AxisOf(best->position, grid.kind), INT32_MIN, INT32_MAX));
  snap.path = GetGNodePath(*best);
  return snap;
}

// An empty path is the root; 2.1 is child 1 of the root's child 2. The numbers are used as places
// in the children lists, so stored indexes need not be up to date.
TGNode* FindGridNodeByPath(TGrid& grid, std::string_view path) {
  TGNode* node = &grid.root;
  while (!path.empty()) {
    const size_t dot = path.find('.');
    const std::string_view head = path.substr(0, dot);
    path = dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
    int32_t k = 0;
    const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), k);
    // A step that is not wholly a number, or names a child that does not exist, gives null rather
    // than the guide reached so far.
    if (ec != std::errc{} || end != head.data() + head.size() || k < 1 || k > node->count()) return nullptr;
    node = node->children[size_t(k - 1)].get();
  }
  return node;
}

void ExtractGlyphBranches(const TGrid& grid, TGImpGrid& implicit) { Extract(grid.root, implicit); }

void RemoveGlyphBranches(TGNode& node) {
  // Runs backwards because each deletion moves the later children down.
  for (int32_t k = node.count(); k >= 1; --k)
    if (node.children[size_t(k - 1)]->level == 2) DeleteGNodeChild(node, k);
  for (auto& c : node.children) RemoveGlyphBranches(*c);
}

void SplitGridBranches(TGrid& grid, TGImpGrid& implicit) {
  // Copying comes before removal, as the branches exist only in this tree until then.
  ExtractGlyphBranches(grid, implicit);
  RemoveGlyphBranches(grid.root);
}

// Branches are added after the anchor's existing children, so the paths of the remaining entries
// still lead to the same guides, and removing the branches later leaves the other numbers alone. A
// second merge would hang the same branches twice.
void MergeGridBranches(TGrid& grid, const TGImpGrid& implicit) {
  for (const auto& e : implicit.entries) {
    TGNode* anchor = FindGridNodeByPath(grid, e->path);
    // A branch whose anchor is gone or full is left out and the others still merge.
    if (!anchor || anchor->count() >= kMaxGNodeChildren) continue;
    AddGNodeChild(*anchor, 0, 0, 2);
    TGNode& added = *anchor->children.back();
    CopyGNodeTree(added, e->root);
    // The copy brings the levels of its source; level 2 is what lets the splitting find the branch
    // again.
    SetGNodeTreeLevel(added, 2);
  }
  // The copying above overwrote parent link and index of each added branch, so both are restored
  // for the whole tree.
  RelinkGNodeTree(grid.root);
  RenumberGNodeTree(grid.root);
}

// ---- Grid pairs ----

void InitGComp(TGComp& pair) {
  InitGrid(pair.x, {0, 0}, kGridX);
  InitGrid(pair.y, {0, 0}, kGridY);
}

void DoneGComp(TGComp& pair) {
  DoneGrid(pair.x);
  DoneGrid(pair.y);
}

void WriteGComp(const TGComp& pair, TKvStream& stream) {
  WriteGrid(pair.x, stream);
  WriteGrid(pair.y, stream);
}

// The x grid is stored first, and if it fails the y grid is not read.
bool ReadGComp(TGComp& pair, TKvStream& stream) { return ReadGrid(pair.x, stream) && ReadGrid(pair.y, stream); }

void CopyGComp(TGComp& dst, const TGComp& src) {
  CopyGrid(dst.x, src.x);
  CopyGrid(dst.y, src.y);
}

void ScaleGComp(TGComp& pair, double sx, double sy) {
  ScaleGrid(pair.x, sx);
  ScaleGrid(pair.y, sy);
}

// Overwrites all levels, glyph branches included, so it belongs after reading and before merging.
void SetGCompLevel(TGComp& pair, int32_t level) {
  SetGNodeTreeLevel(pair.x.root, level);
  SetGNodeTreeLevel(pair.y.root, level);
}

void RemoveGCompBranches(TGComp& pair) {
  RemoveGlyphBranches(pair.x.root);
  RemoveGlyphBranches(pair.y.root);
}

void MergeGCompBranches(TGComp& pair, const TGIComp& implicit) {
  MergeGridBranches(pair.x, implicit.x);
  MergeGridBranches(pair.y, implicit.y);
}

// State is pushed and popped because drawing the trees changes pen mode, colour and line pattern.
void DrawGComp(const TGComp& pair) {
  PushPlotState();
  SetPlotColor(GuideColor);
  DrawGuideGrid(pair.x);
  DrawGuideGrid(pair.y);
  PopPlotState();
}

// The x grid is asked first and wins where both would match; kind is left unchanged when nothing
// is hit.
const TGNode* HitGComp(const TGComp& pair, int32_t sx, int32_t sy, int32_t& kind) {
  if (const TGNode* n = HitGNodeTree(pair.x.root, sx, sy, kGridX)) {
    kind = kGridX;
    return n;
  }
  if (const TGNode* n = HitGNodeTree(pair.y.root, sx, sy, kGridY)) {
    kind = kGridY;
    return n;
  }
  return nullptr;
}

// ---- Glyph branches and implicit grids ----

void InitGRoot(TGRoot& branch, IPoint point) {
  InitGNode(branch.root, point, nullptr, 0, 2);
  branch.path.clear();
}

void WriteGRoot(const TGRoot& branch, TKvStream& stream) {
  WriteGNodeTree(branch.root, stream);
  WriteStreamText(stream, branch.path);
}

bool ReadGRoot(TGRoot& branch, TKvStream& stream) {
  if (!ReadGNodeTree(branch.root, stream)) return false;
  // The level is not stored, but a branch is level 2 by definition.
  SetGNodeTreeLevel(branch.root, 2);
  branch.path.clear();
  ReadStreamText(stream, branch.path);
  return stream.flag == 0;
}

void CopyGRoot(TGRoot& dst, const TGRoot& src) {
  CopyGNodeTree(dst.root, src.root);
  // The copy stands by itself and must not point into the tree the source may hang in.
  dst.root.parent = nullptr;
  dst.path = src.path;
}

void InitImpGrid(TGImpGrid& grid, int32_t kind) {
  grid.kind = kind;
  grid.entries.clear();
}

void ClearImpGrid(TGImpGrid& grid) {
  while (!grid.entries.empty()) grid.entries.pop_back();
}

void CopyImpGrid(TGImpGrid& dst, const TGImpGrid& src) {
  InitImpGrid(dst, src.kind);
  for (const auto& e : src.entries) {
    auto copy = std::make_unique<TGRoot>();
    CopyGRoot(*copy, *e);
    dst.entries.push_back(std::move(copy));
  }
}

void AddImpGridRoot(TGImpGrid& grid, std::unique_ptr<TGRoot> branch) {
  if (grid.count() < kMaxImpGridRoots) grid.entries.push_back(std::move(branch));
}

void WriteImpGrid(const TGImpGrid& grid, TKvStream& stream) {
  WriteStreamValue<uint32_t>(stream, uint32_t(grid.kind));
  WriteStreamValue<uint32_t>(stream, uint32_t(grid.count()));
  for (const auto& e : grid.entries) WriteGRoot(*e, stream);
}

bool ReadImpGrid(TGImpGrid& grid, TKvStream& stream) {
  uint32_t kind = 0, count = 0;
  ReadStreamValue(stream, kind);
  ReadStreamValue(stream, count);
  // Each branch needs at least 12 bytes for its root and one for the path, so 255 of them need
  // 3315. The grid is changed only after this check.
  if (stream.flag || count > uint32_t(kMaxImpGridRoots) || int64_t{count} * (kLeastGNodeBytes + 1) > BytesLeft(stream)) {
    stream.flag = 1;
    return false;
  }
  InitImpGrid(grid, int32_t(kind));
  for (uint32_t i = 0; i < count; ++i) {
    auto e = std::make_unique<TGRoot>();
    if (!ReadGRoot(*e, stream)) return false;
    grid.entries.push_back(std::move(e));
  }
  return true;
}

void InitGIComp(TGIComp& pair) {
  InitImpGrid(pair.x, kGridX);
  InitImpGrid(pair.y, kGridY);
}

void DoneGIComp(TGIComp& pair) {
  ClearImpGrid(pair.x);
  ClearImpGrid(pair.y);
}

void WriteGIComp(const TGIComp& pair, TKvStream& stream) {
  WriteImpGrid(pair.x, stream);
  WriteImpGrid(pair.y, stream);
}

bool ReadGIComp(TGIComp& pair, TKvStream& stream) { return ReadImpGrid(pair.x, stream) && ReadImpGrid(pair.y, stream); }

// Each half is emptied before it is filled, so the two pairs must be different objects.
void CopyGIComp(TGIComp& dst, const TGIComp& src) {
  CopyImpGrid(dst.x, src.x);
  CopyImpGrid(dst.y, src.y);
}

}  // namespace kv
