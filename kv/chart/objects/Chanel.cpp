/*
 * Holds a channel as a root point with a tree of points and widths below it, and turns that tree
 * into figures to draw, pick and export. The tree is the only stored geometry: the outline is
 * built anew each time by walking the tree depth first and intersecting the side lines of
 * neighbouring segments. That walk also sorts the children of each node by angle, so drawing can
 * change their order. Methods that change points finish by updating the bounds. Child positions
 * passed in and out count from 1.
 */
#include "kv/chart/objects/Chanel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/contours/VectorMaths.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// Receives the figures made by ExportChanelAxes; while it is null nothing is exported.
ChanelAxisHookFn ChanelAxisHook = nullptr;
// Any nonzero value makes DrawChanelWire draw the axis alone.
uint8_t ChanelOutlineOff = 0;
// Filled by a probing draw at its first hit: the name is that of the node at the far end of the
// segment hit, the width that of its near end.
std::string HitChanNodeName;
int32_t HitChanWidth = 0;

namespace {

// The smallest node form: point, width, child count and an empty name.
constexpr int64_t kLeastNodeBytes = 17;

template <typename F>
void ForEachNode(TChanNode& node, F f) {
  // Visits a node before its children, the order in which names are dealt out and the tree is
  // stored.
  f(node);
  for (auto& c : node.children) ForEachNode(*c, f);
}

template <typename F>
void ForEachNodeConst(const TChanNode& node, F f) {
  f(node);
  for (const auto& c : node.children) ForEachNodeConst(*c, f);
}

template <typename F>
void ForEachChannelPoint(TChanel& ch, F f) {
  // The root is a plain point and not a node, so it has to be passed on separately or it would
  // stay behind when the tree moves.
  f(ch.root);
  if (ch.rootNode) ForEachNode(*ch.rootNode, [&](TChanNode& n) { f(n.point); });
}

void WriteChanNode(const TChanNode& node, TKvStream& s) {
  // The child count goes ahead of the children and tells the reader how many subtrees follow. The
  // angle is left out, as SortChanNodeChildren works it out again.
  const int32_t head[4] = {node.point.x, node.point.y, node.width, node.count()};
  WriteStreamBytes(s, head, sizeof head);
  WriteStreamText(s, node.name);
  for (const auto& c : node.children) WriteChanNode(*c, s);
}

bool ReadChanNode(TChanNode& node, TKvStream& s, int32_t depth) {
  int32_t head[4] = {};
  std::string name;
  // The depth limit keeps a damaged file from driving the recursion until the stack runs out.
  if (depth > kMaxChanTreeDepth || !ReadStreamBytes(s, head, sizeof head)) {
    s.flag = 1;
    return false;
  }
  ReadStreamText(s, name);
  const int64_t left = int64_t{std::min(s.limit, s.capacity)} - s.position;
  // Rejects a child count the rest of the stream cannot hold, before any child is made. Three
  // children need at least 51 bytes, so with 40 left the read fails. The product is 64-bit and
  // cannot overflow.
  if (s.flag || head[3] < 0 || head[3] > kMaxChanNodeChildren || head[3] * kLeastNodeBytes > left) {
    s.flag = 1;
    return false;
  }
  InitChanNode(node, {head[0], head[1]}, head[2]);
  node.name = name.substr(0, kMaxChanNodeName);
  for (int32_t i = 0; i < head[3]; ++i) {
    auto child = std::make_unique<TChanNode>();
    if (!ReadChanNode(*child, s, depth + 1)) return false;
    node.children.push_back(std::move(child));
  }
  return true;
}

// Walks the tree in the order the outline visits it.
struct OutlineWalk {
  // Chooses the line collected: 0 is the closed outline along both sides, 1 the otherSide line, 2
  // the nSide line and 3 the centre line.
  int32_t mode = 0;
  std::vector<IPoint> points;

  void Walk(TChanNode& node, IPoint parentPoint, const SegmentBand& in) {
    if (node.children.empty()) {
      if (mode == 0 || mode == 1) points.push_back(in.otherSide1);
      if (mode == 0) points.push_back(in.nSide1);
      // Each leaf throws away what was collected before it, so only the nSide of the last branch
      // remains, gathered from tip to root.
      if (mode == 2) points.assign(1, in.nSide1);
      if (mode == 3) points.push_back(node.point);
      return;
    }
    // Neighbouring children must be neighbours in angle too, since each one's side is intersected
    // with that of the child before it.
    SortChanNodeChildren(node, parentPoint);
    const SegmentBand* previous = nullptr;
    SegmentBand last;
    std::vector<SegmentBand> bands;
    // previous and b point into this vector; without the reserve, a later push_back could move the
    // bands and leave them dangling.
    bands.reserve(node.children.size());
    for (auto& c : node.children) {
      bands.push_back(CalcSegmentBand(node.point, c->point, node.width, c->width));
      const SegmentBand& b = bands.back();
      IPoint x;
      if (previous)
        CalcLineIntersection(b.otherSide0, b.otherSide1, previous->nSide0, previous->nSide1, x);
      else
        CalcLineIntersection(b.otherSide0, b.otherSide1, in.otherSide0, in.otherSide1, x);
      // The centre line returns to the branching point before each child: a node with leaves A and
      // B gives node, A, node, B.
      if (mode == 3)
        points.push_back(node.point);
      else if (mode != 2)
        points.push_back(x);
      Walk(*c, node.point, b);
      previous = &b;
      last = b;
    }
    // Closes the node on its way back: the last child's nSide meets the nSide of the segment that
    // led here.
    if (mode == 0 || mode == 2) {
      IPoint x;
      CalcLineIntersection(in.nSide0, in.nSide1, last.nSide0, last.nSide1, x);
      points.push_back(x);
    }
  }
};

void AppendOutlinePoint(TContObj& cont, IPoint p) {
  // Both control points lie on the node itself, as the pieces of the outline are straight.
  auto n = NewNodeAt(p, kNodeStraight);
  n->c1 = n->c2 = p;
  AddContourNode(cont, n);
}

void DrawChanNodeTree(const TChanNode& node, IPoint from, int32_t fromWidth) {
  IPoint a, b;
  MapWorldToScreen(from, a);
  MapWorldToScreen(node.point, b);
  // Remembers whether an earlier segment was already hit, so that the name and width of the first
  // hit are not overwritten.
  const uint8_t hitBefore = PlotContext.hit;
  PlotSegment(a, b);
  if (PlotContext.probe && PlotContext.hit) {
    if (!hitBefore) {
      HitChanNodeName = node.name.substr(0, kMaxChanNodeName);
      HitChanWidth = fromWidth;
    }
    return;
  }
  for (const auto& c : node.children) {
    DrawChanNodeTree(*c, node.point, node.width);
    // Ends the whole walk once a probe has hit, as nothing drawn later can change the answer.
    if (PlotContext.probe && PlotContext.hit) return;
  }
}

void DrawChanelAxis(const TChanel& ch) {
  if (ch.rootNode) DrawChanNodeTree(*ch.rootNode, ch.root, ch.rootWidth);
}

}  // namespace

// ---- Nodes ----

void InitChanNode(TChanNode& node, IPoint point, int32_t width) {
  node.point = point;
  node.width = width;
  node.angle = 0;
  node.children.clear();
  node.name.clear();
}

void FreeChanNodeChildren(TChanNode& node) { node.children.clear(); }

// Position n is clamped to 1 to count + 1, so 0 inserts at the front and a large number at the
// end. The child is taken over only on success; when the node is full, the caller still owns it.
bool InsertChanNodeChild(TChanNode& node, int32_t n, std::unique_ptr<TChanNode>& child) {
  if (!child || node.count() >= kMaxChanNodeChildren) return false;
  n = std::clamp(n, 1, node.count() + 1);
  node.children.insert(node.children.begin() + (n - 1), std::move(child));
  return true;
}

// The whole subtree goes with the child. It is destroyed unless handOut is set and out is given; a
// position out of range does nothing.
void RemoveChanNodeChild(TChanNode& node, int32_t n, bool handOut, std::unique_ptr<TChanNode>* out) {
  if (n < 1 || n > node.count()) return;
  auto it = node.children.begin() + (n - 1);
  if (handOut && out) *out = std::move(*it);
  node.children.erase(it);
}

// dst is emptied first, so neither node may be part of the other's tree.
void CopyChanNodeTree(TChanNode& dst, const TChanNode& src) {
  InitChanNode(dst, src.point, src.width);
  dst.angle = src.angle;
  dst.name = src.name;
  for (const auto& c : src.children) {
    auto copy = std::make_unique<TChanNode>();
    CopyChanNodeTree(*copy, *c);
    dst.children.push_back(std::move(copy));
  }
}

TChanNode* SearchChanNodeTree(TChanNode& node, std::string_view name) {
  // Only the name looked for is cut and put in upper case; stored names are compared as they
  // stand.
  const std::string wanted = TextToUpper(name.substr(0, kMaxChanNodeName));
  if (node.name == wanted) return &node;
  // Children are searched from last to first, so among siblings with the same name the last is
  // found.
  for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
    if (TChanNode* found = SearchChanNodeTree(**it, wanted)) return found;
  return nullptr;
}

// Orders the children by how far each turns from the direction reference to node, largest angle
// first. The whole degrees are stored in the child, but sorting uses the unrounded radians, so
// 0.501 and 0.502 are told apart though both store 29.
void SortChanNodeChildren(TChanNode& node, IPoint reference) {
  std::vector<std::pair<double, std::unique_ptr<TChanNode>>> keyed;
  for (auto& c : node.children) {
    const double a = SignedTurnAngle(IntToRealPoint(reference), IntToRealPoint(node.point), IntToRealPoint(c->point));
    c->angle = RoundClampInt32(a * 180 / std::numbers::pi);
    keyed.emplace_back(a, std::move(c));
  }
  // Stable, so children at equal angles keep their order from one outline to the next.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  for (size_t i = 0; i < keyed.size(); ++i) node.children[i] = std::move(keyed[i].second);
}

// ---- Channel ----

void InitChanel(TChanel& channel, IPoint root, int32_t rootWidth) {
  channel.root = root;
  channel.rootWidth = rootWidth;
  channel.rootNode.reset();
  InitDefaultFill(channel);
  InitIRect(channel.bounds, root.x, root.y, root.x, root.y);
}

void ClearChanel(TChanel& channel) {
  channel.rootNode.reset();
  ClearFillStyle(channel);
  ClearLineStyle(channel);
  channel.bounds = IRectObj{};
}

// dst loses its tree before src is read, so the two must be different channels.
void CopyChanel(TChanel& dst, const TChanel& src) {
  InitChanel(dst, src.root, src.rootWidth);
  CopyLineFillStyle(dst, src);
  if (src.rootNode) {
    dst.rootNode = std::make_unique<TChanNode>();
    CopyChanNodeTree(*dst.rootNode, *src.rootNode);
  }
  UpdateChanelBounds(dst);
}

void WriteChanel(const TChanel& channel, TKvStream& stream) {
  WriteLineFillStyle(channel, stream);
  const int32_t head[4] = {channel.root.x, channel.root.y, channel.rootWidth, channel.rootNode ? 1 : 0};
  WriteStreamBytes(stream, head, sizeof head);
  if (channel.rootNode) WriteChanNode(*channel.rootNode, stream);
}

bool ReadChanel(TChanel& channel, TKvStream& stream) {
  ReadLineFillStyle(channel, stream);
  int32_t head[4] = {};
  // ReadLineFillStyle gives no result here, so its failure is seen through the stream's flag.
  if (stream.flag || !ReadStreamBytes(stream, head, sizeof head)) {
    stream.flag = 1;
    return false;
  }
  channel.root = {head[0], head[1]};
  channel.rootWidth = head[2];
  channel.rootNode.reset();
  // Sets the box to the root alone, so it is defined even if reading the tree fails below.
  InitIRect(channel.bounds, head[0], head[1], head[0], head[1]);
  if (head[3] != 0) {
    channel.rootNode = std::make_unique<TChanNode>();
    if (!ReadChanNode(*channel.rootNode, stream, 0)) return false;
  }
  UpdateChanelBounds(channel);
  return true;
}

// The box spans the root and the node points; widths are not added to it.
void UpdateChanelBounds(TChanel& channel) {
  IRectObj& b = channel.bounds;
  InitIRect(b, channel.root.x, channel.root.y, channel.root.x, channel.root.y);
  if (channel.rootNode) ForEachNodeConst(*channel.rootNode, [&](const TChanNode& n) { ExtendIRectToPoint(b, n.point); });
  UpdateIRectSize(b);
}

// ---- Names and picks ----

std::string NewChanNodeName(TChanel& channel) {
  if (!channel.rootNode) return "N1";
  // The least free number from 2 is at most one past the node count: mark the numbers
  // taken in one walk rather than searching the tree for each.
  size_t nodes = 0;
  ForEachNodeConst(*channel.rootNode, [&](const TChanNode&) { ++nodes; });
  // Room for numbers up to the node count plus 2. Three nodes named N2, N3 and N4 give indexes 0
  // to 5, and 5 is free, so the search below stops inside the vector.
  std::vector<bool> taken(nodes + 3, false);
  ForEachNodeConst(*channel.rootNode, [&](const TChanNode& n) {
    // Only "N" and a number as it is written matches a name made here.
    const std::string& s = n.name;
    // At most ten digits pass, which fit in 64 bits. A leading zero is refused because N05 does
    // not clash with N5.
    if (s.size() < 2 || s.size() > 11 || s[0] != 'N' || s[1] == '0') return;
    uint64_t k = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      if (s[i] < '0' || s[i] > '9') return;
      k = k * 10 + uint64_t(s[i] - '0');
    }
    // A larger number cannot be the least free one and is ignored.
    if (k < taken.size()) taken[size_t(k)] = true;
  });
  size_t k = 2;
  while (taken[k]) ++k;
  return "N" + std::to_string(k);
}

void RenameChanelNodes(TChanel& channel) {
  if (!channel.rootNode) return;
  // Each node in walk order takes the least free number from 2: with every name cleared
  // first, that is its place in the walk plus one.
  int32_t k = 1;
  // Three nodes become N2, N3 and N4. A name kept from before the call may now belong to another
  // node.
  ForEachNode(*channel.rootNode, [&](TChanNode& n) { n.name = "N" + std::to_string(++k); });
}

TChanNode* FindChanNodeByName(TChanel& channel, std::string_view name) {
  return channel.rootNode ? SearchChanNodeTree(*channel.rootNode, name) : nullptr;
}

namespace {

// Compares addresses, so it works with duplicate names. The index counts from 1, as
// InsertChanNodeChild and RemoveChanNodeChild expect.
TChanNode* FindParentIn(TChanNode& node, const TChanNode* target, int32_t& index) {
  for (int32_t i = node.count(); i >= 1; --i) {
    TChanNode& c = *node.children[size_t(i - 1)];
    if (&c == target) {
      index = i;
      return &node;
    }
    if (TChanNode* p = FindParentIn(c, target, index)) return p;
  }
  return nullptr;
}

}  // namespace

TChanNode* FindChanNodeParent(TChanel& channel, const TChanNode* node, int32_t& index) {
  index = 0;
  // The first node hangs from the root point, which is no node, so it has no parent and the index
  // stays 0.
  if (!channel.rootNode || !node || node == channel.rootNode.get()) return nullptr;
  return FindParentIn(*channel.rootNode, node, index);
}

TChanNode* GetChanNodeParentDistance(TChanel& channel, const TChanNode* node, double& distance) {
  int32_t index = 0;
  TChanNode* parent = FindChanNodeParent(channel, node, index);
  // For the first node the distance is 0 with a null parent; its length from the root point is not
  // measured.
  distance = parent ? CalcPointDistanceReal(parent->point, node->point) : 0;
  return parent;
}

void PickChanNodesInRect(TChanel& channel, const IRectObj* rect, I2ArrayObj& picks) {
  // A null rect picks everything. The root goes in as -1 and a node as the number in its name.
  const auto inside = [&](IPoint p) { return !rect || IsPointInIRect(*rect, p); };
  if (inside(channel.root)) PushI2Array(picks, 1, -1);
  if (!channel.rootNode) return;
  ForEachNode(*channel.rootNode, [&](TChanNode& n) {
    if (!inside(n.point) || n.name.size() < 2 || n.name[0] != 'N') return;
    // A name that is not "N" and a number cannot be picked; a damaged file must not stop
    // the pick.
    int32_t k = 0;
    const char* first = n.name.data() + 1;
    const char* last = n.name.data() + n.name.size();
    const auto [end, ec] = std::from_chars(first, last, k);
    // The number must reach the end of the name: N12 is picked as 12, while N12a or a number too
    // large for 32 bits is skipped.
    if (ec == std::errc{} && end == last) PushI2Array(picks, 1, k);
  });
}

// ---- Transformations ----

void MoveChanel(TChanel& channel, int32_t dx, int32_t dy) {
  ForEachChannelPoint(channel, [&](IPoint& p) { MovePointBy(p, dx, dy); });
  UpdateChanelBounds(channel);
}

void ScaleChanel(TChanel& channel, int32_t cx, int32_t cy, double fx, double fy) {
  ForEachChannelPoint(channel, [&](IPoint& p) { ScalePointAbout(cx, cy, p, fx, fy); });
  // A width has no direction, so it takes the smaller factor: with 2 across and 0.5 down, a width
  // of 40 becomes 20.
  const double f = std::min(fx, fy);
  channel.rootWidth = RoundToInt32(channel.rootWidth * f);
  if (channel.rootNode) ForEachNode(*channel.rootNode, [&](TChanNode& n) { n.width = RoundToInt32(n.width * f); });
  UpdateChanelBounds(channel);
}

void RotateChanel(TChanel& channel, IPoint centre, double s, double c) {
  // Only points turn; widths are the same in any direction and stay.
  ForEachChannelPoint(channel, [&](IPoint& p) { RotatePointAbout(p, centre, s, c); });
  UpdateChanelBounds(channel);
}

void SkewChanel(TChanel& channel, IPoint centre, int32_t handle, double a, double b) {
  ForEachChannelPoint(channel, [&](IPoint& p) { SkewPointAbout(p, centre, a, b, handle); });
  UpdateChanelBounds(channel);
}

// ---- Outline ----

std::unique_ptr<TPolyObj> BuildChanelOutline(TChanel& channel, int32_t mode) {
  // Without a first node there is no segment to outline, and callers must expect null. The mode
  // must be 0 to 3.
  if (!channel.rootNode) return nullptr;
  const TChanNode& first = *channel.rootNode;
  const SegmentBand band = CalcSegmentBand(channel.root, first.point, channel.rootWidth, first.width);
  OutlineWalk walk;
  walk.mode = mode;
  // Mode 0 starts and ends at the root. A channel with a single node gives root, otherSide0,
  // otherSide1, nSide1, nSide0, root.
  if (mode == 0) walk.points = {channel.root, band.otherSide0};
  if (mode == 1) walk.points = {band.otherSide0};
  if (mode == 3) walk.points = {channel.root};
  walk.Walk(*channel.rootNode, channel.root, band);
  if (mode == 0) {
    walk.points.push_back(band.nSide0);
    walk.points.push_back(channel.root);
  }
  if (mode == 2) {
    walk.points.push_back(band.nSide0);
    // The walk gathered this side from tip to root; reversed, it runs outwards from the root like
    // modes 1 and 3.
    std::reverse(walk.points.begin(), walk.points.end());
  }
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  auto cont = std::make_unique<TContObj>();
  InitContour(*cont, walk.points.front());
  for (size_t i = 1; i < walk.points.size(); ++i) AppendOutlinePoint(*cont, walk.points[i]);
  UpdateContourBounds(*cont);
  // Turned round when the area is negative, so closed outlines come out in one direction however
  // the channel lies.
  if (mode == 0 && cont->area < 0) ReverseContour(*cont);
  AddPolyContour(*figure, cont);
  UpdatePolyBounds(*figure);
  return figure;
}

void ExportChanelAxes(const TChanel& channel) {
  if (!ChanelAxisHook || !channel.rootNode) return;
  std::vector<std::vector<IPoint>> lines;
  const auto walk = [&](auto& self, const TChanNode& node, size_t line) -> void {
    lines[line].push_back(node.point);
    for (size_t i = 0; i < node.children.size(); ++i) {
      // The first child carries on its parent's line, and each further child starts a new one at
      // the branching point. Children A and B of one node give root, node, A and then node, B.
      // Lines are named by index because push_back may move them.
      size_t target = line;
      if (i > 0) {
        lines.push_back({node.point});
        target = lines.size() - 1;
      }
      self(self, *node.children[i], target);
    }
  };
  lines.push_back({channel.root});
  walk(walk, *channel.rootNode, 0);
  for (const auto& points : lines) {
    auto figure = std::make_unique<TPolyObj>();
    InitPoly(*figure);
    auto cont = std::make_unique<TContObj>();
    InitContour(*cont, points.front());
    for (size_t i = 1; i < points.size(); ++i) AppendOutlinePoint(*cont, points[i]);
    UpdateContourBounds(*cont);
    AddPolyContour(*figure, cont);
    UpdatePolyBounds(*figure);
    // Ownership of each figure passes to the hook.
    ChanelAxisHook(std::move(figure));
  }
}

// ---- Drawing ----

void DrawChanelOutline(TChanel& channel) {
  if (auto outline = BuildChanelOutline(channel, 0)) DrawPolyWire(*outline);
}

void DrawChanelWire(TChanel& channel) {
  PushPlotState();
  SetPlotColor(WireframeColor);
  // In XOR mode, drawing the same wire a second time removes it from the screen.
  SetPlotPenMode(pmXor);
  DrawChanelAxis(channel);
  // A probe that has already hit the axis has its answer, so the outline need not be built.
  if (!ChanelOutlineOff && !(PlotContext.probe && PlotContext.hit)) {
    SetPlotLinePattern(0x55555555, 0);
    DrawChanelOutline(channel);
  }
  PopPlotState();
}

void RenderChanel(TChanel& channel) {
  auto outline = BuildChanelOutline(channel, 0);
  if (!outline) return;
  CopyLineFillStyle(*outline, channel);
  ChanelLineRec lines;
  const bool chanelLine = GetChanelLine(channel, lines);
  // The channel line is drawn in separate steps below, so the outline is rendered with its fill
  // alone first.
  if (chanelLine) ClearLineStyle(*outline);
  RenderPoly(*outline);
  if (!chanelLine) return;
  if (lines.first.dash != 0 && lines.first.width > 0) {
    PushPlotState();
    SetPlotColor(lines.first.color & 0xFFFFFF);
    SetPlotPenMode(pmCopy);
    SetPlotLinePattern(lines.first.dash, 0);
    // The pen gets its width on screen and in world units: 200 at a zoom of 0.05 is 10 on screen.
    SetPlotPenWidth(RoundClampInt32(lines.first.width * ViewZoom), lines.first.width);
    DrawChanelAxis(channel);
    PopPlotState();
  }
  if (lines.second.dash != 0 && lines.second.width > 0) {
    SetStyledLine(*outline, lines.second);
    // Drawn last and without fill, which would otherwise cover the axis just drawn.
    ClearFillStyle(*outline);
    RenderPoly(*outline);
  }
}

void MarkChanelRoot(const TChanel& channel) {
  PushPlotState();
  IPoint s;
  MapWorldToScreen(channel.root, s);
  SetPlotColor(NodeMarkerColor);
  PlotXorSquare(s, PlotContext.markerSize - 1);
  PopPlotState();
}

void MarkChanelNodes(const TChanel& channel) {
  // The root is marked even when there is no tree. It saves and restores the plot state itself, so
  // it stays outside the pair below.
  MarkChanelRoot(channel);
  if (!channel.rootNode) return;
  PushPlotState();
  ForEachNodeConst(*channel.rootNode, [](const TChanNode& n) { PlotWorldMarker(n.point, NodeMarkerColor); });
  PopPlotState();
}

}  // namespace kv
