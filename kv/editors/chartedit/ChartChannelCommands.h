#pragma once
// The node-edit commands on the current channel's tree: picks are (1, k) for the node
// named "N<k>" and (1, -1) for the root point. Insert, delete, cut out a branch, copy and
// paste branches, set widths, renew the names, and the noise and smoothing that give
// drawn rivers and roads a natural look.
#include <cstdint>
#include <memory>

namespace kv {

class TChanel;

// The copied branch as a channel rooted at its parent's point; null when none.
extern std::unique_ptr<TChanel> NodeClipboardChanel;

// The noise commands seed their own generator from this at every use; it reads the
// clock unless a test sets it.
extern uint32_t (*ChanelNoiseSeed)();

void SelectAllChanNodes();
void ExecInsertChanNode();
void InsertChanNodeAt(int32_t x, int32_t y);
// Mode 0 deletes the picked nodes, mode 1 cuts the branch out (kept for the split).
void DeletePickedChanNodes(int32_t mode);
void SplitChanelBranch();
void CopyChanBranch();
void PasteChanBranch();
void ExecEditChanNode();
void ExecClearChanNames();
void ExecNoiseChanNode();
void ExecNoiseChanel();
void ExecSmoothChanNode();

}  // namespace kv
