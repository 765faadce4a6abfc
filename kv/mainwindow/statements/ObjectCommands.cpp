/*
 * Carries out program commands on one scene object: a number picks the object, a code the change,
 * and the words of a text give the values. ExecObjectCommand looks the object up, lets Dispatch
 * pass it to a handler, and then asks for a background redraw where one is due. The set's shared
 * movies take a separate path that holds Ready at 0 while the list is being changed. Navigation
 * runs on shared globals: StartNavigation fills them, NavigationKey turns keys into angle and
 * velocity, and StepNavigation moves the object. The last two do nothing until StartNavigation has
 * found a movie object.
 */
#include "kv/mainwindow/statements/ObjectCommands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/communicator/KvUDP.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Paths.h"

namespace kv {

int32_t NavRequest = 0;
std::string NavIdent;
uint8_t NavigationMode = 0;
NavigationStateRec NavigationState;
UnitReportRec UnitReport;
int32_t NavigationTimerInterval = kTimerIntervalMs;

namespace {

constexpr int32_t kUnitKind = 101;
constexpr double kNavigationSpeedStep = 10000.0;
constexpr int32_t kErrMovieFileMissing = 40;  // "File not found"

// A whole decimal number with an optional sign and nothing else; false leaves `v` alone.
bool ReadWhole(std::string_view text, int32_t& v) {
  std::string t = TrimText(text);
  // std::from_chars takes a minus but no leading plus, so the plus is cut off first.
  if (!t.empty() && t[0] == '+') t.erase(0, 1);
  if (t.empty()) return false;
  int32_t r = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), r);
  // Both tests are needed: "12a" parses as 12 but stops before the "a", and 3000000000 is all
  // digits but does not fit 32 bits. Either way `v` keeps its old value.
  if (ec != std::errc() || end != t.data() + t.size()) return false;
  v = r;
  return true;
}

// The words of a parameter text: a missing word is empty, a bad number reads 0.
struct Words {
  std::string text;
  std::string Word(int n) const { return GetNthWord(text, n); }
  // Takes whole numbers only, so "2.6" reads 0 here while Round makes 3 of it. Which of the two a
  // command uses decides whether it accepts fractions.
  int32_t Whole(int n) const {
    int32_t v = 0;
    ReadWhole(Word(n), v);
    return v;
  }
  double Real(int n) const { return TextToReal(Word(n)); }
  int32_t Round(int n) const { return RoundToInt32(Real(n)); }
};

// Throws instead of clamping, so a value such as 256 leaves the field as it was and also ends
// ExecObjectCommand before its redraw check.
uint8_t ToByte(double v) {
  const int32_t r = RoundToInt32(v);
  if (r < 0 || r > 255) throw RangeError(kRangeErrorText);
  return static_cast<uint8_t>(r);
}

void MovieObjectError(int32_t object) { SetCurrentError(ConfigurationSays("Must be VPE movie object ", "Трябва да е обект-филм VPE ") + RealToText(object)); }

// The -1 stands for no picture. Callers rely on it matching no kind: once a kind compares equal,
// they use o.Picture without a null test of their own.
int32_t PictureKind(const TKvObject& o) { return o.Picture ? o.Picture->Kind : -1; }

void LayoutAtAnchor(TKvObject& o) {
  if (o.Picture) LayoutObjectAtScreenPoint(o);
}

// Needs a picture. `s` is the new scale itself, not a factor on the old one.
void ScalePicture(TKvObject& o, double s) {
  TObjectPicture& p = *o.Picture;
  // A scale of 0 or less would divide by zero below and leave the picture unusable.
  if (!(s > 0)) return;
  if (p.Kind == kPictureChart && p.Chart && p.Scale > 0) {
    // A chart drawing is resized in its own coordinates, so the absolute scale is turned into a
    // factor first: from scale 2 to 3 the factor is 1.5, and a title of size 10 becomes 15. This
    // must happen before SetPictureScale, while p.Scale still holds the old value.
    const double f = s / p.Scale;
    ScaleChartObject(*p.Chart, o.X, o.Y, f, f);
    p.Title.Size = RoundToInt32(p.Title.Size * f);
    ChartObjectBounds(*p.Chart, p.Bounds);
  }
  SetPictureScale(p, s);
}

// Needs a picture. Only a title whose size is still 0 gets the default look; a later text keeps
// the size, colours and position already set.
void SetTitle(TKvObject& o, std::string_view text) {
  TObjectPicture& p = *o.Picture;
  p.Title.Text = CutText(text, 255);
  if (p.Title.Size == 0) {
    // The default size follows the picture's scale and the current zoom: scale 4 at zoom 2 gives
    // 10 * 4 / 2 = 20. Without a usable zoom it is a plain 10, which avoids dividing by zero.
    p.Title.Size = ViewZoom > 0 ? RoundToInt32(10 * p.Scale / ViewZoom) : 10;
    p.Title.Colour = 0xFFFFFF;
    p.Title.BackColour = static_cast<int32_t>(0x80000001u);
    p.Title.Position = 0;
  }
  LayoutAtAnchor(o);
}

// Frames are numbered from 1 and reached one at a time: selecting a frame makes frameView refer to
// it, and a frame without a view is skipped. Colour keeps the whole of `v`, while the replacement
// in the pixels uses only its low 24 bits.
void SetMovieColour(TTranspMovie& m, int32_t v) {
  m.Colour = v;
  const int32_t count = m.Images.frameCount;
  for (int32_t k = 1; k <= count; ++k) {
    SelectPicCollectionFrame(m.Images, k);
    if (!m.Images.frameView) continue;
    BMFast& b = *m.Images.frameView;
    ReplaceBMFastColor(0, 0, b.width - 1, b.height - 1, b, v & 0xFFFFFF, 0);
  }
}

void SizeChartDrawing(TKvObject& o, double w, double h) {
  TObjectPicture& p = *o.Picture;
  if (!p.Chart) return;
  IRectObj r;
  ChartObjectBounds(*p.Chart, r);
  // A drawing without extent cannot be stretched to a size.
  if (r.width <= 0 || r.height <= 0) return;
  // The two directions stretch independently. Bounds of 200 by 100 asked to become 100 by 100 give
  // sx 0.5 and sy 1; a title of size 12 then takes the larger of 6 and 12, so it stays at 12.
  const double sx = w / r.width, sy = h / r.height;
  ScaleChartObject(*p.Chart, o.X, o.Y, sx, sy);
  p.Title.Size = std::max(RoundToInt32(p.Title.Size * sx), RoundToInt32(p.Title.Size * sy));
  ChartObjectBounds(*p.Chart, p.Bounds);
}

// An unknown name, or a figure that is not a kKindPoly, leaves the former path in place.
void SetPath(TKvObject& o, std::string_view name) {
  const int32_t n = FindChartObjectByName(name);
  ObjSetType* chart = ChartEdit.mainSet;
  if (n <= 0 || !chart || n > chart->count) return;
  // The search counts objects from 1 and the item list from 0, hence the bound test against count
  // above and the minus one here.
  const ObjRef& figure = chart->items[size_t(n - 1)];
  if (figure->attr.kind == kKindPoly) o.PathFigure = ChartObjectHold(figure);
}

// Makes the object a unit heading for a chart point, given as words x, y, speed and hit distance.
// Speed and distance are read as whole numbers, so "2.5" counts as 0.
void AttackPoint(TKvObject& o, const Words& w, double now) {
  SetObjectSKind(o, kUnitKind);
  const double x = w.Real(1), y = w.Real(2);
  const int32_t speed = w.Whole(3);
  // The old target is dropped before the hit test, so a click on empty ground leaves only the
  // point to go to.
  o.Target = 0;
  o.TargetIdent.clear();
  o.TargetPos = {x, y};
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(RoundToInt32(x), RoundToInt32(y), sx, sy);
  std::string title;
  const int32_t p = HitTestObjects(sx, sy, "", title);
  // Only a unit of another team becomes the target; its exact position then replaces the point. An
  // object of the same team or of another kind under the point is ignored.
  if (const TKvObject* t = ObjectSet->At(p); t && t->Team != o.Team && t->SKind == kUnitKind) {
    o.Target = p;
    o.TargetIdent = t->Ident;
    o.TargetPos = t->RealPos;
  }
  // State 2 is for a target to the left, 1 for one to the right or straight above or below: an
  // object at x 500 with a target at 300 gets 2. SwitchStateMovie comes last because it follows
  // the state chosen here.
  o.State = o.X > o.TargetPos.x ? 2 : 1;
  o.Speed = speed;
  o.Goal = o.TargetPos;
  o.HitDist = w.Whole(4);
  SwitchStateMovie(o, now);
}

// Takes speed from word 2 and reach from word 3. The attract and refuse distances are set a little
// inside the hit distance: a reach of 100 gives 90 for both.
void SetReach(TKvObject& o, const Words& w) {
  o.Speed = w.Real(2);
  const int32_t k = w.Whole(3);
  o.HitDist = k;
  o.AttractDist = o.RefuseDist = 0.9 * k;
}

// True when it went on; false after the movie error.
bool AttackObject(TKvObject& o, int32_t self, const Words& w, double now) {
  SetObjectSKind(o, kUnitKind);
  const int32_t n = RoundToInt32(w.Real(1));
  o.Target = n;
  o.TargetIdent.clear();
  if (const TKvObject* t = ObjectSet->At(n)) {
    if (PictureKind(o) != kPictureMovie) {
      MovieObjectError(self);
      return false;
    }
    // An object told to attack itself is being told to stop: it stands where it is, with goal and
    // target position equal to its own and no velocity.
    if (n == self) {
      o.State = 0;
      o.TargetPos = o.Goal = o.RealPos;
      o.Velocity = {0, 0};
    } else {
      o.TargetIdent = t->Ident;
      // This branch does not write TargetPos itself, so AttractUnit has to run before the state is
      // chosen from it.
      AttractUnit(*ObjectSet, o);
      o.State = o.X > o.TargetPos.x ? 2 : 1;
      SetReach(o, w);
    }
    SwitchStateMovie(o, now);
    return true;
  }
  // Word 1 names no existing object, so the unit is called off: it halts, its kind goes back to 0
  // and its goal becomes its own place. The movie is switched only if the state really changes.
  if (o.State != 0) {
    o.State = 0;
    SwitchStateMovie(o, now);
    o.TargetPos = o.RealPos;
  }
  o.Velocity = {0, 0};
  SetObjectSKind(o, 0);
  SetReach(o, w);
  o.Goal = o.RealPos;
  return true;
}

// Word 1 is the setting's name in any letter case and the words after it are the values. Some
// names set scene-wide globals rather than this object, such as OURTEAM, AUTOTEAM, MIRRORSQUARE
// and RANDOMUDPTIME. An unknown name is passed over silently, yet the object has become a unit by
// then.
void UnitSetting(TKvObject& o, int32_t self, const Words& w) {
  SetObjectSKind(o, kUnitKind);
  o.Index = self;
  const std::string key = TextToUpper(w.Word(1));
  const auto v = [&] { return w.Real(2); };
  const auto rv = [&] { return w.Round(2); };
  double third = 0;
  if (key == "TEAM") {
    o.Team = rv();
    // The enemy team is optional here: "TEAM 1" keeps the present one, "TEAM 1 2" sets it to 2.
    if (!w.Word(3).empty()) o.EnemyTeam = w.Round(3);
  } else if (key == "OURTEAM") {
    OurTeam = rv();
  } else if (key == "AUTOTEAM") {
    AutoTeam = rv();
  } else if (key == "MIRRORSQUARE") {
    MirrorSquare[0] = v();
    MirrorSquare[1] = w.Real(3);
  } else if (key == "STATE") {
    o.State = rv();
    // State 7 is the sleeping state, so the Sleep flag is kept in step with it here and in the
    // SLEEP setting below. A sleeper also gives up its target.
    o.Sleep = o.State == 7;
    if (o.State == 7) ClearTarget(o);
  } else if (key == "GSTATE") {
    // Overwrites the kind that the first line of this method has just set.
    o.SKind = rv();
  } else if (key == "AUTOPLAY") {
    o.AutoPlay = rv() > 0;
  } else if (key == "ENEMYTEAM") {
    o.EnemyTeam = rv();
  } else if (key == "KEEPBODY") {
    o.KeepBody = w.Word(2) == "1";
  } else if (key == "ATTRACT") {
    o.Attract = v();
    // A missing or unreadable third word keeps the distance already there instead of setting it to
    // 0. REFUSE below does the same.
    if (TryTextToReal(w.Word(3), third)) o.AttractDist = third;
  } else if (key == "REFUSE") {
    o.Refuse = v();
    if (TryTextToReal(w.Word(3), third)) o.RefuseDist = third;
  } else if (key == "SHOTTING") {
    o.WeaponKind = 1;
    o.ShotOffset = {v(), w.Real(3)};
  } else if (key == "HEALTH") {
    o.Health = o.FullHealth = v();
  } else if (key == "DAMAGE") {
    o.Damage = v();
  } else if (key == "WEAPON") {
    o.Weapon = rv();
  } else if (key == "SHOTVEL") {
    o.ShotVel = v();
  } else if (key == "SHOTLIFE") {
    o.ShotLife = rv();
  } else if (key == "STRETCH") {
    o.Stretch = v();
  } else if (key == "SMOKESZ") {
    o.SmokeSize = rv();
  } else if (key == "SMOKECOL") {
    o.SmokeColour = rv();
  } else if (key == "SMOKEDOT") {
    o.SmokeDots = rv();
  } else if (key == "EXPSCALE") {
    o.ExpScale = v();
  } else if (key == "SHOTIMAGE") {
    o.ShotImage = w.Word(2);
    o.ShotImageNumber = w.Round(3);
    o.ShotImageColour = w.Round(4);
  } else if (key == "SHOTHITDIST") {
    o.ShotHitDist = rv();
  } else if (key == "HITFRAME") {
    o.HitFrame = rv();
  } else if (key == "GUREPORT") {
    // The values are flag, x, y and team in the order of the record; the team is that of the
    // object addressed, not a word of the text.
    UnitReport = {1, w.Round(2), w.Round(3), o.Team};
  } else if (key == "UDPSTATE") {
    o.UdpState = rv() == 1;
  } else if (key == "UDPWORK") {
    communicator::Udp().exchangeFlag = rv() == 1;
  } else if (key == "RANDOMUDPTIME") {
    RandomUdpDivisor = rv();
  } else if (key == "SLEEP") {
    o.Sleep = rv() == 1;
    if (o.Sleep) {
      ClearTarget(o);
      o.State = 7;
    } else {
      // Waking returns to state 0 and not to the state before sleep, which is not kept.
      o.State = 0;
    }
  }
}

// Needs a picture with Text, which Dispatch checks. INIT resets the clock and puts the object into
// kClockState; the other names each change one aspect and leave the rest alone.
void ClockSetting(TKvObject& o, const Words& w) {
  TMovieText& t = *o.Picture->Text;
  const std::string key = TextToUpper(w.Word(1));
  if (key == "INIT") {
    t.ClockValue = -1;
    t.ClockMode = 100000000;
    t.ClockLast = 0;
    t.ClockRunning = 0;
    t.Counter = 0;
    t.Speed = 1.0;
    o.AutoPlay = 0;
    o.State = kClockState;
    o.Life = 1000000;
    o.Health = o.FullHealth = 1.0;
  } else if (key == "START") {
    t.ClockRunning = w.Round(2);
  } else if (key == "FCOLOR") {
    t.FontColour = w.Round(2);
  } else if (key == "FORMAT") {
    t.ClockFormat = w.Round(2);
  } else if (key == "CLOCKTEAM") {
    o.Team = w.Round(2);
    o.EnemyTeam = w.Round(3);
  } else if (key == "COUNT") {
    ++t.Counter;
  }
}

void TextSetting(TKvObject& o, const Words& w) {
  TObjectPicture& p = *o.Picture;
  TMovieText& t = *p.Text;
  const std::string word = w.Word(1);
  const std::string key = TextToUpper(word);
  // The rest starts where the first word as written ends.
  const size_t at = w.text.find(word);
  // For "FONTNAME Times New Roman" this is "Times New Roman", so a font name may contain blanks.
  const std::string rest = TrimText(at == std::string::npos ? "" : std::string_view(w.text).substr(at + word.size()));
  if (key == "FONTCOLOR") {
    t.FontColour = w.Round(2);
  } else if (key == "FONTHEIGHT") {
    t.FontHeight = w.Round(2);
  } else if (key == "FONTNAME") {
    t.FontName = rest;
  } else if (key == "FONTSTYLE") {
    const std::string style = TextToUpper(rest);
    // Bold and italic add up over separate commands and NORMAL clears both. The whole rest is
    // compared, so "BOLD ITALIC" in one command matches none of the three.
    if (style == "BOLD") t.Bold = 1;
    if (style == "ITALIC") t.Italic = 1;
    if (style == "NORMAL") t.Bold = t.Italic = 0;
  } else if (key == "RECTSIZE") {
    SetPictureSize(p, w.Round(2), w.Round(3), o.X, o.Y);
  }
}

// Mode 0 brings the anchor to the point; mode 1 offsets it by half the picture's size. Any other
// mode does nothing.
void PlaceObject(TKvObject& o, const Words& w) {
  const int32_t x = w.Whole(1), y = w.Whole(2), mode = w.Whole(3);
  if (mode == 0) {
    MoveKvObject(o, CheckedSub(x, o.X), CheckedSub(y, o.Y));
  } else if (mode == 1 && o.Picture) {
    // The layout comes first so that ScreenRect fits the present anchor and view before it is
    // measured in chart units.
    LayoutAtAnchor(o);
    IRectObj r;
    MapIRectToWorld(o.Picture->ScreenRect, r);
    // With x 100, the anchor at 40 and a picture 30 wide, the move is 100 - 40 + 15 = 75, which
    // puts the anchor at 115. The sum is done in 64 bits so that it cannot overflow before
    // CheckedInt32 tests the result.
    MoveKvObject(o, CheckedInt32(int64_t{x} - o.X + r.width / 2), CheckedInt32(int64_t{y} - o.Y + r.height / 2));
  }
}

// Codes 18 to 21 report an error when they meet the wrong kind of picture, code 20 only if its
// target exists. Most other codes that need a certain picture skip the command quietly.
void Dispatch(TKvObject& o, int32_t self, int32_t code, const Words& w) {
  const double now = SceneNowMs();
  const int32_t kind = PictureKind(o);
  const std::string& text = w.text;
  int32_t whole = 0;
  double real = 0;
  switch (code) {
    case 1:
      // A life of 0 or less, or an unreadable one, leaves the present life.
      if (w.Whole(1) > 0) o.Life = w.Whole(1);
      break;
    case 2: o.Velocity = {w.Real(1), w.Real(2)}; break;
    case 3: SetObjectSKind(o, w.Whole(1)); break;
    case 4: o.FadeRate = std::clamp(w.Real(1), -1.0, 1.0); break;
    case 5: o.Transparency = std::clamp(w.Real(1), 0.0, 1.0); break;
    case 6: o.ScaleRate = std::max(w.Real(1), 0.0); break;
    case 7: o.CommandLine = CutText(text, 255); break;
    case 8:
      if (o.Picture) ScalePicture(o, w.Real(1));
      break;
    case 9: o.Mouse = ToByte(w.Real(1)); break;
    case 10: o.Ident = CutText(text, 255); break;
    case 11:
      if (o.Picture) SetTitle(o, text);
      break;
    case 12: o.Temp = ToByte(w.Real(1)); break;
    case 13:
      if (kind == kPictureMovie && o.Picture->Movie && TryTextToReal(text, real))
        SetMovieColour(*o.Picture->Movie, RoundToInt32(real));
      break;
    case 14:
      // The text is tested rather than read through Words, because there a bad number would count
      // as 0 and change the rate.
      if (!TryTextToReal(text, real)) break;
      if (kind == kPictureMovie && o.Picture->Movie) o.Picture->Movie->Rate = real;
      if (kind == kPictureMovieRef && o.Picture->MovieRef) o.Picture->MovieRef->Rate = real;
      break;
    case 15:
      if (kind == kPictureChart) SizeChartDrawing(o, w.Real(1), w.Real(2));
      break;
    case 16: SetPath(o, text); break;
    case 17:
      if (ReadWhole(text, whole)) o.PathPos = whole;
      break;
    case 18:
      if (kind != kPictureMovie) return MovieObjectError(self);
      SetObjectMovieEntry(o, text);
      break;
    case 19:
      if (kind != kPictureMovie) return MovieObjectError(self);
      AttackPoint(o, w, now);
      break;
    case 20: AttackObject(o, self, w, now); break;
    case 21:
      // Text pictures are let through as well as movies, so such an object can also take unit
      // settings.
      if (kind != kPictureMovie && kind != kPictureMovieText) return MovieObjectError(self);
      UnitSetting(o, self, w);
      break;
    case 22: SwitchStateMovie(o, now); break;
    case 23:
      if (kind == kPictureMovieText && o.Picture->Text) ClockSetting(o, w);
      break;
    case 24:
      if (o.Picture) o.Picture->Title.Colour = RoundToInt32(w.Real(1));
      break;
    case 200:
      if (kind == kPictureMovieText && o.Picture->Text) TextSetting(o, w);
      break;
    // Moves by a distance, while 401 moves to a place.
    case 400: MoveKvObject(o, w.Whole(1), w.Whole(2)); break;
    case 401: PlaceObject(o, w); break;
    case 1000:
      if (kind == kPictureMovie) {
        NavRequest = self;
        StartNavigation();
      }
      break;
    case 100: case 101: break;  // the set's movies: asked without an object
    default: SayUnknownWord("OBJECT", std::to_string(code)); break;
  }
}

std::string MovieFileName(std::string_view name) {
  return MakeWorkDirRelative(ApplyFileExtension(TrimText(name), "VPE", false));
}

// Compares without regard to case and gives a position from 0, or -1. The position found in
// MovieNames is used to erase from Movies, so both lists must keep the same order; that is why
// RebuildMovieNames follows each change.
int32_t MoviePosition(const TKvObjSet& set, std::string_view name) {
  for (size_t i = 0; i < set.MovieNames.size(); ++i)
    if (TextToUpper(set.MovieNames[i]) == TextToUpper(name)) return static_cast<int32_t>(i);
  return -1;
}

void RemoveSetMovie(TKvObjSet& set, int32_t index) {
  set.Movies.erase(set.Movies.begin() + index);
}

// The codes that leave an object's look, place and kind as they were.
bool LeavesObjectLook(int32_t code) {
  // These codes write only life, command line, mouse, ident, temp and path fields. A code not
  // listed counts as a visible change, so a forgotten entry costs a redraw and never leaves an old
  // look on the screen.
  switch (code) {
    case 1: case 7: case 9: case 10: case 12: case 16: case 17: return true;
    default: return false;
  }
}

}  // namespace

void ExecObjectCommand(int32_t object, int32_t code, std::string_view parameter) {
  const Words w{CutText(parameter, 255)};
  TKvObject* o = ObjectSet ? ObjectSet->At(object) : nullptr;
  if (!o) {
    // The two movie codes work only when the number finds no object; with an existing object
    // Dispatch passes them over.
    if (code == 100) LoadSetMovie(w.Word(1));
    if (code == 101) UnloadSetMovie(w.Word(1));
    return;
  }
  // An object that lies in the chart's background stays there as it was until the
  // background is drawn again: one that changes there, or leaves it or comes into it
  // with a new kind, asks for that redraw, so no old look stays behind.
  const bool wasInBackground = DrawnIntoBackground(*o);
  Dispatch(*o, object, code, w);
  if (!LeavesObjectLook(code) && (wasInBackground || DrawnIntoBackground(*o))) MainRedrawFlag = 1;
}

void LoadSetMovie(std::string_view word) {
  if (!ObjectSet) return;
  TKvObjSet& set = *ObjectSet;
  // "FIRE:255" loads FIRE.VPE with colour 255. Without a readable colour it stays 0.
  const TextSplit split = SplitTextAtChar(word, ':');
  std::string file = ApplyFileExtension(TrimText(split.head), "VPE", false);
  FindFileOnSearchPath(file, 0);
  if (!platform::FileExists(file)) return SetCurrentErrorNumberText(kErrMovieFileMissing, file);
  if (static_cast<int32_t>(set.Movies.size()) >= kSetMovieCapacity) return;
  const std::string name = MakeWorkDirRelative(file);
  int32_t colour = 0;
  ReadWhole(split.tail, colour);
  auto movie = std::make_unique<TTranspMovie>();
  // The new movie is read completely before the set is touched, so a failed load keeps the old one
  // in use.
  if (!LoadTranspMovie(*movie, name, colour, 0, SceneNowMs())) return;
  set.Ready = 0;
  const int32_t old = MoviePosition(set, name);
  // A movie loaded again is removed and appended, so it moves to the end of the list and those
  // after it move down by one. Names and references are therefore renewed before Ready is set back
  // to 1.
  if (old >= 0) RemoveSetMovie(set, old);
  set.Movies.push_back(std::move(movie));
  RebuildMovieNames(set);
  RebindMovieReferences(set);
  set.Ready = 1;
  MainRedrawFlag = 1;  // movie frames in the background follow the set's movies
}

void UnloadSetMovie(std::string_view word) {
  if (!ObjectSet) return;
  TKvObjSet& set = *ObjectSet;
  const int32_t p = MoviePosition(set, MovieFileName(word));
  if (p < 0) return;
  // Erasing shifts the later movies down by one, so the set is marked not ready until names and
  // references agree with the list again.
  set.Ready = 0;
  RemoveSetMovie(set, p);
  RebuildMovieNames(set);
  RebindMovieReferences(set);
  set.Ready = 1;
  MainRedrawFlag = 1;  // movie frames in the background follow the set's movies
}

void SetObjectMovieEntry(TKvObject& o, std::string_view text) {
  const Words w{std::string(text)};
  const int32_t n = w.Whole(1);
  MovieEntry e;
  e.File = CutText(w.Word(2), 255);
  e.Rate = w.Real(3);
  e.Colour = w.Round(4);
  e.Sound = CutText(w.Word(5), 255);
  // Entries are kept in state order 0, 1, 2, 3, 4, 7, 6.
  switch (n) {
    // The entry number is also the index for 0 to 4, but 7 goes to index 5 and 6 to index 6.
    // Number 5 is no state: it fills the separate explosion entry.
    case 0: case 1: case 2: case 3: case 4: o.StateMovies[n] = e; break;
    case 7: o.StateMovies[5] = e; break;
    case 6: o.StateMovies[6] = e; break;
    case 5: o.Explosion = e; break;
    default: break;
  }
  // In state 102 the hit distance is half the picture's width, so 60 gives 30. It is taken anew
  // after every call, whichever entry was named.
  if (o.State == 102 && o.Picture) o.HitDist = o.Picture->Bounds.width / 2;
}

// Mode and position are cleared first, so each early return below leaves navigation off.
void StartNavigation() {
  NavigationTimerInterval = kTimerIntervalMs;
  NavigationMode = 0;
  NavigationState.position = 0;
  // A requested number wins over a remembered ident. The ident is used only when NavRequest is 0,
  // to find the object again by name.
  if (NavRequest != 0) NavIdent.clear();
  if (!NavIdent.empty()) {
    NavRequest = FindObjectByIdent(NavIdent);
    NavIdent.clear();
  }
  if (!ObjectSet) return;
  TKvObject* o = ObjectSet->At(NavRequest);
  if (!o) return;
  o->SKind = 6;
  NavigationState.position = NavRequest;
  NavIdent = o->Ident;
  if (PictureKind(*o) != kPictureMovie || !o->Picture->Movie) return;
  TTranspMovie& m = *o->Picture->Movie;
  NavigationMode = 1;
  NavigationState.object = o;
  NavigationState.frames = m.Images.frameCount;
  NavigationState.frame = 1;
  // One key press turns by exactly one frame: 36 frames give steps of 10 degrees. Without frames
  // the step is 0, which SelectNavigationFrame takes as nothing to choose.
  NavigationState.angleStep = NavigationState.frames > 0 ? 360.0 / NavigationState.frames : 0;
  NavigationState.speedStep = kNavigationSpeedStep;
  NavigationState.moved = 0;
  o->Angle = 90;
  // The object starts at the view origin, so the first step does not centre the view unless there
  // is velocity.
  o->RealPos = {double(ViewOrigin.x), double(ViewOrigin.y)};
  m.CurrentFrame = 1;
  m.Rate = 0;
  NavigationTimerInterval = kNavigationTimerIntervalMs;
  o->X = ViewOrigin.x;
  o->Y = ViewOrigin.y;
  LayoutAtAnchor(*o);
  // Needs position, object, frames, angleStep and the angle, so it can run only after all of them
  // are set.
  SelectNavigationFrame();
  CreateObjectSmoke(*o);
  PlaceObjectSmoke(*o);
}

void SelectNavigationFrame() {
  // The object may have gone since navigation started.
  TKvObject* o = ObjectSet ? ObjectSet->At(NavigationState.position) : nullptr;
  if (!o || o != NavigationState.object) return;
  const int32_t c = NavigationState.frames;
  const double step = NavigationState.angleStep;
  if (c == 0 || !(step > 0)) return;
  double a = o->Angle;
  if (!std::isfinite(a)) return;
  // The angle grows or shrinks without limit as keys are pressed, so it is brought into 0 to 360
  // here: -30 becomes 330.
  a = std::fmod(a, 360.0);
  if (a < 0) a += 360;
  // Half a step is added to pick the nearest frame. With 8 frames the step is 45: an angle of 100
  // gives 122.5 / 45, cut to 2, so frame 3. An angle of 350 gives 8 + 1 = 9, which wraps to frame
  // 1.
  int32_t f = static_cast<int32_t>(std::trunc((a + step / 2) / step)) + 1;
  if (f < 1) f = c;
  if (f > c) f = 1;
  NavigationState.frame = f;
  if (o->Picture && o->Picture->Movie) o->Picture->Movie->CurrentFrame = f;
}

TKvObject* NavigatedObject() {
  if (!NavigationMode || !ObjectSet) return nullptr;
  TKvObject* o = ObjectSet->At(NavigationState.position);
  // The stored pointer is only compared, never followed, since the object behind it may be gone.
  // The one returned comes fresh from the set.
  return o && o == NavigationState.object ? o : nullptr;
}

void StepNavigation(const std::function<void(int32_t x, int32_t y)>& centreView) {
  TKvObject* o = NavigatedObject();
  if (!o) return;
  // Steered long enough the object would leave the chart's number range: it stops at the edge.
  constexpr double kEdge = 2147483647.0;
  // RealPos keeps the fractions that X and Y lose, so slow movement adds up: at 0.4 a step from 0,
  // X becomes 0, 1, 1. The clamp must precede the casts below, as converting a double beyond the
  // int32 range is undefined.
  o->RealPos.x = std::clamp(o->RealPos.x + o->Velocity.x, -kEdge, kEdge);
  o->RealPos.y = std::clamp(o->RealPos.y + o->Velocity.y, -kEdge, kEdge);
  o->X = static_cast<int32_t>(std::nearbyint(o->RealPos.x));
  o->Y = static_cast<int32_t>(std::nearbyint(o->RealPos.y));
  if ((o->X != ViewOrigin.x || o->Y != ViewOrigin.y) && centreView) centreView(o->X, o->Y);
  // Centring may have run the scene's layout; the object is looked up again.
  if ((o = NavigatedObject())) PlaceObjectSmoke(*o);
}

bool NavigationKey(int32_t key) {
  TKvObject* o = NavigatedObject();
  if (!o) return false;
  // Speed is not stored but recovered from the velocity's length. The heading lives in Angle, so
  // it survives a stop at speed 0.
  double speed = std::hypot(o->Velocity.x, o->Velocity.y);
  bool handled = true;
  switch (key) {
    case 37: o->Angle += NavigationState.angleStep; break;
    case 38: speed += NavigationState.speedStep; break;
    case 39: o->Angle -= NavigationState.angleStep; break;
    case 40: speed -= NavigationState.speedStep; break;
    default: handled = false; break;
  }
  const double interval = NavigationTimerInterval > 0 ? NavigationTimerInterval : kNavigationTimerIntervalMs;
  // The limit is per second but velocity is per step, so it is divided by the steps in a second:
  // an interval of 50 would mean 20 steps and at most 4950000 a step. The lower bound keeps
  // braking from turning into reverse.
  speed = std::clamp(speed, 0.0, kNavigationMaxSpeedPerSecond / (1000.0 / interval));
  // The minus makes y fall as the angle rises from 0: at 90 degrees and speed 10000 the velocity
  // is about (0, -10000).
  const double a = -o->Angle * std::numbers::pi / 180;
  o->Velocity = {speed * std::cos(a), speed * std::sin(a)};
  if (handled) NavigationState.moved = 1;
  SelectNavigationFrame();
  PlaceObjectSmoke(*o);
  return handled;
}

}  // namespace kv
