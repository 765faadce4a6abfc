#pragma once
// A chart view of w x h pixels over a fast bitmap, at zoom 1 with the world origin on
// the view's top-left pixel, so world and screen points coincide; the main set empty.
// Helpers build figures from point lists and write sets to text-comparable bytes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/kv/graphics/BitmapFixture.h"

namespace kvtest {

// A contour of straight nodes through the points; the first point is the start.
inline std::unique_ptr<kv::TContObj> Polyline(const std::vector<kv::IPoint>& points) {
  auto c = std::make_unique<kv::TContObj>();
  kv::InitContour(*c, points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    auto n = kv::NewNodeAt(points[i], kv::kNodeStraight);
    n->c1 = points[i - 1];
    kv::AddContourNode(*c, n);
  }
  return c;
}

inline std::unique_ptr<kv::TPolyObj> Figure(const std::vector<std::vector<kv::IPoint>>& contours) {
  auto f = std::make_unique<kv::TPolyObj>();
  kv::InitPoly(*f);
  for (const auto& points : contours) {
    auto c = Polyline(points);
    kv::AddPolyContour(*f, c);
  }
  return f;
}

inline std::vector<kv::IPoint> Square(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
}

inline std::unique_ptr<kv::KvChartObject> FigureObject(std::unique_ptr<kv::TPolyObj> f) {
  auto o = std::make_unique<kv::KvChartObject>();
  o->attr.kind = kv::kKindPoly;
  o->poly = std::move(f);
  return o;
}

// The written bytes of whatever `write` puts into a fresh stream.
template <typename F>
std::string WrittenBytes(F write, int32_t capacity = 1 << 22) {
  kv::TKvStream s;
  kv::InitKvStream(s, capacity);
  write(s);
  EXPECT_EQ(s.flag, 0);
  return std::string(s.buffer.begin(), s.buffer.begin() + s.position);
}

// A file of a stream's `bytes` as the stream is saved: their count, then the bytes.
inline std::string StreamFileBytes(const std::string& bytes) {
  const auto n = int32_t(bytes.size());
  return std::string(reinterpret_cast<const char*>(&n), 4) + bytes;
}

// A stream holding `bytes`, positioned at its start, ready to be read.
inline void StreamOf(kv::TKvStream& s, const std::string& bytes) {
  kv::InitKvStream(s, int32_t(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), s.buffer.begin());
}

class ChartFixture : public ::testing::Test {
 protected:
  void SetUp() override { Open(40, 30); }

  void TearDown() override {
    kv::DoneChartView();
    kv::PlotContext = kv::PlotContextRec{};
    kv::ViewZoom = 0.001;
    kv::ViewOrigin = {};
    kv::DrawingBreak = 0;
    ResetErrorState();
  }

  void Open(int32_t w, int32_t h) {
    ResetErrorState();
    kv::InitBMFast(canvasBitmap, w, h, 4);
    canvas = std::make_unique<kv::BMFastCanvas>(canvasBitmap);
    kv::IRectObj screen;
    kv::InitIRect(screen, 0, 0, w - 1, h - 1);
    kv::InitChartView(screen, canvas.get());
    kv::ViewZoom = 1;
    kv::ViewOrigin = kv::ScreenCentre;
    kv::SetChartViewRect(kv::ScreenViewRect);
    kv::ResizePlotBitmap(kv::ScreenClipRect);
    kv::SetPlotTarget(1);
    kv::SetPlotPenMode(kv::pmCopy);
  }

  kv::ObjSetType& Set() { return *kv::ChartEdit.mainSet; }

  int32_t Add(std::unique_ptr<kv::TPolyObj> f) {
    EXPECT_TRUE(kv::ObjSetAddPoly(Set(), f));
    return Set().count;
  }

  std::string SetBytes() {
    return WrittenBytes([this](kv::TKvStream& s) { kv::ObjSetWrite(Set(), s); });
  }

  kv::BMFast& Plot() { return *kv::PlotContext.bitmap; }

  kv::BMFast canvasBitmap;
  std::unique_ptr<kv::BMFastCanvas> canvas;
};

}  // namespace kvtest
