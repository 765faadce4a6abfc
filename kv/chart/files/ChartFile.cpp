/*
 * Moves charts between the main set and files through one in-memory stream. Writing fills the
 * stream with a header and the objects the mode asks for, and a stream whose flag is set never
 * replaces the file. Reading fills a temporary set and hands it over only once the object part has
 * been read through, so damage cannot leave half a chart. The functions share the main set and
 * selection in ChartEdit, the view origin and zoom, and the current file name.
 */
#include "kv/chart/files/ChartFile.h"

#include <cstring>
#include <utility>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/CheckedCommand.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/foundation/FileTypes.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"

namespace kv {

std::string CurrentChartFileName;

namespace {

constexpr int32_t kErrCannotRead = 34;
constexpr int32_t kErrCannotOpen = 35;
constexpr int32_t kErrCannotWrite = 42;
constexpr int32_t kErrWrongFormat = 43;

std::string Quoted(std::string_view name) { return QuotedFileName(name); }

// Stores 16 bytes, two int32 for the origin and then a double for the zoom; ObjSetWriteRegion
// patches the zoom by that layout. Dividing by the screen factor takes this screen's scale out of
// the number: zoom 3 at factor 1.5 is stored as 2.
void WriteViewPart(TKvStream& s) {
  const int32_t origin[2] = {ViewOrigin.x, ViewOrigin.y};
  const double z = ViewZoom / ScreenScaleFactor;
  WriteStreamBytes(s, origin, sizeof origin);
  WriteStreamValue(s, z);
}

}  // namespace

void ObjSetWriteSelection(TKvStream& stream) {
  ObjSetType& set = *ChartEdit.mainSet;
  const IArrayObj* sel = ChartEdit.selection.get();
  const int32_t count = sel ? sel->count : 0;
  WriteStreamValue<int32_t>(stream, kMaxObjSetCapacity);
  int32_t written = 0;
  // Taken before the count goes out, so it is the count's own offset for the correction below.
  // With 2, 9, 3 selected in a set of five, 3 is written first, position 9 is skipped and the
  // count becomes 2.
  const int32_t at = stream.position;
  WriteStreamValue<int32_t>(stream, count);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = sel->values[size_t(i + 1)];
    if (n < 1 || n > set.count) continue;
    WriteChartObject(set.at(n), stream);
    ++written;
  }
  // Positions no longer in the set are not written: the count says what follows.
  if (written != count && !stream.flag) std::memcpy(stream.buffer.data() + at, &written, 4);
}

void ObjSetWriteRegion(TKvStream& stream) {
  ObjSetType& set = *ChartEdit.mainSet;
  const int32_t zoomAt = stream.position + 8;
  WriteViewPart(stream);
  const IArrayObj* sel = ChartEdit.selection.get();
  // With nothing selected the stream ends after the view, which ReadChartStream takes as an empty
  // set.
  if (!sel || sel->count == 0) return;
  WriteStreamValue<int32_t>(stream, set.capacity);
  const int32_t countAt = stream.position;
  WriteStreamValue<int32_t>(stream, 0);
  const int32_t first = sel->values[1];
  if (first < 1 || first > set.count || set.at(first).attr.kind != kKindPoly || !set.at(first).poly) return;
  IRectObj r = set.at(first).poly->bounds;
  UpdateIRectSize(r);
  const double paintWidth = double(ScreenViewRect.Right) - ScreenViewRect.Left;
  // Fits the figure's width plus a tenth into the view: 1100 across for a width of 500 gives 1100
  // / 550 = 2 before the screen factor. A figure of no width would divide by zero, so it keeps the
  // present zoom.
  const double z = r.width > 0 ? paintWidth / (r.width * 1.1) / ScreenScaleFactor : ViewZoom / ScreenScaleFactor;
  if (!stream.flag) std::memcpy(stream.buffer.data() + zoomAt, &z, 8);
  auto frame = NewRectPoly(r);
  ClearFillStyle(*frame);
  if (!ObjSetAddPoly(set, frame)) return;
  // The marker belongs to the set only while it is written, however the writing ends.
  struct Marker {
    ObjSetType& set;
    int32_t at;
    ~Marker() {
      // Deletes only while the marker is still the last object, so that no other object goes in
      // its place.
      if (set.count == at) ObjSetDelete(set, at);
    }
  } marker{set, set.count};
  SetObjAttrName(set.at(set.count).attr, "PRIVATE_REGION");
  // Summed in 64 bits, since two coordinates of 2000000000 already pass an int32.
  const int32_t cx = int32_t((int64_t{r.x1} + r.x2) / 2), cy = int32_t((int64_t{r.y1} + r.y2) / 2);
  int32_t written = 0;
  for (int32_t i = 1; i <= set.count; ++i) {
    IRectObj b;
    ChartObjectBounds(set.at(i), b);
    if (!IsIRectOverlapping(b, r)) continue;
    // A copy is moved, so the objects of the main set stay where they are.
    auto clone = CloneChartObject(set.at(i));
    MoveChartObject(*clone, -cx, -cy);
    WriteChartObject(*clone, stream);
    ++written;
  }
  // The marker is in the set this loop walks, so one written object may be the marker alone; below
  // two the stored count stays 0.
  if (written >= 2 && !stream.flag) std::memcpy(stream.buffer.data() + countAt, &written, 4);
}

void WriteChartStream(TKvStream& stream, int32_t mode) {
  if (mode == 3) {
    WriteChartFileHeaderNoView(stream, kChartMagic);
    ObjSetWriteRegion(stream);
    return;
  }
  WriteChartFileHeader(stream, kChartMagic);
  if (mode == 2)
    ObjSetWriteSelection(stream);
  else
    ObjSetWrite(*ChartEdit.mainSet, stream);
}

bool ReadChartStream(ObjSetType& set, TKvStream& stream, std::string& scopeLine, bool takeView) {
  const IPoint origin = ViewOrigin;
  const double zoom = ViewZoom;
  std::string scope;
  if (!ReadChartFileHeader(stream, scope, kChartMagic, takeView)) return false;
  ObjSetType read;
  if (stream.position >= std::min(stream.limit, stream.capacity)) {
    ObjSetInit(read, kMaxObjSetCapacity);
  } else if (!ObjSetRead(read, stream)) {
    // Taken for the whole chart, the objects before the damage would be saved over the
    // file and the rest lost for good.
    if (!stream.flag) stream.flag = 1;
    // With takeView the header may already have set the view from the file, so both values go
    // back.
    ViewOrigin = origin;
    ViewZoom = zoom;
    return false;
  }
  ObjSetTake(set, read);
  scopeLine = std::move(scope);
  return true;
}

bool ReadChartFile(ObjSetType& set, std::string_view fileName, int32_t capacity, std::string& scopeLine,
                   bool takeView) {
  TKvStream s;
  InitKvStream(s, capacity);
  LoadKvStreamFile(s, fileName);
  if (s.flag) return false;
  return ReadChartStream(set, s, scopeLine, takeView);
}

bool LoadChartFile(std::string_view fileName) {
  if (!ChartEdit.mainSet) return false;
  TKvStream s;
  InitKvStream(s, kChartFileCapacity);
  LoadKvStreamFile(s, fileName);
  if (s.flag) {
    // A chart that is not there is simply not shown.
    if (platform::FileExists(fileName)) PushErrorNumberText(kErrCannotRead, Quoted(fileName));
    return false;
  }
  if (!ReadChartStream(*ChartEdit.mainSet, s, SharedScopeLine, true)) {
    PushErrorNumberText(kErrWrongFormat, Quoted(fileName));
    return false;
  }
  // Reached only after a full read, so a refused file keeps the old name, modified flag and view
  // history.
  ChartEdit.mainSet->modified = 0;
  CurrentChartFileName = std::string(fileName);
  if (MainViewHistory) ClearHardStack(*MainViewHistory);
  return true;
}

bool SaveChartFile(std::string_view fileName, int32_t mode, int32_t capacity) {
  if (!ChartEdit.mainSet) return false;
  TKvStream s;
  InitKvStream(s, capacity);
  std::string why;
  if (!RunChecked([&] { WriteChartStream(s, mode); }, why)) {
    PushErrorNumberText(kErrCannotWrite, Quoted(fileName) + ": " + why);
    return false;
  }
  if (!SaveWrittenChartStream(s, fileName,
                              ConfigurationSays("The chart is too large to save: a chart file holds at most ",
                                                "Чертежът е твърде голям за запис: файл на чертеж побира най-много ")))
    return false;
  ChartEdit.mainSet->modified = 0;
  return true;
}

bool SaveWrittenChartStream(TKvStream& stream, std::string_view fileName, std::string_view tooLarge) {
  // The flag means two things in turn: before the save that the stream overflowed, after it the
  // result of the file operation. Testing it first also keeps a cut image from replacing a good
  // file.
  if (stream.flag != 0) {
    // Nothing of the file is to blame: what was written passes what one file can hold.
    PushErrorText(std::string(tooLarge) + std::to_string(stream.capacity) + ConfigurationSays(" bytes: ", " байта: ") +
                  Quoted(fileName));
    return false;
  }
  SaveKvStreamFile(stream, fileName);
  if (stream.flag != 0) {
    // Made but not written whole (a full disk) is not the same as not made at all.
    PushErrorNumberText(stream.flag == platform::kIoDiskFull ? kErrCannotWrite : kErrCannotOpen,
                        Quoted(fileName) + " (" + platform::IoResultReason(stream.flag) + ")");
    return false;
  }
  return true;
}

}  // namespace kv
