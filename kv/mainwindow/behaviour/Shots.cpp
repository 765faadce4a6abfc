// Shots (kind 102): fired from a unit's muzzle towards its target, flying until they come
// near it, and exploding there; the explosion movie a hit shows.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "kv/chart/objects/ChartObject.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"

namespace kv {

using namespace behaviourparts;

namespace {

constexpr int32_t kFileTypePictures = 8;
constexpr int32_t kFileTypeCharts = 17;

}  // namespace

bool behaviourparts::MakeExplosionPicture(TKvObject& o, const MovieEntry& e, double expScale, int32_t x, int32_t y,
                          double nowMs) {
  if (!o.Picture) o.Picture = std::make_unique<TObjectPicture>();
  if (!MakeMoviePicture(*o.Picture, e.File, RoundEven(e.Rate), x, y, e.Colour, nowMs)) return false;
  // MakeMoviePicture was given the rounded rate; the exact one is put back here.
  o.Picture->Movie->Rate = e.Rate;
  // The factor multiplies the scale the picture already has; 0 means leave it alone.
  if (expScale != 0) SetPictureScale(*o.Picture, o.Picture->Scale * expScale);
  MoveKvObject(o, x - o.X, y - o.Y);
  o.RealPos = {double(o.X), double(o.Y)};
  LayoutObjectAtScreenPoint(o);
  return true;
}

// Builds the shot completely before inserting it: each early return frees the new object and
// leaves the set without it. The unit itself has by then been moved to its rounded real position.
void FireShot(TKvObjSet& set, TKvObject& s, const TKvObject& t, double nowMs) {
  MoveKvObject(s, RoundEven(s.RealPos.x) - s.X, RoundEven(s.RealPos.y) - s.Y);
  LayoutObjectAtScreenPoint(s);
  if (!platform::FileExists(s.ShotImage)) return SetCurrentErrorNumberText(40, s.ShotImage);
  const int type = FileTypeOfName(s.ShotImage);
  if (type != kFileTypePictures && type != kFileTypeCharts) return SetCurrentErrorNumberText(43, s.ShotImage);
  auto n = std::make_unique<TKvObject>();
  InitKvObject(*n);
  if (type == kFileTypePictures) {
    if (!MakeMoviePicture(*n->Picture, s.ShotImage, s.ShotImageNumber, n->X, n->Y, s.ShotImageColour, nowMs)) return;
  } else if (!SetObjectPicture(*n, kPictureChart, s.ShotImage, 0, s.ShotImageNumber)) {
    return SetCurrentErrorNumberText(43, s.ShotImage);
  }
  const RealPoint v{t.RealPos.x - s.RealPos.x, t.RealPos.y - s.RealPos.y};
  // The sideways offset changes sign when the target lies at greater x: an offset of -12 puts the
  // muzzle 12 to the right for such a target, and 12 to the left otherwise.
  const RealPoint offset{v.x > 0 ? -s.ShotOffset.x : s.ShotOffset.x, s.ShotOffset.y};
  const RealPoint muzzle{s.RealPos.x + offset.x, s.RealPos.y + offset.y};
  // Aimed from the muzzle rather than the unit's centre, so the flight line passes through the
  // target's position.
  const RealPoint u = UnitTowards(muzzle, t.RealPos);
  SetObjectSKind(*n, 102);
  if (KvChartObject* drawing = n->Picture->Chart.get()) {
    // The drawing points along the flight.
    RotateChartObject(*drawing, {n->X, n->Y}, u.x, u.y);
    if (s.Stretch != 0) ScaleChartObject(*drawing, 0, 0, s.Stretch, s.Stretch);
    // Turning and scaling changed the drawing's extent, so the bounds are taken again before the
    // shot is moved to the muzzle.
    UpdateChartObjectBounds(*drawing);
    ChartObjectBounds(*drawing, n->Picture->Bounds);
  }
  MoveKvObject(*n, RoundEven(muzzle.x) - n->X, RoundEven(muzzle.y) - n->Y);
  n->RealPos = {double(n->X), double(n->Y)};
  n->Life = s.ShotLife;
  n->Velocity = {u.x * s.ShotVel, u.y * s.ShotVel};
  if (s.SmokeSize != 0) {
    // InitDotSet takes its settings from these shared variables, so they must be filled before the
    // call.
    SmokeSetupDots = s.SmokeDots;
    SmokeSetupColour = s.SmokeColour;
    SmokeSetupSpread = s.SmokeSize;
    n->Smoke = std::make_unique<TDotSet>();
    InitDotSet(*n->Smoke, RoundEven(s.RealPos.x), RoundEven(s.RealPos.y));
  }
  n->Team = s.Team;
  n->Target = s.Target;
  n->TargetIdent = s.TargetIdent;
  n->EnemyTeam = s.EnemyTeam;
  n->Damage = s.Damage;
  n->Explosion = s.Explosion;
  n->ExpScale = s.ExpScale;
  n->UdpState = s.UdpState;
  n->HitDist = s.ShotHitDist;
  n->Shooter = s.Ident;
  // Degrees, with y negated: a direction of (0.6, -0.8) gives about 53, (-0.6, -0.8) about 127.
  // The arc tangent covers only half a turn, hence the 180 for negative x; a vertical flight is
  // handled apart to avoid dividing by zero.
  if (u.x != 0) n->Angle = std::atan(-u.y / u.x) * 180 / std::numbers::pi + (u.x < 0 ? 180 : 0);
  else n->Angle = u.y > 0 ? -90 : u.y < 0 ? 90 : 0;
  LayoutObjectAtScreenPoint(*n);
  // The set takes ownership here; the shot goes in after the last object.
  InsertKvObject(set, set.Count + 1, std::move(n));
}

// Resolves the target anew before measuring. Without a living target nothing is hit and the shot
// is left unchanged by the rest of this check.
void CheckShotHit(TKvObjSet& set, TKvObject& n, double nowMs) {
  ResolveTarget(set, n);
  TKvObject* t = set.At(n.Target);
  if (!t || !t->Living) return;
  const double d = std::hypot(double(t->X) - n.X, double(t->Y) - n.Y);
  // The rounded distance must be strictly below HitDist: with 10, a distance of 9.4 hits and 10
  // does not.
  if (RoundEven(d) < n.HitDist) {
    // Copied before HitByName, so the explosion's place does not depend on what the hit does to
    // the target.
    const int32_t ax = t->X, ay = t->Y;
    HitByName(set, n.TargetIdent, n.Damage, nowMs);
    ExplodeShot(n, ax, ay, nowMs);
  }
}

// The shot itself becomes the explosion: it loses its smoke and speed and takes on the movie
// picture. With no explosion file, or one that gives no picture, it simply ends. The sound comes
// last, since MakeExplosionPicture sets the RealPos it is played at.
void ExplodeShot(TKvObject& n, int32_t anchorX, int32_t anchorY, double nowMs) {
  if (!n.Explosion.File.empty() && platform::FileExists(n.Explosion.File)) {
    n.Smoke.reset();
    n.SKind = 2;
    n.Velocity = {0, 0};
    n.Temp = 1;
    if (!MakeExplosionPicture(n, n.Explosion, n.ExpScale, anchorX, anchorY, nowMs)) return EndObject(n);
    PlaySound(n.Explosion.Sound, n.RealPos);
  } else {
    EndObject(n);
  }
}

}  // namespace kv
