#pragma once
// HPGL plotter files: the reader takes the commands of each line (IN, PU, PD; the others
// are read and ignored) and builds straight-line contours, one figure per pen-down run;
// the writer puts every figure's contours out as a pen-up move and pen-down moves, one
// command a line. Both work in chart units with y negated, so a written file reads back
// in place.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kv/chart/Contour.h"
#include "kv/editors/exchange/ExchangeFiles.h"

namespace kv {

struct ObjSetType;

// "x" + separator + "-y".
std::string FormatHpglPoint(IPoint p, std::string_view separator);

class HpglReader {
 public:
  explicit HpglReader(ObjSetType& set) : set_(set) {}
  // One line of commands; false when a pen move among them had coordinates that are not
  // pairs of numbers within the chart's range (that command changes nothing).
  bool Line(std::string_view line);
  // One command without its ";".
  bool Command(std::string_view command);
  // Ends the open contour: with nodes it becomes a new figure of the set.
  void CloseContour();
  // Figures the full set refused.
  int32_t refused() const { return refused_; }

 private:
  ObjSetType& set_;
  bool PenDown(IPoint p);
  IPoint pen_{0, 0};
  std::unique_ptr<TContObj> open_;
  int32_t refused_ = 0;
};

// Every line of the text into the set; damaged lines are skipped and counted.
SkippedRecords ImportHpglText(std::string_view text, ObjSetType& set);
// The file into the main set; a read failure or skipped lines are reported.
void ImportHPGL(std::string_view fileName);
// The text of the whole main set as written by ExportHPGL.
std::string BuildHpglText();
bool ExportHPGL(std::string_view fileName);

}  // namespace kv
