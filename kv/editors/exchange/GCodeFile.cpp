/*
 * Turns the chart's selected objects into milling or drilling programs, or marks the holes among
 * them on the chart itself. For milling, BuildGCodeText writes a header and then, contour by
 * contour, a rapid move to the start, the cutting moves and a lift; with a surface set, the cuts
 * are broken into steps that follow its height. The whole text is built in memory before
 * ExportGCode writes it. The hole export walks the same selection but needs only each object's
 * bounds and, when a prefix is given, its name. Both work on the editor's current selection and
 * main set.
 */
#include "kv/editors/exchange/GCodeFile.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartPlacementCommands.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {

constexpr double kStartBaseHeight = -3000;
// A program beyond this is refused: a surface stepped along a very long path would
// otherwise fill the memory before anything is written.
constexpr size_t kMaxGCodeBytes = size_t(256) << 20;

std::string Fixed(double v, int decimals) {
  // No "-0.0000": a negated 0 is 0 to a machine, and to a reader.
  std::string s = platform::FixedDecimalText(v, 0, decimals);
  // A value such as -0.00004 rounds to "-0.0000" and loses its sign here, while "-0.0001" has
  // another digit and keeps it.
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  return s;
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace

// The sign is kept on positive numbers because surface depths are written straight after a
// variable, as in "Z[#511+0.25]". Trimming stops once the point itself is gone, so zeros of the
// whole part survive: 10000 gives "+10", and 0 gives "+0".
std::string FormatGCodeNumber(double v) {
  std::string s = Fixed(v * 0.001, 4);
  const size_t point = s.find('.');
  while (point != std::string::npos && s.size() > point && (s.back() == '0' || s.back() == '.')) s.pop_back();
  return s[0] == '-' ? s : "+" + s;
}

std::string FormatGCodeMove(double x, double y, bool cutting) {
  return std::string(cutting ? "G1 X" : "G0 X") + Fixed(x * 0.001, 4) + " Y" + Fixed(-y * 0.001, 4);
}

std::string GCodeHeaderText() {
  std::string out;
  Line(out, "; (GCODE Exported by VVE " + CurrentEditorFile + ")");
  Line(out, "; (#510 is upper z level)");
  Line(out, "#510=2");
  Line(out, "; (#511 is cutting z level)");
  Line(out, "#511=" + FormatGCodeNumber(kStartBaseHeight));
  for (const char* l : {"G90", "F300", "M3", "G4 P8"}) Line(out, l);
  return out;
}

// ZDOWN is looked for in word 1 only and ZUP in word 2 only. A missing or unreadable word leaves
// the default line, and `baseHeight` then keeps what the caller passed in. The numbers go into the
// program as they were typed, not reformatted.
ObjectZLevels ReadObjectZLevels(std::string_view command, double& baseHeight) {
  ObjectZLevels z;
  const std::string down = GetNthWord(command, 1);
  double v = 0;
  if (down.compare(0, 6, "ZDOWN=") == 0) {
    const std::string rest = CutText(down.substr(6), 20);
    // The scaled value is tested, not `v`, because a very large finite number can become infinite
    // when multiplied by 1000.
    if (TryTextToReal(rest, v) && std::isfinite(v * 1000)) {
      z.down = "G1 Z" + rest;
      // The word is written in the program's millimetres; the base is in chart units.
      baseHeight = v * 1000;
    }
  }
  const std::string up = GetNthWord(command, 2);
  if (up.compare(0, 4, "ZUP=") == 0) {
    const std::string rest = CutText(up.substr(4), 20);
    if (TryTextToReal(rest, v)) z.up = "G0 Z " + rest;
  }
  return z;
}

// The number of units walked, `n`, is the largest of the rounded x, y and end-to-end height
// differences, so a steep rise over a short distance still gets its points. From (0,0) to
// (3000,1000) at equal heights with a step of 500, n is 3000 and t takes 0, 500 up to 2500: six
// moves.
void AppendSurfaceSegment(std::string& out, double x0, double y0, double offset, double x1, double y1) {
  const double z0 = SurfaceHeight(0, x0, y0), z1 = SurfaceHeight(0, x1, y1);
  const double n = std::max({RoundHalfEven(std::fabs(x1 - x0)), RoundHalfEven(std::fabs(y1 - y0)),
                             RoundHalfEven(std::fabs(z1 - z0))});
  // A step of 0 or less would never reach the end.
  const double step = Surface.step > 0 ? Surface.step : 1;
  // A segment that rounds to no length in x, y and z writes nothing, which also keeps the
  // divisions by `n` below defined.
  if (!(n > 0)) return;
  // The size test ends a runaway path early; BuildGCodeText then finds the text over the limit and
  // drops it.
  for (double t = 0; t < n && out.size() <= kMaxGCodeBytes; t += step) {
    const double x = x0 + t * (x1 - x0) / n, y = y0 + t * (y1 - y0) / n;
    Line(out, "G1 X" + FormatGCodeNumber(x) + " Y" + FormatGCodeNumber(-y) + " Z[#511" +
                  FormatGCodeNumber(SurfaceHeight(0, x, y) + offset) + "]");
  }
}

// An empty result has two meanings, told apart by `tooLong`; ExportGCode picks its message by it.
std::string BuildGCodeText(bool& tooLong) {
  tooLong = false;
  const IArrayObj& sel = *ChartEdit.selection;
  if (sel.count == 0) return {};
  std::string out = GCodeHeaderText();
  double base = kStartBaseHeight;
  for (int32_t i = 1; i <= sel.count; ++i) {
    // Selection entries and object numbers both count from 1. A number outside the set is passed
    // over, not treated as an error.
    const int32_t n = sel.values[size_t(i)];
    if (n < 1 || n > ChartEdit.mainSet->count) continue;
    const KvChartObject& o = ChartEdit.mainSet->at(n);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    // `base` lives outside the loop, so a ZDOWN carries on to later objects when a surface is
    // followed, while `z` starts from its defaults for each object. ZDOWN=-1.5 makes the base
    // -1500 and the offset below 1500: surface height 0 is then written as Z[#511+1.5], which with
    // #511 at -3 is -1.5.
    const ObjectZLevels z = ReadObjectZLevels(o.attr.command, base);
    for (const auto& c : o.poly->contours) {
      double px = c->start.x, py = c->start.y;
      // #511 holds the starting base already: each surface's own height goes on top of
      // it, and a base that a click command moved only the difference.
      const double offset = base - kStartBaseHeight;
      Line(out, FormatGCodeMove(px, py, false));
      Line(out, z.up);
      // A flat contour plunges once and stays at that depth. With a surface, each cutting move
      // carries its own Z, so no separate plunge is written.
      if (SurfaceSet == 0) Line(out, z.down);
      for (const TNodeObj* p = c->first; p; p = p->next) {
        if (SurfaceSet == 0) {
          Line(out, FormatGCodeMove(p->anchor.x, p->anchor.y, true));
        } else {
          AppendSurfaceSegment(out, px, py, offset, p->anchor.x, p->anchor.y);
          px = p->anchor.x;
          py = p->anchor.y;
        }
      }
      // The tool must be lifted before the next contour's rapid move, or it would cut across the
      // figure.
      Line(out, z.up);
      if (out.size() > kMaxGCodeBytes) {
        tooLong = true;
        return {};
      }
    }
  }
  return out;
}

bool ExportGCode(std::string_view fileName) {
  bool tooLong = false;
  const std::string text = BuildGCodeText(tooLong);
  if (text.empty()) {
    EditorMessage(tooLong ? ConfigurationSays("The program would take more than 256 MB: nothing was written",
                                              "Програмата би заела над 256 MB: нищо не е записано")
                          : NothingSelectedText());
    return false;
  }
  // The name is remembered only after the write succeeded.
  if (!WriteExchangeFile(fileName, text)) return false;
  LastGCodeFile = std::string(fileName);
  return true;
}

// A prefix other than "*" chooses holes by object name; an empty one or "*" chooses them by size.
bool ExportGCodeHoles(std::string_view fileName, std::string_view prefix, int32_t size, bool write) {
  std::string out;
  if (write) {
    Line(out, "; (GCODE Holes File Exported by VVE " + CurrentEditorFile + ")");
    for (const char* l : {"; (#510 is upper z level)", "#510=2", "; (#511 is cutting z level)", "#511=-2", "G90",
                          "F200", "M3", "G4 P8", "G0 Z#510"})
      Line(out, l);
  }
  const IArrayObj& sel = *ChartEdit.selection;
  ObjSetType& set = *ChartEdit.mainSet;
  const int32_t count = sel.count;
  int32_t holes = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t n = sel.values[size_t(i)];
    if (n < 1 || n > set.count) continue;
    const KvChartObject& o = set.at(n);
    IRectObj b;
    ChartObjectBounds(o, b);
    // The sides are taken in 64 bits because the difference of two 32-bit coordinates may not fit
    // in 32.
    const int64_t w = int64_t(b.x2) - b.x1, h = int64_t(b.y2) - b.y1;
    bool hole;
    if (!prefix.empty() && prefix != "*") {
      const std::string name = GetObjAttrName(o.attr);
      hole = !name.empty() && name.compare(0, prefix.size(), prefix) == 0;
    } else {
      // Both sides must be over half of `size` and no larger than it. With size 1000, an object of
      // 600 by 900 is a hole, but one of 500 by 900 is not.
      hole = size >= w && size >= h && 2 * w > size && 2 * h > size;
    }
    if (!hole) continue;
    ++holes;
    // Adding as doubles avoids overflow and keeps the half unit: bounds 0 and 1001 give 500.5.
    const double cx = (double(b.x1) + b.x2) / 2, cy = (double(b.y1) + b.y2) / 2;
    if (write) {
      // The header ends with the tool raised to #510 and each cycle ends there too, so this rapid
      // move travels above the work.
      Line(out, "G0 X" + Fixed(cx / 1000, 3) + " Y" + Fixed(-cy / 1000, 3));
      Line(out, "G1 Z#511");
      Line(out, "G0 Z#510");
    } else {
      // The marker reaches a quarter of `size` each way from the centre: size 1000 gives q = 250
      // and a square of side 500.
      const int32_t q = size / 4;
      const int32_t mx = RoundClampInt32(cx), my = RoundClampInt32(cy);
      IRectObj r;
      InitIRect(r, mx - q, my - q, mx + q, my + q);
      auto figure = NewRectPoly(r);
      MovePoly(*figure, UserOffset.dx, UserOffset.dy);
      ObjSetAddPoly(set, figure);
    }
  }
  // Returning here drops the header text built above, so an existing file is not replaced by a
  // program without holes.
  if (holes == 0) {
    // Marking writes no file: it says so in its own words.
    if (count == 0)
      EditorMessage(write ? NothingSelectedText()
                          : ConfigurationSays("No object is selected: no hole was marked",
                                              "Няма избран обект: не е отбелязан отвор"));
    else
      EditorMessage(write ? ConfigurationSays("No selected object is a hole of the size or name prefix set: "
                                              "nothing was written",
                                              "Никой от избраните обекти не е отвор с зададения размер или "
                                              "префикс: нищо не е записано")
                          : ConfigurationSays("No selected object is a hole of the size or name prefix set: "
                                              "no hole was marked",
                                              "Никой от избраните обекти не е отвор с зададения размер или "
                                              "префикс: не е отбелязан отвор"));
    return false;
  }
  if (write && !WriteExchangeFile(fileName, out)) return false;
  LastGCodeFile = std::string(fileName);
  return true;
}

}  // namespace kv
