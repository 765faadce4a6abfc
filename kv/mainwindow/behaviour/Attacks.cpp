// Blows and their ends: damage taken by a unit this program keeps, the hit flash, death
// and the enemies that lose their target by it, and the team played by the program woken.
#include "kv/mainwindow/behaviour/SceneBehaviour.h"

#include <memory>
#include <string>

#include "kv/mainwindow/behaviour/BehaviourParts.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"

namespace kv {

using namespace behaviourparts;

// An unknown identifier or a unit no longer living takes no blow.
void HitByName(TKvObjSet& set, std::string_view ident, double damage, double nowMs) {
  if (TKvObject* t = set.At(FindIdentIn(set, ident)); t && t->Living) TakeBlow(set, *t, damage, nowMs);
}

// Only a unit with UdpState set loses health here; a blow to another unit of AutoTeam wakes that
// team instead.
void TakeBlow(TKvObjSet& set, TKvObject& t, double damage, double nowMs) {
  if (t.UdpState) {
    TakeDamage(set, t, damage, nowMs);
    if (t.Health <= 0) KillObject(set, t, nowMs);
  } else if (t.Team == AutoTeam) {
    WakeAutoTeam(set, t.Index);
  }
}

void TakeDamage(TKvObjSet& set, TKvObject& t, double damage, double nowMs) {
  if (Member(t)) {
    // For damage 10, c is 5 and the loss is 5 plus SceneRandom(10); for damage 5, 2.5 rounds to
    // the even 2. ApplyObjectState passes 0 to get the event and flash for health already
    // received.
    const int32_t c = RoundEven(damage / 2);
    t.Health -= c + SceneRandom(2 * c);
  }
  if (t.Living) {
    t.Index = FindIdentIn(set, t.Ident);
    Raise(20012, t.Index);
    ShowHitFlash(set, t, t.X, t.Y, nowMs);
  }
}

void KillObject(TKvObjSet& set, TKvObject& t, double nowMs) {
  t.Index = FindIdentIn(set, t.Ident);
  if (t.Living) {
    t.Health = 0;
    // KeepBody holds the body in the set while the event's handler runs, since RemoveEndedObjects
    // would otherwise take it. The handler may reorder objects, so the position is looked up again
    // before the old value returns.
    const uint8_t keep = t.KeepBody;
    t.KeepBody = 1;
    EndObject(t);
    Raise(20013, t.Index);
    t.Index = FindIdentIn(set, t.Ident);
    t.KeepBody = keep;
  }
  RetargetAfterDeath(set, t.EnemyTeam, t.Index, nowMs);
}

void RetargetAfterDeath(TKvObjSet& set, int32_t enemyTeam, int32_t deadPosition, double nowMs) {
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (i == deadPosition || o.SKind != 101 || o.Team != enemyTeam) continue;
    // Target is a position, so it is resolved before being compared with that of the dead unit.
    ResolveTarget(set, o);
    if (o.Target == deadPosition) {
      ClearTarget(o);
      o.State = 0;
      SwitchStateMovie(o, nowMs);
    }
  }
}

void WakeAutoTeam(TKvObjSet& set, int32_t flag) {
  for (int32_t i = 1; i <= set.Count; ++i) {
    TKvObject& o = *set.At(i);
    if (!o.Living || o.Team != AutoTeam || o.State != 7) continue;
    // With flag 0 every sleeping unit of the team wakes; otherwise each wakes only when its own
    // draw gives 0.
    if (flag != 0 && SceneRandom(3) != 0) continue;
    o.UdpState = 1;
    o.AutoPlay = 1;
    o.State = 0;
    o.Sleep = 0;
  }
}

void ShowHitFlash(TKvObjSet& set, const TKvObject& t, int32_t anchorX, int32_t anchorY, double nowMs) {
  // The name marks the flash of one unit: Ident "A" at position 4 gives "A4". While an object of
  // that name is in the set, further hits add no second flash.
  const std::string name = t.Ident + std::to_string(t.Index);
  if (FindIdentIn(set, name) != 0 || t.Explosion.File.empty() || !platform::FileExists(t.Explosion.File)) return;
  auto n = std::make_unique<TKvObject>();
  InitKvObject(*n);
  if (!MakeExplosionPicture(*n, t.Explosion, t.ExpScale, anchorX, anchorY, nowMs)) return;
  // StepObject ends kind 2 at its movie's last frame, and with KeepBody 0 the next sweep removes
  // it.
  SetObjectSKind(*n, 2);
  n->Velocity = {0, 0};
  n->Temp = 1;
  n->KeepBody = 0;
  n->Ident = name;
  PlaySound(t.Explosion.Sound, n->RealPos);
  InsertKvObject(set, set.Count + 1, std::move(n));
}

}  // namespace kv
