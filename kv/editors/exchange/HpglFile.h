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

// The pen-down points a contour could not take (it holds at most kMaxContourNodes): how
// many, and the lines where a run first passed the cap.
struct LeftOutPoints {
  int32_t count = 0;
  int32_t runs = 0;            // the runs that passed the cap
  std::vector<int32_t> lines;  // of the first few of them
  // "4000 points left out: ..." in the configuration's language, or empty when none.
  std::string Text() const;
};

// Reads plotter commands as a plotter does: two-letter mnemonics in any case, parameters
// up to ";" or the next mnemonic, across lines; PA and PR switch between absolute and
// relative moves, PU, PD, PA and PR move through their pairs with the pen up or down, and a
// label's text (LB, up to its terminator, which DT sets) is skipped, not read as commands.
class HpglReader {
 public:
  explicit HpglReader(ObjSetType& set) : set_(set) {}
  // All of the text; the lines of commands whose coordinates were not pairs of numbers
  // within the chart's range (such a command changes nothing) are noted in `skipped`.
  void Read(std::string_view text, SkippedRecords& skipped);
  // Ends the open contour: with nodes it becomes a new figure of the set.
  void CloseContour();
  // Figures the full set refused.
  int32_t refused() const { return refused_; }
  const LeftOutPoints& leftOut() const { return leftOut_; }

 private:
  bool Command(std::string_view word, std::string_view params);
  void MoveTo(IPoint p);
  ObjSetType& set_;
  IPoint pen_{0, 0};
  bool down_ = false;
  bool relative_ = false;
  char terminator_ = '\x03';
  std::unique_ptr<TContObj> open_;
  int32_t refused_ = 0;
  int32_t line_ = 1;        // of the command being read
  bool runCut_ = false;     // the open contour has refused a point
  LeftOutPoints leftOut_;
};

// Every line of the text into the set; damaged lines are skipped and counted, and the
// points past a contour's cap, when asked for.
SkippedRecords ImportHpglText(std::string_view text, ObjSetType& set, LeftOutPoints* leftOut = nullptr);
// The file into the main set; a read failure or skipped lines are reported.
void ImportHPGL(std::string_view fileName);
// The text of the whole main set as written by ExportHPGL.
std::string BuildHpglText();
bool ExportHPGL(std::string_view fileName);

}  // namespace kv
