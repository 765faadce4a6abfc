#pragma once
// The contour commands of node editing: move the picked nodes, set the start node,
// reverse, smooth, fit one curve, round by averaging, drop collinear nodes and flatten.
// Each erases the marks, changes the current contour and draws them again; all but
// setting the start node and moving nodes take the undo copy first.
#include <cstdint>
#include <string_view>

namespace kv {

struct TContObj;

// Asks for an integer within [minimum, maximum] starting at `value`; false on cancel.
// Installed by the window layer; unset, every question counts as cancelled.
using AskChartIntegerFn = bool (*)(std::string_view caption, std::string_view prompt, int32_t& value,
                                   int32_t maximum, int32_t minimum);
extern AskChartIntegerFn AskChartInteger;

void MovePickedNodes(int32_t dx, int32_t dy);
void SetContourStartAtNode();
void ReverseCurrentContour();
// `range`: only between the first and the last picked node.
void SmoothCurrentContour(bool bestStart, bool range);
void FitCurveToPickedNodes();
void RoundCurrentContour();
void SmoothContourByAveraging(TContObj& contour);
void DropCurrentCollinearNodes();
// The segments per curve, 20..100; 0 on cancel.
int32_t AskFlattenSegments();
void FlattenCurrentContour();

}  // namespace kv
