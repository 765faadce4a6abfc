#pragma once
// The chart editor's operations on whole selected objects beside the object commands:
// joining figures into one, turning vector texts and channels into figures, taking a
// channel's axes out as figures, and placing an item of a chart collection.
#include <cstdint>

namespace kv {

// Every contour of the other selected figures moves into the first one.
void JoinSelectedFigures();
// Vector texts and channels of the selection become figures in their places; `mode` is
// the channel outline's (0 the whole outline).
void ConvertSelectionToFigures(int32_t mode);
// The object at `index` when it is a vector text: a figure of its outline with the same
// attributes and name. No drawing: programs use it too.
void ConvertRunTextToPoly(int32_t index);
// Index 0: the first selected object; with mode above 0 and nothing selected, the last
// object. Modes 0 whole outline, 1 and 2 the banks, 3 the axis path.
void ConvertChanelToPoly(int32_t index, int32_t mode);
// The editor's command words of the channel outlines and axes.
void ChanelOutlineCommand(int32_t mode);
void ExportSelectedChanelAxes();
void PickFromChartCollection();

bool IsMultiFigureSelection();
bool SelectionHasTextOrChanel();

}  // namespace kv
