#include "kv/foundation/ScreenMetrics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {

double ScreenScaleFactor = 1.0;
double MmPerPixel = 25.4 / 96.0;
int32_t SmallFontSize = 7;
int32_t StatusBarHeight = 20;
int32_t MainFontSize = 11;
int32_t ButtonLineHeight = 22;

int32_t RoundHalfEven(double v) {
  if (std::isnan(v)) return 0;
  const double r = v - std::remainder(v, 1.0);  // remainder() ties to even
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::clamp(r, lo, hi));
}

int32_t ScaleSize(int32_t n) { return RoundHalfEven(n * ScreenScaleFactor); }

void ComputeScreenMetrics(double dpi) {
  if (!(dpi > 0)) dpi = 96.0;
  MmPerPixel = 25.4 / dpi;
  SmallFontSize = std::max(ScaleSize(5), 7);
  StatusBarHeight = RoundHalfEven(SmallFontSize * 20.0 / 7.0);
  MainFontSize = std::max(ScaleSize(7), 8);
  ButtonLineHeight = ScaleSize(7) + MainFontSize + 7;
}

}  // namespace kv
