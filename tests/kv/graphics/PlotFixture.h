#pragma once
// A plot bitmap of a few pixels as the plot target, its clip rectangle the whole bitmap,
// white opaque one-pixel pen; the plotter's shared state is put back afterwards.
#include <gtest/gtest.h>

#include "kv/foundation/HardStack.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/kv/graphics/BitmapFixture.h"

namespace kvtest {

class PlotFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    savedClip = kv::ScreenClipRect;
    savedZoom = kv::ViewZoom;
    Target(12, 8);
  }

  void TearDown() override {
    kv::DonePlotContext();
    kv::FreePlotPixelStack();
    kv::FreePlotStateStack();
    kv::PlotContext = kv::PlotContextRec{};
    kv::ChartBackColor = 0;
    kv::ScreenClipRect = savedClip;
    kv::ViewZoom = savedZoom;
    kv::ResetGradientState();
    ResetErrorState();
  }

  // A fresh w x h plot bitmap, black, as the target; pen white, opaque, width 1.
  void Target(int32_t w, int32_t h) {
    kv::InitIRect(kv::ScreenClipRect, 0, 0, w - 1, h - 1);
    kv::DonePlotContext();
    kv::PlotContext = kv::PlotContextRec{};
    kv::CreatePlotStateStack();
    kv::CreatePlotPixelStack();
    kv::InitPlotContext();
    kv::SetPlotTarget(1);
    kv::SetPlotPenMode(kv::pmCopy);
    kv::ResetGradientState();
  }

  kv::BMFast& Bitmap() { return *kv::PlotContext.bitmap; }
  std::string Text() { return BitmapText(Bitmap()); }

  kv::IRectObj savedClip;
  double savedZoom = 1;
};

}  // namespace kvtest
