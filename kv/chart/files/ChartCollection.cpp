/*
 * Reads and writes collections of chart objects and runs the browser that edits them. The stream
 * functions carry a magic text, a description and the object set; the file functions wrap them in
 * a TKvStream. The browser's state is one global, reached here through B, and
 * ExecCollectionCommand turns command words into calls that change it. The set's `modified` flag
 * links the halves: reading and a successful save clear it, and CanCloseCollectionBrowser asks
 * about it before changes are dropped.
 */
#include "kv/chart/files/ChartCollection.h"

#include <algorithm>

#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Paths.h"

namespace kv {

CollectionBrowserState CollectionBrowser;

// ---- File ----

bool ReadChartCollectionStream(ObjSetType& set, TKvStream& stream, std::string& description) {
  std::string magic;
  ReadStreamText(stream, magic);
  if (stream.flag || magic != kCollectionMagic) return false;
  std::string text;
  ReadStreamText(stream, text);
  if (stream.flag) return false;
  // Objects are read into a local set and the description into a local text, so a broken stream
  // leaves the caller's set and description as they were.
  ObjSetType read;
  if (!ObjSetRead(read, stream) || stream.flag) return false;
  ObjSetTake(set, read);
  set.modified = 0;
  description = text;
  return true;
}

// The order of the three parts must match ReadChartCollectionStream, which checks the magic text
// before reading further.
void WriteChartCollectionStream(const ObjSetType& set, TKvStream& stream, std::string_view description) {
  WriteStreamText(stream, kCollectionMagic);
  WriteStreamText(stream, description);
  ObjSetWrite(set, stream);
}

bool LoadChartCollection(ObjSetType& set, std::string_view fileName, std::string& description) {
  TKvStream s;
  InitKvStream(s, kCollectionStreamCapacity);
  LoadKvStreamFile(s, fileName);
  if (s.flag) return false;
  return ReadChartCollectionStream(set, s, description);
}

bool SaveChartCollection(ObjSetType& set, std::string_view fileName, int32_t capacity) {
  TKvStream s;
  InitKvStream(s, capacity);
  WriteChartCollectionStream(set, s, SharedScopeLine);
  if (!SaveWrittenChartStream(
          s, fileName,
          ConfigurationSays("The collection is too large to save: a collection file holds at most ",
                            "Колекцията е твърде голяма за запис: файл на колекция побира най-много ")))
    return false;
  // Cleared after the write has succeeded; a failed save returns earlier and the set still counts
  // as changed.
  set.modified = 0;
  return true;
}

// Inserts before entry n, or appends when n is count + 1. The object is first moved so that the
// middle of its bounds lies at the origin: x from 10 to 50 has middle 30 and moves by -30. A null
// object or a position out of range returns false before anything is moved.
bool AddToChartCollection(ObjSetType& set, std::unique_ptr<KvChartObject>& object, int32_t n) {
  if (!object || n < 1 || n > set.count + 1) return false;
  IRectObj b;
  ChartObjectBounds(*object, b);
  IPoint mid;
  GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, mid);
  // The negation goes through CheckedSub because 0 minus the lowest int32_t does not fit in an
  // int32_t.
  MoveChartObject(*object, CheckedSub(0, mid.x), CheckedSub(0, mid.y));
  return n == set.count + 1 ? ObjSetPush(set, object) : ObjSetInsert(set, n, object);
}

// ---- Browser ----

namespace {

CollectionBrowserState& B = CollectionBrowser;

void Repaint() {
  // The window's actions are optional: each is tested before use, so the browser logic also works
  // with none installed.
  if (B.actions.repaint) B.actions.repaint();
}

int32_t Count() { return B.collection ? B.collection->count : 0; }

// The file's own name must be plain; the folders are the file system's, whose names
// (a dash, a blank in a home folder) the user did not choose here.
bool IsSavableName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  return IsPlainName(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

}  // namespace

// Replaces the collection without asking, so callers settle unsaved changes first. An empty name,
// a missing file or a failed load all end in an empty collection.
void ReloadCollection() {
  B.collection = std::make_unique<ObjSetType>();
  std::string description;
  const bool loaded = !B.fileName.empty() && platform::FileExists(B.fileName) &&
                      LoadChartCollection(*B.collection, B.fileName, description);
  if (!loaded) {
    ObjSetFree(*B.collection);
    ObjSetInit(*B.collection, kMaxObjSetCapacity);
  }
  B.firstShown = 1;
  // Gives 1 for a filled collection and 0 for an empty one, where 0 means that there is no current
  // entry.
  B.current = std::min(1, Count());
}

// Takes the first selected object and stores a clone, so the centring in AddToChartCollection does
// not move the one in the chart. On insertion B.current keeps its number: inserting before current
// entry 3 makes the new object entry 3 and so the current one.
void AddSelectedToCollection(int32_t n) {
  const ObjSetType* set = ChartEdit.mainSet;
  const IArrayObj* sel = ChartEdit.selection.get();
  if (!B.collection || !set || !sel || sel->count == 0) return;
  const int32_t p = sel->values[1];
  if (p < 1 || p > set->count) return;
  auto copy = CloneChartObject(set->at(p));
  // An empty collection has no current entry to insert before: the object is appended.
  const bool append = n > Count() || n < 1;
  if (!AddToChartCollection(*B.collection, copy, append ? Count() + 1 : n)) return;
  if (append) B.current = Count();
  Repaint();
}

void DeleteCollectionEntry(int32_t n) {
  if (!B.collection || B.current < 1 || B.current > Count() || n < 1 || n > Count()) return;
  ObjSetDelete(*B.collection, n);
  // After deleting the last of 5 entries the current one is 4, and after deleting the single entry
  // it is 0.
  B.current = std::min(B.current, Count());
  Repaint();
}

namespace {

// The browser takes a new name only once the collection is written under it.
void SaveCollectionUnder(const std::string& name) {
  bool saved = false;
  if (IsSavableName(name)) {
    if (B.collection) saved = SaveChartCollection(*B.collection, name);
  } else {
    SetInternalError("Invalid File Name \"" + name + "\"");
  }
  if (saved) B.fileName = name;
  // Errors of a rejected name and of the save itself are shown together, then cleared so that they
  // do not surface again in a later command.
  ShowCollectedErrors();
  ClearAllErrors();
  if (B.actions.updateCaption) B.actions.updateCaption();
}

}  // namespace

void CollectionSaveCommand() {
  if (!B.fileName.empty()) return SaveCollectionUnder(B.fileName);
  std::string name;
  // A cancelled or empty choice saves nothing and leaves `modified` set, which
  // CanCloseCollectionBrowser relies on.
  if (B.actions.chooseSave && B.actions.chooseSave(name) && !name.empty()) SaveCollectionUnder(name);
}

void ExecCollectionCommand(std::string_view command) {
  const std::string c = TrimText(TextToUpper(command));
  // A changed collection is not dropped without its question.
  if ((c == "NEW" || c == "LOAD") && !CanCloseCollectionBrowser()) return;
  if (c == "NEW") {
    B.fileName.clear();
    ReloadCollection();
    if (B.actions.updateCaption) B.actions.updateCaption();
    Repaint();
  }
  if (c == "LOAD") {
    std::string name = B.fileName;
    if (B.actions.chooseOpen && B.actions.chooseOpen(name)) {
      B.fileName = name;
      ReloadCollection();
      if (B.actions.updateCaption) B.actions.updateCaption();
      Repaint();
    }
  }
  if (c == "APPEND") AddSelectedToCollection(Count() + 1);
  if (c == "INSERT") AddSelectedToCollection(B.current);
  if (c == "DELETE") DeleteCollectionEntry(B.current);
  if (c == "SAVE") CollectionSaveCommand();
  if (c == "SAVEAS") {
    std::string name = B.fileName;
    if (B.actions.chooseSave && B.actions.chooseSave(name) && !name.empty()) SaveCollectionUnder(name);
  }
  if (c == "EXIT" && B.actions.close) B.actions.close();
  // The topic is cut from the original command to keep its letter case: "help Layers" passes
  // "Layers". The 5 is the length of "HELP ", and trimming first makes it fit both texts.
  if (c.rfind("HELP ", 0) == 0 && B.actions.help) B.actions.help(TrimText(TrimText(command).substr(5)));
}

// Turns a pixel offset into an entry number and returns true when the current entry changed. With
// cells of 50 and first shown entry 4, x = 120 gives 2 + 4 = 6. Clicks past the last entry select
// the last one.
bool SelectCollectionCell(int32_t x) {
  if (B.cellSize <= 0 || Count() == 0 || x < 0) return false;
  const int32_t n = std::min(x / B.cellSize + B.firstShown, Count());
  if (n == B.current) return false;
  B.current = n;
  return true;
}

void LoadCurrentItemIntoScratch() {
  if (!ChartEdit.scratch) ChartEdit.scratch = NewChartObject(kKindPoly);
  if (B.current < 1 || B.current > Count()) return;
  // A clone, so changes to the scratch object do not reach the collection.
  ChartEdit.scratch = CloneChartObject(B.collection->at(B.current));
}

bool CanCloseCollectionBrowser() {
  if (B.collection && B.collection->modified) {
    const std::string text = "\"" + B.fileName + "\" " + GetSystemMessage(11) + " " + GetSystemMessage(73);
    // Answer 2 stays in the browser, 0 saves first, and any other value goes on without saving, as
    // happens when no askSave is installed.
    const int answer = B.actions.askSave ? B.actions.askSave(GetSystemMessage(12), text) : 1;
    if (answer == 2) return false;
    // Yes holds only when the collection was saved: a save refused, or whose name was
    // not given, keeps the changes and the browser.
    if (answer == 0) {
      CollectionSaveCommand();
      if (B.collection->modified) return false;
    }
  }
  return !HasPendingError();
}

// Drops the callbacks along with the collection, so later calls find no action to run; the file
// name is kept.
void FreeCollectionBrowser() {
  B.collection.reset();
  B.actions = CollectionBrowserActions{};
}

}  // namespace kv
