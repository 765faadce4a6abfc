/*
 * Converts between world units and screen pixels through one shared view, made of zoom, world
 * origin and screen centre, and derives from it what rulers, scroll bars and clipping need.
 * SetChartViewRect is the entry for a new window area: it computes the visible world, then the
 * ruler step, the scroll steps and the clip rectangle, which stay valid until zoom, origin or area
 * change. The rest formats lengths and areas, keeps view histories, and reads and writes the scope
 * line and the chart file header, whose field order the reader and writer must share.
 */
#include "kv/graphics/ViewMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "platform/DecimalText.h"

namespace kv {

// Screen pixels per world unit: at 0.001 one pixel stands for 1000 units.
double ViewZoom = 0.001;
IPoint ViewOrigin;
IPoint ScreenCentre;
TRect ScreenViewRect;
TRect WorldViewRect;
IRectObj ScreenClipRect;
IRectObj WorldViewIRect;
int32_t ViewHalfWidth = 0;
int32_t RulerStep = 1;
int32_t ScrollUnit = 1;
int32_t SmallScrollStep = 1;
int32_t LargeScrollStep = 1;
int32_t WorldHalfExtent = 500000000;
TRect WorldLimits{-500000000, -500000000, 500000000, 500000000};
double MaxZoomDivisor = 1;
double MinZoomDivisor = 2000000;
double MaxZoom = 1;
double MinZoom = 1.0 / 2000000;
int32_t UnitBase = 1;
TRect ScopeRect;
uint8_t ScopeLocatorFlag = 0;
std::string LengthLabels[4];
std::string AreaLabels[2];
int32_t RulerBackColor = 0xA0A0A0;
int32_t RulerPenColor = 0;
int32_t RulerFontSize = 7;
int32_t RulerThickness = 20;
std::unique_ptr<HardStack> MainViewHistory;
std::unique_ptr<HardStack> EditorViewHistory;

namespace {

// Screen and world values that would pass int32 stop at its ends: a far view origin
// read from a file must not wrap around.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

std::string FormatFixed(double v, int decimals) { return platform::FixedDecimalText(v, 0, decimals); }

}  // namespace

// The labels depend on UnitBase, so this must run again after it changes; SetChartViewRect does so
// for each new view.
void SetLengthUnitLabels() {
  if (UnitBase == 1000) {
    LengthLabels[0] = "mk";
    LengthLabels[1] = "dmk";
    LengthLabels[2] = "mm";
    LengthLabels[3] = "m";
    AreaLabels[0] = "cm2";
    AreaLabels[1] = "da";
  } else {
    LengthLabels[0] = "mm";
    LengthLabels[1] = "cm";
    LengthLabels[2] = "m";
    LengthLabels[3] = "km";
    AreaLabels[0] = "dm2";
    AreaLabels[1] = "dka";
  }
}

// 12345678 splits into 12 millions, 345 thousands and 678 units. For a negative value each nonzero
// part carries the sign, so JoinLengthParts gives the value back.
void SplitLengthParts(int32_t v, int32_t& units, int32_t& thousands, int32_t& millions) {
  millions = v / 1000000;
  thousands = (v % 1000000) / 1000;
  units = (v % 1000000) % 1000;
}

void JoinLengthParts(int32_t units, int32_t thousands, int32_t millions, int32_t& v) {
  // Summed in 64 bits, so the range check sees the true total and not a wrapped one.
  v = CheckedInt32(int64_t{units} + int64_t{thousands} * 1000 + int64_t{millions} * 1000000);
}

void FormatChartLength(int32_t v, std::string& text) {
  if (LengthLabels[0].empty()) SetLengthUnitLabels();
  if (v == 0) {
    text = "0";
    return;
  }
  // Widened before abs, because the smallest int32 has no positive counterpart.
  const int64_t m = std::abs(int64_t{v});
  double shown;
  int label;
  if (m < 100) {
    shown = v;
    label = 0;
  } else if (m < 1000) {
    shown = v / 10.0;
    label = 1;
  } else if (m <= 900000) {
    // With the labels for other unit bases, 1500 is shown as 1.5m. The limit is inclusive: 900000
    // gives 900m, while 900001 goes on to the next unit and, at four decimals, reads 0.9km.
    shown = v / 1000.0;
    label = 2;
  } else {
    shown = v / 1000000.0;
    label = 3;
  }
  std::string s = FormatFixed(shown, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The zeros are stripped up to the decimal point and then the point itself, so 25.0000 becomes
  // 25 and not 2.5 or 25 with a bare point.
  if (!s.empty() && s.back() == '.') s.pop_back();
  text = s + LengthLabels[label];
}

void FormatChartArea(std::string& text, double a) {
  if (LengthLabels[0].empty()) SetLengthUnitLabels();
  // The unit is chosen by size alone; the sign is put in front at the end.
  const double b = std::abs(a);
  double shown;
  std::string label;
  if (b < 100) {
    shown = b;
    label = LengthLabels[0] + "2";
  } else if (b < 10001) {
    shown = b / 100;
    label = LengthLabels[1] + "2";
  } else if (b < 1000001) {
    shown = b / 1e4;
    label = AreaLabels[0];
  } else if (b < 1000000001) {
    shown = b / 1e6;
    label = LengthLabels[2] + "2";
  } else if (b < 10000000001.0) {
    shown = b / 1e9;
    label = AreaLabels[1];
  } else {
    shown = b / 1e12;
    label = LengthLabels[3] + "2";
  }
  if (shown == 0) {
    text = "0";
    return;
  }
  text = (a < 0 ? "-" : "") + FormatFixed(shown, 8) + " " + label;
}

void InitChartScope() {
  // The bounds are the reciprocals of the divisors: 2000000 gives a least zoom of 0.0000005.
  MaxZoom = 1 / MaxZoomDivisor;
  MinZoom = 1 / MinZoomDivisor;
  WorldHalfExtent = 500000000;
  SetWorldLimits(WorldLimits, WorldHalfExtent, 1);
  ViewZoom = 0.001;
  ViewOrigin = {0, 0};
}

void SetWorldLimits(TRect& limits, int32_t& half, double factor) {
  // half is both input and result, so repeated calls multiply up: 500000000 with a factor of 2
  // becomes 1000000000, and the next call starts from there.
  half = RoundToInt32(half * factor);
  limits = {-half, -half, half, half};
}

void GetViewCentre(const TRect& r, IPoint& p) {
  // Added in 64 bits, as two large ends could overflow. The division cuts towards zero, so -3 and
  // 0 give -1.
  p.x = static_cast<int32_t>((int64_t{r.Left} + r.Right) / 2);
  p.y = static_cast<int32_t>((int64_t{r.Top} + r.Bottom) / 2);
}

void MapWorldXToScreen(int32_t x, int32_t& sx) {
  // With origin 0, zoom 0.001 and a screen centre of 400, x = 25000 gives 25 + 400 = 425. The
  // difference is taken in double because two distant int32 values would overflow.
  sx = Saturate(int64_t{RoundNearClampInt32((double(x) - ViewOrigin.x) * ViewZoom)} + ScreenCentre.x);
}

void MapWorldYToScreen(int32_t y, int32_t& sy) {
  sy = Saturate(int64_t{RoundNearClampInt32((double(y) - ViewOrigin.y) * ViewZoom)} + ScreenCentre.y);
}

void MapWorldToScreenXY(int32_t x, int32_t y, int32_t& sx, int32_t& sy) {
  MapWorldXToScreen(x, sx);
  MapWorldYToScreen(y, sy);
}

void MapWorldToScreen(IPoint p, IPoint& q) { MapWorldToScreenXY(p.x, p.y, q.x, q.y); }

void MapScreenToWorldXY(int32_t sx, int32_t sy, int32_t& x, int32_t& y) {
  // The reverse of MapWorldXToScreen, exact only to the pixel: at zoom 0.001 a value mapped to the
  // screen and back may move by up to 500 units. The zoom must not be 0.
  const double wx = (double(sx) - ScreenCentre.x) / ViewZoom + ViewOrigin.x;
  x = RoundClampInt32(std::clamp(wx, -2147483647.0, 2147483647.0));
  // y cannot pass the range within the world limits at the allowed zooms; it saturates
  // rather than fail should a caller ask anyway.
  y = RoundClampInt32((double(sy) - ScreenCentre.y) / ViewZoom + ViewOrigin.y);
}

void MapScreenToWorld(IPoint q, IPoint& p) { MapScreenToWorldXY(q.x, q.y, p.x, p.y); }

void MapIRectToScreen(const IRectObj& world, IRectObj& screen) {
  int32_t x1, y1, x2, y2;
  MapWorldToScreenXY(world.x1, world.y1, x1, y1);
  MapWorldToScreenXY(world.x2, world.y2, x2, y2);
  InitIRect(screen, x1, y1, x2, y2);
}

void MapIRectToWorld(const IRectObj& screen, IRectObj& world) {
  int32_t x1, y1, x2, y2;
  MapScreenToWorldXY(screen.x1, screen.y1, x1, y1);
  MapScreenToWorldXY(screen.x2, screen.y2, x2, y2);
  InitIRect(world, x1, y1, x2, y2);
}

void MapIRectToScreenSorted(const IRectObj& world, IRectObj& screen) {
  MapIRectToScreen(world, screen);
  NormalizeIRect(screen);
}

void MapIRectToWorldSorted(const IRectObj& screen, IRectObj& world) {
  MapIRectToWorld(screen, world);
  NormalizeIRect(world);
}

void MapIRectToScreenMin(const IRectObj& world, IRectObj& screen, bool& small) {
  MapIRectToScreen(world, screen);
  // A rectangle under 5 pixels in either direction is replaced by a small one round its middle, so
  // that it does not vanish at a far zoom; the flag tells the caller.
  small = screen.width < 5 || screen.height < 5;
  if (small) {
    IPoint c;
    GetMidPoint({screen.x1, screen.y1}, {screen.x2, screen.y2}, c);
    InitIRectAroundPoint(c, screen, 2);
  }
}

void ClampScaleToWorld(double& z) {
  // With a half extent of 500000000 the least scale is 0.0000005, at which the whole world is
  // still 500 pixels wide.
  z = std::max(z, 500.0 / (2.0 * WorldHalfExtent));
  z = std::min(z, 1.0);
}

void ClampViewScale(double& z) {
  z = std::max(z, MinZoom);
  z = std::min(z, MaxZoom);
}

// The order matters: the centre and a usable zoom come first, then the world rectangle and its
// half width, then the ruler step, and last the scroll steps, which use both.
void ComputeChartViewArea(const TRect& r, TRect& w) {
  ScreenViewRect = r;
  GetViewCentre(r, ScreenCentre);
  const int64_t hx = (int64_t{r.Right} - r.Left) / 2, hy = (int64_t{r.Bottom} - r.Top) / 2;
  // A view whose width in world units would pass the 32-bit range cannot be shown: the
  // zoom is raised to the least one that fits instead of ending the program.
  const double limit = 1073741823.0;
  const double needed = std::max(std::abs(double(hx)), std::abs(double(hy))) / limit;
  // Written as a negated condition so that a zoom that is not a number is caught as well.
  if (!(std::isfinite(ViewZoom) && ViewZoom > 0 && std::abs(hx / ViewZoom) <= limit && std::abs(hy / ViewZoom) <= limit)) {
    // The tiny margin keeps rounding from failing the same limit again, and 1e-300 keeps the zoom
    // above 0 for an empty area.
    ViewZoom = std::max({needed * (1 + 1e-9), MinZoom, 1e-300});
    PushErrorText(ConfigurationSays("View zoom out of range, changed to ", "Мащабът е извън обхвата, сменен на ") +
                  RealToText(ViewZoom));
  }
  const int64_t ax = RoundToInt64(hx / ViewZoom), ay = RoundToInt64(hy / ViewZoom);
  w.Left = Saturate(ViewOrigin.x - ax);
  // The last unit is left out: a half width of 400 pixels at zoom 0.001 round origin 0 gives
  // -400000 to 399999.
  w.Right = Saturate(ViewOrigin.x + ax - 1);
  w.Top = Saturate(ViewOrigin.y - ay);
  w.Bottom = Saturate(ViewOrigin.y + RoundToInt64(hy / ViewZoom - 1));
  ViewHalfWidth = RoundClampInt32((double(w.Right) - w.Left) / 2);
  UpdateRulerStep();
  UpdateScrollSteps();
  InitIRect(ScreenClipRect, r.Left, r.Top, r.Right, r.Bottom);
  const int32_t width = ScreenClipRect.width;
  if (width % 4 != 0) {
    // Cuts the clip width down to a multiple of 4: for 803, cut is 800 and x2 becomes x1 + 799.
    // The world rectangle is not cut along with it.
    const int32_t cut = (width - 1) / 4 * 4;
    ScreenClipRect.x2 = ScreenClipRect.x1 + cut - 1;
    NormalizeIRect(ScreenClipRect);
  }
  InitIRectFromRect(w, WorldViewIRect);
}

void SetChartViewRect(const TRect& screen) {
  SetLengthUnitLabels();
  ComputeChartViewArea(screen, WorldViewRect);
}

// Tries 1, 2, 10, 20, 100, 200 and so on until a step is wide enough on screen. At zoom 0.001 and
// a least spacing of 5 pixels, 2000 gives 2 and 10000 gives 10, so 10000 is taken. Returns the
// step in pixels.
int32_t UpdateRulerStep() {
  int64_t s = 1;
  int i = 1;
  // The zoom is positive once a view is set up; the cap keeps a bad one from looping.
  while (RoundHalfEven(double(s) * ViewZoom) < RulerMinSpacing && s < 1000000000) {
    s *= (i % 2 == 1) ? 2 : 5;
    ++i;
  }
  RulerStep = static_cast<int32_t>(std::min<int64_t>(s, INT32_MAX));
  return RoundClampInt32(RulerStep * ViewZoom);
}

void UpdateScrollSteps() {
  // A half width of 400000 has a logarithm of about 5.6, rounded to 6, so n is 5 and the scroll
  // unit 100000. The large step is then 4 units; the steps never fall below 1.
  const int32_t n = ViewHalfWidth >= 1 ? RoundClampInt32(std::log10(double(ViewHalfWidth))) - 1 : 0;
  ScrollUnit = n > 0 ? static_cast<int32_t>(std::pow(10.0, n)) : 1;
  SmallScrollStep = std::max(1, RoundClampInt32(double(RulerStep) / ScrollUnit));
  LargeScrollStep = std::max(1, RoundClampInt32(double(ViewHalfWidth) / ScrollUnit));
}

// Looks for the roundest number near the middle, refining one decimal place at a time. For 0 and
// 1000 the middle is 500 and the tolerance 498: 1000 is 500 away and refused, then the hundreds
// give 500.
int32_t FindRoundValueNear(int32_t a, int32_t b, int32_t /*fallback*/) {
  const int64_t t = RoundToInt64((double(b) - a) / 2 - 2);
  const int64_t m = (int64_t{a} + b) / 2;
  int64_t q = 100000000, s = 0;
  for (;;) {
    int64_t k = -10;
    while (k * q + s < m) ++k;
    if (std::abs(k * q + s - m) <= t || q <= 10) return Saturate(k * q + s);
    // Steps back to the last value below the middle, from which the next smaller power of ten goes
    // on.
    s = (k - 1) * q + s;
    q /= 10;
  }
}

std::vector<RulerTick> CollectRulerTicks(bool vertical) {
  std::vector<RulerTick> ticks;
  const int64_t step = std::max(RulerStep, 1);
  const int32_t lo = vertical ? WorldViewRect.Top : WorldViewRect.Left;
  const int32_t hi = vertical ? WorldViewRect.Bottom : WorldViewRect.Right;
  int64_t c = FindRoundValueNear(lo, hi, vertical ? ViewOrigin.y : ViewOrigin.x);
  if (!vertical)
    while (c < lo) c += step;
  // The place of the start within its group of ten. With step 10000 and start 30000 it is 3, so
  // the upward pass reaches its label at 100000 and the downward pass, starting from 7, at 0.
  const int64_t first = std::abs((c / step) % 10);
  const int32_t lengths[3] = {3, vertical ? 5 : 4, vertical ? 7 : 5};
  constexpr size_t kMaxTicks = 100000;  // a view is never this many ticks wide
  auto run = [&](int64_t counter, int64_t dir) {
    for (int64_t p = c; p >= lo && p <= hi && ticks.size() < kMaxTicks; p += dir * step) {
      RulerTick t;
      t.position = static_cast<int32_t>(p);
      t.length = lengths[0];
      if (counter == 5) t.length = lengths[1];
      // Zero is labelled whatever the count, and the count starts afresh there, so the labels on
      // both sides are counted from zero.
      if (counter == 10 || p == 0) {
        t.length = lengths[2];
        FormatChartLength(t.position, t.label);
        counter = 0;
      }
      ticks.push_back(t);
      ++counter;
    }
  };
  // Both passes begin at the start value, so a visible start is in the list twice. When first is
  // 0, only the second pass counts it as the tenth tick. The list is not sorted by position.
  run(first, 1);
  run(10 - first, -1);
  return ticks;
}

ScrollBarValues ViewScrollBarValues(bool vertical) {
  // Refuses steps outside 1 to 32767 by throwing, before a value is filled in.
  if (SmallScrollStep < 1 || SmallScrollStep > 32767 || LargeScrollStep < 1 || LargeScrollStep > 32767)
    throw RangeError(kRangeErrorText);
  ScrollBarValues v;
  const int32_t origin = vertical ? ViewOrigin.y : ViewOrigin.x;
  const double steps = RoundHalfEven(double(origin) / SmallScrollStep);
  // The origin is first rounded to a multiple of the small step, then expressed in scroll units:
  // 300000 with a small step of 1 and a unit of 100000 gives 3.
  v.position = RoundClampInt32(steps * SmallScrollStep / ScrollUnit);
  v.minimum = (vertical ? ScopeRect.Top : ScopeRect.Left) / ScrollUnit;
  v.maximum = (vertical ? ScopeRect.Bottom : ScopeRect.Right) / ScrollUnit;
  v.largeChange = LargeScrollStep;
  v.smallChange = SmallScrollStep;
  return v;
}

int32_t ScrollPositionToWorld(int32_t position) {
  const double world = double(position) * ScrollUnit;
  const int32_t step = std::max(1, RulerStep);
  // Snaps the result to the ruler step: position 12 with a unit of 1000 and a step of 10000 gives
  // 10000.
  return Saturate(RoundToInt64(world / step) * step);
}

void GetScopeSettings(ScopeSettings& s) {
  s.left = ScopeRect.Left;
  s.top = ScopeRect.Top;
  s.right = ScopeRect.Right;
  s.bottom = ScopeRect.Bottom;
  s.locatorFlag = ScopeLocatorFlag;
  s.minZoom = MinZoom;
  s.maxZoom = MaxZoom;
}

namespace {

// A missing entry or one that is not a number counts as 0.
double ValueNumber(const ValueList& list, int32_t n) {
  return n < list.count && list.values[n].kind == kValueNumber ? list.values[n].number : 0.0;
}

bool IsInt32Value(double v) { return std::isfinite(v) && std::abs(v) <= 2147483647.0; }

}  // namespace

// Fields come as left, right, top, bottom, locator flag, greatest zoom, least zoom and unit base.
// On failure s is left unchanged; on success the unit base goes straight into the global UnitBase
// and not into s.
bool ParseScopeLine(std::string_view line, ScopeSettings& s) {
  if (line.substr(0, 6) != "SCOPE:") return false;
  auto list = std::make_unique<ValueList>();
  ParseValueList(TrimText(line.substr(6)), *list, MakeSeparatorSet("/"));
  if (CurrentError.flag) return false;
  // Positions 5 and 6 are the zooms, which are not rounded to int32 and are clamped further down
  // instead.
  for (int32_t i : {0, 1, 2, 3, 4, 7})
    if (!IsInt32Value(ValueNumber(*list, i))) {
      // A number from a file that no int32 can hold is refused like a syntax error.
      SetCurrentError(ConfigurationSays("Bad scope line: value ", "Грешен ред на обхвата: стойност ") + std::to_string(i + 1) +
                      ConfigurationSays(" out of range", " е извън обхвата"));
      return false;
    }
  ScopeSettings r;
  r.left = RoundToInt32(ValueNumber(*list, 0));
  r.right = RoundToInt32(ValueNumber(*list, 1));
  r.top = RoundToInt32(ValueNumber(*list, 2));
  r.bottom = RoundToInt32(ValueNumber(*list, 3));
  r.locatorFlag = RoundToInt32(ValueNumber(*list, 4)) == 1;
  if (list->count < 6) {
    // A line without zooms keeps the bounds now in force.
    r.minZoom = MinZoom;
    r.maxZoom = MaxZoom;
  } else {
    r.maxZoom = ValueNumber(*list, 5);
    // BuildScopeLine divides by the same factor. If only the greatest zoom is given, this reads as
    // 0 and is raised to the least scale by the clamp.
    r.minZoom = ValueNumber(*list, 6) * ScreenScaleFactor;
    ClampScaleToWorld(r.maxZoom);
    ClampScaleToWorld(r.minZoom);
    if (list->count > 7 && list->values[7].kind == kValueNumber) UnitBase = RoundToInt32(list->values[7].number);
  }
  s = r;
  return true;
}

// Writes the fields in the order ParseScopeLine reads them; both must be changed together.
void BuildScopeLine(std::string& line) {
  line = "SCOPE:" + std::to_string(ScopeRect.Left) + "/" + std::to_string(ScopeRect.Right) + "/" +
         std::to_string(ScopeRect.Top) + "/" + std::to_string(ScopeRect.Bottom) + "/" +
         (ScopeLocatorFlag ? "1" : "0") + "/" + RealToText(MaxZoom) + "/" + RealToText(MinZoom / ScreenScaleFactor) +
         "/" + std::to_string(UnitBase);
}

void PushViewHistory(HardStack& history) {
  ViewHistoryEntry e;
  e.zoom = ViewZoom;
  e.originX = ViewOrigin.x;
  e.originY = ViewOrigin.y;
  // When the history is full its oldest entry makes room, so the latest views are kept.
  if (history.count >= history.capacity && history.count > 0) DeleteHardStackItem(history, 0);
  PushHardStack(history, &e);
}

void PushMainViewHistory() {
  if (MainViewHistory) PushViewHistory(*MainViewHistory);
}

void PushEditorViewHistory() {
  if (EditorViewHistory) PushViewHistory(*EditorViewHistory);
}

bool ReadChartFileHeader(TKvStream& stream, std::string& scopeLine, std::string_view magic, bool takeView) {
  const int32_t flagBefore = stream.flag;
  // The flag is cleared so that an error in this header can be told from an earlier one; on
  // success the earlier value is put back.
  stream.flag = 0;
  std::string stored;
  ReadStreamText(stream, stored);
  if (stream.flag != 0 || stored != magic) {
    // An earlier error takes precedence over the one met here. A wrong magic text alone sets no
    // flag, only the false result.
    stream.flag = flagBefore ? flagBefore : stream.flag;
    return false;
  }
  ReadStreamText(stream, scopeLine);
  int32_t origin[2] = {0, 0};
  double z = 0;
  // The view is read even when takeView is false, so the stream ends up behind the header either
  // way.
  ReadStreamBytes(stream, origin, sizeof origin);
  ReadStreamBytes(stream, &z, sizeof z);
  // A header cut short is not taken: its view would be whatever the stream held.
  if (stream.flag != 0) return false;
  stream.flag = flagBefore;
  if (takeView) {
    ViewOrigin = {origin[0], origin[1]};
    ViewZoom = z * ScreenScaleFactor;
    // A zoom of 0, below the least zoom or not a number could not show the chart.
    if (!(ViewZoom >= MinZoom) || !std::isfinite(ViewZoom)) {
      PushErrorText(ConfigurationSays("Bad view zoom in file, changed to ", "Грешен мащаб във файла, сменен на ") +
                    RealToText(MinZoom));
      ViewZoom = MinZoom;
    }
    // The upper limit here is 1 and not MaxZoom.
    if (ViewZoom > 1) ViewZoom = 1.0;
  }
  return true;
}

// ReadChartFileHeader expects an origin and a zoom after these two texts, so a caller whose output
// it should read must write them next.
void WriteChartFileHeaderNoView(TKvStream& stream, std::string_view magic) {
  std::string line;
  BuildScopeLine(line);
  WriteStreamText(stream, magic);
  WriteStreamText(stream, line);
}

void WriteChartFileHeader(TKvStream& stream, std::string_view magic) {
  WriteChartFileHeaderNoView(stream, magic);
  const int32_t origin[2] = {ViewOrigin.x, ViewOrigin.y};
  // Stored without the screen's scale factor, which the reader multiplies in again, so a file
  // written at one screen scale shows the same extent at another.
  const double z = ViewZoom / ScreenScaleFactor;
  WriteStreamBytes(stream, origin, sizeof origin);
  WriteStreamBytes(stream, &z, sizeof z);
}

}  // namespace kv
