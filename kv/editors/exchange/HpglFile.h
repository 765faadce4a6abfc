#pragma once
// HPGL plotter files: the reader builds straight-line contours, one figure per pen-down
// run; the writer puts every figure's contours out as a pen-up move and pen-down moves, one
// command a line. Both work in chart units with y negated, so a written file reads back
// in place.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/editors/exchange/ExchangeFiles.h"

namespace kv {

struct ObjSetType;

// "x" + separator + "-y".
std::string FormatHpglPoint(IPoint p, std::string_view separator);

// Reads plotter commands as a plotter does: two-letter mnemonics in any case, parameters
// up to ";" or the next mnemonic, across lines; PA and PR switch between absolute and
// relative moves, PU, PD, PA and PR move through their pairs with the pen up or down, and a
// label's text (LB, up to its terminator, which DT sets) is skipped, not read as commands.
class HpglReader {
 public:
  explicit HpglReader(ObjSetType& set) : set_(set) { points_.limit = kMaxContourNodes; }
  // All of the text; the lines of commands whose coordinates were not pairs of numbers
  // within the chart's range (such a command changes nothing) are noted in `skipped`.
  void Read(std::string_view text, SkippedRecords& skipped);
  // Ends the open contour: with nodes it becomes a new figure of the set.
  void CloseContour();
  // The pen-down points a full contour could not take, by the line where the run passed
  // its limit, and the figures a full set could not take, by the line where they began.
  const LeftOutItems& pointsLeftOut() const { return points_; }
  const LeftOutItems& figuresLeftOut() const { return figures_; }
  // Commands of the plotter language that were read as such.
  int32_t known() const { return known_; }

 private:
  bool Command(std::string_view word, std::string_view params);
  void MoveTo(IPoint p);
  ObjSetType& set_;
  IPoint pen_{0, 0};
  bool down_ = false;
  bool relative_ = false;
  char terminator_ = '\x03';
  std::unique_ptr<TContObj> open_;
  int32_t line_ = 1;        // of the command being read
  int32_t openLine_ = 1;    // where the open contour began
  bool runCut_ = false;     // the open contour has refused a point
  int32_t known_ = 0;
  LeftOutItems points_;
  LeftOutItems figures_;
};

// Every line of the text into the set; damaged lines are skipped and counted, and so is
// what a full contour or a full set left out.
SkippedRecords ImportHpglText(std::string_view text, ObjSetType& set);
// The file into the main set; a read failure or skipped lines are reported.
void ImportHPGL(std::string_view fileName);
// The text of the whole main set as written by ExportHPGL.
std::string BuildHpglText();
bool ExportHPGL(std::string_view fileName);

}  // namespace kv
