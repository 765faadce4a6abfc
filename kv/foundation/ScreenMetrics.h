#pragma once
// Screen metrics and the size scale, computed once at start-up before any window is
// built; every computed control size and margin passes through ScaleSize.
#include <cstdint>

namespace kv {

extern double ScreenScaleFactor;
extern double MmPerPixel;
extern int32_t SmallFontSize;
extern int32_t StatusBarHeight;
extern int32_t MainFontSize;
extern int32_t ButtonLineHeight;

int32_t ScaleSize(int32_t n);
// `dpi`: the main screen's logical pixels per inch; a value that is not positive
// counts as 96.
void ComputeScreenMetrics(double dpi);

}  // namespace kv
