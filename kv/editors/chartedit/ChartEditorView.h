#pragma once
// The chart editor's view: not a kept picture but drawn again from the main set after
// every change, as XOR wireframes (view mode 1) or rendered (view mode 2), with the
// selection marks and the rubber band XOR-drawn on top, so a second identical call
// erases them. Also the view's moves: scrolling, zoom, zoom back, zoom to a frame or to
// the whole chart. Drawing goes to the plotter's canvas, which the window points at its
// off-screen image.
#include <cstdint>
#include <vector>

#include "kv/graphics/IRect.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// The one entry that draws everything again; nothing while the redraw gate is shut.
void RedrawChartEditor();
// After an edit that changed only what lies in this screen rectangle (the old and the new
// place of the edited objects): the wireframe is drawn again there alone, so an edit on
// a chart of thousands of objects stays within a frame. Other views redraw whole.
void RedrawChartEditorArea(const IRectObj& screen);
// The same for a region of the chart, wherever the view stands now.
void RedrawChartEditorWorldArea(const IRectObj& world);
void RedrawWireView();
void RenderEditorView();
void RenderEditorRegion(const IRectObj& rect);
void DrawEditorWire();
void DrawPageFrame(int32_t orientation);
// XOR: a second call erases.
void DrawRubberBand();
// The selection outlines and handles (XOR), but for the outlines of the positions flagged
// in `drawn`, which are in the view already.
void DrawEditorMarks(const std::vector<uint8_t>* drawn = nullptr);
// The view's image changed: the window shows it.
void ShowEditorView();
void ShowViewStatus();
void RepaintRulers(int32_t kind);

void SetEditorViewOrigin(IPoint p);
// Clamped to the zoom limits.
void SetEditorZoom(double z);
void EditorZoomBack(bool refresh);
void ZoomToRubberBand(bool limit);
void ZoomToWholeChart();
void ScrollViewTo(IPoint origin, int32_t rulerKind);
// A scroll bar moved to `position` (vertical: the y origin); the position it is given
// back, on a ruler tick. Codes as the framework's: 0..3 steps, 5 tracking, 8 end.
int32_t EditorScroll(bool vertical, int32_t code, int32_t position);
// The zoom image pressed at (x, y) of a w-pixel square: upper-left half in, lower-right out.
void ZoomImagePress(int32_t x, int32_t y, int32_t w);
// Origin 0, zoom 0.001, the view history emptied.
void ResetEditorView();
// A frame dragged in the locator box (its pixels): the view zooms there, at most ten
// times closer at once; a frame narrower than 2 chart units only centres the view.
void LocatorZoomTo(const IRectObj& boxFrame);

// The scope's limits, locator flag and zoom limits become the view's.
void ApplyEditorScope(const ScopeSettings& scope);
// Sets the chart view to the drawing box's rectangle (the window keeps it in ChartPaintArea).
void SetEditorViewRect();
// The view mapping by value, for the mouse tools.
IPoint ScreenToWorld(int32_t x, int32_t y);
IPoint ScreenToWorld(IPoint screen);
IPoint WorldToScreen(IPoint world);
// The current object's screen bounds, normalised; empty (x2 < x1) without one.
IRectObj CurrentObjectScreenBounds();
// Fills the whole drawing target with the chart's background colour.
void ClearEditorCanvas();

}  // namespace kv
