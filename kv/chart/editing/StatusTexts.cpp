/*
 * Builds the status line texts from the main set, the pick and the current nodes without changing
 * any of them. Each formatter looks its object up by position, starts with a description and the
 * position in the set, adds the parts its editor needs and passes the result through Cut. Words
 * come from numbered system messages or from ConfigurationSays, which takes an English and a
 * Bulgarian form.
 */
#include "kv/chart/editing/StatusTexts.h"

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

constexpr size_t kStatusLimit = 255;

// The limit counts char elements of the string: a text of 300 keeps its first 255.
std::string Cut(std::string text) {
  if (text.size() > kStatusLimit) text.resize(kStatusLimit);
  return text;
}

// Takes counts as well as measures; each int32_t is exactly representable as a double.
std::string Num(double v) { return RealToText(v); }

std::string M(int32_t n) { return GetSystemMessage(n); }

// Positions start at 1. The null result covers a missing set too, so callers that got an object
// may use ChartEdit.mainSet without another check.
KvChartObject* ObjectAtPosition(int32_t position) {
  const ObjSetType* set = ChartEdit.mainSet;
  return set && position >= 1 && position <= set->count ? &set->at(position) : nullptr;
}

std::string Head(const KvChartObject& o, int32_t position) {
  return DescribeChartObject(o) + "(" + Num(position) + " / " + Num(ChartEdit.mainSet->count) + ")";
}

std::string AreaText(double a) {
  std::string text;
  FormatChartArea(text, a);
  return text;
}

int32_t StatusPickCount() { return ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0; }

// The contour and node parts of a figure's text; `nodeEdit` names the node and its kind.
std::string FigureParts(const TPolyObj& f, int32_t n, int32_t k, bool nodeEdit) {
  if (n <= 0 || f.count() < n) return {};
  const TContObj& cont = f.contour(n);
  std::string a;
  // The contour number appears when there is a choice: contour 2 of 4 is shown as 2/4, a single
  // contour without a number.
  if (f.count() >= 2) a = " " + M(123) + " " + Num(n) + "/" + Num(f.count());
  if (cont.closed) a += "(" + AreaText(cont.area) + ")";
  std::string b;
  // A node number beyond the contour's count falls through both branches and adds nothing. Without
  // nodeEdit the text gives the number of nodes instead of the node's own number.
  if (k > 0 && cont.count >= k) {
    if (!nodeEdit) {
      b = " " + Num(cont.count) + " " + M(122);
    } else {
      b = " " + M(120) + " " + Num(k) + "/" + Num(cont.count);
      const TNodeObj& node = *GetContourNode(cont, k);
      if (IsLineNode(node)) b += " " + M(116);
      if (IsCurveNode(node)) b += " " + M(117);
      if (IsSmoothNode(node)) b += " " + M(186);
      if (IsSymmetricNode(node)) b += " " + M(187);
    }
  } else if (k == 0 && StatusPickCount() == 1) {
    b = " " + ConfigurationSays("reper", "репер") + " /" + Num(cont.count);
  }
  return a + b;
}

}  // namespace

std::string FormatObjectStatus(int32_t position) {
  const KvChartObject* o = ObjectAtPosition(position);
  return o ? Cut(Head(*o, position)) : std::string();
}

std::string FormatObjectShortStatus(int32_t position) {
  const KvChartObject* o = ObjectAtPosition(position);
  if (!o) return {};
  std::string text = Head(*o, position);
  // The node part comes from the editor's current channel node and not from the object at
  // `position`, so the two must belong together.
  if (const TChanNode* node = ChartEdit.currentChanNode)
    text += " " + ConfigurationSays("node:", "възел:") + node->name + " " + ConfigurationSays("w:", "ш:") +
            std::to_string(node->width);
  return Cut(text);
}

std::string FormatPolyStatus(int32_t position, int32_t contour, int32_t node) {
  const KvChartObject* o = ObjectAtPosition(position);
  if (!o || o->attr.kind != kKindPoly || !o->poly) return {};
  return Cut(Head(*o, position) + FigureParts(*o->poly, contour, node, false));
}

std::string FormatNodeEditStatus(int32_t position, int32_t contour, int32_t node) {
  const KvChartObject* o = ObjectAtPosition(position);
  if (!o) return {};
  // A run text has no contour part here and shows its head alone, while FormatPolyStatus returns
  // an empty text for it.
  if (o->attr.kind == kKindRunText) return Cut(Head(*o, position));
  if (o->attr.kind != kKindPoly || !o->poly) return {};
  return Cut(Head(*o, position) + FigureParts(*o->poly, contour, node, true));
}

std::string FormatChanelStatus(int32_t position, std::string_view nodeName) {
  KvChartObject* o = ObjectAtPosition(position);
  if (!o || o->attr.kind != kKindChanel || !o->chanel) return {};
  // A channel keeps no area: its measure is always 0.
  std::string text = Head(*o, position) + "(" + AreaText(o->attr.measure) + ")";
  // "N-1" is the root, the same -1 that MovePickedNodes uses for a channel's root pick. With
  // several picks it goes through the name lookup below like other names.
  if (nodeName == "N-1" && StatusPickCount() == 1) {
    text += " " + ConfigurationSays("reper", "репер") + " ";
  } else if (!nodeName.empty()) {
    const TChanNode* node = FindChanNodeByName(*o->chanel, nodeName);
    // A name that matches no node shows the width of the root.
    const int32_t width = node ? node->width : o->chanel->rootWidth;
    text += " " + M(120) + " " + std::string(nodeName) + " " + ConfigurationSays("w:", "ш:") + std::to_string(width);
  }
  return Cut(text);
}

std::string FormatSelectionStatus() {
  const IArrayObj* sel = ChartEdit.selection.get();
  const ObjSetType* set = ChartEdit.mainSet;
  if (!sel || !set || sel->count == 0) return {};
  // Several objects give the count alone, for example 3/12 before the message; style and
  // description are for a single selected object.
  if (sel->count > 1) return Cut(Num(sel->count) + "/" + Num(set->count) + " " + M(121));
  // Selection entries are stored from index 1.
  const int32_t p = sel->values[1];
  const KvChartObject* o = ObjectAtPosition(p);
  if (!o) return {};
  std::string text = DescribeChartObject(*o) + " " + Num(p) + "/" + Num(set->count);
  if (o->attr.kind == kKindPoly && o->poly) {
    text += " " + DescribeFillStyle(*o->poly);
    const std::string line = DescribeLineStyle(*o->poly);
    if (!line.empty()) text += "/" + line;
  }
  return Cut(text);
}

}  // namespace kv
