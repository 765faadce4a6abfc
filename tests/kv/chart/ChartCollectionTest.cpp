// Chart-collection files as untrusted input, and the browser's commands on its state.
#include "kv/chart/files/ChartCollection.h"

#include <gtest/gtest.h>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "platform/Paths.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;
using kvtest::Figure;
using kvtest::FigureObject;
using kvtest::Square;

namespace {

// Writes chart collections to a temporary folder, reads them back whole or damaged, and drives the
// collection browser by its text commands. Most browser tests write a file of named squares, load
// it through Open and then check the entries, the current number and the bytes on disk. The
// browser, its callbacks, the scope line and the error state are global, so the fixture puts the
// browser and scope line back after each test. The chart's own set and selection come from the
// base fixture and supply the objects that are inserted.
class Collection : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    // Many tests here cause errors on purpose and read them from the error state afterwards.
    QuietErrors = 1;
  }
  // The fresh browser state also drops the callbacks, which capture locals of the test by
  // reference and must not outlive it. The scope line is cleared because it would otherwise be
  // written into the next test's collections.
  void TearDown() override {
    FreeCollectionBrowser();
    CollectionBrowser = CollectionBrowserState{};
    SharedScopeLine.clear();
    ChartFixture::TearDown();
  }
  // A collection of n squares named e1..en, each centred on the origin.
  std::string WriteCollection(const std::string& name, int32_t n) {
    ObjSetType set;
    ObjSetInit(set, kMaxObjSetCapacity);
    for (int32_t i = 1; i <= n; ++i) {
      // Entry i is 10 * i wide, so the entries differ in shape as well as in name: e2 starts as x
      // 200..220.
      auto o = FigureObject(Figure({Square(100 * i, 0, 100 * i + 10 * i, 10)}));
      SetObjAttrName(o->attr, "e" + std::to_string(i));
      // Position count + 1 appends, which keeps the entries in the order of their names.
      EXPECT_TRUE(AddToChartCollection(set, o, set.count + 1));
    }
    EXPECT_TRUE(SaveChartCollection(set, dir.file(name)));
    return dir.file(name);
  }
  std::string Name(int32_t n) { return GetObjAttrName(CollectionBrowser.collection->at(n).attr); }
  // Hides the base's Open(w, h), which sets up the canvas; the base SetUp still calls its own one.
  // This one loads by way of the browser's file name, as a later SAVE writes to that same name.
  void Open(const std::string& file) {
    CollectionBrowser.fileName = file;
    ReloadCollection();
  }
  // Selects in the chart's main set, the source for INSERT and APPEND; the browser's current entry
  // is a separate number and stays as it is.
  void SelectInChart(int32_t n) {
    ClearIArray(*ChartEdit.selection);
    PushIArray(*ChartEdit.selection, n);
  }
  testsupport::TempDir dir;
};

TEST_F(Collection, AWrittenCollectionReadsBackByteForByte) {
  SharedScopeLine = "SCOPE: -1000 1000 -1000 1000 0";
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  auto fig = FigureObject(Figure({Square(10, 10, 30, 50), {{0, 0}, {5, 9}}}));
  SetObjAttrName(fig->attr, "tower");
  fig->attr.command = "URL tower.htm";
  ASSERT_TRUE(AddToChartCollection(set, fig, 1));
  auto group = NewChartObject(kKindGroup);
  AddGroupMember(*group->group, FigureObject(Figure({Square(0, 0, 4, 4)})));
  AddGroupMember(*group->group, FigureObject(Figure({Square(10, 10, 14, 14)})));
  UpdateChartObjectBounds(*group);
  // Inserting at position 1 again pushes the figure back, so the group is entry 1 and "tower" is
  // entry 2 when read back.
  ASSERT_TRUE(AddToChartCollection(set, group, 1));
  ASSERT_TRUE(SaveChartCollection(set, dir.file("A.KVM")));
  const std::string first = dir.read("A.KVM");

  ObjSetType back;
  std::string description;
  ASSERT_TRUE(LoadChartCollection(back, dir.file("A.KVM"), description));
  EXPECT_EQ(description, "SCOPE: -1000 1000 -1000 1000 0");
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.modified, 0);
  EXPECT_EQ(GetObjAttrName(back.at(2).attr), "tower");
  ASSERT_TRUE(SaveChartCollection(back, dir.file("B.KVM")));
  // Comparing the second file with the first also covers what the checks above don't name, such as
  // the command text and the members of the group.
  EXPECT_TRUE(dir.read("B.KVM") == first);
}

TEST_F(Collection, EntriesAreCentredOnTheOrigin) {
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  auto o = FigureObject(Figure({Square(100, 200, 140, 260)}));
  EXPECT_FALSE(AddToChartCollection(set, o, 2)) << "only up to count + 1";
  // A refused object stays with the caller, so the same pointer can be offered again below.
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(AddToChartCollection(set, o, 1));
  IRectObj b;
  ChartObjectBounds(set.at(1), b);
  // The object is 40 by 60, so centred it spans x -20..20 and y -30..30, and each pair of edges
  // sums to 0.
  EXPECT_EQ(b.x1 + b.x2, 0);
  EXPECT_EQ(b.y1 + b.y2, 0);
}

TEST_F(Collection, DamagedOrForeignFilesLeaveTheSetUntouched) {
  WriteCollection("GOOD.KVM", 3);
  const std::string good = dir.read("GOOD.KVM");
  // A chart file: its magic is not the collection's.
  ChartFixture::Add(Figure({Square(0, 0, 5, 5)}));
  ASSERT_TRUE(SaveChartFile(dir.file("CHART.KVC"), 1));
  // A file starts with a four-byte length, low byte first, so the two altered prefixes read as
  // 65535 and -1. The explicit 4 in the string constructors is needed because a zero byte would
  // otherwise end the literal early.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the objects", good.substr(0, good.size() - 7)},
      {"cut in the magic", good.substr(0, 20)},
      {"empty", ""},
      {"length larger than the file", std::string("\xFF\xFF\x00\x00", 4) + good.substr(4)},
      {"negative length", std::string("\xFF\xFF\xFF\xFF", 4) + good.substr(4)},
      {"chart file", dir.read("CHART.KVC")},
  };
  // The stored count sits after the magic and the description; make it huge.
  std::string manyCount = good;
  // Skips the length prefix, the 32 bytes of magic, the description's length byte and its text,
  // and 4 bytes more: with a description of L characters the count is at 41 + L. The cast to
  // uint8_t keeps a length above 127 from turning negative.
  const size_t countAt = 4 + 32 + 1 + size_t(uint8_t(good[4 + 32])) + 4;
  // Changes the highest byte only, so the count 3 becomes 0x7F000003: huge but still positive,
  // which a check for negative counts alone would let through.
  manyCount[countAt + 3] = '\x7F';
  for (const Case& c : cases) {
    dir.write("BAD.KVM", c.bytes);
    ObjSetType set;
    // Capacity 7 and the text "kept" are markers: a load that changed its outputs before it failed
    // would show up in them.
    ObjSetInit(set, 7);
    std::string description = "kept";
    EXPECT_FALSE(LoadChartCollection(set, dir.file("BAD.KVM"), description)) << c.name;
    EXPECT_EQ(set.capacity, 7) << c.name;
    EXPECT_EQ(set.count, 0) << c.name;
    EXPECT_EQ(description, "kept") << c.name;
  }
  dir.write("BAD.KVM", manyCount);
  ObjSetType set;
  std::string description;
  EXPECT_FALSE(LoadChartCollection(set, dir.file("BAD.KVM"), description));
  EXPECT_EQ(set.count, 0);
  // The browser is given an empty set with full capacity, so it can still take entries after a
  // failed load.
  Open(dir.file("CHART.KVC"));
  EXPECT_EQ(CollectionBrowser.collection->count, 0) << "the browser shows an empty collection";
  EXPECT_EQ(CollectionBrowser.collection->capacity, kMaxObjSetCapacity);
}

// One past what a collection file holds is said to be too large, not blamed on the file,
// and the old file stays; a file that cannot be made is named as such.
TEST_F(Collection, ACollectionTooLargeToSaveIsSaidSoAndKeepsTheOldFile) {
  const std::string file = WriteCollection("BIG.KVM", 2);
  const std::string old = dir.read("BIG.KVM");
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  std::vector<IPoint> points;
  for (int32_t i = 0; i < kMaxContourNodes; ++i) points.push_back({i, i % 7});
  auto o = FigureObject(Figure({points}));
  // Pushed straight into the set, without the centring of AddToChartCollection; only the size of
  // the written object matters here.
  ObjSetPush(set, o);
  ClearAllErrors();
  // The limit is passed in as 100000 bytes, so one contour with the most nodes allowed is enough
  // to exceed it.
  EXPECT_FALSE(SaveChartCollection(set, file, 100000));
  ASSERT_EQ(ErrorTextStack->count, 1);
  EXPECT_EQ(HardStackText(*ErrorTextStack, 0),
            "The collection is too large to save: a collection file holds at most 100000 bytes: \"" + file + "\"");
  EXPECT_EQ(IoErrorCode, 0) << "no input or output failed";
  EXPECT_TRUE(dir.read("BIG.KVM") == old);
  // The set still counts as changed, since nothing of it reached the disk.
  EXPECT_EQ(set.modified, 1);
  ClearAllErrors();
  EXPECT_FALSE(SaveChartCollection(set, dir.file("NO/SUCH/FOLDER.KVM")));
  ASSERT_EQ(ErrorTextStack->count, 1);
  // rfind with position 0 matches only at the start, so this checks that the text begins with
  // message 35, whatever follows it.
  EXPECT_EQ(HardStackText(*ErrorTextStack, 0).rfind(GetErrorMessage(35), 0), 0u) << HardStackText(*ErrorTextStack, 0);
  ClearAllErrors();
}

TEST_F(Collection, AppendAndInsertTakeTheChartsSelectedObject) {
  Open(WriteCollection("C.KVM", 3));
  ASSERT_EQ(CollectionBrowser.collection->count, 3);
  EXPECT_EQ(CollectionBrowser.current, 1);
  ExecCollectionCommand("append");
  EXPECT_EQ(CollectionBrowser.collection->count, 3) << "nothing selected in the chart";

  ChartFixture::Add(Figure({Square(1000, 1000, 1040, 1020)}));
  SetObjAttrName(Set().at(1).attr, "new");
  SelectInChart(1);
  // The blanks around this command and the lower case of the one above show that neither has to
  // match exactly.
  ExecCollectionCommand(" INSERT ");
  ASSERT_EQ(CollectionBrowser.collection->count, 4);
  EXPECT_EQ(Name(1), "new");
  EXPECT_EQ(CollectionBrowser.current, 1);
  IRectObj b;
  ChartObjectBounds(CollectionBrowser.collection->at(1), b);
  // The square from x 1000..1040 arrives as -20..20, while the chart's own object stays where it
  // was.
  EXPECT_EQ(b.x1 + b.x2, 0) << "centred";
  EXPECT_EQ(Set().at(1).poly->bounds.x1, 1000) << "the chart keeps its object";

  ExecCollectionCommand("APPEND");
  EXPECT_EQ(CollectionBrowser.collection->count, 5);
  EXPECT_EQ(CollectionBrowser.current, 5);
  EXPECT_EQ(CollectionBrowser.collection->modified, 1);

  // NEW leaves no current entry to insert before, so INSERT has to make the object entry 1 itself.
  ExecCollectionCommand("NEW");
  ExecCollectionCommand("INSERT");
  EXPECT_EQ(CollectionBrowser.collection->count, 1) << "an empty collection takes it too";
  EXPECT_EQ(CollectionBrowser.current, 1);
}

TEST_F(Collection, DeletingTheLastEntryMovesTheCurrentOneBack) {
  Open(WriteCollection("C.KVM", 3));
  CollectionBrowser.current = 3;
  ExecCollectionCommand("DELETE");
  EXPECT_EQ(CollectionBrowser.collection->count, 2);
  // Entry 3 no longer exists, so the current number drops to the new last entry.
  EXPECT_EQ(CollectionBrowser.current, 2);
  EXPECT_EQ(Name(2), "e2");
}

TEST_F(Collection, SavingUnderANameWithABlankIsRefused) {
  Open(WriteCollection("C.KVM", 3));
  CollectionBrowser.fileName = dir.file("my coll.KVM");
  ExecCollectionCommand("SAVE");
  // The command reports the error itself and empties the pending state, so the message can only be
  // read from LastErrorText.
  EXPECT_EQ(LastErrorText, "Invalid File Name \"" + dir.file("my coll.KVM") + "\"");
  EXPECT_FALSE(platform::FileExists(dir.file("my coll.KVM")));
  EXPECT_FALSE(HasPendingError()) << "shown and emptied";

  CollectionBrowser.fileName = dir.file("COPY.KVM");
  ExecCollectionCommand("SAVE");
  EXPECT_TRUE(dir.read("COPY.KVM") == dir.read("C.KVM"));
}

TEST_F(Collection, SaveWithoutANameAsksForOne) {
  ExecCollectionCommand("NEW");
  EXPECT_EQ(CollectionBrowser.collection->count, 0);
  EXPECT_EQ(CollectionBrowser.current, 0);
  int asked = 0;
  // Stands in for the file dialog: true means a name was chosen, which SAVE then writes to and
  // keeps as the browser's file name.
  CollectionBrowser.actions.chooseSave = [&](std::string& name) {
    ++asked;
    name = dir.file("NEW.KVM");
    return true;
  };
  ExecCollectionCommand("SAVE");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(platform::FileExists(dir.file("NEW.KVM")));
  EXPECT_EQ(CollectionBrowser.fileName, dir.file("NEW.KVM"));
}

TEST_F(Collection, AClickRightOfTheLastThumbnailSelectsTheLastEntry) {
  Open(WriteCollection("C.KVM", 3));
  CollectionBrowser.cellSize = 40;
  CollectionBrowser.visibleCount = 10;
  // 395 / 40 gives the tenth cell, but there are only three entries, so the choice is held at 3.
  EXPECT_TRUE(SelectCollectionCell(395));
  EXPECT_EQ(CollectionBrowser.current, 3);
  // The result tells whether the current entry changed: 90 / 40 is the third cell, already
  // current, while 45 / 40 below is the second.
  EXPECT_FALSE(SelectCollectionCell(90)) << "the same entry";
  EXPECT_TRUE(SelectCollectionCell(45));
  EXPECT_EQ(CollectionBrowser.current, 2);
}

TEST_F(Collection, TheChosenEntryGoesToTheScratchObject) {
  Open(WriteCollection("C.KVM", 3));
  CollectionBrowser.current = 2;
  LoadCurrentItemIntoScratch();
  ASSERT_NE(ChartEdit.scratch, nullptr);
  EXPECT_EQ(GetObjAttrName(ChartEdit.scratch->attr), "e2");
}

TEST_F(Collection, ClosingAChangedCollectionAsks) {
  Open(WriteCollection("C.KVM", 3));
  ExecCollectionCommand("DELETE");
  std::string text;
  int answer = 2;
  // Answers are 0 for Yes, 1 for No and 2 for Cancel. The callback reads the local by reference,
  // so changing it later changes the next reply.
  CollectionBrowser.actions.askSave = [&](const std::string&, const std::string& t) {
    text = t;
    return answer;
  };
  EXPECT_FALSE(CanCloseCollectionBrowser()) << "Cancel keeps it open";
  EXPECT_EQ(text.rfind("\"" + dir.file("C.KVM") + "\" ", 0), 0u);
  answer = 1;
  EXPECT_TRUE(CanCloseCollectionBrowser()) << "No closes without saving";
  // Reloading finds all three entries on disk, which proves that No didn't write, and gives the
  // next DELETE a full set to work on. The call overwrites text with the description.
  EXPECT_EQ(LoadChartCollection(*CollectionBrowser.collection, dir.file("C.KVM"), text), true);
  EXPECT_EQ(CollectionBrowser.collection->count, 3);
  ExecCollectionCommand("DELETE");
  answer = 0;
  EXPECT_TRUE(CanCloseCollectionBrowser());
  ObjSetType back;
  ASSERT_TRUE(LoadChartCollection(back, dir.file("C.KVM"), text));
  EXPECT_EQ(back.count, 2) << "Yes saved";
}

}  // namespace
