#include "kv/editors/chartedit/ChartEditorMouse.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartGeometryCommands.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/chartedit/NodeEditTools.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {


// Drag bookkeeping.
IPoint PressPoint;
std::optional<IPoint> PressWorld;  // unset after a press on an object
IPoint StartCorner;
IPoint DragOffset;
IPoint Corners[4];
IPoint Working[4];
IPoint SkewReference;
double StartAngle = 0;
double CurrentAngle = 0;
double AngleSin = 0, AngleCos = 1;
bool ChangedSelection = false;
IPoint LastMouse{-1, -1};


void EraseMarks() { DrawEditorMarks(); }
void DrawMarks() { DrawEditorMarks(); }

IPoint ToWorld(int32_t x, int32_t y) {
  IPoint w;
  MapScreenToWorldXY(x, y, w.x, w.y);
  return w;
}

void SetCoordLabel(int32_t label, const std::string& text) {
  if (EditorWindow.setLabel) EditorWindow.setLabel(label, text);
}

std::string Length(int32_t v) {
  std::string t;
  FormatChartLength(v, t);
  return t;
}

// The screen frame of the selection when the drag began: the edit changes only what lies
// there and where the objects went.
IRectObj FrameBefore;

// After an edit the view is drawn again where the objects were and are; the band is gone
// by then.
void EditDone() {
  RubberBand.reset();
  IRectObj dirty = FrameBefore;
  NormalizeIRect(dirty);
  if (SelectionCount() > 0) {
    UpdateSelectionFrame();
    IRectObj after = SelectionFrame.screenFrame;
    NormalizeIRect(after);
    ExtendIRectToPoint(dirty, {after.x1, after.y1});
    ExtendIRectToPoint(dirty, {after.x2, after.y2});
  }
  IRectObj world;
  MapIRectToWorldSorted(dirty, world);
  NoteUndoDamage(world);
  RedrawChartEditorArea(dirty);
  RefreshEditorReports();
}

void FinishBandSelection(uint8_t shift) {
  EraseMarks();
  const bool withShift = shift & kShiftBit;
  if (!withShift) ClearAllPicks();
  IRectObj band = *RubberBand;
  UpdateIRectSize(band);
  if (CalcIRectDiagonal(band) >= 3 && MainSet() && Selection()) {
    IRectObj world;
    MapIRectToWorldSorted(band, world);
    for (int32_t i = 1; i <= MainSet()->count; ++i) {
      IRectObj b;
      ChartObjectBounds(MainSet()->at(i), b);
      NormalizeIRect(b);
      if (IsIRectInside(world, b)) ToggleSelection(i, withShift, true);
    }
    UpdateSelectionFrame();
    CentrePivot();
  }
  DrawMarks();
}

// The drag edits change the objects through the calls that keep their undo copies.
void FinishMoveOrScale(bool scale, uint8_t shift) {
  if (!ChartEdit.duplicated) SaveUndoShared();
  EraseMarks();
  if (!scale) {
    const IPoint a = ToWorld(RubberBand->x1, RubberBand->y1);
    const IPoint b = ToWorld(StartCorner.x, StartCorner.y);
    const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
    if (dx != 0 || dy != 0) MoveSelection(int32_t(dx), int32_t(dy));
  } else {
    IRectObj band = *RubberBand, from = SelectionFrame.screenFrame, worldBand, worldFrom;
    MapIRectToWorld(band, worldBand);
    MapIRectToWorld(from, worldFrom);
    UpdateIRectSize(worldBand);
    UpdateIRectSize(worldFrom);
    ScaleSelection(worldFrom, worldBand, DraggedHandle, shift & kShiftBit);
  }
  UpdateSelectionFrame();
  CentrePivot();
}

void FinishRotateSkew() {
  if (!ChartEdit.duplicated) SaveUndoShared();
  EraseMarks();
  if (DraggedHandle == 2 || DraggedHandle == 4 || DraggedHandle == 6 || DraggedHandle == 8) {
    SkewSelection(ToWorld(SkewReference.x, SkewReference.y), uint8_t(DraggedHandle), AngleSin, AngleCos);
    UpdateSelectionFrame();
    CentrePivot();
  } else if (DraggedHandle >= 1) {
    RotateSelection(SelectionFrame.pivot, AngleSin, AngleCos);
    UpdateSelectionFrame();
  }
  if (DraggedHandle >= 1 && MainSet()) MainSet()->modified = 1;
}

void BeginHandleDrag(int32_t x, int32_t y) {
  EditorMouseState = kMouseHandle;
  FrameBefore = SelectionFrame.screenFrame;
  RubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
  StartAngle = CurrentAngle = 0;
  AngleSin = 0;
  AngleCos = 1;
  if (HandleMode == 1) {
    const IRectObj& f = SelectionFrame.screenFrame;
    Corners[0] = {f.x1, f.y1};
    Corners[1] = {f.x2, f.y1};
    Corners[2] = {f.x2, f.y2};
    Corners[3] = {f.x1, f.y2};
    std::copy(std::begin(Corners), std::end(Corners), std::begin(Working));
    const auto mid = [](IPoint a, IPoint b) {
      IPoint m;
      GetMidPoint(a, b, m);
      return m;
    };
    switch (DraggedHandle) {
      case 2: SkewReference = mid(Corners[3], Corners[2]); break;
      case 4: SkewReference = mid(Corners[0], Corners[3]); break;
      case 6: SkewReference = mid(Corners[0], Corners[1]); break;
      case 8: SkewReference = mid(Corners[1], Corners[2]); break;
      default: break;
    }
    if (DraggedHandle >= 1) {
      const bool skew = DraggedHandle % 2 == 0;
      CalcDirectionAngle(x, y, skew ? SkewReference : SelectionFrame.pivotScreen, StartAngle);
      CurrentAngle = StartAngle;
    }
  }
  DrawRubberBand();
}

void BeginMoveDrag(int32_t x, int32_t y) {
  EditorMouseState = kMouseMoving;
  FrameBefore = SelectionFrame.screenFrame;
  RubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
  NormalizeIRect(*RubberBand);
  StartCorner = {RubberBand->x1, RubberBand->y1};
  PressWorld = ToWorld(StartCorner.x, StartCorner.y);
  // Measured from the press, so the way to the first move is not lost.
  DragOffset = {PressPoint.x - StartCorner.x, PressPoint.y - StartCorner.y};
  MoveIRectTo(*RubberBand, x - DragOffset.x, y - DragOffset.y);
  DrawRubberBand();
}

void DragRotateSkew(int32_t x, int32_t y) {
  if (DraggedHandle == 0) {
    DrawSelectionHandle(0);
    SetPivotPoint(ToWorld(x, y));
    DrawSelectionHandle(0);
    return;
  }
  const bool skew = DraggedHandle % 2 == 0;
  DrawRubberBand();
  double a = 0;
  CalcDirectionAngle(x, y, skew ? SkewReference : SelectionFrame.pivotScreen, a);
  CurrentAngle = a;
  const double d = a - StartAngle;
  AngleSin = std::sin(d);
  AngleCos = std::cos(d);
  for (int32_t i = 0; i < 4; ++i) {
    Working[i] = Corners[i];
    if (skew)
      SkewPointAbout(Working[i], SkewReference, AngleSin, AngleCos, DraggedHandle);
    else
      RotatePointAbout(Working[i], SelectionFrame.pivotScreen, AngleSin, AngleCos);
  }
  DrawRubberBand();
}

void DragScaleHandle(int32_t x, int32_t y, uint8_t shift) {
  DrawRubberBand();
  const IRectObj& f = SelectionFrame.screenFrame;
  const double d = std::max(std::abs(double(f.width)), std::abs(double(f.height)));
  if (d > 0)
    ResizeIRectByHandle(f, *RubberBand, x, y, int32_t(d), f.height / d, f.width / d, DraggedHandle,
                        shift & kShiftBit);
  DrawRubberBand();
}

void EndBand() {
  DrawRubberBand();
  RubberBand.reset();
  EditorMouseState = PopMouseState();
}

}  // namespace

void ResetEditorMouse() {
  LastMouse = {-1, -1};
  PressWorld.reset();
  ChangedSelection = false;
  StartAngle = CurrentAngle = 0;
}

bool RubberBandIsTurned() {
  return ChartEdit.workMode == kModeGlobal && EditorMouseState == kMouseHandle && HandleMode == 1 &&
         DraggedHandle >= 1 && CurrentAngle != StartAngle;
}

void PlotTurnedRubberBand() {
  PlotMoveTo(Working[0]);
  for (int32_t i = 1; i < 4; ++i) PlotLineTo(Working[i]);
  PlotLineTo(Working[0]);
}

void ToggleSelection(int32_t object, bool shift, bool toggle) {
  IArrayObj* sel = Selection();
  if (!sel) return;
  if (!shift && !toggle) {
    ClearIArray(*sel);
    PushIArray(*sel, object);
    return;
  }
  if (!RemoveIArrayValue(*sel, object)) PushIArray(*sel, object);
}

void ToggleHandleMode() { HandleMode = HandleMode == 1 ? 2 : 1; }

bool HitSelectionHandle(int32_t x, int32_t y) {
  if (!HandleRects) return false;
  for (int32_t n = HandleMode == 1 ? 0 : 1; n <= 8; ++n) {
    if (IsXYInIRect((*HandleRects)[size_t(n)], x, y)) {
      DraggedHandle = n;
      return true;
    }
  }
  return false;
}

bool ClickSelectObject(int32_t x, int32_t y, uint8_t shift) {
  if (SelectionCount() > 0 && HitSelectionHandle(x, y)) {
    BeginHandleDrag(x, y);
    return true;
  }
  const int32_t hit = HitTestChartObject(x, y, 1);
  if (hit > 0) {
    EraseMarks();
    int32_t at = 0;
    const bool selected = Selection() && FindIArrayValue(*Selection(), hit, at);
    if (!selected || (shift & kShiftBit)) {
      ChangedSelection = true;
      ToggleSelection(hit, shift & kShiftBit, shift & kShiftBit);
      UpdateSelectionFrame();
      CentrePivot();
      HandleMode = 2;
    } else {
      ChangedSelection = false;
    }
    EditorMouseState = kMousePressed;
    DrawMarks();
  }
  RefreshEditorReports();
  return hit > 0;
}

void BeginRubberBand(int32_t x, int32_t y) {
  PushMouseState();
  EditorMouseState = kMouseBand;
  PressPoint = {x, y};
  PressWorld = ToWorld(x, y);
  RubberBand = std::make_unique<IRectObj>();
  InitIRect(*RubberBand, x, y, x, y);
  DrawRubberBand();
}

void SelectAllObjects() {
  EraseMarks();
  ClearAllPicks();
  if (MainSet() && Selection())
    for (int32_t i = 1; i <= MainSet()->count; ++i) PushIArray(*Selection(), i);
  UpdateSelectionFrame();
  CentrePivot();
  DrawMarks();
  ShowEditorView();
  RefreshEditorReports();
}

void EditorMouseDown(uint8_t shift, int32_t x, int32_t y) {
  LastMouse = {x, y};
  PressPoint = {x, y};
  LeftButtonDown = 1;
  if (ChartEdit.workMode == kModeSilhouette) return SilhouetteClick(x, y);
  if (EditorViewMode == 1) {
    switch (ChartEdit.workMode) {
      case kModeGlobal:
        ChartEdit.duplicated = 0;
        DoubledFlag = 0;
        if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
        PressWorld.reset();
        RubberBandColor = kSelectionBandColor;
        if (ClickSelectObject(x, y, shift)) break;
        // A Shift band switches objects in and out of the selection it keeps.
        if (SelectionCount() > 0 && !(shift & kShiftBit)) {
          EraseMarks();
          ClearAllPicks();
          DrawObjectReport();
        }
        BeginRubberBand(x, y);
        break;
      case kModeStyleCopy: {
        const int32_t hit = HitTestChartObject(x, y, 1);
        if (hit > 0 && MainSet() && Selection()) {
          bool others = false;
          for (int32_t i = 1; i <= Selection()->count; ++i) others = others || Selection()->values[size_t(i)] != hit;
          if (others) {
            SaveUndoShared();
            MainSet()->modified = 1;
          }
          for (int32_t i = 1; i <= Selection()->count; ++i) {
            const int32_t p = Selection()->values[size_t(i)];
            if (p != hit && p >= 1 && p <= MainSet()->count) CopyChartObjectStyle(MainSet()->at(p), MainSet()->at(hit));
          }
        }
        break;
      }
      case kModeNew:
        DrawToolMouseDown(shift, x, y);
        break;
      case kModeEdit:
        if (NodeEditMouseDown(x, y, shift)) break;
        RubberBandColor = kSelectionBandColor;
        BeginRubberBand(x, y);
        break;
      case kModeEnvLine:
      case kModeEnvCurve:
        EnvelopeMouseDown(x, y, shift);
        break;
      default:
        RubberBandColor = kSelectionBandColor;
        BeginRubberBand(x, y);
        break;
    }
  } else if (EditorViewMode == 2) {
    RubberBandColor = kSelectionBandColor;
    BeginRubberBand(x, y);
  }
  ShowEditorView();
}

void EditorMouseMove(uint8_t shift, int32_t x, int32_t y) {
  if (x == LastMouse.x && y == LastMouse.y) return;
  LastMouse = {x, y};
  const auto followBand = [&] {
    DrawRubberBand();
    RubberBand->x2 = x;
    RubberBand->y2 = y;
    DrawRubberBand();
  };
  const int32_t work = ChartEdit.workMode;
  if (EditorViewMode == 1 && work == kModeNew) return DrawToolMouseMove(shift, x, y);
  if (EditorViewMode == 1 && (work == kModeEdit || work == kModeEnvLine || work == kModeEnvCurve) &&
      EditorMouseState >= kMouseDragNode && EditorMouseState <= kMouseDragClosing)
    return NodeEditMouseMove(x, y);
  int32_t kind = 1;
  const bool bandModes = EditorViewMode == 2 || (EditorViewMode == 1 && ChartEdit.workMode != kModeGlobal &&
                                                  ChartEdit.workMode != kModeNew);
  if (EditorViewMode == 1 && ChartEdit.workMode == kModeGlobal) {
    switch (EditorMouseState) {
      case kMouseBand:
        if (RubberBand) followBand();
        kind = 2;
        break;
      case kMousePressed: {
        const IPoint w = ToWorld(x, y);
        if (!PressWorld || w.x != PressWorld->x || w.y != PressWorld->y) BeginMoveDrag(x, y);
        break;
      }
      case kMouseMoving:
        if (RubberBand) {
          DrawRubberBand();
          MoveIRectTo(*RubberBand, x - DragOffset.x, y - DragOffset.y);
          DrawRubberBand();
        }
        kind = 4;
        break;
      case kMouseHandle:
        if (RubberBand) {
          if (HandleMode == 1)
            DragRotateSkew(x, y);
          else
            DragScaleHandle(x, y, shift);
        }
        kind = 3;
        break;
      default:
        break;
    }
  } else if (bandModes && EditorMouseState == kMouseBand && RubberBand) {
    followBand();
    kind = 2;
  } else if (EditorViewMode == 3) {
    return;
  }
  ShowMouseFeedback(x, y, kind);
  if (EditorMouseState != kMouseIdle && EditorMouseState != kMouseClicked) ShowEditorView();
}

void EditorMouseUp(uint8_t shift, int32_t x, int32_t y) {
  LeftButtonDown = 0;
  if (EditorViewMode == 1) {
    const int32_t work = ChartEdit.workMode;
    if (work == kModeGlobal) {
      switch (EditorMouseState) {
        case kMouseBand:
          if (RubberBand) {
            DrawRubberBand();
            EditorMouseState = PopMouseState();
            FinishBandSelection(shift);
            RubberBand.reset();
          }
          break;
        case kMousePressed:
          EraseMarks();
          if (!ChangedSelection) ToggleHandleMode();
          EditorMouseState = kMouseClicked;
          UpdateSelectionFrame();
          DrawMarks();
          break;
        case kMouseMoving:
          DrawRubberBand();
          FinishMoveOrScale(false, shift);
          ChangedSelection = false;
          EditorMouseState = kMouseIdle;
          EditDone();
          break;
        case kMouseHandle:
          DrawRubberBand();
          if (HandleMode == 1)
            FinishRotateSkew();
          else
            FinishMoveOrScale(true, shift);
          EditorMouseState = kMouseIdle;
          EditDone();
          break;
        default:
          break;
      }
      RefreshEditorReports();
    } else if (work == kModeZoomFrame) {
      if (RubberBand) ZoomToRubberBand(true);
    } else if (work == kModeRegion) {
      if (RubberBand) {
        const IRectObj band = *RubberBand;
        RenderEditorRegion(band);
        RubberBand.reset();
        EditorMouseState = PopMouseState();
      }
    } else if (work == kModeEdit || work == kModeEnvLine || work == kModeEnvCurve) {
      NodeEditMouseUp(x, y, shift);
    } else if (work == kModeNew) {
      DrawToolMouseUp(shift, x, y);
    } else if (work != kModeStyleCopy && RubberBand) {
      EndBand();
      RefreshEditorReports();
    }
  } else if (EditorViewMode == 2) {
    if (ChartEdit.workMode == kModeZoomFrame && RubberBand) {
      ZoomToRubberBand(true);
    } else {
      if (RubberBand) {
        NormalizeIRect(*RubberBand);
        UpdateIRectSize(*RubberBand);
        if (RubberBand->width > 1 && RubberBand->height > 1 && EditorWindow.viewPopup)
          PopupResult = EditorWindow.viewPopup(x, y);
      }
      if (PopupResult == 0 && RubberBand) {
        DrawRubberBand();
        RubberBand.reset();
      }
      EditorMouseState = kMouseIdle;
    }
  } else if (EditorViewMode == 3 && PlotContext.canvas) {
    PickedColor = PlotContext.canvas->Pixel(x, y);
    AddNamedColor(PickedColor, "");
  }
  ShowEditorView();
}

void EditorRightMouseDown(int32_t x, int32_t y) {
  RightButtonDown = 1;
  if (ChartEdit.workMode == kModeEdit) {
    if (EditorMouseState != kMouseIdle || !ChartEdit.pickedNodes || ChartEdit.pickedNodes->count == 0 ||
        !EditorWindow.nodePopup)
      return;
    // The contour pointer may be left from a figure edited before the channel.
    const KvChartObject* o = CurrentChartObject();
    if (o && o->attr.kind == kKindChanel && ChartEdit.currentChanel)
      EditorWindow.nodePopup(true, x, y);
    else if (ChartEdit.currentContour)
      EditorWindow.nodePopup(false, x, y);
    return;
  }
  if (ChartEdit.workMode != kModeGlobal) return;
  if ((EditorMouseState == kMouseMoving || EditorMouseState == kMouseHandle) && !ChartEdit.duplicated) {
    SaveUndoShared();
    // The copies lie on the first objects until the drag ends; the marks now name them.
    EraseMarks();
    DuplicateSelection();
    DoubledFlag = 1;
    DrawMarks();
    DrawObjectReport();
    ShowEditorView();
  }
}

void EditorRightMouseUp(int32_t x, int32_t y) {
  RightButtonDown = 0;
  if (EditorViewMode != 2) return;
  // A click in the frame the person dragged opens the popup on that frame, whatever is
  // selected; elsewhere the frame goes and the selection's frame is taken, if any.
  if (RubberBand) {
    NormalizeIRect(*RubberBand);
    UpdateIRectSize(*RubberBand);
    if (!(x >= RubberBand->x1 && x <= RubberBand->x2 && y >= RubberBand->y1 && y <= RubberBand->y2)) {
      DrawRubberBand();
      RubberBand.reset();
    }
  }
  if (!RubberBand) {
    if (SelectionCount() == 0) return ShowEditorView();
    UpdateSelectionFrame();
    RubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
    NormalizeIRect(*RubberBand);
    UpdateIRectSize(*RubberBand);
    DrawRubberBand();
  }
  if (RubberBand->width > 1 && RubberBand->height > 1 && EditorWindow.viewPopup)
    PopupResult = EditorWindow.viewPopup(x, y);
  if (PopupResult == 0 && RubberBand) {
    DrawRubberBand();
    RubberBand.reset();
  }
  ShowEditorView();
}

void ShowMouseFeedback(int32_t x, int32_t y, int32_t kind) {
  const auto xy = [](const char* a, const char* b, IPoint p) {
    return std::string(a) + Length(p.x) + b + Length(p.y);
  };
  switch (kind) {
    case 1:
      SetCoordLabel(kCoordLabel, xy("x:", "/ y:", ToWorld(x, y)));
      SetCoordLabel(kRCoordLabel, MapPointerReport(ToWorld(x, y)));
      break;
    case 2:
      if (!RubberBand) return;
      SetCoordLabel(kCoordLabel, xy("x0:", "/ y0:", ToWorld(RubberBand->x1, RubberBand->y1)));
      SetCoordLabel(kRCoordLabel,
                    "dx:" + std::to_string(RoundClampInt32((double(RubberBand->x2) - RubberBand->x1) / ViewZoom)) +
                        "/ dy:" +
                        std::to_string(RoundClampInt32((double(RubberBand->y2) - RubberBand->y1) / ViewZoom)));
      break;
    case 4:
      if (!RubberBand) return;
      SetCoordLabel(kCoordLabel, xy("x0:", "/ y0:", ToWorld(RubberBand->x1, RubberBand->y1)));
      SetCoordLabel(kRCoordLabel,
                    "dx:" + std::to_string(RoundClampInt32((double(RubberBand->x1) - StartCorner.x) / ViewZoom)) +
                        "/ dy:" +
                        std::to_string(RoundClampInt32((double(RubberBand->y1) - StartCorner.y) / ViewZoom)));
      break;
    case 3: {
      if (!RubberBand) return;
      if (HandleMode == 2) {
        const IRectObj& f = SelectionFrame.screenFrame;
        const double w0 = std::abs(double(f.width)), h0 = std::abs(double(f.height));
        const double w = double(RubberBand->x2) - RubberBand->x1, h = double(RubberBand->y2) - RubberBand->y1;
        const auto pc = [](double a, double b) { return b > 0 ? RealToText(RoundClampInt32(100 * a / b)) : "0"; };
        SetCoordLabel(kCoordLabel, " dx:" + pc(w, w0) + "%" + "/dy:" + pc(h, h0) + "%");
      } else if (DraggedHandle == 0) {
        SetCoordLabel(kCoordLabel, xy("cx:", "/ cy:", SelectionFrame.pivot));
      } else {
        const bool skew = DraggedHandle % 2 == 0;
        double a = 0;
        CalcDirectionAngle(x, y, skew ? SkewReference : SelectionFrame.pivotScreen, a);
        a -= StartAngle;
        if (!skew) {
          while (a < -std::numbers::pi) a += 2 * std::numbers::pi;
          while (a > std::numbers::pi) a -= 2 * std::numbers::pi;
        }
        // Hundredths of a degree written out: the real quotient would show its binary noise.
        const int32_t h = RoundClampInt32(a * 18000 / std::numbers::pi);
        const int32_t whole = std::abs(h / 100), part = std::abs(h % 100);
        std::string n = (h < 0 ? "-" : "") + std::to_string(whole);
        if (part != 0) n += (part % 10 == 0 ? "." + std::to_string(part / 10) : (part < 10 ? ".0" : ".") + std::to_string(part));
        SetCoordLabel(kCoordLabel, std::string(skew ? "Skew Angle=" : "Rotate Angle=") + n + " g");
      }
      break;
    }
    default:
      break;
  }
  if (EditorWindow.rulerCursor) EditorWindow.rulerCursor(x, y);
}

}  // namespace kv
