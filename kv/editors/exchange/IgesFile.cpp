/*
 * Turns the current chart selection into the text of an IGES file and hands it over for writing.
 * BuildIgesText collects the selected objects, takes the header texts from text objects and passes
 * each contour of the polygon figures to one TIgesFile. Its Write methods append finished lines to
 * one vector per section, and the sequence numbers and cross references come from the sizes of
 * these vectors. The start and global sections are therefore written first, the entities next and
 * the terminate section last, because it records how long the others became. Text() then joins the
 * sections in file order.
 */
#include "kv/editors/exchange/IgesFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {

constexpr double kMaxLineWidth = 2.0;
// The pattern has its top bit cleared here, and FigureLineFont clears the same bit in the line's
// dash, so that bit doesn't affect the comparison.
constexpr int32_t kDashed = int32_t(0xFF00FF00u & 0x7FFFFFFFu);

// Pads on the left. Text already wider than the field comes back whole, not cut, and would push
// the columns after it to the right.
std::string Right(std::string_view s, size_t width) {
  return std::string(width > s.size() ? width - s.size() : 0, ' ') + std::string(s);
}
std::string Left(std::string_view s, size_t width) {
  return std::string(s) + std::string(width > s.size() ? width - s.size() : 0, ' ');
}
// Eight columns, a letter and a number right-aligned in seven, which fill columns 73 to 80 after
// 72 columns of content.
std::string Seq(char section, size_t n) { return std::string(1, section) + Right(std::to_string(n), 7); }

std::string FirstLine(std::string_view text) { return std::string(text.substr(0, text.find_first_of("\r\n"))); }

// A styled line gives its own width, and lineKind 0 gives none. Any other line is taken as one
// screen pixel wide, so its chart width is 1 / ViewZoom; the zoom test keeps the division away
// from zero.
int32_t FigureLineWidth(const TPolyObj& f) {
  StyledLineRec styled;
  if (GetStyledLine(f, styled)) return styled.width;
  if (f.lineKind == 0) return 0;
  return ViewZoom > 0 ? RoundClampInt32(1 / ViewZoom) : 1;
}

// A styled line's colour comes first. Without one, a figure with both a pixel line and a solid
// fill gives the fill's colour, since the second call reuses `color`; any other figure gives
// white.
int32_t FigureColor(const TPolyObj& f) {
  StyledLineRec styled;
  int32_t width = 0, color = 0;
  if (GetStyledLine(f, styled)) return styled.color & 0xFFFFFF;
  if (GetPixelLine(f, width, color) && GetSolidFill(f, color)) return color & 0xFFFFFF;
  return 0xFFFFFF;
}

int32_t FigureLineFont(const TPolyObj& f) {
  StyledLineRec styled;
  if (!GetStyledLine(f, styled)) return 0;
  return (styled.dash & 0x7FFFFFFF) == kDashed ? 2 : 0;
}

}  // namespace

// Rounding can leave a zero with a sign: -0.0004 becomes "-0.000", loses its minus and then its
// leading zero, and ends as ".000". The sign has to go first, as the zero is removed only at the
// very start of the text.
std::string FormatIgesReal(double v) {
  std::string s = platform::FixedDecimalText(v, 0, 3);
  if (s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos) s.erase(0, 1);
  if (s.compare(0, 2, "0.") == 0) s.erase(0, 1);
  return s;
}

// The point (1500, -250) gives "1.500,.250". The conversion to double comes before the negation,
// so the lowest int32_t value can't overflow.
std::string FormatIgesPoint(IPoint p) { return FormatIgesReal(p.x / 1000.0) + "," + FormatIgesReal(-double(p.y) / 1000.0); }

std::string IgesDateTime(const platform::LocalDateTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%02d%02d.%02d%02d%02d", t.year % 100, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// The width over 2000 is capped at 2 and then rounded: 500 gives 0, 2000 gives 1, and 4000 or more
// gives 2.
int32_t IgesLineWeight(int32_t width) {
  return RoundClampInt32(std::min(width / (kMaxLineWidth * 1000), kMaxLineWidth));
}

// The low byte is red, so 0x0000FF is pure red. The match is exact: a colour one step away from a
// listed one gives 8, as white does.
int32_t IgesColorNumber(int32_t color) {
  switch (color & 0xFFFFFF) {
    case 0: return 1;
    case 0x0000FF: return 2;
    case 0x00FF00: return 3;
    case 0xFF0000: return 4;
    case 0x00FFFF: return 5;
    case 0xFFFF00: return 6;
    case 0xFF00FF: return 7;
    default: return 8;
  }
}

// The point count is the nodes plus the start point, so `count` has to agree with the node list.
// The 1 announces x, y pairs and "0." is their common z. Only anchors are written, which makes a
// curved segment its chord. A start of (0, 0) with one node at (1000, 0) gives
// "106,1,2,0.,.000,.000,1.000,.000;".
std::string BuildIgesParameterData(const TContObj& c) {
  std::string s = "106,1," + std::to_string(c.count + 1) + ",0.," + FormatIgesPoint(c.start);
  for (const TNodeObj* n = c.first; n; n = n->next) s += "," + FormatIgesPoint(n->anchor);
  return s + ";";
}

void TIgesFile::WriteStartSection() { start.push_back(Left("begin of file", 72) + Seq('S', start.size() + 1)); }

// The parameters form one running text that is cut every 72 characters, even inside a parameter.
void TIgesFile::WriteGlobalSection(const std::vector<std::string>& parameters) {
  std::string run;
  for (size_t i = 0; i < parameters.size(); ++i) {
    run += (i ? "," : "") + parameters[i];
    while (run.size() > 72) {
      global.push_back(run.substr(0, 72) + Seq('G', global.size() + 1));
      run.erase(0, 72);
    }
  }
  // The loop leaves at most 72 characters, so the semicolon can make 73. Then a full line goes out
  // and the last one holds the ";" alone.
  run += ";";
  if (run.size() > 72) {
    global.push_back(run.substr(0, 72) + Seq('G', global.size() + 1));
    run.erase(0, 72);
  }
  global.push_back(Left(run, 72) + Seq('G', global.size() + 1));
}

// The parameter lines and the two directory lines point at each other: every parameter line
// carries the number of the first directory line, which in turn carries the number of the first
// parameter line. Both numbers are taken before anything is appended.
void TIgesFile::WriteEntity(const TContObj& contour, int32_t lineWeight, int32_t color, int32_t font) {
  // Each entity adds two directory lines, so these numbers run 1, 3, 5 and so on.
  const size_t de = directory.size() + 1;
  const size_t firstP = parameter.size() + 1;
  std::string text = BuildIgesParameterData(contour);
  while (!text.empty()) {
    size_t take = std::min<size_t>(text.size(), 64);
    // The cut falls after the last comma among the first 64 characters, which keeps a coordinate
    // whole on one line. Only a stretch without a comma is cut at 64.
    if (take < text.size()) {
      const size_t comma = text.rfind(',', take - 1);
      if (comma != std::string::npos) take = comma + 1;
    }
    // 64 columns of data, 8 for the directory number and 8 for the sequence make the 80 of a line.
    parameter.push_back(Left(text.substr(0, take), 64) + Right(std::to_string(de), 8) +
                        Seq('P', parameter.size() + 1));
    text.erase(0, take);
  }
  // Known only now, which is why the parameter lines come before the directory lines.
  const size_t lines = parameter.size() + 1 - firstP;
  const auto field = [](auto v) { return Right(std::to_string(v), 8); };
  directory.push_back(field(106) + field(firstP) + field(0) + field(font) + field(0) + field(0) + field(0) +
                      field(0) + Right("1", 8) + Seq('D', de));
  // Form 63 is a closed plane curve, 11 an open linear path.
  const int32_t form = IsContourClosed(contour) ? 63 : 11;
  directory.push_back(field(106) + field(lineWeight) + field(color) + field(lines) + field(form) + Right("", 8) +
                      Right("", 8) + Right("", 8) + field(0) + Seq('D', de + 1));
}

void TIgesFile::WriteTerminateSection() {
  const auto count = [](char c, size_t n) { return std::string(1, c) + Right(std::to_string(n), 7); };
  terminate.push_back(Left(count('S', start.size()) + count('G', global.size()) + count('D', directory.size()) +
                               count('P', parameter.size()),
                           72) +
                      "T      1");
}

std::string TIgesFile::Text() const {
  std::string out;
  for (const auto* section : {&start, &global, &directory, &parameter, &terminate})
    for (const std::string& line : *section) out += line + "\r\n";
  return out;
}

// Positions in the selection and in the set both count from 1. A selection without polygons still
// gives a file, with its directory and parameter sections empty.
std::string BuildIgesText(std::string_view fileName) {
  const IArrayObj& sel = *ChartEdit.selection;
  const ObjSetType& set = *ChartEdit.mainSet;
  if (sel.count == 0) return {};
  std::vector<const KvChartObject*> selected;
  for (int32_t i = 1; i <= sel.count; ++i) {
    const int32_t n = sel.values[size_t(i)];
    // Positions outside the set are passed over, so set.at isn't called with them.
    if (n >= 1 && n <= set.count) selected.push_back(&set.at(n));
  }
  std::string author = "author", company = "company", detail = "detail";
  for (const KvChartObject* o : selected) {
    std::string text;
    if (o->attr.kind == kKindRunText && o->runText)
      text = FirstLine(o->runText->text);
    else if (o->attr.kind == kKindPlainText && o->plainText)
      text = FirstLine(o->plainText->block.buffer.block);
    else
      continue;
    // The attribute name is compared in upper case and by its beginning, so "Author 2" also
    // counts. When several texts match, the last one in the selection wins; when none does, the
    // default word stays.
    const std::string name = TextToUpper(GetObjAttrName(o->attr));
    if (name.rfind("AUTHOR", 0) == 0) author = text;
    if (name.rfind("COMPANY", 0) == 0) company = text;
    if (name.rfind("DETAIL", 0) == 0) detail = text;
  }
  // Brings the frame up to date before its corners are read for the largest coordinate.
  UpdateSelectionFrame();
  const IRectObj& frame = SelectionFrame.worldFrame;
  const double largest = std::max({std::abs(double(frame.x1)), std::abs(double(frame.y1)), std::abs(double(frame.x2)),
                                   std::abs(double(frame.y2))});
  const std::string date = IgesDateTime(platform::ToLocal(platform::Now()));
  TIgesFile iges;
  iges.WriteStartSection();
  // The parameters are known by their position alone, so one added or removed shifts the meaning
  // of those after it. The first two declare the comma and the semicolon that WriteGlobalSection
  // and BuildIgesParameterData use.
  iges.WriteGlobalSection({"1H,", "1H;", HollerithText(detail), HollerithText(MakeWorkDirRelative(fileName)),
                           HollerithText("VELKAKV"), HollerithText("VVE"), "32", "38", "11", "38", "15",
                           HollerithText(detail), FormatIgesReal(1), "2", HollerithText("MM"), "5",
                           FormatIgesReal(kMaxLineWidth), HollerithText(date), FormatIgesReal(0.001),
                           FormatIgesReal(largest / 1000), HollerithText(author), HollerithText(company), "11", "0",
                           HollerithText(date), HollerithText("KVC")});
  for (const KvChartObject* o : selected) {
    // Text objects have given their words to the header above and become no entities.
    if (o->attr.kind != kKindPoly || !o->poly) continue;
    const TPolyObj& f = *o->poly;
    const int32_t weight = IgesLineWeight(FigureLineWidth(f));
    for (const auto& c : f.contours) iges.WriteEntity(*c, weight, IgesColorNumber(FigureColor(f)), FigureLineFont(f));
  }
  iges.WriteTerminateSection();
  return iges.Text();
}

bool ExportIGES(std::string_view fileName) {
  const std::string text = BuildIgesText(fileName);
  if (text.empty()) {
    EditorMessage(NothingSelectedText());
    return false;
  }
  return WriteExchangeFile(fileName, text);
}

}  // namespace kv
