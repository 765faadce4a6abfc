// Smoke: a set of dots that drift, age and grey, trailed behind a shot or an object.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "kv/foundation/Colors.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

using namespace behaviourparts;

// Settings for the next InitDotSet, which copies them into the set; changing them later does not
// touch sets already made.
int32_t SmokeSetupDots = 0;
int32_t SmokeSetupColour = 0;
int32_t SmokeSetupSpread = 0;

void InitDotSet(TDotSet& s, int32_t x, int32_t y) {
  s.Pos = {double(x), double(y)};
  s.Velocity = {0, 0};
  s.Capacity = std::clamp(SmokeSetupDots, 0, kMaxSmokeDots);
  s.Colour = std::max(SmokeSetupColour, 0);
  s.Spread = SmokeSetupSpread;
  s.Dots.clear();
  s.Dots.reserve(static_cast<size_t>(s.Capacity));
  s.Count = 0;
  // AddDot reads the position, velocity, spread and capacity, so this must come after they are
  // set.
  for (int32_t k = SceneRandom(s.Capacity / 2); k > 0; --k) AddDot(s);
}

void DoneDotSet(TDotSet& s) {
  s.Dots.clear();
  s.Count = 0;
  // With no capacity, a later AddDot does nothing.
  s.Capacity = 0;
}

void AddDot(TDotSet& s) {
  if (s.Count >= s.Capacity) return;
  // A faster emitter scatters its dots wider: a spread of 4 at speed 9 gives a box of side 7,
  // centred on the emitter by the a / 2 below.
  const int32_t a = s.Spread + RoundEven(Length(s.Velocity) / 3);
  TDotObj d;
  d.Pos = {s.Pos.x + SceneRandom(a) - a / 2.0, s.Pos.y + SceneRandom(a) - a / 2.0};
  // The drift is about two screen pixels in world units: 4 at zoom 0.5, and none at zoom 4, where
  // 0.5 rounds to 0.
  const int32_t j = ViewZoom > 0 ? RoundEven(2 / ViewZoom) : 0;
  d.Velocity = {s.Velocity.x + SceneRandom(j) - j / 2.0, s.Velocity.y + SceneRandom(j) - j / 2.0};
  d.Colour = s.Colour;
  d.Life = SceneRandom(10) + 2;
  d.Age = 0;
  s.Dots.push_back(d);
  s.Count = static_cast<int32_t>(s.Dots.size());
}

void RemoveDeadDots(TDotSet& s) {
  std::erase_if(s.Dots, [](const TDotObj& d) { return d.Age >= d.Life; });
  s.Count = static_cast<int32_t>(s.Dots.size());
}

// Dead dots go before new ones are added, so their room is free at once. When the emitter slows,
// surplus dots are not cut but die of age.
void StepDotSet(TDotSet& s) {
  for (TDotObj& d : s.Dots) {
    d.Age += SceneRandom(3);
    d.Pos.x += d.Velocity.x;
    d.Pos.y += d.Velocity.y;
  }
  RemoveDeadDots(s);
  const double perPixel = ViewZoom > 0 ? 3 / ViewZoom : 1;
  // A resting emitter keeps a fifth of its dots. At zoom 1, speed 1.5 gives 0.5 + 0.2, so a
  // capacity of 50 aims at 35; from speed 2.4 on the set is filled.
  const double f = std::min(Length(s.Velocity) / perPixel + 0.2, 1.0);
  const int32_t want = RoundEven(s.Capacity * f);
  while (s.Count < want && s.Count < s.Capacity) AddDot(s);
}

void DrawDotSet(const TDotSet& s, BMFast& target) {
  for (const TDotObj& d : s.Dots) {
    // Guards the division by Life below.
    if (d.Life <= 0) continue;
    int32_t sx = 0, sy = 0;
    MapWorldToScreenXY(RoundEven(d.Pos.x), RoundEven(d.Pos.y), sx, sy);
    SetBMFastPixel(target, sx, sy, InterpolateColor(d.Colour, 0x808080, double(d.Age) / d.Life));
  }
}

namespace {

// Puts the emitter at distance r behind the object and lets it drift further back. The angle is
// turned by 180 and negated to match the sign FireShot uses: at angle 90, a shot flying towards
// smaller y, the smoke sits at greater y.
void PlaceSmoke(TKvObject& o, RealPoint centre, double r, double speed) {
  const double a = (o.Angle + 180) * -std::numbers::pi / 180;
  const RealPoint d{r * std::cos(a), r * std::sin(a)};
  o.Smoke->Pos = {centre.x + d.x, centre.y + d.y};
  const double l = Length(d);
  // A picture without size has no "behind": the emitter stays still rather than divide by 0.
  o.Smoke->Velocity = l > 0 ? RealPoint{d.x / l * speed, d.y / l * speed} : RealPoint{0, 0};
}

}  // namespace

void PlaceShotSmoke(TKvObject& o) {
  if (!o.Smoke || !o.Picture || !(ViewZoom > 0)) return;
  const TObjectPicture& p = *o.Picture;
  const RealPoint c{(p.Bounds.x1 + p.Bounds.x2) / 2.0, (p.Bounds.y1 + p.Bounds.y2) / 2.0};
  const double w = p.ScreenRect.width, h = p.ScreenRect.height;
  // Half the picture's diagonal, from pixels to world units: 30 by 40 at zoom 2 gives 50 / 4 =
  // 12.5.
  const double r = std::sqrt(w * w + h * h) / (2 * ViewZoom);
  PlaceSmoke(o, c, r, 0.9 / ViewZoom + Length(o.Velocity) / 4);
}

void PlaceObjectSmoke(TKvObject& o) {
  if (!o.Smoke || !o.Picture || !(ViewZoom > 0)) return;
  const TObjectPicture& p = *o.Picture;
  // Closer in than a shot's smoke: 30 by 40 at zoom 1 gives 15 here against 25 there.
  const double r = (p.ScreenRect.height + p.ScreenRect.width - 10) / (4 * ViewZoom);
  PlaceSmoke(o, {double(o.X), double(o.Y)}, r, 0.9 / ViewZoom + Length(o.Velocity));
}

// Takes the current SmokeSetup values, so the caller fills those first. A set the object already
// had is freed.
void CreateObjectSmoke(TKvObject& o) {
  o.Smoke = std::make_unique<TDotSet>();
  InitDotSet(*o.Smoke, 0, 0);
}

}  // namespace kv
