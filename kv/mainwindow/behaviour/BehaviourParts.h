#pragma once
// What the behaviour's files share and no other file uses: rounding and vector helpers,
// the events and sounds a step raises, and small questions about an object.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "kv/graphics/PlaneGeometry.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv::behaviourparts {

// Ties to even, as the run-time library rounds.
inline int32_t RoundEven(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483648.0, 2147483647.0));
}

inline double Length(RealPoint p) { return std::hypot(p.x, p.y); }

// The unit vector from a to b; zero when they coincide.
inline RealPoint UnitTowards(RealPoint a, RealPoint b) {
  const RealPoint d{b.x - a.x, b.y - a.y};
  const double l = Length(d);
  if (!(l > 0) || !std::isfinite(l)) return {0, 0};
  return {d.x / l, d.y / l};
}

// A program's event handler may move, retie or rename any object.
void Raise(int32_t event, int32_t position);
// The file's sound at the point's place on the screen, if the window plays sounds.
void PlaySound(std::string_view file, RealPoint at);

inline bool Member(const TKvObject& o) { return o.UdpState || o.Team == AutoTeam; }

inline int32_t CurrentMovieFrame(const TKvObject& o) {
  if (!o.Picture) return 0;
  if (o.Picture->Movie) return o.Picture->Movie->CurrentFrame;
  if (o.Picture->MovieRef) return o.Picture->MovieRef->CurrentFrame;
  return 0;
}

// The position of the first object of the set with the identifier; 0 none.
int32_t FindIdentIn(const TKvObjSet& set, std::string_view ident);

// The picture becomes the explosion movie at the anchor, scaled by the object's factor.
bool MakeExplosionPicture(TKvObject& o, const MovieEntry& e, double expScale, int32_t x, int32_t y,
                          double nowMs);

}  // namespace kv::behaviourparts
