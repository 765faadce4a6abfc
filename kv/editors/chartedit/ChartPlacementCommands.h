#pragma once
// Typed placement in the chart editor: instead of dragging, the user types the position
// of a node, an offset of the picked nodes by distance and angle, the place and size of
// the selection, a rotation or skew angle, or the editor's user offset. Each asks one
// line: numbers separated by "/" (or ","), options after a blank.
#include <cstdint>

namespace kv {

// Added to every traced silhouette; kept while the program runs, never stored.
struct UserOffsetRec {
  int32_t dx = 0;
  int32_t dy = 0;
  bool copy = false;
};
extern UserOffsetRec UserOffset;

void ExecSetNodeXY(bool relative);
void ExecSetNodeOffset();

enum class PlaceKind : int32_t { Corner, Offset, Centre, Size, SizeFactors };
void ExecPlaceSelection(PlaceKind kind);
void ExecTurnSelection(bool skew);
void ExecSetUserOffset();

}  // namespace kv
