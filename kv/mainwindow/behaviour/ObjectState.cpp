/*
 * Turns an object's state into text for the UDP exchange and applies such text to the local
 * object. MakeObjectState and FormatObjectState build the message that OfferObjectState sends;
 * ApplyObjectState takes the fields back in the same order, after the identifier. Received values
 * change the object first, and only then are hits, deaths and other events reported, since a
 * handler may delete the object. A clock object is treated apart: its counter travels in the Age
 * field.
 */
#include "kv/mainwindow/behaviour/ObjectState.h"

#include <cmath>
#include <cstdio>

#include "kv/communicator/KvUDP.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/DecimalText.h"

namespace kv {

// A first element above 0 makes ApplyObjectState negate received places, velocities and goals.
double MirrorSquare[2] = {0, 0};
// Thins the traffic: OfferObjectState sends a state only when SceneRandom of this value gives 0.
int32_t RandomUdpDivisor = 0;

namespace {

// Beyond this a received number is no place on any chart (and would not fit an anchor).
constexpr double kMaxReceived = 2e9;

std::string Real(double x) {
  return platform::FixedDecimalText(std::isfinite(x) ? x : 0.0, 0, 1);
}

std::string Pair(RealPoint p) { return Real(p.x) + "/" + Real(p.y); }

// Fields of a received text, taken one by one; a missing one is empty.
class FieldReader {
 public:
  explicit FieldReader(std::string_view text) : rest_(text) {}
  std::string Next() {
    // Without a further semicolon the whole rest is the last field, and later calls return empty
    // ones. "a;;b" gives "a", an empty field and "b".
    const size_t at = rest_.find(';');
    const std::string_view f = rest_.substr(0, at);
    rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + 1);
    return TrimText(f);
  }

 private:
  std::string_view rest_;
};

// A number that does not parse, or is no finite number of sane size, reads as 0.
double Number(std::string_view text) {
  double x = 0;
  if (!TryTextToReal(text, x) || !std::isfinite(x) || std::fabs(x) > kMaxReceived) return 0;
  return x;
}

int32_t Whole(std::string_view text) { return RoundToInt32(Number(text)); }

// A text field as it is kept: cut to its room, then trimmed again, so that what the
// object sends on reads back as itself (a cut may end among blanks the reader drops).
std::string FieldText(std::string_view text) { return TrimText(CutText(text)); }

RealPoint ReadPair(const std::string& text) {
  // "12/-3" gives x 12 and y -3; a text without a slash is taken as x alone, with y 0.
  const size_t slash = text.find('/');
  const std::string_view t(text);
  if (slash == std::string::npos) return {Number(t), 0};
  return {Number(TrimText(t.substr(0, slash))), Number(TrimText(t.substr(slash + 1)))};
}

// A handler that ran for an event may have deleted the object.
bool StillInSet(const TKvObject* o) {
  // Compares addresses and never reads through the pointer, so it may be asked about an object
  // that has been deleted.
  if (!ObjectSet) return false;
  for (int32_t i = 1; i <= ObjectSet->Count; ++i)
    if (ObjectSet->At(i) == o) return true;
  return false;
}

int32_t* ClockCounter(TKvObject& o) {
  return o.Picture && o.Picture->Text ? &o.Picture->Text->Counter : nullptr;
}

}  // namespace

ObjectStateRec MakeObjectState(const TKvObject& o) {
  ObjectStateRec r;
  r.Ident = o.Ident;
  r.TargetIdent = o.TargetIdent;
  r.RealPos = o.RealPos;
  r.Velocity = o.Velocity;
  r.Goal = o.Goal;
  r.Living = o.Living;
  r.AutoPlay = o.AutoPlay;
  r.Sleep = o.Sleep;
  r.Age = o.Age;
  // A clock sends its text's counter in place of its age; ApplyObjectState compares that with its
  // own counter.
  if (o.State == kClockState) r.Age = o.Picture && o.Picture->Text ? o.Picture->Text->Counter : 0;
  r.Life = o.Life;
  r.Health = o.Health;
  r.Angle = o.Angle;
  r.Transparency = o.Transparency;
  r.ScaleRate = o.ScaleRate;
  r.FadeRate = o.FadeRate;
  r.SKind = o.SKind;
  r.Team = o.Team;
  r.State = o.State;
  return r;
}

// The order is the message format and must match the reads in ApplyObjectState, which starts at
// TargetIdent. Flags go out as -1 or 0, and the reader takes any number other than 0 as true.
std::string FormatObjectState(const ObjectStateRec& r) {
  const auto flag = [](uint8_t b) { return std::string(b ? "-1" : "0"); };
  std::string s = " S ";
  for (const std::string& f :
       {r.Ident, r.TargetIdent, Pair(r.RealPos), Pair(r.Velocity), Pair(r.Goal), flag(r.Living), Real(r.Age),
        Real(r.Life), Real(r.Health), Real(r.Angle), Real(r.Transparency), Real(r.ScaleRate), Real(r.FadeRate),
        std::to_string(r.State), flag(r.AutoPlay), flag(r.Sleep), std::to_string(r.SKind), std::to_string(r.Team)})
    s += f + ";";
  return s;
}

void OfferObjectState(const TKvObject& o) {
  communicator::UdpMessaging& udp = communicator::Udp();
  if (!udp.IsOpen()) return;
  const std::string count = std::to_string(udp.datagramsSent);
  // Until exchangeFlag is set no state goes out, just a short message on the draws that give 0.
  if (!udp.exchangeFlag) {
    if (SceneRandom(5) == 0) udp.UdpSendText("*: " + count + " E 1", true);
    return;
  }
  if (SceneRandom(RandomUdpDivisor) != 0) return;
  const int32_t tick = ExchangeTick();
  // A start tick of 0 means the measure has not begun, so the first state sent starts it.
  if (udp.rateStartTick == 0) udp.rateStartTick = tick;
  udp.UdpSendText("*: " + count + FormatObjectState(MakeObjectState(o)) + " ", true);
  // Widened before subtracting so that ticks far apart cannot overflow. Past 3000 ticks the rate
  // is bytes per tick: 8000 bytes in 4000 ticks give 2.
  const int64_t elapsed = int64_t{tick} - udp.rateStartTick;
  if (elapsed > 3000) udp.sendRate = udp.bytesSent * 1.0 / static_cast<double>(elapsed);
}

// Applies one received state. An object with UdpState set is kept here and ignores it unless it is
// a clock. Every field must be taken in turn, even one that is not used, or all later fields would
// shift.
void ApplyObjectState(int32_t position, std::string_view text, double nowMs) {
  TKvObject* found = ObjectSet ? ObjectSet->At(position) : nullptr;
  if (!found) return;
  TKvObject& o = *found;
  // Read before SKind changes, to be compared with the new value below.
  const bool wasInBackground = DrawnIntoBackground(o);
  const bool clock = o.State == kClockState;
  if (o.UdpState && !clock) return;
  FieldReader f(text);
  o.TargetIdent = FieldText(f.Next());
  const RealPoint pos = ReadPair(f.Next());
  int32_t nearby = 0;
  if (!clock) {
    const RealPoint p{-pos.x, -pos.y};
    if ((std::fabs(p.x - o.RealPos.x) > 0.7 || std::fabs(p.y - o.RealPos.y) > 0.7) && o.Team != 0 && o.Sleep) {
      const IRectObj& s = o.Picture ? o.Picture->ScreenRect : IRectObj{};
      // A quarter of the picture's shorter side in world units: 40 pixels at zoom 2 give 5. The
      // first sleeping unit of OurTeam within that distance on both axes is noted, and its event
      // waits until the state is applied.
      const double r = std::min(s.height, s.width) / (ViewZoom * 4);
      for (int32_t i = 1; i <= ObjectSet->Count && nearby == 0; ++i) {
        const TKvObject& u = *ObjectSet->At(i);
        if (u.Team == OurTeam && u.Sleep && std::fabs(u.RealPos.x - p.x) <= r && std::fabs(u.RealPos.y - p.y) <= r)
          nearby = i;
      }
    }
    o.RealPos = pos;
  }
  o.Velocity = ReadPair(f.Next());
  o.Goal = ReadPair(f.Next());
  o.Living = Number(f.Next()) != 0;
  const double age = Number(f.Next());
  const int32_t counter = RoundToInt32(age);
  if (!clock) o.Age = age;
  o.Life = Number(f.Next());
  const double health = Number(f.Next());
  // Compared before Health is overwritten; a lower received value counts as a hit.
  const bool hit = health < o.Health;
  o.Health = health;
  o.Angle = Number(f.Next());
  o.Transparency = Number(f.Next());
  o.ScaleRate = Number(f.Next());
  o.FadeRate = Number(f.Next());
  const int32_t state = Whole(f.Next());
  const bool stateChanged = state != o.State;
  o.State = state;
  o.AutoPlay = Number(f.Next()) != 0;
  o.Sleep = Number(f.Next()) != 0;
  o.SKind = Whole(f.Next());
  // A kind that moves it out of the chart's background, or into it, needs the background
  // drawn again, or its old look stays there.
  if (wasInBackground != DrawnIntoBackground(o)) MainRedrawFlag = 1;
  const std::string team = f.Next();
  bool death = false, overtaken = false;
  if (clock) {
    int32_t* own = ClockCounter(o);
    // The text itself is compared, because a missing field would read as the number 0. With an own
    // counter of 40 and a received 55, the clock takes 55, its Team becomes -1 and event 20015
    // follows.
    if (team == "0" && o.Team == 0 && own && *own < counter) {
      o.Team = -1;
      *own = counter;
      overtaken = true;
    }
  } else {
    const int32_t t = Whole(team);
    // A team above 10 turning to 0 is how a death arrives, so the old team must be looked at
    // before it is replaced.
    death = o.Team > 10 && t == 0;
    o.Team = t;
  }
  if (MirrorSquare[0] > 0 && !clock) {
    o.RealPos = {-o.RealPos.x, -o.RealPos.y};
    o.Velocity = {-o.Velocity.x, -o.Velocity.y};
    o.Goal = {-o.Goal.x, -o.Goal.y};
  }
  if (hit) {
    // Damage 0, since the received health already holds the loss; the call serves for the event
    // and the flash. Its handler may delete the object, hence the test after it.
    TakeDamage(*ObjectSet, o, 0, nowMs);
    if (!StillInSet(&o)) return;
  }
  if (death) return KillObject(*ObjectSet, o, nowMs);
  // Sleep follows State from here on, whatever the received flag said.
  o.Sleep = o.State == 7;
  if (nearby) {
    ReportObjectEvent(20014, nearby);
    if (!StillInSet(&o)) return;
  }
  if (stateChanged && (o.State == 0 || o.State == 7) && o.Picture && o.Picture->Kind == kPictureMovie) {
    ClearTarget(o);
    SwitchStateMovie(o, nowMs);
  }
  if (overtaken) {
    // Looked up anew because earlier handlers may have moved the object to another position.
    o.Index = FindObjectByIdent(o.Ident);
    ReportObjectEvent(20015, o.Index);
  }
}

}  // namespace kv
