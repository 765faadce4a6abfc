/*
 * Runs the chart editor's commands on whole objects, taking the selection as 1-based positions in
 * the main set. Style commands ask a dialog for a value, then change every selected object through
 * one helper that first takes the undo copy. Moving to front or back, grouping and ungrouping
 * instead put clones into the set and delete the originals; since each insertion or deletion
 * shifts positions, the selection is rebuilt only at the end. Most commands finish by marking the
 * set modified and redrawing, while delete and undo in global mode redraw just the region that
 * changed.
 */
#include "kv/editors/chartedit/ChartObjectCommands.h"

#include <vector>

#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"

namespace kv {

GradientRec CurrentGradient;
std::unique_ptr<ObjSetType> ObjectClipboard;

namespace {


// The selected positions that name objects, in selection order.
std::vector<int32_t> Selected() {
  // Slot 0 of the values is never read: entries run from 1 to count. Positions outside the set are
  // dropped here, so callers can pass the result to at() without a further check, but the list may
  // be shorter than SelectionCount().
  std::vector<int32_t> v;
  if (!MainSet() || !Selection()) return v;
  for (int32_t i = 1; i <= Selection()->count; ++i) {
    const int32_t p = Selection()->values[size_t(i)];
    if (p >= 1 && p <= MainSet()->count) v.push_back(p);
  }
  return v;
}

// Both counts must be 1, so a selection of one valid and one stale position does not pass for a
// single object. Null is the normal answer for none or several, and callers then keep their
// defaults.
KvChartObject* Single() {
  const auto v = Selected();
  return v.size() == 1 && SelectionCount() == 1 ? &MainSet()->at(v[0]) : nullptr;
}

// A change of the selected objects, one undo step: the undo copy shares the objects, each
// gets its own copy there before it changes.
void SetModified() {
  if (MainSet()) MainSet()->modified = 1;
}

// With no valid selection it returns before the undo copy is taken, so a command that has nothing
// to change leaves the present undo step alone. The copy of each object must be kept before f
// runs; the other way round, undo would hold the changed object.
template <typename F>
void ForSelected(F f) {
  const std::vector<int32_t> selected = Selected();
  if (selected.empty()) return;
  SaveUndoShared();
  for (int32_t p : selected) {
    KeepUndoCopy(MainSet()->at(p));
    f(MainSet()->at(p));
  }
  SetModified();
}

// The positions must be final ones, so call it after all pushes, insertions and deletions. The
// frame and the pivot are worked out last because they depend on the new selection.
void SelectOnlyObjects(const std::vector<int32_t>& positions) {
  ClearAllPicks();
  for (int32_t p : positions) PushIArray(*Selection(), p);
  UpdateSelectionFrame();
  CentrePivot();
}

// A change of the objects: the whole set is drawn again with the marks.
void Redraw() {
  RedrawChartEditor();
  DrawObjectReport();
}

}  // namespace

// ---- Styles ----

void SetEmptyFill() {
  ForSelected([](KvChartObject& o) { ClearChartObjectFill(o); });
  if (SelectionCount() > 0) SetModified();
  Redraw();
}

// The dialog opens with the fill colour of a single selected object, otherwise with the plot
// colour. With a selection the answer goes to the objects and the plot colour stays as it was;
// with none it becomes the new plot colour.
void SetColorFill() {
  if (!EditorWindow.pickColor) return EditorNotAvailable("The colour dialog");
  int32_t color = GetPlotColor();
  std::string caption = GetSystemMessage(112);
  if (KvChartObject* o = Single()) {
    GetChartObjectFillColor(*o, color);
    caption = GetObjAttrName(o->attr);
  } else if (SelectionCount() > 1) {
    caption = std::to_string(SelectionCount()) + " objects";
  }
  if (!EditorWindow.pickColor(caption, color)) return;
  if (SelectionCount() > 0) {
    ForSelected([color](KvChartObject& o) { SetChartObjectFillColor(o, color); });
    SetModified();
  } else {
    SetPlotColor(color);
  }
  Redraw();
}

// The dialog edits a local copy, so cancelling leaves CurrentGradient alone. That default is
// replaced only when nothing is selected; otherwise the accepted gradient goes to the selected
// objects. The view is redrawn after a cancel as well.
void SetLinearFill() {
  if (!EditorWindow.gradientDialog) return EditorNotAvailable("The gradient dialog");
  GradientRec rec = CurrentGradient;
  if (KvChartObject* o = Single()) GetChartObjectGradient(*o, rec);
  if (EditorWindow.gradientDialog(rec)) {
    if (SelectionCount() > 0) {
      ForSelected([&rec](KvChartObject& o) { SetChartObjectGradient(o, rec); });
      SetModified();
    } else {
      CurrentGradient = rec;
    }
  }
  SetEditorViewRect();
  Redraw();
  UpdateSelectionFrame();
}

void SetColorLine() {
  if (!EditorWindow.pickColor) return EditorNotAvailable("The colour dialog");
  int32_t color = GetPlotColor();
  // Only the colour is wanted here: the width read with it is dropped, and every selected object
  // gets width 1 below.
  if (KvChartObject* o = Single()) {
    int32_t width = 0;
    GetChartObjectPixelLine(*o, width, color);
  }
  if (!EditorWindow.pickColor(InterfaceText(229), color)) return;
  ForSelected([color](KvChartObject& o) { SetChartObjectPixelLine(o, 1, color); });
  Redraw();
}

void SetStyledColorLine() {
  if (!EditorWindow.lineDialog) return EditorNotAvailable("The line attribute dialog");
  StyledLineRec rec;
  InitStyledLineRec(rec);
  if (KvChartObject* o = Single()) GetChartObjectStyledLine(*o, rec);
  if (!EditorWindow.lineDialog(rec)) return;
  ForSelected([&rec](KvChartObject& o) { SetChartObjectStyledLine(o, rec); });
  Redraw();
}

// A single selected channel supplies the starting values. The selection may mix kinds: objects
// that are not channels go through the loop unchanged.
void SetChanelAxeLine() {
  if (!EditorWindow.chanelLineDialog) return EditorNotAvailable("The channel line dialog");
  ChanelLineRec rec;
  InitChanelLineRec(rec);
  if (KvChartObject* o = Single(); o && o->attr.kind == kKindChanel && o->chanel) GetChanelLine(*o->chanel, rec);
  if (!EditorWindow.chanelLineDialog(rec)) return;
  ForSelected([&rec](KvChartObject& o) {
    if (o.attr.kind == kKindChanel && o.chanel) SetChanelLine(*o.chanel, rec);
  });
  Redraw();
}

// An empty line is a pixel line of width 0. Each object's own colour is read first and written
// back with it, so only the width is meant to change.
void SetEmptyLine() {
  ForSelected([](KvChartObject& o) {
    int32_t width = 0, color = 0;
    GetChartObjectPixelLine(o, width, color);
    SetChartObjectPixelLine(o, 0, color);
  });
  Redraw();
}

// ---- Stacking order ----

void BringToFront() {
  ObjSetType* set = MainSet();
  const int32_t n = SelectionCount();
  if (!set || n == 0) return;
  SaveUndoShared();
  DrawEditorMarks();
  const std::vector<int32_t> sel = Selected();
  int32_t added = 0;
  for (int32_t p : sel) {
    auto clone = CloneChartObject(set->at(p));
    if (ObjSetPush(*set, clone)) ++added;
  }
  // From the top down, so the lower positions stay where they are.
  const int32_t top = set->count - added;
  // The selection still holds the old positions during this loop, so it must not be rebuilt before
  // the loop ends. The search starts below the clones, which therefore cannot be deleted by
  // mistake.
  for (int32_t k = top; k >= 1; --k) {
    int32_t at = 0;
    if (FindIArrayValue(*Selection(), k, at)) ObjSetDelete(*set, k);
  }
  std::vector<int32_t> moved;
  for (int32_t k = set->count - added + 1; k <= set->count; ++k) moved.push_back(k);
  ChartEdit.currentObject = 0;
  SelectOnlyObjects(moved);
  SetModified();
  Redraw();
}

// The mirror of BringToFront: clones go in at 1, 2 and so on, in selection order. With 5 objects
// and 2 and 4 selected, the first clone is taken from 2 and the second from 4 + 1 = 5. The
// originals then stand at 4 and 6 and are deleted, leaving the clones at 1 and 2.
void BringToBack() {
  ObjSetType* set = MainSet();
  if (!set || SelectionCount() == 0) return;
  SaveUndoShared();
  DrawEditorMarks();
  const std::vector<int32_t> sel = Selected();
  const int32_t n = int32_t(sel.size());
  int32_t inserted = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Each insertion moves the originals up by one.
    auto clone = CloneChartObject(set->at(sel[size_t(i)] + inserted));
    if (ObjSetInsert(*set, inserted + 1, clone)) ++inserted;
  }
  // An original now stands inserted places above its old position, so k - inserted is the number
  // to look for in the unchanged selection. Going downwards keeps that shift valid for the
  // positions still to be tested.
  for (int32_t k = set->count; k > inserted; --k) {
    int32_t at = 0;
    if (FindIArrayValue(*Selection(), k - inserted, at)) ObjSetDelete(*set, k);
  }
  std::vector<int32_t> moved;
  for (int32_t k = 1; k <= inserted; ++k) moved.push_back(k);
  ChartEdit.currentObject = 0;
  SelectOnlyObjects(moved);
  SetModified();
  Redraw();
}

// Needs exactly two different valid positions. Only the two slots are exchanged and no object
// changes, so the shared undo copy is enough; the selection keeps naming the same two positions
// and still covers both objects.
void SwapPosition() {
  ObjSetType* set = MainSet();
  const std::vector<int32_t> sel = Selected();
  if (!set || SelectionCount() != 2 || sel.size() != 2 || sel[0] == sel[1]) return;
  SaveUndoShared();
  DrawEditorMarks();
  std::swap(set->items[size_t(sel[0] - 1)], set->items[size_t(sel[1] - 1)]);
  SetModified();
  Redraw();
}

void EditSelectedObject() {
  KvChartObject* o = Single();
  if (!o) return;
  if (!EditorWindow.objectDialog) return EditorNotAvailable("The object dialog");
  // The dialog changes the object itself, and may be cancelled: the undo copy is taken
  // only after OK, with the object as it was.
  auto before = CloneChartObject(*o);
  if (EditorWindow.objectDialog(*o)) {
    SaveUndoShared();
    KeepUndoCopyOf(*o, std::move(before));
    SetModified();
    DrawObjectReport();
  }
}

// ---- Groups ----

void GroupObjects() {
  ObjSetType* set = MainSet();
  const std::vector<int32_t> sel = Selected();
  if (!set || SelectionCount() < 2 || sel.size() < 2) return;
  SaveUndoShared();
  DrawEditorMarks();
  auto group = NewChartObject(kKindGroup);
  for (int32_t p : sel) AddGroupMember(*group->group, CloneChartObject(set->at(p)));
  SetObjAttrName(group->attr, "group " + std::to_string(sel.size()) + " objects N " + std::to_string(sel[0]));
  if (!ObjSetPush(*set, group)) return;
  DeleteSelectedObjects();
  SelectOnlyObjects({set->count});
  SetModified();
  Redraw();
}

// Works on a single selected group. Clones of its members are added at the end of the set in
// member order, then the group itself is deleted, which spreads its contents but leaves their
// order as it was.
void UngroupObjects() {
  ObjSetType* set = MainSet();
  KvChartObject* o = Single();
  if (!set || !o || o->attr.kind != kKindGroup || !o->group) return;
  SaveUndoShared();
  DrawEditorMarks();
  const int32_t at = Selected()[0];
  // Holds the positions the members will have once the group is gone: all of them lie above it and
  // drop by one. With 5 objects and a group of two at 2, the clones are pushed at 6 and 7 and
  // noted as 5 and 6.
  std::vector<int32_t> members;
  for (const auto& m : o->group->members) {
    auto clone = CloneChartObject(*m);
    if (ObjSetPush(*set, clone)) members.push_back(set->count - 1);
  }
  ObjSetDelete(*set, at);
  SelectOnlyObjects(members);
  SetModified();
  Redraw();
}

// ---- Object clipboard ----

void CopyToClip() {
  // The old contents go first, so copying with nothing selected empties the clipboard.
  ObjectClipboard.reset();
  const std::vector<int32_t> sel = Selected();
  if (!MainSet() || sel.empty()) return;
  ObjectClipboard = std::make_unique<ObjSetType>();
  ObjSetInit(*ObjectClipboard, int32_t(sel.size()));
  for (int32_t p : sel) {
    auto clone = CloneChartObject(MainSet()->at(p));
    ObjSetPush(*ObjectClipboard, clone);
  }
}

// Pastes fresh clones, so the same clipboard can be pasted again. They keep the coordinates they
// were copied with, as no offset is applied here, and they become the new selection; a clone the
// set does not accept is not selected.
void PasteFromClip() {
  ObjSetType* set = MainSet();
  if (!set || !ObjectClipboard) return;
  SaveUndo();
  DrawEditorMarks();
  ClearAllPicks();
  for (int32_t i = 1; i <= ObjectClipboard->count; ++i) {
    auto clone = CloneChartObject(ObjectClipboard->at(i));
    if (ObjSetPush(*set, clone)) PushIArray(*Selection(), set->count);
  }
  UpdateSelectionFrame();
  CentrePivot();
  SetModified();
  Redraw();
}

// ---- Finding ----

void FindObjectByName() {
  if (!EditorWindow.askText) return EditorNotAvailable("The text question");
  std::string text;
  if (!EditorWindow.askText(ConfigurationSays("Find object", "Намери обект"),
                            ConfigurationSays("Enter the object's name:", "Въведете име на обекта:"), text)) return;
  // Position 0 means not found, since positions start at 1. In that case the selection and the
  // view stay as they are.
  const int32_t found = FindChartObjectByNamePart(text);
  if (found == 0) return EditorMessage(ConfigurationSays("No object found named \"", "Не е намерен обект \"") + text + "\"");
  DrawEditorMarks();
  // Must come before the frame is read: selecting the object is what updates SelectionFrame, whose
  // middle then becomes the view origin.
  SelectOnlyObjects({found});
  const IRectObj& w = SelectionFrame.worldFrame;
  IPoint mid;
  GetMidPoint({w.x1, w.y1}, {w.x2, w.y2}, mid);
  SetEditorViewOrigin(mid);
  RefreshEditorReports();
}

// ---- Document ----

void NewChartDocument(bool redraw) {
  // A new document has nothing to take back: an undo would bring the old one's objects in.
  FreeUndo();
  // The picks are positions in the set, so they are dropped before its objects are freed.
  ClearAllPicks();
  CurrentEditorFile.clear();
  SetEditorCaption("");
  if (MainSet()) {
    ObjSetFree(*MainSet());
    ObjSetInit(*MainSet(), kMaxObjSetCapacity);
  }
  MinZoom = 250.0 / WorldHalfExtent;
  MaxZoom = 1.0;
  ResetEditorView();
  if (redraw) RedrawChartEditor();
  RefreshEditorReports();
}

// While a new figure is being drawn this takes back its last node instead of deleting objects.
// Outside global mode the whole chart is redrawn after the deletion; in global mode only the old
// frame of the selection is.
void DeleteInEditor() {
  if (ChartEdit.workMode == kModeNew) return DeleteLastDrawnNode();
  if (SelectionCount() == 0) return;
  // Deleting changes no object: the undo copy keeps the chart's own.
  if (ChartEdit.workMode != kModeGlobal) {
    SaveUndoShared();
    DrawEditorMarks();
    DeleteSelectedObjects();
    ClearAllPicks();
    SetModified();
    return Redraw();
  }
  SaveUndoShared();
  // The region drawn again below covers the frame, and with it the marked outlines: only
  // the handles, which reach beyond it, are taken off first. Taking off thousands of
  // outlines one by one made deleting a whole chart slow.
  SetEditMarkColors(ChartEdit.workMode);
  DrawSelectionHandles();
  // Nothing changes outside the frame of what goes.
  IRectObj gone;
  // The frame has to be mapped to world units before the deletion and ClearAllPicks, while it
  // still describes the selected objects.
  MapIRectToWorldSorted(SelectionFrame.screenFrame, gone);
  DeleteSelectedObjects();
  ClearAllPicks();
  SetModified();
  // Remembers the region for the undo step, so that RestoreUndoInEditor can redraw just this part
  // when the objects come back.
  NoteUndoDamage(gone);
  RedrawChartEditorWorldArea(gone);
  DrawObjectReport();
}

// Does nothing without an undo step. The damaged region is asked for before RestoreUndo and used
// after it; when none is known, or outside global mode, everything is redrawn.
void RestoreUndoInEditor() {
  if (!ChartEdit.undoFlag) return;
  IRectObj damage;
  // The marks of the global mode are the ones the region redraw keeps true.
  const bool known = ChartEdit.workMode == kModeGlobal && UndoDamage(damage);
  if (known) DrawEditorMarks();
  RestoreUndo();
  // A drag or doubling that was under way refers to the state before the undo, so both are reset,
  // the handle to -1 for none.
  DoubledFlag = 0;
  DraggedHandle = -1;
  SetModified();
  if (known) {
    RedrawChartEditorWorldArea(damage);
    DrawObjectReport();
  } else {
    Redraw();
  }
  RefreshEditorReports();
}

// Unlike undo, this does not ask for a damaged region and redraws everything.
void RestoreRedoInEditor() {
  if (!ChartEdit.redoFlag) return;
  RestoreRedo();
  DoubledFlag = 0;
  DraggedHandle = -1;
  SetModified();
  Redraw();
  RefreshEditorReports();
}

}  // namespace kv
