// A crowd stepped with the team pushes shared among threads must come out exactly as on one
// thread: every position, speed, state and hit, frame after frame.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/language/LanguageFixture.h"

namespace kvtest {
namespace {

using namespace kv;

class SceneCrowd : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {200, 200};
    ScreenCentre = {200, 200};
    ScreenClipRect = IRectObj{0, 0, 399, 399, 400, 400};
    AutoTeam = -2;
    SceneRandomHook = [](int32_t n) { return n / 2; };
    InitBMFast(background_, 400, 400, 4);
    InitBMFast(frame_, 400, 400, 4);
  }
  void TearDown() override {
    SceneRandomHook = nullptr;
    SceneEventHook = nullptr;
    FreeObjectSet();
    InitChartScope();
    LanguageTest::TearDown();
  }

  // Two teams of units mixed through the set, with what makes the sums and the plans of a
  // step go astray if anything is off: units on one spot, sleepers, units without targets,
  // and drifting team members that are not units.
  void MakeCrowd(int perTeam) {
    FreeObjectSet();
    CreateObjectSet();
    ObjectSet->Ready = 1;
    std::mt19937 rng(7);
    BMFast sprite;
    InitBMFast(sprite, 4, 4, 4);
    for (int i = 0; i < 2 * perTeam; ++i) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      const int32_t team = 1 + (rng() % 3 == 0 ? i / 2 % 2 : i % 2);
      o->X = int32_t(rng() % 120) + (team == 1 ? 60 : 220);
      o->Y = int32_t(rng() % 300) + 50;
      if (i % 37 == 5) o->X = 100, o->Y = 100;  // a heap on one spot
      MakeStillPicture(*o->Picture, sprite, 0, o->X, o->Y);
      o->RealPos = {double(o->X), double(o->Y)};
      o->Team = team;
      o->Ident = "U" + std::to_string(i);
      if (i % 29 == 3) {
        SetObjectSKind(*o, 1);  // drifts, pushes, never steers
        o->Velocity = {0.75, -0.5};
      } else {
        SetObjectSKind(*o, 101);
        o->EnemyTeam = i % 41 == 7 ? 9 : 3 - team;  // an enemy nobody is
        o->AutoPlay = 1;
        o->UdpState = 1;
        o->Sleep = i % 23 == 11;
        o->Speed = 2 + i % 3;
        o->HitDist = 25;  // beyond the 20 where attraction turns to repulsion
        o->Attract = 1;
        o->Refuse = 1 + i % 4 * 0.5;
        o->AttractDist = 20;
        o->RefuseDist = 15 + i % 5 * 5;
        o->Damage = 4;
        o->Health = 60;
      }
      InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    }
  }

  // Everything a step decides, bit for bit, after each frame.
  std::vector<uint64_t> Run(int perTeam, int frames, bool listen, StepThreads threads) {
    MakeCrowd(perTeam);
    std::vector<uint64_t> seen;
    SceneEventHook = nullptr;
    // The program moves a unit that steps later in the frame: a plan made before the move must not be used.
    if (listen)
      SceneEventHook = [&seen](int32_t e, int32_t n) {
        seen.push_back(uint64_t(e) << 32 | uint32_t(n));
        ObjectSet->At(n % ObjectSet->Count + 1)->RealPos.x += 0.5;
      };
    for (int f = 1; f <= frames; ++f) {
      AnimateSceneFrame(*ObjectSet, background_, frame_, f * 40.0, nullptr, threads);
      for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
        const TKvObject& o = *ObjectSet->At(i);
        for (const double v : {o.RealPos.x, o.RealPos.y, o.Velocity.x, o.Velocity.y, o.Goal.x, o.Goal.y, o.Health})
          seen.push_back(std::bit_cast<uint64_t>(v));
        seen.push_back(uint64_t(uint32_t(o.State)) << 32 | uint32_t(o.Target));
      }
    }
    hurt_ = 0;
    for (int32_t i = 1; i <= ObjectSet->Count; ++i) hurt_ += ObjectSet->At(i)->Health < 60;
    return seen;
  }

  BMFast background_, frame_;
  int hurt_ = 0;
};

TEST_F(SceneCrowd, ThreadedStepsMoveEveryUnitExactlyAsOneThreadDoes) {
  struct Case {
    const char* name;
    int perTeam, frames;
    bool listen;  // a listening program may move anything: the plans are dropped at every hit
  } const cases[] = {
      {"a crowd of several plans per team", 180, 40, false},
      {"hits reported to a program", 180, 40, true},
      {"teams smaller than one plan", 20, 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint64_t> serial = Run(c.perTeam, c.frames, c.listen, StepThreads::Serial);
    EXPECT_GT(hurt_, 0) << "the teams met and fought";
    const std::vector<uint64_t> threaded = Run(c.perTeam, c.frames, c.listen, StepThreads::Always);
    ASSERT_EQ(threaded.size(), serial.size());
    size_t differ = 0;
    while (differ < serial.size() && serial[differ] == threaded[differ]) ++differ;
    EXPECT_EQ(differ, serial.size()) << "first difference at record " << differ;
  }
}

}  // namespace
}  // namespace kvtest
