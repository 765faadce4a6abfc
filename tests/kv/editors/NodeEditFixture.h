#pragma once
// The editor in node-edit mode on one object: the object selected, work mode 3, the
// current contour, node and picks set as the mouse leaves them; the chart as bytes, to
// show that an undo gives back exactly what was there; contours and channel trees as
// short texts.
#include <string>
#include <utility>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "tests/kv/editors/EditorFixture.h"

namespace kvtest {

struct ChanNodeSpec {
  const char* parent;
  const char* name;
  int32_t x, y, width;
};

class NodeEditTest : public EditorTest {
 protected:
  // Work mode 3 on object p, contour c, node n current, the pairs picked in order.
  static void EditNodes(int32_t p, int32_t c, int32_t n, const std::vector<std::pair<int32_t, int32_t>>& picks) {
    Select({p});
    kv::SetWorkMode(kv::kModeEdit);
    kv::KvChartObject& o = Set().at(p);
    kv::ChartEdit.currentObject = p;
    if (o.attr.kind == kv::kKindChanel) {
      kv::ChartEdit.currentFigure = nullptr;
      kv::ChartEdit.currentChanel = o.chanel.get();
    } else {
      kv::ChartEdit.currentFigure = o.poly.get();
      kv::ChartEdit.currentContourNumber = c;
      kv::ChartEdit.currentContour = &o.poly->contour(c);
      kv::ChartEdit.currentNodeNumber = n;
      kv::ChartEdit.currentNode = n > 0 ? kv::GetContourNode(o.poly->contour(c), n) : nullptr;
    }
    kv::ClearI2Array(*kv::ChartEdit.pickedNodes);
    for (auto [a, b] : picks) kv::PushI2Array(*kv::ChartEdit.pickedNodes, a, b);
  }

  static void EmptyChart() {
    kv::ClearAllPicks();
    kv::ObjSetFree(Set());
    kv::ObjSetInit(Set(), kv::kMaxObjSetCapacity);
  }

  static std::string ChartBytes() {
    return WrittenBytes([](kv::TKvStream& s) { kv::ObjSetWrite(Set(), s); });
  }

  static void Undo() { kv::EditorButtonClick(kv::SBUndo, false); }

  // "x,y x,y ..." from the start point over the anchors; "!" after a closed contour.
  static std::string Anchors(const kv::TContObj& c) {
    std::string s = std::to_string(c.start.x) + "," + std::to_string(c.start.y);
    for (const kv::TNodeObj* n = c.first; n; n = n->next)
      s += " " + std::to_string(n->anchor.x) + "," + std::to_string(n->anchor.y);
    return s + (kv::IsContourClosed(c) ? "!" : "");
  }
  static std::string Anchors(int32_t p, int32_t c = 1) { return Anchors(Set().at(p).poly->contour(c)); }

  // A channel: root (0, 0) of width 10 and the nodes in order; an empty parent is the top node.
  static int32_t AddChannel(const std::vector<ChanNodeSpec>& nodes) {
    auto o = kv::NewChartObject(kv::kKindChanel);
    o->chanel = std::make_unique<kv::TChanel>();
    kv::TChanel& ch = *o->chanel;
    kv::InitChanel(ch, {0, 0}, 10);
    for (const auto& n : nodes) {
      auto node = std::make_unique<kv::TChanNode>();
      kv::InitChanNode(*node, {n.x, n.y}, n.width);
      node->name = n.name;
      if (!*n.parent) {
        ch.rootNode = std::move(node);
      } else {
        kv::TChanNode* parent = kv::FindChanNodeByName(ch, n.parent);
        EXPECT_NE(parent, nullptr) << n.parent;
        kv::InsertChanNodeChild(*parent, parent->count() + 1, node);
      }
    }
    kv::UpdateChanelBounds(ch);
    EXPECT_TRUE(kv::ObjSetAddObject(Set(), o));
    // Drawing puts each node's children in the order of their angles, as on any chart
    // the editor has shown.
    kv::RedrawChartEditor();
    return Set().count;
  }

  // "name(x,y)w[children]" from the top node down.
  static std::string Tree(const kv::TChanNode* n) {
    if (!n) return "";
    std::string s = n->name + "(" + std::to_string(n->point.x) + "," + std::to_string(n->point.y) + ")" +
                    std::to_string(n->width);
    if (n->count() == 0) return s;
    s += "[";
    for (int32_t i = 0; i < n->count(); ++i) s += (i ? " " : "") + Tree(n->children[size_t(i)].get());
    return s + "]";
  }
  static std::string Tree(int32_t p) { return Tree(Set().at(p).chanel->rootNode.get()); }
};

}  // namespace kvtest
