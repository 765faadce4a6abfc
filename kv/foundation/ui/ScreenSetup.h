#pragma once
// Start-up step of the window side: the screen metrics from the main screen.

namespace kv {

// Computes the screen metrics from the main screen's logical pixels per inch.
void ComputeScreenMetricsFromScreen();

}  // namespace kv
