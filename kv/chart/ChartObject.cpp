/*
 * Handles a chart object as shared attributes plus at most one payload, a poly or a group, and
 * passes each operation on to the payload's own functions. Both the kind in the attributes and the
 * payload pointer are tested before a payload is used, so an object of another kind, or one whose
 * payload has been freed, is skipped quietly. Style calls go through GetChartObjectStyleOwner,
 * which finds a style in polys only. Objects are written as attributes followed by payload, and
 * ReadChartObject rebuilds them in that order, turning range and overflow errors into a flagged
 * stream and a null result.
 */
#include "kv/chart/ChartObject.h"

#include <algorithm>

#include "kv/chart/FigureDrawing.h"
#include "kv/chart/GroupObj.h"
#include "kv/chart/PolyObj.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

KvChartObject::KvChartObject() = default;
KvChartObject::~KvChartObject() = default;

// ---- Attributes ----

std::string GetObjAttrName(const ObjAttrType& attr) { return HeapStringText(attr.name); }

// The old name is released before the new one is made, so text must not point into attr.name's own
// storage. Empty text just leaves the name released.
void SetObjAttrName(ObjAttrType& attr, std::string_view text) {
  FreeHeapString(attr.name);
  if (!text.empty()) NewHeapString(attr.name, text);
}

void CopyObjAttr(ObjAttrType& dst, const ObjAttrType& src) {
  dst.kind = src.kind;
  dst.minimalSize = src.minimalSize;
  dst.style = src.style;
  dst.reserved[0] = src.reserved[0];
  dst.reserved[1] = src.reserved[1];
  dst.command = src.command;
  dst.minimalColor = src.minimalColor;
  dst.reserved2 = src.reserved2;
  dst.measure = src.measure;
  // The name goes through a temporary string, so the two attributes never share one heap string,
  // and copying an attribute onto itself keeps its name.
  SetObjAttrName(dst, GetObjAttrName(src));
}

// The command text is left in place, but with style back at 0 WriteObjAttr no longer writes it.
void ClearObjAttr(ObjAttrType& attr) {
  FreeHeapString(attr.name);
  attr.kind = 0;
  attr.minimalSize = attr.style = 0;
  attr.reserved[0] = attr.reserved[1] = 0;
  attr.minimalColor = 0;
  attr.reserved2 = 0;
  attr.measure = 0;
}

// The order here is the stream format and must match ReadObjAttr step by step. The command is
// present only when style is not 0, and measure is not written at all; for polys the reader takes
// it from the area again.
void WriteObjAttr(const ObjAttrType& attr, TKvStream& stream) {
  WriteStreamBytes(stream, &attr.kind, 4);
  WriteStreamText(stream, GetObjAttrName(attr));
  const uint8_t four[4] = {attr.minimalSize, attr.style, attr.reserved[0], attr.reserved[1]};
  WriteStreamBytes(stream, four, 4);
  if (attr.style != 0) WriteStreamText(stream, attr.command);
  WriteStreamBytes(stream, &attr.minimalColor, 4);
  WriteStreamBytes(stream, &attr.reserved2, 1);
}

bool ReadObjAttr(ObjAttrType& attr, TKvStream& stream) {
  std::string name;
  uint8_t four[4];
  if (!ReadStreamBytes(stream, &attr.kind, 4)) return false;
  ReadStreamText(stream, name);
  // The result of reading a text is checked through stream.flag. The old name is replaced only
  // once the four bytes after it have arrived too; other fields may already be changed when this
  // returns false.
  if (stream.flag || !ReadStreamBytes(stream, four, 4)) return false;
  SetObjAttrName(attr, name);
  attr.minimalSize = four[0];
  attr.style = four[1];
  attr.reserved[0] = four[2];
  attr.reserved[1] = four[3];
  attr.command.clear();
  // Style has to be known by now, since it alone tells whether a command text follows or the color
  // comes next.
  if (attr.style != 0) {
    ReadStreamText(stream, attr.command);
    if (stream.flag) return false;
  }
  return ReadStreamBytes(stream, &attr.minimalColor, 4) && ReadStreamBytes(stream, &attr.reserved2, 1);
}

// ---- Life cycle and stream ----

std::unique_ptr<KvChartObject> NewChartObject(uint32_t kind) {
  auto object = std::make_unique<KvChartObject>();
  object->attr.kind = kind;
  // Other kinds get no payload: the object then consists of its attributes alone.
  if (kind == kKindPoly) {
    object->poly = std::make_unique<TPolyObj>();
    InitPoly(*object->poly);
  } else if (kind == kKindGroup) {
    object->group = std::make_unique<TGroupObj>();
  }
  return object;
}

// The kind in the attributes stays as it was, which is why the functions below test the pointer as
// well as the kind. A second call finds both pointers null and does nothing.
void FreeChartObject(KvChartObject& object) {
  if (object.poly) ClearPoly(*object.poly);
  object.poly.reset();
  if (object.group) ClearGroup(*object.group);
  object.group.reset();
}

void WriteChartObject(const KvChartObject& object, TKvStream& stream) {
  WriteObjAttr(object.attr, stream);
  if (object.attr.kind == kKindPoly && object.poly)
    WritePoly(*object.poly, stream);
  else if (object.attr.kind == kKindGroup && object.group)
    WriteGroup(*object.group, stream);
}

namespace {

// Reads the attributes first because their kind decides which payload reader has to run. On
// failure the half-built object is released with its unique_ptr. The depth is not tested here,
// only handed to ReadGroup one higher for each level of nesting.
std::unique_ptr<KvChartObject> ReadKindObject(TKvStream& stream, int32_t depth) {
  auto object = std::make_unique<KvChartObject>();
  if (!ReadObjAttr(object->attr, stream)) {
    stream.flag = 1;
    return nullptr;
  }
  switch (object->attr.kind) {
    case kKindPoly:
      object->poly = std::make_unique<TPolyObj>();
      InitPoly(*object->poly);
      if (!ReadPoly(*object->poly, stream)) return nullptr;
      // The measure is not part of the stream, so it is set from the area of the poly just read.
      object->attr.measure = object->poly->area;
      break;
    case kKindGroup:
      object->group = std::make_unique<TGroupObj>();
      if (!ReadGroup(*object->group, stream, depth + 1)) return nullptr;
      break;
    case kKindRunText:
    case kKindChanel:
    case kKindPlate:
    case kKindPlainText:
      // Their payload needs readers that are not part of this build: the rest of the
      // stream cannot be found without them.
      stream.flag = 1;
      return nullptr;
    // A kind unknown here is taken to have no payload: the object is returned with its attributes,
    // and reading goes on right behind them.
    default: break;
  }
  return object;
}

}  // namespace

std::unique_ptr<KvChartObject> ReadChartObject(TKvStream& stream, int32_t depth) {
  // Coordinates whose extents pass 32 bits cannot be measured: such a stream is damaged.
  try {
    // The two errors are caught here, so callers need to deal only with a null result and the
    // stream flag. Whatever was built before the throw is released while the stack unwinds.
    return ReadKindObject(stream, depth);
  } catch (const RangeError&) {
  } catch (const OverflowError&) {
  }
  stream.flag = 1;
  return nullptr;
}

// Makes a deep copy: the clone gets its own name and its own payload. For kinds other than poly
// and group only the attributes are copied.
std::unique_ptr<KvChartObject> CloneChartObject(const KvChartObject& source) {
  auto object = std::make_unique<KvChartObject>();
  CopyObjAttr(object->attr, source.attr);
  if (source.attr.kind == kKindPoly && source.poly) {
    object->poly = std::make_unique<TPolyObj>();
    InitPoly(*object->poly);
    ClearPolyContours(*object->poly);
    CopyPoly(*object->poly, *source.poly);
  } else if (source.attr.kind == kKindGroup && source.group) {
    object->group = std::make_unique<TGroupObj>();
    CopyGroup(*object->group, *source.group);
  }
  return object;
}

// ---- Drawing ----

void DrawChartObjectWire(const KvChartObject& object) {
  if (object.attr.kind == kKindPoly && object.poly) {
    DrawPolyWire(*object.poly);
    // While probing, a hit on a poly that left the contour index at 0 is reported as contour 1, so
    // a caller that sees a hit also gets an index other than 0.
    if (PlotContext.probe && PlotContext.hit && HitContourIndex == 0) HitContourIndex = 1;
  } else if (object.attr.kind == kKindGroup && object.group) {
    DrawGroupWire(*object.group);
  }
}

void RenderChartObject(const KvChartObject& object) {
  if (object.attr.kind == kKindPoly && object.poly)
    RenderPoly(*object.poly);
  else if (object.attr.kind == kKindGroup && object.group)
    RenderGroup(*object.group);
}

void MarkChartObject(const KvChartObject& object) {
  if (object.attr.kind == kKindPoly && object.poly)
    MarkPolyNodes(*object.poly);
  else if (object.attr.kind == kKindGroup && object.group)
    MarkGroup(*object.group);
}

// The mode matters to groups only; a poly is drawn with the same wire call as in
// DrawChartObjectWire, but without the correction of HitContourIndex.
void DrawChartObjectXor(const KvChartObject& object, int32_t mode) {
  if (object.attr.kind == kKindPoly && object.poly)
    DrawPolyWire(*object.poly);
  else if (object.attr.kind == kKindGroup && object.group)
    DrawGroupXor(*object.group, mode);
}

void UpdateChartObjectBounds(KvChartObject& object) {
  if (object.attr.kind == kKindPoly && object.poly)
    UpdatePolyBounds(*object.poly);
  else if (object.attr.kind == kKindGroup && object.group)
    UpdateGroupBounds(*object.group);
}

// Returns the stored bounds without measuring again, so call UpdateChartObjectBounds first if the
// payload was changed without updating them. Without a payload rect keeps the value the caller
// gave it.
void ChartObjectBounds(const KvChartObject& object, IRectObj& rect) {
  if (object.attr.kind == kKindPoly && object.poly)
    rect = object.poly->bounds;
  else if (object.attr.kind == kKindGroup && object.group)
    rect = object.group->bounds;
}

void ChartObjectScreenBounds(const KvChartObject& object, IRectObj& rect) {
  IRectObj world;
  ChartObjectBounds(object, world);
  MapIRectToScreen(world, rect);
}

// ---- Styles ----

TFillObj* GetChartObjectStyleOwner(const KvChartObject& object) {
  // A poly is itself a TFillObj, so the pointer leads into the object and must not outlive it. It
  // is null for groups, for other kinds and for a poly without payload, and the style functions
  // below then change nothing.
  return object.attr.kind == kKindPoly ? object.poly.get() : nullptr;
}

void SetChartObjectFillColor(KvChartObject& object, int32_t color) {
  if (TFillObj* f = GetChartObjectStyleOwner(object)) SetSolidFill(*f, color);
}

void ClearChartObjectFill(KvChartObject& object) {
  if (TFillObj* f = GetChartObjectStyleOwner(object)) ClearFillStyle(*f);
}

void SetChartObjectPixelLine(KvChartObject& object, int32_t width, int32_t color) {
  if (TFillObj* f = GetChartObjectStyleOwner(object)) SetPixelLine(*f, width, color);
}

void SetChartObjectStyledLine(KvChartObject& object, const StyledLineRec& rec) {
  if (TFillObj* f = GetChartObjectStyleOwner(object)) SetStyledLine(*f, rec);
}

bool GetChartObjectFillColor(const KvChartObject& object, int32_t& color) {
  const TFillObj* f = GetChartObjectStyleOwner(object);
  return f && GetSolidFill(*f, color);
}

void GetChartObjectPixelLine(const KvChartObject& object, int32_t& width, int32_t& color) {
  width = color = 0;
  // Width and color are zeroed again when GetPixelLine fails, so nothing it may have stored on the
  // way reaches the caller.
  if (const TFillObj* f = GetChartObjectStyleOwner(object))
    if (!GetPixelLine(*f, width, color)) width = color = 0;
}

void GetChartObjectStyledLine(const KvChartObject& object, StyledLineRec& rec) {
  rec = StyledLineRec{};
  // Width is set apart from the defaults so that 0 stands for an object without a styled line; the
  // same is done again below if GetStyledLine fails.
  rec.width = 0;
  if (const TFillObj* f = GetChartObjectStyleOwner(object))
    if (!GetStyledLine(*f, rec)) {
      rec = StyledLineRec{};
      rec.width = 0;
    }
}

void SetChartObjectGradient(KvChartObject& object, const GradientRec& rec) {
  if (TFillObj* f = GetChartObjectStyleOwner(object)) SetGradientFill(*f, rec);
}

bool GetChartObjectGradient(const KvChartObject& object, GradientRec& rec) {
  const TFillObj* f = GetChartObjectStyleOwner(object);
  return f && GetGradientFill(*f, rec);
}

void CopyChartObjectStyle(KvChartObject& dst, const KvChartObject& src) {
  TFillObj* to = GetChartObjectStyleOwner(dst);
  const TFillObj* from = GetChartObjectStyleOwner(src);
  // Both objects must be polys, otherwise nothing is copied. Copying an object's style onto itself
  // is skipped.
  if (to && from && to != from) CopyLineFillStyle(*to, *from);
}

// ---- Transformations ----

void MoveChartObject(KvChartObject& object, int32_t dx, int32_t dy) {
  if (object.attr.kind == kKindPoly && object.poly)
    MovePoly(*object.poly, dx, dy);
  else if (object.attr.kind == kKindGroup && object.group)
    MoveGroup(*object.group, dx, dy);
}

void ScaleChartObject(KvChartObject& object, double x, double y, double sx, double sy) {
  // A poly is scaled about a centre converted to whole coordinates, while a group receives the
  // centre as doubles.
  if (object.attr.kind == kKindPoly && object.poly)
    ScalePoly(*object.poly, RoundToInt32(x), RoundToInt32(y), sx, sy);
  else if (object.attr.kind == kKindGroup && object.group)
    ScaleGroup(*object.group, x, y, sx, sy);
}

void RotateChartObject(KvChartObject& object, IPoint centre, double s, double c) {
  if (object.attr.kind == kKindPoly && object.poly)
    RotatePoly(*object.poly, centre, s, c);
  else if (object.attr.kind == kKindGroup && object.group)
    RotateGroup(*object.group, centre, s, c);
}

void SkewChartObject(KvChartObject& object, IPoint point, uint8_t handle, double a, double b) {
  if (object.attr.kind == kKindPoly && object.poly)
    SkewPoly(*object.poly, point, handle, a, b);
  else if (object.attr.kind == kKindGroup && object.group)
    SkewGroup(*object.group, point, handle, a, b);
}

// ---- Descriptions ----

std::string GetChartObjectKindName(const KvChartObject& object) {
  switch (object.attr.kind) {
    // Message 123 is used only for a count of exactly 1; an empty or missing poly gets 124, like
    // one with several.
    case kKindPoly: return GetSystemMessage(object.poly && object.poly->count() == 1 ? 123 : 124);
    case kKindGroup: return GetSystemMessage(213);
    case kKindRunText: return GetSystemMessage(157);
    case kKindChanel: return GetSystemMessage(206);
    case kKindPlate: return "Plate";
    case kKindPlainText: return "Plain Text";
    default: return "unknown object type";
  }
}

std::string DescribeChartObject(const KvChartObject& object) {
  return GetChartObjectKindName(object) + " \"" + GetObjAttrName(object.attr) + "\"";
}

// Works from the kind number alone, so it cannot tell a poly with a count of 1 from others as
// GetChartObjectKindName does. A new kind needs a case in both switches.
std::string GetChartObjectKindLabel(uint32_t kind) {
  switch (kind) {
    case kKindPoly: return GetSystemMessage(319);
    case kKindGroup: return GetSystemMessage(322);
    case kKindRunText: return GetSystemMessage(320);
    case kKindChanel: return GetSystemMessage(321);
    case kKindPlate: return "Plate Obj";
    case kKindPlainText: return "Plain Text";
    default: return "? unknown chart object type";
  }
}

}  // namespace kv
