// Chart documents in the editor: a load replaces the document only from a whole, good
// file; a merge checks the file before it drops the selection; saves report failures
// and keep the modified flag; linked charts expand inside their placeholders and charts
// that place each other stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/foundation/KvStream.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "tests/kv/editors/EditorFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for the chart file tests. It works on the one object set that EditorTest provides, so
// what a test writes to a file and what it then has open pass through the same set. The tests rely
// on WriteChart leaving that set empty: the merge test below selects number 2 and means the second
// square it added after writing the file.
class ChartDocument : public EditorTest {
 protected:
  // A chart file of two named squares.
  std::string TwoSquares(const std::string& name) {
    AddSquare(10, 10, 20, 20, "a");
    AddSquare(30, 10, 40, 20, "b");
    return WriteChart(name);
  }
  // The open document: one square "mine", modified, viewed at a view of its own.
  void OpenDocument() {
    // The zoom and origin differ from the view a written file carries (zoom 1), so a load that
    // takes over the view before it fails is noticed.
    AddSquare(50, 50, 60, 60, "mine");
    Set().modified = 1;
    ViewZoom = 0.5;
    ViewOrigin = {7, 8};
  }
  // Exact comparison of the doubles is right here: the values must be the very ones OpenDocument
  // stored, not recomputed ones.
  void ExpectDocumentUntouched() {
    EXPECT_EQ(Names(), "mine");
    EXPECT_EQ(Set().modified, 1);
    EXPECT_EQ(ViewZoom, 0.5);
    EXPECT_EQ(ViewOrigin.x, 7);
    EXPECT_EQ(ViewOrigin.y, 8);
  }
};

TEST_F(ChartDocument, ALoadReplacesTheDocumentAndTakesTheFilesView) {
  const std::string file = TwoSquares("two.kvc");
  OpenDocument();
  // The modified flag is set at this point and the load still goes through. The question about
  // unsaved changes belongs to the LOAD command, not to this function.
  ASSERT_TRUE(LoadChartIntoEditor(file));
  EXPECT_EQ(Names(), "a,b");
  EXPECT_EQ(Set().modified, 0);
  EXPECT_EQ(CurrentEditorFile, ChartFileNameOf(file)) << "names are upper-cased";
  EXPECT_EQ(ViewZoom, 1) << "the file's view";
  EXPECT_EQ(Errors(), "");
}

// Each damage leaves the open document, its view and its modified flag as they were, and
// says what went wrong.
TEST_F(ChartDocument, AFailedLoadLeavesTheDocumentAsItWas) {
  // The good file is written first and its bytes serve as the pattern for the damaged copies, so
  // each copy is wrong in one respect only.
  const std::string good = TwoSquares("two.kvc");
  std::string bytes;
  platform::ReadWholeFile(good, bytes, 1 << 20);
  const auto damaged = [&](const std::string& name, std::string b) { return dir_.write(name, b); };
  std::string bigCount = bytes;
  const int32_t huge = 60000000;
  // The object count is the first four bytes of the file. It now claims 60000000 objects where the
  // file holds two, and the load must refuse it from the length of the data.
  std::memcpy(bigCount.data(), &huge, 4);
  std::string foreign = bytes;
  // One flipped bit in the seventh byte spoils the magic and leaves the count and the length
  // right, so only the check of the magic can refuse this file.
  foreign[6] ^= 0x20;
  // The copy cut by nine bytes still has a good beginning, so its damage shows late, while objects
  // are being read. A loader that filled the open set as it read would fail here.
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"missing", dir_.file("NONE.KVC")},
      {"foreign magic", damaged("foreign.kvc", foreign)},
      {"count beyond the stream", damaged("big.kvc", bigCount)},
      {"object part cut short", damaged("cut.kvc", bytes.substr(0, bytes.size() - 9))},
      {"empty", damaged("empty.kvc", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each round starts without errors and with an empty set. Otherwise the name found in Errors
    // could come from an earlier case, and "mine" would be there several times.
    ClearAllErrors();
    ObjSetFree(Set());
    ObjSetInit(Set(), kMaxObjSetCapacity);
    OpenDocument();
    EXPECT_FALSE(LoadChartIntoEditor(c.file));
    ExpectDocumentUntouched();
    EXPECT_NE(Errors().find(ChartFileNameOf(c.file)), std::string::npos) << Errors();
  }
}

TEST_F(ChartDocument, AMergeAddsTheFilesObjectsAsTheSelectionInPlaceOfTheSelected) {
  const std::string file = TwoSquares("two.kvc");
  AddSquare(0, 0, 5, 5, "keep");
  AddSquare(50, 50, 60, 60, "gone");
  // Objects are numbered from 1, so this selects "gone". The merge removes it, and the file's two
  // squares follow "keep" as numbers 2 and 3.
  Select({2});
  ASSERT_TRUE(MergeChartFile(file));
  EXPECT_EQ(Names(), "keep,a,b");
  EXPECT_EQ(Selection(), "2,3");
  EXPECT_EQ(Set().modified, 1);
  // Dropping the selection and adding the file's objects are one step for undo, so a single
  // restore takes both back.
  RestoreUndoInEditor();
  EXPECT_EQ(Names(), "keep,gone") << "one undo brings the selection back";
}

TEST_F(ChartDocument, AMergeOfABadFileTouchesNeitherTheSelectionNorTheObjects) {
  // The length is given because the zero bytes would otherwise end the text. It counts 4 bytes of
  // count, 18 of text and the closing zero. The count reads as a modest 16, followed by bytes that
  // are no chart.
  const std::string bad = dir_.write("bad.kvc", std::string("\x10\0\0\0nothing of a chart", 23));
  AddSquare(0, 0, 5, 5, "keep");
  AddSquare(50, 50, 60, 60, "selected");
  Select({2});
  // Building the document may have set the flag. Clearing it here makes sure that a 1 found later
  // comes from the merge.
  Set().modified = 0;
  EXPECT_FALSE(MergeChartFile(bad));
  EXPECT_EQ(Names(), "keep,selected");
  EXPECT_EQ(Selection(), "2");
  EXPECT_EQ(Set().modified, 0);
  EXPECT_NE(Errors(), "");
}

TEST_F(ChartDocument, AMergeIntoAFullSetSelectsOnlyWhatItTook) {
  // The file is written before the set is replaced by one with room for three objects. With "x"
  // and "y" in it one place is left: "a" takes it, "b" is left out, and the merge still counts as
  // done.
  const std::string file = TwoSquares("two.kvc");
  ObjSetFree(Set());
  ObjSetInit(Set(), 3);
  AddSquare(0, 0, 5, 5, "x");
  AddSquare(0, 0, 5, 5, "y");
  ASSERT_TRUE(MergeChartFile(file));
  EXPECT_EQ(Names(), "x,y,a");
  EXPECT_EQ(Selection(), "3");
}

TEST_F(ChartDocument, SaveWritesTheNamedFileWithoutAskingAndClearsTheFlag) {
  int asked = 0;
  // The stub counts its calls and gives back no name. A document that already has a file name must
  // be saved without reaching it.
  EditorWindow.fileDialog = [&](int32_t, std::string_view, bool) {
    ++asked;
    return std::string();
  };
  AddSquare(10, 10, 20, 20, "a");
  // The name is given without an extension and ChartFileNameOf supplies it, which is why the file
  // is read back with one below.
  CurrentEditorFile = ChartFileNameOf(dir_.file("out"));
  Set().modified = 1;
  ExecChartEditorCommand("save");
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(Set().modified, 0);
  ObjSetType back;
  std::string scope;
  // The file is read into a set of its own, so the check sees what reached the disk and not what
  // is still open in the editor.
  ASSERT_TRUE(ReadChartFile(back, dir_.file("OUT.KVC"), kEditorStreamCapacity, scope, false));
  EXPECT_EQ(back.count, 1);
}

TEST_F(ChartDocument, ASaveThatCannotWriteIsReportedAndKeepsTheFlag) {
  AddSquare(10, 10, 20, 20, "a");
  Set().modified = 1;
  // A file stands where the folder of the target should be.
  const std::string notAFolder = dir_.write("plain", "x");
  // The path runs through a plain file, so no file can be created there, whatever rights the test
  // has.
  CurrentEditorFile = ChartFileNameOf(notAFolder + "/chart");
  EXPECT_FALSE(SaveChart());
  EXPECT_EQ(Set().modified, 1);
  EXPECT_NE(Errors().find("chart.KVC"), std::string::npos) << Errors();
}

TEST_F(ChartDocument, SaveAsAsksBeforeOverwritingAndExportKeepsTheDocumentsName) {
  AddSquare(10, 10, 20, 20, "a");
  // The existing file holds only "a". The two squares added afterwards are the document, "b" as
  // number 1 and "c" as number 2.
  const std::string existing = WriteChart("taken.kvc");
  AddSquare(10, 10, 20, 20, "b");
  AddSquare(30, 10, 40, 20, "c");
  std::string chosen = existing;
  // The stubs capture chosen and answer by reference, so the test changes the replies between
  // commands without installing them again.
  EditorWindow.fileDialog = [&](int32_t type, std::string_view, bool save) {
    EXPECT_EQ(type, 9);
    EXPECT_TRUE(save);
    return chosen;
  };
  std::string question;
  bool answer = false;
  EditorWindow.askYesNo = [&](std::string_view, std::string_view text) {
    question = text;
    return answer;
  };
  ExecChartEditorCommand("SAVEAS");
  EXPECT_NE(question.find(ChartFileNameOf(existing)), std::string::npos);
  EXPECT_EQ(CurrentEditorFile, "") << "No keeps the file and the name";
  answer = true;
  ExecChartEditorCommand("SAVEAS");
  EXPECT_EQ(CurrentEditorFile, ChartFileNameOf(existing));
  chosen = dir_.file("part");
  // Export writes the selected objects only: of "b" and "c" just number 2 goes to the file, and
  // the file read back must hold one object named "c".
  Select({2});
  ExecChartEditorCommand("EXPORT");
  EXPECT_EQ(CurrentEditorFile, ChartFileNameOf(existing));
  ObjSetType back;
  std::string scope;
  ASSERT_TRUE(ReadChartFile(back, dir_.file("PART.KVC"), kEditorStreamCapacity, scope, false));
  ASSERT_EQ(back.count, 1);
  EXPECT_EQ(GetObjAttrName(back.at(1).attr), "c");
}

TEST_F(ChartDocument, NewAndLoadAskBeforeDroppingChangesAndCancelKeepsThem) {
  AddSquare(10, 10, 20, 20, "a");
  Set().modified = 1;
  // The answers are numbers: -1 is Cancel and 0 is No.
  int32_t answer = -1;
  int asked = 0;
  EditorWindow.askYesNoCancel = [&](std::string_view, std::string_view) {
    ++asked;
    return answer;
  };
  EditorWindow.fileDialog = [](int32_t, std::string_view, bool) { return std::string(); };
  ExecChartEditorCommand("NEW");
  ExecChartEditorCommand("LOAD");
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Names(), "a") << "Cancel keeps the document";
  answer = 0;
  ExecChartEditorCommand("NEW");
  EXPECT_EQ(Set().count, 0) << "No drops the changes";
  AddSquare(10, 10, 20, 20, "a");
  // The flag is cleared after the square is added, since only a modified document brings up the
  // question. The count of questions stays at 3: two cancelled and one answered No.
  Set().modified = 0;
  ExecChartEditorCommand("NEW");
  EXPECT_EQ(asked, 3) << "an unmodified document is not asked about";
}

// ---- Linked charts ----

class LinkedCharts : public ChartDocument {
 protected:
  // Chart NAME: squares given centred on the origin, optionally with commands.
  struct Item {
    int32_t x1, y1, x2, y2;
    // The default lets a square without a command be listed with five values.
    std::string name, command = "";
  };
  // The squares are added to the open set and written from it, so the set must be empty when this
  // is called.
  std::string Chart(const std::string& name, const std::vector<Item>& items) {
    for (const Item& i : items) AddSquare(i.x1, i.y1, i.x2, i.y2, i.name, i.command);
    return WriteChart(name);
  }
  void SetUp() override {
    ChartDocument::SetUp();
    // Placeholders name their charts without a folder, so both the chart folder and the current
    // folder point to the test's directory.
    EditorChartFolder = dir_.path();
    platform::SetCurrentFolder(dir_.path());
  }
  void TearDown() override {
    // The current folder belongs to the whole process. Left changed, it would carry over into the
    // tests that run afterwards.
    platform::SetCurrentFolder(saved_);
    ChartDocument::TearDown();
  }
  // Read when the fixture is constructed, which is before SetUp changes the folder.
  std::string saved_ = platform::CurrentFolder();
};

TEST_F(LinkedCharts, APlaceholderIsReplacedByTheObjectsThatFitInside) {
  Chart("INNER.KVC", {{-10, -10, 10, 10, "fits"},
                      {-60, -5, -40, 5, "sticks out"},
                      {-20, -20, 20, 20, "PRIVATE_REGION"},
                      {-5, -5, 5, 5, "teleport", "#TP 1"}});
  // The placeholder spans 50..90 by 30..70, so its centre is (70,50) and "fits" lands with its
  // corner at 70-10, 50-10. "sticks out" would begin at x 10, left of the placeholder.
  // PRIVATE_REGION would fill it exactly and is left out all the same. The teleport at the right
  // has a command with # too, but names no chart to place and stays.
  const int32_t region = AddSquare(0, 0, 150, 100, "region");
  AddSquare(50, 30, 90, 70, "place", "#INNER.KVC");
  AddSquare(120, 70, 140, 90, "teleport", "#TP INNER");
  Select({region});
  ExecChartEditorCommand("IMPORTREGION");
  EXPECT_EQ(Names(), "region,teleport,fits,teleport");
  const IRectObj b = Bounds(3);
  EXPECT_EQ(b.x1, 60) << "moved by the placeholder's centre";
  EXPECT_EQ(b.y1, 40);
  EXPECT_EQ(Set().modified, 1);
}

TEST_F(LinkedCharts, ChartsThatPlaceEachOtherStop) {
  // The squares "toB" and "toA" have the same size, so the shrinking of the room inside a
  // placeholder would never bring the expansion to an end.
  Chart("A.KVC", {{-30, -30, 30, 30, "inA"}, {-20, -20, 20, 20, "toB", "#B.KVC"}});
  Chart("B.KVC", {{-30, -30, 30, 30, "inB"}, {-20, -20, 20, 20, "toA", "#A.KVC"}});
  const int32_t region = AddSquare(0, 0, 190, 140, "region");
  AddSquare(40, 30, 120, 110, "place", "#A.KVC");
  Select({region});
  ExpandLinkedCharts(0, 1);
  // The limit is loose on purpose: the test asks that the expansion ends, not at which object.
  EXPECT_LT(Set().count, 20) << Names();
  for (int32_t i = 1; i <= Set().count; ++i) {
    const std::string& c = Set().at(i).attr.command;
    EXPECT_TRUE(c.empty() || c[0] != '#') << Name(i) << " still names a chart: " << c;
  }
}

// A chain of charts, each placing the next: whichever run meets a placeholder, no chart
// deeper than 16 links is placed.
TEST_F(LinkedCharts, AChainOfChartsStopsSixteenLinksDeep) {
  // Every chart holds a marker and a placeholder as large as the one it is put into, so the fit
  // never stops the chain. With 22 files on disk the sixteenth link is reached well before a file
  // is lacking.
  for (int k = 1; k <= 22; ++k) {
    ObjSetClear(Set());
    AddSquare(-100, -100, 100, 100, "m" + std::to_string(k));
    // A chart file keeps the click command of an active object.
    Set().at(AddSquare(-200, -200, 200, 200, "to", "#L" + std::to_string(k + 1) + ".KVC")).attr.style = 1;
    WriteChart("L" + std::to_string(k) + ".KVC");
  }
  ObjSetClear(Set());
  const int32_t region = AddSquare(-1000, -1000, 1000, 1000, "region");
  AddSquare(-200, -200, 200, 200, "place", "#L1.KVC");
  Select({region});
  ExecChartEditorCommand("IMPORTREGION");
  std::string markers;
  // Only the markers begin with m. Their order in the set shows that each chart was placed once
  // and in the order of the links.
  for (int32_t i = 1; i <= Set().count; ++i)
    if (Name(i)[0] == 'm') markers += Name(i) + ",";
  EXPECT_EQ(markers, "m1,m2,m3,m4,m5,m6,m7,m8,m9,m10,m11,m12,m13,m14,m15,m16,") << Names();
}

TEST_F(LinkedCharts, APlaceholderWithoutItsFileOrTooSmallToSeeStays) {
  Chart("A.KVC", {{-5, -5, 5, 5, "x"}});
  AddSquare(0, 0, 150, 100, "region");
  AddSquare(50, 30, 90, 70, "no file", "#NOWHERE");
  // This one names a chart that exists, so only its size of one unit can be what keeps it from
  // being replaced.
  AddSquare(10, 10, 11, 11, "tiny", "#A.KVC");
  Select({1});
  ExpandLinkedCharts(0, 1);
  EXPECT_EQ(Names(), "region,no file,tiny");
}

TEST_F(LinkedCharts, DeletingInARegionKeepsOrRemovesTheRegionObject) {
  // The first round leaves objects behind, so the set is rebuilt for each. "across" reaches from
  // 90 to 120 over the region's edge at 100 and survives both rounds, as only objects wholly
  // inside are deleted.
  for (const bool itself : {false, true}) {
    ObjSetFree(Set());
    ObjSetInit(Set(), kMaxObjSetCapacity);
    AddSquare(0, 0, 100, 100, "region");
    AddSquare(10, 10, 20, 20, "in");
    AddSquare(90, 90, 120, 120, "across");
    DeleteObjectsInRegion(1, itself);
    EXPECT_EQ(Names(), itself ? "across" : "region,across");
  }
}

}  // namespace
}  // namespace kvtest
