/*
 * Reads an enhanced metafile record by record and adds what it draws to a chart's object set.
 * ImportMetafileBytes checks the header and steps through the records, and MetafileReader::Record
 * updates the model of pens and brushes or keeps a shape as pending. A pending shape becomes a
 * figure or plate when the next record arrives, or at the final Flush, before that next record can
 * change the pen or brush. ImportIntoChart wraps this for the main set with the undo, the modified
 * flag and the messages; the file and clipboard commands both end there.
 */
#include "kv/editors/exchange/MetafileImport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/MetafileState.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"

namespace kv {

// While this is null, pasting finds an empty clipboard and imports nothing.
std::string (*MetafileClipboardHook)() = nullptr;

namespace {

constexpr int32_t kErrMetafileFormat = 43;
constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
// Handles from this value up aren't looked up on selection. Stock objects have the top bit set, so
// they fall in that range.
constexpr int32_t kStockObjects = 10000;
// Equals both the null brush style and the transparent background mode, which lets kSetBkMode
// store its mode straight into a brush's style.
constexpr int32_t kNoFillStyle = 1;
constexpr uint32_t kNullPenStyle = 5;
constexpr int32_t kMaxPenWidth = 500;
// The fixed part of the record. AddPlate reads its fields up to byte 100, so this one check covers
// those reads.
constexpr size_t kStretchBltSize = 108;
// The pen and brush kinds of the object table.
constexpr uint8_t kPen = 1, kBrush = 2;

enum : uint32_t {
  kHeader = 1,
  kSetWindowExt = 9,
  kSetViewportOrg = 12,
  kEof = 14,
  kSetBkMode = 18,
  kSetTextColor = 24,
  kSetBkColor = 25,
  kSelectObject = 37,
  kCreatePen = 38,
  kCreateBrush = 39,
  kDeleteObject = 40,
  kStretchBlt = 77,
  kPolygon16 = 86,
  kPolyline16 = 87,
  kPolyPolyline16 = 90,
  kPolyPolygon16 = 91,
};

struct PenData {
  uint32_t style = 0;
  int32_t width = 1;
  int32_t widthY = 0;
  int32_t color = 0;
};
struct BrushData {
  uint32_t style = 0;
  int32_t color = 0xFFFFFF;
  uint32_t hatch = 0;
};
// SetData copies these structs byte by byte into a table entry; a field added to either has to
// keep it within 16 bytes.
static_assert(sizeof(PenData) <= 16 && sizeof(BrushData) <= 16);

// The entry's kind isn't checked here: the caller has to ask for the type that was stored, PenData
// for a pen and BrushData for a brush.
template <typename T>
T DataOf(const MetafileObjectEntry& e) {
  T v;
  std::memcpy(&v, e.data.data(), sizeof v);
  return v;
}
template <typename T>
void SetData(MetafileObjectEntry& e, const T& v) {
  std::memcpy(e.data.data(), &v, sizeof v);
}

// Copies the bytes, since a record's data need not be aligned for a uint32_t. The caller makes
// sure that at + 4 lies within `r`.
uint32_t U32(std::string_view r, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, r.data() + at, 4);
  return v;
}
int32_t I32(std::string_view r, size_t at) { return int32_t(U32(r, at)); }

// Holds at most one shape at a time, in polygons_ or bitmapRecord_ with pending_ set. The set and
// the state belong to the caller and have to outlive the reader.
class MetafileReader {
 public:
  MetafileReader(ObjSetType& set, MetafileImportState& state) : set_(set), st_(state) {
    report.records = true;
    report.points.limit = kMaxMetafilePoints;
  }

  // Record `number`: false when it stops the enumeration; `good` false when it was
  // damaged. What a full record or set leaves out goes to `report`.
  bool Record(uint32_t type, std::string_view r, int32_t number, bool& good);
  void Flush();

 private:
  // Null for a negative index, which stands for nothing selected, and for one past the table. The
  // callers then fall back on defaultPen_ or defaultBrush_, or change nothing.
  MetafileObjectEntry* Entry(int32_t index) {
    return index >= 0 && size_t(index) < st_.objects.size() ? &st_.objects[size_t(index)] : nullptr;
  }
  void Select(int32_t handle) {
    uint8_t kind = 0;
    SelectMetafileObject(st_, handle, kind);
  }
  bool ReadPolygons(uint32_t type, std::string_view r);
  void AddFigure();
  void AddPlate();
  void NoteObjectLeftOut();

 public:
  SkippedRecords report;

 private:
  ObjSetType& set_;
  MetafileImportState& st_;
  int32_t number_ = 0;         // of the record being read
  int32_t pendingNumber_ = 0;  // of the record the pending item came from
  PenData defaultPen_;
  BrushData defaultBrush_;
  int32_t backgroundColor_ = 0xFFFFFF;
  bool pending_ = false;
  uint32_t pendingType_ = 0;
  bool polygonFlag_ = false;
  std::vector<std::vector<IPoint>> polygons_;
  std::string bitmapRecord_;
  int32_t previousFigure_ = 0;  // position in the set, 0 none
};

// A record whose counts pass what it holds is damaged. One that holds more than the
// import reads (8,001 points; of a poly-polygon, 4,000 polygons and 8,001 counts and
// points together) gives its first ones, and the points left out are said.
bool MetafileReader::ReadPolygons(uint32_t type, std::string_view r) {
  polygons_.clear();
  const auto point = [&r](size_t at) {
    int16_t xy[2];
    std::memcpy(xy, r.data() + at, 4);
    return IPoint{xy[0], xy[1]};
  };
  if (type == kPolygon16 || type == kPolyline16) {
    if (r.size() < 28) return false;
    const uint32_t n = U32(r, 24);
    // Counted in 64 bits: n = 0x40000000 times 4 would wrap to 0 in 32 bits and pass as a record
    // without points.
    if (28 + uint64_t(n) * 4 > r.size()) return false;
    const uint32_t kept = std::min(n, uint32_t(kMaxMetafilePoints));
    polygons_.emplace_back();
    for (uint32_t i = 0; i < kept; ++i) polygons_.back().push_back(point(28 + size_t(i) * 4));
    if (kept < n) report.points.Note(number_, int32_t(n - kept), true);
    return true;
  }
  if (r.size() < 32) return false;
  const uint32_t count = U32(r, 24), total = U32(r, 28);
  // The layout is the number of polygons at 24, the total of points at 28, one count per polygon
  // from 32, and then all the points. The counts have to be known to lie inside the record before
  // they are summed.
  if (32 + (uint64_t(count) + total) * 4 > r.size()) return false;
  uint64_t sum = 0;
  for (uint32_t k = 0; k < count; ++k) sum += U32(r, 32 + size_t(k) * 4);
  // The total was checked against the record's size, the single counts were not. Only when they
  // add up to it do the point offsets below stay inside the record.
  if (sum != total) return false;
  size_t at = 32 + size_t(count) * 4;
  int32_t room = kMaxMetafilePoints;  // a polygon takes one for its count, one for each point
  // A polygon needs room for its count and at least one point, hence 2. One polygon of 10,000
  // points keeps 8,000, brings `room` to 0 and has 2,000 points noted as left out.
  for (uint32_t k = 0; k < count && k < uint32_t(kMaxMetafilePolygons) && room >= 2; ++k) {
    const uint32_t n = U32(r, 32 + size_t(k) * 4);
    const uint32_t kept = std::min(n, uint32_t(room - 1));
    polygons_.emplace_back();
    for (uint32_t i = 0; i < kept; ++i) polygons_.back().push_back(point(at + size_t(i) * 4));
    // Steps over all n points, not just the kept ones, to reach the next polygon's first point.
    at += size_t(n) * 4;
    room -= int32_t(kept) + 1;
  }
  uint64_t read = 0;
  // Counting what was stored covers both the polygons cut short and those the loop didn't reach.
  for (const auto& p : polygons_) read += p.size();
  if (read < total) report.points.Note(number_, int32_t(total - read), true);
  return true;
}

bool MetafileReader::Record(uint32_t type, std::string_view r, int32_t number, bool& good) {
  good = true;
  // Done before this record is looked at, so the shape gets the pen and brush that were current
  // when it was drawn. polygonFlag_ is still that of the earlier record: unset means the pending
  // item is a picture, and a picture between a fill and an outline keeps them from being joined.
  if (pending_) {
    if (!polygonFlag_) previousFigure_ = 0;
    Flush();
  }
  number_ = number;
  polygonFlag_ = false;
  switch (type) {
    // Coordinates are taken as view pixels, so a record that sets a window or viewport ends the
    // reading just as the end record does. What was read before it stays, and nothing is noted as
    // damaged.
    case kSetWindowExt:
    case kSetWindowExt + 1:
    case kSetWindowExt + 2:
    case kSetViewportOrg:
    case kEof:
      return false;
    case kSetBkMode: {
      if (r.size() < 12) break;
      // Transparent mode is 1, so it turns the brush into one without fill. Opaque mode is 2, and
      // AddFigure treats every style but 1 as a solid fill.
      const uint32_t mode = U32(r, 8);
      if (auto* b = Entry(st_.currentBrush)) {
        BrushData d = DataOf<BrushData>(*b);
        d.style = mode;
        SetData(*b, d);
      }
      defaultBrush_.style = mode;
      return true;
    }
    case kSetTextColor:
      if (r.size() < 12) break;
      // The model has no text colour of its own: the current pen takes it and becomes solid. With
      // no pen selected the record changes nothing.
      if (auto* p = Entry(st_.currentPen)) {
        PenData d = DataOf<PenData>(*p);
        d.color = I32(r, 8) & 0xFFFFFF;
        d.style = 0;
        SetData(*p, d);
      }
      return true;
    // The background colour becomes the fill colour, both of the current brush and of the default
    // used while none is selected.
    case kSetBkColor: {
      if (r.size() < 12) break;
      const int32_t color = I32(r, 8) & 0xFFFFFF;
      if (st_.currentBrush >= 0) {
        Select(st_.lastSelected);
        if (auto* b = Entry(st_.currentBrush)) {
          BrushData d = DataOf<BrushData>(*b);
          d.color = color;
          SetData(*b, d);
        }
      }
      backgroundColor_ = color;
      defaultBrush_.color = color;
      return true;
    }
    case kSelectObject: {
      if (r.size() < 12) break;
      const uint32_t handle = U32(r, 8);
      // Selecting a stock object leaves the current pen and brush as they are.
      if (handle < uint32_t(kStockObjects)) Select(int32_t(handle));
      return true;
    }
    case kCreatePen: {
      if (r.size() < 28) break;
      MetafileObjectEntry e;
      e.kind = kPen;
      e.handle = I32(r, 8);
      PenData d{U32(r, 12), I32(r, 16), I32(r, 20), I32(r, 24) & 0xFFFFFF};
      // A pen of width 0 still draws a thin line, while in this model a width under 1 means no
      // line, which is how a deleted pen is marked.
      if (d.width < 1) d.width = 1;
      SetData(e, d);
      // An object the table doesn't take counts as a damaged record, and the pen or brush in use
      // stays.
      if (!AddMetafileObject(st_, e)) break;
      defaultPen_ = d;
      // The new pen is current at once, without waiting for a select record. The brush that was
      // selected before is then selected again, and kCreateBrush does the same for the pen.
      const int32_t brush = st_.brushHandle;
      Select(e.handle);
      if (st_.currentBrush >= 0) Select(brush);
      return true;
    }
    case kCreateBrush: {
      if (r.size() < 24) break;
      MetafileObjectEntry e;
      e.kind = kBrush;
      e.handle = I32(r, 8);
      BrushData d{U32(r, 12), I32(r, 16) & 0xFFFFFF, U32(r, 20)};
      SetData(e, d);
      if (!AddMetafileObject(st_, e)) break;
      defaultBrush_ = d;
      const int32_t pen = st_.penHandle;
      Select(e.handle);
      if (st_.currentPen >= 0) Select(pen);
      return true;
    }
    // Selecting the handle tells its kind. The entry isn't removed but changed to draw nothing, a
    // brush by its style and a pen by width 0, and the default changes with it, so later shapes
    // have no fill or no line.
    case kDeleteObject: {
      if (r.size() < 12) break;
      uint8_t kind = 0;
      SelectMetafileObject(st_, I32(r, 8), kind);
      if (kind == kBrush) {
        if (auto* b = Entry(st_.currentBrush)) {
          BrushData d = DataOf<BrushData>(*b);
          d.style = kNoFillStyle;
          SetData(*b, d);
        }
        defaultBrush_.style = kNoFillStyle;
      } else if (kind == kPen) {
        if (auto* p = Entry(st_.currentPen)) {
          PenData d = DataOf<PenData>(*p);
          d.width = 0;
          SetData(*p, d);
        }
        defaultPen_.width = 0;
      }
      return true;
    }
    case kStretchBlt:
      if (r.size() < kStretchBltSize) break;
      bitmapRecord_ = std::string(r);
      pending_ = true;
      pendingType_ = type;
      pendingNumber_ = number;
      return true;
    case kPolygon16:
    case kPolyline16:
    case kPolyPolyline16:
    case kPolyPolygon16:
      if (!ReadPolygons(type, r)) break;
      pending_ = true;
      pendingType_ = type;
      pendingNumber_ = number;
      polygonFlag_ = true;
      return true;
    // Record types the import doesn't know are passed over without being noted.
    default:
      return true;
  }
  // Reached by each `break` above: the record is damaged, but the return value lets the reading go
  // on with the next one.
  good = false;
  return true;
}

// Safe to call with nothing pending, as the final call after the last record often is.
void MetafileReader::Flush() {
  if (!pending_) return;
  pending_ = false;
  if (pendingType_ == kStretchBlt)
    AddPlate();
  else
    AddFigure();
  polygons_.clear();
}

void MetafileReader::AddFigure() {
  // The figure is built complete, with fill, line and contours, before the set sees it, because
  // the comparison with the previous figure needs all its contours.
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  const MetafileObjectEntry* b = Entry(st_.currentBrush);
  const BrushData brush = b ? DataOf<BrushData>(*b) : defaultBrush_;
  // Only the null style gives no fill. A hatched brush becomes a solid fill of its colour.
  if (brush.style == uint32_t(kNoFillStyle))
    ResetFillStyle(*figure);
  else
    SetSolidFill(*figure, brush.color);
  const MetafileObjectEntry* p = Entry(st_.currentPen);
  const PenData pen = p ? DataOf<PenData>(*p) : defaultPen_;
  // A null pen draws nothing, whatever width it was made with.
  const bool line = pen.width >= 1 && pen.width <= kMaxPenWidth && pen.style != kNullPenStyle;
  if (line) {
    StyledLineRec rec;
    rec.color = pen.color;
    rec.width = pen.width;
    rec.dash = -1;
    SetStyledLine(*figure, rec);
  } else {
    SetPixelLine(*figure, 0, 0);
  }
  for (const auto& points : polygons_) {
    // A single point has no edge to draw.
    if (points.size() < 2) continue;
    auto cont = std::make_unique<TContObj>();
    IPoint prev;
    MapScreenToWorld(points[0], prev);
    InitContour(*cont, prev);
    for (size_t i = 1; i < points.size(); ++i) {
      IPoint q;
      MapScreenToWorld(points[i], q);
      auto node = NewNodeAt(q, kNodeStraight);
      node->c1 = prev;
      AddContourNode(*cont, node);
      prev = q;
    }
    // A polygon's last edge runs back to its first point without a point of its own.
    const bool polygon = pendingType_ == kPolygon16 || pendingType_ == kPolyPolygon16;
    if (polygon && prev != cont->start) {
      auto node = NewNodeAt(cont->start, kNodeStraight);
      node->c1 = prev;
      AddContourNode(*cont, node);
    }
    // After this a contour's signed area isn't negative, whichever way round the record listed its
    // points.
    if (CalcContourArea(*cont) < 0) ReverseContour(*cont);
    // When the figure takes no more contours, those already added are kept and the rest of the
    // record is dropped.
    if (!AddPolyContour(*figure, cont)) break;
  }
  if (figure->count() == 0) return;
  // A fill and its outline arrive as two records. If this figure has a line and the same contours
  // as the one added last, its line style goes to that one and no second figure is added. A
  // metafile from MetafileCanvas draws a filled ellipse in just this way.
  if (previousFigure_ > 0 && previousFigure_ <= set_.count && line) {
    KvChartObject& previous = set_.at(previousFigure_);
    if (previous.poly && IsSamePoly(*figure, previous.poly.get())) {
      CopyLineStyle(*previous.poly, *figure);
      return;
    }
  }
  // The set appends, so after a successful add its count is the new figure's position.
  if (ObjSetAddPoly(set_, figure))
    previousFigure_ = set_.count;
  else
    NoteObjectLeftOut();
}

void MetafileReader::NoteObjectLeftOut() {
  report.objects.limit = set_.capacity;
  report.objects.Note(pendingNumber_, 1, true);
}

void MetafileReader::AddPlate() {
  // Offsets are written as 8 for the type and size in front, plus the place in the body. The
  // position is that of the destination.
  const std::string_view r = bitmapRecord_;
  const int32_t x = I32(r, 8 + 16), y = I32(r, 8 + 20);
  // A picture placed beyond the chart's world has no place in it, as other readers'
  // coordinates there have none.
  if (std::abs(int64_t{x}) > kMaxExchangeCoordinate || std::abs(int64_t{y}) > kMaxExchangeCoordinate) return;
  const uint32_t background = U32(r, 8 + 68);
  const uint32_t offBmi = U32(r, 8 + 76), cbBmi = U32(r, 8 + 80);
  const uint32_t offBits = U32(r, 8 + 84), cbBits = U32(r, 8 + 88);
  // Both blocks lie inside the record, or there is no picture.
  if (cbBmi < 40 || uint64_t(offBmi) + cbBmi > r.size() || uint64_t(offBits) + cbBits > r.size()) return;
  const uint16_t bitCount = uint16_t(U32(r, offBmi + 14) & 0xFFFF);
  // The record holds a bitmap without its file header, so the 14 bytes are put in front for the
  // decoder: "BM", the file size, four zero bytes and the offset of the pixels. With a 40-byte
  // info block and no palette that offset is 54.
  std::string bmp = "BM";
  const uint32_t fileSize = 14 + cbBmi + cbBits, dataOffset = 14 + cbBmi, zero = 0;
  bmp.append(reinterpret_cast<const char*>(&fileSize), 4);
  bmp.append(reinterpret_cast<const char*>(&zero), 4);
  bmp.append(reinterpret_cast<const char*>(&dataOffset), 4);
  bmp.append(r.substr(offBmi, cbBmi));
  bmp.append(r.substr(offBits, cbBits));
  BMFast bitmap;
  try {
    DecodeBMFastBmp(bitmap, bmp);
  } catch (const BMFastFileError&) {
    // A bitmap the decoder refuses adds no plate, and the import goes on.
    return;
  }
  if (bitCount == 1) {
    // Black becomes the transparent white, the source background black.
    const int32_t w = bitmap.width - 1, h = bitmap.height - 1;
    // Black is parked on 0xFEFEFE because the next step makes new black pixels. If it went
    // straight to white, a white background colour would catch those pixels as well and turn them
    // all black.
    ReplaceBMFastColor(0, 0, w, h, bitmap, 0, 0xFEFEFE);
    ReplaceBMFastColor(0, 0, w, h, bitmap, int32_t(background & 0xFFFFFF), 0);
    ReplaceBMFastColor(0, 0, w, h, bitmap, 0xFEFEFE, 0xFFFFFF);
  }
  auto object = NewChartObject(kKindPlate);
  object->plate = std::make_unique<TPlateType>();
  InitPlateFromBitmap(*object->plate, x, y, "imported", bitmap);
  // White is the transparent colour, the same one MetafileCanvas puts where nothing was drawn.
  InitTranspPic(object->plate->picture, &bitmap, 0xFFFFFF);
  CopyTranspPic(object->plate->working, object->plate->picture);
  if (!ObjSetAddObject(set_, object)) NoteObjectLeftOut();
}

}  // namespace

// Adds to `set` as it reads and takes nothing back: a damaged record later on leaves the earlier
// figures in place. The caller resets `state` beforehand and frees it afterwards.
MetafileImportReport ImportMetafileBytes(std::string_view bytes, ObjSetType& set, MetafileImportState& state) {
  MetafileImportReport report;
  // 88 bytes is the shortest header, and its signature stands at offset 40. Anything else returns
  // with isMetafile false and the set untouched.
  if (bytes.size() < 88 || U32(bytes, 0) != kHeader || U32(bytes, 40) != kSignature) return report;
  report.isMetafile = true;
  MetafileReader reader(set, state);
  size_t at = 0;
  for (int32_t number = 1; at + 8 <= bytes.size(); ++number) {
    const uint32_t type = U32(bytes, at), size = U32(bytes, at + 4);
    // A size that does not step forward, or passes the end, leaves nothing readable.
    if (size < 8 || size % 4 != 0 || size > bytes.size() - at) {
      reader.report.Note(number);
      break;
    }
    bool good = true;
    const bool go = reader.Record(type, bytes.substr(at, size), number, good);
    if (!good) reader.report.Note(number);
    if (!go) break;
    at += size;
  }
  // Needed when the records run out or break off without an end record; otherwise the last shape
  // would be lost.
  reader.Flush();
  report.skipped = reader.report;
  return report;
}

namespace {

// The metafile's records into the main set. What they added marks the chart changed;
// a metafile of nothing the import reads says so, under the name it came by.
void ImportIntoChart(std::string_view bytes, std::string_view shownName) {
  ObjSetType& set = *ChartEdit.mainSet;
  // Everything appended lies past this count, which serves the modified flag, the undo and the
  // closing message.
  const int32_t before = set.count;
  const uint8_t modified = set.modified;
  // Each import starts with an empty object table, so handles of an earlier metafile can't be
  // found in this one.
  ResetMetafileState(MetafileState);
  const MetafileImportReport report = ImportMetafileBytes(bytes, set, MetafileState);
  FreeMetafileState(MetafileState);
  // With nothing added the flag returns to its earlier value, whatever happened to it in between.
  set.modified = set.count > before ? 1 : modified;
  // One undo takes the whole import back; a metafile of nothing keeps the last undo.
  if (set.count > before) SaveUndoOfAppended(before);
  if (!report.isMetafile) return PushErrorNumberText(kErrMetafileFormat, "\"" + std::string(shownName) + "\"");
  const std::string said = report.skipped.Text();
  if (!said.empty()) EditorMessage("\"" + std::string(shownName) + "\": " + said);
  // When objects were left out because the set is full, the message above has already said so, and
  // "nothing to bring in" would be untrue.
  if (set.count == before && report.skipped.objects.count == 0)
    EditorMessage(ConfigurationIsBulgarian()
                      ? "\"" + std::string(shownName) +
                            platform::Utf8ToCp1251("\": в метафайла няма многоъгълници, линии или картини, които да "
                                                   "се вмъкнат: чертежът не е променен")
                      : "\"" + std::string(shownName) +
                            "\": the metafile holds no polygons, lines or pictures to bring in: the chart is unchanged");
}

}  // namespace

void ImportMetafile(std::string_view fileName) {
  std::string bytes;
  if (!ReadExchangeFile(fileName, bytes)) return;
  ImportIntoChart(bytes, fileName);
}

// The redraw gate is 0 while the dialog and the import run. It gets its old value back before the
// collected errors are shown and the editor is redrawn.
void ImportMetafileCommand(bool fromClipboard) {
  const uint8_t gate = EditorRedrawGate;
  EditorRedrawGate = 0;
  if (fromClipboard) {
    const std::string bytes = MetafileClipboardHook ? MetafileClipboardHook() : std::string();
    if (!bytes.empty()) ImportIntoChart(bytes, ConfigurationIsBulgarian() ? platform::Utf8ToCp1251("клипборд") : "clipboard");
  } else {
    const std::string chosen = EditorWindow.fileDialog ? EditorWindow.fileDialog(20, "", false) : std::string();
    // An empty name means that no file was chosen.
    if (!chosen.empty()) ImportMetafile(ApplyFileExtension(chosen, FileTypeExtension(20), false));
  }
  EditorRedrawGate = gate;
  if (HasPendingError()) ShowCollectedErrors();
  RedrawChartEditor();
}

}  // namespace kv
