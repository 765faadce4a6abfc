/*
 * Each find is pushed as a mark (kind and 1-based position) onto the shared MarkedRects stack, and
 * the later steps read the finds back from there instead of passing a result list around.
 * SearchWithSettings fixes the order: clear the stack, search chart objects, then scene objects,
 * move the view, drop the circle, draw the stars, set the selection, write the report. The stack
 * may be emptied only after the report is written, because the bounds, the selection and the
 * report rows come from it. RunSearch merely puts the dialog in front of that sequence.
 */
#include "kv/mainwindow/commands/SceneSearch.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "platform/Paths.h"
#include "platform/TableFiles.h"

namespace kv {

SearchSettingsRec SearchSettings;
std::function<bool(SearchSettingsRec&)> SearchDialogHook;

namespace {

constexpr double kCircleRate = 25;
constexpr int32_t kCircleColour = 0x7A7A7A;

// Copies the marks out, so a caller loops over a snapshot that does not change if the stack is
// cleared or grows meanwhile. The stack counts from 0, while the positions inside the marks count
// from 1. Without a stack the list is empty.
std::vector<ChartMark> Marks() {
  std::vector<ChartMark> out;
  if (!MarkedRects) return out;
  for (int32_t i = 0; i < MarkedRects->count; ++i) {
    ChartMark m;
    GetHardStackItem(*MarkedRects, i, &m);
    out.push_back(m);
  }
  return out;
}

// Gives null for a scene mark, a missing set or a position outside 1..count. WriteReport relies on
// the null to tell scene finds from chart finds.
const KvChartObject* ChartFind(const ChartMark& m) {
  const ObjSetType* set = ChartEdit.mainSet;
  return m.kind == kMarkKindChart && set && m.position >= 1 && m.position <= set->count ? &set->at(m.position)
                                                                                        : nullptr;
}

const TKvObject* SceneFind(const ChartMark& m) {
  return m.kind == kMarkKindScene && ObjectSet ? ObjectSet->At(m.position) : nullptr;
}

// False means the mark has no usable rectangle; the bounds and the report then pass over that
// mark.
bool MarkRect(const ChartMark& m, IRectObj& r) {
  return m.position >= 1 && m.position <= kMarkedRectsCapacity && MarkToRect(m, r);
}

// When the stack is full the mark is dropped without an error. The callers count finds by
// themselves, so their number may be larger than the number of marks.
void PushMark(int32_t kind, int32_t position) {
  if (!MarkedRects || MarkedRects->count >= MarkedRects->capacity) return;
  const ChartMark m{kind, position, 0};
  PushHardStack(*MarkedRects, &m);
}

// Puts a temporary scene object in the middle of the marks' bounds. If the file is missing or the
// picture cannot be set, the function returns before the insertion and the unique_ptr frees the
// unfinished object.
void DropCircleMarker() {
  const std::string file = MakeWorkDirRelative(MakeProgramDirPath(kCircleMarkerFile));
  if (!platform::FileExists(file)) return;
  const IRectObj r = MarkedRectsBounds();
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  // The centre of the finds: x1 = 100 with width 50 gives X = 125.
  o->X = r.x1 + r.width / 2;
  o->Y = r.y1 + r.height / 2;
  if (!SetObjectPicture(*o, kPictureMovie, file, kCircleColour, 0)) return;
  if (o->Picture->Movie) o->Picture->Movie->Rate = kCircleRate;
  SetObjectSKind(*o, 2);
  o->Temp = 1;
  if (!ObjectSet) CreateObjectSet();
  // Inserted after the last object, so the positions already stored in scene marks still name the
  // same objects. The set takes over the ownership.
  InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
}

// Without a zoom hook nothing happens, and no view is added to the history either.
void AdjustView(int32_t adjust) {
  if (!WindowActions.zoomToChartRect) return;
  // The history is pushed before the zoom, while the view to come back to is still the current
  // one.
  PushMainViewHistory();
  IRectObj r = MarkedRectsBounds();
  if (adjust == 1) {
    // Only the centre moves: the visible area, shifted.
    IRectObj visible;
    InitIRect(visible, WorldViewRect.Left, WorldViewRect.Top, WorldViewRect.Right, WorldViewRect.Bottom);
    NormalizeIRect(visible);
    // The shift is the distance from the view's origin to the centre of the finds. With the origin
    // at 200, a visible range of 100..300 and finds centred at 300, the range becomes 200..400:
    // same size, new centre.
    ShiftIRect(visible, r.x1 + r.width / 2 - ViewOrigin.x, r.y1 + r.height / 2 - ViewOrigin.y);
    r = visible;
  } else {
    // Any value other than 1 and 2 takes the tenfold area.
    ScaleIRect(r, adjust == 2 ? 2 : 10);
  }
  WindowActions.zoomToChartRect(r);
}

// The report's form reads the base's name from a global variable, whatever the folder's name holds.
void NameReportForItsForm(const std::string& base) {
  TypedValue v;
  SetValueText(v, base);
  // An index above 0 means an earlier search has already made the variable; its value is then
  // replaced in place instead of adding a second variable of the same name.
  const int32_t n = FindVarIndex(Globals, kSearchReportVariable);
  if (n > 0) CopyValue(v, GetVarTableItem(Globals, n)->value);
  else AddVariable(Globals, kSearchReportVariable, v);
}

// The order must match the cells 0..7 that WriteReport fills, since both the column widths and the
// format file are built from this list by index.
std::array<std::string, 8> ReportTitles() {
  return {TrimText(GetSystemMessage(313)), TrimText(GetSystemMessage(314)), TrimText(GetSystemMessage(315)),
          TrimText(GetSystemMessage(316)), "x0", "y0", "dx", "dy"};
}

// The report's columns by name, in its format file.
void WriteReportTitles(const std::string& reportBase, const int32_t (&widths)[8]) {
  const std::array<std::string, 8> titles = ReportTitles();
  std::string text;
  for (int32_t c = 0; c < 8; ++c) text += platform::WidthLineText(widths[c], TrimText(titles[c]), 4);
  BaseFormatObj format;
  ParseBaseFormatText(format, text, reportBase);
  if (!CurrentError.flag) WriteBaseFormat(format, reportBase);
}

// One record per find, sorted by name; the base is written beside its old self.
void WriteReport(const std::string& reportBase) {
  struct Row {
    std::string cells[8];
  };
  std::vector<Row> rows;
  for (const ChartMark& m : Marks()) {
    Row row;
    IRectObj r;
    // A mark without a rectangle gets no record, so the report can hold fewer rows than there are
    // marks.
    if (!MarkRect(m, r)) continue;
    if (const KvChartObject* c = ChartFind(m)) {
      row.cells[0] = GetObjAttrName(c->attr);
      row.cells[3] = MarkObjectKindName(m.kind, int32_t(c->attr.kind));
    } else {
      const TKvObject* o = SceneFind(m);
      row.cells[0] = o->Picture->Title.Text;
      row.cells[3] = MarkObjectKindName(m.kind, o->Picture->Kind);
    }
    row.cells[1] = MarkKindName(m.kind);
    row.cells[2] = std::to_string(m.position);
    row.cells[4] = std::to_string(r.x1);
    row.cells[5] = std::to_string(r.y1);
    row.cells[6] = std::to_string(r.width);
    row.cells[7] = std::to_string(r.height);
    rows.push_back(row);
  }
  // Names are compared byte by byte, so capital Latin letters come before small ones. The stable
  // sort leaves equal names in the order of the marks, chart finds before scene finds.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.cells[0] < b.cells[0]; });
  // The report is written anew over its old self, never over a table in use.
  if (RefuseOpenBaseFile(reportBase) || RefuseHeldElsewhere(platform::ResolvePath(reportBase))) return;
  if (platform::FileExists(reportBase)) {
    // With an error code the removal does not throw; a file that could not be deleted is left for
    // CreateBase to deal with.
    std::error_code gone;
    std::filesystem::remove(platform::ResolvePath(reportBase), gone);
  }
  // The columns are as wide as the longest text they hold ("Scene object" is no 7 wide),
  // and their titles.
  int32_t columnWidths[8] = {50, 7, 7, 7, 12, 12, 12, 12};
  const std::array<std::string, 8> titles = ReportTitles();
  for (int32_t c = 0; c < 8; ++c) {
    // Widths are counted in bytes and start from the minimum above. A name of 62 bytes widens the
    // first column from 50 to 62, while "1250" leaves its column at 12.
    columnWidths[c] = std::max(columnWidths[c], static_cast<int32_t>(titles[c].size()));
    for (const Row& row : rows) columnWidths[c] = std::max(columnWidths[c], static_cast<int32_t>(row.cells[c].size()));
  }
  IArrayObj widths;
  InitIArray(widths, 8);
  for (int32_t w : columnWidths) PushIArray(widths, w);
  BaseFileObj base;
  CreateBase(base, reportBase, "", widths);
  // Released before the error check, so the array is freed on the failing path too.
  DoneIArray(widths);
  if (CurrentError.flag) return;
  OpenBase(base, reportBase);
  if (CurrentError.flag) return;
  std::vector<char> record(static_cast<size_t>(kBaseRecordBufferSize), ' ');
  // Rows count from 0, but records and columns from 1, hence the + 1. The first error ends the
  // loop, and the base is still closed after it.
  for (size_t i = 0; i < rows.size() && !CurrentError.flag && !HasPendingError(); ++i) {
    // One buffer serves all records; without the blanks, the end of a longer previous cell could
    // stay behind a shorter one.
    std::fill(record.begin(), record.end(), ' ');
    for (int32_t c = 0; c < 8; ++c) SetRecordCell(base, record.data(), c + 1, rows[i].cells[c], int32_t(i + 1));
    WriteBaseRecord(base, int32_t(i + 1), record.data());
  }
  CloseBase(base);
  SayMarkedNumbers();
  if (!CurrentError.flag) WriteReportTitles(reportBase, columnWidths);
}

}  // namespace

// A fresh record brings back the defaults written beside the fields.
void DefaultSearchSettings() { SearchSettings = SearchSettingsRec{}; }

std::string SearchReportBaseName() {
  std::string folder = WorkDir;
  const std::string home = platform::HomeFolder();
  std::error_code e;
  // Compares the folders themselves and not their spelling, so two different paths to one folder
  // still match. An empty name stands for the current folder. If the comparison fails, the result
  // is false and the working folder is kept.
  if (!home.empty() && std::filesystem::equivalent(platform::ResolvePath(WorkDir.empty() ? "." : WorkDir),
                                                   platform::ResolvePath(ProgramDir.empty() ? "." : ProgramDir), e))
    folder = platform::NativeToSuiteName(home);
  // An empty folder gives the bare file name; otherwise "data" gives
  // "data/KV_FOUND_OBJECTS_TMP.BSF".
  return folder.empty() ? std::string(kSearchReportBaseFile) : folder + "/" + kSearchReportBaseFile;
}

// Both sides are put in upper case and compared as substrings: "pump" finds "Main Pump 2". An
// empty text would match every name, so SearchWithSettings turns blank texts away beforehand.
int32_t SearchChartObjects(std::string_view text, bool stopAtFirst, bool names, bool texts, bool thisScreenOnly) {
  const ObjSetType* set = ChartEdit.mainSet;
  if (!set) return 0;
  const std::string key = TextToUpper(text);
  int32_t found = 0;
  for (int32_t i = 1; i <= set->count; ++i) {
    const KvChartObject& o = set->at(i);
    if (thisScreenOnly) {
      IRectObj r;
      ChartObjectScreenBounds(o, r);
      // An object partly on the screen still counts; one wholly outside is skipped before its
      // texts are compared.
      if (!IsIRectOverlapping(r, ScreenClipRect)) continue;
    }
    bool match = names && TextToUpper(GetObjAttrName(o.attr)).find(key) != std::string::npos;
    // The text is looked at only when the name did not match, so an object is marked and counted
    // once even if both hold the key.
    if (!match && texts && o.attr.kind == kKindRunText && o.runText)
      match = TextToUpper(o.runText->text).find(key) != std::string::npos;
    if (!match) continue;
    PushMark(kMarkKindChart, i);
    ++found;
    if (stopAtFirst) break;
  }
  return found;
}

IRectObj MarkedRectsBounds() {
  IRectObj u;
  // The first rectangle is taken whole. Starting from an empty one at 0,0 would stretch the union
  // to the chart's origin. Without marks the default rectangle is returned.
  bool first = true;
  for (const ChartMark& m : Marks()) {
    IRectObj r;
    if (!MarkRect(m, r)) continue;
    if (first) {
      u = r;
      first = false;
    } else {
      ExtendIRectToPoint(u, {r.x1, r.y1});
      ExtendIRectToPoint(u, {r.x2, r.y2});
      // The corners have moved, so width and height are worked out again; the callers use them for
      // the centre. Spans 10..20 and 40..50 give 10..50, width 40.
      UpdateIRectSize(u);
    }
  }
  return u;
}

std::string MarkKindName(int32_t kind) {
  if (kind == kMarkKindChart) return TrimText(GetSystemMessage(317));
  if (kind == kMarkKindScene) return TrimText(GetSystemMessage(318));
  return ConfigurationSays("? unknown obj type", "? непознат вид обект");
}

// The same number means different things for the two mark kinds: a chart object kind in one, a
// picture kind in the other.
std::string MarkObjectKindName(int32_t kind, int32_t kindNumber) {
  if (kind == kMarkKindChart) return GetChartObjectKindLabel(uint32_t(kindNumber));
  if (kind == kMarkKindScene) return PictureKindName(kindNumber);
  return ConfigurationSays("? unknown obj type", "? непознат вид обект");
}

void RunSearch() {
  if (!SearchDialogHook) return PushErrorText(ConfigurationSays("the search is not available in this program",
                                                                    "търсенето не е налично в тази програма"));
  // The dialog edits a copy, so cancelling leaves the last confirmed settings as they were.
  SearchSettingsRec s = SearchSettings;
  if (!SearchDialogHook(s)) return;
  SearchSettings = s;
  SearchWithSettings(s);
}

void SearchWithSettings(const SearchSettingsRec& s) {
  if (TrimText(s.text).empty() || !MarkedRects) return;
  // Earlier marks go even when the new search finds nothing.
  ClearHardStack(*MarkedRects);
  int32_t a = 0, b = 0;
  if (s.chartObjects || s.chartTexts)
    a = SearchChartObjects(s.text, s.stopAtFirst, s.chartObjects, s.chartTexts, s.thisScreenOnly);
  // With stopAtFirst a chart find ends the search, and the scene objects are not looked at.
  if (s.sceneObjects && (a == 0 || !s.stopAtFirst)) {
    for (int32_t n : SearchObjects(s.text, s.stopAtFirst, s.sceneTexts, s.thisScreenOnly)) {
      PushMark(kMarkKindScene, n);
      ++b;
    }
  }
  const int32_t c = a + b;
  if (c == 0)
    return ShowMessageWindow(ConfigurationSays("Search results", "Резултати от търсенето"),
                             ConfigurationSays("Search word \"", "Думата \"") + s.text +
                                 ConfigurationSays("\" not found", "\" не е намерена"));
  if (s.adjust > 0) AdjustView(s.adjust);
  if (s.circleMarker && c == 1) DropCircleMarker();
  if (s.markAll) ShowMarkStars();
  if (s.select) {
    // The selection is replaced, not extended; when only chart objects were found it ends up
    // empty.
    SelectedObjects.clear();
    for (const ChartMark& m : Marks()) {
      if (m.kind == kMarkKindScene) SelectedObjects.push_back(m.position);
      if (StatusPanelHook) StatusPanelHook();
    }
  }
  const std::string reportBase = SearchReportBaseName();
  if (s.report && c > 1) WriteReport(reportBase);
  // Without markAll the marks only carried the finds between the steps. They are cleared here,
  // after the report has read them and before its form opens.
  if (!s.markAll) ClearHardStack(*MarkedRects);
  if (s.report && c > 1) {
    // A base that could not be written is said; its form would only say it again.
    if (!CurrentError.flag && LineExecutorHook) {
      NameReportForItsForm(reportBase);
      bool ok = false;
      std::string result;
      LineExecutorHook(ConfigurationSays(kSearchReportDialog, kSearchReportDialogBG), ok, result);
    }
    if (CurrentError.flag) {
      FlushCurrentError();
      ShowCollectedErrors();
    }
  }
  if (WindowActions.fullRedraw) WindowActions.fullRedraw();
}

}  // namespace kv
