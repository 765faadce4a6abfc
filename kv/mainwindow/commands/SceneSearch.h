#pragma once
// The search of the main chart: a text looked for among the chart's objects (by name and
// in their texts) and the scene objects (by title, picture file and movie text). Finds
// become the chart's marks; the view can be moved to them, a single find gets a circle
// marker, the scene finds can become the selection, and more than one find can be listed
// in a report base.
#include <cstdint>
#include <functional>
#include <string>

#include "kv/graphics/IRect.h"

namespace kv {

struct SearchSettingsRec {
  std::string text;
  uint8_t chartObjects = 1;
  uint8_t chartTexts = 1;
  uint8_t sceneObjects = 1;
  uint8_t sceneTexts = 1;
  uint8_t thisScreenOnly = 0;
  int32_t adjust = 0;  // 0 keep, 1 centre, 2 twice the finds, 3 ten times
  uint8_t stopAtFirst = 0;
  uint8_t select = 1;
  uint8_t circleMarker = 1;
  uint8_t report = 0;
  uint8_t markAll = 1;
};
// The last confirmed choices, kept for the run.
extern SearchSettingsRec SearchSettings;
void DefaultSearchSettings();

// The search dialog on the settings; false when cancelled. Unset: the search is not
// available.
extern std::function<bool(SearchSettingsRec&)> SearchDialogHook;
// The report's form, in each language; it finds its base through the global variable.
constexpr const char* kSearchReportDialog = "SEARCH_RESULTS.DLG";
constexpr const char* kSearchReportDialogBG = "SEARCH_RESULTSBG.DLG";
constexpr const char* kSearchReportBaseFile = "KV_FOUND_OBJECTS_TMP.BSF";
constexpr const char* kSearchReportVariable = "KV_FOUND_OBJECTS";
// Where the report's base goes: the working folder, or the person's home folder when Kv
// works in its program folder, among the program's own files.
std::string SearchReportBaseName();
constexpr const char* kCircleMarkerFile = "MARKCIRCLE.VPE";

// The chart objects whose name (or, for texts, whose text) holds the text, in upper case,
// pushed as marks; how many.
int32_t SearchChartObjects(std::string_view text, bool stopAtFirst, bool names, bool texts, bool thisScreenOnly);
// Global command 22: the dialog, then the search with its settings.
void RunSearch();
// The search itself, with settings already chosen.
void SearchWithSettings(const SearchSettingsRec& s);

// The union of the marks' rectangles in chart units.
IRectObj MarkedRectsBounds();
std::string MarkKindName(int32_t kind);
std::string MarkObjectKindName(int32_t kind, int32_t kindNumber);

}  // namespace kv
