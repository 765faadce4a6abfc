#pragma once
// Chart documents of the editor: loading a chart file in place of the document, merging
// one into it, saving the whole document, the selection or the private region of an
// object, the open and save dialogs of the file commands, the question before unsaved
// changes are dropped, and linked charts (placeholder objects whose click command "#NAME"
// stands for another chart file) expanded in place.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/chart/files/ChartFile.h"
#include "kv/graphics/IRect.h"

namespace kv {

struct KvChartObject;
struct ObjSetType;

constexpr int32_t kEditorStreamCapacity = kChartFileCapacity;
constexpr int32_t kLinkedChartCapacity = 15000000;
// Charts that place each other stop at this many nested expansions.
constexpr int32_t kMaxLinkedChartDepth = 16;

// The chart file name of a typed name: trimmed, upper-cased, ".KVC" when it has none.
std::string ChartFileNameOf(std::string_view name);

// Reads a whole chart file into `set`; the view is taken over only from a good file. A
// failure is reported and the view is given back.
bool ReadWholeChart(ObjSetType& set, const std::string& file, int32_t capacity, std::string& scope, bool takeView);
// Replaces the document by the file. A missing, unreadable, foreign or damaged file is
// reported and leaves the document, its view and its modified flag as they were.
bool LoadChartIntoEditor(std::string_view name);
// Adds the file's objects, moved by (dx, dy), as the new selection, in place of the
// selected objects; the file is read and checked before anything changes. A range or
// overflow error on what was read puts the document back and names the file, as it does
// for a load and an expansion of linked charts.
bool MergeChartFile(std::string_view name, int32_t dx = 0, int32_t dy = 0);
// Mode 1 the whole document, 2 the selection, 3 the private region of the first
// selected object. Replaces the file whole; a failure is reported and keeps the flag.
bool SaveEditorChart(std::string_view name, int32_t mode);

// The dialog roads of the file commands.
void OpenChartDialog(int32_t fileType, bool load, bool fromClipboard);
bool SaveChartAs(int32_t mode);
bool SaveChart();
// Before unsaved changes would be dropped: true when the caller may go on (they were
// saved, or the user let them go); false when the user kept them.
bool AskSaveChanges(bool* declined = nullptr);
// Document commands of the file buttons: 1 open, 2 save, 8 print.
void FileButtonCommand(int32_t command);
void PrintChartCommand();

// Linked charts.
void ResolveLinkedChartPath(std::string& name);
bool IsLinkedChartPlaceholder(const KvChartObject& object, const IRectObj& region, int32_t mode);
void ExpandLinkedCharts(int32_t mode, int32_t firstIndex);
void ImportLinkedRegion(int32_t mode);
void DeleteObjectsInRegion(int32_t n, bool deleteItself);

}  // namespace kv
