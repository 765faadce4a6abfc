#pragma once
// IGES files of the selected figures: five fixed-column sections (start, global,
// directory, parameter, terminate) of 80-column lines; every contour is one copious-data
// entity (type 106) of x, y pairs in thousandths of chart units, y negated. Author,
// organisation and product texts come from text objects named for them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "platform/Clock.h"

namespace kv {

// 3 decimals, no "0" before the point: 0.001 gives .001, -0.5 gives -0.500.
std::string FormatIgesReal(double v);
std::string FormatIgesPoint(IPoint p);
// "yymmdd.hhnnss" of the time, formatted here (the program's date format stays).
std::string IgesDateTime(const platform::LocalDateTime& t);
int32_t IgesLineWeight(int32_t width);
int32_t IgesColorNumber(int32_t color);
std::string BuildIgesParameterData(const TContObj& contour);

class TIgesFile {
 public:
  std::vector<std::string> start, global, directory, parameter, terminate;

  void WriteStartSection();
  void WriteGlobalSection(const std::vector<std::string>& parameters);
  // One entity: its parameter lines, then its two directory lines.
  void WriteEntity(const TContObj& contour, int32_t lineWeight, int32_t color, int32_t font);
  void WriteTerminateSection();
  std::string Text() const;  // every line with CR LF
};

// The file of the selection; empty when nothing is selected.
std::string BuildIgesText(std::string_view fileName);
// False when nothing was written: nothing selected, or the file failed (reported).
bool ExportIGES(std::string_view fileName);

}  // namespace kv
