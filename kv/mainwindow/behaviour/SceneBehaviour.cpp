// What every step shares: the scene's random numbers, the events and sounds a step raises,
// and the identifiers objects are found by.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <algorithm>
#include <random>
#include <string>

#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/behaviour/StepIndex.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"

namespace kv {

using namespace behaviourparts;

int32_t AutoTeam = -2;
int32_t OurTeam = 0;
int32_t WorldExtent = 500000000;
SceneRandomProc SceneRandomHook;
SceneEventProc SceneEventHook;
SceneSoundProc SceneSoundHook;
SceneDrawOneProc SceneDrawOneHook;

namespace {
std::mt19937& Engine() {
  static std::mt19937 engine(20260101u);
  return engine;
}
}  // namespace

int32_t SceneRandom(int32_t n) {
  if (n <= 0) return 0;
  // The hook's answer is clamped to 0..n-1, so a caller can use the result as an index: with n = 3
  // an answer of 7 becomes 2.
  if (SceneRandomHook) return std::clamp(SceneRandomHook(n), 0, n - 1);
  return std::uniform_int_distribution<int32_t>(0, n - 1)(Engine());
}

void SeedSceneRandom(int64_t seed) {
  // The low 32 bits of the seed are what counts, and a negative seed takes its start from
  // std::random_device. Draws answered by SceneRandomHook are not affected.
  Engine().seed(seed >= 0 ? static_cast<uint32_t>(seed) : std::random_device{}());
}

// A listening hook gets the event whether or not a program is bound to it, and the bound programs
// then do not. Invalidate comes first because a handler may change objects whose values the
// running step pass has gathered.
void behaviourparts::Raise(int32_t event, int32_t position) {
  if (SceneEventHook) {
    Invalidate();
    return SceneEventHook(event, position);
  }
  if (!NetEventBound(event)) return;
  Invalidate();
  ReportObjectEvent(event, position);
}

void behaviourparts::PlaySound(std::string_view file, RealPoint at) {
  if (file.empty() || !SceneSoundHook || !platform::FileExists(file)) return;
  Invalidate();
  SceneSoundHook(file, SoundVolumeAt(at));
}

// The lowest position wins when idents repeat; 0 means not found, as positions start at 1.
int32_t behaviourparts::FindIdentIn(const TKvObjSet& set, std::string_view ident) {
  for (int32_t i = 1; i <= set.Count; ++i)
    if (set.At(i)->Ident == ident) return i;
  return 0;
}

// Vertical distance lowers both channels, sideways distance shifts the sound to its own side. At
// ViewOrigin both are 32767; at halfW to the left of it, on the same height, left is 65534 and
// right 0.
uint32_t SoundVolumeAt(RealPoint p) {
  const double halfH = std::max(1, ScreenClipRect.height / 2), halfW = std::max(1, ScreenClipRect.width / 2);
  const double dy = p.y - ViewOrigin.y, dx = p.x - ViewOrigin.x;
  const double c = std::clamp(dy * dy * 32767 / (halfH * halfH), 0.0, 32767.0);
  const double m = 32767 - c;
  const double l = std::min(dx * dx * 32767 / (halfW * halfW), 32767.0);
  double left = 0, right = 0;
  if (p.x < ViewOrigin.x) {
    left = m + l;
    right = m - std::min(l, m);
  } else {
    left = m - std::min(l, m);
    right = m + l;
  }
  const auto word = [](double v) { return static_cast<uint32_t>(std::clamp(RoundEven(v), 0, 65535)); };
  return word(left) + word(right) * 65536u;
}

void ReportObjectMoved(int32_t position) { Raise(20001, position); }

}  // namespace kv
