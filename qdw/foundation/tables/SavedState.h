#pragma once
// The settings and lists kept between runs in "QdWInitState.sys" (a 256-byte header and
// 18 sections of raw little-endian values), and the process-wide folder and file names
// set at start.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RecordFile.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/StatusObjects.h"

namespace qdw {

constexpr const char* kStateFileVersion = "20.04/2001_1";
constexpr int32_t kStateHeaderSize = 256;
constexpr int32_t kGridSettingsSize = 20760;

using Text256 = std::array<uint8_t, 256>;  // a length byte and room for 255 characters
std::string Text256Get(const Text256& t);
void Text256Set(Text256& t, std::string_view text);

// Raw fields of the state file; the table window, printing and search give them meaning.
struct SavedStateData {
  uint8_t tableWindowSwitch = 0;   // section 14
  std::array<uint32_t, 19> colours{};  // colour 1 to 18 at its own index
  qdTableStatusObj startupTableStatus;  // given to tables when they open (loaded)
  qdTableStatusObj currentTableStatus;  // changed by the table window (saved)
  uint8_t tableWindowSwitch4 = 0;
  std::array<int32_t, 5> printInts{60, 0, 0, 0, 0};
  std::array<uint8_t, 5> printBytes{0, 0, 0, 1, 1};
  std::array<Text256, 2> printTexts{};
  std::array<int32_t, 5> previewInts{0, 10, 0, 0, 0};
  std::array<uint8_t, 2> previewBytes{};
  std::array<int32_t, 4> previewInts2{};
  Text256 section10Text{};
  uint8_t section10Byte = 1;
  std::array<int32_t, 2> section10Ints{};
  std::array<uint8_t, 516> tableSearch{};   // search text256, replace text256, 4 options
  std::array<uint8_t, 514> editorSearch{};  // search text256, replace text256, 2 options
  int32_t mainWindowState = 0;
  std::array<uint8_t, 16> mainWindowBounds{};
  std::array<std::array<uint8_t, 28>, 2> section15{};
  uint8_t viewerByte = 1;  // nomenclature editing on
  int32_t viewerInt = 0;
  std::array<uint8_t, 16> viewerBlock{};
  std::array<uint8_t, 4> viewSwitches{1, 0, 0, 0};
  Text256 toolButtonCommand{};
  std::array<uint8_t, kGridSettingsSize> gridSettings{};
};

extern SavedStateData SavedState;

// Lists that other parts own; the state file moves whichever are set. An unset slot is
// still kept in the file's layout (read and dropped, written empty).
struct StateStackSlots {
  HardStack* recentTables = nullptr;            // section 3
  NomencStackObj* nomencLinks = nullptr;        // section 2
  std::array<HardStack*, 4> editorRecentFiles{};  // section 12: editing kinds 6, 3, 7, 2
};
extern StateStackSlots StateStacks;

// The open state file: read through a record file; written into memory and then beside
// the old file, renamed over it when complete.
struct StateFile {
  platform::RecordFile in;
  std::string out;
};

// mode 1 load, 2 save, 3 reset to the defaults (no file).
void TransferSavedState(int mode, std::string_view fileName);
void TransferStateSection(int mode, StateFile& f, int section);
void TransferStateField(int mode, StateFile& f, void* field, int32_t size);
// A counted text in a field of `size` bytes (length byte first); a load that fails keeps
// the old text.
void TransferStateText(int mode, StateFile& f, std::string& text, int32_t size);
void TransferStateStack(int mode, StateFile& f, HardStack& s);

void ResetColours();
void ResetPrintSettings();
void ResetPreviewSettings();
void ResetSection10();
void ResetSearchSettings();

struct SystemPathSet {
  std::string blankTable;
  std::string welcomeTable;
  std::string startTable;
  std::string stateFile = "QdWInitState.sys";
  std::string recentTablesFile;
  std::string recentTextsFile;
  std::string helpTranslationFile;
  std::string helpViewer;
  std::string tempBlockTable;
  std::string tempStackTable;
  std::string instanceRegistry;
};

SystemPathSet& SystemPaths();
// Working folder from the process, program folder (when empty) from it, and the names.
void SetSystemPaths();
// A path ending in "\QdW.EXE" (or the Linux program "/qdw") sets the program folder.
void SetProgramFolderFromExe(std::string_view path);

}  // namespace qdw
