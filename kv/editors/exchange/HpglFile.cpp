/*
 * Reads plotter text into chart figures and writes the main set's figures out as plotter text.
 * HpglReader::Read cuts the text into mnemonics and their parameters, Command checks a whole
 * command before acting on it, and MoveTo adds to the open contour while the pen is down.
 * CloseContour then makes that contour a figure. Pen position, pen state, relative mode and label
 * terminator carry over between commands, so the order of the text matters. Whoever drives the
 * reader must close the last contour before taking its counts, as ImportHpglText does.
 */
#include "kv/editors/exchange/HpglFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/system/SystemStart.h"

namespace kv {

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Plotters take numbers with a fraction; the chart keeps whole units.
bool ReadHpglNumber(std::string_view text, double& v) {
  return ReadDecimalReal(text, v) && std::isfinite(v) && std::fabs(v) <= kMaxExchangeCoordinate;
}

// "10,20", "10 20" and "10,20,30,40": pairs of numbers separated by commas or blanks.
bool ReadHpglPairs(std::string_view params, std::vector<RealPoint>& pairs) {
  // Values gather here until there are two. A run of separators counts as one, so "10,,20" is the
  // pair 10, 20.
  double values[2] = {0, 0};
  int n = 0;
  size_t i = 0;
  while (i < params.size()) {
    while (i < params.size() && (params[i] == ',' || params[i] == ' ' || params[i] == '\t' || params[i] == '\r' ||
                                 params[i] == '\n'))
      ++i;
    size_t j = i;
    while (j < params.size() && params[j] != ',' && params[j] != ' ' && params[j] != '\t' && params[j] != '\r' &&
           params[j] != '\n')
      ++j;
    if (j == i) break;
    if (!ReadHpglNumber(params.substr(i, j - i), values[n])) return false;
    if (++n == 2) {
      pairs.push_back({values[0], values[1]});
      n = 0;
    }
    i = j;
  }
  // A number left without a partner makes the parameters damaged, as in "10,20,30". No parameters
  // at all is valid, so a bare "PU;" passes with no pairs.
  return n == 0;
}

}  // namespace

// The y is widened before it is negated, because the lowest 32-bit value has no positive
// counterpart in 32 bits.
std::string FormatHpglPoint(IPoint p, std::string_view separator) {
  return std::to_string(p.x) + std::string(separator) + std::to_string(-int64_t(p.y));
}

// `i` moves only through `advance`, which keeps `line` in step with it; changing `i` directly
// would make the reported line numbers wrong.
void HpglReader::Read(std::string_view text, SkippedRecords& skipped) {
  size_t i = 0;
  int32_t line = 1, lastNoted = 0;
  const size_t n = text.size();
  // Moves on to `to`, counting the lines passed.
  const auto advance = [&](size_t to) {
    to = std::min(to, n);
    // Line breaks as the exchange files count them: LF, CR LF or a lone CR.
    for (; i < to; ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= n || text[i + 1] != '\n'))) ++line;
  };
  const auto skipTo = [&](char c) {
    const size_t at = text.find(c, i);
    advance(at == std::string_view::npos ? n : at + 1);
  };
  while (i < n) {
    // Whatever does not start a two-letter mnemonic, such as a stray ";" or digit, is passed one
    // character at a time without being noted as damage.
    if (!IsLetter(text[i]) || i + 1 >= n || !IsLetter(text[i + 1])) {
      advance(i + 1);
      continue;
    }
    // Taken before the parameters are read, since these may run over several lines and the report
    // should name the line of the mnemonic.
    const int32_t at = line;
    const char word[3] = {CharToUpper(text[i]), CharToUpper(text[i + 1]), 0};
    const std::string_view w(word, 2);
    advance(i + 2);
    // Label text has to be jumped over whole: a word such as "PUMP" in it would otherwise be read
    // as a PU command.
    if (w == "LB" || w == "BL" || w == "WD") {  // text up to the label terminator
      skipTo(terminator_);
      continue;
    }
    if (w == "DT") {
      // "DT#;" makes "#" the terminator, and "DT;" brings back the default character 3.
      terminator_ = i < n && text[i] != ';' ? text[i] : '\x03';
      skipTo(';');
      continue;
    }
    if (w == "PE" || w == "SM") {  // encoded or symbol characters, not mnemonics
      if (w == "SM" && i < n) advance(i + 1);
      skipTo(';');
      continue;
    }
    if (w == "CO") {  // a comment's text may hold ";" between its quotes
      const size_t open = text.find_first_not_of(" \t", i);
      if (open != std::string_view::npos && text[open] == '"') {
        advance(open + 1);
        skipTo('"');
      }
      skipTo(';');
      continue;
    }
    // Parameters also end at a letter or an escape character, so "PU10,20PD30,40;" is read as two
    // commands.
    size_t end = i;
    while (end < n && text[end] != ';' && !IsLetter(text[end]) && text[end] != '\x1b') ++end;
    line_ = at;
    if (!Command(w, text.substr(i, end - i)) && at != lastNoted) {
      skipped.Note(at);  // a line counts once, however many of its commands were damaged
      lastNoted = at;
    }
    // A ";" is consumed with its command, but a letter is left in place because it begins the next
    // one.
    advance(end < n && text[end] == ';' ? end + 1 : end);
  }
}

// False means damaged coordinates, and then pen, mode and contour are as before. A mnemonic not
// handled here gives true without raising `known_`, so a file of nothing but such commands is
// still reported as the wrong format.
bool HpglReader::Command(std::string_view word, std::string_view params) {
  const bool up = word == "PU", down = word == "PD", absolute = word == "PA", relative = word == "PR";
  if (word == "IN" || word == "DF") {
    if (word == "IN") {
      open_.reset();
      runCut_ = false;
      pen_ = {0, 0};
      down_ = false;
    }
    relative_ = false;
    terminator_ = '\x03';
    ++known_;
    return true;
  }
  if (!up && !down && !absolute && !relative) return true;
  std::vector<RealPoint> pairs;
  if (!ReadHpglPairs(params, pairs)) return false;
  ++known_;
  // Where the pen goes, all checked before it moves.
  const bool rel = relative || (relative_ && !absolute);
  std::vector<IPoint> targets;
  targets.reserve(pairs.size());
  // Doubles hold the running position so that a relative move past the 32-bit range is caught by
  // the check below instead of overflowing.
  double x = pen_.x, y = pen_.y;
  // Each relative pair starts from the one before it, and y is subtracted because the chart's y is
  // the plotter's negated. With the pen at chart point (100,-50), "PR10,20" leads to (110,-70).
  for (const RealPoint& q : pairs) {
    x = rel ? x + std::nearbyint(q.x) : std::nearbyint(q.x);
    y = rel ? y - std::nearbyint(q.y) : -std::nearbyint(q.y);
    if (std::fabs(x) > kMaxExchangeCoordinate || std::fabs(y) > kMaxExchangeCoordinate) return false;
    targets.push_back({int32_t(x), int32_t(y)});
  }
  // The mode changes only now, after the pairs have passed, and it stays for later PU and PD
  // commands, which follow it too.
  if (absolute) relative_ = false;
  if (relative) relative_ = true;
  // The contour is closed before the pen moves, so the travel with the pen up is not drawn.
  if (up) {
    CloseContour();
    down_ = false;
  }
  if (down) down_ = true;
  for (IPoint p : targets) MoveTo(p);
  return true;
}

// A contour is opened by the first move with the pen down, starting where the pen stood, and not
// by PD itself. "PU0,0;PD10,0;PD10,10;" gives a start at (0,0) and nodes at (10,0) and (10,-10).
void HpglReader::MoveTo(IPoint p) {
  if (down_) {
    if (!open_) {
      open_ = std::make_unique<TContObj>();
      InitContour(*open_, pen_);
      openLine_ = line_;
    }
    auto node = NewNodeAt(p, kNodeStraight);
    // Set before the node is added, while `last` is still the point this line comes from; the
    // first node takes the contour's start.
    node->c1 = open_->last ? open_->last->anchor : open_->start;
    // A full contour refuses further nodes; the pen still moves, and the points it
    // drew past the cap are counted for the report.
    if (!AddContourNode(*open_, node)) {
      // Only the first refused point of a contour opens a new run; the later ones just raise the
      // count.
      points_.Note(line_, 1, !runCut_);
      runCut_ = true;
    }
  }
  pen_ = p;
}

// Moving `open_` out leaves it empty, so the next pen-down move begins a fresh contour, and
// clearing `runCut_` lets that contour report an overflow of its own.
void HpglReader::CloseContour() {
  runCut_ = false;
  std::unique_ptr<TContObj> cont = std::move(open_);
  if (!cont || cont->count == 0) return;
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  AddPolyContour(*figure, cont);
  if (!ObjSetAddPoly(set_, figure)) {
    // Each refused figure is a run by itself, placed at the line where its drawing began and not
    // where the pen was lifted.
    figures_.limit = set_.capacity;
    figures_.Note(openLine_, 1, true);
  }
}

SkippedRecords ImportHpglText(std::string_view text, ObjSetType& set) {
  SkippedRecords skipped;
  HpglReader reader(set);
  reader.Read(text, skipped);
  // Text may end with the pen still down. The last contour must be closed before the counts are
  // copied, because closing it can itself add a figure that was left out.
  reader.CloseContour();
  skipped.points = reader.pointsLeftOut();
  skipped.objects = reader.figuresLeftOut();
  skipped.known = reader.known();
  return skipped;
}

void ImportHPGL(std::string_view fileName) {
  std::string bytes;
  if (!ReadExchangeFile(fileName, bytes)) return;
  const SkippedRecords skipped = ImportHpglText(bytes, *ChartEdit.mainSet);
  // With no known command the pen never moved, so the set has gained no figure when this error is
  // raised.
  if (skipped.known == 0) return PushErrorNumberText(kErrExchangeFormat, "\"" + std::string(fileName) + "\"");
  const std::string report = skipped.Text();
  if (!report.empty()) EditorMessage("\"" + std::string(fileName) + "\": " + report);
}

// The whole main set is written, whatever is selected. Each contour opens with its own PU, so a
// figure of three contours reads back as three figures.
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

bool ExportHPGL(std::string_view fileName) {
  // A plot of no line is no plot: the chart's figures hold no contour.
  bool lines = false;
  const ObjSetType& set = *ChartEdit.mainSet;
  // Uses the same kind and figure test as BuildHpglText, so a chart that passes has at least one
  // contour to write.
  for (int32_t i = 1; i <= set.count && !lines; ++i)
    lines = set.at(i).attr.kind == kKindPoly && set.at(i).poly && set.at(i).poly->count() > 0;
  if (!lines) {
    EditorMessage(ConfigurationSays("The chart holds no figure to plot: nothing was written",
                                    "Чертежът няма фигура за чертане: нищо не е записано"));
    return false;
  }
  return WriteExchangeFile(fileName, BuildHpglText());
}

}  // namespace kv
