#pragma once
// The chart the editor works on and its selection, as the editor's files read them.
#include <cstdint>

#include "kv/chart/view/ObjSet.h"

namespace kv {

inline ObjSetType* MainSet() { return ChartEdit.mainSet; }
inline IArrayObj* Selection() { return ChartEdit.selection.get(); }
inline int32_t SelectionCount() { return ChartEdit.selection ? ChartEdit.selection->count : 0; }

}  // namespace kv
