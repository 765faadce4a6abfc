/*
 * Derives pixel sizes for fonts, status bar and button line from the scale factor and the screen's
 * dpi.
 */
#include "kv/foundation/ScreenMetrics.h"

#include "kv/foundation/Checked.h"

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

int32_t ScaleSize(int32_t n) { return RoundClampInt32(n * ScreenScaleFactor); }

void ComputeScreenMetrics(double dpi) {
  // Written as a negation so that NaN also falls back to 96.
  if (!(dpi > 0)) dpi = 96.0;
  MmPerPixel = 25.4 / dpi;
  SmallFontSize = std::max(ScaleSize(5), 7);
  StatusBarHeight = RoundClampInt32(SmallFontSize * 20.0 / 7.0);
  MainFontSize = std::max(ScaleSize(7), 8);
  ButtonLineHeight = ScaleSize(7) + MainFontSize + 7;
}

}  // namespace kv
