#pragma once
// Lining the selected objects up on one edge or their centres, and spreading them along
// the other axis in equal steps or with equal gaps. The dialog that asks for the three
// numbers lives in the window layer and is reached through a hook.
#include <cstdint>
#include <string_view>

namespace kv {

// Direction: 0 in a row (y aligned, spread along x), 1 in a column. Edge: 0 low side,
// 1 centre, 2 high side. Spreading: 0 none, 1..3 equal steps, 4 equal gaps.
constexpr int32_t kAlignInRow = 0;
constexpr int32_t kAlignInColumn = 1;

// Shows the align dialog with the prompt; false on Cancel.
using AlignDialogFn = bool (*)(std::string_view prompt, int32_t& direction, int32_t& edge, int32_t& spreading);
extern AlignDialogFn RunAlignDialogHook;

// With more than one object selected: asks, takes the undo copy and aligns.
void ExecAlignObjects();
void AlignSelection(int32_t direction, int32_t edge, int32_t spreading);
int32_t GetAlignReference(int32_t direction, int32_t edge);
void CalcDistributeGaps(double& gapX, double& gapY);

}  // namespace kv
