/*
 * Builds texts and plates and changes the fonts of existing texts. A text takes two steps: its
 * line is first written to a fixed file, and the object is then made from that file, so the line
 * has to be written before the text is created. A new text or plate takes the position of the
 * object it replaces, or goes to the end of the chart. Points arrive in chart units and are mapped
 * to the screen for the builders, so the view's zoom matters when an object is made. The chart
 * must exist before these functions run, as they do not test for it.
 */
#include "kv/mainwindow/statements/ChartStatements.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {
namespace {

constexpr std::string_view kTextLineFile = "TempTextLine.txt";
constexpr int32_t kNewTextPixels = 22;
constexpr int32_t kErrPlateFileMissing = 40;  // "File not found"
constexpr int32_t kErrPlateWithoutPicture = 240;

// A text of the stored form: a length byte and the characters.
void SetStoredText(uint8_t (&field)[256], std::string_view text) {
  // The length byte holds 255 at most, so longer text is cut. "Courier New" stores 11 and then its
  // 11 characters; the bytes after them are left as they were.
  const size_t n = std::min<size_t>(text.size(), 255);
  field[0] = static_cast<uint8_t>(n);
  std::memcpy(field + 1, text.data(), n);
}

}  // namespace

void WriteChartTextLine(std::string_view line) {
  if (WriteTextToFile(std::string(line) + "\r\n", kTextLineFile) != 0)
    SetCurrentErrorNumberText(IoErrorCode, kTextLineFile);
}

void NewChartPlate(std::string_view name, double a3, double a4) {
  const TextSplit s = SplitTextAtChar(name, '|');
  const std::string plateName = TrimText(s.head);
  std::string file = TrimText(s.tail);
  // No plate is made without its picture: a name alone is said, not passed over.
  if (file.empty()) return SetCurrentErrorNumberText(kErrPlateWithoutPicture, TrimText(name));
  FindFileOnSearchPath(file, 0);
  if (!platform::FileExists(file)) return SetCurrentErrorNumberText(kErrPlateFileMissing, file);
  int32_t sx = 0, sy = 0;
  // The picture loader takes its place in screen coordinates.
  MapWorldToScreenXY(RoundToInt32(a3), RoundToInt32(a4), sx, sy);
  auto object = NewChartObject(kKindPlate);
  object->plate = std::make_unique<TPlateType>();
  // Loaded before the old object is deleted, so a picture that fails leaves the chart unchanged
  // and the half-made plate is dropped.
  if (!LoadPlatePicture(*object->plate, sx, sy, file)) return;
  SetObjAttrName(object->attr, plateName);
  ObjSetType& chart = *ChartEdit.mainSet;
  const int32_t idx = plateName.empty() ? 0 : FindChartObjectByName(plateName);
  const bool live = idx >= 1 && idx <= chart.count;
  if (live) ObjSetDelete(chart, idx);
  // The position is checked again after the deletion: if the last object went, idx is past the end
  // and the plate is pushed. The push also serves when the insertion is refused.
  if (!(live && idx <= chart.count && ObjSetInsert(chart, idx, object))) ObjSetPush(chart, object);
}

void ChartFontName(std::string_view name, int32_t selectedCount, int32_t selected) {
  if (selectedCount == 0) {
    DefaultVFontFile = std::string(name);
    return;
  }
  if (selected == 0 || name.empty()) return;
  KvChartObject& o = ChartEdit.mainSet->at(selected);
  // Comes before the changes below, so that the undo copy can keep the old font.
  KeepUndoCopy(o);
  if (o.attr.kind == kKindPlainText && o.plainText) {
    SetFixedText(o.plainText->block.fontName, name);
    UpdatePlainTextRects(*o.plainText);
  } else if (o.attr.kind == kKindRunText && o.runText) {
    SetRunTextFontFile(*o.runText, name);
  }
}

namespace {

void PlainTextFont(TPlainText& t, double a3, double a4, double a5) {
  // Uses the measured height when there is one, else the nominal size times the zoom.
  const double pixels = t.fontHeight > 0 ? t.fontHeight : t.block.size * ViewZoom;
  // A text too small to measure gives no factor to scale by.
  if (a3 != 0 && pixels > 0) {
    // The size is changed through the text's rectangle: at a height of 20, an a3 of 30 scales it
    // by 1.5.
    ScaleIRect(t.world, a3 / pixels);
    UpdatePlainTextRects(t);
  }
  // A negative a4 keeps the colour; 0 is itself a colour and is set.
  if (a4 >= 0) t.block.color = RoundToInt32(a4);
  // Each call switches one style, so bold and italic together take two calls.
  if (a5 != 0) {
    switch (RoundToInt32(a5)) {
      case 1: t.block.bold = 1; break;
      case 2: t.block.bold = 0; break;
      case 3: t.block.italic = 1; break;
      case 4: t.block.italic = 0; break;
      default: break;
    }
    UpdatePlainTextRects(t);
  }
}

void RunTextFont(TRunTextObj& t, double a3, double a4, double a5, double a6) {
  if (a3 != 0 && t.bounds.height > 0) {
    IPoint c;
    GetMidPoint({t.bounds.x1, t.bounds.y1}, {t.bounds.x2, t.bounds.y2}, c);
    // a3 is the wanted height: 100 for a text 50 high gives the factor 2. Using it in both
    // directions about the middle keeps the proportions and the centre.
    const double f = a3 / t.bounds.height;
    ScaleRunText(t, c.x, c.y, f, f);
  }
  // a4 has two meanings. With a6 at 0 it is the fill colour; otherwise it chooses the option below
  // that takes a6, so a4 at 2 and a6 at 10 set the line distance to 10.
  if (a4 >= 0 && a6 == 0) SetRunTextFillColor(t, RoundToInt32(a4));
  RunTextOptions& o = t.block.options;
  if (a5 != 0) {
    o.italicAngle = RoundToInt32(a5);
    UpdateRunTextBounds(t);
  }
  if (a6 != 0) {
    const int32_t v = RoundToInt32(a6);
    // The clamp keeps any a4, however large, within reach of the rounding; its end values -1 and 5
    // match no case and so change no option.
    switch (RoundToInt32(std::clamp(a4, -1.0, 5.0))) {
      case 1: o.glyphSpacing = v; break;
      case 2: o.lineDistance = v; break;
      case 3: o.width = v; break;
      case 4: o.spaceWidth = v; break;
      default: break;
    }
    UpdateRunTextBounds(t);
  }
}

}  // namespace

void ChartTextFont(KvChartObject& o, double a3, double a4, double a5, double a6) {
  if (o.attr.kind == kKindPlainText && o.plainText) PlainTextFont(*o.plainText, a3, a4, a5);
  else if (o.attr.kind == kKindRunText && o.runText) RunTextFont(*o.runText, a3, a4, a5, a6);
}

void NewChartText(std::string_view name, int32_t idx, double a3, double a4, double a5, double a6) {
  ObjSetType& chart = *ChartEdit.mainSet;
  const bool live = idx >= 1 && idx <= chart.count;
  // Deleted before the new text is built; live keeps the earlier answer for the placing at the
  // end.
  if (live) ObjSetDelete(chart, idx);
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(RoundToInt32(a3), RoundToInt32(a4), sx, sy);
  std::unique_ptr<KvChartObject> object;
  if (RoundToInt32(a5) == 1) {
    object = NewChartObject(kKindRunText);
    TRunTextObj& t = *object->runText;
    InitRunTextFromLine(t, "#F" + std::string(kTextLineFile));
    TrimRunTextFont(t);
    SetDefaultRunTextOptions(t.block.options);
    SetStoredText(t.block.options.textFile, kTextLineFile);
    // Divided by the zoom so that the text appears 22 pixels high in the present view: at zoom 2
    // that is 11 chart units. The test also avoids a division by zero.
    if (ViewZoom > 0) SetRunTextHeight(t, RoundToInt32(kNewTextPixels / ViewZoom));
    // The offset is added on the screen and the point then mapped back, so it is 22 pixels at any
    // zoom.
    MapScreenToWorldXY(sx, CheckedAdd(sy, kNewTextPixels), t.position.x, t.position.y);
    UpdateRunTextBounds(t);
  } else {
    object = std::make_unique<KvChartObject>();
    object->attr.kind = kKindPlainText;
    object->plainText = std::make_unique<TPlainText>();
    TPlainText& t = *object->plainText;
    InitPlainText(t, sx, sy, kTextLineFile);
    if (RoundToInt32(a6) == 1) {
      PlainTextOptions options;
      // The present options are read first, so that writing them back changes only the font name.
      GetPlainTextOptions(t, options);
      SetStoredText(options.fontName, "Courier New");
      SetPlainTextOptions(t, options);
    }
    object->attr.measure = t.area;
  }
  SetObjAttrName(object->attr, name);
  // The new text takes the deleted object's place.
  if (live && idx <= chart.count) ObjSetInsert(chart, idx, object);
  else ObjSetPush(chart, object);
}

}  // namespace kv
