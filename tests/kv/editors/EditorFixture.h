#pragma once
// The chart editor without its window: the shared view over a fast bitmap of w x h at
// zoom 1 with world (0, 0) on the top-left pixel, the editor state set up as its start
// does, redraws open, and a scratch folder for chart files. Helpers add squares and
// write chart files with our own writer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartObjectCommands.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/foundation/ErrorStateReset.h"
#include "tests/support/TempDir.h"

namespace kvtest {

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetErrorState();
    savedWorkDir_ = kv::WorkDir;
    kv::WorkDir = dir_.path();
    kv::InitBMFast(bitmap_, 200, 150, 4);
    canvas_ = std::make_unique<kv::BMFastCanvas>(bitmap_);
    kv::IRectObj screen;
    kv::InitIRect(screen, 0, 0, 199, 149);
    kv::InitChartView(screen, canvas_.get());
    kv::PlotContext.bitmap = std::make_unique<kv::BMFast>();
    kv::InitChartEditor();
    kv::ChartPaintArea = screen;
    kv::NewChartDocument(false);
    ShowWholeWorldAtZoomOne();
    kv::EditorRedrawGate = 1;
  }
  void TearDown() override {
    kv::EditorWindow = kv::ChartEditorWindowHooks{};
    kv::DoneChartEditor();
    kv::DoneChartView();
    kv::PlotContext = kv::PlotContextRec{};
    kv::ObjectClipboard.reset();
    kv::WorkDir = savedWorkDir_;
    ResetErrorState();
  }

  static void ShowWholeWorldAtZoomOne() {
    kv::ViewZoom = 1;
    kv::ViewOrigin = {100, 75};
    kv::SetEditorViewRect();
    kv::ResizePlotBitmap(kv::ScreenClipRect);
  }

  static kv::ObjSetType& Set() { return *kv::ChartEdit.mainSet; }

  // A square figure from (x1, y1) to (x2, y2), named.
  static int32_t AddSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const std::string& name = "",
                           const std::string& command = "") {
    auto f = Figure({Square(x1, y1, x2, y2)});
    EXPECT_TRUE(kv::ObjSetAddPoly(Set(), f));
    if (!name.empty()) kv::SetObjAttrName(Set().at(Set().count).attr, name);
    Set().at(Set().count).attr.command = command;
    return Set().count;
  }

  static std::string Name(int32_t n) { return kv::GetObjAttrName(Set().at(n).attr); }
  static std::string Names() {
    std::string s;
    for (int32_t i = 1; i <= Set().count; ++i) s += (i > 1 ? "," : "") + Name(i);
    return s;
  }
  static std::string Selection() {
    std::string s;
    for (int32_t i = 1; i <= kv::ChartEdit.selection->count; ++i)
      s += (i > 1 ? "," : "") + std::to_string(kv::ChartEdit.selection->values[size_t(i)]);
    return s;
  }
  static void Select(const std::vector<int32_t>& positions) {
    kv::ClearAllPicks();
    for (int32_t p : positions) kv::PushIArray(*kv::ChartEdit.selection, p);
    kv::UpdateSelectionFrame();
    kv::CentrePivot();
  }
  static kv::IRectObj Bounds(int32_t n) {
    kv::IRectObj b;
    kv::ChartObjectBounds(Set().at(n), b);
    return b;
  }
  static std::string Errors() {
    std::string out;
    for (int32_t i = 0; kv::ErrorTextStack && i < kv::ErrorTextStack->count; ++i)
      out += kv::HardStackText(*kv::ErrorTextStack, i) + "\n";
    return out;
  }

  // Writes the current document to the file with the chart writer and empties it again.
  std::string WriteChart(const std::string& name) {
    const std::string file = dir_.file(name);
    EXPECT_TRUE(kv::SaveChartFile(file, 1));
    kv::ClearAllPicks();
    kv::ObjSetFree(Set());
    kv::ObjSetInit(Set(), kv::kMaxObjSetCapacity);
    return file;
  }

  testsupport::TempDir dir_;
  kv::BMFast bitmap_;
  std::unique_ptr<kv::BMFastCanvas> canvas_;
  std::string savedWorkDir_;
};

}  // namespace kvtest
