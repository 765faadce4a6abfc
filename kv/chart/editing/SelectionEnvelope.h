#pragma once
// The envelope of the chart editor's selection: while it is dragged the editor shows
// copies of the selected objects bent through it; the selection changes only at the end.
#include <cstdint>
#include <memory>

namespace kv {

struct KvChartObject;
struct ObjSetType;
struct TEnvObj;

extern std::unique_ptr<TEnvObj> SelectionEnvelope;
extern std::unique_ptr<ObjSetType> EnvelopeCopies;

void BeginSelectionEnvelope();
// `dragState` 31 stretches about the reference point.
void DistortSelection(int32_t dragState);
void DistortChartObjectCopy(const KvChartObject& source, KvChartObject& copy);
void EndSelectionEnvelope();
void DrawSelectionEnvelope();

}  // namespace kv
