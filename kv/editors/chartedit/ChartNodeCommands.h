#pragma once
// The node-edit commands of the chart editor: in work mode 3 the user picks nodes of the
// current figure's contours (pairs of contour and node index, node 0 the start point) or
// of the current channel, and converts, reverses, splits, joins, deletes, inserts,
// copies and pastes them. The entries shared by figures and channels choose by the
// current object; the channel halves are in ChartChannelCommands.
#include <cstdint>
#include <memory>

namespace kv {

class TPolyObj;

// The contour copied from picked nodes; null when none.
extern std::unique_ptr<TPolyObj> NodeClipboardFigure;
// Both node clipboards, the figure's and the channel's.
void FreeNodeClipboards();

// The start and the last node of one closed contour of more than two nodes picked
// together: they stand for the one point where the contour closes.
bool IsClosingPairPicked();

// 1 straight, 2 curve, 4 smooth, 8 symmetric.
void ExecConvertNodes(uint8_t kind);
// Mode 0 reverses every contour of the selected figures, mode 1 only those of negative
// area; with one object selected the current contour is reversed.
void ExecReverseContours(int32_t mode);
void SelectAllNodes();
void SplitFigureContours();
void ExecApart();
void ExecUnsplit();
void SplitContourAtNode();
void ExecDeleteNodes();
void ExecInsertNode();
// Screen points of the drawing box.
void InsertContourNodeAt(int32_t x, int32_t y);
void InsertNodeAtPoint(int32_t x, int32_t y);
void ExecCopyNodes();
void ExecPasteNodes();

// The node-edit buttons (SBInsNode .. SBPasteNodes).
void NodeButtonClick(int32_t button);

}  // namespace kv
