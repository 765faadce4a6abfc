#pragma once
// Chart collections: files of ready-made chart objects, each stored centred on the
// origin so that it can be placed anywhere, and the state and commands of the browser
// that shows one collection as a row of thumbnails. The browser's window is in ui/.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/files/ChartFile.h"

namespace kv {

struct KvChartObject;
struct ObjSetType;
struct TKvStream;

constexpr std::string_view kCollectionMagic = "Velka_Kv_chart_collection_file_";
// A collection file has a chart file's form: every road reads what every road writes.
constexpr int32_t kCollectionStreamCapacity = kChartFileCapacity;

// The magic, the description and the set. A wrong magic, a short header or a damaged
// set give false; the set then holds nothing.
bool ReadChartCollectionStream(ObjSetType& set, TKvStream& stream, std::string& description);
void WriteChartCollectionStream(const ObjSetType& set, TKvStream& stream, std::string_view description);
// Into a freshly made set; an invalid or unreadable file leaves it untouched, silently.
bool LoadChartCollection(ObjSetType& set, std::string_view fileName, std::string& description);
// Replaces the file in one step. A collection that does not fit, or a failed write,
// leaves the old file, says why on the error stack (too large, or the file that could not
// be made or written) and returns false.
bool SaveChartCollection(ObjSetType& set, std::string_view fileName, int32_t capacity = kCollectionStreamCapacity);
// Centres the object on the origin and takes it: appended at count + 1, else inserted
// before n. Other n leave it with the caller.
bool AddToChartCollection(ObjSetType& set, std::unique_ptr<KvChartObject>& object, int32_t n);

// What the browser window does for the commands; unset actions do nothing.
struct CollectionBrowserActions {
  std::function<bool(std::string& fileName)> chooseOpen;  // false on cancel
  std::function<bool(std::string& fileName)> chooseSave;
  std::function<void()> repaint;
  std::function<void()> updateCaption;
  std::function<void()> close;
  std::function<void(const std::string& topic)> help;
  // Yes, No or Cancel (0, 1, 2) to saving a changed collection.
  std::function<int(const std::string& caption, const std::string& text)> askSave;
};

struct CollectionBrowserState {
  std::unique_ptr<ObjSetType> collection;
  std::string fileName;
  int32_t current = 0;
  int32_t firstShown = 0;
  int32_t cellSize = 0;
  int32_t visibleCount = 0;
  uint8_t readOnly = 0;
  CollectionBrowserActions actions;
};

extern CollectionBrowserState CollectionBrowser;

// Empty for a missing or invalid file; current entry and first shown 1 (0 when empty).
void ReloadCollection();
void AddSelectedToCollection(int32_t n);
void DeleteCollectionEntry(int32_t n);
void CollectionSaveCommand();
void ExecCollectionCommand(std::string_view command);
// Entry under x in the thumbnail row, made current; true when the current one changed.
bool SelectCollectionCell(int32_t x);
void LoadCurrentItemIntoScratch();
bool CanCloseCollectionBrowser();
void FreeCollectionBrowser();

}  // namespace kv
