// A received scene-object state applied to a unit, a plain object and a clock: whatever
// the text, every number the objects keep stays a finite number inside the chart's range,
// and the state the object then sends reads back to itself.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace {

bool Sane(double x) { return std::isfinite(x) && std::fabs(x) <= 2e9; }
bool Sane(kv::RealPoint p) { return Sane(p.x) && Sane(p.y); }

void Check(const kv::TKvObject& o) {
  if (!Sane(o.RealPos) || !Sane(o.Velocity) || !Sane(o.Goal) || !Sane(o.Age) || !Sane(o.Life) || !Sane(o.Angle) ||
      !Sane(o.Transparency) || !Sane(o.ScaleRate) || !Sane(o.FadeRate))
    __builtin_trap();
}

std::string Sent(const kv::TKvObject& o) {
  const std::string t = kv::FormatObjectState(kv::MakeObjectState(o));
  return t.substr(t.find(';') + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  static bool once = [] {
    kv::InitChartScope();
    kv::SceneEventHook = [](int32_t, int32_t) {};
    return true;
  }();
  (void)once;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kv::CreateObjectSet();
  for (int i = 0; i < 4; ++i) {
    auto o = std::make_unique<kv::TKvObject>();
    kv::InitKvObject(*o);
    kv::InsertKvObject(*kv::ObjectSet, i + 1, std::move(o));
  }
  kv::SetObjectSKind(*kv::ObjectSet->At(1), 1);
  kv::ObjectSet->At(1)->Team = 12;
  kv::TKvObject& clock = *kv::ObjectSet->At(3);
  kv::MakeMovieTextPicture(*clock.Picture, "", 0, 0, 0);
  clock.State = kv::kClockState;
  for (int32_t n = 1; n <= 3 && kv::ObjectSet->At(n); ++n) {
    kv::ApplyObjectState(n, text, 0);
    if (kv::TKvObject* o = kv::ObjectSet->At(n)) Check(*o);
  }
  // What the first object would send now is what a fresh object takes from it.
  // (A killed object keeps the sleep flag it was sent; a taken state sets it from the state.)
  if (kv::TKvObject* o = kv::ObjectSet->At(1); o && kv::ObjectSet->At(4) && o->Sleep == (o->State == 7)) {
    kv::TKvObject& fresh = *kv::ObjectSet->At(4);
    fresh.Team = 0;
    fresh.Health = o->Health;
    kv::ApplyObjectState(4, Sent(*o), 0);
    if (kv::ObjectSet->At(4) == &fresh && Sent(fresh) != Sent(*o)) __builtin_trap();
  }
  kv::FreeObjectSet();
  return 0;
}
