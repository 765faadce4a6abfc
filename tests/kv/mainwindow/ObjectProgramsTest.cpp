// Programs that drive and read the scene objects: each is compiled from its source and run
// as a user's program is, and what it leaves in the main set (or answers) is checked. The
// set holds two overlapping stills, a movie of four frames and a movie text.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ChartStatements.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/statements/ObjectQuery.h"
#include "tests/kv/language/ProgramFolderFixture.h"

namespace kvtest {
namespace {

// Objects are addressed by their place in the set, counted from 1: 1 and 2 are the stills at x 0
// and 5, 3 is the movie at 200 and 4 the movie text at 300. The tests rely on these numbers, and
// deleting or swapping objects changes them.
class ObjectPrograms : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ObjectCommandHook = ExecObjectCommand;
    ObjectPropertyHook = QueryObjectProperty;
    InitChartScope();
    // The view is global and enters into results such as a title's size, so it is fixed before any
    // object is laid out.
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    ScreenClipRect = IRectObj{0, 0, 399, 399, 400, 400};
    CreateObjectSet();
    SelectedObjects.clear();
    // The stills are 10 wide, so they share x 5 to 9. The point query depends on this: x 2 lies on
    // the first alone, x 8 on both.
    for (int32_t x : {0, 5}) {
      TKvObject& o = Add(x);
      BMFast image;
      InitBMFast(image, 10, 10, 4);
      MakeStillPicture(*o.Picture, image, -1, x, 0);
    }
    // The file must be on disk before the next line opens it as object 3's movie.
    WriteCollection("RUN.VPE", 4);
    ASSERT_TRUE(MakeMoviePicture(*Add(200).Picture, dir_.file("RUN.VPE"), 0, 200, 0, 0, 0));
    MakeMovieTextPicture(*Add(300).Picture, "NONE.TXT", 300, 0, 0);
    // Layout comes after all four pictures are made, and the set is marked ready last.
    for (int32_t i = 1; i <= 4; ++i) LayoutObjectAtScreenPoint(*ObjectSet->At(i));
    ObjectSet->Ready = 1;
  }
  // Selection, navigation and chart scope are globals that outlive the object set. Left as they
  // were, they would carry one test's steering or selection into the next.
  void TearDown() override {
    SelectedObjects.clear();
    FreeObjectSet();
    NavRequest = 0;
    NavIdent.clear();
    NavigationMode = 0;
    NavigationState = {};
    NavigationTimerInterval = kTimerIntervalMs;
    InitChartScope();
    ProgramFolderTest::TearDown();
  }
  // Appends an object at Count + 1. The reference is taken before ownership moves to the set; it
  // stays good because the object itself does not move, but it ends when the object is deleted or
  // the set freed.
  TKvObject& Add(int32_t x) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    o->X = x;
    TKvObject& kept = *o;
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    return kept;
  }
  // Frames of 4 x 4 pixels, red with a white centre.
  void WriteCollection(const std::string& name, int32_t frames) {
    PixCollObj c;
    InitPicCollection(c, 4, 4, 4);
    AttachPicCollectionView(c);
    for (int32_t k = 0; k < frames; ++k) {
      InsertPicCollectionFrame(c, k);
      // Frames are inserted after position k but selected from 1. The selection must come before
      // the fills, which draw through frameView into the selected frame.
      SelectPicCollectionFrame(c, k + 1);
      FillBMFastRect(*c.frameView, 0, 0, 3, 3, 0xFF0000);
      // The corners are inclusive: 1 to 2 covers the 2 x 2 centre of a frame that runs from 0 to
      // 3.
      FillBMFastRect(*c.frameView, 1, 1, 2, 2, 0xFFFFFF);
    }
    SavePicCollection(c, dir_.file(name));
  }
  // The lines of the error windows that `step` showed.
  static std::string ShownErrors(const std::function<void()>& step) {
    std::string shown;
    ErrorWindowHook = [&shown](const ErrorWindowContent& c) {
      for (const std::string& line : c.memoLines) shown += line + "\n";
    };
    step();
    // The hook refers to the local `shown`, so it must be cleared before this function returns.
    ErrorWindowHook = nullptr;
    return shown;
  }
  // Wraps statements in a module, runs it and returns its RESULT text, or a text starting with
  // "error: " if it stopped. The counter gives each program of a test its own module name: P1, P2
  // and so on.
  std::string Body(std::string_view body) {
    const std::string name = "P" + std::to_string(++counter_);
    return Program(name, "MODULE " + name + ": TEXT;\rVAR R: TEXT;\rBEGIN\r" + std::string(body) + "\rEND.\r");
  }
  int counter_ = 0;

 public:
  // Public because the checks in the case table reach it through an ObjectPrograms reference,
  // which protected access would refuse. The number is looked up on each call, so it follows a
  // changed order.
  TKvObject& O(int32_t n) { return *ObjectSet->At(n); }
};

// The cases run in order on one set, and a case sees what earlier ones left behind. Just the title
// size and scale of object 1 are put back between them.
TEST_F(ObjectPrograms, CommandsChangeTheObjectTheyName) {
  struct Case {
    const char* name;
    const char* body;
    std::function<void(ObjectPrograms&)> check;
  };
  const Case cases[] = {
      {"life only from a whole number above 0", "OBJECT(1, 1, '40'); OBJECT(1, 1, '0'); OBJECT(1, 1, '2.5');",
       [](ObjectPrograms& t) { EXPECT_EQ(t.O(1).Life, 40); }},
      {"rates are limited",
       "OBJECT(1, 4, '5'); OBJECT(1, 5, '-3'); OBJECT(1, 6, '-1'); OBJECT(2, 2, '1.5 -2');",
       [](ObjectPrograms& t) {
         // The 5 is cut to 1, while -3 and -1 leave 0. The velocity below keeps both its sign and
         // its fraction.
         EXPECT_EQ(t.O(1).FadeRate, 1);
         EXPECT_EQ(t.O(1).Transparency, 0);
         EXPECT_EQ(t.O(1).ScaleRate, 0);
         EXPECT_EQ(t.O(2).Velocity.x, 1.5);
         EXPECT_EQ(t.O(2).Velocity.y, -2);
       }},
      {"texts and bytes", "OBJECT(2, 7, 'RUN ME'); OBJECT(2, 10, 'ship'); OBJECT(2, 9, '255'); OBJECT(2, 12, '2.5');",
       [](ObjectPrograms& t) {
         EXPECT_EQ(t.O(2).CommandLine, "RUN ME");
         EXPECT_EQ(t.O(2).Ident, "ship");
         // 255 is the highest value accepted here; 256 stops the program, as the test of wrong
         // values shows.
         EXPECT_EQ(t.O(2).Mouse, 255);
         EXPECT_EQ(t.O(2).Temp, 2) << "halves go to the even neighbour";
       }},
      {"a title on a title of size 0 gets the program's look", "OBJECT(1, 11, 'Alpha|Beta'); OBJECT(1, 24, '255');",
       [](ObjectPrograms& t) {
         const TObjectTitle& title = t.O(1).Picture->Title;
         EXPECT_EQ(title.Text, "Alpha|Beta");
         EXPECT_EQ(title.Size, 20) << "10 x scale 2 / zoom 1";
         // The constant has its top bit set, so it is cast to the same bits as a negative int32_t
         // to compare with the signed field.
         EXPECT_EQ(title.BackColour, static_cast<int32_t>(0x80000001u));
         EXPECT_EQ(title.Colour, 255);
       }},
      {"a scale of 0 or less is ignored", "OBJECT(1, 8, '0'); OBJECT(1, 8, '-1'); OBJECT(2, 8, '3');",
       [](ObjectPrograms& t) {
         // Still the 2 that the loop sets before each case.
         EXPECT_EQ(t.O(1).Picture->Scale, 2);
         EXPECT_EQ(t.O(2).Picture->Scale, 3);
       }},
      {"moves and places", "OBJECT(1, 400, '7 -3'); OBJECT(2, 401, '-10 2000 0'); OBJECT(4, 401, '1 1 2');",
       [](ObjectPrograms& t) {
         EXPECT_EQ(t.O(1).X, 7);
         EXPECT_EQ(t.O(1).Y, -3);
         // Object 2 starts at x 5. Adding -10 would give -5, so -10 shows that command 401 places
         // the object instead of shifting it.
         EXPECT_EQ(t.O(2).X, -10);
         EXPECT_EQ(t.O(2).Y, 2000);
         EXPECT_EQ(t.O(4).X, 300) << "mode 2 does nothing";
       }},
      {"unit settings", "OBJECT(3, 21, 'TEAM 3'); OBJECT(3, 21, 'KEEPBODY 1.0'); OBJECT(4, 21, 'NOSUCH');",
       [](ObjectPrograms& t) {
         EXPECT_EQ(t.O(3).Team, 3);
         EXPECT_EQ(t.O(3).EnemyTeam, 0) << "no third word";
         EXPECT_EQ(t.O(3).KeepBody, 0) << "only the word 1 keeps the body";
         // The unknown word sets nothing of its own, yet the object ends as kind 101 with its own
         // number in Index.
         EXPECT_EQ(t.O(4).SKind, 101);
         EXPECT_EQ(t.O(4).Index, 4);
       }},
      {"team with enemy, sleep, report",
       "OBJECT(3, 21, 'TEAM 3 5'); OBJECT(3, 21, 'SLEEP 1'); OBJECT(3, 21, 'GUREPORT 100 -50');",
       [](ObjectPrograms& t) {
         EXPECT_EQ(t.O(3).EnemyTeam, 5);
         EXPECT_EQ(t.O(3).State, 7);
         EXPECT_EQ(t.O(3).Sleep, 1);
         EXPECT_EQ(UnitReport.flag, 1);
         EXPECT_EQ(UnitReport.x, 100);
         // The report takes its team from the object, which the first statement of this case put
         // in team 3.
         EXPECT_EQ(UnitReport.team, 3);
         // UnitReport is a global outside the object set, so freeing the set would not clear it
         // for later tests.
         UnitReport = {};
       }},
      {"a unit told to follow nothing stops",
       "OBJECT(3, 2, '5 5'); OBJECT(3, 20, '0 7 10');",
       [](ObjectPrograms& t) {
         // Target 0 means no target: the kind drops to 0 and the velocity of 5 5 given just before
         // is cleared.
         EXPECT_EQ(t.O(3).SKind, 0);
         EXPECT_EQ(t.O(3).Velocity.x, 0);
         EXPECT_EQ(t.O(3).Speed, 7);
         // The third number is stored one lower: 10 becomes 9.
         EXPECT_DOUBLE_EQ(t.O(3).AttractDist, 9);
         // With the goal at its own position the object has nowhere left to go.
         EXPECT_EQ(t.O(3).Goal.x, t.O(3).RealPos.x);
       }},
      {"movie entries", "OBJECT(3, 18, '7 SLEEP.VPE 12 255 Z.WAV'); OBJECT(3, 18, '5 BOOM.VPE');",
       [](ObjectPrograms& t) {
         // The leading number is not the array index: 7 lands in slot 5, and 5 goes to the
         // separate Explosion entry.
         EXPECT_EQ(t.O(3).StateMovies[5].File, "SLEEP.VPE");
         EXPECT_EQ(t.O(3).StateMovies[5].Colour, 255);
         EXPECT_EQ(t.O(3).Explosion.File, "BOOM.VPE");
       }},
      {"clock and font of a movie text",
       "OBJECT(4, 23, 'INIT'); OBJECT(4, 23, 'CLOCKTEAM 3'); OBJECT(4, 23, 'COUNT');"
       "OBJECT(4, 200, 'fontname   Courier New '); OBJECT(4, 200, 'FONTSTYLE bold'); OBJECT(1, 23, 'INIT');",
       [](ObjectPrograms& t) {
         const TMovieText& m = *t.O(4).Picture->Text;
         EXPECT_EQ(m.ClockMode, 100000000);
         EXPECT_EQ(m.Counter, 1);
         EXPECT_EQ(t.O(4).State, 101);
         EXPECT_EQ(t.O(4).Team, 3);
         EXPECT_EQ(t.O(4).EnemyTeam, 0);
         // The setting's name is matched without regard to case. Blanks around the value are
         // dropped, but the one inside it stays.
         EXPECT_EQ(m.FontName, "Courier New");
         EXPECT_EQ(m.Bold, 1);
         EXPECT_EQ(t.O(1).State, 0) << "a still has no clock";
       }},
      {"movie rate and transparent colour", "OBJECT(3, 14, '12.5'); OBJECT(3, 14, 'fast'); OBJECT(3, 13, '16777215');",
       [](ObjectPrograms& t) {
         TTranspMovie& m = *t.O(3).Picture->Movie;
         // The word "fast" is no number, so the earlier rate of 12.5 stands.
         EXPECT_EQ(m.Rate, 12.5);
         EXPECT_EQ(m.Colour, 0xFFFFFF);
         // 16777215 is 0xFFFFFF, the white of the centre. Looking at the last of the four frames
         // shows that the clearing reaches past the first.
         SelectPicCollectionFrame(m.Images, 4);
         EXPECT_EQ(GetBMFastPixel(*m.Images.frameView, 1, 1) & 0xFFFFFF, 0) << "the white centre cleared";
         EXPECT_EQ(GetBMFastPixel(*m.Images.frameView, 0, 0) & 0xFFFFFF, 0xFF0000);
       }},
      {"numbers outside the set do nothing", "OBJECT(0, 400, '5 5'); OBJECT(9, 400, '5 5'); OBJECT(4, 100, 'RUN');",
       [](ObjectPrograms& t) {
         EXPECT_EQ(t.O(4).X, 300);
         EXPECT_TRUE(ObjectSet->Movies.empty()) << "loading needs an object number outside the set";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The look is given to a title of size 0 and its size depends on the scale, so both must have
    // known values before each case.
    O(1).Picture->Title.Size = 0;
    O(1).Picture->Scale = 2;
    // The closing RESULT proves that the program ran to its end, so ignored values do not stop it.
    EXPECT_EQ(Body(std::string(c.body) + "\rRESULT 'ok';"), "ok");
    c.check(*this);
  }
}

// Each program would answer "ran on" if its bad statement were passed over. The checks that follow
// show how much had been changed by the time it stopped.
TEST_F(ObjectPrograms, WrongObjectsAndValuesStopTheProgram) {
  // Compares just the head of the answer, because the error text goes on after the slash.
  const auto starts = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
  EXPECT_PRED2(starts, Body("OBJECT(1, 18, '0 A.VPE'); RESULT 'ran on';"), "error: Must be VPE movie object 1/");
  EXPECT_PRED2(starts, Body("OBJECT(2, 21, 'TEAM 1'); RESULT 'ran on';"), "error: Must be VPE movie object 2/");
  // Here the picture is checked before the team is stored, unlike the target below.
  EXPECT_EQ(O(2).Team, 0);
  EXPECT_PRED2(starts, Body("OBJECT(1, 20, '2 1 1'); RESULT 'ran on';"), "error: Must be VPE movie object 1/");
  EXPECT_EQ(O(1).Target, 2) << "the target is taken before the picture is checked";
  EXPECT_PRED2(starts, Body("OBJECT(1, 9, '256'); RESULT 'ran on';"), "error: ");
  // A byte would wrap 256 to 0 as well, so the error above, not this value, shows that the number
  // was refused.
  EXPECT_EQ(O(1).Mouse, 0);
}

// Follows one shared movie through load, replacement and removal, with object 1 pointing at it by
// index. The index must stay right at each stage.
TEST_F(ObjectPrograms, ASharedMovieIsLoadedReplacedAndDropped) {
  WriteCollection("STAR.VPE", 2);
  EXPECT_NE(Body("OBJECT(0, 100, 'NOFILE');").find("NOFILE"), std::string::npos) << "a missing movie is said";
  // The part after the colon is the transparent colour, and the file extension may be left out.
  // Query 101 answers the number of shared movies, 102 the name of one.
  EXPECT_EQ(Body("OBJECT(0, 100, 'STAR:255');"
                 "RESULT GETOBJECT(0, '', 101) + '/' + GETOBJECT(1, '', 102);"),
            "1/STAR.VPE");
  EXPECT_EQ(ObjectSet->Movies[0]->Colour, 255);
  MakeMovieRefPicture(*O(1).Picture, "STAR.VPE", 10, 0, 0, 0);
  // MovieRef indexes from 0, while GETOBJECT counts the same movies from 1.
  ASSERT_EQ(O(1).Picture->MovieRef->Index, 0);
  // Three frames instead of two make the reload visible: object 1 answers 3 although its own
  // picture was not made again.
  WriteCollection("STAR.VPE", 3);
  EXPECT_EQ(Body("OBJECT(0, 100, 'star'); RESULT GETOBJECT(0, '', 101) + '/' + GETOBJECT(1, '', 11);"), "1/3")
      << "the same name replaces the movie and the object shows the new one";
  EXPECT_EQ(Body("OBJECT(0, 101, 'STAR 9'); RESULT GETOBJECT(0, '', 101) + GETOBJECT(1, '', 102);"), "0");
  // The reference becomes -1, so it cannot point at a slot that is gone or later taken by another
  // movie.
  EXPECT_EQ(O(1).Picture->MovieRef->Index, -1);
  EXPECT_TRUE(ObjectSet->Ready);
}

// A movie in a scene file carries the thumbnail cell of the strip it was once shown in.
// The cell stays with that movie, within a strip's limits: it once set the cell of every
// collection read after it, whose thumbnails then passed any bitmap's size.
TEST_F(ObjectPrograms, AMoviesCellFromASceneFileSizesNoCollectionReadAfterIt) {
  SaveObjectSetFile(dir_.file("CELL.KVO"));
  std::string scene = dir_.read("CELL.KVO");
  // The movie's two collections of 4 x 4 x 4, each followed by its cell of 40 x 40.
  const int32_t stored[5] = {4, 4, 4, 40, 40}, wide[5] = {4, 4, 4, 14000, 14000};
  const std::string from(reinterpret_cast<const char*>(stored), sizeof stored);
  int patched = 0;
  for (size_t at = scene.find(from); at != std::string::npos; at = scene.find(from, at + 1), ++patched)
    scene.replace(at, sizeof wide, reinterpret_cast<const char*>(wide), sizeof wide);
  // One hit for the images and one for the masks. Another count would mean that the stored layout
  // has changed and the patch no longer hits the cells.
  ASSERT_EQ(patched, 2);
  dir_.write("CELL.KVO", scene);
  WriteCollection("STAR.VPE", 2);
  LoadBuiltCommandWords();
  GlobalCommandHook = ExecGlobalCommand;
  EXPECT_EQ(Body("GLOBAL(1, 'SCENE(IMPORT, CELL.KVO)'); OBJECT(0, 100, 'STAR');"
                 "RESULT GETOBJECT(0, '', 100) + '/' + GETOBJECT(0, '', 101);"),
            "8/1");
  EXPECT_EQ(LastErrorText, "");
  // The import appends in file order, so the file's object 3 becomes 4 + 3 = 7.
  const TTranspMovie& movie = *O(7).Picture->Movie;
  // The 14000 from the file is cut to the largest cell, while STAR, loaded afterwards, keeps the
  // default.
  EXPECT_EQ(movie.Masks.stripCellWidth, kMaxPicStripCell);
  EXPECT_EQ(movie.Images.thumbnail->height, kMaxPicStripCell);
  EXPECT_EQ(ObjectSet->Movies[0]->Masks.thumbnail->width, kPicStripCellDefault);
}

// A chart drawing of a scene seen from afar spans more than a million chart units. The
// scene saved with it reads back whole, as the next start (LOADFROM) and an import read
// it: its bounds were once written as they are and refused by the reader, and every
// object of the file was lost.
TEST_F(ObjectPrograms, ASceneWithAWideChartDrawingReadsBackWhole) {
  {
    ObjSetType items;
    ObjSetInit(items, 10);
    IRectObj r;
    InitIRect(r, 0, 0, 100, 50);
    auto sign = NewRectPoly(r);
    ObjSetAddPoly(items, sign);
    ASSERT_TRUE(SaveChartCollection(items, dir_.file("SIGNS.KVM")));
  }
  ViewZoom = 0.0001;  // the drawing is 160 pixels wide: 1,600,000 chart units
  ASSERT_TRUE(SetObjectPicture(Add(0), kPictureChart, dir_.file("SIGNS.KVM"), 0, 1));
  LayoutObjectAtScreenPoint(O(5));
  // Guards the test's premise: a drawing within a million units would read back anyway and prove
  // nothing.
  ASSERT_GT(O(5).Picture->Bounds.width, 1000000);
  LoadBuiltCommandWords();
  GlobalCommandHook = ExecGlobalCommand;
  const std::string shown = ShownErrors([this] {
    // The saved file holds five objects. LOADFROM replaces the set with those five and IMPORT adds
    // them again, making 10, with the drawing last.
    ASSERT_EQ(Body("GLOBAL(1, 'SCENE(SAVEAS, OUT.KVO)'); GLOBAL(1, 'SCENE(LOADFROM, OUT.KVO)');"
                   "GLOBAL(1, 'SCENE(IMPORT, OUT.KVO)'); RESULT GETOBJECT(0, '', 100);"),
              "10");
  });
  EXPECT_EQ(shown, "");
  ASSERT_TRUE(O(10).Picture->Chart);
  EXPECT_GT(O(10).Picture->Bounds.width, 1000000);
}

// A record whose picture cannot be shown (a kind this program does not know, a picture
// without its data and without a title, whatever file it names) is left out of an
// import and said by its number, in the file's order, as the error of the program's
// statement; a picture without data but with a title is the title.
TEST_F(ObjectPrograms, AnImportLeavesOutRecordsThatShowNothingAndSaysWhich) {
  // These three become objects 5, 6 and 7 of the file: an unknown kind, a picture without data,
  // and one with just a title.
  Add(400).Picture->Kind = 7;
  Add(500).Picture->FileName = "/dev/zero";
  Add(600).Picture->Title.Text = "sign";
  SaveObjectSetFile(dir_.file("ODD.KVO"));
  LoadBuiltCommandWords();
  GlobalCommandHook = ExecGlobalCommand;
  std::string said;
  const std::string shown = ShownErrors([&] { said = Body("GLOBAL(1, 'SCENE(IMPORT, ODD.KVO)'); RESULT 'went on';"); });
  EXPECT_EQ(shown, "") << "said by the program that stopped, not on a list of its own";
  // Seven objects plus the five good ones of the file's seven make 12. They stay in the set even
  // though the statement ends in an error.
  EXPECT_EQ(ObjectSet->Count, 12);
  EXPECT_EQ(O(12).Picture->Title.Text, "sign");
  EXPECT_EQ(said.rfind("error: ODD.KVO: object 5 left out: a picture of kind 7, which this program does not know; "
                       "ODD.KVO: object 6 left out: its picture has no data and no title/",
                       0),
            0u)
      << said;
}

TEST_F(ObjectPrograms, NavigationStartsOnAMovieAndTheHeadingPicksItsFrame) {
  ViewOrigin = {50, 60};
  // Object 1 is a still, so its request starts nothing and does not stop the program. Object 3
  // gets its identifier first, because starting copies it to NavIdent.
  EXPECT_EQ(Body("OBJECT(1, 1000, ''); OBJECT(3, 10, 'ship'); OBJECT(3, 1000, ''); RESULT 'ok';"), "ok");
  ASSERT_EQ(NavigationMode, 1);
  EXPECT_EQ(NavIdent, "ship");
  EXPECT_EQ(O(3).SKind, 6);
  EXPECT_EQ(O(3).X, 50);
  EXPECT_EQ(NavigationTimerInterval, 15);
  // Four frames: 90 degrees each, frame 1 from -45 to 45.
  EXPECT_EQ(NavigationState.frame, 2) << "heading 90";
  // Angles are brought into one turn: 360 counts as 0, and -50 as 310, which lies in frame 4's
  // range of 225 to 315. 1e300 is far beyond any integer and must still give a valid frame.
  for (auto [angle, frame] : {std::pair{360.0, 1}, {-10.0, 1}, {-50.0, 4}, {200.0, 3}, {1e300, 1}}) {
    O(3).Angle = angle;
    SelectNavigationFrame();
    EXPECT_EQ(O(3).Picture->Movie->CurrentFrame, frame) << angle;
  }
  // A reload finds the object again by its identifier.
  NavRequest = 0;
  // Moves the ship from place 3 to place 1, so a position remembered from before would now point
  // at the wrong object.
  ObjectSet->Items[0].swap(ObjectSet->Items[2]);
  StartNavigation();
  EXPECT_EQ(NavigationState.position, 1);
  DeleteKvObject(*ObjectSet, 1);
  SelectNavigationFrame();  // the navigated object is gone: nothing to touch
}

TEST_F(ObjectPrograms, ArrowKeysTurnAndSpeedTheNavigatedObjectWithinItsLimit) {
  EXPECT_EQ(Body("OBJECT(3, 1000, ''); RESULT 'ok';"), "ok");
  ASSERT_EQ(NavigationMode, 1);
  // The arrow codes are 37 left, 38 up, 39 right and 40 down. Any other key is declined and leaves
  // `moved` at 0.
  EXPECT_FALSE(NavigationKey(65)) << "not an arrow";
  EXPECT_EQ(NavigationState.moved, 0);
  EXPECT_TRUE(NavigationKey(38));
  EXPECT_EQ(NavigationState.moved, 1);
  EXPECT_NEAR(O(3).Velocity.x, 0, 1e-6);
  EXPECT_NEAR(O(3).Velocity.y, -10000, 1e-6) << "heading 90 is up the screen";
  EXPECT_TRUE(NavigationKey(37));
  // One press turns by one frame's share, 360 / 4 = 90 degrees: left goes from 90 to 180, and two
  // presses right go back to 0 and frame 1.
  EXPECT_EQ(O(3).Angle, 180);
  EXPECT_EQ(O(3).Picture->Movie->CurrentFrame, 3);
  EXPECT_NEAR(O(3).Velocity.x, -10000, 1e-6);
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(NavigationKey(39));
  EXPECT_EQ(O(3).Picture->Movie->CurrentFrame, 1);
  // One press takes off the 10000 gained earlier; the other two show that the speed does not turn
  // negative.
  for (int i = 0; i < 3; ++i) NavigationKey(40);
  EXPECT_EQ(O(3).Velocity.x, 0) << "the speed stops at 0";
  // The top speed is per second: per tick it follows the timer interval.
  for (auto [interval, top] : {std::pair{20, 1980000.0}, {15, 1485000.0}}) {
    NavigationTimerInterval = interval;
    for (int i = 0; i < 250; ++i) NavigationKey(38);
    EXPECT_NEAR(std::hypot(O(3).Velocity.x, O(3).Velocity.y), top, 1e-6) << interval;
  }
  ASSERT_NE(O(3).Smoke, nullptr);
  // A step moves it by its velocity and the view follows; at the edge of the number range it stops.
  IPoint centred{};
  // The place is 647 below the largest int32_t and the velocity far larger, so the step must be
  // held at 2147483647 instead of overflowing.
  O(3).RealPos = {2147483000.0, 0};
  StepNavigation([&](int32_t x, int32_t y) { centred = {x, y}; });
  EXPECT_EQ(O(3).X, 2147483647);
  EXPECT_EQ(centred.x, 2147483647);
  DeleteKvObject(*ObjectSet, 3);
  EXPECT_FALSE(NavigationKey(38)) << "the steered object is gone";
  // With the object gone the step ends before it needs the callback, so an empty one does no harm.
  StepNavigation(nullptr);
}

TEST_F(ObjectPrograms, QueriesAnswerWhatTheSetHolds) {
  // Three titles that differ in case alone: a search finds them all, but needs the whole title, so
  // 'Gat' answers 0.
  O(1).Picture->Title.Text = "Gate";
  O(3).Picture->Title.Text = "GATE";
  O(4).Picture->Title.Text = "gate";
  O(2).Ident = "B";
  O(4).Ident = "b";
  SetObjectSKind(O(3), 101);
  O(3).Team = 3;
  // The order matters: query 15 answers the count for 0, and otherwise the object at that place in
  // this list.
  SelectedObjects = {4, 2, 3};
  struct Case {
    const char* call;
    const char* answer;
  } cases[] = {
      {"GETOBJECT(0, 'gATe', 1)", "!!! 3 4"},
      {"GETOBJECT(0, 'Gat', 1)", "0"},
      {"GETOBJECT(0, 'b', 13)", "4"},
      {"GETOBJECT(0, '', 2)", ""},
      {"GETOBJECT(2, '', 3)", "           5           0"},
      {"GETOBJECT(3, '', 8)", "2"},
      {"GETOBJECT(3, '', 11)", "4"},
      {"GETOBJECT(1, '', 11)", ""},
      {"GETOBJECT(3, 'alive', 14)", "*"},
      {"GETOBJECT(1, 'ALIVE', 14)", "1"},
      {"GETOBJECT(3, 'TEAM', 14)", "3"},
      {"GETOBJECT(3, 'NOSUCH', 14)", ""},
      {"GETOBJECT(1, 'LIFE', 14)", " 0.00000000000000E+0000"},
      {"GETOBJECT(0, '', 15)", "3"},
      {"GETOBJECT(2, '', 15)", "2"},
      {"GETOBJECT(1, '2 0', 16)", " 1"},
      {"GETOBJECT(1, '8 0', 16)", " 2"},
      {"GETOBJECT(1, '120 0', 16)", ""},
      {"GETOBJECT(0, '', 100)", "4"},
      {"GETOBJECT(0, '', 99)", ""},
  };
  // Where the stills overlap, at x 8, the later object answers. LIFE starts with a blank where a
  // negative number has its minus sign.
  for (const Case& c : cases) EXPECT_EQ(Body(std::string("RESULT ") + c.call + ";"), c.answer) << c.call;
  EXPECT_EQ(LongRealText(-1500), "-1.50000000000000E+0003");
  // Without a set the queries answer empty text, where an empty search result would be 0.
  FreeObjectSet();
  EXPECT_EQ(Body("RESULT GETOBJECT(0, 'x', 1) + GETOBJECT(0, '', 100);"), "");
}


// A program sends object 1 down the road, a line from (100, 0) to (100, 300), at 10 a
// step; its velocity alone would take it east. Whatever the chart then does with the road,
// the object walks on down the figure it was given.
TEST_F(ObjectPrograms, AnObjectWalksItsPathOnWhenTheChartLetsTheFigureGo) {
  // A local object undoes the chart set-up in its destructor, so that also happens when an ASSERT
  // leaves the test early.
  struct MainChart {
    MainChart() {
      ChartStatementHook = ExecChartStatement;
      InitChartEditState();
    }
    ~MainChart() {
      DoneChartEditState();
      ChartStatementHook = nullptr;
    }
  } chart;
  BMFast background, frame;
  InitBMFast(background, 400, 400, 4);
  InitBMFast(frame, 400, 400, 4);
  double now = 0;
  const auto frames = [&](int n) {
    // The clock moves on 40 ms a frame and keeps running from case to case, so time never goes
    // back for the object.
    for (int i = 0; i < n; ++i) AnimateSceneFrame(*ObjectSet, background, frame, now += 40);
  };
  // Saved while the chart has no road, for the case that opens another chart.
  ASSERT_EQ(Body("CHART('SAVECHART', 'EMPTY', 0, 0, 0, 0); RESULT 'ok';"), "ok");
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // Gives back a step to run later, in the middle of the walk. It keeps the bare pointer, which is
  // fine for the string literals passed here.
  const auto program = [this](const char* body) {
    return [this, body] { EXPECT_EQ(Body(std::string(body) + "RESULT 'ok';"), "ok"); };
  };
  const auto editor = [](std::vector<std::string> words) {
    return [words] {
      for (const std::string& w : words) ExecChartEditorCommand(w);
    };
  };
  const Case cases[] = {
      {"deleted", program("CHART('DELETE', 'ROAD', 0, 0, 0, 0);")},
      {"replaced by a new road", program("CHART('NEWLINE', 'ROAD', 200, 0, 400, 0);")},
      {"the chart cleared", program("CHART('CLEARCHART', '', 0, 0, 0, 0);")},
      {"another chart opened", program("CHART('OPENCHART', 'EMPTY', 0, 0, 0, 0);")},
      {"brought to the front (a copy takes its place)", editor({"BRINGTOFRONT"})},
      {"an edit undone (the chart comes back as a copy)",
       [&] {
         // Pasting a copy makes an edit that the undo below can take back.
         editor({"COPYTOCLIP", "PASTEFROMCLIP"})();
         EditorButtonClick(SBUndo, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts afresh with a new, selected road and the object at the origin. The road
    // must exist before command 16 names it as the object's path.
    ASSERT_EQ(Body("CHART('NEWLINE', 'ROAD', 100, 0, 100, 300); CHART('SELECT', 'ROAD', 0, 0, 0, 0);"
                   "OBJECT(1, 401, '0 0 0'); OBJECT(1, 3, '1'); OBJECT(1, 2, '10 0'); OBJECT(1, 17, '0');"
                   "OBJECT(1, 16, 'ROAD'); RESULT 'ok';"),
              "ok");
    frames(3);
    EXPECT_EQ(O(1).X, 100);
    // Three frames give 20, not 30: the first puts the object at the road's start and the next two
    // move it 10 each.
    EXPECT_EQ(O(1).Y, 20);
    c.change();
    frames(2);
    EXPECT_EQ(O(1).X, 100);
    // Two more steps of 10 from 20. A lost path would send the object east by its velocity and
    // change x instead.
    EXPECT_EQ(O(1).Y, 40);
  }
  ASSERT_EQ(Body("CHART('CLEARCHART', '', 0, 0, 0, 0); RESULT 'ok';"), "ok");
  frames(1);
  EXPECT_EQ(O(1).Y, 50) << "the chart let go of every road: the object still holds its own";
}
}  // namespace
}  // namespace kvtest
