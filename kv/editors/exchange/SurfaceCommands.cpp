/*
 * Lets the user set up a height surface over the chart, then view it or cut it as a G-code spiral.
 * The commands share two globals: Surface keeps the numbers of the shapes, and SurfaceSet holds
 * one bit for each shape in force. A setting command fills in defaults, asks for numbers and sets
 * its bit only after a usable answer. The raster commands need a sphere or pyramid set beforehand;
 * they ask for the extent, check that a path exists, and only then ask for a file name. WalkRaster
 * produces the points both for counting and for writing, so the two cannot disagree. A command
 * that draws a triangle from three lengths uses the same prompt.
 */
#include "kv/editors/exchange/Surfaces.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/DrawTools.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/exchange/ExchangeCommands.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/editors/exchange/GCodeFile.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SmallDialogs.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/DecimalText.h"

namespace kv {

// Both hooks start empty, and the commands that need them report the tool as not available until
// one is assigned.
std::function<bool(PyramidAnswer& answer)> PyramidDialogHook;
std::function<void()> SurfaceDiagramHook;
// Set back to 0 each time ViewSurfaceCommand opens the diagram.
double DiagramBaseHeight = 0;
std::unique_ptr<TContObj> PyramidContour;

namespace {

// A raster of more lines than this is refused: no machine program needs it, and a
// mistyped radius or step would otherwise fill the disk.
constexpr int64_t kMaxRasterLines = 10000000;

// One number of a prompt. The pointer leads to the live setting or to a caller's local, so the
// target must outlive the PromptFields call. The order of the fields is the order in which the
// letters are proposed.
struct Field {
  char letter;
  double* value;
  bool real = false;     // proposed with RealToText, else rounded
  bool degrees = false;  // shown and read in degrees, kept in radians
};

// The labels are filled on first use, so a prompt opened before anything else has asked for them
// still names a unit.
std::string UnitName() {
  if (LengthLabels[0].empty()) SetLengthUnitLabels();
  return LengthLabels[0];
}

// Whether the set, with the values just entered, has a finite height over the chart
// world: its extremes lie at the world's corners, edges and centre.
bool FiniteSurface(int32_t set) {
  // SurfaceHeight is given no set of its own, so the candidate set is put into the global for the
  // nine samples and the old one put back before returning. A new early return between the two
  // would leave the candidate in force.
  const int32_t saved = SurfaceSet;
  SurfaceSet = set;
  const double far = WorldHalfExtent;
  bool finite = true;
  for (const double x : {-far, 0.0, far})
    for (const double y : {-far, 0.0, far}) finite = finite && std::isfinite(SurfaceHeight(0, x, y));
  SurfaceSet = saved;
  return finite;
}

// A prompt's answer that gave no usable number for every letter, said in the
// configuration's language.
void RefuseSurfaceAnswer(const std::string& typed, const std::vector<Field>& fields) {
  std::string letters;
  // Only prompts with an S field get the longer message about the step and the finite height; the
  // triangle prompt has none and gets the short one.
  bool step = false;
  for (const Field& f : fields) {
    letters += std::string(letters.empty() ? "" : ", ") + f.letter;
    step = step || f.letter == 'S';
  }
  const std::string shown = TrimText(typed);
  EditorMessage(ConfigurationIsBulgarian()
                    ? platform::Utf8ToCp1251("„") + shown + platform::Utf8ToCp1251("“: всяка от буквите ") + letters +
                          platform::Utf8ToCp1251(step ? " иска число, стъпката S над 0, а повърхнината крайна "
                                                        "височина: нищо не е променено"
                                                      : " иска число: нищо не е променено")
                    : "\"" + shown + "\": each of " + letters +
                          (step ? " needs a number, the step S above 0, and the surface a finite height: nothing was "
                                  "changed"
                                : " needs a number: nothing was changed"));
}

// The one-line prompt of letter-tagged numbers; the values change only when every letter
// was answered with a number, and a step that would never advance is refused. So are
// numbers too large to square and numbers whose results `finite` finds not finite: such
// a surface would be drawn and milled as a flat plane.
bool PromptFields(std::string_view caption, std::string_view prompt, std::vector<Field> fields,
                  const std::function<bool()>& finite) {
  // Builds the proposal from the current values. The sphere's first defaults give "X0, Y0,
  // Z-25000, R25000, S62". The clamp to 9e15 keeps the cast to a 64-bit integer within range
  // however large the stored value is.
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const double v = f.degrees ? *f.value * 180 / std::numbers::pi : *f.value;
    text += (i ? ", " : "") + std::string(1, f.letter) +
            (f.real ? RealToText(v) : std::to_string(int64_t(RoundHalfEven(std::clamp(v, -9e15, 9e15)))));
  }
  // The same string carries the proposal in and the typed answer out. Without a prompt window, or
  // when it is cancelled, nothing has been changed yet.
  if (!EditorWindow.askText || !EditorWindow.askText(caption, std::string(prompt) + UnitName(), text)) return false;
  bool error = false;
  // Answers go into a separate list first, so one bad letter leaves all the settings alone.
  // Writing the step test as !(value > 0) also catches a NaN, and the square test refuses 1e200,
  // whose square overflows a double.
  std::vector<double> values(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) ReadLetterValue(text, ',', fields[i].letter, error, values[i]);
  for (size_t i = 0; i < fields.size() && !error; ++i)
    error = (fields[i].letter == 'S' && !(values[i] > 0)) || !std::isfinite(values[i] * values[i]);
  if (error) {
    RefuseSurfaceAnswer(text, fields);
    return false;
  }
  // The finite check reads the settings themselves, so the new values have to be stored before it
  // is called. The old ones are kept and put back if it fails; for an angle that means the exact
  // radians, not a value converted back from degrees.
  std::vector<double> before(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) {
    before[i] = *fields[i].value;
    *fields[i].value = fields[i].degrees ? values[i] * std::numbers::pi / 180 : values[i];
  }
  if (finite()) return true;
  for (size_t i = 0; i < fields.size(); ++i) *fields[i].value = before[i];
  RefuseSurfaceAnswer(text, fields);
  return false;
}

std::string FixedText(double v, int decimals) { return platform::FixedDecimalText(v, 0, decimals); }

void AddLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

// No operator is put between #511 and the height, so the expression in the brackets depends on the
// sign that FormatGCodeNumber gives the number.
std::string RasterLine(double x, double y, double z) {
  return "G1 X" + FormatGCodeNumber(x) + " Y" + FormatGCodeNumber(y) + " Z[#511" + FormatGCodeNumber(z) + "]";
}

// The save dialog of a raster: the proposed name, "TAP" added, the question before an
// existing file is replaced.
void SaveRaster(const std::string& proposed, int32_t mode) {
  // An empty name means that no file is to be written. The mode is passed on unchanged: 1 cuts the
  // sphere, any other value the pyramid.
  const std::string name = AskExchangeFileName(33, proposed, true);
  if (name.empty() || !MayReplaceFile(name)) return;
  WriteSurfaceRaster(name, mode);
  if (HasPendingError()) ShowCollectedErrors();
}

// The number before the first comma of a one-line answer, within (low, high]; any other
// answer is refused with a word.
bool AskNumber(std::string_view caption, std::string_view prompt, std::string proposed, double low, double high,
               double& value) {
  if (!EditorWindow.askText || !EditorWindow.askText(caption, prompt, proposed)) return false;
  // Only the part before the comma is read, so "12,5" counts as 12. The lower bound is excluded
  // and the upper one included: with 0 and 90, an answer of 0 is refused and 90 accepted.
  if (TryTextToReal(SplitTextAtChar(proposed, ',').head, value) && value > low && value <= high) return true;
  RefuseTypedAnswer(proposed);
  return false;
}

}  // namespace

// Only the bits are cleared. The numbers stay in Surface, so the sphere, relief and cylinder
// prompts propose them again.
void FlatSurfaceCommand() { SurfaceSet = 0; }

void SetSphereSurface() {
  SurfaceParameters& s = Surface;
  // A zero radius marks a sphere not yet set. The default centre lies one radius below zero, so
  // the top of the sphere touches height 0: -25000 + 25000. The defaults stay in Surface even if
  // the prompt is cancelled, but the sphere's bit is not set.
  if (s.sphereR == 0) {
    s.sphereR = 25000;
    s.sphereZ = -25000;
    s.step = 62;
  }
  // The prompt's Help button opens the G-code help from now on.
  DialogHelpRef = "/file GCodeHelp1.kvh -";
  // The check is made with the sphere added to the surfaces already in force, because the bit is
  // added to them and does not replace them.
  if (PromptFields(ConfigurationSays("Spherical Center coordinates and Radius", "Сферична повърхност: център и радиус"),
                   ConfigurationSays("Enter Xx,Yy,Zz,Rr,Ss-value in ", "Въведете стойностите Xx,Yy,Zz,Rr,Ss в "),
                   {{'X', &s.sphereX}, {'Y', &s.sphereY}, {'Z', &s.sphereZ}, {'R', &s.sphereR}, {'S', &s.step}},
                   [] { return FiniteSurface(SurfaceSet | kSurfaceSphere); }))
    SurfaceSet |= kSurfaceSphere;
}

void SetColourReliefSurface() {
  SurfaceParameters& s = Surface;
  // A zero height factor marks a relief not yet set, so after an answer of Z0 the next prompt
  // starts from the defaults again.
  if (s.reliefZ == 0) {
    s.reliefRed = s.reliefGreen = s.reliefBlue = 1;
    s.reliefZ = 1000;
    s.step = 62;
  }
  if (PromptFields(ConfigurationSays("Set Color-based relief surface", "Релефна повърхност по цвета"),
                   ConfigurationSays("Enter Rr,Gg,Bb,Zz,Ss-value in ", "Въведете стойностите Rr,Gg,Bb,Zz,Ss в "),
                   {{'R', &s.reliefRed}, {'G', &s.reliefGreen}, {'B', &s.reliefBlue}, {'Z', &s.reliefZ}, {'S', &s.step}},
                   [&] {
                     // The relief is read from a picture only while one is drawn: its
                     // highest sum, of three white bytes, must be finite.
                     const double sum = (std::fabs(s.reliefRed) + std::fabs(s.reliefGreen) + std::fabs(s.reliefBlue)) *
                                        std::fabs(s.reliefZ);
                     return std::isfinite(sum) && FiniteSurface(SurfaceSet | kSurfaceRelief);
                   }))
    SurfaceSet |= kSurfaceRelief;
}

void SetCylinderSurface() {
  SurfaceParameters& s = Surface;
  if (s.cylinderR == 0) {
    s.cylinderR = 25000;
    s.cylinderX = s.cylinderY = s.cylinderAngle = 0;
    s.cylinderZ = -25000;
    s.step = 62;
  }
  // The angle is typed in degrees and kept in radians: A90 is stored as pi/2. A, X and Y are
  // proposed with their decimals, the other letters rounded to whole numbers.
  if (PromptFields(ConfigurationSays("Cylinder By a given Axe (angle,cx,cy): Aa,Xx,Yy, Zz ,Radius Rr and Step Ss",
                       "Цилиндър по дадена ос (ъгъл, център x, y): Aa,Xx,Yy, Zz, радиус Rr и стъпка Ss"),
                   ConfigurationSays("Enter Aa,Xx,Yy, Zz, Rr,Ss-value in ", "Въведете стойностите Aa,Xx,Yy, Zz, Rr,Ss в "),
                   {{'A', &s.cylinderAngle, true, true},
                    {'X', &s.cylinderX, true},
                    {'Y', &s.cylinderY, true},
                    {'Z', &s.cylinderZ},
                    {'R', &s.cylinderR},
                    {'S', &s.step}},
                   [] { return FiniteSurface(SurfaceSet | kSurfaceCylinder); }))
    SurfaceSet |= kSurfaceCylinder;
}

void SetEllipsoidSurface() {
  SurfaceParameters& s = Surface;
  // The ellipsoid keeps its centre and radius in the sphere's fields. A zero radius therefore
  // cannot show that it was never set, and the surface bit is tested instead.
  if (!(SurfaceSet & kSurfaceEllipsoid)) {
    s.ellipsoidA = 1;
    s.ellipsoidB = 0.4;
    s.sphereX = s.sphereY = 0;
    s.sphereZ = -10000;
    s.sphereR = 10000;
    s.step = 62;
  }
  if (PromptFields(ConfigurationSays("Ellipsoide X*X+Y*Y+Z*Z=R*R", "Елипсоид X*X+Y*Y+Z*Z=R*R"),
                   ConfigurationSays("By given Cofficients (ax*x+by*y+z*z=R*R): Aa,Bb, Xx,Yy,Zz, Radius and step\r\n"
                       "Enter A,B for the half-axes /C=1/, X,Y,Z for the center, R,S-values in ",
                       "По дадени коефициенти (ax*x+by*y+z*z=R*R): Aa,Bb, Xx,Yy,Zz, радиус и стъпка\r\n"
                       "Въведете A,B за полуосите /C=1/, X,Y,Z за центъра, стойностите R,S в "),
                   {{'A', &s.ellipsoidA, true},
                    {'B', &s.ellipsoidB, true},
                    {'X', &s.sphereX},
                    {'Y', &s.sphereY},
                    {'Z', &s.sphereZ},
                    {'R', &s.sphereR},
                    {'S', &s.step}},
                   [] { return FiniteSurface(SurfaceSet | kSurfaceEllipsoid); }))
    SurfaceSet |= kSurfaceEllipsoid;
}

void SetSlantSurface() {
  SurfaceParameters& s = Surface;
  // The defaults return whenever the slant is not in force, so after the flat surface command the
  // prompt no longer proposes the last point.
  if (!(SurfaceSet & kSurfaceSlant)) {
    s.slantX = 20000;
    s.slantY = 5000;
    s.slantZ = -5000;
    s.step = 62;
  }
  if (PromptFields(ConfigurationSays("Slant by one point", "Наклон по една точка"),
                   ConfigurationSays("By given Point coordinates (Xx, Yy, Zz) and scanning Step Ss\r\n"
                       "Slant is defined between this point and zero. Enter values in ",
                       "По дадени координати на точка (Xx, Yy, Zz) и стъпка на сканиране Ss\r\n"
                       "Наклонът е между тази точка и нулата. Въведете стойностите в "),
                   {{'X', &s.slantX}, {'Y', &s.slantY}, {'Z', &s.slantZ}, {'S', &s.step}},
                   [] { return FiniteSurface(SurfaceSet | kSurfaceSlant); }))
    SurfaceSet |= kSurfaceSlant;
}

void SetPyramidSurface() {
  SurfaceParameters& s = Surface;
  if (s.pyramidSides == 0) {
    s.pyramidSides = 5;
    s.pyramidX = s.pyramidY = 0;
    s.pyramidHeight = 10000;
    s.pyramidApothem = 20000;
    s.step = 62;
  }
  s.pyramidTopEdge = 0;
  if (!PyramidDialogHook) return EditorNotAvailable("The pyramid dialog");
  // The dialog works on a copy, and its answers reach Surface only after it is accepted with at
  // least one side and a step above 0. The apothem and step are whole numbers in the copy, so they
  // are rounded and clamped to 32 bits on the way in.
  PyramidAnswer a{s.pyramidSides, RoundClampInt32(s.pyramidApothem), RoundClampInt32(s.step), false,
                  s.pyramidX,     s.pyramidY,                        s.pyramidHeight};
  if (!PyramidDialogHook(a)) return;
  if (a.sides < 1 || a.step <= 0) return;
  s.pyramidSides = a.sides;
  s.pyramidTopEdge = a.topEdge ? 1 : 0;
  s.pyramidX = a.centreX;
  s.pyramidY = a.centreY;
  s.pyramidHeight = a.height;
  s.step = a.step;
  PyramidContour = std::make_unique<TContObj>();
  BuildStarContour(*PyramidContour, a.apothem, a.sides, a.topEdge);
  s.pyramidApothem = a.apothem;
  // Unlike the other shapes, the pyramid replaces whatever was set. A shape chosen later is still
  // added to it.
  SurfaceSet = kSurfacePyramid;
}

namespace {

using RasterPoint = std::function<bool(double x, double y, double z)>;

// The spiral's cutting points after its start, each handed to `point` until it answers
// false; false when the sphere's spiral has no step around (b = 0).
bool WalkRaster(int32_t mode, double delta, const RasterPoint& point) {
  const SurfaceParameters& s = Surface;
  if (mode == 1) {
    // Steps in one turn at the sphere's full radius, which comes to radius / step: 25000 / 62
    // gives 403. It is 0 when the step is more than twice the radius, and dividing by it below
    // would then be meaningless.
    const double b = RoundHalfEven(2 * std::numbers::pi / delta);
    if (b == 0) return false;
    double theta = std::numbers::pi / 2 - s.scopeAngle * std::numbers::pi / 180;
    // Taken from the starting delta, before the loop changes it. Stopping this far short of the
    // pole keeps r above zero, which the division by r needs.
    const double thetaEnd = std::numbers::pi / 2 - delta;
    const double h = (SurfaceSet & kSurfacePyramid) ? s.pyramidHeight : 0;
    double phi = 0;
    for (;;) {
      theta += delta / b;
      if (theta >= thetaEnd) break;
      const double r = s.sphereR * std::cos(theta);
      // The angle widens as the circle shrinks, so each step covers the same arc, 2 * pi * step.
      // The climb uses delta / b with b fixed, so every full turn rises by about 2 * pi / b
      // whatever the radius.
      delta = 2 * std::numbers::pi * s.step / r;
      phi += delta;
      if (!point(s.sphereX + r * std::cos(phi), -(s.sphereY - r * std::sin(phi)), s.sphereR * std::sin(theta) - h + s.sphereZ))
        break;
    }
    return true;
  }
  // One turn takes as many steps as there are sides and moves one step up the slope. With height
  // 10000, apothem 20000, step 62 and 5 sides, sin(psi) is 0.447 and dz about 5.5: a turn rises
  // 27.7 and draws in 55.5, which is 62 along the face.
  const double px = s.pyramidX, py = s.pyramidY, h = s.pyramidHeight, p = s.pyramidApothem;
  const double psi = std::atan(std::fabs(h) / std::fabs(p));
  const double dz = std::sin(psi) * s.step / s.pyramidSides;
  const double limit = p - s.pyramidRing;
  // The angle starts one delta early because the loop adds delta before its first point. That
  // point then lies at 0 or delta / 2, the same angle as the opening move in WriteSurfaceRaster;
  // change both together.
  double r = p, z = 0, phi = s.pyramidTopEdge ? -delta : -delta / 2;
  // The radius shrinks toward the top whichever way the pyramid points.
  while (r > limit && dz > 0) {
    z += dz;
    r = p - p / std::fabs(h) * z;
    phi += delta;
    if (!point(px - r * std::sin(phi), -(py + r * std::cos(phi)), z - h)) break;
  }
  return true;
}

std::string RasterTooLongText() {
  return ConfigurationIsBulgarian()
             ? platform::Utf8ToCp1251("Растерът би имал над 10 000 000 реда: нищо не е записано")
             : std::string("The raster would take more than 10,000,000 lines: nothing was written");
}

// The angle the spiral steps around by; 0 when the surface gives it none.
double RasterDelta(int32_t mode) {
  // Zero serves as the answer for no raster, so a delta that is not finite is turned into 0 too.
  // Five sides give 2 * pi / 5, or 72 degrees; a sphere of radius 25000 with step 62 gives about
  // 0.0156 radians.
  const SurfaceParameters& s = Surface;
  double delta = 0;
  if (mode == 1) {
    if (s.sphereR == 0) return 0;
    delta = 2 * std::numbers::pi * s.step / s.sphereR;
  } else {
    if (s.pyramidHeight == 0 || s.pyramidApothem == 0 || s.pyramidSides < 1) return 0;
    delta = 2 * std::numbers::pi / s.pyramidSides;
  }
  return std::isfinite(delta) ? delta : 0;
}

// The spiral's cutting lines, counted to one past the limit, before any is made: a
// raster no machine program needs is refused at once instead of after filling the memory.
int64_t RasterLineCount(int32_t mode, double delta) {
  const SurfaceParameters& s = Surface;
  // The length of the face is measured in steps: 22361 / 62 rounds to 361. When it rounds to 0,
  // the step is too coarse for even one turn, and the raster counts as empty.
  if (mode != 1 && RoundHalfEven(std::sqrt(s.pyramidHeight * s.pyramidHeight + s.pyramidApothem * s.pyramidApothem) /
                                 s.step) == 0)
    return 0;
  int64_t lines = 0;
  WalkRaster(mode, delta, [&lines](double, double, double) { return ++lines <= kMaxRasterLines; });
  return lines;
}

// Whether the raster of the surface as set has a path to cut; says why not.
bool RasterHasPath(int32_t mode) {
  // Called before the file dialog, so nobody is asked to name a file that would have no content. A
  // raster over the line limit passes here and is refused in WriteSurfaceRaster.
  const double delta = RasterDelta(mode);
  if (delta != 0 && RasterLineCount(mode, delta) > 0) return true;
  EditorMessage(mode == 1 ? ConfigurationSays("The spiral has no point: the step is too large for the radius, or the "
                                              "scope angle too small. Nothing was written",
                                              "Спиралата няма нито една точка: стъпката е твърде голяма за радиуса "
                                              "или ъгълът на обхвата е твърде малък. Нищо не е записано")
                          : ConfigurationSays("The spiral has no point: the step is too large for the pyramid, or the "
                                              "ring scope too small. Nothing was written",
                                              "Спиралата няма нито една точка: стъпката е твърде голяма за "
                                              "пирамидата или обхватът на пръстена е твърде малък. Нищо не е "
                                              "записано"));
  return false;
}

}  // namespace

bool WriteSurfaceRaster(std::string_view fileName, int32_t mode) {
  const SurfaceParameters& s = Surface;
  const double delta = RasterDelta(mode);
  if (delta == 0) return false;
  const int64_t lines = RasterLineCount(mode, delta);
  // Called for its message: with no lines to cut it always returns false.
  if (lines == 0) return RasterHasPath(mode);
  if (lines > kMaxRasterLines) {
    EditorMessage(RasterTooLongText());
    return false;
  }
  std::string out = GCodeHeaderText();
  // The tool first moves to the foot of the spiral, which WalkRaster does not hand out. For the
  // sphere that is sin(alpha) times the radius from the centre, the same circle as the cosine of
  // the starting theta there.
  if (mode == 1) {
    const double alpha = s.scopeAngle * std::numbers::pi / 180;
    AddLine(out, FormatGCodeMove(s.sphereX + s.sphereR * std::sin(alpha), s.sphereY, false));
  } else {
    const double phi0 = s.pyramidTopEdge ? 0 : delta / 2;
    AddLine(out, FormatGCodeMove(s.pyramidX - s.pyramidApothem * std::sin(phi0), s.pyramidY + s.pyramidApothem * std::cos(phi0),
                              false));
  }
  AddLine(out, "G0 Z#510");
  WalkRaster(mode, delta, [&out](double x, double y, double z) {
    AddLine(out, RasterLine(x, y, z));
    return true;
  });
  AddLine(out, "G0 Z#510");
  // The program is complete in memory before the file is written, and LastGCodeFile changes only
  // once the writing has succeeded.
  if (!WriteExchangeFile(fileName, out)) return false;
  LastGCodeFile = std::string(fileName);
  return true;
}

void SphereRasterCommand() {
  SurfaceParameters& s = Surface;
  if (!(s.sphereR > 0)) return EditorMessage(ConfigurationSays("First, set spherical surface please", "Първо задайте сферичната повърхност"));
  // Brings the frame up to date before its sides are measured below.
  UpdateSelectionFrame();
  const IRectObj& f = SelectionFrame.worldFrame;
  // The cap over the selection; without one (or over a flat one) the half of the sphere
  // up to 45 degrees, never an angle the question itself refuses.
  const double w = std::fabs(double(f.x2) - f.x1), h = std::fabs(double(f.y2) - f.y1);
  // Capping the side at the radius keeps the proposed angle at 45 degrees or less. A selection of
  // 5000 by 8000 on a radius of 25000 gives atan(0.2), proposed as 11.3099. The floor of 0.0001
  // below is the smallest angle that does not print as zero with four decimals.
  const double m = SelectionCount() > 0 && w > 0 && h > 0 ? std::min({w, h, s.sphereR}) : s.sphereR;
  double v = 0;
  if (!AskNumber(ConfigurationSays("Spiral-like spherical surface", "Спирална сферична повърхност"),
                 ConfigurationSays("Scope angle degrees 1..90", "Ъгъл на обхвата в градуси 1..90"),
                 FixedText(std::max(std::atan(m / s.sphereR) * 180 / std::numbers::pi, 0.0001), 4), 0, 90, v))
    return;
  // Stored before the check, because the walk reads the angle from Surface.
  s.scopeAngle = v;
  if (!RasterHasPath(1)) return;
  SaveRaster("SPIRAL_RASTER_" + std::to_string(int64_t(RoundHalfEven(v))) + ".TAP", 1);
}

void PyramidRasterCommand() {
  SurfaceParameters& s = Surface;
  // Zero sides means that no pyramid was set. The pyramid dialog's answer is accepted with one or
  // two sides, but those enclose no area to spiral around.
  if (s.pyramidSides <= 2) return EditorMessage(ConfigurationSays("First, set pyramid surface, please", "Първо задайте пирамидалната повърхност"));
  // The proposed ring stops one unit short of the axis: an apothem of 20000 gives 19999, so the
  // spiral ends once its radius has come down to 1.
  if (s.pyramidRing == 0) s.pyramidRing = s.pyramidApothem - 1;
  double v = 0;
  if (!AskNumber(ConfigurationSays("Spiral-like pyramid surface", "Спирална пирамидална повърхност"), ConfigurationSays("Ring scope", "Обхват на пръстена"),
                 std::to_string(int64_t(RoundHalfEven(s.pyramidRing))), 0, HUGE_VAL, v))
    return;
  s.pyramidRing = v;
  if (!RasterHasPath(32)) return;
  SaveRaster("PYRAMID_RASTER.TAP", 32);
}

RealPoint2 ThirdTriangleVertex(double a, double b, double c) {
  // Heron's formula gives the area, and twice the area over side a the height. With sides 5, 4 and
  // 3, s is 6, the product 36 and the height 2.4; then x is the root of 16 - 5.76, which is 3.2.
  // Lengths that form no triangle make the product zero or negative and give the origin.
  const double s = (a + b + c) / 2;
  const double product = s * (s - a) * (s - b) * (s - c);
  const double h = product > 0 && a != 0 ? 2 * std::sqrt(product) / a : 0;
  if (h == 0) return {0, 0};
  const double q = b * b - h * h;
  return {q > 0 ? std::sqrt(q) : 0, h};
}

void TriangleByDistances() {
  // Locals, so each call proposes 10000 for all three sides; accepted as they are, they put the
  // third corner at 5000, 8660.
  double a = 10000, b = 10000, c = 10000;
  // The corners must be chart points: beyond the coordinate range they would be cut to
  // another triangle.
  const auto onChart = [](double v) { return std::fabs(v) <= 2147483647.0; };
  if (!PromptFields(ConfigurationSays("Triangle by three numbers", "Триъгълник по три числа"),
                    ConfigurationSays("By given length (Aa, Bb, Cc)\r\nTriangle lays on side A and begins of xy=0/0. Enter values in ",
                        "По дадени дължини (Aa, Bb, Cc)\r\nТриъгълникът лежи на страна A и започва от xy=0/0. "
                        "Въведете стойностите в "),
                    {{'A', &a}, {'B', &b}, {'C', &c}}, [&] {
                      const RealPoint2 v = ThirdTriangleVertex(a, b, c);
                      return onChart(a) && onChart(v.x) && onChart(v.y);
                    }))
    return;
  const RealPoint2 v = ThirdTriangleVertex(a, b, c);
  // The first corner is repeated at the end to close the contour. InitContour takes it as the
  // start, and the loop adds the other three, each node given the corner before it as its c1.
  const IPoint points[] = {{0, 0}, {RoundClampInt32(a), 0}, {RoundClampInt32(v.x), RoundClampInt32(v.y)}, {0, 0}};
  auto cont = std::make_unique<TContObj>();
  InitContour(*cont, points[0]);
  for (int i = 1; i < 4; ++i) {
    auto node = NewNodeAt(points[i], kNodeStraight);
    node->c1 = points[i - 1];
    AddContourNode(*cont, node);
  }
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  AddPolyContour(*figure, cont);
  // Must come before the figure is added, so that undo returns to the set without it. A cancelled
  // or refused prompt returns earlier and leaves no undo step behind.
  SaveUndo();
  ObjSetAddPoly(*ChartEdit.mainSet, figure);
  RedrawChartEditor();
}

double DiagramSurfaceHook(bool keepSurface, double h0, double x, double y) {
  const int32_t saved = SurfaceSet;
  // With no bits set, SurfaceHeight is asked about the base alone. The set is put back before
  // returning, so the diagram can compare the two heights without changing the user's choice.
  if (!keepSurface) SurfaceSet = 0;
  const double z = SurfaceHeight(h0, x, y);
  SurfaceSet = saved;
  return z;
}

void ViewSurfaceCommand() {
  if (!SurfaceDiagramHook) return EditorNotAvailable("The surface diagram");
  DiagramBaseHeight = 0;
  std::unique_ptr<BMFast> relief;
  if (SurfaceSet & kSurfaceRelief) relief = RenderReliefPicture();
  // A borrowed pointer: the picture belongs to this call and is freed when it returns. The hook
  // must therefore finish with it before coming back, and the pointer is cleared straight
  // afterwards so that later height queries do not reach a freed picture.
  ReliefPicture = relief.get();
  SurfaceDiagramHook();
  ReliefPicture = nullptr;
  if (relief) RedrawChartEditor();
}

}  // namespace kv
