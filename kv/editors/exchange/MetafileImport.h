#pragma once
// Enhanced metafiles into the chart: the records are read in file order, not played.
// Polygon and polyline records become figures with the fill and line of the metafile's
// current brush and pen, kept in a small model of its object table; stretched bitmaps
// become plates named "imported". A filled polygon followed by the same outline drawn
// with a pen ends up as one figure. The metafile's logical units are taken as pixels of
// the editor view.
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/editors/exchange/ExchangeFiles.h"

namespace kv {

struct ObjSetType;
struct MetafileImportState;

// The most points read from one polygon record, and of the counts and points of a
// poly-polygon; the points past them are left out and said.
constexpr int32_t kMaxMetafilePoints = 8001;
constexpr int32_t kMaxMetafilePolygons = 4000;

struct MetafileImportReport {
  bool isMetafile = false;  // the header record and its signature were there
  SkippedRecords skipped;   // numbered by record, the header being 1; with what was left out
};

MetafileImportReport ImportMetafileBytes(std::string_view bytes, ObjSetType& set, MetafileImportState& state);
// The file into the main set; a read failure, a foreign file or skipped records are
// reported.
void ImportMetafile(std::string_view fileName);
// IMPORTEMF (the open dialog) and PASTEFROMEMFCLIP (the clipboard through the hook).
void ImportMetafileCommand(bool fromClipboard);
// The enhanced metafile on the clipboard, empty when there is none; set by the window.
extern std::string (*MetafileClipboardHook)();

}  // namespace kv
