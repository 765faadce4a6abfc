// A unit's state: standing, walking left or right, striking left or right, asleep; the
// blow or shot on the movie frame that strikes, and the movie each state shows.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

using namespace behaviourparts;

namespace {

// An offset straight up or down has x = 0 and counts as left, 2.
int32_t WalkState(RealPoint v) { return v.x > 0 ? 1 : 2; }

// The sideways offset decides first; within 10 either way the vertical one does. An offset of (4,
// -30) gives 4, (4, 30) gives 3, and so does anything close in both directions.
int32_t AttackState(RealPoint v) {
  if (v.x < -10) return 4;
  if (v.x > 10) return 3;
  if (v.y < -10) return 4;
  return 3;
}

}  // namespace

// The target's position is looked up again from its name before any distance counts, because
// positions in the set shift. The new state is worked out in a local and stored at the end.
void DecideUnitState(TKvObjSet& set, TKvObject& u, double nowMs) {
  const int32_t old = u.State;
  int32_t next = old;
  ResolveTarget(set, u);
  if (u.Target == 0 && u.AutoPlay) {
    ClearTarget(u);
    return;
  }
  const RealPoint v{u.TargetPos.x - u.RealPos.x, u.TargetPos.y - u.RealPos.y};
  const double x = Length(v);
  if (old == 0 && u.AutoPlay && u.Target > 0) next = WalkState(v);
  if (old == 1 || old == 2) {
    if (x < u.HitDist && u.Target > 0) {
      next = AttackState(v);
    } else if (x < 1.1 * u.Speed) {
      ClearTarget(u);
      next = 0;
    }
  }
  // A walker that came within reach just above passes through here in the same call, so it can
  // strike at once. One already striking whose target moved off goes back to walking.
  if (next == 3 || next == 4) {
    if (x > u.HitDist) {
      next = WalkState(v);
    } else {
      next = AttackState(v);
      if (CurrentMovieFrame(u) == u.HitFrame) {
        TKvObject* t = set.At(u.Target);
        if (!t || !t->Living) {
          ClearTarget(u);
          next = 0;
        } else if (t->Team != u.Team) {
          if (u.WeaponKind == 0) HitByName(set, u.TargetIdent, u.Damage, nowMs);
          else if (u.WeaponKind == 1) FireShot(set, u, *t, nowMs);
        }
      }
    }
  }
  // After an error, for instance from the blow, the old state stays, even if the target was
  // already cleared.
  if (!CurrentError.flag) u.State = next;
}

void SwitchStateMovie(TKvObject& u, double nowMs) {
  if (!u.Picture) return;
  TObjectPicture& p = *u.Picture;
  if (p.Kind != kPictureMovie && p.Kind != kPictureMovieRef) return;
  if (u.State == 101) return;
  // States 6 and 7 take slots 6 and 5; state 5 has no movie of its own.
  static constexpr int32_t kSlot[8] = {0, 1, 2, 3, 4, -1, 6, 5};
  MovieEntry e;
  if (u.State >= 0 && u.State < 8 && kSlot[u.State] >= 0) e = u.StateMovies[kSlot[u.State]];
  // Without a movie for the state the current file stands in, and the comparison below then leaves
  // the running movie untouched.
  if (e.File.empty()) e.File = p.FileName;
  if (TextToUpper(e.File) == TextToUpper(p.FileName)) return;
  const double currentRate = p.Movie ? p.Movie->Rate : p.MovieRef ? p.MovieRef->Rate : 0;
  // A negative rate means keeping the present one, read before the picture is rebuilt.
  const double rate = e.Rate < 0 ? currentRate : e.Rate;
  const double scale = p.Scale;
  if (p.Kind == kPictureMovieRef) {
    MakeMovieRefPicture(p, e.File, rate, u.X, u.Y, nowMs);
  } else {
    const int32_t colour = p.Movie ? p.Movie->Colour : 0;
    if (!MakeMoviePicture(p, e.File, rate, u.X, u.Y, colour, nowMs)) return;
    p.Movie->Rate = rate;
    p.Movie->CurrentFrame = 1;
  }
  SetPictureScale(p, scale);
  LayoutObjectAtScreenPoint(u);
  PlaySound(e.Sound, u.RealPos);
}

}  // namespace kv
