/*
 * Works on the node tree of the channel being edited: inserts, deletes, splits off, copies,
 * pastes, renames, widens, roughens and smooths its nodes. A pick holds a node's number, and
 * NodeNumbered turns it into the name "N" plus that number to find the node, so renaming makes old
 * picks stale. The channel's own root point and rootWidth are not a node, and a negative pick
 * number stands for them. A node is owned by its parent's children or, for the top node, by the
 * channel's rootNode. Commands first check the pick and the depth limit kMaxChanTreeDepth, then
 * save undo, change the tree, update the bounds and redraw.
 */
#include "kv/editors/chartedit/ChartChannelCommands.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Clock.h"

namespace kv {

// A copied branch, kept as a whole channel whose root is the place the branch hung from, so it can
// be pasted either under a node or as a new channel.
std::unique_ptr<TChanel> NodeClipboardChanel;

// Replaceable seed source for the noise commands, by default the low 32 bits of the clock's tick
// count. A function that returns a fixed value makes NoiseChanSegment repeatable.
uint32_t (*ChanelNoiseSeed)() = [] {
  return uint32_t(platform::Now().time_since_epoch().count());
};

namespace {

// The branch the last cut handed out.
std::unique_ptr<TChanNode> CutBranch;

TChanel* Channel() { return ChartEdit.currentChanel; }

// True when the current object is of channel kind and owns the very channel that currentChanel
// points to. A true result therefore also means Channel() is not null, which the commands rely on.
bool CurrentIsChannel() {
  const KvChartObject* o = CurrentChartObject();
  return o && o->attr.kind == kKindChanel && o->chanel && o->chanel.get() == Channel();
}

// Returns null for a negative number, which callers read as the channel's root and not as a
// missing node.
TChanNode* NodeNumbered(TChanel& ch, int32_t k) {
  if (k < 0) return nullptr;
  return FindChanNodeByName(ch, "N" + std::to_string(k));
}

TChanNode* PickedNode(TChanel& ch, int32_t i) { return NodeNumbered(ch, Pick(i).second); }

// Reverse of NodeNumbered: "N12" gives 12. A name of one character, or one whose rest is not an
// integer, gives 0.
int32_t NameNumber(const TChanNode& n) {
  int32_t k = 0;
  return n.name.size() > 1 && ReadPromptInteger(n.name.substr(1), k) ? k : 0;
}

// The owning slot of a node: its parent's child pointer, or the channel's top.
std::unique_ptr<TChanNode>* SlotOf(TChanel& ch, const TChanNode* node, TChanNode** parent) {
  int32_t index = 0;
  TChanNode* p = FindChanNodeParent(ch, node, index);
  if (parent) *parent = p;
  // FindChanNodeParent counts children from 1, so index 1 is children[0].
  if (p) return &p->children[size_t(index - 1)];
  return ch.rootNode.get() == node ? &ch.rootNode : nullptr;
}

// A new node takes the place of `node`, which becomes its first child.
TChanNode* InsertAbove(TChanel& ch, TChanNode* node, IPoint point, int32_t width) {
  std::unique_ptr<TChanNode>* slot = SlotOf(ch, node, nullptr);
  if (!slot) return nullptr;
  auto fresh = std::make_unique<TChanNode>();
  InitChanNode(*fresh, point, width);
  fresh->name = NewChanNodeName(ch);
  // The old node must move out of the slot before the new one moves in; the other way round, the
  // assignment would destroy the old node and its branch.
  fresh->children.push_back(std::move(*slot));
  *slot = std::move(fresh);
  return slot->get();
}

// Shifts a node and its whole branch. The explicit stack keeps the call depth constant, however
// long the chain is.
void MoveTree(TChanNode& top, int32_t dx, int32_t dy) {
  std::vector<TChanNode*> open{&top};
  while (!open.empty()) {
    TChanNode* n = open.back();
    open.pop_back();
    MovePointBy(n->point, dx, dy);
    for (auto& c : n->children) open.push_back(c.get());
  }
}

// Levels of the tree; the chart file reads no deeper trees back.
int32_t TreeDepth(const TChanNode* top) {
  // An empty tree has depth 0, a lone top node depth 1.
  if (!top) return 0;
  int32_t deepest = 0;
  std::vector<std::pair<const TChanNode*, int32_t>> open{{top, 1}};
  while (!open.empty()) {
    auto [n, d] = open.back();
    open.pop_back();
    deepest = std::max(deepest, d);
    for (const auto& c : n->children) open.emplace_back(c.get(), d + 1);
  }
  return deepest;
}

// 1 for the top node (and for a node not in the tree); one walk, as a parent search per
// level costs the square of a long chain.
int32_t LevelOf(TChanel& ch, const TChanNode* node) {
  if (!ch.rootNode) return 1;
  std::vector<std::pair<const TChanNode*, int32_t>> open{{ch.rootNode.get(), 1}};
  while (!open.empty()) {
    auto [n, d] = open.back();
    open.pop_back();
    if (n == node) return d;
    for (const auto& c : n->children) open.emplace_back(c.get(), d + 1);
  }
  return 1;
}

void PickNodes(TChanel& ch) {
  ClearI2Array(*ChartEdit.pickedNodes);
  PickChanNodesInRect(ch, nullptr, *ChartEdit.pickedNodes);
}

// Narrows the selection to the current object before deleting, so other selected objects survive.
// Object numbers start at 1, and one outside the set leaves the selection empty.
void DeleteEditedChannel() {
  const int32_t p = ChartEdit.currentObject;
  ClearIArray(*ChartEdit.selection);
  if (p >= 1 && p <= ChartEdit.mainSet->count) PushIArray(*ChartEdit.selection, p);
  DeleteSelectedObjects();
  ClearAllPicks();
}

// The new object takes over the channel. On success it is the last in the set, so callers find it
// at mainSet->count.
bool AppendNewChannel(std::unique_ptr<TChanel> ch) {
  auto object = NewChartObject(kKindChanel);
  object->chanel = std::move(ch);
  return ObjSetAddObject(*ChartEdit.mainSet, object);
}

// The parent's point and width, the root's for the top node.
void ParentPlace(TChanel& ch, const TChanNode* node, IPoint& point, int32_t& width) {
  int32_t index = 0;
  if (const TChanNode* p = FindChanNodeParent(ch, node, index)) {
    point = p->point;
    width = p->width;
  } else {
    point = ch.root;
    width = ch.rootWidth;
  }
}

// G(m, d) by the polar Box-Muller method.
double Gauss(std::mt19937& random, double mean, double deviation) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  double a = 0, b = 0, s = 0;
  do {
    a = u(random);
    b = u(random);
    s = a * a + b * b;
  } while (s >= 1 || s == 0);
  return mean + deviation * a * std::sqrt(-2 * std::log(s) / s);
}

// Seeded once, on first use, and then carried on across calls, whereas NoiseChanSegment seeds a
// generator of its own on each run.
std::mt19937& NoiseRandom() {
  static std::mt19937 random{ChanelNoiseSeed()};
  return random;
}

void JitterPoint(std::mt19937& random, IPoint& p, double deviation) {
  p.x = RoundClampInt32(Gauss(random, p.x, deviation));
  p.y = RoundClampInt32(Gauss(random, p.y, deviation));
}

// Checks that following single children from a leads to b; a negative a starts at the top node.
// The nodes before b must have exactly one child, but b itself may branch. For picks 3 and 7 the
// walk from N3 must reach N7. Equal numbers, as from a single pick, are refused, and so is a start
// numbered higher than the end.
bool IsUnbranchedChanChain(TChanel& ch, int32_t a, int32_t b) {
  if (!(a < b) || b <= 0 || !ch.rootNode) return false;
  const TChanNode* end = NodeNumbered(ch, b);
  const TChanNode* x = a < 0 ? ch.rootNode.get() : NodeNumbered(ch, a);
  if (!end || !x) return false;
  for (;;) {
    if (x == end) return true;
    if (x->count() != 1) return false;
    x = x->children.front().get();
  }
}

// The nodes strictly between the chain's start and N(b), top down.
std::vector<TChanNode*> ChainInside(TChanel& ch, int32_t a, int32_t b) {
  // Relies on IsUnbranchedChanChain having accepted a and b; otherwise the unchecked lookups and
  // front() calls could fail. With a negative a the top node is itself an inner node, because the
  // start is then the root point.
  std::vector<TChanNode*> inner;
  TChanNode* end = NodeNumbered(ch, b);
  TChanNode* x = a < 0 ? ch.rootNode.get() : NodeNumbered(ch, a)->children.front().get();
  for (; x != end; x = x->children.front().get()) inner.push_back(x);
  return inner;
}

// Breaks the segment between the picked node and its parent into a wavering line of new nodes,
// which become the new pick. Needs a current channel, since Channel() is used unchecked.
void NoiseChanSegment() {
  TChanel& ch = *Channel();
  TChanNode* q = PickedNode(ch, 1);
  if (!q) return;
  IPoint f;
  int32_t wf = 0;
  ParentPlace(ch, q, f, wf);
  const int32_t wq = q->width;
  EraseEditMarks();
  std::mt19937 random{ChanelNoiseSeed()};
  const double dx = double(q->point.x) - f.x, dy = double(q->point.y) - f.y;
  const double mean = (double(wf) + wq) / 2;
  // Without a width the segment has no scale for the noise.
  const double r = mean > 0 ? std::hypot(dx, dy) / mean : 0;
  // r is the segment's length in mean widths. Above 1.6 it rounds to at least 2, so the division
  // below is never by zero.
  if (r > 1.6) {
    ClearI2Array(*ChartEdit.pickedNodes);
    const double t0 = 1.6 / RoundHalfEven(r);
    // The chart file reads trees back only to a bounded depth.
    int32_t room = kMaxChanTreeDepth - TreeDepth(ch.rootNode.get());
    // For a length of 100 and a mean width of 10, r is 10 and t0 is 0.16, so i runs from 1 to 5 (5
    // * 0.16 = 0.8, not above 0.84) and five nodes are added. An insertion deepens the tree by at
    // most one level, which room counts down.
    for (int32_t i = 1; i * t0 <= 1 - t0 && room > 0; ++i, --room) {
      const double t = i * t0;
      const double w = wf + (double(wq) - wf) * t;
      // Sideways offset as a fraction of the segment length. A deviation of 1 / (12 * r) of the
      // length equals a twelfth of the mean width, whatever the length.
      const double h = Gauss(random, 0, 1 / (12 * r));
      const IPoint p{RoundClampInt32(f.x + dx * t + dy * h), RoundClampInt32(f.y + dy * t - dx * h)};
      const int32_t width = std::max(0, RoundClampInt32(Gauss(random, w, w / 10)));
      // t grows from the parent towards q and each node goes in directly above q, so the new nodes
      // end up in the right order along the segment.
      TChanNode* fresh = InsertAbove(ch, q, p, width);
      if (!fresh) break;
      PushI2Array(*ChartEdit.pickedNodes, 1, NameNumber(*fresh));
    }
    UpdateChanelBounds(ch);
  }
  RedrawEditMarks();
}

// Jitters the nodes between the chain's ends in place. It works from the top down, so a node's
// distance is measured from a parent that may already have moved.
void NoiseChanChain(int32_t a, int32_t b) {
  TChanel& ch = *Channel();
  for (TChanNode* p : ChainInside(ch, a, b)) {
    double dist = 0;
    if (!GetChanNodeParentDistance(ch, p, dist))
      dist = std::hypot(double(p->point.x) - ch.root.x, double(p->point.y) - ch.root.y);
    const int32_t w = p->width;
    // The smaller measure sets the scale: a twentieth of the distance for a node at least as wide
    // as its segment is long, otherwise a tenth of the width. The latter is an integer division,
    // so 57 gives 5 and a width below 10 leaves the point where it is.
    if (w >= dist) {
      const int32_t s = RoundClampInt32(dist / 20);
      if (s > 0) JitterPoint(NoiseRandom(), p->point, s);
    } else {
      JitterPoint(NoiseRandom(), p->point, w / 10);
    }
  }
  UpdateChanelBounds(ch);
}

// Replaces the chain from below a to b with nodes along one fitted Bezier curve. The old nodes
// serve as a polyline for the fit, the curve is flattened, and its points become a fresh chain
// with widths running from the start's to the end's. The new chain is built apart from the tree,
// so both early returns leave the channel unchanged.
void SmoothChanChain(int32_t a, int32_t b) {
  TChanel& ch = *Channel();
  TChanNode* s = a < 0 ? nullptr : NodeNumbered(ch, a);
  TChanNode* e = NodeNumbered(ch, b);
  const IPoint p0 = s ? s->point : ch.root;
  const int32_t ws = s ? s->width : ch.rootWidth, we = e->width;
  const std::vector<TChanNode*> inner = ChainInside(ch, a, b);

  TContObj path;
  InitContour(path, p0);
  double oldLength = 0;
  IPoint last = p0;
  auto along = [&](IPoint p) {
    auto node = NewNodeAt(p, kNodeStraight);
    node->c1 = last;
    AddContourNode(path, node);
    oldLength += std::hypot(double(p.x) - last.x, double(p.y) - last.y);
    last = p;
  };
  for (const TChanNode* n : inner) along(n->point);
  along(e->point);
  FitBezierSegment(path, 1.0);
  TContObj curve;
  InitContour(curve, FitP0);
  auto node = NewNodeAt(FitP3, kNodeCurve);
  node->c1 = FitC1;
  node->c2 = FitC2;
  AddContourNode(curve, node);
  FlattenContour(curve, 0);
  if (curve.count < 1) return;

  const double d = RoundHalfEven(oldLength);
  std::unique_ptr<TChanNode> head;
  TChanNode* tail = nullptr;
  double x = 0;
  IPoint previous = curve.start;
  for (const TNodeObj* n = curve.first; n; n = n->next) {
    x += std::hypot(double(n->anchor.x) - previous.x, double(n->anchor.y) - previous.y);
    previous = n->anchor;
    // Linear in the distance x along the curve: with ws 100, we 60, d 200 and x 50 the width is 60
    // + 40 * 150 / 200 = 90. When d is zero the mean of both widths avoids a division by zero.
    const double w = d != 0 ? we + (double(ws) - we) * (d - x) / d : (double(ws) + we) / 2;
    auto fresh = std::make_unique<TChanNode>();
    InitChanNode(*fresh, n->anchor, RoundClampInt32(w));
    TChanNode* raw = fresh.get();
    if (tail)
      tail->children.push_back(std::move(fresh));
    else
      head = std::move(fresh);
    tail = raw;
  }
  // Deepest level the new chain would reach. With s at level 3, 8 new nodes and two levels below
  // e, TreeDepth(e) is 3 and the sum is 3 + 8 + 3 - 1 = 13; the 1 comes off because e itself is
  // replaced.
  const int32_t levels = (s ? LevelOf(ch, s) : 0) + curve.count + TreeDepth(e) - 1;
  if (levels > kMaxChanTreeDepth) return;
  // Everything that hung below the chain's end hangs below its new end.
  tail->children = std::move(e->children);
  // The branch check guarantees that s has exactly one child. Assigning to this slot destroys the
  // old chain, e included, so e's children have to be moved out beforehand.
  std::unique_ptr<TChanNode>& slot = s ? s->children.front() : ch.rootNode;
  slot = std::move(head);
  RenameChanelNodes(ch);
  UpdateChanelBounds(ch);
}

}  // namespace

void SelectAllChanNodes() {
  TChanel* ch = Channel();
  if (!ch) return;
  DrawPickedNodeMarks();
  PickNodes(*ch);
  DrawPickedNodeMarks();
  RedrawChartEditor();
}

// Inserts a node halfway between the picked node and its parent, or the root for the top node. The
// midpoint goes through screen coordinates because InsertChanNodeAt expects them; that call also
// saves undo and checks the depth.
void ExecInsertChanNode() {
  TChanel* ch = Channel();
  if (!CurrentIsChannel() || PickCount() != 1) return;
  TChanNode* n = PickedNode(*ch, 1);
  if (!n) return;
  IPoint parent, mid, screen;
  int32_t width = 0;
  ParentPlace(*ch, n, parent, width);
  GetMidPoint(parent, n->point, mid);
  MapWorldToScreen(mid, screen);
  InsertChanNodeAt(screen.x, screen.y);
}

void InsertChanNodeAt(int32_t x, int32_t y) {
  TChanel* ch = Channel();
  if (!ch || PickCount() != 1) return;
  TChanNode* n = PickedNode(*ch, 1);
  // A node at level 3 with a depth of 2 reaches down to level 4; a node put above it pushes that
  // to 5, which is 3 + 2. Refusing here, before SaveUndo, leaves no undo step behind.
  if (!n || LevelOf(*ch, n) + TreeDepth(n) > kMaxChanTreeDepth) return;
  SaveUndo();
  IPoint world;
  MapScreenToWorld({x, y}, world);
  DrawEditMarks();
  InsertAbove(*ch, n, world, n->width);
  UpdateChanelBounds(*ch);
  DrawEditMarks();
  MarkChartModified();
  RedrawChartEditor();
}

// Mode 0 takes out a node with a single child and closes the gap; mode 1 removes the whole branch
// and hands it out in CutBranch, where SplitChanelBranch collects it. In either mode a top node
// with one child gives way to that child. A picked root, or a top node without exactly one child,
// deletes the entire channel.
void DeletePickedChanNodes(int32_t mode) {
  TChanel* ch = Channel();
  if (!ch) return;
  SaveUndo();
  bool remove = false;
  for (int32_t i = 1; i <= PickCount() && !HasPendingError() && !remove; ++i) {
    if (Pick(i).second < 0) {
      remove = true;
      break;
    }
    TChanNode* n = PickedNode(*ch, i);
    // An earlier pick may already have taken this node away with its branch.
    if (!n) continue;
    if (mode == 1) FreeNodeClipboards();
    int32_t index = 0;
    if (TChanNode* parent = FindChanNodeParent(*ch, n, index)) {
      std::unique_ptr<TChanNode>& slot = parent->children[size_t(index - 1)];
      if (mode == 0 && n->count() == 1) {
        // The child must leave n first, since the assignment to the slot destroys n.
        std::unique_ptr<TChanNode> child = std::move(n->children.front());
        slot = std::move(child);
      } else {
        CutBranch.reset();
        RemoveChanNodeChild(*parent, index, mode == 1, &CutBranch);
      }
    } else if (n->count() == 1) {
      std::unique_ptr<TChanNode> child = std::move(n->children.front());
      ch->rootNode = std::move(child);
    } else {
      // No single child can take over as top node, so the channel goes as a whole.
      remove = true;
    }
    UpdateChanelBounds(*ch);
  }
  // Waits until the loop has ended, because the loop still updates the bounds of ch after setting
  // the flag.
  if (remove) DeleteEditedChannel();
  MarkChartModified();
  RedrawChartEditor();
}

// Turns the picked node's branch into a channel of its own with the same line and fill style. The
// top node has no parent to be cut from, so for it just the picks are cleared.
void SplitChanelBranch() {
  TChanel* ch = Channel();
  if (!ch || PickCount() != 1) return;
  SaveUndo();
  EraseEditMarks();
  TChanNode* n = PickedNode(*ch, 1);
  int32_t index = 0;
  TChanNode* parent = n ? FindChanNodeParent(*ch, n, index) : nullptr;
  if (parent) {
    // The parent's place becomes the new channel's root, so the cut branch still starts where it
    // used to hang.
    const IPoint root = parent->point;
    const int32_t width = parent->width;
    DeletePickedChanNodes(1);
    UpdateChanelBounds(*ch);
    if (CutBranch) {
      auto fresh = std::make_unique<TChanel>();
      InitChanel(*fresh, root, width);
      CopyLineFillStyle(*fresh, *ch);
      fresh->rootNode = std::move(CutBranch);
      UpdateChanelBounds(*fresh);
      if (AppendNewChannel(std::move(fresh))) DrawChartObjectWire(ChartEdit.mainSet->at(ChartEdit.mainSet->count));
    }
  }
  ClearAllPicks();
  MarkChartModified();
  RedrawChartEditor();
}

void CopyChanBranch() {
  TChanel* ch = Channel();
  if (!ch || PickCount() != 1) return;
  TChanNode* n = PickedNode(*ch, 1);
  if (!n) return;
  FreeNodeClipboards();
  IPoint root;
  int32_t width = 0;
  ParentPlace(*ch, n, root, width);
  auto copy = std::make_unique<TChanel>();
  InitChanel(*copy, root, width);
  CopyLineFillStyle(*copy, *ch);
  copy->rootNode = std::make_unique<TChanNode>();
  CopyChanNodeTree(*copy->rootNode, *n);
  UpdateChanelBounds(*copy);
  NodeClipboardChanel = std::move(copy);
  RedrawChartEditor();
}

// With one picked node that has enough depth left, the clipboard's tree replaces that node and its
// branch. Otherwise the clipboard is copied into a new channel, which becomes the current and
// selected object.
void PasteChanBranch() {
  TChanel* ch = Channel();
  if (!ch || !NodeClipboardChanel || !NodeClipboardChanel->rootNode) return;
  EraseEditMarks();
  SaveUndo();
  TChanNode* n = PickCount() == 1 ? PickedNode(*ch, 1) : nullptr;
  // The clipboard's top takes the place of n, hence the minus 1: n at level 4 and a clipboard of 3
  // levels reach level 4 - 1 + 3 = 6.
  if (n && LevelOf(*ch, n) - 1 + TreeDepth(NodeClipboardChanel->rootNode.get()) <= kMaxChanTreeDepth) {
    const TChanNode& top = *NodeClipboardChanel->rootNode;
    // Taken before the copy overwrites n, so that MoveTree can shift the pasted branch back to
    // where n stood.
    const IPoint at = n->point;
    FreeChanNodeChildren(*n);
    CopyChanNodeTree(*n, top);
    // The reference top points into the clipboard and must not be used after this.
    FreeNodeClipboards();
    RenameChanelNodes(*ch);
    ClearI2Array(*ChartEdit.pickedNodes);
    // Renaming may have given n another number, so the pick is rebuilt from its new name.
    PushI2Array(*ChartEdit.pickedNodes, 1, NameNumber(*n));
    MoveTree(*n, CheckedSub(at.x, n->point.x), CheckedSub(at.y, n->point.y));
    UpdateChanelBounds(*ch);
    RedrawEditMarks();
  } else {
    auto copy = std::make_unique<TChanel>();
    CopyChanel(*copy, *NodeClipboardChanel);
    if (AppendNewChannel(std::move(copy))) {
      const int32_t p = ChartEdit.mainSet->count;
      ClearAllPicks();
      ChartEdit.currentObject = p;
      ChartEdit.currentChanel = ChartEdit.mainSet->at(p).chanel.get();
      PushIArray(*ChartEdit.selection, p);
      UpdateSelectionFrame();
    }
    RedrawEditMarks();
  }
  MarkChartModified();
  RedrawChartEditor();
}

// Sets one width for the whole pick; a pick that leads to no node sets the channel's rootWidth.
// Cancelling the prompt returns before undo is saved.
void ExecEditChanNode() {
  TChanel* ch = Channel();
  if (!ch || PickCount() == 0) return;
  TChanNode* one = PickCount() == 1 ? PickedNode(*ch, 1) : nullptr;
  int32_t width = one ? one->width : ch->rootWidth;
  if (!AskEditorInteger(GetSystemMessage(214), GetSystemMessage(215), width, 100000000, 0)) return;
  SaveUndo();
  DrawSelectionWire();
  for (int32_t i = 1; i <= PickCount(); ++i) {
    if (TChanNode* n = PickedNode(*ch, i))
      n->width = width;
    else
      ch->rootWidth = width;
  }
  DrawSelectionWire();
  MarkChartModified();
  RedrawChartEditor();
}

void ExecClearChanNames() {
  TChanel* ch = Channel();
  if (!CurrentIsChannel() || !ch->rootNode) return;
  SaveUndo();
  EraseEditMarks();
  RenameChanelNodes(*ch);
  // After the renaming the picked numbers could point to other nodes.
  ClearNodePick();
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

void ExecNoiseChanNode() {
  if (!CurrentIsChannel() || PickCount() != 1) return;
  SaveUndo();
  NoiseChanSegment();
  MarkChartModified();
  RedrawChartEditor();
}

namespace {

// The chain from the first picked node to the last, changed by `change` when it has no branch.
void ChangePickedChanChain(void (*change)(int32_t, int32_t), bool dropPick) {
  // The first and last picks alone define the chain; those between are not looked at. The check
  // below is what lets both change functions look up nodes without testing for null.
  TChanel* ch = Channel();
  if (!CurrentIsChannel() || PickCount() == 0) return;
  const int32_t a = Pick(1).second, b = Pick(PickCount()).second;
  if (!IsUnbranchedChanChain(*ch, a, b)) return;
  SaveUndo();
  EraseEditMarks();
  change(a, b);
  if (dropPick) ClearNodePick();
  RedrawEditMarks();
  MarkChartModified();
  RedrawChartEditor();
}

}  // namespace

// Nodes move but keep their names, so the pick stays valid.
void ExecNoiseChanel() { ChangePickedChanChain(NoiseChanChain, false); }

// Smoothing replaces and renames nodes, so the old pick has to be dropped.
void ExecSmoothChanNode() { ChangePickedChanChain(SmoothChanChain, true); }

}  // namespace kv
