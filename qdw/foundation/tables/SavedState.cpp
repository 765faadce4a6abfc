/*
 * Loads, saves and resets the settings and recent lists kept between runs, and builds the
 * program's file and folder names. One walk over the sections serves all three modes:
 * TransferSavedState checks or builds the header, then TransferStateSection passes each section's
 * fields and lists to the mode-aware transfer functions. Loading reads from the file, while saving
 * collects everything in memory and writes it in one go at the end. RecordedIoError is the shared
 * stop signal: once it is set, the remaining fields and lists are skipped until TransferSavedState
 * clears it. SetSystemPaths uses InterfaceLanguage as it stands at the call.
 */
#include "qdw/foundation/tables/SavedState.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"

// Values are copied between memory and the file byte for byte, with no conversion, so the
// machine's byte order must be the file's.
static_assert(std::endian::native == std::endian::little, "the state file holds little-endian values");

namespace qdw {

SavedStateData SavedState;
StateStackSlots StateStacks;

namespace {

SystemPathSet gPaths;

// Stand-ins with the owners' shapes, so that a list nobody has set up still keeps its
// place in the file.
HardStack& ScratchStack(int32_t capacity, int32_t itemSize) {
  // The item size picks one of two shared stacks, which is emptied on each call. What a load puts
  // there is dropped at the next use, and a save writes an empty list.
  static HardStack texts, links;
  HardStack& s = itemSize == kNomencLinkSize ? links : texts;
  if (!s.block) HardStackInit(s, capacity, itemSize);
  HardStackClear(s);
  return s;
}

HardStack& TextList(HardStack* s) { return s ? *s : ScratchStack(kRecentListSize, 256); }

HardStack& RecentList(int i) { return TextList(RecentLists[i]); }

HardStack& NomencLinks() {
  if (StateStacks.nomencLinks && StateStacks.nomencLinks->links) return *StateStacks.nomencLinks->links;
  return ScratchStack(256, kNomencLinkSize);
}

void Field(int mode, StateFile& f, void* p, int32_t size) { TransferStateField(mode, f, p, size); }

template <class T>
void Value(int mode, StateFile& f, T& v) {
  TransferStateField(mode, f, &v, static_cast<int32_t>(sizeof(T)));
}

void Stack(int mode, StateFile& f, HardStack& s) { TransferStateStack(mode, f, s); }

void Colours(int mode, StateFile& f) {
  // Colour 18 sits between 15 and 16 in the file: the 16th value stored is colour 18 and the 17th
  // is colour 16. Loading and saving share this order, and each value still lands at its own
  // colour's index.
  static constexpr int kFileOrder[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 16, 17};
  for (int c : kFileOrder) Value(mode, f, SavedState.colours[static_cast<size_t>(c)]);
}

void TableStatus(int mode, StateFile& f, qdTableStatusObj& s) {
  Value(mode, f, s.fontSize);
  Field(mode, f, s.switches, 9);
}

// Gives one section its defaults without any file. Some sections are reset only in part: 13 keeps
// the window bounds, 17 keeps the tool button command, and 4 touches only the startup status.
// Section 15 does not come here from TransferStateSection, which zeroes it field by field.
void ResetSection(int section) {
  SavedStateData& s = SavedState;
  switch (section) {
    case 14: s.tableWindowSwitch = 0; break;
    case 3: HardStackClear(TextList(StateStacks.recentTables)); break;
    case 1: ResetColours(); break;
    case 2:
      HardStackClear(NomencLinks());
      HardStackClear(RecentList(7));
      break;
    case 4: TableStatusInit(s.startupTableStatus); break;
    case 5:
      InterfaceLanguage = 1;
      CommandWordLanguage = 1;
      break;
    case 6: ResetPrintSettings(); break;
    case 7: ResetPreviewSettings(); break;
    case 8: HardStackClear(RecentList(1)); break;
    case 9: HardStackClear(RecentList(2)); break;
    case 10: ResetSection10(); break;
    case 11: ResetSearchSettings(); break;
    case 12:
      for (HardStack* e : StateStacks.editorRecentFiles) HardStackClear(TextList(e));
      break;
    case 13: s.mainWindowState = 0; break;
    case 17: s.viewSwitches = {1, 0, 0, 0}; break;
    case 18: {
      // The settings are a plain byte array, so the two integers are copied in: 0 into bytes 0 to
      // 3 and 29 into bytes 4 to 7. Bytes 8 and 9 follow as single switches, and everything from
      // byte 10 on keeps its value.
      const int32_t first = 0, second = 29;
      std::memcpy(s.gridSettings.data(), &first, 4);
      std::memcpy(s.gridSettings.data() + 4, &second, 4);
      s.gridSettings[8] = 0;
      s.gridSettings[9] = 1;
      break;
    }
    default: break;  // 16 keeps its values
  }
}

// A file that already holds the state is left as it is: most ends change nothing, and
// replacing it would wait for the disk for the same bytes.
bool HoldsAlready(std::string_view fileName, const std::string& state) {
  std::string held;
  // A file that cannot be read counts as different, so the state is then written.
  return platform::ReadWholeFile(fileName, held, state.size() + 1) == platform::kIoOk && held == state;
}

}  // namespace

// The length byte is at most 255 and the array holds 255 characters after it, so no stored length
// can lead past the end.
std::string Text256Get(const Text256& t) { return std::string(reinterpret_cast<const char*>(t.data()) + 1, t[0]); }

// Longer text is cut to kMaxText. Bytes behind the new text keep their old contents; Text256Get
// ignores them, but a save writes the whole field.
void Text256Set(Text256& t, std::string_view text) {
  const size_t n = std::min<size_t>(text.size(), kMaxText);
  t[0] = static_cast<uint8_t>(n);
  std::memcpy(t.data() + 1, text.data(), n);
}

void ResetColours() {
  // Row 0 is filler, so that a colour's number is also its row.
  static constexpr double kPercent[19][3] = {
      {0, 0, 0},     {0, 0, 0},      {100, 100, 100}, {100, 100, 100}, {100, 100, 75}, {50, 50, 50}, {40, 40, 40},
      {30, 30, 70},  {0, 30, 0},     {0, 45, 70},     {75, 50, 50},    {100, 100, 100}, {90, 90, 100}, {0, 0, 0},
      {100, 90, 20}, {0, 25, 25},    {100, 100, 100}, {70, 100, 100},  {75, 40, 35}};
  for (int c = 1; c <= 18; ++c)
    SavedState.colours[static_cast<size_t>(c)] = PercentColor(kPercent[c][0], kPercent[c][1], kPercent[c][2]);
}

void ResetPrintSettings() {
  SavedState.printInts = {60, 0, 0, 0, 0};
  SavedState.printBytes = {0, 0, 0, 1, 1};
  for (Text256& t : SavedState.printTexts) t.fill(0);
}

void ResetPreviewSettings() {
  SavedState.previewInts = {0, 10, 0, 0, 0};
  SavedState.previewBytes = {0, 0};
  SavedState.previewInts2[0] = SavedState.previewInts2[1] = SavedState.previewInts2[2] = 0;  // the last stays
}

void ResetSection10() {
  SavedState.section10Text.fill(0);
  SavedState.section10Byte = 1;
  SavedState.section10Ints = {0, 0};
}

void ResetSearchSettings() {
  SavedState.tableSearch.fill(0);
  const uint8_t tableOptions[4] = {1, 1, 0, 1};
  // The options follow two texts of 256 bytes each, so they start at byte 512 and end the 516-byte
  // block.
  std::memcpy(SavedState.tableSearch.data() + 512, tableOptions, 4);
  SavedState.editorSearch.fill(0);
  // Lists 3 to 6 are the ones section 11 stores together with these two search blocks.
  for (int i = 3; i <= 6; ++i) HardStackClear(RecentList(i));
}

// Moves one raw field according to the mode: 1 reads it, 2 appends it to the memory image, 3 fills
// it with zeros. Its size is part of the file's layout, so changing it moves every later field.
void TransferStateField(int mode, StateFile& f, void* field, int32_t size) {
  // Only a failure of this file stops the transfer: an unrelated pending error must not
  // skip fields while the lists around them move, which would shift the whole layout.
  if (RecordedIoError != 0 || size <= 0) return;
  if (mode == 1) {
    // Read aside first: a field cut short by the end of the file keeps its old value.
    std::vector<uint8_t> tmp(static_cast<size_t>(size));
    ReadBlockIfOk(RecordedIoError, f.in, tmp.data(), size);
    // On failure RecordedIoError stays set, which stops the fields and lists that follow.
    if (RecordedIoError == 0)
      std::memcpy(field, tmp.data(), tmp.size());
    else
      ReportErrorNumber(8);
  } else if (mode == 2) {
    f.out.append(static_cast<const char*>(field), static_cast<size_t>(size));
  } else if (mode == 3) {
    std::memset(field, 0, static_cast<size_t>(size));
  }
}

// The size includes the length byte, so a field of 10 holds 9 characters and longer text is cut.
void TransferStateText(int mode, StateFile& f, std::string& text, int32_t size) {
  if (size < 2) return;
  std::vector<unsigned char> b(static_cast<size_t>(size), 0);
  const size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
  b[0] = static_cast<unsigned char>(n);
  std::memcpy(b.data() + 1, text.data(), n);
  TransferStateField(mode, f, b.data(), size);
  // The length byte comes from the file and may exceed the field: 200 in a field of 10 yields 9
  // characters, not a read past the buffer.
  if (mode == 1 && RecordedIoError == 0)
    text.assign(reinterpret_cast<const char*>(b.data() + 1), std::min<size_t>(b[0], static_cast<size_t>(size - 1)));
}

void TransferStateStack(int mode, StateFile& f, HardStack& s) {
  if (RecordedIoError != 0) return;
  if (mode == 1)
    ReadHardStackImage(s, f.in);
  else if (mode == 2)
    f.out += HardStackImageBytes(s);
  else if (mode == 3)
    HardStackClear(s);
}

void TransferStateSection(int mode, StateFile& f, int section) {
  if (mode == 1 && f.in.Eof()) return;  // an older, shorter file: the rest stays as it is
  if (RecordedIoError != 0) return;
  // Section 15 has no entry in ResetSection; it goes on to the switch below, where mode 3 zeroes
  // its two blocks.
  if (mode == 3 && section != 15) return ResetSection(section);
  SavedStateData& s = SavedState;
  switch (section) {
    case 14: Value(mode, f, s.tableWindowSwitch); break;
    case 3: Stack(mode, f, TextList(StateStacks.recentTables)); break;
    case 1: Colours(mode, f); break;
    case 2:
      Stack(mode, f, NomencLinks());
      Stack(mode, f, RecentList(7));
      break;
    case 4:
      // Loading fills the startup status but saving takes the current one, so what the table
      // window changed in this run is what tables open with in the next. The defaults go in first,
      // for whatever the file does not supply.
      if (mode == 1) {
        TableStatusInit(s.startupTableStatus);
        TableStatus(mode, f, s.startupTableStatus);
      } else {
        TableStatus(mode, f, s.currentTableStatus);
      }
      Value(mode, f, s.tableWindowSwitch4);
      break;
    case 5:
      Value(mode, f, InterfaceLanguage);
      Value(mode, f, CommandWordLanguage);
      break;
    case 6:
      // Sizes here are in bytes: five 4-byte integers make 20.
      Field(mode, f, s.printInts.data(), 20);
      Field(mode, f, s.printBytes.data(), 5);
      for (Text256& t : s.printTexts) Field(mode, f, t.data(), 256);
      break;
    case 7:
      Field(mode, f, s.previewInts.data(), 20);
      Field(mode, f, s.previewBytes.data(), 2);
      Field(mode, f, s.previewInts2.data(), 16);
      break;
    case 8: Stack(mode, f, RecentList(1)); break;
    case 9: Stack(mode, f, RecentList(2)); break;
    case 10:
      Field(mode, f, s.section10Text.data(), 256);
      Value(mode, f, s.section10Byte);
      Field(mode, f, s.section10Ints.data(), 8);
      break;
    case 11:
      // These two blocks and four lists alternate in the file, table search first and editor
      // search second; the order must stay as it is.
      Field(mode, f, s.tableSearch.data(), 516);
      Stack(mode, f, RecentList(3));
      Stack(mode, f, RecentList(4));
      Field(mode, f, s.editorSearch.data(), 514);
      Stack(mode, f, RecentList(5));
      Stack(mode, f, RecentList(6));
      break;
    case 12:
      for (HardStack* e : StateStacks.editorRecentFiles) Stack(mode, f, TextList(e));
      break;
    case 13:
      Value(mode, f, s.mainWindowState);
      Field(mode, f, s.mainWindowBounds.data(), 16);
      break;
    case 15:
      for (auto& block : s.section15) Field(mode, f, block.data(), 28);
      break;
    case 16:
      Value(mode, f, s.viewerByte);
      Value(mode, f, s.viewerInt);
      Field(mode, f, s.viewerBlock.data(), 16);
      break;
    case 17:
      Field(mode, f, s.viewSwitches.data(), 4);
      Field(mode, f, s.toolButtonCommand.data(), 256);
      break;
    case 18: Field(mode, f, s.gridSettings.data(), kGridSettingsSize); break;
    default: break;
  }
}

void TransferSavedState(int mode, std::string_view fileName) {
  // This order is the file's layout. Sections are written without tags or lengths of their own, so
  // a file can only be read back in the order it was written.
  static constexpr int kSectionOrder[18] = {14, 3, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18};
  StateFile f;
  std::array<uint8_t, kStateHeaderSize> header{};
  if (mode == 1) {
    if (!IsFilePresent(fileName)) {
      ReportErrorWithText(1, fileName);
      return;
    }
    if (!f.in.Open(fileName, platform::RecordFile::Mode::Read, 1)) {
      ReportErrorWithText(31, fileName);
      return;
    }
    // A hundred small fields and lists: one read of the file, not one per field. Should it
    // fail, the reads below go to the file and meet the failure themselves.
    if (!f.in.ReadAhead()) f.in.TakeIoResult();
    ReadBlockIfOk(RecordedIoError, f.in, header.data(), kStateHeaderSize);
    const std::string version(kStateFileVersion);
    // The header starts with a length byte, then the version's characters. Comparing the length as
    // well refuses a longer version that merely begins the same way. A header that could not be
    // read gets the same message.
    if (RecordedIoError != 0 || header[0] != version.size() || std::memcmp(header.data() + 1, version.data(), version.size()) != 0) {
      ReportErrorText(LanguageSays("Bad File vesion ", "Неправилна версия на файла ") + std::string(fileName));
      RecordedIoError = 0;
      return;
    }
  } else if (mode == 2) {
    // The rest of the header stays zero from its initialisation, and all 256 bytes go out before
    // the first section.
    header[0] = static_cast<uint8_t>(std::strlen(kStateFileVersion));
    std::memcpy(header.data() + 1, kStateFileVersion, header[0]);
    f.out.assign(reinterpret_cast<const char*>(header.data()), header.size());
  }
  for (int section : kSectionOrder) TransferStateSection(mode, f, section);
  if (mode == 1) f.in.Close();
  if (mode == 2 && RecordedIoError == 0 && !HoldsAlready(fileName, f.out)) {
    // Written beside the old state and renamed over it: a failed save leaves the old one.
    const int io = platform::WriteFileReplacing(fileName, f.out);
    if (io != 0) {
      ReportErrorText(WriteErrorText(fileName, io));
      RecordedIoError = 0;
      return;
    }
  }
  // A failed field has already posted its own error, so the bare number is posted only when
  // nothing is pending. The code is then cleared so that it does not stop later file work.
  if (RecordedIoError != 0 && !IsErrorPending()) ReportErrorWithText(8, std::to_string(RecordedIoError));
  RecordedIoError = 0;
}

// ---- system paths ----

SystemPathSet& SystemPaths() { return gPaths; }

void SetSystemPaths() {
  // The working folder must be set first: an empty program folder is taken from it, and most names
  // below are built on the program folder.
  SetWorkingFolder(platform::NativeToSuiteName(platform::CurrentFolder()));
  if (ProgramFolder().empty()) SetProgramFolder(WorkingFolder());
  SystemPathSet& p = gPaths;
  p.blankTable = InProgramFolder("QdWBLANK.BSF");
  // With any other language value the welcome name stays as it was, empty on a first call.
  if (InterfaceLanguage == 1) p.welcomeTable = InProgramFolder("WELCOME_E.BSF");
  if (InterfaceLanguage == 2) p.welcomeTable = InProgramFolder("WELCOME_L.BSF");
  // Falls back to the blank table when there is no welcome name or its file is absent.
  p.startTable = !p.welcomeTable.empty() && IsFilePresent(p.welcomeTable) ? p.welcomeTable : p.blankTable;
  p.stateFile = "QdWInitState.sys";
  p.recentTablesFile = InFolder(WorkingFolder(), "QdTableStack.bsf");
  p.recentTextsFile = InFolder(WorkingFolder(), "QdTextStack.bsf");
  p.helpTranslationFile = InProgramFolder("QdWHelpTranslator.Lan");
  p.helpViewer = InProgramFolder("Vodex.EXE");
  p.tempBlockTable = InProgramFolder("TMP_BLK_.BSF");
  p.tempStackTable = InProgramFolder("QdW_TEMP_STACK.BSF");
  p.instanceRegistry = InProgramFolder(AddBsfExtension("QdWThreadList"));
}

void SetProgramFolderFromExe(std::string_view path) {
  // The program's name is matched in any case; the folder keeps the case it has on disk.
  const std::string given = TrimBlanks(path);
  // Offsets found in the upper-case copy are used to cut the original, so upcasing must keep the
  // length in bytes.
  const std::string upper = UpcaseCyrText(given);
  for (std::string_view program : {"QDW.EXE", "QDW"}) {
    // One more than the name, for the separator before it. "C:\Apps\QdW.EXE" has 15 characters and
    // n is 8, so the first 7, "C:\Apps", become the folder. Requiring the separator keeps
    // "MYQDW.EXE" from matching. When neither name matches, the program folder is left unchanged.
    const size_t n = program.size() + 1;
    if (upper.size() < n) continue;
    const char sep = upper[upper.size() - n];
    if ((sep == '\\' || sep == '/') && std::string_view(upper).substr(upper.size() - program.size()) == program) {
      SetProgramFolder(given.substr(0, given.size() - n));
      return;
    }
  }
}

}  // namespace qdw
