/*
 * Turns tab-separated records into run-text objects appended to an object set. ImportVdlRecords
 * reads the file and reports, ImportVdlText feeds the lines in order to one VdlReader, and Record
 * either updates the reader's font, columns and row state or places text through AddText. The
 * order of records matters, since a text uses the state left by the records before it. A record
 * that returns false is noted by its line number and reading goes on.
 */
#include "kv/editors/exchange/VdlRecords.h"

#include <cmath>
#include <memory>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

// Numbers of the record word table.
enum : int32_t { kWriteText = 1, kWBlock, kFontName, kFontSize, kSetBlock = 7, kSetTabs, kTextRect = 12 };

// Every tab separates, so empty cells keep their places.
bool SplitValues(std::string_view rest, std::vector<std::string>& values) {
  if (rest.empty()) return true;
  size_t i = 0;
  for (;;) {
    const size_t tab = rest.find('\t', i);
    // The limit is tested before the push, so 100 values pass and the 101st fails the record.
    if (values.size() >= size_t(kMaxVdlValues)) return false;
    values.push_back(TrimText(rest.substr(i, tab == std::string_view::npos ? std::string_view::npos : tab - i)));
    if (tab == std::string_view::npos) return true;
    i = tab + 1;
  }
}

bool Number(const std::string& text, double& v) { return TryTextToReal(text, v); }

// A view position in chart units, when the chart can hold it.
bool ToChart(double pixels, int32_t& units) {
  // At zoom 2, pixel 300 becomes chart unit 150.
  const double v = std::nearbyint(pixels / (ViewZoom > 0 ? ViewZoom : 1));
  // The comparison is negated so that NaN is refused too, before the cast to int32_t.
  if (!(std::fabs(v) <= kMaxExchangeCoordinate)) return false;
  units = int32_t(v);
  return true;
}

}  // namespace

bool VdlReader::AddText(std::string_view text, double x, double y) {
  int32_t cx = 0, cy = 0;
  // The position is worked out first, so a text outside the chart's range is refused before an
  // object is created.
  if (!ToChart(x, cx) || !ToChart(y - fontSize, cy)) return false;
  auto object = NewChartObject(kKindRunText);
  object->runText = std::make_unique<TRunTextObj>();
  TRunTextObj& t = *object->runText;
  InitRunText(t, text, fontName, "");
  fontName = FixedText(t.block.fontFile);
  TrimRunTextFont(t);
  t.position = {0, 0};
  SetDefaultRunTextOptions(t.block.options);
  SetFixedText(t.block.options.textFile, "TempTextLine.txt");
  const double ppi = MmPerPixel > 0 ? 25.4 / MmPerPixel : 96;
  // A fontSize of 16 at 96 pixels per inch gives 16 * 0.5 * 72 / 96 = 6 at zoom 1 and 3 at zoom 2.
  SetRunTextHeight(t, RoundClampInt32(fontSize * 0.5 * 72 / ppi / (ViewZoom > 0 ? ViewZoom : 1)));
  UpdateRunTextBounds(t);
  MoveRunText(t, cx, cy);
  SetSolidFill(t.outline, TextColorOnGround(color));
  if (!ObjSetAddObject(set_, object)) {
    // A full set is not a damaged record: the text is noted as left out and the result is still
    // true.
    textsLeftOut_.limit = set_.capacity;
    textsLeftOut_.Note(line_, 1, textsLeftOut_.runs == 0 || lastLeftOut_ != line_);
    lastLeftOut_ = line_;
    return true;
  }
  UpdateChartObjectBounds(set_.at(set_.count));
  // The new object was appended last, so the count is also its index, counted from 1.
  if (selection_) PushIArray(*selection_, set_.count);
  return true;
}

bool VdlReader::Record(std::string_view line, int32_t number) {
  line_ = number;
  const TextSplit split = SplitTextAtChar(line, '\t');
  const int32_t word = FindTextObjectWord(TrimText(split.head));
  const std::string rest = TrimText(split.tail);
  std::vector<std::string> values;
  // A line without a record word is passed over and stays out of known_, which ImportVdlRecords
  // tests to refuse a file that holds no records.
  if (word == 0) return true;
  ++known_;
  if (!SplitValues(rest, values)) return false;
  switch (word) {
    case kWriteText: {
      if (values.size() != 3) return true;
      double x = 0, y = 0;
      if (!Number(values[0], x) || !Number(values[1], y)) return false;
      return values[2].empty() || AddText(values[2], x, y);
    }
    case kWBlock: {
      // Cells beyond the set columns are dropped. A cell that fails does not stop the rest of the
      // row, and the row counter advances regardless.
      const size_t n = std::min(values.size(), columns.size());
      bool good = true;
      for (size_t i = 0; i < n; ++i)
        if (!values[i].empty() && !AddText(values[i], columns[i], firstRow + rowCounter * rowStep)) good = false;
      if (rowCounter < INT32_MAX) ++rowCounter;
      return good;
    }
    case kFontName:
      fontName = SplitTextAtChar(rest, '\t').head;
      return true;
    case kFontSize: {
      double v = 0;
      if (!Number(SplitTextAtChar(rest, '\t').head, v)) return false;
      // Sizes beyond a screen's worth of pixels are refused like any other bad size.
      if (v > 0 && v <= 100000) fontSize = RoundClampInt32(v);
      return v > 0 && v <= 100000;
    }
    case kSetBlock: {
      if (values.size() != 3) return true;
      double a = 0, b = 0, c = 0;
      if (!Number(values[0], a) || !Number(values[1], b) || !Number(values[2], c) || c == 0) return false;
      firstRow = a;
      endRow = b;
      rowCount = c;
      // Rows from 100 to 400 with a count of 3 step by 100, so they lie at 100, 200 and 300; a
      // count of 0 was refused above.
      rowStep = (b - a) / c;
      rowCounter = 0;
      return true;
    }
    case kSetTabs: {
      if (values.size() > size_t(kMaxVdlColumns)) return false;
      // Collected apart from columns, so that a bad number leaves the old columns in place.
      std::vector<int32_t> positions;
      for (const std::string& v : values) {
        double d = 0;
        if (!Number(v, d)) return false;
        positions.push_back(RoundClampInt32(d));
      }
      columns = std::move(positions);
      return true;
    }
    case kTextRect: {
      double top = 0, bottom = 0;
      if (values.size() < 4 || !Number(values[2], top) || !Number(values[3], bottom)) return false;
      firstRow = top;
      endRow = bottom;
      return true;
    }
    default:
      return true;
  }
}

SkippedRecords ImportVdlText(std::string_view text, ObjSetType& set, IArrayObj* selection) {
  SkippedRecords skipped;
  VdlReader reader(set, selection);
  const auto lines = SplitExchangeLines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!reader.Record(lines[i], int32_t(i + 1))) skipped.Note(int32_t(i + 1));
  skipped.objects = reader.textsLeftOut();
  skipped.known = reader.known();
  return skipped;
}

void ImportVdlRecords(std::string_view fileName) {
  std::string bytes;
  if (!ReadExchangeFile(fileName, bytes)) return;
  const SkippedRecords skipped = ImportVdlText(bytes, *ChartEdit.mainSet, ChartEdit.selection.get());
  if (skipped.known == 0) return PushErrorNumberText(kErrExchangeFormat, "\"" + std::string(fileName) + "\"");
  UpdateSelectionFrame();
  CentrePivot();
  const std::string report = skipped.Text();
  if (!report.empty()) EditorMessage("\"" + std::string(fileName) + "\": " + report);
}

}  // namespace kv
