#pragma once
// What scene objects do on each animation frame: movies advance, objects move, fade, grow
// and end; units of opposing teams walk at each other, strike or shoot; shots fly, hit
// and explode; smoke trails drift and fade. Positions are 1-based places in the set.
#include <cstdint>
#include <functional>
#include <string_view>

#include "kv/graphics/PlaneGeometry.h"

namespace kv {

struct BMFast;
struct TKvObjSet;
struct TKvObject;
struct TDotSet;

extern int32_t AutoTeam;     // the team this program plays itself
extern int32_t OurTeam;
extern int32_t WorldExtent;  // farthest distance at which a target is chosen

// Uniform whole numbers 0..n-1; 0 for n <= 0. Tests replace the draw.
using SceneRandomProc = std::function<int32_t(int32_t n)>;
extern SceneRandomProc SceneRandomHook;
int32_t SceneRandom(int32_t n);
// A fixed start for the draws; a negative seed starts from the clock.
void SeedSceneRandom(int64_t seed);

// Program events raised by objects (20012 hurt, 20013 killed) with the object's position;
// they go to the programs bound to them unless a test listens here instead.
using SceneEventProc = std::function<void(int32_t event, int32_t position)>;
extern SceneEventProc SceneEventHook;
// Tells a listening program that the object at the position moved (event 20001).
void ReportObjectMoved(int32_t position);
// Plays a sound file at a volume word (left + right x 65536, each 0..65535).
using SceneSoundProc = std::function<void(std::string_view file, uint32_t volume)>;
extern SceneSoundProc SceneSoundHook;
// Draws one object directly onto the main chart (an object that settles into it).
using SceneDrawOneProc = std::function<void(int32_t position)>;
extern SceneDrawOneProc SceneDrawOneHook;

// Whether a pass shares the team pushes of a large crowd among threads. Positions come out
// the same either way; `Always` does it even for a small crowd, `Serial` never.
enum class StepThreads : uint8_t { Auto, Serial, Always };

// While one lives, the steps of the set's objects read the other objects' positions, teams and
// idents from arrays gathered once, kept up to date after each object's step. Hooks that could
// change other objects drop the arrays; they are gathered again when next needed.
class SceneStepPass {
 public:
  explicit SceneStepPass(const TKvObjSet& set, StepThreads threads = StepThreads::Auto);
  ~SceneStepPass();
  SceneStepPass(const SceneStepPass&) = delete;
  SceneStepPass& operator=(const SceneStepPass&) = delete;
};

// One step of the object at `position` of the set; true when its movie showed a new frame.
bool StepObject(TKvObjSet& set, TKvObject& o, bool layout, int32_t position, double nowMs);
void StepMotion(TKvObjSet& set, TKvObject& o, double nowMs);
void CheckLife(TKvObject& o);

void SteerUnit(TKvObjSet& set, TKvObject& u);
void DecideUnitState(TKvObjSet& set, TKvObject& u, double nowMs);
void SwitchStateMovie(TKvObject& u, double nowMs);
void ChooseTarget(TKvObjSet& set, TKvObject& u);
void ResolveTarget(TKvObjSet& set, TKvObject& u);
void ClearTarget(TKvObject& u);
void AttractUnit(TKvObjSet& set, TKvObject& u);

void HitByName(TKvObjSet& set, std::string_view ident, double damage, double nowMs);
void TakeBlow(TKvObjSet& set, TKvObject& t, double damage, double nowMs);
void TakeDamage(TKvObjSet& set, TKvObject& t, double damage, double nowMs);
void KillObject(TKvObjSet& set, TKvObject& t, double nowMs);
void RetargetAfterDeath(TKvObjSet& set, int32_t enemyTeam, int32_t deadPosition, double nowMs);
void WakeAutoTeam(TKvObjSet& set, int32_t flag);
void ShowHitFlash(TKvObjSet& set, const TKvObject& t, int32_t anchorX, int32_t anchorY, double nowMs);
void FireShot(TKvObjSet& set, TKvObject& shooter, const TKvObject& target, double nowMs);
void CheckShotHit(TKvObjSet& set, TKvObject& shot, double nowMs);
void ExplodeShot(TKvObject& shot, int32_t anchorX, int32_t anchorY, double nowMs);
uint32_t SoundVolumeAt(RealPoint p);

// ---- Smoke ----
// Set-up values a new smoke set takes (a shot takes its shooter's).
extern int32_t SmokeSetupDots;
extern int32_t SmokeSetupColour;
extern int32_t SmokeSetupSpread;

void InitDotSet(TDotSet& s, int32_t x, int32_t y);
void DoneDotSet(TDotSet& s);
void AddDot(TDotSet& s);
void StepDotSet(TDotSet& s);
void RemoveDeadDots(TDotSet& s);
void DrawDotSet(const TDotSet& s, BMFast& target);
void PlaceShotSmoke(TKvObject& o);
void PlaceObjectSmoke(TKvObject& o);
void CreateObjectSmoke(TKvObject& o);

}  // namespace kv
