#pragma once
// The chart statement of programs: build, change, select, save and load the objects of
// the main chart by keyword and name. Failures are set as the current error.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

void ExecChartStatement(std::string_view keyword, std::string_view name, double a3, double a4, double a5,
                        double a6);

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
