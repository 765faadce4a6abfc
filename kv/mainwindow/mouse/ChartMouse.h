#pragma once
// The main chart's mouse: its tool and the gesture in progress; and the parts of the
// mouse's work that need no display: the command an object runs on a click, the hover
// mark, the zoom of a click, the unit report under the mark.
#include <cstdint>
#include <string>

#include "kv/graphics/IRect.h"

namespace kv {

struct BMFast;
struct TKvObject;

struct ChartMark;

constexpr int32_t kToolSelect = 1;
constexpr int32_t kToolZoom = 2;
constexpr int32_t kDragNone = 0;
constexpr int32_t kDragZoom = 1;
constexpr int32_t kDragSelection = 2;
constexpr int32_t kDragCommand = 3;

extern int32_t MouseTool;
extern int32_t DragState;
extern uint8_t MouseHeld;
extern uint8_t MouseMoveRunning;


// The hit rectangles of the selected objects together, x2 and y2 one pixel in.
void SelectionBounds(IRectObj& rect);
// Queues the global command of a scene object (kind 2) or of the marked chart object
// (kind 1); an unknown or non-global word leaves an error pending. (x, y) is the chart
// box's corner in the window; `click` the screen point a chart object's command takes.
void RunObjectCommand(int32_t position, int32_t kind, int32_t boxLeft, int32_t boxTop, IPoint click);
// The rectangle a zoom rubber band zooms to: itself, or for a click a fifth of the view
// around it.
IRectObj ZoomTargetRect(const IRectObj& band, int32_t viewWidth, int32_t viewHeight);
// What the mouse at (x, y) marks: a scene object (kind 2) or an Active chart object
// (kind 1), with the status text; kind 0 for nothing.
void HoverMark(int32_t x, int32_t y, ChartMark& mark, std::string& caption);
// The health bar and damage of a unit of the reported team, at the report's chart point,
// into the bitmap (text only where scene fonts are installed).
void DrawUnitReport(const TKvObject& o, BMFast& target);
// The unit the first mark names when it is a scene object and a report is asked for.
const TKvObject* ReportedUnit();
// The click command of the single chart object marked, or empty.
std::string MarkedChartCommand();

}  // namespace kv
