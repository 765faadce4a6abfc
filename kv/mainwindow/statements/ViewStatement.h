#pragma once
// The program's view statement: moves and zooms the main chart's view, sets its
// background and print page, limits the zoom, marks one chart object and moves the whole
// chart. Also the marks themselves, which the main loop forgets a while after they were set.
#include <cstdint>
#include <memory>
#include <string_view>

namespace kv {

struct HardStack;
struct IRectObj;

constexpr int32_t kMarkedRectsCapacity = 16000;
constexpr int32_t kMarkKindChart = 1;
constexpr int32_t kMarkKindScene = 2;

// One entry of `MarkedRects`: the object is named by its position in its set, and is
// looked up again whenever the mark is used.
struct ChartMark {
  int32_t kind = 0;
  int32_t position = 0;
  uint8_t layer = 0;
};

extern std::unique_ptr<HardStack> MarkedRects;
// The marks-expiry pair: when the marks were set (ms of the scene clock) and how long they live.
extern double MarkClearTime;
extern int32_t MarkLifetime;

void CreateMarkedRects();
void FreeMarkedRects();
void ClearChartMarks();
// Empties the marks once their lifetime has run out; true when it did.
bool ExpireChartMarks(double nowMs);

// The colour of the chart marks: the program variable MARKCOLOR when it holds a whole
// non-negative number as text (which then stays the default), else the default.
extern int32_t DefaultMarkColor;
int32_t ChartMarkColor();
// Draws the marks of kind 1 onto the plot target: a figure as its contours, a channel as
// its outline, anything else as its screen bounds. Into a bitmap a mark whose layer equals
// the pass is left out.
void DrawChartMarks(bool intoBitmap, int32_t pass);

// A mark's rectangle in chart units; false when its position names nothing that is still
// there (objects may have gone since the mark was set).
bool MarkToRect(const ChartMark& mark, IRectObj& r);
// A short-lived star movie on every mark, when the star file is there.
constexpr const char* kMarkStarFile = "MSTAR.VPE";
void ShowMarkStars();

void ExecViewStatement(std::string_view keyword, double a2, double a3, double a4, double a5);

}  // namespace kv
