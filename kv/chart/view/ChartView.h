#pragma once
// The chart view that the main window and the editors draw into: its set-up and
// tear-down, saving and restoring the whole view around drawing elsewhere, the hit test
// of a screen point against the objects of the main set, and the selection frame with
// its nine handles through which the selection is moved, scaled, rotated, skewed,
// duplicated and deleted.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TCanvas;
class TPolyObj;
struct KvChartObject;
struct ObjSetType;

struct ChartViewState {
  IRectObj paintArea;
  double zoom = 0;
  TRect worldView;
  IPoint origin;
  double maxZoom = 0;
  double minZoom = 0;
  TRect screenView;
  uint8_t smoothLines = 0;
  TRect limits;
  IRectObj locatorRect;
  uint8_t locatorFlagInverted = 0;
  TCanvas* canvas = nullptr;
  std::unique_ptr<BMFast> plotBitmap;  // the live one; the view keeps a copy meanwhile
  ObjSetType* objectSet = nullptr;
};

struct SelectionFrameRec {
  IRectObj screenFrame;  // widened to a least size; the handles sit on it
  IRectObj worldFrame;   // the screen frame before widening, in world units
  IRectObj worldUnion;
  IPoint pivot;
  IPoint pivotScreen;
  int32_t lastScaledHandle = 0;
};

extern SelectionFrameRec SelectionFrame;
extern IRectObj ChartPaintArea;
extern int32_t SelectionHandleColor;

void InitChartView(const IRectObj& screen, TCanvas* canvas);
void DoneChartView();
void SaveChartView(ChartViewState& state);
void RestoreChartView(ChartViewState& state);

// Probe modes: 1 on an outline, 2 at a node, 5 inside a closed contour. The current
// object is tried first; then the lowest position wins, in mode 5 the topmost.
int32_t HitTestChartObject(int32_t x, int32_t y, int32_t mode);
// The hit object when it is of `kind`, else null; the position is given in any case.
KvChartObject* HitTestChartObjectKind(int32_t x, int32_t y, int32_t mode, int32_t& position, uint32_t kind);
TPolyObj* HitTestPoly(int32_t x, int32_t y, int32_t mode, int32_t& position);

int32_t HandleTolerance();
void UpdateSelectionFrame();
void PlaceSelectionHandles();
void PlaceHandleRect(int32_t x, int32_t y, int32_t n);
void SetPivotPoint(IPoint p);
void UpdatePivotHandle();
void CentrePivot();
void DrawSelectionHandle(int32_t n);
void DrawAllSelectionHandles();
void DrawSelectionHandles();
void DrawRotateHandle(int32_t n);
void DrawPivotHandle();

// Leaves out the positions flagged in `drawn`: their marks are in the view already.
void DrawSelectionXor(const std::vector<uint8_t>* drawn = nullptr);
void DrawSelectionWire();
void MoveSelection(int32_t dx, int32_t dy);
void RotateSelection(IPoint centre, double s, double c);
void SkewSelection(IPoint point, uint8_t handle, double r1, double r2);
void ScaleSelection(const IRectObj& oldFrame, const IRectObj& newFrame, int32_t handle, bool keepCentre);
void DeleteSelectedObjects();
void DuplicateSelection();

}  // namespace kv
