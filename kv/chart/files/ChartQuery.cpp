/*
 * Answers one numbered question about the main chart with a short text. The callback passes the
 * task and its two numbers to a switch, which finds its object either by position in the main set
 * or as the single selected one, and formats what it reads with blanks between the numbers. Name
 * searches go through the shared result stack of the chart search, so they discard the results of
 * an earlier search.
 */
#include "kv/chart/files/ChartQuery.h"

#include <numbers>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"

namespace kv {

namespace {

constexpr size_t kResultLimit = 255;

std::string Pair(IPoint p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// The single selected object, or null when none or several are selected.
KvChartObject* SingleSelected() {
  const ObjSetType* set = ChartEdit.mainSet;
  const IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel || sel->count != 1) return nullptr;
  // Selection values count from 1, and a stored position may lie past the end of the set, so it is
  // checked before use.
  const int32_t n = sel->values[1];
  return n >= 1 && n <= set->count ? &set->at(n) : nullptr;
}

// Only a = 1 is accepted, and b is a position counted from 1; anything else gives null, which the
// tasks turn into an empty answer without an error.
KvChartObject* ObjectAt(int32_t a, int32_t b) {
  const ObjSetType* set = ChartEdit.mainSet;
  return a == 1 && set && b >= 1 && b <= set->count ? &set->at(b) : nullptr;
}

std::string Positions(std::string_view text, bool exact) {
  CreateSearchResultStack();
  ClearHardStack(*SearchResultStack);
  FindChartObjects(text, false, true, false, false, exact);
  std::string out;
  SearchResultRecord r;
  // The search pushes positions in rising order and the stack gives back the last one first: finds
  // at 2, 5 and 7 are answered as "7 5 2".
  while (SearchResultStack->count > 0) {
    PopHardStack(*SearchResultStack, &r, true);
    out += (out.empty() ? "" : " ") + std::to_string(r.position);
  }
  return out;
}

// The figure's contour a, or null after posting the error.
const TContObj* ContourOf(const KvChartObject& o, int32_t a) {
  const TPolyObj* f = o.poly.get();
  if (!f || a < 1 || a > f->count()) {
    SetCurrentError(ConfigurationSays("invalid cont index", "невалиден номер на контур"));
    return nullptr;
  }
  return &f->contour(a);
}

std::string Answer(std::string_view text, int32_t task, int32_t a, int32_t b) {
  switch (task) {
    case 0:
      return CurrentChartFileName;
    case 1:
    case 6:
      // Both tasks search names only; task 1 wants the whole name, task 6 accepts a part of it.
      return Positions(text, task == 1);
    case 2: {
      const KvChartObject* o = ObjectAt(a, b);
      if (!o) return {};
      IRectObj r;
      ChartObjectBounds(*o, r);
      return Pair({r.x1, r.y1}) + " " + std::to_string(r.width) + " " + std::to_string(r.height);
    }
    case 3: {
      const KvChartObject* o = SingleSelected();
      if (!o || o->attr.kind != kKindPoly) return {};
      const TContObj* c = ContourOf(*o, a);
      if (!c) return {};
      // Here a chooses the contour, b the node in it, and the text which of the node's three
      // points is answered.
      const TNodeObj* n = GetContourNode(*c, b);
      if (!n) return {};
      if (text == "P1") return Pair(n->c1);
      if (text == "P2") return Pair(n->c2);
      if (text == "P3") return Pair(n->anchor);
      SetCurrentError(ConfigurationSays("invalid task", "невалидна задача"));
      return {};
    }
    case 4: {
      const KvChartObject* o = SingleSelected();
      if (!o) return {};
      GradientRec g;
      if (!GetChartObjectGradient(*o, g)) {
        SetCurrentError(ConfigurationSays("cannot find linearrec", "линейният запис не е намерен"));
        return {};
      }
      return std::to_string(g.color1) + " " + std::to_string(g.color2) + " " +
             RealToText(g.angle * 180 / std::numbers::pi);
    }
    case 5: {
      const KvChartObject* o = SingleSelected();
      if (!o || o->attr.kind != kKindPoly) return {};
      const TContObj* c = ContourOf(*o, a);
      return c ? Pair(c->start) : std::string();
    }
    case 7: {
      const KvChartObject* o = ObjectAt(a, b);
      return o ? o->attr.command : std::string();
    }
    default:
      return {};
  }
}

}  // namespace

void ChartQueryCallback(std::string_view text, int32_t task, int32_t a, std::string& result, int32_t b) {
  result = Answer(text, task, a, b);
  // The cut counts bytes and applies to every task, so a long list of positions keeps only its
  // beginning.
  if (result.size() > kResultLimit) result.resize(kResultLimit);
}

}  // namespace kv
