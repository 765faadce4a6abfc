#pragma once
// The chart editor window offscreen, from a started run-time in a copy of the shipped
// folder: a step runs on the open editor from its own loop, charts are made and read back
// with our own chart writer and reader, and the mouse drags as a hand does.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/editors/ui/EditorWindowSupport.h"

namespace kvtest {

using namespace kv;

class ChartEditorWindow : public EditorWindowTest {
 protected:
  // Runs `step` on the open editor from its event loop; the editor is closed after it
  // unless the step closed it, so a failed check never hangs.
  std::string Edit(const std::string& file, std::function<void(TVEForm&)> step) {
    StepWhenOpen<TVEForm>(OpenChartEditorForm, std::move(step), [](TVEForm& f) {
      EditorClosing = 1;
      f.done(0);
    });
    return RunChartEditor(file);
  }

  struct Shape {
    std::vector<IPoint> points;
    std::string name;
    std::string command;
  };
  // A chart file of named figures with click commands, seen at zoom 1 around `origin`.
  std::string ChartOfShapes(const std::string& name, const std::vector<Shape>& shapes, IPoint origin = {100, 100}) {
    std::vector<std::unique_ptr<TPolyObj>> figures;
    for (const Shape& shape : shapes) figures.push_back(Figure({shape.points}));
    return ChartOfFigures(name, std::move(figures), shapes, origin);
  }
  // The same of figures made by the caller (curved ones too), unnamed.
  std::string ChartOfFigures(const std::string& name, std::vector<std::unique_ptr<TPolyObj>> figures,
                             const std::vector<Shape>& shapes = {}, IPoint origin = {100, 100}) {
    IRectObj box;
    InitIRect(box, 0, 0, 399, 299);
    BMFast bitmap;
    InitBMFast(bitmap, 400, 300, 4);
    BMFastCanvas canvas(bitmap);
    InitChartView(box, &canvas);
    for (size_t i = 0; i < figures.size(); ++i) {
      ObjSetAddPoly(*ChartEdit.mainSet, figures[i]);
      if (i >= shapes.size()) continue;
      const Shape& shape = shapes[i];
      KvChartObject& o = ChartEdit.mainSet->at(ChartEdit.mainSet->count);
      if (!shape.name.empty()) SetObjAttrName(o.attr, shape.name);
      o.attr.command = shape.command;
      o.attr.style = shape.command.empty() ? 0 : 1;  // only active objects keep a command
    }
    ViewZoom = 1;
    ViewOrigin = origin;
    const std::string file = dir_.file(name);
    EXPECT_TRUE(SaveChartFile(file, 1));
    DoneChartView();
    PlotContext = PlotContextRec{};
    return file;
  }
  std::string ChartOf(const std::string& name, const std::vector<std::vector<IPoint>>& figures) {
    std::vector<Shape> shapes;
    for (const auto& points : figures) shapes.push_back({points, "", ""});
    return ChartOfShapes(name, shapes);
  }

  static std::vector<IRectObj> BoundsIn(const std::string& file) {
    ObjSetType set;
    std::string scope;
    EXPECT_TRUE(ReadChartFile(set, file, kEditorStreamCapacity, scope, false));
    std::vector<IRectObj> out;
    for (int32_t i = 1; i <= set.count; ++i) {
      IRectObj b;
      ChartObjectBounds(set.at(i), b);
      out.push_back(b);
    }
    return out;
  }

  static QPoint HandleCentre(int32_t n) {
    const IRectObj& r = (*HandleRects)[size_t(n)];
    return {(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
  }
  static std::string SelectionText() {
    std::string s;
    for (int32_t i = 1; i <= ChartEdit.selection->count; ++i)
      s += (i > 1 ? "," : "") + std::to_string(ChartEdit.selection->values[size_t(i)]);
    return s;
  }
};

}  // namespace kvtest
