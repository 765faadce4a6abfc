// Scene objects and their set: insertion and identifiers, lookups, the hit test, the
// sweep of ended objects, and the scene-object file read aside and written whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

// Builds small pictures in memory, puts them into the global object set and checks what insertion,
// lookup, saving, loading, layout and animation make of them. NewObject returns an object already
// laid out on the screen; the caller owns it until it is moved into a set, after which it is
// reached by its position, counted from 1. The fixture starts each test with an empty set, a plain
// view and the identifier counter at zero. File tests go through a temporary folder or an
// in-memory stream, and a refused read must leave the current set as it was. Changes to a title or
// scale need a new layout before rectangles are looked at.
std::unique_ptr<TKvObject> NewObject(int32_t x, int32_t y, std::string ident = "", int32_t side = 4) {
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  o->X = x;
  o->Y = y;
  o->Ident = std::move(ident);
  BMFast image;
  InitBMFast(image, side, side, 4);
  for (int32_t i = 0; i < side; ++i) SetBMFastPixel(image, i, i, 0x00FF00);
  MakeStillPicture(*o->Picture, image, 0, x, y);
  LayoutObjectAtScreenPoint(*o);
  return o;
}

// Owns the global set for one test. The view has zoom 1 and its origin at screen (0, 0), so sizes
// and distances in the tests can be read as pixels.
class SceneObjects : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
    // Tests compare identifiers as literal numbers, so counting has to begin anew each time.
    ObjectIdentCounter = 0;
    CreateObjectSet();
  }
  void TearDown() override {
    FreeObjectSet();
    SceneObjectsFileName.clear();
    InitChartScope();
    LanguageTest::TearDown();
  }
  // Lists the identifiers from bottom to top with a space after each, so one comparison checks
  // order, count and names, as in "3 1 tank ".
  std::string Idents() const {
    std::string s;
    for (int32_t i = 1; i <= ObjectSet->Count; ++i) s += ObjectSet->At(i)->Ident + " ";
    return s;
  }
  testsupport::TempDir dir_;
};

// Position 0 becomes 1 and position 7 becomes the end. The counter rises for a named object as
// well: the first gets "1", tank uses up 2 without showing it, and the third gets "3".
TEST_F(SceneObjects, InsertionClampsThePositionAndNumbersEmptyIdents) {
  TKvObjSet& set = *ObjectSet;
  EXPECT_TRUE(InsertKvObject(set, 0, NewObject(1, 1)));         // at 1
  EXPECT_TRUE(InsertKvObject(set, 7, NewObject(2, 2, "tank")));  // appended, keeps its ident
  EXPECT_TRUE(InsertKvObject(set, 1, NewObject(3, 3)));
  EXPECT_EQ(Idents(), "3 1 tank ");
  EXPECT_EQ(ObjectIdentCounter, 3);

  TKvObjSet full;
  // With room for one object, the first insertion takes the counter from 3 to 4 and the second is
  // refused.
  InitKvObjSet(full, 1);
  EXPECT_TRUE(InsertKvObject(full, 1, NewObject(0, 0)));
  EXPECT_FALSE(InsertKvObject(full, 1, NewObject(0, 0)));
  EXPECT_EQ(full.Count, 1);
  EXPECT_EQ(ObjectIdentCounter, 4) << "a refused insertion does not count";
  DoneKvObjSet(full);
}

// Both objects lie on the same spot and their names differ only in case, so a result of 2 shows
// that case is ignored and that the later object wins.
TEST_F(SceneObjects, LookupsFindTheTopmostMatch) {
  InsertKvObject(*ObjectSet, 1, NewObject(10, 10, "Ship"));
  InsertKvObject(*ObjectSet, 2, NewObject(10, 10, "SHIP"));
  EXPECT_EQ(FindObjectByIdent("ship"), 2);
  EXPECT_EQ(FindObjectByIdent("boat"), 0);

  // Only the lower object gets a command, so the COMMAND filter has to look through the upper one
  // to reach it.
  ObjectSet->At(1)->CommandLine = "ABOUTBOX";
  std::string title;
  EXPECT_EQ(HitTestObjects(10, 10, "", title), 2);
  EXPECT_EQ(HitTestObjects(10, 10, "COMMAND", title), 1) << "passes over the object without a command";
  EXPECT_EQ(HitTestObjects(10, 10, "CLICKONCE", title), 0);
  EXPECT_EQ(HitTestObjects(100, 100, "", title), 0);
}

TEST_F(SceneObjects, SearchAndRectangleSelectionFindTheirObjects) {
  InsertKvObject(*ObjectSet, 1, NewObject(10, 10));
  InsertKvObject(*ObjectSet, 2, NewObject(50, 50));
  InsertKvObject(*ObjectSet, 3, NewObject(500, 500));  // off the view
  ObjectSet->At(1)->Picture->Title.Text = "Red ship";
  ObjectSet->At(2)->Picture->FileName = "SHIPS.VPE";
  ObjectSet->At(3)->Picture->Title.Text = "ship far away";
  // The titles were set after NewObject had laid the objects out, so the rectangles are worked out
  // again before anything is searched by place.
  LayoutAllObjects(*ObjectSet);
  // Matches come from a title (1 and 3) or from a picture's file name (2), whatever the case. With
  // the last flag set, object 3 drops out because it lies at 500 and the view ends at 199.
  EXPECT_EQ(SearchObjects("ship", false, false, false), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(SearchObjects("SHIP", true, false, false), (std::vector<int32_t>{1}));
  EXPECT_EQ(SearchObjects("ship", false, false, true), (std::vector<int32_t>{1, 2}));

  SelectObjectsInRect(false, IRectObj{0, 0, 30, 30, 31, 31});
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1}));
  // This rectangle covers both objects: 1 was selected and is dropped, 2 was not and is added.
  SelectObjectsInRect(true, IRectObj{0, 0, 60, 60, 61, 61});
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{2})) << "a second drag toggles";
  // The rectangle lies within the 4-pixel picture around 50 and does not enclose it, so touching
  // is enough. Its width counts both edges: 51 - 49 + 1 = 3.
  SelectObjectsInRect(false, IRectObj{49, 49, 51, 51, 3, 3});
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{2})) << "a drag inside the picture picks it";
}

// Ending an object only marks it, so positions hold until the sweep and At(3) is still the third
// object. The sweep then drops 2, spares 3 for its KeepBody, and leaves the temporary 5 to its own
// sweep.
TEST_F(SceneObjects, EndedAndTemporaryObjectsAreSweptInOrder) {
  for (int i = 0; i < 5; ++i) InsertKvObject(*ObjectSet, 99, NewObject(i, i));
  EndObject(*ObjectSet->At(2));
  EndObject(*ObjectSet->At(3));
  ObjectSet->At(3)->KeepBody = 1;
  ObjectSet->At(5)->Temp = 1;
  RemoveEndedObjects(*ObjectSet);
  EXPECT_EQ(Idents(), "1 3 4 5 ");
  RemoveTempObjects(*ObjectSet);
  EXPECT_EQ(Idents(), "1 3 4 ");
  // Positions have closed up by now; position 1 is the object with identifier 1, and 3 moves down
  // into its place.
  DeleteKvObject(*ObjectSet, 1);
  EXPECT_EQ(Idents(), "3 4 ");
}

TEST_F(SceneObjects, AFileReadsBackWithItsPicturesTitlesAndTexts) {
  InsertKvObject(*ObjectSet, 1, NewObject(5, 6));
  TKvObject& o = *ObjectSet->At(1);
  o.CommandLine = "ABOUTBOX";
  o.Locked = 1;
  o.Picture->Title.Text = "one|two|three";
  o.Picture->Title.Position = 2;
  o.Picture->Title.Lines = 3;
  auto text = NewObject(50, 50);
  text->Picture->Kind = kPictureMovieText;
  // The object was made with a still picture; that part is released so that it matches its new
  // kind and holds the text alone.
  text->Picture->Still.reset();
  text->Picture->Text = std::make_unique<TMovieText>();
  // The empty line in the middle must come back too, or the lines after it would shift.
  text->Picture->Text->Lines = {"first", "", "third"};
  text->Picture->Text->Speed = 0;
  InsertKvObject(*ObjectSet, 2, std::move(text));
  const std::string file = dir_.file("SCENE.KVO");
  SaveObjectSetFile(file);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(ObjectSet->Changed, 0);

  // The set is built anew so that nothing found after loading can be left over from before the
  // save.
  FreeObjectSet();
  CreateObjectSet();
  LoadObjectSetFile(file);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  ASSERT_EQ(ObjectSet->Count, 2);
  EXPECT_EQ(ObjectSet->Capacity, kMainSetCapacity);
  const TKvObject& back = *ObjectSet->At(1);
  EXPECT_EQ(back.X, 5);
  EXPECT_EQ(back.CommandLine, "ABOUTBOX");
  EXPECT_EQ(back.Locked, 1);
  EXPECT_EQ(back.Ident, "") << "the file keeps no identifiers";
  EXPECT_EQ(back.Picture->Title.Position, 2);
  ASSERT_TRUE(back.Picture->Still);
  // The mask drops the fourth byte of the pixel and compares the colour alone; (2, 2) lies on the
  // green diagonal drawn by NewObject.
  EXPECT_EQ(GetBMFastPixel(back.Picture->Still->Image, 2, 2) & 0xFFFFFF, 0x00FF00);
  ASSERT_TRUE(ObjectSet->At(2)->Picture->Text);
  EXPECT_EQ(ObjectSet->At(2)->Picture->Text->Lines, (std::vector<std::string>{"first", "", "third"}));
}

// A field takes one length byte plus its full 255 places, so the position ends at 256 even for
// "abc". Bytes 1 to 3 hold the letters and 4 to 255 must be zero, so that a file never carries
// stray memory.
TEST_F(SceneObjects, TextFieldsAreWrittenWithZerosPastTheirLength) {
  TKvStream s;
  InitKvStream(s, 600);
  WriteFixedText(s, "abc", 255);
  EXPECT_EQ(s.position, 256);
  EXPECT_EQ(s.buffer[0], 3);
  for (int i = 4; i < 256; ++i) ASSERT_EQ(s.buffer[size_t(i)], 0) << i;
}

TEST_F(SceneObjects, DamagedFilesAreRefusedAndTheSetStays) {
  InsertKvObject(*ObjectSet, 1, NewObject(1, 1, "keep"));
  // A sound one-object set is written to memory first, and each case then spoils one thing in a
  // copy of it.
  TKvObjSet one;
  InitKvObjSet(one, kMainSetCapacity);
  InsertKvObject(one, 1, NewObject(1, 1));
  TKvStream good;
  InitKvStream(good, 100000);
  WriteKvObjSet(one, good);
  DoneKvObjSet(one);
  // Only the bytes up to the write position belong to the set; the buffer itself is far larger.
  const std::string whole(reinterpret_cast<const char*>(good.buffer.data()), size_t(good.position));

  // The record starts with a 2-byte capacity and a 2-byte movie count, so the object count lies at
  // offset 4.
  auto withCount = [&](int32_t count) {
    std::string b = whole;
    std::memcpy(b.data() + 4, &count, 4);  // after capacity and movie count
    return b;
  };
  auto withCapacity = [&](int16_t capacity) {
    std::string b = whole;
    std::memcpy(b.data(), &capacity, 2);
    return b;
  };
  struct Case {
    const char* name;
    std::string body;
    const char* where;  // the record the read stopped at, when it is one
  };
  // Only the file cut in half gets as far as an object's record, so only its message names one;
  // the others end with the file name.
  const Case cases[] = {{"empty", "", ""},
                        {"cut short", whole.substr(0, whole.size() / 2), " (object 1)"},
                        {"more objects than room", withCount(16001), ""},
                        {"negative count", withCount(-1), ""},
                        {"capacity too large", withCapacity(16001), ""},
                        {"capacity negative", withCapacity(-5), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir_.file("BAD.KVO");
    std::string bytes(4, '\0');
    // The length in front is that of the spoiled body, so it agrees with the file and the refusal
    // has to come from the contents.
    const int32_t n = static_cast<int32_t>(c.body.size());
    std::memcpy(bytes.data(), &n, 4);
    bytes += c.body;
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the load opens the file.
    std::ofstream(file, std::ios::binary) << bytes;
    LoadObjectSetFile(file);
    EXPECT_EQ(CurrentError.text, "Read error " + file + c.where);
    // Cleared in each round, so the next case cannot pass on the message of this one.
    ClearAllErrors();
    ASSERT_EQ(ObjectSet->Count, 1);
    EXPECT_EQ(ObjectSet->At(1)->Ident, "keep");
  }
}

TEST_F(SceneObjects, ASetTooLargeForTheFileIsNotSavedCutShort) {
  const std::string file = dir_.file("BIG.KVO");
  InsertKvObject(*ObjectSet, 1, NewObject(0, 0));
  SaveObjectSetFile(file);
  ASSERT_FALSE(CurrentError.flag);
  // The size of a good save with one small object, to be compared after the failed one.
  const auto before = std::filesystem::file_size(file);
  // Two pictures of 8,000,000 bytes each pass the file's limit.
  InsertKvObject(*ObjectSet, 2, NewObject(0, 0, "", 1414));
  // Each picture takes 1414 x 1414 x 4 = 7,997,584 bytes, so the two together need nearly 16
  // million.
  InsertKvObject(*ObjectSet, 3, NewObject(0, 0, "", 1414));
  SaveObjectSetFile(file);
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_NE(CurrentError.text.find("Write error"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(file), before) << "the old file stays whole";
  EXPECT_EQ(ObjectSet->Changed, 1) << "still unsaved";
}

// The scale divides the size: a 10-pixel picture at 0.5 is 20 pixels wide. Zero, negative and NaN
// scales must leave the old value; NaN needs care because it compares false with everything, so a
// test for "zero or less" alone would let it through.
TEST_F(SceneObjects, APictureScaleOfZeroOrLessIsIgnored) {
  auto o = NewObject(0, 0, "", 10);
  const double scale = o->Picture->Scale;
  for (double bad : {0.0, -1.0, std::nan("")}) {
    SetPictureScale(*o->Picture, bad);
    EXPECT_EQ(o->Picture->Scale, scale);
  }
  // Written straight into the field, past the setter's check, so the layout has to cope by itself;
  // it falls back to the picture's own 10 pixels.
  o->Picture->Scale = 0;  // as a damaged file could give it
  LayoutObjectAtScreenPoint(*o);
  EXPECT_EQ(o->Picture->ScreenRect.width, 10);
  SetPictureScale(*o->Picture, 0.5);
  LayoutObjectAtScreenPoint(*o);
  EXPECT_EQ(o->Picture->ScreenRect.width, 20);

  // A deep zoom lays the picture out without failing; it is too large to be drawn.
  SetPictureScale(*o->Picture, 1e-9);
  EXPECT_NO_THROW(LayoutObjectAtScreenPoint(*o));
  // 10 / 1e-9 is 1e10, more than a 32-bit integer holds, so the side must be limited before it is
  // converted.
  EXPECT_EQ(o->Picture->ScreenRect.width, kMaxScreenSide);
  EXPECT_FALSE(ObjectOnScreen(*o));
}

TEST_F(SceneObjects, TitlesGrowTheHitRectangleOnTheirSide) {
  auto o = NewObject(50, 50, "", 10);
  // A reference into the picture, so each change below takes effect at the next layout.
  TObjectTitle& t = o->Picture->Title;
  LayoutObjectAtScreenPoint(*o);
  EXPECT_EQ(o->Picture->HitRect, o->Picture->ScreenRect) << "no text, no growth";
  t.Text = "a|b";
  t.Size = 10;
  t.Position = 0;
  LayoutObjectAtScreenPoint(*o);
  EXPECT_EQ(t.Lines, 2);
  // The bar splits the text into two lines of 10, and a gap of 2 separates them from the picture:
  // the hit rectangle reaches 2 + 20 = 22 pixels further down.
  EXPECT_EQ(o->Picture->HitRect.y2, o->Picture->ScreenRect.y2 + 2 + 20);
  t.Size = 1;
  LayoutObjectAtScreenPoint(*o);
  EXPECT_EQ(t.Extent, IRectObj{}) << "a font of height 1 has no extent";
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

using namespace kv;

TEST_F(SceneObjects, AFrameStepsMovingObjectsAndDrawsThemOverTheBackground) {
  BMFast background, frame;
  InitBMFast(background, 200, 200, 4);
  InitBMFast(frame, 200, 200, 4);
  FillBMFastRect(background, 0, 0, 199, 199, 0x202020);
  auto o = NewObject(50, 50, "", 10);  // a green diagonal on black (its transparent colour)
  SetObjectSKind(*o, 1);
  o->Velocity = {3, 0};
  InsertKvObject(*ObjectSet, 1, std::move(o));
  InsertKvObject(*ObjectSet, 2, NewObject(150, 150, "", 10));  // still: stays in the background
  ObjectSet->Ready = 1;
  EXPECT_TRUE(AnimateSceneFrame(*ObjectSet, background, frame, 0));
  EXPECT_EQ(ObjectSet->At(1)->X, 53);
  // The still object has a green diagonal as well; 10 and not 20 pixels shows that the frame step
  // drew only the moving one. The background here was just filled with one colour, so the still
  // one appears nowhere.
  EXPECT_EQ(CountColour(frame, 0x00FF00), 10) << "only the diagonal: black is transparent";
  EXPECT_EQ(CountColour(frame, 0x202020), 200 * 200 - 10);
  // The picture is centred on (53, 50), so its corner is at (48, 45) and its diagonal pixel (3, 3)
  // lands on (51, 48).
  EXPECT_EQ(GetBMFastPixel(frame, 53 - 5 + 3, 50 - 5 + 3) & 0xFFFFFF, 0x00FF00);

  ObjectSet->At(1)->Life = 1;  // ends on its next step (its age passes its life) and is swept on the frame after
  AnimateSceneFrame(*ObjectSet, background, frame, 20);
  EXPECT_EQ(ObjectSet->At(1)->Ended, 1);
  AnimateSceneFrame(*ObjectSet, background, frame, 40);
  // The object left is the still one, which has moved down to position 1.
  EXPECT_EQ(ObjectSet->Count, 1);
}

TEST_F(SceneObjects, AMoviePlaysItsFramesAtItsRateAndSkipsItsTransparentColour) {
  // Two 4 x 4 frames: red on blue, then green on blue; blue is transparent.
  PixCollObj c;
  InitPicCollection(c, 4, 4, 4);
  AttachPicCollectionView(c);
  // A frame is inserted after position k and selected as k + 1, because frames count from 1;
  // frameView then draws into the selected frame.
  for (int32_t k = 0; k < 2; ++k) {
    InsertPicCollectionFrame(c, k);
    SelectPicCollectionFrame(c, k + 1);
    // Red is the low byte of a colour, so 0xFF0000 is blue. The inner square from 1 to 2 has 2 x 2
    // = 4 pixels, the count expected below.
    FillBMFastRect(*c.frameView, 0, 0, 3, 3, 0xFF0000);
    FillBMFastRect(*c.frameView, 1, 1, 2, 2, k == 0 ? 0x0000FF : 0x00FF00);
  }
  SavePicCollection(c, dir_.file("RUN.VPE"));
  auto o = std::make_unique<TKvObject>();
  InitKvObject(*o);
  o->X = 20;
  o->Y = 20;
  // At 25 frames a second a frame lasts 40 ms: time 10 still shows frame 1, time 50 shows frame 2,
  // and time 100 is past the next change.
  ASSERT_TRUE(MakeMoviePicture(*o->Picture, dir_.file("RUN.VPE"), 25, 20, 20, 0xFF0000, 0));
  LayoutObjectAtScreenPoint(*o);
  InsertKvObject(*ObjectSet, 1, std::move(o));
  ObjectSet->Ready = 1;
  BMFast background, frame;
  InitBMFast(background, 100, 100, 4);
  InitBMFast(frame, 100, 100, 4);
  FillBMFastRect(background, 0, 0, 99, 99, 0x202020);
  AnimateSceneFrame(*ObjectSet, background, frame, 10);  // too early for the next frame
  EXPECT_EQ(CountColour(frame, 0x0000FF), 4);
  EXPECT_EQ(CountColour(frame, 0x202020), 100 * 100 - 4) << "the transparent colour shows the background";
  AnimateSceneFrame(*ObjectSet, background, frame, 50);  // 1/25 s later
  EXPECT_EQ(CountColour(frame, 0x00FF00), 4);
  AnimateSceneFrame(*ObjectSet, background, frame, 100);
  EXPECT_EQ(CountColour(frame, 0x0000FF), 4) << "wraps to frame 1";
  // The load is aimed at the picture now playing, so a failure must be known before the old movie
  // is given up.
  EXPECT_FALSE(MakeMoviePicture(*ObjectSet->At(1)->Picture, dir_.file("NONE.VPE"), 25, 0, 0, 0, 0));
  EXPECT_TRUE(ObjectSet->At(1)->Picture->Movie) << "a failed load keeps the picture";
}

// Each file the fuzzer found is refused, or what it gives writes back and reads again to
// the same objects.
TEST_F(SceneObjects, FuzzerFindsAreRefusedCleanlyOrReadBack) {
  for (const auto& e : std::filesystem::directory_iterator(testsupport::TestSourceDir() + "/kv/mainwindow/fuzz-finds")) {
    SCOPED_TRACE(e.path().filename().string());
    std::ifstream in(e.path(), std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being read as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TKvStream s;
    InitKvStream(s, static_cast<int32_t>(bytes.size()));
    std::memcpy(s.buffer.data(), bytes.data(), bytes.size());
    // The read may go no further than the file's own bytes.
    s.limit = static_cast<int32_t>(bytes.size());
    TKvObjSet set;
    if (ReadKvObjSet(set, s)) {
      TKvStream out;
      // The written form can be longer than the input, so the stream gets twice its size and some
      // more; the flag checked below tells whether that was enough.
      InitKvStream(out, static_cast<int32_t>(bytes.size()) * 2 + 4096);
      WriteKvObjSet(set, out);
      ASSERT_EQ(out.flag, 0);
      // The limit takes the written length before the position goes back to 0; the other way round
      // the length would be lost and the stream would read as empty.
      out.limit = out.position;
      out.position = 0;
      TKvObjSet again;
      ASSERT_TRUE(ReadKvObjSet(again, out));
      ASSERT_EQ(again.Count, set.Count);
      for (int32_t i = 1; i <= set.Count; ++i) EXPECT_EQ(again.At(i)->CommandLine, set.At(i)->CommandLine);
      DoneKvObjSet(again);
    }
    // Done after a refusal as well, so whatever a broken read had already put into the set is
    // released.
    DoneKvObjSet(set);
  }
}

}  // namespace
}  // namespace kvtest
