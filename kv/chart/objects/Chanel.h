#pragma once
// TChanel, chart-object kind 7: a branching band (a river with its tributaries, a pipe
// network) given by an axis tree whose nodes carry a width. Its shape is an outline figure
// built from the tree on demand: each axis segment widened into a band, the bands joined
// at the nodes where their edges cross.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/IRect.h"
#include "kv/graphics/LineFillStyle.h"

namespace kv {

struct TKvStream;
struct I2ArrayObj;
class TPolyObj;

constexpr int32_t kMaxChanNodeChildren = 100;
constexpr size_t kMaxChanNodeName = 12;
// Trees read from a stream deeper than this are refused: each level is a nested call.
constexpr int32_t kMaxChanTreeDepth = 400;

struct TChanNode {
  IPoint point;
  int32_t width = 0;
  int32_t angle = 0;  // whole degrees, set when the parent's children are sorted
  std::vector<std::unique_ptr<TChanNode>> children;
  std::string name;  // "N" and a number, unique in the channel

  int32_t count() const { return int32_t(children.size()); }
};

class TChanel : public TFillObj {
 public:
  IPoint root;
  int32_t rootWidth = 0;
  std::unique_ptr<TChanNode> rootNode;
  IRectObj bounds;  // points only, widths not included
};

void InitChanNode(TChanNode& node, IPoint point, int32_t width);
void FreeChanNodeChildren(TChanNode& node);
// Refused (false, the child stays with the caller) at 100 children; n is clamped.
bool InsertChanNodeChild(TChanNode& node, int32_t n, std::unique_ptr<TChanNode>& child);
// With `handOut` the subtree goes to `out`, otherwise it is freed.
void RemoveChanNodeChild(TChanNode& node, int32_t n, bool handOut, std::unique_ptr<TChanNode>* out);
void CopyChanNodeTree(TChanNode& dst, const TChanNode& src);
TChanNode* SearchChanNodeTree(TChanNode& node, std::string_view name);
void SortChanNodeChildren(TChanNode& node, IPoint reference);

void InitChanel(TChanel& channel, IPoint root, int32_t rootWidth);
void ClearChanel(TChanel& channel);
void CopyChanel(TChanel& dst, const TChanel& src);
void WriteChanel(const TChanel& channel, TKvStream& stream);
// False with the stream's flag set on a damaged stream: a short or misaligned tree, a
// child count outside 0..100 or a tree deeper than the limit. Names are cut to 12.
bool ReadChanel(TChanel& channel, TKvStream& stream);
void UpdateChanelBounds(TChanel& channel);

std::string NewChanNodeName(TChanel& channel);
void RenameChanelNodes(TChanel& channel);
TChanNode* FindChanNodeByName(TChanel& channel, std::string_view name);
// The parent and the node's 1-based place among its children; null and 0 for the root
// node or a node not in the tree.
TChanNode* FindChanNodeParent(TChanel& channel, const TChanNode* node, int32_t& index);
TChanNode* GetChanNodeParentDistance(TChanel& channel, const TChanNode* node, double& distance);
// (1, -1) for the root point, (1, k) for node "N<k>"; null rectangle picks all. Names
// that are not "N" and digits are passed over.
void PickChanNodesInRect(TChanel& channel, const IRectObj* rect, I2ArrayObj& picks);

void MoveChanel(TChanel& channel, int32_t dx, int32_t dy);
void ScaleChanel(TChanel& channel, int32_t cx, int32_t cy, double fx, double fy);
void RotateChanel(TChanel& channel, IPoint centre, double s, double c);
void SkewChanel(TChanel& channel, IPoint centre, int32_t handle, double a, double b);

// Mode 0 the closed outline (positive area), 1 the -n bank, 2 the +n bank, 3 the axis
// path; null for a channel without a tree.
std::unique_ptr<TPolyObj> BuildChanelOutline(TChanel& channel, int32_t mode);
// Polylines of the axis tree handed to the hook one by one (the chart editor's).
using ChanelAxisHookFn = void (*)(std::unique_ptr<TPolyObj> figure);
extern ChanelAxisHookFn ChanelAxisHook;
extern uint8_t ChanelOutlineOff;  // the chart editor's outline-off option
void ExportChanelAxes(const TChanel& channel);

// In probe mode the hit node's name and the width at the start of the hit segment.
extern std::string HitChanNodeName;
extern int32_t HitChanWidth;
void DrawChanelWire(TChanel& channel);
void DrawChanelOutline(TChanel& channel);
void RenderChanel(TChanel& channel);
void MarkChanelRoot(const TChanel& channel);
void MarkChanelNodes(const TChanel& channel);

}  // namespace kv
