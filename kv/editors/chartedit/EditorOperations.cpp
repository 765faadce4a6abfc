/*
 * Changes whole objects of the main set: figures are joined, texts and channels become figures,
 * channel axes are taken out and a collection item is placed. A command checks its input, calls
 * SaveUndo before touching the set, and finishes in Done, which marks the chart modified and
 * refreshes frame, pivot, window and reports. Objects are known by 1-based positions shared by the
 * selection and currentObject, so deletions go through DeletePositions, or DeleteSelectedObjects
 * for the whole selection, while conversions keep the object's position.
 */
#include "kv/editors/chartedit/EditorOperations.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/RunText.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/chartedit/EditorToolDialogs.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/PlotPaths.h"

namespace kv {

namespace {

constexpr int32_t kCollectionFileType = 17;
constexpr const char* kDefaultCollection = "KvVCollection.kvm";

// The collection file chosen last since the program started.
std::string LastCollectionFile;

int32_t Selected(int32_t i) { return Selection()->values[size_t(i)]; }
bool Live(int32_t n) { return MainSet() && n >= 1 && n <= MainSet()->count; }

// Needs a main set; the commands that end here have established one by then.
void Done() {
  MainSet()->modified = 1;
  UpdateSelectionFrame();
  CentrePivot();
  RedrawChartEditor();
  RefreshEditorReports();
}

// Returns positions in the main set, in selection order, leaving out those that are no longer
// live. They hold only until the next deletion.
std::vector<int32_t> SelectedOfKind(uint32_t kind) {
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= SelectionCount(); ++i)
    if (Live(Selected(i)) && MainSet()->at(Selected(i)).attr.kind == kind) out.push_back(Selected(i));
  return out;
}

// Deletes the objects at the positions, the highest first so the others keep theirs,
// and renumbers the selection.
void DeletePositions(std::vector<int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  // A position listed twice would otherwise delete a second object, the one that slid into the
  // freed place.
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  // Deleting 2 and 5 with 2, 4, 5 selected and 4 current: removing 5 leaves 2, 4; removing 2
  // leaves 4, which becomes 3, and the current object becomes 3 too.
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (!Live(*it)) continue;
    ObjSetDelete(*MainSet(), *it);
    if (Selection()) {
      RemoveIArrayValue(*Selection(), *it);
      for (int32_t i = 1; i <= Selection()->count; ++i)
        if (Selection()->values[size_t(i)] > *it) --Selection()->values[size_t(i)];
    }
    if (ChartEdit.currentObject == *it) ChartEdit.currentObject = 0;
    else if (ChartEdit.currentObject > *it) --ChartEdit.currentObject;
  }
}

void AppendAxisFigure(std::unique_ptr<TPolyObj> figure) {
  if (figure) ObjSetAddPoly(*MainSet(), figure);
}

}  // namespace

bool IsMultiFigureSelection() {
  if (SelectionCount() < 2) return false;
  for (int32_t i = 1; i <= SelectionCount(); ++i)
    if (!Live(Selected(i)) || MainSet()->at(Selected(i)).attr.kind != kKindPoly) return false;
  return true;
}

bool SelectionHasTextOrChanel() {
  for (int32_t i = 1; i <= SelectionCount(); ++i) {
    if (!Live(Selected(i))) continue;
    const uint32_t k = MainSet()->at(Selected(i)).attr.kind;
    if (k == kKindRunText || k == kKindChanel) return true;
  }
  return false;
}

void JoinSelectedFigures() {
  if (!IsMultiFigureSelection()) return;
  SaveUndo();
  DrawEditorMarks();
  const int32_t target = Selected(1);
  // Nothing is deleted from the set while j and f refer into it; emptied figures are only noted,
  // so the selected positions also hold through the loop.
  TPolyObj& j = *MainSet()->at(target).poly;
  std::vector<int32_t> emptied;
  for (int32_t i = 2; i <= SelectionCount(); ++i) {
    const int32_t p = Selected(i);
    if (p == target || !MainSet()->at(p).poly) continue;
    TPolyObj& f = *MainSet()->at(p).poly;
    // Contours move while the target has room; a figure that keeps some stays.
    while (f.count() > 0 && j.count() < kMaxPolyContours) {
      std::unique_ptr<TContObj> c = std::move(f.contours.front());
      f.contours.erase(f.contours.begin());
      // A refused contour returns to the front of its old figure, which keeps its contours in
      // order and stays in the set.
      if (!AddPolyContour(j, c)) {
        f.contours.insert(f.contours.begin(), std::move(c));
        break;
      }
    }
    UpdatePolyBounds(f);
    if (f.count() == 0) emptied.push_back(p);
  }
  UpdatePolyBounds(j);
  UpdateChartObjectBounds(MainSet()->at(target));
  ClearAllPicks();
  // The target slides down by one for each deleted object before it: target 4 with 2 and 6 emptied
  // has one before it and ends at 3.
  const int32_t before = int32_t(std::count_if(emptied.begin(), emptied.end(), [&](int32_t p) { return p < target; }));
  DeletePositions(emptied);
  const int32_t at = target - before;
  // Only the joined figure stays selected, even when another figure kept contours that did not
  // fit.
  ClearIArray(*Selection());
  PushIArray(*Selection(), at);
  ChartEdit.currentObject = at;
  ChartEdit.currentFigure = MainSet()->at(at).poly.get();
  Done();
}

void ConvertRunTextToPoly(int32_t index) {
  if (!Live(index)) return;
  KvChartObject& o = MainSet()->at(index);
  if (o.attr.kind != kKindRunText || !o.runText) return;
  TRunTextObj& t = *o.runText;
  if (!t.frozen) FreezeRunText(t);
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  // The outline belongs to the text, so it is copied before the text is cleared and released
  // below. A text without an outline becomes a figure with no contours copied in.
  if (t.frozenOutline) {
    CopyPoly(*figure, *t.frozenOutline);
    CopyLineFillStyle(*figure, *t.frozenOutline);
  }
  UpdatePolyBounds(*figure);
  ClearRunText(t);
  o.runText.reset();
  // Only the kind changes here; the other attributes stay with the object.
  o.attr.kind = kKindPoly;
  o.poly = std::move(figure);
  UpdateChartObjectBounds(o);
  if (ChartEdit.currentObject == index) ChartEdit.currentFigure = o.poly.get();
}

void ConvertChanelToPoly(int32_t index, int32_t mode) {
  if (!MainSet()) return;
  // A selection goes before the last object: with index 0 and object 3 selected first, mode 2
  // converts 3, not the end of the set.
  if (index == 0 && SelectionCount() > 0)
    index = Selected(1);
  else if (mode > 0 && index == 0)
    index = MainSet()->count;
  // Mode 0 with nothing selected names no object: nothing to convert.
  if (Live(index) && MainSet()->at(index).attr.kind == kKindChanel && MainSet()->at(index).chanel) {
    TChanel& ch = *MainSet()->at(index).chanel;
    std::unique_ptr<TPolyObj> outline = BuildChanelOutline(ch, mode);
    // Without an outline the channel stays as it is.
    if (outline) {
      CopyLineFillStyle(*outline, ch);
      ChanelLineRec rec;
      // The channel's own first line is set after the general style copy, so it replaces the line
      // that copy brought.
      if (GetChanelLine(ch, rec)) SetStyledLine(*outline, rec.first);
      UpdatePolyBounds(*outline);
      // Fresh attributes of a figure, in the channel's place.
      auto o = NewChartObject(kKindPoly);
      o->poly = std::move(outline);
      o->attr.measure = o->poly->area;
      o->attr.minimalColor = GetFillShowColor(*o->poly);
      SetObjAttrName(o->attr, "c" + std::to_string(index));
      // items counts from 0 while positions count from 1. The assignment destroys the old channel,
      // so ch must not be used after it, and the current channel pointers are cleared next.
      MainSet()->items[size_t(index - 1)] = std::move(o);
      if (ChartEdit.currentObject == index) ChartEdit.currentChanel = nullptr, ChartEdit.currentChanNode = nullptr;
    }
  }
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentContourNumber = 0;
  UpdateSelectionFrame();
}

void ConvertSelectionToFigures(int32_t mode) {
  if (!MainSet() || SelectionCount() == 0 || !SelectionHasTextOrChanel()) return;
  SaveUndo();
  DrawEditorMarks();
  // Each conversion swaps the object in its own position, so the remaining selection numbers stay
  // valid; mode matters to channels only.
  for (int32_t i = SelectionCount(); i >= 1; --i) {
    const int32_t p = Selected(i);
    if (!Live(p)) continue;
    if (MainSet()->at(p).attr.kind == kKindRunText) ConvertRunTextToPoly(p);
    else if (MainSet()->at(p).attr.kind == kKindChanel) ConvertChanelToPoly(p, mode);
  }
  Done();
}

void ChanelOutlineCommand(int32_t mode) {
  if (!MainSet()) return;
  SaveUndo();
  DrawEditorMarks();
  ConvertChanelToPoly(0, mode);
  Done();
}

void ExportSelectedChanelAxes() {
  const std::vector<int32_t> channels = SelectedOfKind(kKindChanel);
  if (channels.empty()) return;
  SaveUndo();
  DrawEditorMarks();
  const ChanelAxisHookFn saved = ChanelAxisHook;
  // The hook is borrowed for the loop so that axis figures handed to it join the main set, then
  // the previous one is put back.
  ChanelAxisHook = AppendAxisFigure;
  for (int32_t p : channels) ExportChanelAxes(*MainSet()->at(p).chanel);
  ChanelAxisHook = saved;
  // The channels go last, because the loop reads them by the positions collected at the start.
  DeletePositions(channels);
  ClearAllPicks();
  Done();
}

void PickFromChartCollection() {
  if (!MainSet() || !EditorToolDialogs.browseCollection) return;
  std::string file = LastCollectionFile;
  if (file.empty()) {
    file = kDefaultCollection;
    FindFileOnSearchPath(file, kCollectionFileType);
  }
  // The browser runs with plot state and chart view put aside; both come back in reverse order
  // before any return, chosen or not.
  PushPlotState();
  ChartViewState view;
  SaveChartView(view);
  const bool chosen = EditorToolDialogs.browseCollection(file);
  RestoreChartView(view);
  PopPlotState();
  if (chosen) LastCollectionFile = file;
  if (!chosen || !ChartEdit.scratch) return RedrawChartEditor();
  SaveUndo();
  // Moving the item out leaves the scratch slot empty.
  std::unique_ptr<KvChartObject> item = std::move(ChartEdit.scratch);
  if (SelectionCount() > 0) {
    IRectObj b;
    ChartObjectBounds(*item, b);
    NormalizeIRect(b);
    const IRectObj& frame = SelectionFrame.worldFrame;
    // The item's corner lands on the old selection's: frame x1 100 and item x1 30 give a shift of
    // 70. This comes before the deletion, while the frame still describes the objects being
    // replaced. With nothing selected the item keeps its own coordinates.
    MoveChartObject(*item, CheckedSub(frame.x1, b.x1), CheckedSub(frame.y1, b.y1));
    DeleteSelectedObjects();
  }
  ClearAllPicks();
  if (!ObjSetPush(*MainSet(), item)) return RedrawChartEditor();
  PushIArray(*Selection(), MainSet()->count);
  ChartEdit.currentObject = MainSet()->count;
  Done();
}

}  // namespace kv
