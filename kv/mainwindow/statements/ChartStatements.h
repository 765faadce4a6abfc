#pragma once
// The chart statement of programs: build, change, select, save and load the objects of
// the main chart by keyword and name. Failures are set as the current error.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct KvChartObject;

void ExecChartStatement(std::string_view keyword, std::string_view name, double a3, double a4, double a5,
                        double a6);

// The text builders, in a file of their own (the chart's text headers and the scene
// pictures' cannot meet in one file). The line goes into the text-line file; a text
// object named `name` is made from that file at (a3, a4), in the place of the object at
// `idx` when there is one: a vector text when a5 is 1, else a plain text ("Courier New"
// when a6 is 1).
void WriteChartTextLine(std::string_view line);
// "plate name | picture file": the picture placed at a chart point, replacing a plate of
// the same name where it stood. A missing or unreadable picture leaves the chart alone.
void NewChartPlate(std::string_view name, double a3, double a4);
// With nothing selected the name is the font file of new vector texts; with one object,
// a plain text's window font or a vector text's font file.
void ChartFontName(std::string_view name, int32_t selectedCount, int32_t selected);
// Size, colour and style of a plain or vector text; other kinds stay as they are.
void ChartTextFont(KvChartObject& o, double a3, double a4, double a5, double a6);
void NewChartText(std::string_view name, int32_t idx, double a3, double a4, double a5, double a6);

// The parameters a new dimension takes; 0 means the builder's default.
struct MeasureRec {
  double k[5] = {};
  std::string text;
  int32_t lineColour = 0;
  int32_t backColour = 0;
  int32_t textColour = 0;
  int32_t lineWidth = 0;
};
extern MeasureRec MeasureRecord;

}  // namespace kv
