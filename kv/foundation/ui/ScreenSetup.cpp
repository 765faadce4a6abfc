/*
 * Passes the primary screen's logical dots per inch to ComputeScreenMetrics, or 96 without a
 * screen.
 */
#include "kv/foundation/ui/ScreenSetup.h"

#include <QGuiApplication>
#include <QScreen>

#include "kv/foundation/ScreenMetrics.h"

namespace kv {

void ComputeScreenMetricsFromScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ComputeScreenMetrics(screen ? screen->logicalDotsPerInch() : 96.0);
}

}  // namespace kv
