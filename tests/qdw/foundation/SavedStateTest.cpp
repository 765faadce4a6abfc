/*
 * Drives one routine, TransferSavedState, whose first argument picks the work: 1 loads a state
 * file, 2 saves one, 3 resets to the defaults. The state lives in process-wide globals: a struct
 * of plain fields, two language numbers and a set of lists reached through pointer slots, so the
 * fixture lends its own lists to those slots and takes them back afterwards. A typical test fills
 * the state with seeded bytes, takes a snapshot, saves, wipes, loads and compares. Others pin the
 * byte layout, what a cut, damaged or foreign file may change, and how a save replaces a file. The
 * last test covers the system paths.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>

#include "platform/Paths.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "tests/qdw/foundation/TableTestFixture.h"

using namespace qdw;

namespace {

// The global slots hold plain pointers into this object. The lists must therefore be set up before
// they are lent, and the slots emptied before the lists are freed. The numbered RecentLists are
// used here but not created here.
class SavedStateTest : public qdwtest::TableTest {
 protected:
  HardStack recentTables{};
  std::array<HardStack, 4> editorFiles{};
  NomencStackObj links{};

  void SetUp() override {
    TableTest::SetUp();
    // Room for 32 entries of 256 bytes. Both numbers are part of the list's image in the file,
    // where the layout test expects them.
    HardStackInit(recentTables, 32, 256);
    StateStacks.recentTables = &recentTables;
    for (int i = 0; i < 4; ++i) {
      HardStackInit(editorFiles[static_cast<size_t>(i)], 32, 256);
      StateStacks.editorRecentFiles[static_cast<size_t>(i)] = &editorFiles[static_cast<size_t>(i)];
    }
    NomencStackInit(links);
    StateStacks.nomencLinks = &links;
    // The struct is global and outlives a test, so whatever the previous test put there has to go.
    SavedState = SavedStateData{};
  }
  void TearDown() override {
    // The slots go first: a slot still set after HardStackDone would point at a list that has been
    // given up.
    StateStacks = StateStackSlots{};
    NomencStackDone(links);
    for (HardStack& s : editorFiles) HardStackDone(s);
    HardStackDone(recentTables);
    // FillEverything leaves both languages at 2, and later tests expect their messages in language
    // 1.
    InterfaceLanguage = 1;
    CommandWordLanguage = 1;
    TableTest::TearDown();
  }

  // Every field and list gets bytes of its own.
  void FillEverything(unsigned seed) {
    // A fixed seed gives the same bytes on every run. Each byte takes one draw, so adding or
    // moving a fill call changes the bytes of the fields filled after it.
    std::mt19937 rng(seed);
    // Only the value bytes: padding inside the struct is not part of the file.
    auto fill = [&](auto& field) {
      auto* b = reinterpret_cast<uint8_t*>(&field);
      for (size_t i = 0; i < sizeof(field); ++i) b[i] = static_cast<uint8_t>(rng());
    };
    SavedStateData& s = SavedState;
    fill(s.tableWindowSwitch);
    fill(s.colours);
    // The file holds 72 bytes of colours, which is 18 entries of 4 bytes and leaves out entry 0. A
    // random value here would not come back, and comparing the whole array after a load would
    // fail.
    s.colours[0] = 0;  // no colour 0
    fill(s.currentTableStatus);
    fill(s.tableWindowSwitch4);
    fill(s.printInts);
    fill(s.printBytes);
    fill(s.printTexts);
    fill(s.previewInts);
    fill(s.previewBytes);
    fill(s.previewInts2);
    fill(s.section10Text);
    fill(s.section10Byte);
    fill(s.section10Ints);
    fill(s.tableSearch);
    fill(s.editorSearch);
    fill(s.mainWindowState);
    fill(s.mainWindowBounds);
    fill(s.section15);
    fill(s.viewerByte);
    fill(s.viewerInt);
    fill(s.viewerBlock);
    fill(s.viewSwitches);
    fill(s.toolButtonCommand);
    fill(s.gridSettings);
    // Different from the 1 that tests set before loading, so a 2 seen afterwards must have come
    // from the file.
    InterfaceLanguage = 2;
    CommandWordLanguage = 2;
    HardStackPushText(recentTables, "C:\\T.BSF 1 1");
    // RecentLists counts from 1. Each list gets a text of its own, so two lists swapped on the way
    // through the file would be noticed.
    for (int i = 1; i <= kRecentListCount; ++i) HardStackPushText(*RecentLists[i], "list " + std::to_string(i));
    for (int i = 0; i < 4; ++i) HardStackPushText(editorFiles[static_cast<size_t>(i)], "file" + std::to_string(i));
    NomencLink link;
    link.SetName("PICK");
    link.SetColumn(3);
    NomencStackPush(links, link);
  }

  // Joins the images of the lists in one fixed order, so a single string comparison covers their
  // counts, item sizes and entries. The order is this helper's own and need not be that of the
  // file.
  std::string Lists() const {
    std::string out = HardStackImageBytes(recentTables) + HardStackImageBytes(*links.links);
    for (int i = 1; i <= kRecentListCount; ++i) out += HardStackImageBytes(*RecentLists[i]);
    for (const HardStack& s : editorFiles) out += HardStackImageBytes(s);
    return out;
  }

  // Empties the same lists that Lists() reads. Without this step before a load, the old entries
  // would still be there and equal lists would prove nothing.
  void ClearLists() {
    HardStackClear(recentTables);
    HardStackClear(*links.links);
    for (int i = 1; i <= kRecentListCount; ++i) HardStackClear(*RecentLists[i]);
    for (HardStack& s : editorFiles) HardStackClear(s);
  }
};

// Compares field by field because memcmp over the struct would also look at padding. Both table
// statuses are left out: a load puts the saved current status into the start-up one, so the
// round-trip test checks that pair by itself.
bool SameFields(const SavedStateData& a, const SavedStateData& b) {
  return a.tableWindowSwitch == b.tableWindowSwitch && a.colours == b.colours &&
         a.tableWindowSwitch4 == b.tableWindowSwitch4 && a.printInts == b.printInts && a.printBytes == b.printBytes &&
         a.printTexts == b.printTexts && a.previewInts == b.previewInts && a.previewBytes == b.previewBytes &&
         a.previewInts2 == b.previewInts2 && a.section10Text == b.section10Text && a.section10Byte == b.section10Byte &&
         a.section10Ints == b.section10Ints && a.tableSearch == b.tableSearch && a.editorSearch == b.editorSearch &&
         a.mainWindowState == b.mainWindowState && a.mainWindowBounds == b.mainWindowBounds &&
         a.section15 == b.section15 && a.viewerByte == b.viewerByte && a.viewerInt == b.viewerInt &&
         a.viewerBlock == b.viewerBlock && a.viewSwitches == b.viewSwitches &&
         a.toolButtonCommand == b.toolButtonCommand && a.gridSettings == b.gridSettings;
}

// The header is always 256 bytes: a length byte, the version text, then zeros. For "20.04/2001_1"
// the first byte is 12 and bytes 13 to 255 stay zero. The text must not be longer than 255 bytes.
std::string Header(const std::string& version) {
  std::string h(256, '\0');
  h[0] = static_cast<char>(version.size());
  h.replace(1, version.size(), version);
  return h;
}

}  // namespace

TEST_F(SavedStateTest, SaveThenLoadGivesBackEverySection) {
  FillEverything(7);
  // Puts a readable text over the random bytes, so that Text256Get has a known answer after the
  // load.
  Text256Set(SavedState.toolButtonCommand, "BLOCK SUM");
  // Taken before the save, since the struct is wiped further down and these copies are then the
  // only record of what went into the file.
  const SavedStateData saved = SavedState;
  const std::string lists = Lists();
  TransferSavedState(2, "QdWInitState.sys");
  ASSERT_EQ(Errors(), "");
  // Loading fills the start-up status from the current one that was saved.
  SavedState = SavedStateData{};
  ClearLists();
  InterfaceLanguage = CommandWordLanguage = 1;
  TransferSavedState(1, "QdWInitState.sys");
  ASSERT_EQ(Errors(), "");
  SavedStateData expected = saved;
  expected.currentTableStatus = SavedStateData{}.currentTableStatus;
  EXPECT_TRUE(SameFields(SavedState, expected));
  // The font size and the switches travel as raw bytes. Random values must come back exactly as
  // they were, with none of the clamping that reading a status from text applies.
  EXPECT_EQ(std::memcmp(&SavedState.startupTableStatus.fontSize, &saved.currentTableStatus.fontSize, 4), 0);
  EXPECT_EQ(std::memcmp(SavedState.startupTableStatus.switches, saved.currentTableStatus.switches, 9), 0);
  EXPECT_EQ(Text256Get(SavedState.toolButtonCommand), "BLOCK SUM");
  EXPECT_EQ(InterfaceLanguage, 2);
  EXPECT_EQ(CommandWordLanguage, 2);
  EXPECT_EQ(Lists(), lists);
  EXPECT_EQ(RecordedIoError, 0);
}

TEST_F(SavedStateTest, AnUnrelatedPendingErrorNeitherCutsASaveNorShiftsALoad) {
  FillEverything(17);
  const SavedStateData saved = SavedState;
  const std::string lists = Lists();
  // The reference file, written before any error is pending. The second save runs with an error
  // pending and must give the same bytes.
  TransferSavedState(2, "clean.sys");
  ReportErrorText("earlier");
  TransferSavedState(2, "pending.sys");
  EXPECT_EQ(dir.read("pending.sys"), dir.read("clean.sys"));
  SavedState = SavedStateData{};
  ClearLists();
  TransferSavedState(1, "pending.sys");
  // Only the earlier message is there: neither the save nor the load added one or cleared it.
  EXPECT_EQ(Errors(), "earlier\n");
  EXPECT_EQ(SavedState.gridSettings, saved.gridSettings);
  EXPECT_EQ(Lists(), lists);
}

TEST_F(SavedStateTest, TheFileHasTheFixedLayout) {
  TransferSavedState(2, "s.sys");
  const std::string bytes = dir.read("s.sys");
  EXPECT_EQ(bytes.substr(0, 256), Header("20.04/2001_1"));
  // Byte of section 14, then the recent-tables image (capacity 32, count 0, item 256).
  EXPECT_EQ(bytes.substr(256, 7), std::string("\0\x20\0\0\0\0\x01", 7));
  // The fixed fields in bytes, grouped by section. The 72 stands for 18 colours of 4 bytes; apart
  // from the grid settings the sum is 2322.
  const size_t fields = 1 + 72 + 14 + 8 + (20 + 5 + 512) + (20 + 2 + 16) + (256 + 1 + 8) + (516 + 514) + 20 + 56 +
                        21 + 260 + kGridSettingsSize;
  // An empty list still takes 6 bytes: capacity, count and item size as two-byte words, low byte
  // first. That is 1 + 1 + 7 + 4 = 13 lists and 78 bytes.
  const size_t images = 13 * 6;  // recent tables, links, lists 1 to 7, four editor lists
  EXPECT_EQ(bytes.size(), 256 + fields + images);
}

TEST_F(SavedStateTest, HeaderOnlyLoadsAndChangesNothing) {
  FillEverything(3);
  const SavedStateData before = SavedState;
  const std::string lists = Lists();
  // The file ends exactly where the first section would begin. An end between sections is no
  // error, unlike an end inside one, and sections that are absent leave the state as it is.
  dir.write("h.sys", Header("20.04/2001_1"));
  TransferSavedState(1, "h.sys");
  EXPECT_EQ(Errors(), "");
  EXPECT_TRUE(SameFields(SavedState, before));
  EXPECT_EQ(Lists(), lists);
}

TEST_F(SavedStateTest, RefusedFilesChangeNothing) {
  // The first case has 100 more bytes after its header, so a load that went on despite the version
  // would have something to read and would alter the fields.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"other version", Header("20.04/2001_2") + std::string(100, '\x01')},
               {"short header", Header("20.04/2001_1").substr(0, 100)},
               {"empty", ""}};
  for (const auto& c : cases) {
    // Messages add up, so without this the second case would find the first one's text as well.
    ClearErrorState();
    FillEverything(5);
    InterfaceLanguage = 1;  // the refusal's words as the English configuration says them
    const SavedStateData before = SavedState;
    dir.write("bad.sys", c.bytes);
    TransferSavedState(1, "bad.sys");
    EXPECT_EQ(Errors(), "Bad File vesion bad.sys\n") << c.what;
    EXPECT_TRUE(SameFields(SavedState, before)) << c.what;
    EXPECT_EQ(RecordedIoError, 0);
  }
  ClearErrorState();
  // A file that is absent gets message 1, not the version message that an empty file gets.
  TransferSavedState(1, "none.sys");
  EXPECT_EQ(Errors(), "M1 none.sys\n");
}

TEST_F(SavedStateTest, AFileCutInsideSection7LoadsTheSectionsBefore) {
  FillEverything(11);
  const SavedStateData saved = SavedState;
  TransferSavedState(2, "s.sys");
  const std::string full = dir.read("s.sys");
  // Header, 14, 3, 1, 2, 4, 5, 6 and 10 bytes of section 7.
  const size_t upTo7 = 256 + 1 + (6 + 256) + 72 + (6 + 316 + 6 + 256) + 14 + 8 + 537;
  // The sum comes to 1734, so the file is cut at 1744, with 10 of the 38 bytes of section 7. The
  // sum counts one entry in each list on the way, as FillEverything leaves them: 256 bytes for a
  // text and 316 for a link.
  dir.write("cut.sys", full.substr(0, upTo7 + 10));
  SavedState = SavedStateData{};
  ResetColours();
  InterfaceLanguage = CommandWordLanguage = 1;
  const SavedStateData fresh = SavedState;
  TransferSavedState(1, "cut.sys");
  EXPECT_EQ(Errors(), "M8\n");
  EXPECT_EQ(SavedState.colours, saved.colours);
  EXPECT_EQ(SavedState.printTexts, saved.printTexts);
  // The languages are stored before the cut, so they are loaded although the load as a whole ends
  // with an error.
  EXPECT_EQ(InterfaceLanguage, 2);
  EXPECT_EQ(SavedState.previewInts, fresh.previewInts);  // cut short: kept as it was
  EXPECT_EQ(SavedState.gridSettings, fresh.gridSettings);
  EXPECT_EQ(RecordedIoError, 0);
}

TEST_F(SavedStateTest, ADamagedListIsRefusedWithError8) {
  TransferSavedState(2, "s.sys");
  std::string bytes = dir.read("s.sys");
  // The offsets hold only because the saved lists are empty. The recent-tables image starts at
  // 257, with its count at 259 and its item size at 261. The links image follows 6 + 72 bytes
  // later, which puts its count at 337. Words are stored low byte first, so "\x00\x02" makes the
  // item size 512 instead of 256.
  const struct {
    const char* what;
    size_t at;
    std::string patch;
  } cases[] = {{"item size of the recent tables", 256 + 1 + 4, std::string("\x00\x02", 2)},
               {"count of the recent tables", 256 + 1 + 2, std::string("\xff\xff", 2)},
               {"count of the links", 256 + 1 + 6 + 72 + 2, std::string("\xcd\x00", 2)}};
  for (const auto& c : cases) {
    ClearErrorState();
    std::string damaged = bytes;
    damaged.replace(c.at, c.patch.size(), c.patch);
    dir.write("d.sys", damaged);
    // The file holds this list empty, and its place is after both damaged images. If the load went
    // on past the damage, the entry would be gone.
    HardStackPushText(*RecentLists[1], "kept");
    TransferSavedState(1, "d.sys");
    EXPECT_NE(Errors().find("M8"), std::string::npos) << c.what;
    EXPECT_EQ(HardStackTextAt(*RecentLists[1], 0), "kept") << c.what;
    EXPECT_EQ(RecordedIoError, 0);
  }
}

TEST_F(SavedStateTest, ResetGivesTheDefaults) {
  // Random values beforehand make the two outcomes distinct: a field that is reset shows its
  // default, and a field that is kept still equals the snapshot.
  FillEverything(13);
  const SavedStateData before = SavedState;
  TransferSavedState(3, "");
  EXPECT_EQ(Errors(), "");
  const SavedStateData& s = SavedState;
  const uint32_t colours[19] = {0,
                                PercentColor(0, 0, 0),
                                PercentColor(100, 100, 100),
                                PercentColor(100, 100, 100),
                                PercentColor(100, 100, 75),
                                PercentColor(50, 50, 50),
                                PercentColor(40, 40, 40),
                                PercentColor(30, 30, 70),
                                PercentColor(0, 30, 0),
                                PercentColor(0, 45, 70),
                                PercentColor(75, 50, 50),
                                PercentColor(100, 100, 100),
                                PercentColor(90, 90, 100),
                                PercentColor(0, 0, 0),
                                PercentColor(100, 90, 20),
                                PercentColor(0, 25, 25),
                                PercentColor(100, 100, 100),
                                PercentColor(70, 100, 100),
                                PercentColor(75, 40, 35)};
  for (int c = 1; c <= 18; ++c) EXPECT_EQ(s.colours[static_cast<size_t>(c)], colours[c]) << c;
  // Pins the packing: first component in the lowest byte, then 256 and 65536 times the others. 30
  // percent of 255 is 76.5 and gives 76, and 70 percent is 178.5 and gives 178.
  EXPECT_EQ(s.colours[7], 76u + 256u * 76u + 65536u * 178u);
  EXPECT_EQ(s.colours[18], 191u + 256u * 102u + 65536u * 89u);
  EXPECT_EQ(InterfaceLanguage, 1);
  EXPECT_EQ(CommandWordLanguage, 1);
  EXPECT_EQ(s.printInts[0], 60);
  EXPECT_EQ(s.printBytes, (std::array<uint8_t, 5>{0, 0, 0, 1, 1}));
  EXPECT_EQ(s.previewInts2[3], before.previewInts2[3]);
  EXPECT_EQ(s.previewInts[1], 10);
  EXPECT_EQ(s.section10Byte, 1);
  EXPECT_EQ(s.tableSearch[512], 1);
  EXPECT_EQ(s.tableSearch[514], 0);
  EXPECT_EQ(s.tableSearch[515], 1);
  EXPECT_EQ(s.mainWindowState, 0);
  // The window bounds are not reset, and neither are the viewer block, the tool button command and
  // some entries of the preview and grid settings checked here.
  EXPECT_EQ(s.mainWindowBounds, before.mainWindowBounds);
  EXPECT_EQ(s.section15[1], (std::array<uint8_t, 28>{}));
  EXPECT_EQ(s.viewerBlock, before.viewerBlock);
  EXPECT_EQ(s.viewSwitches, (std::array<uint8_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(s.toolButtonCommand, before.toolButtonCommand);
  EXPECT_EQ(s.gridSettings[4], 29);
  EXPECT_EQ(s.gridSettings[9], 1);
  EXPECT_EQ(s.gridSettings[10], before.gridSettings[10]);
  EXPECT_EQ(s.startupTableStatus.fontSize, qdTableStatusObj{}.fontSize);
  EXPECT_EQ(recentTables.count, 0);
  EXPECT_EQ(NomencStackCount(links), 0);
  for (int i = 1; i <= kRecentListCount; ++i) EXPECT_EQ(RecentLists[i]->count, 0) << i;
  for (const HardStack& e : editorFiles) EXPECT_EQ(e.count, 0);
}

TEST_F(SavedStateTest, ASaveThatCannotBeWrittenPostsItsErrorAndKeepsTheOldFile) {
  TransferSavedState(2, "nofolder\\s.sys");
  // The message shows the path with a forward slash although the name was given with a backslash.
  EXPECT_EQ(Errors(), "M26 nofolder/s.sys (No such file or directory)\n");
  ClearErrorState();
  // A folder in the way of the file: the rename fails, the folder stays.
  dir.write("blocked.sys/inside", "x");
  TransferSavedState(2, "blocked.sys");
  // Compares only the start of the message, because the reason in brackets is the system's own
  // text.
  EXPECT_EQ(Errors().rfind("M26 blocked.sys (", 0), 0u) << Errors();
  EXPECT_EQ(dir.read("blocked.sys/inside"), "x");
}

// A save of the state the file holds leaves the file alone; any other file, a longer
// one with the same start too, is replaced.
TEST_F(SavedStateTest, ASaveOfTheStateTheFileHoldsLeavesTheFileAlone) {
  TransferSavedState(2, "s.sys");
  const std::string state = dir.read("s.sys");
  struct stat before {};
  ASSERT_EQ(::stat(dir.file("s.sys").c_str(), &before), 0);
  TransferSavedState(2, "s.sys");
  struct stat after {};
  ASSERT_EQ(::stat(dir.file("s.sys").c_str(), &after), 0);
  // A save that replaces the file renames a new one into its place, which would bring another
  // inode. The same inode means that nothing was replaced.
  EXPECT_EQ(after.st_ino, before.st_ino);
  // One byte too long, one byte too short, and the right length with a wrong first byte. A
  // comparison that checked only the length or only the common start would miss one of them.
  for (const std::string& held : {state + "x", state.substr(0, state.size() - 1), "x" + state.substr(1)}) {
    dir.write("s.sys", held);
    TransferSavedState(2, "s.sys");
    EXPECT_EQ(dir.read("s.sys"), state);
  }
  EXPECT_EQ(Errors(), "");
}

TEST_F(SavedStateTest, UnsetListsKeepTheirPlaceInTheFile) {
  TransferSavedState(2, "a.sys");
  // With the slots empty, a list is written as the same 6-byte image as an empty list. Skipping it
  // would move every section after it.
  StateStacks = StateStackSlots{};
  TransferSavedState(2, "b.sys");
  EXPECT_EQ(dir.read("a.sys"), dir.read("b.sys"));
  // Loading with the slots still empty must read past those images without an error.
  TransferSavedState(1, "a.sys");
  EXPECT_EQ(Errors(), "");
}

TEST_F(SavedStateTest, SystemPaths) {
  SetProgramFolderFromExe("C:\\APPS\\QDW\\QdW.EXE");
  EXPECT_EQ(ProgramFolder(), "C:\\APPS\\QDW");
  // An executable of another name is ignored, so the folder found first stays in force.
  SetProgramFolderFromExe("C:\\OTHER\\Prog.EXE");
  EXPECT_EQ(ProgramFolder(), "C:\\APPS\\QDW");
  InterfaceLanguage = 2;
  SetSystemPaths();
  // A reference to the one shared set, so the checks further down see what later SetSystemPaths
  // calls put there.
  const SystemPathSet& p = SystemPaths();
  EXPECT_EQ(p.helpViewer, "C:\\APPS\\QDW\\Vodex.EXE");
  EXPECT_EQ(p.blankTable, "C:\\APPS\\QDW\\QdWBLANK.BSF");
  EXPECT_EQ(p.welcomeTable, "C:\\APPS\\QDW\\WELCOME_L.BSF");
  // The start table is the blank one by default, and the state file below is a bare name without a
  // folder.
  EXPECT_EQ(p.startTable, p.blankTable);
  EXPECT_EQ(p.instanceRegistry, "C:\\APPS\\QDW\\QdWThreadList.BSF");
  EXPECT_EQ(p.stateFile, "QdWInitState.sys");
  // The working folder is the process's, as the file system spells it: a real path.
  EXPECT_EQ(WorkingFolder(), platform::NativeToSuiteName(platform::CurrentFolder()));
  EXPECT_EQ(p.recentTablesFile, WorkingFolder() + "/QdTableStack.bsf");
  InterfaceLanguage = 3;
  SetSystemPaths();
  EXPECT_EQ(p.welcomeTable, "C:\\APPS\\QDW\\WELCOME_L.BSF");
  // The program's name is found in any case and its folder kept as it is.
  SetProgramFolderFromExe("/opt/Kv Suite/bin/qdw");
  EXPECT_EQ(ProgramFolder(), "/opt/Kv Suite/bin");
  SetSystemPaths();
  EXPECT_EQ(p.helpViewer, "/opt/Kv Suite/bin/Vodex.EXE");
}
