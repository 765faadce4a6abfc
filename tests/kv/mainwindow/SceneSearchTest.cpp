// The search (global command 22) over a chart of named figures and a scene of titled
// objects: what it marks, selects, tells when nothing is found, and lists in its report.
#include <gtest/gtest.h>

#include <QByteArray>

#include <filesystem>

#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneSearch.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/language/LanguageFixture.h"

namespace kvtest {
namespace {

using namespace kv;

class SceneSearch : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    LoadBuiltCommandWords();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    ScreenClipRect = IRectObj{-100, -100, 99, 99, 200, 200};
    CreateMarkedRects();
    CreateObjectSet();
    SelectedObjects.clear();
    ObjSetInit(chart_, kMaxObjSetCapacity);
    for (const char* name : {"North gate", "South gate", "Tower"}) {
      auto f = Figure({Square(0, 0, 10, 10)});
      ObjSetAddPoly(chart_, f);
      SetObjAttrName(chart_.at(chart_.count).attr, name);
    }
    ChartEdit.mainSet = &chart_;
    for (const char* title : {"Gatekeeper", "Boat"}) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      BMFast image;
      InitBMFast(image, 8, 8, 4);
      MakeStillPicture(*o->Picture, image, -1, 40, 40);
      o->X = o->Y = 40;
      o->Picture->Title.Text = title;
      InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    }
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      shown_ = c.formCaption + ": " + (c.memoLines.empty() ? c.label1 : c.memoLines.front());
    };
    SearchDialogHook = [this](SearchSettingsRec& s) {
      s = chosen_;
      return true;
    };
  }
  void TearDown() override {
    SearchDialogHook = nullptr;
    ErrorWindowHook = nullptr;
    ChartEdit.mainSet = nullptr;
    ObjSetFree(chart_);
    SelectedObjects.clear();
    FreeObjectSet();
    FreeMarkedRects();
    DefaultSearchSettings();
    WindowActions = MainWindowActions{};
    LanguageTest::TearDown();
  }
  // Global command 22, the dialog answering with `chosen_`.
  void Search() {
    GlobalCommand c;
    c.number = 22;
    ExecGlobalCommand(c);
  }
  std::vector<std::pair<int32_t, int32_t>> Marks() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < MarkedRects->count; ++i) {
      ChartMark m;
      GetHardStackItem(*MarkedRects, i, &m);
      out.push_back({m.kind, m.position});
    }
    return out;
  }
  ObjSetType chart_;
  SearchSettingsRec chosen_;
  std::string shown_;
};

using Finds = std::vector<std::pair<int32_t, int32_t>>;

// The dialog descriptions run, for a hook that takes no state.
std::vector<std::string>& Dialogs() {
  static std::vector<std::string> runs;
  return runs;
}

TEST_F(SceneSearch, ChartAndSceneFindsAreMarkedAndOnlySceneFindsSelected) {
  chosen_.text = "gate";
  SelectedObjects = {2};
  Search();
  EXPECT_EQ(Marks(), (Finds{{kMarkKindChart, 1}, {kMarkKindChart, 2}, {kMarkKindScene, 1}}));
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  EXPECT_EQ(SearchSettings.text, "gate") << "kept for the next search";
  EXPECT_EQ(shown_, "");
  // The marks' bounds span the chart finds and the scene find.
  const IRectObj r = MarkedRectsBounds();
  EXPECT_EQ(r.x1, 0);
  EXPECT_GE(r.x2, 40);
}

TEST_F(SceneSearch, StopAtFirstLeavesTheSceneUnsearchedAfterAChartFind) {
  chosen_.text = "GATE";
  chosen_.stopAtFirst = 1;
  Search();
  EXPECT_EQ(Marks(), (Finds{{kMarkKindChart, 1}}));
  chosen_.text = "boat";
  Search();
  EXPECT_EQ(Marks(), (Finds{{kMarkKindScene, 2}}));
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{2});
}

TEST_F(SceneSearch, NothingFoundIsSaidAndWithoutMarkAllTheMarksGo) {
  chosen_.text = "castle";
  Search();
  EXPECT_EQ(shown_, "Search results: Search word \"castle\" not found");
  EXPECT_TRUE(Marks().empty());
  chosen_.text = "tower";
  chosen_.markAll = 0;
  Search();
  EXPECT_TRUE(Marks().empty());
  // An empty text or a cancelled dialog searches nothing.
  shown_.clear();
  chosen_.text = "  ";
  Search();
  SearchDialogHook = [](SearchSettingsRec&) { return false; };
  Search();
  EXPECT_EQ(shown_, "");
}

// The report's columns stand under their own titles: the name under "Name", the
// kind of find under "Kind", its place under "Number", the figure's or picture's kind under
// "Type". Its base goes to the working folder, and to the person's home folder when the
// working folder is the program's.
TEST_F(SceneSearch, TheReportListsEveryFindByNameUnderItsTitles) {
  testsupport::TempDir dir(true), home;
  struct Saved {
    std::string program = ProgramDir, work = WorkDir;
    QByteArray home = qgetenv("HOME");
    ~Saved() {
      ProgramDir = program;
      WorkDir = work;
      qputenv("HOME", home);
      DoneVarTable(Globals);
    }
  } saved;
  qputenv("HOME", QByteArray::fromStdString(home.path()));
  // The global variables a started system has.
  InitVarTable(Globals, 10, "GLOBALS");
  chosen_.text = "a";  // North gate, South gate, Gatekeeper, Boat
  chosen_.report = 1;
  chosen_.select = 0;
  LineExecutorHook = [](std::string_view line, bool& ok, std::string&) {
    ok = false;
    Dialogs().push_back(std::string(line));
  };
  for (const bool inProgramFolder : {true, false}) {
    SCOPED_TRACE(inProgramFolder ? "Kv works in its program folder" : "Kv works in a folder of its own");
    ProgramDir = inProgramFolder ? dir.path() : home.file("program");
    WorkDir = dir.path();
    Dialogs().clear();
    Search();
    EXPECT_EQ(Dialogs(), std::vector<std::string>{kSearchReportDialog});
    const std::string folder = inProgramFolder ? home.path() : dir.path();
    EXPECT_EQ(SearchReportBaseName(), folder + "/" + kSearchReportBaseFile);
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + kSearchReportBaseFile));
    if (inProgramFolder) {
      EXPECT_FALSE(std::filesystem::exists(dir.file(kSearchReportBaseFile)));
    }
    TypedValue named;
    FindGlobalValue(kSearchReportVariable, named);
    EXPECT_EQ(ValueText(named), SearchReportBaseName()) << "the form finds the base by this name";
    BaseFileObj base;
    OpenBase(base, SearchReportBaseName());
    ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
    ASSERT_EQ(base.rowCount, 4);
    std::vector<std::string> names;
    for (int32_t r = 1; r <= 4; ++r) names.push_back(TrimText(ReadBaseCell(base, r, 1)));
    EXPECT_EQ(names, (std::vector<std::string>{"Boat", "Gatekeeper", "North gate", "South gate"}));
    ASSERT_TRUE(base.format);
    std::vector<std::string> titles, boat, gate;
    for (int32_t c = 1; c <= 8; ++c) {
      titles.push_back(TrimText(ColumnTitle(*base.format, c)));
      boat.push_back(TrimText(ReadBaseCell(base, 1, c)));
      gate.push_back(TrimText(ReadBaseCell(base, 3, c)));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Name", "Kind", "Number", "Type", "x0", "y0", "dx", "dy"}));
    EXPECT_EQ(boat[0], "Boat");
    EXPECT_EQ(boat[1], TrimText(GetSystemMessage(318))) << "a scene object";
    EXPECT_EQ(boat[2], "2") << "its place in the scene";
    EXPECT_EQ(gate[1], TrimText(GetSystemMessage(317))) << "a chart object";
    EXPECT_EQ(gate[2], "1");
    EXPECT_EQ(gate[6], "11") << "the figure's width";
    CloseBase(base);
  }
  LineExecutorHook = nullptr;
}

// With mark all, every find gets a temporary star at its centre, played from the star
// movie of the program folder; without that file the search leaves the scene alone.
TEST_F(SceneSearch, MarkAllPutsAStarOnEveryFind) {
  testsupport::TempDir dir(true);
  struct Folders {
    std::string program = ProgramDir, work = WorkDir;
    ~Folders() {
      ProgramDir = program;
      WorkDir = work;
    }
  } saved;
  ProgramDir = WorkDir = dir.path();
  chosen_.text = "gate";
  Search();
  EXPECT_EQ(ObjectSet->Count, 2) << "no star file, no stars";

  PixCollObj c;
  InitPicCollection(c, 4, 4, 4);
  AttachPicCollectionView(c);
  for (int32_t k = 0; k < 2; ++k) {
    InsertPicCollectionFrame(c, k);
    SelectPicCollectionFrame(c, k + 1);
    FillBMFastRect(*c.frameView, 0, 0, 3, 3, 0xFFFF00);
  }
  SavePicCollection(c, dir.file(kMarkStarFile));
  Search();
  ASSERT_EQ(Marks(), (Finds{{kMarkKindChart, 1}, {kMarkKindChart, 2}, {kMarkKindScene, 1}}));
  ASSERT_EQ(ObjectSet->Count, 5);
  EXPECT_EQ(ObjectSet->MovieNames, std::vector<std::string>{kMarkStarFile});
  for (int32_t i = 0; i < 3; ++i) {
    ChartMark m;
    GetHardStackItem(*MarkedRects, i, &m);
    IRectObj r;
    ASSERT_TRUE(MarkToRect(m, r));
    const TKvObject& star = *ObjectSet->At(3 + i);
    EXPECT_EQ(star.X, (r.x1 + r.x2) / 2) << i;
    EXPECT_EQ(star.Y, (r.y1 + r.y2) / 2) << i;
    EXPECT_EQ(star.Picture->Kind, kPictureMovieRef);
    ASSERT_TRUE(star.Picture->MovieRef);
    EXPECT_EQ(star.Picture->MovieRef->Rate, 25.0);
    EXPECT_EQ(star.Temp, 1);
    EXPECT_EQ(star.Life, 32.0);
  }
  EXPECT_EQ(MarkLifetime, 2000) << "the stars' marks fade like a program's";
  // A second search reuses the loaded movie.
  Search();
  EXPECT_EQ(ObjectSet->MovieNames.size(), 1u);
}

// A mark that names nothing any more gives no rectangle; a bitmap picture's bounds are
// taken at its scale, and a scale of 0 or less leaves them as they are.
TEST_F(SceneSearch, MarkToRectSkipsGoneObjectsAndScalesBitmaps) {
  IRectObj r;
  EXPECT_FALSE(MarkToRect({kMarkKindChart, 4, 0}, r));
  EXPECT_FALSE(MarkToRect({kMarkKindScene, 3, 0}, r));
  TObjectPicture& p = *ObjectSet->At(1)->Picture;
  const IRectObj whole = p.Bounds;
  for (double scale : {0.0, -1.0, 1.0}) {
    p.Scale = scale;
    ASSERT_TRUE(MarkToRect({kMarkKindScene, 1, 0}, r));
    EXPECT_EQ(r.width, whole.width) << scale;
  }
  p.Scale = 0.5;
  ASSERT_TRUE(MarkToRect({kMarkKindScene, 1, 0}, r));
  EXPECT_NEAR(r.width, whole.width * 2, 1);
  ASSERT_TRUE(MarkToRect({kMarkKindChart, 3, 0}, r));
  EXPECT_EQ(r.x1, 0);
}

}  // namespace
}  // namespace kvtest
