// Pictures made from files and movie names, the default movie, movie texts and their
// clock, the scene-object base, and the selection frames.
#include <gtest/gtest.h>

#include <fstream>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/MovieList.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// A picture collection of 4 x 4 frames, each a border of `border` round a centre of its
// own colour.
void WriteCollection(const std::string& file, int32_t border, std::initializer_list<int32_t> centres) {
  PixCollObj c;
  InitPicCollection(c, 4, 4, 4);
  AttachPicCollectionView(c);
  int32_t k = 0;
  for (int32_t centre : centres) {
    // Inserting takes the position after which the new frame goes, starting at 0, while selecting
    // counts frames from 1. So k is passed as it stands to the first call and raised before the
    // second: the first pass inserts after 0 and selects frame 1.
    InsertPicCollectionFrame(c, k);
    SelectPicCollectionFrame(c, ++k);
    // The whole frame is filled with the border first and its middle 2 x 2 painted over it. That
    // leaves 12 border pixels and 4 centre pixels, and the tests count those 4 to tell which frame
    // was drawn.
    FillBMFastRect(*c.frameView, 0, 0, 3, 3, border);
    FillBMFastRect(*c.frameView, 1, 1, 2, 2, centre);
  }
  SavePicCollection(c, file);
}

// Text as blocks: each character 6 pixels wide, the font's height high.
void BlockText(BMFast* target, int32_t x, int32_t y, std::string_view text, const SceneFont& font, int32_t colour,
               int32_t& width, int32_t& height) {
  // The size is set before the target is looked at, so a call with a null target still measures
  // the text. With this rule "abcd" in a font 8 high is always 24 x 8, and the tests can work out
  // their pixel counts by hand.
  width = 6 * static_cast<int32_t>(text.size());
  height = font.height;
  if (!target) return;
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) SetBMFastPixel(*target, x + i, y + j, colour);
}

// Fixture that puts the program's global view, folder, font hook and object set into a known state
// for each test and puts them back afterwards. Objects are owned by the global ObjectSet; the
// references the tests hold are valid only as long as the object stays in it.
class ScenePictures : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    // Zoom 1 and zero origins keep the view mapping from scaling or shifting anything, so the
    // tests can give object positions as pixels of their bitmaps.
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
    // Identifiers are handed out from this counter, so restarting it makes the first object of
    // each test "1". Tests that compare identifiers as text depend on it.
    ObjectIdentCounter = 0;
    InitColorScheme();
    savedWorkDir_ = WorkDir;
    // The old folder must be saved before this line overwrites it, and pictures can be named by
    // bare file names only from here on.
    WorkDir = dir_.path();  // movies are named by their files relative to it
    SceneFontTextHook = BlockText;
    DefaultFiles.noPicture = dir_.file("NO_PICTURE.VPE");
    // Written before the object set is created, so that the file is there for the default movie.
    // Its two centre colours tell the tests which frame of that movie is showing.
    WriteCollection(DefaultFiles.noPicture, 0, {0x0000FF, 0x00FF00});  // red, then green
    CreateObjectSet();
  }
  void TearDown() override {
    // The hook, folder and file name are globals that outlive the fixture, so each is reset here;
    // otherwise later tests would measure text with BlockText or look into this test's folder.
    FreeObjectSet();
    SceneFontTextHook = nullptr;
    WorkDir = savedWorkDir_;
    DefaultFiles.noPicture.clear();
    InitChartScope();
    LanguageTest::TearDown();
  }
  // Appends an object and returns it from the set. Positions count from 1, so Count + 1 is the
  // place after the last one, and after the insertion At(Count) is the new object. InitKvObject
  // has already given it a picture, which the tests change or replace.
  TKvObject& Add(int32_t x, int32_t y) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    o->X = x;
    o->Y = y;
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    return *ObjectSet->At(ObjectSet->Count);
  }
  // A movie loaded into the main set under the name of its file.
  void LoadSetMovie(const std::string& file) {
    auto m = std::make_unique<TTranspMovie>();
    // A failed ASSERT leaves only this helper, not the test that called it, so the movie is then
    // simply missing from the set and the caller's own checks fail later.
    ASSERT_TRUE(LoadTranspMovie(*m, file, 0, 10, 0));
    ObjectSet->Movies.push_back(std::move(m));
    // The names are rebuilt after every change to the movie list, because references find their
    // movie by name. Loading the same file twice gives two entries, at indexes 0 and 1.
    RebuildMovieNames(*ObjectSet);
  }
  testsupport::TempDir dir_{true};
  std::string savedWorkDir_;
};

TEST_F(ScenePictures, KindsHaveTheirInterfaceNames) {
  LoadSystemMessages();
  EXPECT_EQ(PictureKindName(0), "Picture");
  EXPECT_EQ(PictureKindName(1), "Chart drawing");
  EXPECT_EQ(PictureKindName(2), "Movie");
  EXPECT_EQ(PictureKindName(16), "Movie frame");
  EXPECT_EQ(PictureKindName(17), "Loaded movie");
  EXPECT_EQ(PictureKindName(19), "Movie text");
  // A number that stands for no kind gives a readable text instead of an empty name or an error.
  EXPECT_EQ(PictureKindName(3), "? unknown icon object type");
}

TEST_F(ScenePictures, NewTitlesTakeTheInterfaceTitleColoursAndSize10) {
  TKvObject& o = Add(0, 0);
  EXPECT_EQ(o.Picture->Title.Size, 10);
  EXPECT_EQ(o.Picture->Title.Colour, InterfaceColors[1]);
  EXPECT_EQ(o.Picture->Title.BackColour, InterfaceColors[4]);
}

TEST_F(ScenePictures, ReferencesToMoviesNotLoadedPlayTheDefaultMovieOnceASecond) {
  ASSERT_TRUE(DefaultMovie);
  TKvObject& o = Add(50, 50);
  // No movie of this name is in the set, so the reference is bound to the default movie: its index
  // is -1 and its width is the 4 pixels of that movie's frames.
  ASSERT_TRUE(SetObjectPicture(o, kPictureMovieRef, "GONE.VPE", 0, 25));
  LayoutObjectAtScreenPoint(o);
  ASSERT_TRUE(o.Picture->MovieRef);
  EXPECT_EQ(o.Picture->MovieRef->Index, -1);
  EXPECT_EQ(o.Picture->MovieRef->Rate, 1.0);
  EXPECT_EQ(o.Picture->Bounds.width, 4);

  BMFast background, frame;
  InitBMFast(background, 100, 100, 4);
  InitBMFast(frame, 100, 100, 4);
  // The times are taken from the reference's own last step rather than from 0. 500 ms after it the
  // second is not yet over and the red frame stays; at 1001 ms it is, and the green one follows.
  const double t0 = o.Picture->MovieRef->LastTime;
  AnimateSceneFrame(*ObjectSet, background, frame, t0 + 500);
  EXPECT_EQ(CountColour(frame, 0x0000FF), 4) << "frame 1 for the first second";
  AnimateSceneFrame(*ObjectSet, background, frame, t0 + 1001);
  EXPECT_EQ(CountColour(frame, 0x00FF00), 4) << "frame 2 after it";

  TKvObject& still = Add(20, 20);
  // Frame 2 exists in the default movie, but a single-frame reference that falls back to it shows
  // frame 1 whatever was asked for.
  ASSERT_TRUE(SetObjectPicture(still, kPictureMovieFrame, "GONE.VPE", 0, 2));
  EXPECT_EQ(still.Picture->MovieRef->CurrentFrame, 1) << "the default movie shows its first frame";
}

TEST_F(ScenePictures, ReferencesFindTheNewestMovieOfTheirNameAndFollowRebinding) {
  WriteCollection(dir_.file("RUN.VPE"), 0, {0xFF0000, 0x00FF00, 0xFFFF00});
  TKvObject& frame = Add(10, 10);
  ASSERT_TRUE(SetObjectPicture(frame, kPictureMovieFrame, "RUN.VPE", 0, 9));
  TKvObject& run = Add(30, 30);
  // The lower-case name must find the movie loaded as RUN.VPE, so names are compared without
  // regard to case.
  ASSERT_TRUE(SetObjectPicture(run, kPictureMovieRef, "run.vpe", 0, 5));
  EXPECT_EQ(frame.Picture->MovieRef->Index, -1) << "not loaded yet";

  LoadSetMovie("RUN.VPE");
  LoadSetMovie("RUN.VPE");
  // Set by hand to a value that binding would not produce, so that a rebinding which overwrites
  // the scale shows up below.
  frame.Picture->Scale = 0.5;
  RebindMovieReferences(*ObjectSet);
  EXPECT_EQ(ObjectSet->Ready, 1);
  EXPECT_EQ(frame.Picture->MovieRef->Index, 1) << "the newest of the name";
  EXPECT_EQ(frame.Picture->MovieRef->CurrentFrame, 3) << "clamped to the movie's frames";
  EXPECT_EQ(frame.Picture->Frame, 9) << "the asked frame is kept";
  EXPECT_EQ(frame.Picture->Scale, 0.5) << "its own scale stays";
  EXPECT_EQ(run.Picture->MovieRef->Index, 1);
  EXPECT_EQ(run.Picture->MovieRef->Rate, 1.0) << "bound to the default movie, it had been given one a second";

  BMFast chart;
  InitBMFast(chart, 200, 200, 4);
  // The references still hold index 1, which is now past the end of the list. Drawing has to look
  // the name up again and arrive at 0, the one movie left.
  ObjectSet->Movies.pop_back();
  RebuildMovieNames(*ObjectSet);
  DrawSceneObjects(*ObjectSet, chart);
  EXPECT_EQ(frame.Picture->MovieRef->Index, 0) << "a drawing pass binds movie frames again";
  frame.Picture->FileName = "RUN";
  // 7 is only a marker, no valid index with one movie loaded. Finding it unchanged after drawing
  // proves that the name was not looked up.
  frame.Picture->MovieRef->Index = 7;
  DrawSceneObjects(*ObjectSet, chart);
  EXPECT_EQ(frame.Picture->MovieRef->Index, 7) << "a name without a dot is not bound again";
}

TEST_F(ScenePictures, DeletingTheSelectionKeepsTheOrderOfTheRest) {
  for (int i = 0; i < 5; ++i) Add(i, i);
  // Positions are given out of order, and 99 is past the end and must be ignored. Objects 2 and 4
  // go and "1", "3", "5" remain. Were 2 removed first and position 4 then used unadjusted, object
  // 5 would go in place of 4.
  SelectedObjects = {4, 2, 99};
  DeleteSelectedKvObjects(*ObjectSet);
  ASSERT_EQ(ObjectSet->Count, 3);
  EXPECT_EQ(ObjectSet->At(1)->Ident + ObjectSet->At(2)->Ident + ObjectSet->At(3)->Ident, "135");
  EXPECT_TRUE(SelectedObjects.empty());
  EXPECT_EQ(ObjectSet->Changed, 1);
}

TEST_F(ScenePictures, AMovieTextComesFromItsFileAndSizesToItsLines) {
  // The temporary stream is destroyed at the end of the statement, which closes the file before
  // the picture reads it.
  std::ofstream(dir_.file("NEWS.TXT")) << "first line\r\n\r\nthird\r\n";
  TKvObject& o = Add(50, 50);
  o.Picture->Title.Text = "kept";
  // Giving the object another picture must carry its title over, which is why a title text was set
  // first. The final line break in the file adds no fourth line, but the blank line in the middle
  // counts.
  ASSERT_TRUE(SetObjectPicture(o, kPictureMovieText, "NEWS.TXT", 0, 0));
  ASSERT_TRUE(o.Picture->Text);
  const TMovieText& m = *o.Picture->Text;
  EXPECT_EQ(o.Picture->Title.Text, "kept");
  EXPECT_EQ(m.Lines, (std::vector<std::string>{"first line", "", "third"}));
  EXPECT_EQ(m.LineHeight, 10) << "the height of \"Wy\" in its font";
  EXPECT_EQ(o.Picture->Bounds.width, 200);
  EXPECT_EQ(o.Picture->Bounds.height, 150);
  // Replaces the starting box of 200 x 150 by one that fits the text: the longest line has 10
  // characters of 6 pixels, giving 60, and 3 lines of 10 give 30. The text object is changed in
  // place, so m still refers to it.
  SizeMovieTextToContent(*o.Picture, o.X, o.Y);
  EXPECT_EQ(m.Width, 60) << "\"first line\" is 60 pixels: already a multiple of 4";
  EXPECT_EQ(m.Height, 30);
  EXPECT_EQ(o.Picture->ScreenRect.width, 60);

  TKvObject& none = Add(0, 0);
  ASSERT_TRUE(SetObjectPicture(none, kPictureMovieText, "MISSING.TXT", 0, 0));
  EXPECT_TRUE(none.Picture->Text->Lines.empty()) << "an unreadable file leaves an empty text";
  EXPECT_FALSE(CurrentError.flag);
}

TEST_F(ScenePictures, AStillTextLiesInTheBackgroundAndNeverKeepsTheFramesComing) {
  std::ofstream(dir_.file("NOTE.TXT")) << "still\r\n";
  TKvObject& o = Add(50, 50);
  ASSERT_TRUE(SetObjectPicture(o, kPictureMovieText, "NOTE.TXT", 0, 0));
  o.Picture->Text->Speed = 0;
  BMFast background, frame;
  InitBMFast(background, 100, 100, 4);
  InitBMFast(frame, 100, 100, 4);
  // A text that neither scrolls nor acts belongs to the background, so an animation step reports
  // no change. A speed above 0 moves it into the frame, and so does SKind 1 at speed 0, as the
  // last step checks.
  EXPECT_TRUE(DrawnIntoBackground(o));
  EXPECT_FALSE(AnimateSceneFrame(*ObjectSet, background, frame, 0)) << "nothing of the frame changed";
  o.Picture->Text->Speed = 12;
  EXPECT_FALSE(DrawnIntoBackground(o));
  EXPECT_TRUE(AnimateSceneFrame(*ObjectSet, background, frame, 1000));
  o.Picture->Text->Speed = 0;
  o.SKind = 1;
  EXPECT_TRUE(AnimateSceneFrame(*ObjectSet, background, frame, 2000)) << "an acting text is drawn every frame";
}

TEST_F(ScenePictures, AScrolledOutTextComesBackFromBelow) {
  TObjectPicture p;
  InitObjectPicture(p, kPictureMovieText);
  p.Text = std::make_unique<TMovieText>();
  TMovieText& m = *p.Text;
  m.Lines.assign(10, "x");
  m.Height = 150;
  m.LineHeight = 15;
  m.Speed = 1000;
  // The last of the 10 lines is at the top and has moved up by all its 15 pixels, so nothing is
  // visible any more. The box holds 150 / 15 = 10 lines, so the text restarts at top line -10,
  // just below the lower edge.
  m.TopLine = 9;
  m.SubLine = 15;
  AnimatePicture(p, 10);
  EXPECT_EQ(m.TopLine, -10);
  EXPECT_EQ(m.SubLine, 0);
}

TEST_F(ScenePictures, TheClockCountsRunningSecondsAndShowsThemAsAsked) {
  TMovieText m;
  struct Case {
    int32_t value, format;
    const char* text;
  };
  // Format 22 shows minutes and seconds: 75 is 1 * 60 + 15. Negative values count as 0 in either
  // format, and minutes run past 59 with no hours, so 6000 seconds give "100:00".
  for (const Case& c : {Case{75, 22, "01:15"}, Case{75, 0, "75"}, Case{-3, 0, "0"}, Case{-3, 22, "00:00"},
                        Case{6000, 22, "100:00"}}) {
    m.ClockValue = c.value;
    m.ClockFormat = c.format;
    EXPECT_EQ(ClockText(m), c.text) << c.value << " " << c.format;
  }

  TObjectPicture p;
  InitObjectPicture(p, kPictureMovieText);
  p.Text = std::make_unique<TMovieText>();
  TMovieText& t = *p.Text;
  t.Speed = 1000;
  t.ClockMode = 1;
  // A value of -1 asks for a restart: the next step takes its own time as the start and sets the
  // value to 0.
  t.ClockValue = -1;
  AnimatePicture(p, 5000);  // restarts
  EXPECT_EQ(t.ClockValue, 0);
  EXPECT_EQ(t.ClockStart, 5000);
  t.ClockRunning = 1;
  // 7500 - 5000 is 2.5 seconds, and only whole seconds are shown.
  AnimatePicture(p, 7500);
  EXPECT_EQ(t.ClockValue, 2);
  // While the clock stands, each step adds the time since the step before it to the pause, here
  // 9500 - 7500 = 2000 ms.
  t.ClockRunning = 0;
  AnimatePicture(p, 9500);  // stopped for 2 s
  EXPECT_EQ(t.ClockPaused, 2000);
  t.ClockRunning = 1;
  // 10600 - 5000 - 2000 leaves 3600 ms, so the value is 3. Without taking off the pause it would
  // be 5.
  AnimatePicture(p, 10600);
  EXPECT_EQ(t.ClockValue, 3) << "the stopped time does not count";
}

TEST_F(ScenePictures, MovieTextsAreDrawnFromTheirOwnBitmapWithBlackTransparent) {
  TKvObject& o = Add(100, 100);
  // The picture is put together by hand, with no file behind it, so the lines, font sizes and box
  // below are set explicitly.
  o.Picture = std::make_unique<TObjectPicture>();
  InitObjectPicture(*o.Picture, kPictureMovieText);
  o.Picture->Text = std::make_unique<TMovieText>();
  TMovieText& m = *o.Picture->Text;
  m.Lines = {"ab", "abcd"};
  m.Speed = 0;
  m.FontColour = 0;  // black text would vanish: it is written as colour 1
  m.LineHeight = 10;
  m.FontHeight = 8;
  o.Picture->Bounds = CentredRect(100, 100, 40, 20);
  BMFast chart;
  InitBMFast(chart, 200, 200, 4);
  // The ground is neither black nor colour 1, so drawn letters and pixels showing through can be
  // counted apart. The two lines are 2 * 6 = 12 and 4 * 6 = 24 pixels wide and 8 high; the 2 rows
  // between them stay ground.
  FillBMFastRect(chart, 0, 0, 199, 199, 0x303030);
  DrawSceneObjects(*ObjectSet, chart);
  EXPECT_EQ(CountColour(chart, 0), (12 + 24) * 8) << "colour 1 is drawn as black";
  EXPECT_EQ(CountColour(chart, 0x303030), 200 * 200 - (12 + 24) * 8) << "the rest of the text's box shows through";
  EXPECT_EQ(GetBMFastPixel(chart, 80, 90) & 0xFFFFFF, 0) << "first line at the box's corner";

  // With the clock on, its text takes the place of the lines. Five characters give 30 pixels, and
  // the offsets put the first one at (2, 3).
  m.ClockMode = 1;
  m.ClockFormat = 22;
  m.ClockValue = 75;
  m.OffsetX = 2;
  m.OffsetY = 3;
  BMFast out;
  InitBMFast(out, 40, 20, 4);
  IRectObj area{0, 0, 39, 19, 40, 20};
  // Renders straight into a bitmap without the step that copies it to the chart, so black text is
  // still seen here as colour 1. The area is passed to be changed: its width becomes 32, from 0 to
  // 31.
  RenderMovieText(m, area, out, 1.0);
  EXPECT_EQ(CountColour(out, 0x000001), 30 * 8) << "\"01:15\" only";
  EXPECT_EQ(GetBMFastPixel(out, 2, 3) & 0xFFFFFF, 0x000001);
  EXPECT_EQ(area.x2, 31) << "30 pixels wide, rounded up to 32";
}

TEST_F(ScenePictures, SelectionFramesAreXorOutlinesThatDrawingTwiceTakesAway) {
  TKvObject& free = Add(50, 50);
  MakeMovieFramePicture(*free.Picture, "X.VPE", 1, 50, 50);
  TKvObject& locked = Add(150, 150);
  MakeMovieFramePicture(*locked.Picture, "X.VPE", 1, 150, 150);
  locked.Locked = 1;
  // Lies far outside the 200 x 200 bitmap, so it must add no pixel to the counts although it is
  // selected.
  TKvObject& away = Add(900, 900);
  MakeMovieFramePicture(*away.Picture, "X.VPE", 1, 900, 900);
  LayoutAllObjects(*ObjectSet);
  SelectedObjects = {1, 2, 3};
  BMFast b;
  InitBMFast(b, 200, 200, 4);
  DrawSelectionFrames(*ObjectSet, b);
  const int32_t sel = SelectionFrameColour();
  // If the colour were 0, counting it below would count the empty ground and prove nothing.
  ASSERT_NE(sel, 0);
  // 4 x 4 hit rectangles, their far edges left out: an outline of 3 x 3 and one pixel
  // inside it.
  EXPECT_EQ(CountColour(b, sel), 9);
  EXPECT_EQ(CountColour(b, kLockedFrameColour), 8) << "one red frame for the locked object";
  const IRectObj& r = free.Picture->HitRect;
  EXPECT_EQ(GetBMFastPixel(b, r.x1, r.y1) & 0xFFFFFF, sel);
  EXPECT_EQ(GetBMFastPixel(b, r.x2, r.y2) & 0xFFFFFF, 0) << "the far edges are not part of the frame";
  // XOR with the same colour twice gives back the old value, so the second call must leave all
  // 40000 pixels at 0. Both calls need the same selection and layout, or traces of the first would
  // remain.
  DrawSelectionFrames(*ObjectSet, b);
  EXPECT_EQ(CountColour(b, 0), 200 * 200);
  EXPECT_EQ(ObjectSet->Ready, 1);
}

TEST_F(ScenePictures, MovingChartDrawingsFadeWithTheirObjectAndStillOnesStayInTheChart) {
  TKvObject& o = Add(50, 50);
  o.Picture->Kind = kPictureChart;
  o.Picture->Chart = std::make_unique<KvChartObject>();
  o.Transparency = 0.4;
  std::vector<std::pair<const BMFast*, double>> calls;
  // Records where each chart drawing goes and which fade is in force at that moment; the fade has
  // to be caught here because it is put back after the drawing.
  SceneChartHook = [&](const TKvObject&, BMFast& target) { calls.push_back({&target, PlotContext.fade}); };
  BMFast background, frame;
  InitBMFast(background, 100, 100, 4);
  InitBMFast(frame, 100, 100, 4);
  DrawSceneObjects(*ObjectSet, background);
  // From here the object is a moving one: the second drawing pass skips it, and the animation step
  // draws it into the frame with its own transparency. Two calls in all, not three.
  SetObjectSKind(o, 1);
  DrawSceneObjects(*ObjectSet, background);
  AnimateSceneFrame(*ObjectSet, background, frame, 0);
  // The hook refers to the local list, so it is removed before the first ASSERT, which could end
  // the test early and leave it pointing at a dead variable.
  SceneChartHook = nullptr;
  ASSERT_EQ(calls.size(), 2u) << "a moving drawing goes only into the frame";
  EXPECT_EQ(calls[0].first, &background);
  EXPECT_EQ(calls[0].second, 0) << "a still drawing is drawn as it is";
  EXPECT_EQ(calls[1].first, &frame);
  EXPECT_EQ(calls[1].second, 0.4);
  EXPECT_EQ(PlotContext.fade, 0) << "the plotting layer's fade is put back";
}

// ---- The scene-object base ----

TEST_F(ScenePictures, TheBaseHasFifteenColumnsAndReadsBackTheObjects) {
  WriteCollection(dir_.file("SHIP.VPE"), 0xFF00FF, {0x00FF00, 0x0000FF});
  std::ofstream(dir_.file("NEWS.TXT")) << "hello\r\n";
  TKvObject& still = Add(-5, 7);
  ASSERT_TRUE(SetObjectPicture(still, kPictureStill, "SHIP.VPE", 0xFF00FF, 2));
  still.CommandLine = "ABOUTBOX";
  still.Locked = 1;
  still.Picture->Title.Text = "Ship|one";
  still.Picture->Title.Position = 2;
  // The top bit is set, so the value is negative as a signed number. It checks that the colour
  // survives being written as text and read back.
  still.Picture->Title.BackColour = static_cast<int32_t>(0x80000001u);
  TKvObject& movie = Add(40, 40);
  ASSERT_TRUE(SetObjectPicture(movie, kPictureMovie, "SHIP.VPE", 0xFF00FF, 0));
  movie.Picture->Movie->Rate = 12;
  TKvObject& text = Add(60, 60);
  ASSERT_TRUE(SetObjectPicture(text, kPictureMovieText, "NEWS.TXT", 0, 0));
  text.Picture->Text->Speed = 7;
  text.Picture->Text->FontColour = 0x00FFFF;
  TKvObject& run = Add(80, 80);
  ASSERT_TRUE(SetObjectPicture(run, kPictureMovieRef, "SHIP.VPE", 0, 25));
  // Left out of the selection, so the base gets 4 rows for 5 objects. It still uses up an
  // identifier.
  TKvObject& unselected = Add(1, 1);
  (void)unselected;
  ViewZoom = 0.25;  // pictures keep the scale they were made at
  SelectedObjects = {1, 2, 3, 4};
  WriteSelectedObjectsBase("OBJECTS");
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;

  BaseFileObj base;
  OpenBase(base, "OBJECTS.BSF");
  ASSERT_TRUE(base.open);
  EXPECT_EQ(base.rowCount, 4);
  ASSERT_EQ(BaseColumnCount(base), 15);
  const int32_t widths[] = {11, 11, 60, 5, 3, 60, 10, 11, 11, 11, 60, 5, 3, 8, 3};
  // Base columns count from 1 and the array from 0, hence c - 1.
  for (int32_t c = 1; c <= 15; ++c) EXPECT_EQ(base.format->columns[size_t(c)].width, widths[c - 1]) << c;
  EXPECT_EQ(TrimText(ReadBaseCell(base, 1, 4)), "-1");
  EXPECT_EQ(TrimText(ReadBaseCell(base, 1, 8)), "1") << "1 / scale";
  // Cells are addressed by row, then column. 0xFF00FF is 16711935, whose 8 digits just fill the
  // width of this column.
  EXPECT_EQ(TrimText(ReadBaseCell(base, 1, 14)), std::to_string(0xFF00FF));
  EXPECT_EQ(TrimText(ReadBaseCell(base, 2, 15)), "12");
  CloseBase(base);

  // Destroys the objects, so the references taken above must not be used any more; the checks
  // below fetch them from the set again. The view's zoom is still 0.25, so a scale of 1 can only
  // come from the base.
  ClearKvObjSet(*ObjectSet);
  ReadObjectBase("OBJECTS");
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  ASSERT_EQ(ObjectSet->Count, 4);
  EXPECT_EQ(ObjectSet->Changed, 1);
  const TKvObject& s = *ObjectSet->At(1);
  EXPECT_EQ(s.X, -5);
  EXPECT_EQ(s.Y, 7);
  EXPECT_EQ(s.CommandLine, "ABOUTBOX");
  EXPECT_EQ(s.Locked, 1);
  EXPECT_EQ(s.Picture->Kind, kPictureStill);
  EXPECT_EQ(s.Picture->Frame, 2);
  EXPECT_EQ(s.Picture->Scale, 1.0);
  EXPECT_EQ(s.Picture->Title.Text, "Ship|one");
  EXPECT_EQ(s.Picture->Title.Position, 2);
  EXPECT_EQ(s.Picture->Title.BackColour, static_cast<int32_t>(0x80000001u));
  ASSERT_TRUE(s.Picture->Still);
  EXPECT_EQ(s.Picture->Still->Colour, 0xFF00FF);
  EXPECT_EQ(GetBMFastPixel(s.Picture->Still->Image, 1, 1) & 0xFFFFFF, 0x0000FF) << "frame 2";
  EXPECT_EQ(GetBMFastPixel(s.Picture->Still->Image, 0, 0) & 0xFFFFFF, 0) << "transparent turns black";
  // The five objects made above used "1" to "5", and clearing the set does not restart the
  // counter.
  EXPECT_EQ(s.Ident, "6") << "a fresh identifier";
  EXPECT_EQ(s.RealPos.x, -5.0);
  ASSERT_TRUE(ObjectSet->At(2)->Picture->Movie);
  EXPECT_EQ(ObjectSet->At(2)->Picture->Movie->Rate, 12);
  ASSERT_TRUE(ObjectSet->At(3)->Picture->Text);
  EXPECT_EQ(ObjectSet->At(3)->Picture->Text->Speed, 7);
  EXPECT_EQ(ObjectSet->At(3)->Picture->Text->FontColour, 0x00FFFF);
  // "hello" is 5 * 6 = 30 pixels wide, rounded up to the next multiple of 4.
  EXPECT_EQ(ObjectSet->At(3)->Picture->Text->Width, 32) << "sized to its one line";
  ASSERT_TRUE(ObjectSet->At(4)->Picture->MovieRef);
  EXPECT_EQ(ObjectSet->At(4)->Picture->Kind, kPictureMovieRef);
}

TEST_F(ScenePictures, ABaseRecordWithoutItsPictureFileStopsTheReadWithError40) {
  // The texts must be loaded first, since the test looks for the message of error 40 in the error
  // text.
  LoadSystemMessages();
  WriteCollection(dir_.file("SHIP.VPE"), 0, {0x00FF00});
  Add(1, 1);
  ASSERT_TRUE(SetObjectPicture(*ObjectSet->At(1), kPictureStill, "SHIP.VPE", 0, 1));
  Add(2, 2);
  ASSERT_TRUE(SetObjectPicture(*ObjectSet->At(2), kPictureStill, "SHIP.VPE", 0, 1));
  Add(3, 3);
  ASSERT_TRUE(SetObjectPicture(*ObjectSet->At(3), kPictureStill, "SHIP.VPE", 0, 1));
  // Renamed only after the picture was loaded, so writing the base works and just the reading
  // fails, at the second of three records. The third has its file but must not be read either.
  ObjectSet->At(2)->Picture->FileName = "LOST.VPE";
  ObjectSet->At(1)->Picture->Scale = 3;  // 1/3 rounds to 0: the view's zoom is taken
  SelectedObjects = {1, 2, 3};
  WriteSelectedObjectsBase("OBJ.BSF");
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  {
    BaseFileObj base;
    OpenBase(base, "OBJ.BSF");
    // Changes the X of the first record directly in the base, which is closed again before the
    // objects are read from it.
    WriteBaseCell(base, 1, 1, "12abc");  // not a number: 0
    CloseBase(base);
  }
  ClearKvObjSet(*ObjectSet);
  // Record 1 has no usable scale, so it has to come back with this value, not with the 3 it was
  // written from.
  ViewZoom = 2;
  ReadObjectBase("OBJ");
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_NE(CurrentError.text.find("LOST.VPE"), std::string::npos) << CurrentError.text;
  EXPECT_NE(CurrentError.text.find(GetErrorMessage(40)), std::string::npos) << CurrentError.text;
  ASSERT_EQ(ObjectSet->Count, 1) << "the missing picture's record and those after it are not read";
  EXPECT_EQ(ObjectSet->At(1)->X, 0);
  EXPECT_EQ(ObjectSet->At(1)->Picture->Scale, 2);

  // The error of the failed read stays set until it is cleared, and would make the next check
  // fail.
  ClearAllErrors();
  ClearKvObjSet(*ObjectSet);
  ReadObjectBase("NONE");
  EXPECT_FALSE(CurrentError.flag) << "a base that does not exist reads nothing";
  SelectedObjects.clear();
  WriteSelectedObjectsBase("EMPTY");
  EXPECT_FALSE(std::ifstream(dir_.file("EMPTY.BSF")).good()) << "nothing selected, nothing written";
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST(ShippedPictures, TheNoPictureMovieLoadsWithItsTwoFrames) {
  kv::TTranspMovie m;
  // Loads the picture that comes with the program, by its full path and without the fixture, whose
  // small substitute is only 4 x 4.
  ASSERT_TRUE(kv::LoadTranspMovie(m, testsupport::BinDir() + "/NO_PICTURE.VPE", 0, 1, 0));
  EXPECT_EQ(m.Images.frameCount, 2);
  EXPECT_EQ(m.Width, 32);
  EXPECT_EQ(m.Height, 32);
  kv::ClearAllErrors();
}

TEST_F(ScenePictures, TheMovieListNamesMoviesByFileAndColourAndReloadsThemInItsOrder) {
  WriteCollection(dir_.file("RUN.VPE"), 0, {0xFF0000, 0x00FF00});
  WriteCollection(dir_.file("FLY.VPE"), 0, {0x0000FF});
  LoadSetMovie("RUN.VPE");
  LoadSetMovie("FLY.VPE");
  const std::vector<std::string> lines = MovieListLines(*ObjectSet);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "RUN.VPE <0>");
  // The colour part in angle brackets is left out of the comparison and so is case. Entries 1 and
  // 2 both match and the later one wins; results count from 0, and -1 means not found.
  EXPECT_EQ(FindPictureListItem({"RUN.VPE <0>", "fly.vpe <5>", "FLY.VPE <7>"}, "fly.vpe"), 2) << "the last";
  EXPECT_EQ(FindPictureListItem(lines, "WALK.VPE"), -1);
  // Reloaded in the list's order; a file that gives no movie drops out.
  RebuildMovieStack(*ObjectSet, {"FLY.VPE <255>", "GONE.VPE <0>", "RUN.VPE <0>"}, 0);
  // The missing file leaves no gap, so RUN.VPE moves up to index 1. The frame counts, 1 and 2,
  // tell the two movies apart, and the colour 255 shows that it is taken from the list line.
  ASSERT_EQ(ObjectSet->Movies.size(), 2u);
  EXPECT_EQ(ObjectSet->Movies[0]->Colour, 255);
  EXPECT_EQ(ObjectSet->Movies[0]->Images.frameCount, 1);
  EXPECT_EQ(ObjectSet->Movies[1]->Images.frameCount, 2);
}

}  // namespace
}  // namespace kvtest
