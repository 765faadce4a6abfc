#pragma once
// Plate and plain-text lines drawn in window fonts through Qt.
namespace kv {

// Installs the painter and the measure of ChartText.h; the windows that show charts
// call it once.
void InstallChartTextPainter();

}  // namespace kv
