#pragma once
// Finding chart objects of the main set by name (and texts by what they say), and the
// HTML image map that turns the chart's hyperlink objects ("URL" click commands) inside
// the first selected object into clickable areas of a picture of that region.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct HardStack;
struct KvChartObject;

// One search result: kind 1 is a chart object at its position in the main set.
struct SearchResultRecord {
  int32_t kind = 0;
  int32_t position = 0;
  KvChartObject* object = nullptr;
};
static_assert(sizeof(SearchResultRecord) == 16);

constexpr int32_t kSearchResultCapacity = 16000;
// Made by the main window when it starts and freed when it closes; the search pushes
// into it, the chart query and the search dialog pop from it.
extern std::unique_ptr<HardStack> SearchResultStack;
void CreateSearchResultStack();
void FreeSearchResultStack();

// The highest position whose name equals the text / contains it, both upper-cased; 0
// when none.
int32_t FindChartObjectByName(std::string_view text);
int32_t FindChartObjectByNamePart(std::string_view text);
// `upperText` is already upper-cased. Returns the number of matches (members of a group
// count each).
int32_t MatchChartObject(KvChartObject& object, std::string_view upperText, bool stopAtFirst, bool searchNames,
                         bool searchContents, bool inView, bool exact);
// Pushes a record per matching object; returns how many matched.
int32_t FindChartObjects(std::string_view text, bool stopAtFirst, bool searchNames, bool searchContents, bool inView,
                         bool exact);

// Writes the map of the areas inside the first selected object, coordinates in pixels
// of the current view times `scale`. Nothing selected or no area: no file and false; a
// failed write is reported with the file name, the old file stays, and false.
bool ExportImageMap(std::string_view fileName, double scale);
// What ExportImageMap writes, or empty when no object qualifies.
std::string BuildImageMap(double scale);

}  // namespace kv
