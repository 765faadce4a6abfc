// How a unit (kind 101) walks: the target it picks among the enemy team, the pull towards
// it against the push of its own team's members, the goal and velocity that follow.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <algorithm>
#include <cmath>

#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/behaviour/StepIndex.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

using namespace behaviourparts;

// Turns the goal set by AttractUnit into a velocity and a walking state. The velocity is the
// direction times Speed, so the goal's distance does not change the pace.
void SteerUnit(TKvObjSet& set, TKvObject& u) {
  if (u.Team > 0 && !u.Sleep) {
    AttractUnit(set, u);
    const RealPoint dir = UnitTowards(u.RealPos, u.Goal);
    u.Velocity = {dir.x * u.Speed, dir.y * u.Speed};
    if (std::fabs(u.Velocity.x + u.Velocity.y) <= 1e-16 && u.Target == 0) {
      ClearTarget(u);
      u.State = 0;
    } else {
      u.State = u.Goal.x - u.RealPos.x > 0 ? 1 : 2;
    }
  }
  // A unit not on autoplay that stands or sleeps is pinned where it is, which also drops a goal
  // left over from an earlier walk.
  if (!u.AutoPlay && (u.State == 0 || u.State == 7)) {
    u.Velocity = {0, 0};
    u.TargetPos = u.Goal = u.RealPos;
  }
}

// Goal becomes a point at most one Speed away, the sum of pull and pushes, while TargetPos keeps
// the target's real place for DecideUnitState to measure. Without a living target both stay as
// they were.
void AttractUnit(TKvObjSet& set, TKvObject& u) {
  if (u.Target != 0 || !u.AutoPlay || !Member(u)) ResolveTarget(set, u);
  else ChooseTarget(set, u);
  const TKvObject* t = set.At(u.Target);
  if (!u.Living || u.Target <= 0 || !t || !t->Living) return;
  RealPoint a{0, 0};
  const double d = Length({t->RealPos.x - u.RealPos.x, t->RealPos.y - u.RealPos.y});
  const double q = d / std::max(20.0, u.AttractDist);
  if (q > 0) {
    // The pull is nothing at the preferred distance, grows beyond it before fading, and turns into
    // a push when closer. With AttractDist 100 and the target 200 away, q is 2 and the factor is
    // 0.693 / 4, about 0.17 of Attract.
    const double f = u.Attract * std::log(q) / (q * q);
    const RealPoint dir = UnitTowards(u.RealPos, t->RealPos);
    a = {dir.x * f, dir.y * f};
  }
  RealPoint s{0, 0};
  // The step index covers positions 1 to its count; the plain loop takes over after that, or does
  // all the work when there is no index. Starting it at 1 with an index would count the team's
  // push twice.
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    const auto team = u.Team > 0 ? ix->teams.find(u.Team) : ix->teams.end();
    if (team != ix->teams.end()) AddTeamPush(s, *ix, team->second, u);
    from = ix->count + 1;
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& m = *set.At(i);
    if (&m == &u || m.Team <= 0 || m.Team != u.Team) continue;
    AddPush(s, m.RealPos.x - u.RealPos.x, m.RealPos.y - u.RealPos.y, std::max(20.0, m.RefuseDist), m.Refuse);
  }
  RealPoint dsum{a.x + s.x, a.y + s.y};
  const double la = Length(a), ld = Length(dsum);
  // With no pull or no sum there is no angle to judge, and 1.0 lets the step through.
  const double cosine = la > 0 && ld > 0 ? (a.x * dsum.x + a.y * dsum.y) / (la * ld) : 1.0;
  // A cosine of -0.5 is 120 degrees: if the team pushes the unit that far off its pull, it stays
  // put instead of walking away from the target.
  if (cosine > -0.5) {
    if (ld > u.Speed && ld > 0) dsum = {dsum.x / ld * u.Speed, dsum.y / ld * u.Speed};
  } else {
    dsum = {0, 0};
  }
  u.Goal = {u.RealPos.x + dsum.x, u.RealPos.y + dsum.y};
  u.TargetPos = t->RealPos;
}

// Takes the nearest living enemy unit, first from the index and then from the objects beyond it.
// On equal distances the one found earlier stays.
void ChooseTarget(TKvObjSet& set, TKvObject& u) {
  if (u.Target != 0 || u.Sleep) return;
  if (u.Team == 0 || u.EnemyTeam == 0) return;
  double best = 0;
  int32_t found = 0;
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    from = ix->count + 1;
    const auto team = ix->teams.find(u.EnemyTeam);
    if (u.EnemyTeam > 0 && u.EnemyTeam != u.Team && team != ix->teams.end()) {
      const TeamMembers& t = team->second;
      for (size_t k = 0; k < t.who.size(); ++k) {
        if (!t.unit[k] || t.who[k] == &u) continue;
        const double dx = t.x[k] - u.RealPos.x, dy = t.y[k] - u.RealPos.y;
        // Clearly farther than the best so far: its exact length could not win.
        if (found != 0 && dx * dx + dy * dy > best * best * (1 + 1e-9)) continue;
        if (!t.who[k]->Living) continue;
        const double d = Length({dx, dy});
        // A candidate within 1 of the unit is passed over, as is one at WorldExtent or farther.
        if (d > 1 && d < WorldExtent && (found == 0 || d < best)) {
          best = d;
          found = t.position[k];
        }
      }
    }
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& c = *set.At(i);
    if (&c == &u || !c.Living || c.SKind != 101 || c.Team <= 0 || c.Team == u.Team || c.Team != u.EnemyTeam)
      continue;
    const double d = Length({c.RealPos.x - u.RealPos.x, c.RealPos.y - u.RealPos.y});
    if (d > 1 && d < WorldExtent && (found == 0 || d < best)) {
      best = d;
      found = i;
    }
  }
  if (found) {
    u.Target = found;
    // The name is stored with the position because ResolveTarget starts from the name and would
    // otherwise lose the choice on its next call.
    u.TargetIdent = set.At(found)->Ident;
  }
}

// Rebuilds Target from TargetIdent. A name counts only while its bearer is in the enemy team, so a
// change of team ends the pursuit; a dead bearer is still found, and callers test Living
// themselves.
void ResolveTarget(TKvObjSet& set, TKvObject& u) {
  u.Target = 0;
  if (u.TargetIdent.empty()) return;
  int32_t from = 1;
  if (StepIndex* ix = Current(set)) {
    from = ix->count + 1;
    if (const auto named = ix->idents.find(u.TargetIdent); named != ix->idents.end())
      for (const int32_t i : named->second)
        if (set.At(i)->Team == u.EnemyTeam) {
          u.Target = i;
          return;
        }
  }
  for (int32_t i = from; i <= set.Count; ++i) {
    const TKvObject& c = *set.At(i);
    if (c.Ident == u.TargetIdent && c.Team == u.EnemyTeam) {
      u.Target = i;
      return;
    }
  }
  // Forgetting a name that matches nothing spares later calls the search.
  u.TargetIdent.clear();
}

// Goal and TargetPos move to the unit's own place, so distances measured from it afterwards are
// zero and nothing draws it onward.
void ClearTarget(TKvObject& u) {
  u.Target = 0;
  u.TargetIdent.clear();
  u.Goal = u.TargetPos = u.RealPos;
  u.Velocity = {0, 0};
}

}  // namespace kv
