/*
 * Carries out operations on a chart object by branching on its kind and handing the work to the
 * routines for the kind object it holds. Is() guards most of these branches: it wants both a
 * matching attr.kind and a member that is set, so an object of unknown kind, or one whose member
 * is not filled yet, passes through the branches without effect. Setters and transformations call
 * KeepUndoCopy before they change anything. On a stream the attributes come first, because the
 * kind read there selects the payload. Wire drawing and full drawing both end in CaptionAfter,
 * which adds the link caption.
 */
#include "kv/chart/objects/ChartObject.h"

#include <algorithm>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// Defined here and not in the header: there the kind classes are only declared, and the unique_ptr
// members need the complete types to destroy them.
KvChartObject::KvChartObject() = default;
KvChartObject::~KvChartObject() = default;

// ---- Attributes ----

std::string GetObjAttrName(const ObjAttrType& attr) { return HeapStringText(attr.name); }

// The old name is released before the new text is read, so `text` must not be a view into
// attr.name itself. An empty text leaves the name unallocated.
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
  // GetObjAttrName returns a std::string of its own, which lives until the call ends, so the name
  // survives even when dst and src are the same record.
  SetObjAttrName(dst, GetObjAttrName(src));
}

void ClearObjAttr(ObjAttrType& attr) {
  FreeHeapString(attr.name);
  attr.kind = 0;
  attr.minimalSize = attr.style = 0;
  attr.reserved[0] = attr.reserved[1] = 0;
  attr.minimalColor = 0;
  attr.reserved2 = 0;
  attr.measure = 0;
}

// ReadObjAttr must take the fields in this same order: kind, name, four single bytes, the command
// if there is one, colour, last reserved byte. The measure is left out and has to be worked out
// again after reading.
void WriteObjAttr(const ObjAttrType& attr, TKvStream& stream) {
  WriteStreamBytes(stream, &attr.kind, 4);
  WriteStreamText(stream, GetObjAttrName(attr));
  const uint8_t four[4] = {attr.minimalSize, attr.style, attr.reserved[0], attr.reserved[1]};
  WriteStreamBytes(stream, four, 4);
  // The style byte already written tells the reader whether a command follows. With style 0 the
  // command is not stored, and the object reads back with an empty one.
  if (attr.style != 0) WriteStreamText(stream, attr.command);
  WriteStreamBytes(stream, &attr.minimalColor, 4);
  WriteStreamBytes(stream, &attr.reserved2, 1);
}

// Returns false at the first short read and may leave attr partly filled: the kind is overwritten
// at once, while the name waits in a local until the four bytes have arrived. Callers should drop
// the record on false, as ReadKindObject does.
bool ReadObjAttr(ObjAttrType& attr, TKvStream& stream) {
  std::string name;
  uint8_t four[4];
  if (!ReadStreamBytes(stream, &attr.kind, 4)) return false;
  ReadStreamText(stream, name);
  // The result of ReadStreamText is not used; the stream's flag tells whether the text was read.
  if (stream.flag || !ReadStreamBytes(stream, four, 4)) return false;
  SetObjAttrName(attr, name);
  attr.minimalSize = four[0];
  attr.style = four[1];
  attr.reserved[0] = four[2];
  attr.reserved[1] = four[3];
  attr.command.clear();
  if (attr.style != 0) {
    ReadStreamText(stream, attr.command);
    if (stream.flag) return false;
  }
  return ReadStreamBytes(stream, &attr.minimalColor, 4) && ReadStreamBytes(stream, &attr.reserved2, 1);
}

// ---- Life cycle and stream ----

namespace {

template <typename T>
std::unique_ptr<T> Fresh() {
  return std::make_unique<T>();
}

std::unique_ptr<TPolyObj> NewPoly() {
  auto p = std::make_unique<TPolyObj>();
  InitPoly(*p);
  return p;
}

// The kind object the attributes name, or null when it is missing.
bool Is(const KvChartObject& o, uint32_t kind) {
  if (o.attr.kind != kind) return false;
  // A matching kind with a null member gives false, so callers may dereference the member without
  // a check of their own once this returns true.
  switch (kind) {
    case kKindPoly: return bool(o.poly);
    case kKindGroup: return bool(o.group);
    case kKindRunText: return bool(o.runText);
    case kKindChanel: return bool(o.chanel);
    case kKindPlate: return bool(o.plate);
    case kKindPlainText: return bool(o.plainText);
    default: return false;
  }
}

}  // namespace

// Figures, groups and run texts come with their kind object made. For other kinds, channels,
// plates and plain texts among them, only the attributes are set: the caller must supply the
// member, and until then Is() answers false for the object.
std::unique_ptr<KvChartObject> NewChartObject(uint32_t kind) {
  auto object = std::make_unique<KvChartObject>();
  object->attr.kind = kind;
  if (kind == kKindPoly) {
    object->poly = NewPoly();
  } else if (kind == kKindGroup) {
    object->group = std::make_unique<TGroupObj>();
  } else if (kind == kKindRunText) {
    object->runText = Fresh<TRunTextObj>();
    InitRunTextFromLine(*object->runText, "");
  }
  return object;
}

// Goes by the members that are set, not by attr.kind, so whatever the object holds is released
// even if the kind disagrees. The attributes stay, and a second call finds nothing to do.
void FreeChartObject(KvChartObject& object) {
  if (object.poly) ClearPoly(*object.poly);
  object.poly.reset();
  if (object.group) ClearGroup(*object.group);
  object.group.reset();
  if (object.runText) ClearRunText(*object.runText);
  object.runText.reset();
  if (object.chanel) ClearChanel(*object.chanel);
  object.chanel.reset();
  if (object.plate) DonePlate(*object.plate);
  object.plate.reset();
  object.plainText.reset();
}

// An object of a listed kind needs its member set before it is written: without it the attributes
// go out alone, while ReadKindObject expects a payload for that kind.
void WriteChartObject(const KvChartObject& object, TKvStream& stream) {
  WriteObjAttr(object.attr, stream);
  if (Is(object, kKindPoly))
    WritePoly(*object.poly, stream);
  else if (Is(object, kKindGroup))
    WriteGroup(*object.group, stream);
  else if (Is(object, kKindRunText))
    WriteRunText(*object.runText, stream);
  else if (Is(object, kKindChanel))
    WriteChanel(*object.chanel, stream);
  else if (Is(object, kKindPlate))
    WritePlate(*object.plate, stream);
  else if (Is(object, kKindPlainText))
    WritePlainText(*object.plainText, stream);
}

namespace {

std::unique_ptr<KvChartObject> ReadKindObject(TKvStream& stream, int32_t depth) {
  auto object = std::make_unique<KvChartObject>();
  if (!ReadObjAttr(object->attr, stream)) {
    stream.flag = 1;
    return nullptr;
  }
  bool ok = true;
  switch (object->attr.kind) {
    case kKindPoly:
      // The styles come from the stream: no defaults to make and drop.
      object->poly = std::make_unique<TPolyObj>();
      ok = ReadPoly(*object->poly, stream);
      // The measure is never stored, so it is taken again from the area of the figure just read.
      object->attr.measure = object->poly->area;
      break;
    case kKindGroup:
      object->group = std::make_unique<TGroupObj>();
      // The members of the group lie one level further in: a group read at depth 0 hands 1 to
      // ReadGroup, one inside it hands 2, and so on.
      ok = ReadGroup(*object->group, stream, depth + 1);
      break;
    case kKindRunText:
      object->runText = Fresh<TRunTextObj>();
      ok = ReadRunText(*object->runText, stream);
      break;
    case kKindChanel:
      object->chanel = Fresh<TChanel>();
      ok = ReadChanel(*object->chanel, stream);
      break;
    case kKindPlate:
      object->plate = Fresh<TPlateType>();
      ok = ReadPlate(*object->plate, stream);
      break;
    case kKindPlainText:
      object->plainText = Fresh<TPlainText>();
      ok = ReadPlainText(*object->plainText, stream);
      break;
    // An unknown kind has no payload to read, so the object is returned with its attributes alone.
    default: break;
  }
  // A failure may show in the result or only in the flag, so both are tested. Setting the flag
  // lets the readers further out see the damage too, and the half-read object is freed on return.
  if (!ok || stream.flag) {
    stream.flag = 1;
    return nullptr;
  }
  return object;
}

}  // namespace

std::unique_ptr<KvChartObject> ReadChartObject(TKvStream& stream, int32_t depth) {
  // Coordinates whose extents pass 32 bits cannot be measured: such a stream is damaged.
  try {
    return ReadKindObject(stream, depth);
  } catch (const RangeError&) {
  } catch (const OverflowError&) {
  }
  // Both catch blocks are empty and fall through to here, with the partial object already
  // destroyed by the unwinding. Other exceptions, such as std::bad_alloc, go on to the caller.
  stream.flag = 1;
  return nullptr;
}

// Copies the attributes and the kind object but not `places`, which starts at 0 because nothing
// holds the clone yet. If the source lacks its kind object, so does the clone.
std::unique_ptr<KvChartObject> CloneChartObject(const KvChartObject& source) {
  auto object = std::make_unique<KvChartObject>();
  CopyObjAttr(object->attr, source.attr);
  if (Is(source, kKindPoly)) {
    object->poly = NewPoly();
    ClearPolyContours(*object->poly);
    CopyPoly(*object->poly, *source.poly);
  } else if (Is(source, kKindGroup)) {
    object->group = std::make_unique<TGroupObj>();
    CopyGroup(*object->group, *source.group);
  } else if (Is(source, kKindRunText)) {
    object->runText = Fresh<TRunTextObj>();
    CopyRunText(*object->runText, *source.runText);
  } else if (Is(source, kKindChanel)) {
    object->chanel = Fresh<TChanel>();
    CopyChanel(*object->chanel, *source.chanel);
  } else if (Is(source, kKindPlate)) {
    object->plate = Fresh<TPlateType>();
    CopyPlate(*object->plate, *source.plate);
  } else if (Is(source, kKindPlainText)) {
    object->plainText = Fresh<TPlainText>();
    CopyPlainText(*object->plainText, *source.plainText);
  }
  return object;
}

// ---- Drawing ----

uint8_t ShowLinkCaptions = 0;

void DrawChartObjectCaption(const KvChartObject& object, int32_t mode) {
  const std::string& command = object.attr.command;
  // Case does not matter, so "url" and "Url" count as well. A command shorter than three
  // characters is compared as it is and fails the test.
  if (TextToUpper(command.substr(0, 3)) != "URL") return;
  const std::string caption = TrimText(command.size() > 3 ? std::string_view(command).substr(3, 250) : "");
  IRectObj b;
  ChartObjectBounds(object, b);
  UpdateIRectSize(b);
  // The smallest size worth a caption: 12 scaled screen units turned into world units. If
  // ScaleSize(12) gives 12 and the zoom is 2, t is 6, and an object less than 6 high gets no
  // caption.
  const double t = ScaleSize(12) / ViewZoom;
  if (!(b.width > t && b.height >= t) || caption.empty()) return;
  // The sum is made in double because two large coordinates can pass 32 bits: 2000000000 and
  // 1000000000 add up to 3000000000, although the middle, 1500000000, fits.
  const int32_t cx = RoundClampInt32((double(b.x1) + b.x2) / 2), cy = RoundClampInt32((double(b.y1) + b.y2) / 2);
  const int32_t h = RoundClampInt32(std::max(t, double(b.height)));
  TPlainText text;
  InitTextPlate(text.block, "");
  SetTextBufText(text.block.buffer, caption);
  text.block.size = RoundClampInt32(16 / ViewZoom);
  text.block.color = NewTextColor;
  // The natural size of the caption at the default size, then scaled to a fifth of the
  // object's height.
  InitIRect(text.world, WorldLimits.Left, WorldLimits.Top, WorldLimits.Right, WorldLimits.Bottom);
  text.fontHeight = RoundClampInt32(text.block.size * ViewZoom);
  InitIRect(text.view, 0, 0, 0, 0);
  IRectObj natural;
  FitPlainTextRect(text, text.fontHeight, natural);
  // The natural size is in screen units, so it is divided by the zoom to get world units. The
  // rectangle starts at 0, 0, the point the scaling below is made about, so that corner stays in
  // place.
  InitIRect(text.world, 0, 0, RoundClampInt32(natural.width / ViewZoom), RoundClampInt32(natural.height / ViewZoom));
  // For an object 400 high and a text size of 8, s is 400 * 0.2 / 8 = 10, which brings the text to
  // 80, a fifth of the height. At zooms above 32 the size 16 / ViewZoom rounds to 0, and s is then
  // 1 to avoid dividing by it.
  const double s = text.block.size != 0 ? b.height * 0.2 / text.block.size : 1;
  ScalePlainText(text, 0, 0, s, s);
  // Three moves set the caption in the corner x1, y2 of the object. With x from 100 to 500 and y
  // from 200 to 600, this one puts the text's x1 at 300 and its y2 at 400; the next takes x1 back
  // by 200 to 100, and the last takes y2 on by 200 to 600.
  MovePlainText(text, CheckedSub(cx, text.world.x1), CheckedSub(cy, text.world.y2));
  MovePlainText(text, -(b.width / 2), 0);
  MovePlainText(text, 0, h / 2);
  if (mode == 1)
    DrawPlainTextXor(text);
  else
    RenderPlainText(text);
}

namespace {

// Nothing is drawn during a probe, so the caption cannot count as a hit on its object.
void CaptionAfter(const KvChartObject& object, int32_t mode) {
  if (ShowLinkCaptions && !object.attr.command.empty() && !PlotContext.probe) DrawChartObjectCaption(object, mode);
}

}  // namespace

void DrawChartObjectWire(const KvChartObject& object) {
  if (Is(object, kKindPoly)) {
    DrawPolyWire(*object.poly);
    // A probe that hits a lone figure but leaves the contour index at 0 is reported as contour 1,
    // so callers do not get a hit with index 0 from this branch.
    if (PlotContext.probe && PlotContext.hit && HitContourIndex == 0) HitContourIndex = 1;
  } else if (Is(object, kKindGroup)) {
    DrawGroupWire(*object.group);
  } else if (Is(object, kKindRunText)) {
    LayoutRunText(*object.runText, 1);
  } else if (Is(object, kKindChanel)) {
    DrawChanelWire(*object.chanel);
  } else if (Is(object, kKindPlate)) {
    DrawPlateWire(*object.plate);
  } else if (Is(object, kKindPlainText)) {
    DrawPlainTextXor(*object.plainText);
  }
  CaptionAfter(object, 1);
}

// The 3 given to LayoutRunText and CaptionAfter stands for full drawing, where DrawChartObjectWire
// gives 1. For the caption, any mode other than 1 means a normal render.
void RenderChartObject(const KvChartObject& object) {
  if (Is(object, kKindPoly))
    RenderPoly(*object.poly);
  else if (Is(object, kKindGroup))
    RenderGroup(*object.group);
  else if (Is(object, kKindRunText))
    LayoutRunText(*object.runText, 3);
  else if (Is(object, kKindChanel))
    RenderChanel(*object.chanel);
  else if (Is(object, kKindPlate))
    RenderPlate(*object.plate);
  else if (Is(object, kKindPlainText))
    RenderPlainText(*object.plainText);
  CaptionAfter(object, 3);
}

void MarkChartObject(const KvChartObject& object) {
  if (Is(object, kKindPoly))
    MarkPolyNodes(*object.poly);
  else if (Is(object, kKindGroup))
    MarkGroup(*object.group);
  else if (Is(object, kKindRunText))
    DrawRunTextMarks(*object.runText);
  else if (Is(object, kKindChanel))
    MarkChanelNodes(*object.chanel);
  else if (Is(object, kKindPlate))
    DrawPlateMarks(*object.plate);
  else if (Is(object, kKindPlainText))
    DrawPlainTextMarks(*object.plainText);
}

// Only the group routine receives `mode`. A figure's mark is its wire in every mode, and
// ChartObjectMarkIsItsWire relies on that; a change to the figure branch here must be matched
// there.
void DrawChartObjectXor(const KvChartObject& object, int32_t mode) {
  if (Is(object, kKindPoly))
    DrawPolyWire(*object.poly);
  else if (Is(object, kKindGroup))
    DrawGroupXor(*object.group, mode);
  else if (Is(object, kKindPlate))
    DrawPlateXor(*object.plate);
  else if (Is(object, kKindPlainText))
    DrawPlainTextMarks(*object.plainText);
}

bool ChartObjectMarkIsItsWire(const KvChartObject& object) {
  // DrawChartObjectWire may add a caption that the XOR mark lacks, so the two can differ when
  // captions are on and there is a command. The "URL" prefix is not checked, which errs on the
  // side of false.
  return Is(object, kKindPoly) && !(ShowLinkCaptions && !object.attr.command.empty());
}

void UpdateChartObjectBounds(KvChartObject& object) {
  if (Is(object, kKindPoly)) {
    UpdatePolyBounds(*object.poly);
  } else if (Is(object, kKindGroup)) {
    UpdateGroupBounds(*object.group);
  } else if (Is(object, kKindRunText)) {
    UpdateRunTextBounds(*object.runText);
  } else if (Is(object, kKindChanel)) {
    UpdateChanelBounds(*object.chanel);
  } else if (Is(object, kKindPlate)) {
    TPlateType& p = *object.plate;
    UpdatePolyBounds(p.outline);
    UpdatePolyBounds(p.reference);
    UpdatePlateView(p);
  } else if (Is(object, kKindPlainText)) {
    UpdatePlainTextRects(*object.plainText);
  }
}

// Hands out the stored rectangle without measuring, so after a direct change to the geometry
// UpdateChartObjectBounds has to run first. With no kind object, `rect` keeps what the caller had
// in it.
void ChartObjectBounds(const KvChartObject& object, IRectObj& rect) {
  if (Is(object, kKindPoly))
    rect = object.poly->bounds;
  else if (Is(object, kKindGroup))
    rect = object.group->bounds;
  else if (Is(object, kKindRunText))
    rect = object.runText->bounds;
  else if (Is(object, kKindChanel))
    rect = object.chanel->bounds;
  else if (Is(object, kKindPlate))
    rect = object.plate->outline.bounds;
  else if (Is(object, kKindPlainText))
    rect = object.plainText->world;
}

void ChartObjectScreenBounds(const KvChartObject& object, IRectObj& rect) {
  IRectObj world;
  ChartObjectBounds(object, world);
  MapIRectToScreen(world, rect);
}

// ---- Styles ----

TFillObj* GetChartObjectStyleOwner(const KvChartObject& object) {
  // Run texts and plates keep their style in their outline, while figures and channels are style
  // owners themselves. Groups and plain texts give null, so callers must test the result; the fill
  // colour of a plain text is handled apart, through block.color.
  if (Is(object, kKindPoly)) return object.poly.get();
  if (Is(object, kKindRunText)) return &object.runText->outline;
  if (Is(object, kKindChanel)) return object.chanel.get();
  if (Is(object, kKindPlate)) return &object.plate->outline;
  return nullptr;
}

void SetChartObjectFillColor(KvChartObject& object, int32_t color) {
  // The chart and its undo copy can share one object, and a change would then show in both. This
  // call therefore has to precede the first write, here and in the other setters and
  // transformations.
  KeepUndoCopy(object);
  // Run texts are tested first because GetChartObjectStyleOwner would answer for them too, and the
  // fill would then bypass SetRunTextFillColor.
  if (Is(object, kKindRunText)) {
    SetRunTextFillColor(*object.runText, color);
  } else if (Is(object, kKindPlainText)) {
    object.plainText->block.color = color;
  } else if (TFillObj* f = GetChartObjectStyleOwner(object)) {
    SetSolidFill(*f, color);
    // A render of the plate made with the old fill must not pass for a current one.
    if (Is(object, kKindPlate)) object.plate->renderValid = 0;
  }
}

void ClearChartObjectFill(KvChartObject& object) {
  KeepUndoCopy(object);
  if (TFillObj* f = GetChartObjectStyleOwner(object)) {
    ClearFillStyle(*f);
    if (Is(object, kKindPlate)) object.plate->renderValid = 0;
  }
}

void SetChartObjectPixelLine(KvChartObject& object, int32_t width, int32_t color) {
  KeepUndoCopy(object);
  if (Is(object, kKindRunText)) {
    // A negative width or colour leaves a run text as it was; for the other kinds the values go on
    // to SetPixelLine unchecked.
    if (width >= 0 && color >= 0) SetRunTextLine(*object.runText, width, color);
  } else if (TFillObj* f = GetChartObjectStyleOwner(object)) {
    SetPixelLine(*f, width, color);
  }
}

void SetChartObjectStyledLine(KvChartObject& object, const StyledLineRec& rec) {
  KeepUndoCopy(object);
  if (TFillObj* f = GetChartObjectStyleOwner(object)) SetStyledLine(*f, rec);
}

// A group, or an object without its kind object, has no style owner: the result is false and
// `color` is not touched.
bool GetChartObjectFillColor(const KvChartObject& object, int32_t& color) {
  if (Is(object, kKindPlainText)) {
    color = object.plainText->block.color;
    return true;
  }
  const TFillObj* f = GetChartObjectStyleOwner(object);
  return f && GetSolidFill(*f, color);
}

// Gives 0, 0 when there is no pixel line to report. The second reset is there so that nothing a
// failed GetPixelLine may have written reaches the caller.
void GetChartObjectPixelLine(const KvChartObject& object, int32_t& width, int32_t& color) {
  width = color = 0;
  if (const TFillObj* f = GetChartObjectStyleOwner(object))
    if (!GetPixelLine(*f, width, color)) width = color = 0;
}

// Width 0 in an otherwise default record is the answer when there is no styled line. As with the
// pixel line, the record is reset again after a failed read.
void GetChartObjectStyledLine(const KvChartObject& object, StyledLineRec& rec) {
  rec = StyledLineRec{};
  rec.width = 0;
  if (const TFillObj* f = GetChartObjectStyleOwner(object))
    if (!GetStyledLine(*f, rec)) {
      rec = StyledLineRec{};
      rec.width = 0;
    }
}

void SetChartObjectGradient(KvChartObject& object, const GradientRec& rec) {
  KeepUndoCopy(object);
  if (Is(object, kKindRunText)) {
    SetRunTextGradient(*object.runText, rec);
  } else if (TFillObj* f = GetChartObjectStyleOwner(object)) {
    SetGradientFill(*f, rec);
    if (Is(object, kKindPlate)) object.plate->renderValid = 0;
  }
}

bool GetChartObjectGradient(const KvChartObject& object, GradientRec& rec) {
  const TFillObj* f = GetChartObjectStyleOwner(object);
  return f && GetGradientFill(*f, rec);
}

// Styles pass freely between figures and channels. A run text takes them from a run text, a figure
// or a channel, but does not give its own to those two, and plates exchange only with plates. Any
// other pairing leaves both pointers null and changes no style.
void CopyChartObjectStyle(KvChartObject& dst, const KvChartObject& src) {
  KeepUndoCopy(dst);
  const bool srcShape = Is(src, kKindPoly) || Is(src, kKindChanel);
  TFillObj* to = nullptr;
  const TFillObj* from = nullptr;
  if ((Is(dst, kKindPoly) || Is(dst, kKindChanel)) && srcShape) {
    to = GetChartObjectStyleOwner(dst);
    from = GetChartObjectStyleOwner(src);
  } else if (Is(dst, kKindRunText) && (Is(src, kKindRunText) || srcShape)) {
    to = &dst.runText->outline;
    from = GetChartObjectStyleOwner(src);
  } else if (Is(dst, kKindPlate) && Is(src, kKindPlate)) {
    to = &dst.plate->outline;
    from = &src.plate->outline;
    dst.plate->renderValid = 0;
  }
  // The two owners are the same when an object is copied onto itself, and the copy is then
  // skipped.
  if (to && from && to != from) CopyLineFillStyle(*to, *from);
}

// ---- Transformations ----

void MoveChartObject(KvChartObject& object, int32_t dx, int32_t dy) {
  KeepUndoCopy(object);
  if (Is(object, kKindPoly))
    MovePoly(*object.poly, dx, dy);
  else if (Is(object, kKindGroup))
    MoveGroup(*object.group, dx, dy);
  else if (Is(object, kKindRunText))
    MoveRunText(*object.runText, dx, dy);
  else if (Is(object, kKindChanel))
    MoveChanel(*object.chanel, dx, dy);
  else if (Is(object, kKindPlate))
    MovePlate(*object.plate, dx, dy);
  else if (Is(object, kKindPlainText))
    MovePlainText(*object.plainText, dx, dy);
}

void ScaleChartObject(KvChartObject& object, double x, double y, double sx, double sy) {
  KeepUndoCopy(object);
  // A group gets the centre unrounded, the other kinds get it in whole units: x = 10.6 reaches
  // ScaleGroup as 10.6 but ScalePoly as 11.
  const int32_t cx = RoundToInt32(x), cy = RoundToInt32(y);
  if (Is(object, kKindPoly))
    ScalePoly(*object.poly, cx, cy, sx, sy);
  else if (Is(object, kKindGroup))
    ScaleGroup(*object.group, x, y, sx, sy);
  else if (Is(object, kKindRunText))
    ScaleRunText(*object.runText, cx, cy, sx, sy);
  else if (Is(object, kKindChanel))
    ScaleChanel(*object.chanel, cx, cy, sx, sy);
  else if (Is(object, kKindPlate))
    ScalePlate(*object.plate, cx, cy, sx, sy);
  else if (Is(object, kKindPlainText))
    ScalePlainText(*object.plainText, cx, cy, sx, sy);
}

void RotateChartObject(KvChartObject& object, IPoint centre, double s, double c) {
  KeepUndoCopy(object);
  if (Is(object, kKindPoly))
    RotatePoly(*object.poly, centre, s, c);
  else if (Is(object, kKindGroup))
    RotateGroup(*object.group, centre, s, c);
  else if (Is(object, kKindRunText))
    RotateRunText(*object.runText, centre, s, c);
  else if (Is(object, kKindChanel))
    RotateChanel(*object.chanel, centre, s, c);
  else if (Is(object, kKindPlate))
    RotatePlate(*object.plate, centre, s, c);
  else if (Is(object, kKindPlainText))
    RotatePlainText(*object.plainText, centre, s, c);
}

void SkewChartObject(KvChartObject& object, IPoint point, uint8_t handle, double a, double b) {
  KeepUndoCopy(object);
  if (Is(object, kKindPoly))
    SkewPoly(*object.poly, point, handle, a, b);
  else if (Is(object, kKindGroup))
    SkewGroup(*object.group, point, handle, a, b);
  else if (Is(object, kKindRunText))
    SkewRunText(*object.runText, point, handle, a, b);
  else if (Is(object, kKindChanel))
    SkewChanel(*object.chanel, point, handle, a, b);
  else if (Is(object, kKindPlate))
    SkewPlate(*object.plate, point, handle, a, b);
  else if (Is(object, kKindPlainText))
    SkewPlainText(*object.plainText, point, handle, a, b);
}

// ---- Descriptions ----

std::string GetChartObjectKindName(const KvChartObject& object) {
  // Branches on attr.kind directly and not through Is(), so an object whose kind object is missing
  // still gets its proper name.
  switch (object.attr.kind) {
    // Message 123 is for a count of exactly 1; a count of 0 or a missing figure falls under 124
    // with the larger counts. The pointer is tested first because Is() has not vouched for it
    // here.
    case kKindPoly: return GetSystemMessage(object.poly && object.poly->count() == 1 ? 123 : 124);
    case kKindGroup: return GetSystemMessage(213);
    case kKindRunText: return GetSystemMessage(157);
    case kKindChanel: return GetSystemMessage(206);
    case kKindPlate: return "Plate";
    case kKindPlainText: return "Plain Text";
    default: return "unknown object type";
  }
}

// A plate named Base gives Plate "Base"; without a name the quotes stay, with nothing between
// them.
std::string DescribeChartObject(const KvChartObject& object) {
  return GetChartObjectKindName(object) + " \"" + GetObjAttrName(object.attr) + "\"";
}

// Needs just the kind, so it also serves where there is no object yet. The wording is separate
// from GetChartObjectKindName: kind 8 is "Plate Obj" here and "Plate" there.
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
