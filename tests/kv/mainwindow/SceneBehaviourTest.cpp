// What scene objects do on animation frames: fading, units that walk, strike and die,
// shots that fly and hit, coincident units that must not poison the sums, and smoke.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/chart/files/ChartCollection.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class SceneBehaviour : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {100, 100};
    ScreenCentre = {100, 100};
    ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
    ObjectIdentCounter = 0;
    AutoTeam = -2;
    CreateObjectSet();
    ObjectSet->Ready = 1;
    SceneRandomHook = [this](int32_t n) { return draw_ < 0 ? n - 1 : std::min(draw_, n - 1); };
    SceneEventHook = [this](int32_t e, int32_t n) { events_.push_back({e, n}); };
    InitBMFast(background_, 200, 200, 4);
    InitBMFast(frame_, 200, 200, 4);
  }
  void TearDown() override {
    SceneRandomHook = nullptr;
    SceneEventHook = nullptr;
    AutoTeam = -2;
    SmokeSetupDots = SmokeSetupColour = SmokeSetupSpread = 0;
    FreeObjectSet();
    InitChartScope();
    LanguageTest::TearDown();
  }
  TKvObject& Add(int32_t x, int32_t y, int32_t side = 4) {
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    o->X = x;
    o->Y = y;
    BMFast image;
    InitBMFast(image, side, side, 4);
    MakeStillPicture(*o->Picture, image, 0, x, y);
    LayoutObjectAtScreenPoint(*o);
    o->RealPos = {double(x), double(y)};
    TKvObject& ref = *o;
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    return ref;
  }
  TKvObject& AddUnit(int32_t x, int32_t y, int32_t team) {
    TKvObject& u = Add(x, y);
    SetObjectSKind(u, 101);
    u.Team = team;
    u.EnemyTeam = 3 - team;
    u.AutoPlay = 1;
    u.UdpState = 1;
    u.Speed = 2;
    u.HitDist = 25;  // beyond the 20 units where attraction turns to repulsion
    u.Attract = 1;
    u.Refuse = 1;
    u.Damage = 10;
    u.Health = 30;
    return u;
  }
  void Frames(int n) {
    for (int k = 0; k < n; ++k) AnimateSceneFrame(*ObjectSet, background_, frame_, now_ += 20);
  }
  std::string MakeCollection(const char* name) {
    PixCollObj c;
    InitPicCollection(c, 4, 4, 4);
    AttachPicCollectionView(c);
    for (int32_t k = 0; k < 2; ++k) {
      InsertPicCollectionFrame(c, k);
      SelectPicCollectionFrame(c, k + 1);
      FillBMFastRect(*c.frameView, 0, 0, 3, 3, 0xFF0000);
    }
    const std::string file = dir_.file(name);
    SavePicCollection(c, file);
    return file;
  }
  int32_t draw_ = 0;  // what every random draw gives; -1: the largest
  double now_ = 0;
  std::vector<std::pair<int32_t, int32_t>> events_;
  BMFast background_, frame_;
  testsupport::TempDir dir_;
};

bool Finite(RealPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

TEST_F(SceneBehaviour, FadingAndLifeEndObjectsOnTheRightStep) {
  TKvObject& fading = Add(10, 10);
  SetObjectSKind(fading, 3);
  fading.Transparency = 1;
  fading.FadeRate = -0.25;
  TKvObject& brief = Add(20, 20);
  SetObjectSKind(brief, 1);
  brief.Life = 3;
  Frames(4);
  EXPECT_EQ(fading.Transparency, 0) << "1 to 0 in four steps, clamped";
  EXPECT_TRUE(fading.Living);
  EXPECT_TRUE(brief.Ended) << "ends once its age (4) passes its life (3)";
}

TEST_F(SceneBehaviour, PlayOnceEndsOnTheLastFrameOfAMovieOrALoadedMovie) {
  const std::string file = MakeCollection("ONCE.VPE");  // two frames
  auto m = std::make_unique<TTranspMovie>();
  ASSERT_TRUE(LoadTranspMovie(*m, file, 0, 100, 0));
  ObjectSet->Movies.push_back(std::move(m));
  RebuildMovieNames(*ObjectSet);
  TKvObject& own = Add(20, 20);
  ASSERT_TRUE(MakeMoviePicture(*own.Picture, file, 100, 20, 20, 0, 0));
  TKvObject& shared = Add(60, 20);
  MakeMovieRefPicture(*shared.Picture, file, 100, 60, 20, 0);
  ASSERT_EQ(shared.Picture->MovieRef->Index, 0);
  SetObjectSKind(own, 2);
  SetObjectSKind(shared, 2);
  Frames(1);  // shows frame 2, the last: ends on this step
  EXPECT_TRUE(own.Ended);
  EXPECT_TRUE(shared.Ended);
  Frames(1);
  EXPECT_EQ(ObjectSet->Count, 0) << "swept on the next frame";
}

TEST_F(SceneBehaviour, UnitsOfTwoTeamsMeetStrikeAndKill) {
  TKvObject& a = AddUnit(40, 100, 1);
  TKvObject& b = AddUnit(80, 100, 2);
  b.Damage = 0;  // only a strikes
  const std::string victim = b.Ident;
  Frames(3);
  EXPECT_EQ(a.TargetIdent, victim);
  EXPECT_GT(a.X, 40) << "walking towards it";
  Frames(30);  // b is swept once dead: only `a` may be looked at now
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.front().first, 20012) << "hurt first";
  EXPECT_EQ(events_.back(), (std::pair<int32_t, int32_t>{20013, 2})) << "then killed at its position";
  EXPECT_EQ(FindObjectByIdent(victim), 0);
  EXPECT_EQ(ObjectSet->Count, 1);
  EXPECT_EQ(a.Target, 0) << "the killer lost its target";
  EXPECT_EQ(a.State, 0);
}

TEST_F(SceneBehaviour, DamageIsHalfToThreeHalvesAndOnlyForPlayedUnits) {
  struct Case {
    int32_t draw;
    uint8_t udp;
    double health;
  };
  for (const Case c : {Case{0, 1, 95}, Case{-1, 1, 86}, Case{0, 0, 100}}) {
    draw_ = c.draw;
    TKvObject& t = AddUnit(50, 50, 1);
    t.Health = 100;
    t.UdpState = c.udp;
    TakeBlow(*ObjectSet, t, 10, 0);
    EXPECT_EQ(t.Health, c.health) << "draw " << c.draw << " udp " << int(c.udp);
  }
}

TEST_F(SceneBehaviour, CoincidentUnitsAndTargetsStayFinite) {
  // Three of one team on one spot, their enemy on that spot too: every distance is 0.
  for (int k = 0; k < 3; ++k) AddUnit(100, 100, 1);
  TKvObject& enemy = AddUnit(100, 100, 2);
  enemy.AttractDist = 5;  // below 20: acts as 20
  TKvObject& far = AddUnit(150, 100, 2);
  Frames(20);
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    const TKvObject& o = *ObjectSet->At(i);
    SCOPED_TRACE(i);
    EXPECT_TRUE(Finite(o.RealPos) && Finite(o.Velocity) && Finite(o.Goal) && Finite(o.TargetPos));
  }
  EXPECT_TRUE(Finite(far.RealPos));
}

// Every bit of the state a unit carries from step to step, folded into one number.
uint64_t StateDigest(const TKvObjSet& set) {
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](uint64_t v) {
    for (int k = 0; k < 8; ++k, v >>= 8) h = (h ^ (v & 0xFF)) * 1099511628211ull;
  };
  const auto real = [&mix](double d) { mix(std::bit_cast<uint64_t>(d)); };
  mix(uint64_t(set.Count));
  for (int32_t i = 1; i <= set.Count; ++i) {
    const TKvObject& o = *set.At(i);
    for (const RealPoint p : {o.RealPos, o.Velocity, o.Goal, o.TargetPos}) {
      real(p.x);
      real(p.y);
    }
    real(o.Health);
    mix(uint64_t(uint32_t(o.X)) << 32 | uint32_t(o.Y));
    mix(uint64_t(uint32_t(o.State)) << 32 | uint32_t(o.Target));
    mix(uint64_t(o.Living) << 8 | o.Ended);
  }
  return h;
}

TEST_F(SceneBehaviour, ABattleOfThreeHundredUnitsStepsToTheSameStateAsBefore) {
  // The digests were taken from the plain scan over the set; a faster scan must not move a bit.
  // With a program listening, every blow raises an event in the middle of a frame.
  struct Case {
    bool listening;
    uint64_t digest;
  };
  for (const Case c : {Case{true, 0x317209cfdd41643dull}, Case{false, 0x317209cfdd41643dull}}) {
    SCOPED_TRACE(c.listening);
    FreeObjectSet();
    ObjectIdentCounter = 0;
    CreateObjectSet();
    ObjectSet->Ready = 1;
    if (!c.listening) SceneEventHook = nullptr;
    uint32_t seed = 7;
    const auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int k = 0; k < 300; ++k) {
      const int32_t team = 1 + k % 2;
      // One draw a statement: the order of a call's arguments is the compiler's choice.
      const int32_t y = int32_t(next(200));
      const int32_t x = int32_t(next(70)) + (team == 1 ? 10 : 120);
      TKvObject& u = AddUnit(x, y, team);
      u.Refuse = 0.5 + next(4) * 0.5;
      u.RefuseDist = double(next(40));  // below 20 acts as 20
      u.AttractDist = double(next(30));
      u.HitDist = 12;
      u.Sleep = k % 37 == 5;
      u.AutoPlay = k % 41 != 3;
    }
    AddUnit(50, 50, 1);  // two pairs on one spot: distance 0 is skipped
    AddUnit(50, 50, 1);
    AddUnit(150, 150, 2);
    AddUnit(150, 150, 2);
    TKvObject& drifting = Add(60, 60);  // not a unit, yet it pushes team 1
    SetObjectSKind(drifting, 1);
    drifting.Team = 1;
    drifting.Refuse = 3;
    drifting.Velocity = {0.75, -0.25};
    Frames(60);
    EXPECT_LT(ObjectSet->Count, 305) << "some died: the fight was reached";
    EXPECT_EQ(StateDigest(*ObjectSet), c.digest);
  }
}

TEST_F(SceneBehaviour, AUnitNotPlayedStandsStillInStateZero) {
  TKvObject& u = AddUnit(50, 50, 1);
  u.AutoPlay = 0;
  u.Goal = u.TargetPos = u.RealPos;  // its goal reached, no target
  u.Velocity = {3, 3};
  Frames(3);
  EXPECT_EQ(u.State, 0);
  EXPECT_EQ(u.Velocity.x, 0);
  EXPECT_EQ(u.Velocity.y, 0);
  EXPECT_EQ(u.X, 50);
}

TEST_F(SceneBehaviour, ShotsFlyHitAndEndAndAMissingImageIsAnError) {
  TKvObject& s = AddUnit(40, 100, 1);
  TKvObject& t = AddUnit(120, 100, 2);
  t.Damage = 0;
  t.Speed = 0;
  s.Speed = 0;
  s.HitDist = 200;
  s.WeaponKind = 1;
  s.ShotVel = 10;
  s.ShotLife = 50;
  s.ShotHitDist = 5;
  s.ShotImage = MakeCollection("SHOT.VPE");
  s.ShotImageNumber = 100;  // a new frame, and so a move, on every 20 ms frame
  s.SmokeSize = 2;
  s.SmokeDots = 500;
  s.SmokeColour = 0x00FF00;
  Frames(1);
  ASSERT_GE(ObjectSet->Count, 3) << "fired";
  TKvObject& shot = *ObjectSet->At(3);
  EXPECT_EQ(shot.SKind, 102);
  EXPECT_EQ(shot.Angle, 0) << "flying right";
  ASSERT_TRUE(shot.Smoke);
  EXPECT_EQ(shot.Smoke->Capacity, 200) << "500 dots are capped";
  Frames(1);
  int greenish = 0;
  for (int32_t y = 0; y < frame_.height; ++y)
    for (int32_t x = 0; x < frame_.width; ++x) {
      const int32_t c = GetBMFastPixel(frame_, x, y);
      greenish += ((c >> 8) & 0xFF) > (c & 0xFF) && ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF);
    }
  EXPECT_GT(greenish, 0) << "smoke dots fade from green to grey behind the shot";
  s.HitFrame = 99;  // one shot is enough
  Frames(20);
  EXPECT_LT(t.Health, 30) << "the shot hit";
  EXPECT_EQ(events_.front(), (std::pair<int32_t, int32_t>{20012, 2}));

  ClearCurrentError();
  TKvObject& t2 = AddUnit(160, 100, 2);
  s.ShotImage = dir_.file("NONE.VPE");
  const int32_t before = ObjectSet->Count;
  FireShot(*ObjectSet, s, t2, now_);
  EXPECT_EQ(ObjectSet->Count, before) << "no shot without its image";
  EXPECT_TRUE(CurrentError.flag);
  ClearCurrentError();
}

// A shot from a chart collection is the item's drawing, 160 pixels wide, turned to fly
// along its way and stretched; a file of another type is refused with its name.
TEST_F(SceneBehaviour, AChartCollectionShotTurnsAlongItsFlightAndOtherFilesAreRefused) {
  {
    ObjSetType items;
    ObjSetInit(items, 10);
    auto square = Figure({Square(0, 0, 10, 10)});
    ObjSetAddPoly(items, square);
    auto bar = Figure({Square(-20, -5, 20, 5)});
    ObjSetAddPoly(items, bar);
    ASSERT_TRUE(SaveChartCollection(items, dir_.file("ARROW.KVM")));
  }
  TKvObject& s = AddUnit(40, 100, 1);
  TKvObject& t = AddUnit(140, 100, 2);
  s.ShotVel = 10;
  s.ShotLife = 50;
  s.ShotImage = dir_.file("ARROW.KVM");
  struct Case {
    int32_t item;
    double stretch;
    int32_t frame, width, height;
  } cases[] = {
      {2, 0.5, 2, 20, 80},  // 160 x 40, turned upright, halved
      {2, 0, 2, 40, 160},   // no stretch given: as it came
      {9, 1, 2, 40, 160},   // an item past the end is the last one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    s.ShotImageNumber = c.item;
    s.Stretch = c.stretch;
    const int32_t before = ObjectSet->Count;
    FireShot(*ObjectSet, s, t, now_);
    ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
    ASSERT_EQ(ObjectSet->Count, before + 1);
    const TObjectPicture& p = *ObjectSet->At(before + 1)->Picture;
    EXPECT_EQ(p.Kind, kPictureChart);
    ASSERT_TRUE(p.Chart);
    EXPECT_EQ(p.Frame, c.frame);
    // Bounds count both edges: a little off the nominal sizes.
    EXPECT_NEAR(p.Bounds.width, c.width, 4);
    EXPECT_NEAR(p.Bounds.height, c.height, 4);
  }

  dir_.write("ARROW.TXT", "not a picture");
  for (const char* name : {"ARROW.TXT", "NONE.KVM"}) {
    s.ShotImage = dir_.file(name);
    const int32_t before = ObjectSet->Count;
    FireShot(*ObjectSet, s, t, now_);
    EXPECT_EQ(ObjectSet->Count, before) << name;
    ASSERT_TRUE(CurrentError.flag) << name;
    EXPECT_NE(CurrentError.text.find(name), std::string::npos) << CurrentError.text;
    ClearCurrentError();
  }
}

// The unit report: a black bar of 161 x 16 pixels at the report's place, filled by the
// share of health left; only for units of the reported team.
TEST_F(SceneBehaviour, TheUnitReportBarShowsTheHealthLeft) {
  TKvObject& u = AddUnit(50, 50, 1);
  struct Case {
    int32_t team;
    double health, full;
    int32_t filled, frame;  // pixels of the fill colour and of the black frame
  } cases[] = {
      {1, 15, 30, 81 * 16, 80 * 16},
      {1, 60, 30, 161 * 16, 0},  // more than full stays within the frame
      {1, 15, 0, 0, 161 * 16},   // nothing to measure by: an empty frame
      {2, 15, 30, 0, 0},         // another team's report
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.team << " " << c.health << "/" << c.full);
    UnitReport = {1, 20, 40, c.team};
    u.Health = c.health;
    u.FullHealth = c.full;
    BMFast target;
    InitBMFast(target, 200, 200, 4);
    FillBMFastRect(target, 0, 0, 199, 199, 0xFFFFFF);
    DrawUnitReport(u, target);
    int32_t filled = 0, black = 0;
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 200; ++x) {
        filled += GetBMFastPixel(target, x, y) == 0x8080D0;
        black += GetBMFastPixel(target, x, y) == 0;
      }
    EXPECT_EQ(filled, c.filled);
    EXPECT_EQ(black, c.frame);
  }
  UnitReport = {};
}

TEST_F(SceneBehaviour, SmokeFillsByEmitterSpeedAndDropsDeadDotsFirst) {
  SmokeSetupDots = 1;
  TDotSet one;
  InitDotSet(one, 0, 0);
  EXPECT_EQ(one.Count, 0) << "capacity 1 starts empty";
  StepDotSet(one);
  EXPECT_EQ(one.Count, 0) << "a still emitter keeps a fifth: 0.2 rounds to 0";
  one.Velocity = {1.2, 0};  // 0.4 pixels a step: f = 0.6
  StepDotSet(one);
  EXPECT_EQ(one.Count, 1);

  SmokeSetupDots = 10;
  TDotSet s;
  draw_ = 0;
  InitDotSet(s, 0, 0);
  s.Velocity = {30, 0};  // fast: full
  StepDotSet(s);
  ASSERT_EQ(s.Count, 10);
  s.Dots[0].Age = s.Dots[0].Life = 2;
  s.Dots[0].Colour = 0x123456;
  StepDotSet(s);  // removed before the refill: the new dot takes the set's colour
  EXPECT_EQ(s.Count, 10);
  for (const TDotObj& d : s.Dots) EXPECT_NE(d.Colour, 0x123456);

  // A shot picture of no size has no "behind": its emitter stays put rather than divide by 0.
  TKvObject& o = Add(50, 50, 0);
  o.Picture->ScreenRect = IRectObj{};
  CreateObjectSmoke(o);
  PlaceShotSmoke(o);
  EXPECT_TRUE(Finite(o.Smoke->Pos) && Finite(o.Smoke->Velocity));
}

TEST_F(SceneBehaviour, SoundIsLouderOnTheSideOfTheObject) {
  EXPECT_EQ(SoundVolumeAt({100, 100}), 32767u + 32767u * 65536u) << "both channels full at the centre";
  const uint32_t left = SoundVolumeAt({50, 100});
  EXPECT_GT(left & 0xFFFF, left >> 16);
  const uint32_t right = SoundVolumeAt({150, 100});
  EXPECT_GT(right >> 16, right & 0xFFFF);
}

TEST_F(SceneBehaviour, AnObjectOnAPathWalksItsFigureAtItsSpeedAndStopsAtItsEnd) {
  ObjSetType chart;
  ObjSetInit(chart, kMaxObjSetCapacity);
  // An open path: 40 units east, then 40 north.
  auto figure = Figure({{{100, 100}, {140, 100}, {140, 140}}});
  ObjSetAddPoly(chart, figure);
  TKvObject& o = Add(0, 0);
  o.PathFigure = ChartObjectHold(chart.items[0]);
  o.Velocity = {10, 0};
  const auto step = [&] { StepMotion(*ObjectSet, o, 0); };
  step();
  EXPECT_EQ(o.X, 100) << "the path's start";
  EXPECT_EQ(o.Y, 100);
  for (int i = 0; i < 4; ++i) step();
  EXPECT_EQ(o.X, 140);
  EXPECT_EQ(o.Y, 100);
  for (int i = 0; i < 2; ++i) step();
  EXPECT_EQ(o.X, 140);
  EXPECT_EQ(o.Y, 120) << "round the corner";
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(o.Y, 140) << "the end holds it";
  EXPECT_EQ(o.PathPos, 90);
  // The object keeps the figure when the chart that held it goes.
  ObjSetFree(chart);
  o.PathPos = 50;
  step();
  EXPECT_EQ(o.X, 140);
  EXPECT_EQ(o.Y, 110);
}

}  // namespace
}  // namespace kvtest
