// An object's step in a frame: its movie advances, it moves along its velocity or a chart
// figure's path, fades, grows and ends; units steer and shots fly.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/foundation/Checked.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/StepIndex.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

using namespace behaviourparts;

// A Life of 0 or less sets no age limit, but Health at 0 or below ends the object whatever its
// Life.
void CheckLife(TKvObject& o) {
  if (!o.Living) return;
  if ((o.Life > 0 && o.Age > o.Life) || o.Health <= 0) EndObject(o);
}

// The figure a path object follows, while it has a contour to walk.
const KvChartObject* LivePathFigure(const TKvObject& o) {
  const KvChartObject* figure = o.PathFigure.get();
  return figure && figure->poly && figure->poly->count() > 0 ? figure : nullptr;
}

// Finds the point at a given distance along the figure's first contour by running DrawContour as a
// probe. The probe works through the shared PlotContext, so its fields and the coordinate mode are
// saved first and put back whether or not a point was found; otherwise later drawing would still
// run as a probe. Distances above 2e9 are refused, which keeps the rounded value within an int32.
bool PathScreenPoint(const KvChartObject& figure, double pixels, IPoint& at) {
  if (!std::isfinite(pixels) || pixels < 0 || pixels > 2e9) return false;
  PlotContextRec& c = PlotContext;
  const uint8_t probe = c.probe, hit = c.hit, screenMode = ScreenCoordinateMode;
  const int32_t kind = c.probeKind;
  const IPoint point = c.probePoint, hitPoint = c.hitPoint;
  const double length = c.pathLength, hitLength = c.hitLength;
  c.probe = 1;
  c.probeKind = 4;
  c.probePoint = {RoundEven(pixels), 0};
  c.hit = 0;
  c.pathLength = 0;
  ScreenCoordinateMode = 0;
  DrawContour(figure.poly->contour(1));
  const bool found = c.hit;
  at = c.hitPoint;
  c.probe = probe;
  c.probeKind = kind;
  c.probePoint = point;
  c.hit = hit;
  c.hitPoint = hitPoint;
  c.pathLength = length;
  c.hitLength = hitLength;
  ScreenCoordinateMode = screenMode;
  return found;
}

// One step of life and movement. Age is counted and checked first, so an object past its Life no
// longer moves. A path object takes its place from the figure; others go by velocity after their
// kind has steered them.
void StepMotion(TKvObjSet& set, TKvObject& o, double nowMs) {
  o.Age += 1;
  CheckLife(o);
  if (!o.Living) return;
  const KvChartObject* path = LivePathFigure(o);
  if (path) {
    IPoint at;
    // PathPos is in world units and the probe in pixels: 30 at zoom 2 asks for pixel 60. Where no
    // point is found, PathPos stops and the object stays where it is.
    if (PathScreenPoint(*path, o.PathPos * ViewZoom, at)) {
      o.PathPos += o.Velocity.x;
      int32_t x = 0, y = 0;
      MapScreenToWorldXY(at.x, at.y, x, y);
      const int32_t dx = CheckedSub(x, o.X), dy = CheckedSub(y, o.Y);
      if (dx != 0 || dy != 0) MoveKvObject(o, dx, dy);
    }
  } else if (o.SKind == 101 && o.State != 101) {
    const int32_t old = o.State;
    SteerUnit(set, o);
    DecideUnitState(set, o, nowMs);
    if (o.State != old && o.Picture && o.Picture->Kind == kPictureMovie) SwitchStateMovie(o, nowMs);
  } else if (o.SKind == 102) {
    CheckShotHit(set, o, nowMs);
  }
  // A shot may have ended itself in CheckShotHit; it must not move on after that.
  if (!o.Living && o.Ended) return;
  if (!path) {
    o.RealPos.x += o.Velocity.x;
    o.RealPos.y += o.Velocity.y;
    // Steps under half a unit gather in RealPos: from X = 10 with velocity 0.3 it reaches 10.3, no
    // move, then 10.6, which rounds to a move of 1.
    const int32_t dx = RoundEven(o.RealPos.x - o.X), dy = RoundEven(o.RealPos.y - o.Y);
    if (dx != 0 || dy != 0) MoveKvObject(o, dx, dy);
  }
  if (o.FadeRate != 0) o.Transparency = std::clamp(o.Transparency + o.FadeRate, 0.0, 1.0);
  if (o.ScaleRate > 0 && o.Picture) {
    // A rate of 1.1 takes scale 0.95 to 1.045, held at 1. A result of 0 is not applied, and an
    // unchanged scale skips the new layout.
    const double s = std::clamp(o.Picture->Scale * o.ScaleRate, 0.0, 1.0);
    if (s != o.Picture->Scale && s > 0) {
      SetPictureScale(*o.Picture, s);
      LayoutObjectAtScreenPoint(o);
    }
  }
}

// Still, text and chart pictures step on every call, movies only when a new frame shows, so for
// movies Age and Velocity count movie frames. The result is true only for such a new frame.
bool StepObject(TKvObjSet& set, TKvObject& o, bool layout, int32_t position, double nowMs) {
  if (!o.Picture) return false;
  if (layout) LayoutObjectAtScreenPoint(o);
  TObjectPicture& p = *o.Picture;
  bool newFrame = false;
  switch (p.Kind) {
    case kPictureStill:
    case kPictureMovieText:
      AnimatePicture(p, nowMs, &set);
      StepMotion(set, o, nowMs);
      if (o.SKind == 3 && o.Transparency >= 1) EndObject(o);
      else if (o.SKind == 4 && (p.ScreenRect.width < 2 || p.ScreenRect.height < 2)) EndObject(o);
      else if (o.SKind == 5 && o.Transparency == 0) {
        // SKind is 0 just while the hook draws the object and -1 afterwards, so this branch runs
        // once for an object.
        o.SKind = 0;
        Invalidate();
        if (SceneDrawOneHook) SceneDrawOneHook(position);
        o.SKind = -1;
      }
      break;
    case kPictureChart:
      StepMotion(set, o, nowMs);
      if (o.SKind == 5 && o.Transparency == 0) o.SKind = -1;
      else if (o.SKind == 102 && o.Smoke) PlaceShotSmoke(o);
      break;
    case kPictureMovie:
    case kPictureMovieRef: {
      newFrame = AnimatePicture(p, nowMs, &set);
      if (!newFrame) break;
      const TTranspMovie* movie = p.Movie ? p.Movie.get() : p.MovieRef ? ReferencedMovie(*p.MovieRef, &set) : nullptr;
      const int32_t last = movie ? movie->Images.frameCount : 0;
      switch (o.SKind) {
        case 1: StepMotion(set, o, nowMs); break;
        case 2:
          // A reference that finds no movie leaves last at 0; without the test for movie the
          // object would end at once.
          if (movie && CurrentMovieFrame(o) >= last) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 3:
          if (o.Transparency >= 1) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 4:
          if (p.Scale >= 1) EndObject(o);
          else StepMotion(set, o, nowMs);
          break;
        case 101:
          if (p.Kind == kPictureMovie) StepMotion(set, o, nowMs);
          break;
        case 102:
          StepMotion(set, o, nowMs);
          if (o.Smoke) PlaceShotSmoke(o);
          break;
        default: break;
      }
      break;
    }
    default: break;
  }
  if (o.Smoke) StepDotSet(*o.Smoke);
  if (o.UdpState) OfferObjectState(o);
  Refresh(set, o, position);
  return newFrame;
}

}  // namespace kv
