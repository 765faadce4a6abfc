/*
 * Carries out one chart statement at a time: a keyword picks the branch, the name often picks an
 * object, and four numbers carry positions, sizes, colours or modes. The helpers name objects by
 * their position in the chart, counted from 1, which may hold a different object after a deletion
 * or insertion. The selection and the current contour and node live in shared editor state between
 * statements, so a select has to come before the statements that edit a node or copy an object.
 * Unusable input sets the current error, throws a RangeError or is passed over, depending on the
 * keyword.
 */
#include "kv/mainwindow/statements/ChartStatements.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/editing/AlignObjects.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/contours/Contour.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/editors/chartedit/Dimensions.h"
#include "kv/editors/chartedit/EditorOperations.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "platform/Paths.h"

namespace kv {

// Kept between statements: SETMEASURE fills it and each later NEWMEASURE reads it.
MeasureRec MeasureRecord;

namespace {

constexpr int32_t kPolygonSides = 36;
constexpr int32_t kErrChartFileMissing = 40;  // "File not found"

// Statements change objects in place in many ways: an undo copy that shares the chart's
// objects is made whole first.
ObjSetType& Chart() {
  UnshareUndo();
  return *ChartEdit.mainSet;
}
int32_t Count() { return ChartEdit.mainSet ? ChartEdit.mainSet->count : 0; }
// Positions count from 1, so 0, the result for no object, is never live; with no chart Count() is
// 0 and nothing is.
bool Live(int32_t n) { return n >= 1 && n <= Count(); }

std::string ChartFileName(std::string_view name) { return ApplyFileExtension(name, "KvC", false); }

int32_t ToColour(double v) {
  // Accepts the whole unsigned 32-bit range and keeps the bit pattern, so 4294967295 comes back as
  // -1. Rounding to 64 bits first lets the range test see values that a signed 32-bit integer
  // cannot hold.
  const int64_t r = RoundToInt64(v);
  if (r < 0 || r > 4294967295LL) throw RangeError(kRangeErrorText);
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

// The single selected object's position; 0 unless exactly one live object is selected.
int32_t OnlySelected() {
  // Entries of the selection run from 1 to count, so the single one is at index 1, not 0.
  if (!ChartEdit.selection || ChartEdit.selection->count != 1) return 0;
  const int32_t n = ChartEdit.selection->values[1];
  return Live(n) ? n : 0;
}

// The region statements work on one selected object; without it they say so.
bool OneSelected() {
  if (OnlySelected() > 0) return true;
  SetCurrentError(ConfigurationSays("no chart object selected", "не е избран обект от картата"));
  return false;
}

// Drops the positions that no longer name an object: the selection is not brought up to
// date when objects go.
void PruneSelection() {
  IArrayObj& s = *ChartEdit.selection;
  int32_t kept = 0;
  // Packs the list in place: kept never passes i, so an entry is overwritten only once it has been
  // read. With 5 objects, the positions 2, 9, 4 become 2, 4 and the count 2.
  for (int32_t i = 1; i <= s.count; ++i)
    if (Live(s.values[size_t(i)])) s.values[size_t(++kept)] = s.values[size_t(i)];
  s.count = kept;
}

// Angle, sine and cosine are stored side by side, so they are set together here; changing the
// angle alone would leave the other two stale. 90 degrees gives an angle of pi/2, sine 1 and
// cosine 0.
void SetGradientAngle(GradientRec& g, double degrees) {
  g.angle = std::numbers::pi * degrees / 180;
  g.sine = std::sin(g.angle);
  g.cosine = std::cos(g.angle);
}

void SelectOnly(int32_t n) {
  ClearIArray(*ChartEdit.selection);
  PushIArray(*ChartEdit.selection, n);
}

void RequestRedraw() {
  // The flag asks for a repaint at the next frame; the hook, when one is installed, is also called
  // right away.
  MainRedrawFlag = 1;
  if (WindowActions.fullRedraw) WindowActions.fullRedraw();
}

std::unique_ptr<TPolyObj> PolygonFigure(IRectObj rect) {
  // A negative width or height in the statement reaches here as reversed corners, and the radius
  // below is taken from the rectangle's width and height.
  NormalizeIRect(rect);
  IPoint c;
  GetMidPoint({rect.x1, rect.y1}, {rect.x2, rect.y2}, c);
  // Inside its box, in chart units whatever the view's zoom.
  const double r = (std::min(rect.width, rect.height) - 1) / 2.0;
  const double step = 2 * std::numbers::pi / kPolygonSides;
  // With 36 sides a step is 10 degrees. Starting half a step in puts the corners at 5 degrees on
  // either side of the vertical, so a flat side, not a corner, lies at the top and bottom.
  double t = step / 2;
  auto contour = std::make_unique<TContObj>();
  // The bound is inclusive on purpose: 36 sides need 37 nodes, the last one a full turn on from
  // the first and so back on the starting point. Whether the contour counts as closed is then
  // decided from the finished nodes.
  for (int32_t i = 0; i <= kPolygonSides; ++i, t += step) {
    const IPoint p{CheckedAdd(c.x, RoundToInt32(r * std::cos(t - std::numbers::pi / 2))),
                   CheckedAdd(c.y, RoundToInt32(r * std::sin(t - std::numbers::pi / 2)))};
    if (i == 0) {
      InitContour(*contour, p);
    } else {
      auto node = NewNodeAt(p, kNodeStraight);
      AddContourNode(*contour, node);
    }
  }
  contour->closed = IsContourClosed(*contour);
  auto f = std::make_unique<TPolyObj>();
  InitPoly(*f);
  AddPolyContour(*f, contour);
  return f;
}

// Puts a new object in the place of the deleted one of the same name, or at the end.
void Place(std::unique_ptr<KvChartObject>& object, int32_t idx) {
  // The position is tested again because the deletion has already shortened the set. If object 5
  // of 5 was deleted, 5 is no longer live, and the push puts the new object back at position 5.
  if (Live(idx)) ObjSetInsert(Chart(), idx, object);
  else ObjSetPush(Chart(), object);
}

void NewFigure(std::string_view keyword, std::string_view name, int32_t idx, double a3, double a4, double a5,
               double a6) {
  if (idx > 0 && Live(idx)) ObjSetDelete(Chart(), idx);
  a4 = std::clamp(a4, -2147483647.0, 2147483647.0);
  a6 = std::clamp(a6, -2147483647.0, 2147483647.0);
  const int32_t x = RoundToInt32(a3), y = RoundToInt32(a4), w = RoundToInt32(a5), h = RoundToInt32(a6);
  IRectObj rect;
  // Corners are inclusive: a width of 10 runs from 0 to 9. The rectangle is built at the origin
  // and then moved to its place.
  InitIRect(rect, 0, 0, CheckedSub(w, 1), CheckedSub(h, 1));
  MoveIRectTo(rect, x, y);
  std::unique_ptr<TPolyObj> figure;
  // The first three shapes are built inside the rectangle, while a line takes the four rounded
  // numbers directly. NEWLINE has no test of its own: the caller lets in just these four keywords.
  if (keyword == "NEWRECT") figure = NewRectPoly(rect);
  else if (keyword == "NEWELLIPSE") figure = NewEllipsePoly(rect, false);
  else if (keyword == "NEWPOLY") figure = PolygonFigure(rect);
  else figure = NewLinePoly(x, y, w, h);
  if (!figure) return;
  auto object = NewChartObject(kKindPoly);
  SetObjAttrName(object->attr, name);
  // Read before the move below, which leaves figure empty.
  object->attr.measure = figure->area;
  object->poly = std::move(figure);
  Place(object, idx);
}

void Group(std::string_view name) {
  // The name has the form "group|member". "Frame|Box" makes the group Frame if there is none and
  // moves Box into it; "Frame" alone stops after making sure that the group exists.
  const TextSplit s = SplitTextAtChar(name, '|');
  const std::string groupName = TrimText(s.head), memberName = TrimText(s.tail);
  int32_t g = FindChartObjectByName(groupName);
  if (!Live(g)) {
    auto group = NewChartObject(kKindGroup);
    SetObjAttrName(group->attr, groupName);
    if (!ObjSetPush(Chart(), group)) return;
    // A pushed object is the last one, so its position is the new count.
    g = Count();
  }
  if (memberName.empty()) return;
  // Also leaves when the object found under the group's name is of another kind and so holds no
  // group.
  const int32_t m = FindChartObjectByName(memberName);
  // A group cannot take itself in.
  if (!Live(m) || m == g || !Chart().at(g).group) return;
  // The group gets a clone, because the deletion below removes the chart's own object. The order
  // matters: deleting first could shift g to another object and would leave nothing at m to clone.
  AddGroupMember(*Chart().at(g).group, CloneChartObject(Chart().at(m)));
  ObjSetDelete(Chart(), m);
}

void SetMeasure(std::string_view name, double a3, double a4, double a5, double a6) {
  const std::string key = TextToUpper(name);
  // An empty name resets the whole record. K1234 changes only the factors given as non-zero, so
  // the numbers 0, 2, 0, 0 set the second and keep the other three. K5 stores its number even when
  // it is 0, and other names change nothing.
  if (key.empty()) {
    MeasureRecord = {};
  } else if (key == "K1234") {
    const double v[4] = {a3, a4, a5, a6};
    for (int i = 0; i < 4; ++i)
      if (v[i] != 0) MeasureRecord.k[i] = v[i];
  } else if (key == "K5") {
    MeasureRecord.k[4] = a3;
  }
}

// A length dimension at node a5 of contour a4 of the figure at position a3, its text the
// name and its text size a6 when that is not 0.
void AddNodeMeasure(std::string_view name, double a3, double a4, double a5, double a6) {
  const int32_t a = RoundToInt32(a3), b = RoundToInt32(a4), c = RoundToInt32(a5);
  // The product is taken in 64 bits so that it cannot overflow. A zero, or one negative number,
  // ends the statement quietly: 3 and 0 do nothing. Two negatives give a positive product, so -1
  // and -2 go on to the range error below.
  if (int64_t{a} * b <= 0) return;
  if (a < 1 || a > kMaxObjSetCapacity || b < 1 || b > kMaxPolyContours) throw RangeError(kRangeErrorText);
  const MeasureRec& m = MeasureRecord;
  LengthDimensionSettings s;
  s.offsetFactor = m.k[0];
  s.extensionFactor = m.k[1];
  s.arrowWidthFactor = m.k[2];
  s.arrowSizeFactor = m.k[3];
  s.textSizeFactor = m.k[4];
  s.lineColor = m.lineColour;
  s.textColor = m.textColour;
  s.lineWidth = m.lineWidth;
  AddLengthDimensionAt(std::string(name), a, b, a6, c, s);
}

void AddSelection(std::string_view name, double a3) {
  // A zero a3 asks for the exact name, any other value for a name that contains or matches the
  // given part.
  const int32_t idx = a3 == 0 ? FindChartObjectByName(name) : FindChartObjectByNamePart(name);
  if (Live(idx)) {
    PushIArray(*ChartEdit.selection, idx);
    return;
  }
  // Reached when the name finds no object: then every object of the chart is added to the
  // selection.
  for (int32_t i = 1; i <= Count(); ++i) PushIArray(*ChartEdit.selection, i);
}

void Select(std::string_view name, double a3, double a4) {
  const int32_t idx = FindChartObjectByName(name);
  if (!Live(idx)) return;
  SelectOnly(idx);
  // Fetched through Chart(), which separates the undo copy first, so the contour and node pointers
  // kept below lead into the chart's own objects.
  const KvChartObject& o = Chart().at(idx);
  // The object stays selected even when this returns; only the choice of contour and node is
  // skipped. A name with both numbers 0 therefore selects the object alone. The negated test also
  // turns away NaN.
  if (!(a3 > 0 && a4 >= 0) || o.attr.kind != kKindPoly || !o.poly) return;
  // Stored before it is checked, so a bad number stays in the editor state after the error.
  // SetNode tests the range again for this reason.
  ChartEdit.currentContourNumber = RoundToInt32(a3);
  if (ChartEdit.currentContourNumber < 1 || ChartEdit.currentContourNumber > o.poly->count())
    return SetCurrentError(ConfigurationSays("invalid cont number", "невалиден номер на контур"));
  ChartEdit.currentNodeNumber = RoundToInt32(a4);
  ChartEdit.currentContour = &o.poly->contour(ChartEdit.currentContourNumber);
  ChartEdit.currentNode = GetContourNode(*ChartEdit.currentContour, ChartEdit.currentNodeNumber);
}

void Copy(std::string_view name, double a3, double a4, double a5) {
  if (name.empty()) return;
  const int32_t source = OnlySelected();
  if (source == 0) return SetCurrentError(ConfigurationSays("no source object selected", "не е избран обект-източник"));
  if (FindChartObjectByName(name) != 0) return SetCurrentError(ConfigurationSays("the object already exists ", "обектът вече съществува ") + std::string(name));
  auto copy = CloneChartObject(Chart().at(source));
  SetObjAttrName(copy->attr, name);
  const int32_t x = RoundToInt32(a3), y = RoundToInt32(a4), mode = RoundToInt32(a5);
  IRectObj b;
  ChartObjectBounds(*copy, b);
  // Mode 0 moves the copy by (x, y), mode 1 moves the corner (x1, y1) of its box to (x, y). For a
  // box starting at (10, 20) and the numbers 100, 100, the copy starts at (110, 120) in mode 0 and
  // at (100, 100) in mode 1. Other modes leave it on top of the source.
  if (mode == 0) MoveChartObject(*copy, x, y);
  if (mode == 1) MoveChartObject(*copy, CheckedSub(x, b.x1), CheckedSub(y, b.y1));
  if (!ObjSetPush(Chart(), copy)) return SetCurrentError(ConfigurationSays("cannot add object ", "обектът не може да се добави ") + std::string(name));
  // The copy was pushed at the end, so the count is its position. It replaces the source as the
  // selected object, and the statements that follow work on the copy.
  ChartEdit.selection->values[1] = Count();
}

void SetNode(double a3, double a4, double a5) {
  if (!ChartEdit.selection || ChartEdit.selection->count != 1) return SetCurrentError(ConfigurationSays("no chart object selected", "не е избран обект от картата"));
  const int32_t n = ChartEdit.selection->values[1];
  if (!Live(n)) return SetCurrentError(ConfigurationSays("invalid chart object selection", "невалиден избор на обект от картата"));
  KvChartObject& o = Chart().at(n);
  if (o.attr.kind != kKindPoly || !o.poly) return SetCurrentError(ConfigurationSays("must be a poly object", "трябва да е многоъгълник"));
  const int32_t c = ChartEdit.currentContourNumber;
  if (c < 1 || c > o.poly->count()) return SetCurrentError(ConfigurationSays("no cont/node selected", "не е избран контур или възел"));
  // Found again from the contour and node numbers, not through the stored pointers, so the edit
  // does not rely on those still leading to an object of the chart.
  TNodeObj* node = GetContourNode(o.poly->contour(c), ChartEdit.currentNodeNumber);
  if (!node) return SetCurrentError(ConfigurationSays("invalid node selection", "невалиден избор на възел"));
  const IPoint p{RoundToInt32(a4), RoundToInt32(a5)};
  // a3 picks which one of the node's points takes (a4, a5); the others keep their values.
  switch (RoundToInt32(a3)) {
    case 1: node->c1 = p; break;
    case 2: node->c2 = p; break;
    case 3: node->anchor = p; break;
    default: SetCurrentError(ConfigurationSays("invalid node case", "невалиден вид възел")); break;
  }
}

void SetLinear(std::string_view name, double a3, double a4, double a5) {
  // A name replaces the selection, while an empty one keeps it, so the statement can also follow a
  // select or a copy.
  if (!name.empty()) {
    ClearIArray(*ChartEdit.selection);
    const int32_t idx = FindChartObjectByName(name);
    if (idx > 0) PushIArray(*ChartEdit.selection, idx);
    else SetCurrentError(ConfigurationSays("object not found ", "обектът не е намерен ") + std::string(name));
  }
  const int32_t n = OnlySelected();
  if (n == 0) return SetCurrentError(ConfigurationSays("no object selected", "не е избран обект"));
  GradientRec g;
  // Starts from the gradient the object already has, so its kind and profile are kept and only the
  // colours and the angle change. When there is none to read, the object is left alone.
  if (!GetChartObjectGradient(Chart().at(n), g)) return;
  // The sign is dropped before the range check: -255 is taken as 255.
  g.color1 = ToColour(std::fabs(RoundHalfEven(a3)));
  g.color2 = ToColour(std::fabs(RoundHalfEven(a4)));
  SetGradientAngle(g, a5);
  SetChartObjectGradient(Chart().at(n), g);
}

void Active(std::string_view name) {
  const int32_t n = OnlySelected();
  if (n == 0) return;
  ObjAttrType& attr = Chart().at(n).attr;
  // The text is trimmed first, so a name of blanks counts as empty and sets the style back to 0.
  attr.command = CutText(TrimText(name), 255);
  attr.style = attr.command.empty() ? 0 : 1;
}

void SetSize(KvChartObject& o, double a3, double a4, double a5) {
  IRectObj b;
  ChartObjectBounds(o, b);
  double sx = a3, sy = a4;
  // With a5 at 1 the numbers are scale factors. Otherwise they are the wanted width and height and
  // are divided by the present ones: a box 200 wide with a3 at 100 gets the factor 0.5.
  if (RoundToInt32(a5) != 1) {
    // An object without extent has no size to change.
    if (b.width <= 0 || b.height <= 0) return;
    sx = RoundToInt32(a3) / double(b.width);
    sy = RoundToInt32(a4) / double(b.height);
  }
  IPoint c;
  // Scaling about the middle of the box keeps the object centred where it was.
  GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, c);
  ScaleChartObject(o, c.x, c.y, sx, sy);
}

void SetPos(KvChartObject& o, double a3, double a4, double a5, double a6) {
  const int32_t x = RoundToInt32(a3), y = RoundToInt32(a4);
  // A zero a5 means a place to move to, with a6 choosing the reference point: corners 1 to 4, else
  // the middle. For a box from x 10 to 30 and a target of 100, corner 1 moves the object by 90 and
  // the middle moves it by 80. Any other a5 means a distance to move by.
  if (RoundToInt32(a5) == 0) {
    IRectObj b;
    ChartObjectBounds(o, b);
    IPoint r;
    switch (RoundToInt32(a6)) {
      case 1: r = {b.x1, b.y1}; break;
      case 2: r = {b.x2, b.y1}; break;
      case 3: r = {b.x2, b.y2}; break;
      case 4: r = {b.x1, b.y2}; break;
      default: GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, r); break;
    }
    MoveChartObject(o, CheckedSub(x, r.x), CheckedSub(y, r.y));
  } else if (a6 == 1.0) {
    // The original stays put; a clone is moved by (x, y) and pushed with an underscore added to
    // the name, so "Box" gives "Box_".
    auto copy = CloneChartObject(o);
    MoveChartObject(*copy, x, y);
    SetObjAttrName(copy->attr, GetObjAttrName(o.attr) + "_");
    ObjSetPush(Chart(), copy);
  } else {
    MoveChartObject(o, x, y);
  }
}

void SetOrder(int32_t idx, double a3) {
  // Cloned before the deletion, which removes the object from the chart.
  auto clone = CloneChartObject(Chart().at(idx));
  ObjSetDelete(Chart(), idx);
  // The count is already one less here. With 5 objects before, a3 at 5 is above the remaining 4,
  // so the clone goes to the end and is fifth again; a3 at 2 inserts it as second. Comparing
  // before rounding sends very large numbers to the end without converting them.
  if (Count() < a3) {
    ObjSetPush(Chart(), clone);
    return;
  }
  const int32_t p = RoundToInt32(std::max(a3, 1.0));
  if (!ObjSetInsert(Chart(), p, clone)) ObjSetPush(Chart(), clone);
}

// The keywords that change the object the name designates.
void ChangeTarget(std::string_view keyword, int32_t idx, double a3, double a4, double a5, double a6) {
  // This reference holds only while the set is unchanged. DELETE and SETORDER therefore work by
  // position and do not touch it after the object has gone.
  KvChartObject& o = Chart().at(idx);
  if (keyword == "SETSIZE") {
    SetSize(o, a3, a4, a5);
  } else if (keyword == "SETPOS") {
    SetPos(o, a3, a4, a5, a6);
  } else if (keyword == "SETLINE") {
    // Zero is passed on as -1 in place of a colour value; to get a real 0 colour here is not
    // possible.
    const int32_t dash = RoundToInt32(a5) == 0 ? -1 : ToColour(a5);
    SetChartObjectStyledLine(o, {ToColour(a4), RoundToInt32(a3), dash});
  } else if (keyword == "COLORFILL") {
    // The low 24 bits come from a3 and the top byte from a4. The sum is made in 64 bits because a
    // top byte of 128 or more exceeds the signed 32-bit range: 255 and 128 give 2147483903, whose
    // bits are then kept.
    const int64_t rgb = RoundToInt32(a3) & 0xFFFFFF, high = RoundToInt32(a4) & 0xFF;
    SetChartObjectFillColor(o, static_cast<int32_t>(static_cast<uint32_t>(rgb + (high << 24))));
  } else if (keyword == "LINFILL") {
    GradientRec g;
    const int32_t kind = RoundToInt32(a3);
    // Tested before the cast to a byte, which would silently turn 256 into 0.
    if (kind < 0 || kind > 255) throw RangeError(kRangeErrorText);
    g.kind = static_cast<uint8_t>(kind);
    g.color1 = ToColour(a4);
    g.color2 = ToColour(a5);
    SetGradientAngle(g, a6);
    InitGradientProfile(g.profile);
    SetChartObjectGradient(o, g);
  } else if (keyword == "EMPTYFILL") {
    ClearChartObjectFill(o);
  } else if (keyword == "ROTATE") {
    IPoint pivot{RoundToInt32(a3), RoundToInt32(a4)};
    // With a6 at 1 the middle of the object's box replaces the point given in a3 and a4.
    if (RoundToInt32(a6) == 1) {
      IRectObj b;
      ChartObjectBounds(o, b);
      GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, pivot);
    }
    const double angle = std::numbers::pi * a5 / 180;
    RotateChartObject(o, pivot, std::sin(angle), std::cos(angle));
  } else if (keyword == "SKEW") {
    const int32_t handle = RoundToInt32(a6);
    if (handle < 0 || handle > 255) throw RangeError(kRangeErrorText);
    const double angle = std::numbers::pi * a5 / 180;
    SkewChartObject(o, {RoundToInt32(a3), RoundToInt32(a4)}, static_cast<uint8_t>(handle), std::sin(angle),
                    std::cos(angle));
  } else if (keyword == "DELETE") {
    ObjSetDelete(Chart(), idx);
  } else if (keyword == "SETORDER") {
    SetOrder(idx, a3);
  } else if (keyword == "FONT") {
    ChartTextFont(o, a3, a4, a5, a6);
    // Comes after the font call, which still has to find a text object to change.
    if (a6 == -1.0 && o.attr.kind == kKindRunText) ConvertRunTextToPoly(idx);
  } else if (keyword == "EXPORTBMP" || keyword == "EXPORTJPG") {
    // The statement's name designates the object, so the file name is fixed by the keyword.
    ExportChartObjectImage(keyword == "EXPORTBMP" ? "SAMPLE.BMP" : "SAMPLE.JPG", o, RoundToInt32(a3),
                           RoundToInt32(a4), RoundToInt32(a5));
  }
}

// The list has to match the branches of ChangeTarget. A keyword with a branch there but no entry
// here is reported as unknown; one listed here without a branch is accepted and does nothing.
bool ChangesTarget(std::string_view keyword) {
  static constexpr std::string_view kChanging[] = {"SETSIZE", "SETPOS",   "SETLINE", "COLORFILL", "LINFILL",
                                                   "EMPTYFILL", "ROTATE", "SKEW",    "DELETE",    "SETORDER",
                                                   "FONT",    "EXPORTBMP", "EXPORTJPG"};
  return std::find(std::begin(kChanging), std::end(kChanging), keyword) != std::end(kChanging);
}

// Keywords that write files, keep a text or a measure, or choose objects: the chart looks
// as it did.
bool KeepsTheChartsLook(std::string_view keyword) {
  // A keyword left out of this list causes a repaint, so a new one that changes the chart needs no
  // entry.
  static constexpr std::string_view kKeeping[] = {"SAVECHART",    "EXPORTREGION", "EXPORTURL",  "EXPORTBMP",
                                                  "EXPORTJPG",    "TEMPTEXT",     "SETMEASURE", "CLEARSELECTION",
                                                  "ADDSELECTION", "SELECT",       "UNMARK"};
  return std::find(std::begin(kKeeping), std::end(kKeeping), keyword) != std::end(kKeeping);
}

}  // namespace

void ExecChartStatement(std::string_view keyword, std::string_view name, double a3, double a4, double a5,
                        double a6) {
  // The helpers use the selection and the chart without testing them, and rely on this check.
  if (!ChartEdit.mainSet || !ChartEdit.selection) return;
  // The chart is painted again at the next frame, while the program waits or once it has
  // ended, whichever road started it.
  if (!KeepsTheChartsLook(keyword)) MainRedrawFlag = 1;
  // Looked up before any branch changes the set, and good only until one does. An empty name is
  // never searched for and designates no object.
  const int32_t idx = name.empty() ? 0 : FindChartObjectByName(name);
  if (keyword == "CLEARCHART") {
    ObjSetClear(Chart());
    ClearChartMarks();
    RequestRedraw();
  } else if (keyword == "SAVECHART") {
    // The check gets the name with its extension added, the same one the save then writes.
    if (!name.empty() && !RefuseOpenBaseFile(ChartFileName(name))) SaveChartFile(ChartFileName(name), 1);
  } else if (keyword == "OPENCHART") {
    std::string file = ChartFileName(name);
    FindFileOnSearchPath(file, 0);
    // Tested before loading, so a missing file sets the error and leaves the present chart as it
    // is.
    if (!platform::FileExists(file)) return SetCurrentErrorNumberText(kErrChartFileMissing, file);
    LoadChartIntoEditor(file);
  } else if (keyword == "IMPORTCHART") {
    std::string file = ChartFileName(name);
    FindFileOnSearchPath(file, 0);
    if (!platform::FileExists(file)) return SetCurrentErrorNumberText(kErrChartFileMissing, file);
    const int32_t dx = RoundToInt32(a3), dy = RoundToInt32(a4);
    // Cleared before and after the merge, so the statement ends with nothing selected.
    ClearIArray(*ChartEdit.selection);
    MergeChartFile(file, dx, dy);
    ClearIArray(*ChartEdit.selection);
  } else if (keyword == "PREVIEW") {
    RequestRedraw();
  } else if (keyword == "NEWRECT" || keyword == "NEWELLIPSE" || keyword == "NEWPOLY" || keyword == "NEWLINE") {
    NewFigure(keyword, name, idx, a3, a4, a5, a6);
  } else if (keyword == "TEMPTEXT") {
    WriteChartTextLine(name);
  } else if (keyword == "NEWTEXT") {
    NewChartText(name, idx, a3, a4, a5, a6);
  } else if (keyword == "NEWPLATE") {
    NewChartPlate(name, a3, a4);
  } else if (keyword == "FONTNAME") {
    // The count decides what the name means: at 0 it becomes the font file of new texts. Positions
    // of objects that have gone must be dropped first, or they would count as a selection.
    PruneSelection();
    ChartFontName(name, ChartEdit.selection->count, OnlySelected());
    RequestRedraw();
  } else if (keyword == "DELETEINTERREGION" || keyword == "DELETEALLREGION") {
    // The region object comes from a part of its name when a4 is 1, otherwise from its position in
    // a3.
    const int32_t n = a4 == 1.0 ? FindChartObjectByNamePart(name) : RoundToInt32(a3);
    DeleteObjectsInRegion(n, keyword == "DELETEALLREGION");
    RequestRedraw();
  } else if (keyword == "IMPORTREGION") {
    // Without this, a stale position beside a live one would make the count 2 and the statement
    // would refuse. With 5 objects, the positions 3 and 9 shrink to 3 and pass.
    PruneSelection();
    if (OneSelected()) ImportLinkedRegion(RoundToInt32(a3));
    RequestRedraw();
  } else if (keyword == "EXPORTREGION") {
    PruneSelection();
    if (OneSelected() && !name.empty() && !RefuseOpenBaseFile(name)) SaveChartFile(name, 3);
  } else if (keyword == "EXPORTURL") {
    PruneSelection();
    if (OneSelected() && !name.empty() && !RefuseOpenBaseFile(name)) ExportImageMap(name, a3);
  } else if (keyword == "GROUP") {
    Group(name);
  } else if (keyword == "SETMEASURE") {
    SetMeasure(name, a3, a4, a5, a6);
  } else if (keyword == "NEWMEASURE") {
    AddNodeMeasure(name, a3, a4, a5, a6);
  } else if (keyword == "CLEARSELECTION") {
    ClearIArray(*ChartEdit.selection);
    // The numbers and pointers go together, so a later SETNODE finds contour 0 and reports that
    // nothing is selected.
    ChartEdit.currentContourNumber = 0;
    ChartEdit.currentNodeNumber = 0;
    ChartEdit.currentContour = nullptr;
    ChartEdit.currentNode = nullptr;
  } else if (keyword == "ADDSELECTION") {
    AddSelection(name, a3);
  } else if (keyword == "UNMARK") {
    MarkClearTime = SceneNowMs();
    MarkLifetime = 1;
  } else if (keyword == "SELECT") {
    Select(name, a3, a4);
  } else if (keyword == "COPY") {
    Copy(name, a3, a4, a5);
  } else if (keyword == "SETNODE") {
    SetNode(a3, a4, a5);
  } else if (keyword == "SETLINEAR") {
    SetLinear(name, a3, a4, a5);
  } else if (keyword == "ALIGN") {
    PruneSelection();
    // Aligning needs at least two live objects; with fewer the statement does nothing.
    if (ChartEdit.selection->count > 1) AlignSelection(RoundToInt32(a3), RoundToInt32(a4), RoundToInt32(a5));
  } else if (keyword == "ACTIVE") {
    Active(name);
  } else if (!ChangesTarget(keyword)) {
    // An empty one is a library's number read as a text: passed over, as before.
    if (!keyword.empty()) SayUnknownWord("CHART", keyword);
  } else if (Live(idx)) {
    // Reached only with a live object: a known keyword whose name finds none is passed over
    // without an error.
    ChangeTarget(keyword, idx, a3, a4, a5, a6);
  }
}

}  // namespace kv
