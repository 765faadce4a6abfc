#include "kv/editors/exchange/HpglFile.h"

#include <cmath>
#include <vector>

#include "kv/chart/ChartObject.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/PolyObj.h"
#include "kv/editors/ChartEditorState.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

namespace {

// Numbers of the plotter word table.
enum : int32_t { kIN = 2, kPU = 3, kPD = 4 };

// Plotters take numbers with a fraction; the chart keeps whole units.
bool ReadHpglNumber(std::string_view text, int32_t& v) {
  double d = 0;
  if (!ReadDecimalReal(text, d) || std::fabs(d) > kMaxExchangeCoordinate) return false;
  v = int32_t(std::nearbyint(d));
  return true;
}

// "10,20", "10 20" and "10,20,30,40": pairs of numbers separated by commas or blanks.
bool ReadHpglPoints(std::string_view params, std::vector<IPoint>& points) {
  std::vector<int32_t> values;
  size_t i = 0;
  while (i < params.size()) {
    while (i < params.size() && (params[i] == ',' || params[i] == ' ' || params[i] == '\t')) ++i;
    size_t j = i;
    while (j < params.size() && params[j] != ',' && params[j] != ' ' && params[j] != '\t') ++j;
    if (j == i) break;
    int32_t v = 0;
    if (!ReadHpglNumber(params.substr(i, j - i), v)) return false;
    values.push_back(v);
    i = j;
  }
  if (values.size() % 2 != 0) return false;
  for (size_t k = 0; k < values.size(); k += 2) points.push_back({values[k], -values[k + 1]});
  return true;
}

}  // namespace

std::string FormatHpglPoint(IPoint p, std::string_view separator) {
  return std::to_string(p.x) + std::string(separator) + std::to_string(-int64_t(p.y));
}

bool HpglReader::Line(std::string_view line) {
  bool good = true;
  size_t i = 0;
  while (i < line.size()) {
    size_t end = line.find(';', i);
    // A comment's text may hold ";" between its quotes.
    const std::string head = TextToUpper(TrimText(line.substr(i, 2)));
    if (head == "CO") {
      const size_t open = line.find('"', i);
      const size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
      if (close != std::string_view::npos) end = line.find(';', close);
    }
    if (end == std::string_view::npos) end = line.size();
    if (!Command(line.substr(i, end - i))) good = false;
    i = end + 1;
  }
  return good;
}

bool HpglReader::Command(std::string_view command) {
  const std::string text = TrimText(command);
  if (text.size() < 2) return true;
  const int32_t word = FindHpglWord(TextToUpper(text.substr(0, 2)));
  if (word != kIN && word != kPU && word != kPD) return true;
  std::vector<IPoint> points;
  if (!ReadHpglPoints(TrimText(text.substr(2)), points)) return false;
  switch (word) {
    case kIN:
      open_.reset();
      pen_ = {0, 0};
      break;
    case kPU:
      CloseContour();
      if (!points.empty()) pen_ = points.back();
      break;
    default:
      for (IPoint p : points) PenDown(p);
      break;
  }
  return true;
}

bool HpglReader::PenDown(IPoint p) {
  if (!open_) {
    open_ = std::make_unique<TContObj>();
    InitContour(*open_, pen_);
  }
  auto node = NewNodeAt(p, kNodeStraight);
  node->c1 = open_->last ? open_->last->anchor : open_->start;
  pen_ = p;
  return AddContourNode(*open_, node);  // a full contour refuses further nodes
}

void HpglReader::CloseContour() {
  std::unique_ptr<TContObj> cont = std::move(open_);
  if (!cont || cont->count == 0) return;
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  AddPolyContour(*figure, cont);
  if (!ObjSetAddPoly(set_, figure)) ++refused_;
}

SkippedRecords ImportHpglText(std::string_view text, ObjSetType& set) {
  SkippedRecords skipped;
  HpglReader reader(set);
  const auto lines = SplitExchangeLines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (!reader.Line(lines[i])) skipped.Note(int32_t(i + 1));
  reader.CloseContour();
  return skipped;
}

void ImportHPGL(std::string_view fileName) {
  std::string bytes;
  if (!ReadExchangeFile(fileName, bytes)) return;
  const SkippedRecords skipped = ImportHpglText(bytes, *ChartEdit.mainSet);
  if (skipped.count) EditorMessage("\"" + std::string(fileName) + "\": " + skipped.Text());
}

std::string BuildHpglText() {
  std::string out = "CO \"Exported by Velka Vector Editor " + CurrentEditorFile + "\"\r\n";
  const ObjSetType& set = *ChartEdit.mainSet;
  for (int32_t i = 1; i <= set.count; ++i) {
    const KvChartObject& o = set.at(i);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    for (const auto& c : o.poly->contours) {
      out += "SP1;\r\nPU" + FormatHpglPoint(c->start, ",") + ";\r\n";
      for (const TNodeObj* n = c->first; n; n = n->next) out += "PD" + FormatHpglPoint(n->anchor, ",") + ";\r\n";
    }
  }
  return out + "SP0;\r\n";
}

bool ExportHPGL(std::string_view fileName) { return WriteExchangeFile(fileName, BuildHpglText()); }

}  // namespace kv
