#include "kv/foundation/KeptChanges.h"
#include "kv/editors/chartedit/ChartDocument.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/Locator.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/exchange/MetafileImport.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/foundation/CheckedCommand.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

namespace {

constexpr int32_t kErrChartUnreadable = 34;
constexpr int32_t kErrChartFormat = 43;


std::string Quoted(std::string_view name) { return QuotedFileName(name); }

struct SavedView {
  double zoom = ViewZoom;
  IPoint origin = ViewOrigin;
  void Restore() const {
    ViewZoom = zoom;
    ViewOrigin = origin;
  }
};

std::string FolderOf(std::string_view name) {
  if (name.find_first_of("\\/") == std::string_view::npos) return WorkDir;
  return SplitFileName(name).dir;
}

// The document as a command found it, its objects shared with it: a command that meets a
// range or overflow error on what it read puts it back, view, names and scope included.
class DocumentBefore {
 public:
  explicit DocumentBefore(const ObjSetType& set)
      : capacity_(set.capacity), count_(set.count), modified_(set.modified), current_(ChartEdit.currentObject),
        file_(CurrentEditorFile), folder_(EditorChartFolder), scopeLine_(SharedScopeLine), scope_(EditorScope),
        home_(HomeView) {
    for (const ObjRef& o : set.items) items_.push_back(o.Share());
    if (const IArrayObj* sel = Selection())
      for (int32_t i = 1; i <= sel->count; ++i) selection_.push_back(sel->values[size_t(i)]);
  }
  void Restore(ObjSetType& set) {
    ClearAllPicks();
    set.items = std::move(items_);
    set.capacity = capacity_;
    set.count = count_;
    set.modified = modified_;
    if (IArrayObj* sel = Selection()) {
      ClearIArray(*sel);
      for (int32_t p : selection_) PushIArray(*sel, p);
    }
    ChartEdit.currentObject = current_;
    CurrentEditorFile = file_;
    EditorChartFolder = folder_;
    SharedScopeLine = scopeLine_;
    HomeView = home_;
    view_.Restore();
    const ScopeSettings& now = EditorScope;
    const bool sameScope = now.left == scope_.left && now.top == scope_.top && now.right == scope_.right &&
                           now.bottom == scope_.bottom && now.locatorFlag == scope_.locatorFlag &&
                           now.minZoom == scope_.minZoom && now.maxZoom == scope_.maxZoom;
    if (!sameScope) {
      EditorScope = scope_;
      if (EditorOpen) ApplyEditorScope(EditorScope);
    }
    if (EditorOpen) SetEditorViewRect();
  }

 private:
  std::vector<ObjRef> items_;
  int32_t capacity_, count_;
  uint8_t modified_;
  int32_t current_;
  std::vector<int32_t> selection_;
  std::string file_, folder_, scopeLine_;
  ScopeSettings scope_;
  ViewHistoryEntry home_;
  SavedView view_;
};

// Runs the part of a document command that works on what it read; on a range or overflow
// error the document is put back as `before` holds it and the error names the file.
template <class F>
bool ChangeDocument(DocumentBefore& before, ObjSetType& main, const std::string& file, F&& work) {
  std::string why;
  if (RunChecked(std::forward<F>(work), why)) return true;
  before.Restore(main);
  PushErrorNumberText(kErrChartFormat, Quoted(file) + ": " + why);
  return false;
}

}  // namespace

bool ReadWholeChart(ObjSetType& set, const std::string& file, int32_t capacity, std::string& scope, bool takeView) {
  TKvStream s;
  InitKvStream(s, capacity);
  LoadKvStreamFile(s, file);
  if (s.flag) {
    PushErrorNumberText(kErrChartUnreadable, Quoted(file));
    return false;
  }
  const SavedView view;
  if (!ReadChartStream(set, s, scope, takeView)) {
    view.Restore();
    PushErrorNumberText(kErrChartFormat, Quoted(file));
    return false;
  }
  // A damaged object part would load as a chart that lost its later objects; saved
  // over the file, it would lose them for good.
  if (s.flag) {
    view.Restore();
    ObjSetFree(set);
    PushErrorNumberText(kErrChartFormat, Quoted(file));
    return false;
  }
  return true;
}

// The name keeps the case it was given in: the editor shows it as the user gave it.
std::string ChartFileNameOf(std::string_view name) {
  const std::string t = TrimText(name);
  for (size_t i = t.size(); i > 0 && t[i - 1] != '\\' && t[i - 1] != '/'; --i)
    if (t[i - 1] == '.') return t;
  return t + ".KVC";
}

bool LoadChartIntoEditor(std::string_view name) {
  ObjSetType* main = MainSet();
  if (!main) return false;
  const std::string file = ChartFileNameOf(name);
  DocumentBefore before(*main);
  ObjSetType loaded;
  std::string scope;
  if (!ReadWholeChart(loaded, file, kEditorStreamCapacity, scope, true)) return false;
  // Another document: an undo would bring the old one's objects into it.
  FreeUndo();
  return ChangeDocument(before, *main, file, [&] {
    ClearAllPicks();
    ObjSetTake(*main, loaded);
    CurrentEditorFile = file;
    EditorChartFolder = FolderOf(file);
    SharedScopeLine = scope;
    if (EditorOpen) {
      ClampScaleToWorld(ViewZoom);
      SetEditorViewRect();
      if (EditorViewHistory) ClearHardStack(*EditorViewHistory);
      SetWorkMode(kModeGlobal);
      SetEditorCaption(ShownRelativeName(CurrentEditorFile));
      ScopeSettings parsed;
      if (ParseScopeLine(SharedScopeLine, parsed)) {
        EditorScope = parsed;
        ApplyEditorScope(EditorScope);
        SharedScopeLine.clear();
      }
    }
    main->modified = 0;
    MarkLocatorStale();
    HomeView = {ViewZoom, ViewOrigin.x, ViewOrigin.y};
  });
}

bool MergeChartFile(std::string_view name, int32_t dx, int32_t dy) {
  ObjSetType* main = MainSet();
  if (!main || !Selection()) return false;
  const std::string file = ChartFileNameOf(name);
  DocumentBefore before(*main);
  ObjSetType merged;
  std::string scope;
  if (!ReadWholeChart(merged, file, kEditorStreamCapacity, scope, true)) return false;
  return ChangeDocument(before, *main, file, [&] {
    if (EditorOpen) SaveUndo();
    if (Selection()->count > 0) DeleteSelectedObjects();
    ClearAllPicks();
    for (int32_t i = 1; i <= merged.count; ++i) {
      auto clone = CloneChartObject(merged.at(i));
      if (dx != 0 || dy != 0) MoveChartObject(*clone, dx, dy);
      // A full set refuses the rest; nothing refused stays selected.
      if (ObjSetPush(*main, clone)) PushIArray(*Selection(), main->count);
    }
    main->modified = 1;
    UpdateSelectionFrame();
    CentrePivot();
  });
}

bool SaveEditorChart(std::string_view name, int32_t mode) { return SaveChartFile(name, mode, kEditorStreamCapacity); }

// ---- Dialog roads ----

void OpenChartDialog(int32_t fileType, bool load, bool fromClipboard) {
  if (fileType == 20) return ImportMetafileCommand(fromClipboard);
  if (!EditorWindow.fileDialog) return;
  if (load && !AskSaveChanges()) return;
  const std::string proposed = CurrentEditorFile.empty() ? ConfigurationSays("noname", "безименен") : CurrentEditorFile;
  const uint8_t gate = EditorRedrawGate;
  EditorRedrawGate = 0;
  const std::string chosen = EditorWindow.fileDialog(fileType, proposed, false);
  EditorRedrawGate = gate;
  // What was asked to be drawn while the dialog was up was refused: a cancel redraws too.
  if (chosen.empty()) return RedrawChartEditor();
  const std::string file = ChartFileNameOf(chosen);
  if (load) {
    if (LoadChartIntoEditor(file)) SetEditorCaption(ShownRelativeName(CurrentEditorFile));
  } else {
    MergeChartFile(file);
  }
  RedrawChartEditor();
}

bool SaveChartAs(int32_t mode) {
  if (!EditorWindow.fileDialog) return false;
  const uint8_t gate = EditorRedrawGate;
  EditorRedrawGate = 0;
  const std::string chosen = EditorWindow.fileDialog(9, CurrentEditorFile, true);
  EditorRedrawGate = gate;
  if (chosen.empty()) return false;
  const std::string file = ChartFileNameOf(chosen);
  if (platform::FileExists(file)) {
    if (!EditorWindow.askYesNo || !EditorWindow.askYesNo(GetSystemMessage(12), ReplaceFileQuestion(file))) return false;
  }
  if (!SaveEditorChart(file, mode)) return false;
  if (mode == 1) {
    CurrentEditorFile = file;
    SetEditorCaption(ShownRelativeName(file));
  }
  return true;
}

bool SaveChart() {
  if (!CurrentEditorFile.empty()) return SaveEditorChart(CurrentEditorFile, 1);
  return SaveChartAs(1);
}

bool AskSaveChanges(bool* declined) {
  if (declined) *declined = false;
  if (!MainSet() || !MainSet()->modified) return true;
  if (EndingUnasked()) {
    KeepChangesAside(CurrentEditorFile, "noname.KVC", [](const std::string& copy) { return SaveEditorChart(copy, 1); });
    return true;
  }
  if (!EditorWindow.askYesNoCancel) return true;
  const std::string name = CurrentEditorFile.empty() ? ConfigurationSays("noname", "безименен") : CurrentEditorFile;
  // A modal edit's file is the caller's own, never the person's: the question is about
  // the drawing.
  const std::string text =
      (EditorModalFlag ? ModalChangesQuestion(ConfigurationSays("The drawing has been changed.", "Рисунката е променена."))
                       : GetSystemMessage(14) + " " + Quoted(name) + " " + GetSystemMessage(11)) +
      " " + GetSystemMessage(73);
  const int32_t answer = EditorWindow.askYesNoCancel(GetSystemMessage(12), text);
  if (answer < 0) return false;
  if (declined) *declined = answer == 0;
  if (answer == 0) return true;
  // A save that failed or was cancelled keeps the changes, and the document open.
  const bool saved = SaveChart();
  if (!saved && HasPendingError()) ShowCollectedErrors();
  return saved;
}

void PrintChartCommand() {
  if (!EditorWindow.printPreview) return EditorNotAvailable("The print preview");
  EditorWindow.printPreview();
  RedrawChartEditor();
}

void FileButtonCommand(int32_t command) {
  switch (command) {
    case 1: OpenChartDialog(9, true, false); break;
    case 2: SaveChart(); break;
    case 8: PrintChartCommand(); break;
    default: break;
  }
  if (HasPendingError()) ShowCollectedErrors();
  RefreshEditorReports();
}

// ---- Linked charts ----

namespace {

// The charts whose expansion is under way, outermost first (resolved names).
std::vector<std::string> ExpansionChain;
// How deep in linked charts each object placed by the expansion under way came from. A
// placeholder is not always expanded by the run that placed it: a run further out may
// meet it later, so the depth goes with the object, not with the chain of runs.
std::unordered_map<const KvChartObject*, int32_t> PlacedDepth;
int32_t ExpansionRuns = 0;
// The linked chart read last, which an error of the expansion names.
std::string LastLinkedChart;

int32_t PlacedDepthOf(const KvChartObject& o) {
  const auto at = PlacedDepth.find(&o);
  return at == PlacedDepth.end() ? 0 : at->second;
}

std::string PlaceholderTarget(const KvChartObject& o) {
  const std::string k = TextToUpper(o.attr.command);
  if (k.empty() || k[0] != '#' || k.find("#TP ") != std::string::npos) return {};
  return o.attr.command.substr(1);
}

bool IsInChain(std::string_view resolved) {
  const std::string upper = TextToUpper(resolved);
  return std::any_of(ExpansionChain.begin(), ExpansionChain.end(),
                     [&](const std::string& s) { return TextToUpper(s) == upper; });
}

std::string ResolvedChartOf(const std::string& target) {
  std::string name = ChartFileNameOf(target);
  ResolveLinkedChartPath(name);
  return name;
}

}  // namespace

void ResolveLinkedChartPath(std::string& name) {
  if (platform::FileExists(name)) return;
  const std::string inFolder = EditorChartFolder + "/" + name;
  if (!EditorChartFolder.empty() && platform::FileExists(inFolder)) {
    name = inFolder;
    return;
  }
  const std::string root = MapRootFolder();
  if (!root.empty() && platform::FileExists(root + "/" + name)) name = root + "/" + name;
}

bool IsLinkedChartPlaceholder(const KvChartObject& object, const IRectObj& region, int32_t mode) {
  IRectObj b;
  ChartObjectBounds(object, b);
  NormalizeIRect(b);
  UpdateIRectSize(b);
  const bool placed = mode == 2 ? IsIRectInside(region, b) : IsIRectOverlapping(b, region);
  if (!placed) return false;
  const std::string target = PlaceholderTarget(object);
  if (target.empty()) return false;
  if (!(b.width * ViewZoom > 2 && b.height * ViewZoom > 2)) return false;
  std::string name = target;
  ResolveLinkedChartPath(name);
  return platform::FileExists(name);
}

namespace {

void ExpandLinkedChartsFrom(int32_t mode, int32_t firstIndex) {
  ObjSetType* main = MainSet();
  IArrayObj* sel = Selection();
  if (!main || !sel || sel->count == 0) return;
  const int32_t first = sel->values[1];
  if (first < 1 || first > main->count) return;
  IRectObj region;
  ChartObjectBounds(main->at(first), region);
  NormalizeIRect(region);
  UpdateIRectSize(region);
  ClearIArray(*sel);
  const int32_t firstNew = main->count + 1;
  ++ExpansionRuns;
  for (int32_t i = std::max(firstIndex, 1); i <= main->count; ++i) {
    if (!IsLinkedChartPlaceholder(main->at(i), region, mode)) continue;
    const KvChartObject& p = main->at(i);
    IRectObj bounds;
    ChartObjectBounds(p, bounds);
    NormalizeIRect(bounds);
    UpdateIRectSize(bounds);
    IPoint centre;
    GetMidPoint({bounds.x1, bounds.y1}, {bounds.x2, bounds.y2}, centre);
    const std::string command = p.attr.command;
    const std::string file = ResolvedChartOf(command.substr(1));
    // A chart already being expanded, or too deep a chain, is not opened again: charts
    // that place each other would otherwise expand without end.
    const int32_t depth = PlacedDepthOf(p) + 1;
    if (IsInChain(file) || int32_t(ExpansionChain.size()) >= kMaxLinkedChartDepth || depth > kMaxLinkedChartDepth)
      continue;
    ObjSetType linked;
    std::string scope;
    if (!ReadChartFile(linked, file, kLinkedChartCapacity, scope, false)) continue;  // the placeholder stays
    LastLinkedChart = file;
    ExpansionChain.push_back(file);
    for (int32_t k = 1; k <= linked.count; ++k) {
      KvChartObject& o = linked.at(k);
      if (TextToUpper(GetObjAttrName(o.attr)) == "PRIVATE_REGION") continue;
      MoveChartObject(o, centre.x, centre.y);
      IRectObj ob;
      ChartObjectBounds(o, ob);
      NormalizeIRect(ob);
      UpdateIRectSize(ob);
      ScaleIRect(ob, 0.99);
      if (!IsIRectInside(bounds, ob)) continue;
      auto clone = CloneChartObject(o);
      // A copy that names a chart of the chain no longer names it.
      const std::string target = PlaceholderTarget(*clone);
      if (clone->attr.command == command || (!target.empty() && IsInChain(ResolvedChartOf(target))))
        clone->attr.command[0] = '\x02';
      const KvChartObject* placed = clone.get();
      if (!ObjSetPush(*main, clone)) continue;
      PlacedDepth[placed] = depth;
      PushIArray(*sel, main->count);
      ExpandLinkedChartsFrom(mode, firstNew);
    }
    ExpansionChain.pop_back();
    if (i <= main->count) PlacedDepth.erase(&main->at(i));
    ObjSetDelete(*main, i);
    --i;
  }
  if (--ExpansionRuns == 0) PlacedDepth.clear();
  main->modified = 1;
  UpdateSelectionFrame();
  CentrePivot();
}

}  // namespace

void ExpandLinkedCharts(int32_t mode, int32_t firstIndex) {
  ObjSetType* main = MainSet();
  if (!main) return;
  DocumentBefore before(*main);
  LastLinkedChart.clear();
  std::string why;
  if (RunChecked([&] { ExpandLinkedChartsFrom(mode, firstIndex); }, why)) return;
  ExpansionChain.clear();
  PlacedDepth.clear();
  ExpansionRuns = 0;
  before.Restore(*main);
  PushErrorNumberText(kErrChartFormat, Quoted(LastLinkedChart.empty() ? CurrentEditorFile : LastLinkedChart) + ": " + why);
}

void ImportLinkedRegion(int32_t mode) {
  if (!Selection() || Selection()->count == 0) return;
  if (EditorOpen) SaveUndo();
  ExpandLinkedCharts(mode, 1);
}

void DeleteObjectsInRegion(int32_t n, bool deleteItself) {
  ObjSetType* main = MainSet();
  if (!main || n < 1 || n > main->count) return;
  IRectObj region;
  ChartObjectBounds(main->at(n), region);
  NormalizeIRect(region);
  for (int32_t i = main->count; i >= 1; --i) {
    if (i == n && !deleteItself) continue;
    IRectObj b;
    ChartObjectBounds(main->at(i), b);
    NormalizeIRect(b);
    if (IsIRectInside(region, b)) ObjSetDelete(*main, i);
  }
  ClearAllPicks();
  main->modified = 1;
}

}  // namespace kv
