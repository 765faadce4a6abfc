#pragma once
// The chart editor's commands on whole selected objects: fill and line styles, stacking
// order, groups, the object dialog, the editor's own object clipboard, finding an object
// by a part of its name, and a new empty document.
#include <cstdint>
#include <memory>
#include <string_view>

#include "kv/chart/files/ChartSearch.h"  // FindChartObjectByNamePart
#include "kv/graphics/LineFillStyle.h"

namespace kv {

struct ObjSetType;

// The gradient new fills start from.
extern GradientRec CurrentGradient;
// Null until the first copy; it outlives NEW and LOAD.
extern std::unique_ptr<ObjSetType> ObjectClipboard;

void SetEmptyFill();
void SetColorFill();
void SetLinearFill();
void SetColorLine();
void SetStyledColorLine();
void SetChanelAxeLine();
void SetEmptyLine();
void BringToFront();
void BringToBack();
void SwapPosition();
void EditSelectedObject();
void GroupObjects();
void UngroupObjects();
void CopyToClip();
void PasteFromClip();
void FindObjectByName();
void NewChartDocument(bool redraw);
// Deletes the selection after taking the undo copy.
void DeleteInEditor();
void RestoreUndoInEditor();
// Puts back what the last undo took back (one level, as undo).
void RestoreRedoInEditor();

}  // namespace kv
