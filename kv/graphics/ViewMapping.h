#pragma once
// The shared view transform of every chart-like window: world units (micrometres or
// millimetres) to screen pixels by a zoom and the world point at the view's centre, and
// what follows from it: the visible world rectangle, the clip rectangle, ruler and scroll
// steps, length and area texts, view histories, the chart's "SCOPE:" line and the header
// of chart-type files.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/IRect.h"

namespace kv {

struct HardStack;
struct TKvStream;

extern double ViewZoom;  // screen pixels per world unit
extern IPoint ViewOrigin;
extern IPoint ScreenCentre;
extern TRect ScreenViewRect;
extern TRect WorldViewRect;
extern IRectObj ScreenClipRect;
extern IRectObj WorldViewIRect;
extern int32_t ViewHalfWidth;
extern int32_t RulerStep;
constexpr int32_t RulerMinSpacing = 5;
extern int32_t ScrollUnit;
extern int32_t SmallScrollStep;
extern int32_t LargeScrollStep;
extern int32_t WorldHalfExtent;
extern TRect WorldLimits;
extern double MaxZoomDivisor;  // settings: MaxZoom = 1 / divisor
extern double MinZoomDivisor;
extern double MaxZoom;
extern double MinZoom;
extern int32_t UnitBase;  // 1000: micrometres; anything else: millimetres
extern TRect ScopeRect;
extern uint8_t ScopeLocatorFlag;
extern std::string LengthLabels[4];
extern std::string AreaLabels[2];
extern int32_t RulerBackColor;
extern int32_t RulerPenColor;
extern int32_t RulerFontSize;
extern int32_t RulerThickness;

struct ScopeSettings {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint8_t locatorFlag = 0;
  double minZoom = 0;
  double maxZoom = 0;
};

#pragma pack(push, 1)
struct ViewHistoryEntry {
  double zoom = 0;
  int32_t originX = 0;
  int32_t originY = 0;
};
#pragma pack(pop)

// The histories of the main window and the chart editor, created by their windows.
extern std::unique_ptr<HardStack> MainViewHistory;
extern std::unique_ptr<HardStack> EditorViewHistory;

void SetLengthUnitLabels();
void SplitLengthParts(int32_t v, int32_t& units, int32_t& thousands, int32_t& millions);
void JoinLengthParts(int32_t units, int32_t thousands, int32_t millions, int32_t& v);
void FormatChartLength(int32_t v, std::string& text);
void FormatChartArea(std::string& text, double a);

void InitChartScope();
void SetWorldLimits(TRect& limits, int32_t& half, double factor);
void GetViewCentre(const TRect& r, IPoint& p);
void MapWorldXToScreen(int32_t x, int32_t& sx);
void MapWorldYToScreen(int32_t y, int32_t& sy);
void MapWorldToScreenXY(int32_t x, int32_t y, int32_t& sx, int32_t& sy);
void MapWorldToScreen(IPoint p, IPoint& q);
void MapScreenToWorldXY(int32_t sx, int32_t sy, int32_t& x, int32_t& y);
void MapScreenToWorld(IPoint q, IPoint& p);
void MapIRectToScreen(const IRectObj& world, IRectObj& screen);
void MapIRectToWorld(const IRectObj& screen, IRectObj& world);
void MapIRectToScreenSorted(const IRectObj& world, IRectObj& screen);
void MapIRectToWorldSorted(const IRectObj& screen, IRectObj& world);
void MapIRectToScreenMin(const IRectObj& world, IRectObj& screen, bool& small);
void ClampScaleToWorld(double& z);
void ClampViewScale(double& z);
// A zoom at which half the view would pass the 32-bit world range is raised to the
// least zoom that fits, and the change is posted on the error stack.
void ComputeChartViewArea(const TRect& screen, TRect& world);
void SetChartViewRect(const TRect& screen);
int32_t UpdateRulerStep();
void UpdateScrollSteps();
int32_t FindRoundValueNear(int32_t a, int32_t b, int32_t fallback);

// One ruler tick: where it stands in world units, its length in pixels (3, 5 or 6 on
// the horizontal ruler) and, on the long ticks, the label.
struct RulerTick {
  int32_t position = 0;
  int32_t length = 0;
  std::string label;
  bool operator==(const RulerTick&) const = default;
};
// The ticks of the horizontal (or vertical) ruler for the current view, forward run
// first, then backward; the ui draws them.
std::vector<RulerTick> CollectRulerTicks(bool vertical);

// Scroll-bar values of one bar (vertical: origin y, top and bottom).
struct ScrollBarValues {
  int32_t position = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t largeChange = 0;
  int32_t smallChange = 0;
};
// Steps outside 1..32767 throw RangeError.
ScrollBarValues ViewScrollBarValues(bool vertical);
// The world coordinate a scroll-bar position stands for, on the ruler's step.
int32_t ScrollPositionToWorld(int32_t position);

void GetScopeSettings(ScopeSettings& s);
bool ParseScopeLine(std::string_view line, ScopeSettings& s);
void BuildScopeLine(std::string& line);
// A full history gives up its oldest entry.
void PushViewHistory(HardStack& history);
void PushMainViewHistory();
void PushEditorViewHistory();
// The zoom read with the view is limited to MinZoom..1; a zoom that is not a positive
// number is taken as MinZoom and reported on the error stack.
bool ReadChartFileHeader(TKvStream& stream, std::string& scopeLine, std::string_view magic, bool takeView);
void WriteChartFileHeader(TKvStream& stream, std::string_view magic);
void WriteChartFileHeaderNoView(TKvStream& stream, std::string_view magic);

}  // namespace kv
