#include "kv/mainwindow/statements/CollectionStatements.h"

#include <string>

#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/SystemUtilities.h"
#include "platform/Paths.h"

namespace kv {

// Its own slot: sharing the chart editor's undo copy let the editor's next undo step
// drop it unfreed, and let an undo restore a program's collection into the main chart.
std::unique_ptr<ObjSetType> ProgramCollection;

namespace {

constexpr int32_t kErrCollectionFileMissing = 40;  // "File not found"

std::string CollectionFile(std::string_view name) { return ApplyFileExtension(name, "KvM", false); }

void SayNoCollection() {
  SetCurrentError(ConfigurationSays("No collection: COLLECTION('CREATE') or 'LOAD' makes one",
                                    "Няма колекция: COLLECTION('CREATE') или 'LOAD' създава такава"));
}

void AddCopy(std::string_view name, int32_t n, bool append) {
  const int32_t found = FindChartObjectByName(name);
  const ObjSetType* chart = ChartEdit.mainSet;
  if (!ProgramCollection) return SayNoCollection();
  if (found <= 0 || !chart || found > chart->count)
    return SetCurrentError(ConfigurationSays("No chart object named ", "Няма обект на картата с име ") + std::string(name));
  ObjSetType& set = *ProgramCollection;
  if (set.count >= set.capacity)
    return SetCurrentError(ConfigurationSays("The collection is full (", "Колекцията е пълна (") +
                           std::to_string(set.capacity) + ")");
  std::unique_ptr<KvChartObject> copy = CloneChartObject(chart->at(found));
  AddToChartCollection(set, copy, append ? set.count + 1 : n);
}

}  // namespace

void ExecCollectionStatement(std::string_view keyword, std::string_view name, int32_t n) {
  if (keyword == "CLEAR") {
    // Freed only while the chart model holds an undo copy: a collection made by CREATE
    // stays until then.
    if (ChartEdit.undoFlag) ProgramCollection.reset();
  } else if (keyword == "CREATE") {
    ProgramCollection = std::make_unique<ObjSetType>();
    ObjSetInit(*ProgramCollection, kMaxObjSetCapacity);
  } else if (keyword == "SAVE") {
    if (!ProgramCollection) return SayNoCollection();
    if (name.empty() || RefuseOpenBaseFile(CollectionFile(name))) return;
    if (SaveChartCollection(*ProgramCollection, CollectionFile(name))) ProgramCollection->modified = 0;
  } else if (keyword == "LOAD") {
    if (name.empty()) return;
    std::string file = CollectionFile(name);
    FindFileOnSearchPath(file, 0);
    if (!platform::FileExists(file)) return SetCurrentErrorNumberText(kErrCollectionFileMissing, file);
    // The collection there is replaced only by one that reads whole.
    auto loaded = std::make_unique<ObjSetType>();
    std::string description;
    const PendingErrorMark pending = MarkPendingErrors();
    if (!LoadChartCollection(*loaded, file, description)) {
      TakePendingErrorsSince(pending);
      if (!CurrentError.flag)
        SetCurrentError("\"" + file + ConfigurationSays("\" is not a chart collection", "\" не е колекция от обекти"));
      return;
    }
    loaded->modified = 0;
    ProgramCollection = std::move(loaded);
  } else if (keyword == "ADD") {
    if (!name.empty()) AddCopy(name, 0, true);
  } else if (keyword == "INSERT") {
    if (!name.empty()) AddCopy(name, n, false);
  } else if (!keyword.empty()) {
    // An empty one is a library's number read as a text: passed over, as before.
    SayUnknownWord("COLLECTION", keyword);
  }
}

}  // namespace kv
