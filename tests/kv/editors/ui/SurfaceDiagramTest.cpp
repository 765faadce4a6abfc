// The surface diagram window as VIEWSURFACE opens it: painted on its first showing, rows
// at the base height for an empty surface set, a raised surface drawn above them.
#include "kv/editors/exchange/SurfaceDiagram.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/exchange/MetafileImport.h"
#include "kv/editors/exchange/Surfaces.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/editors/ui/ExchangeWindows.h"
#include "tests/kv/editors/EditorFixture.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

class Diagram : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    SurfaceSet = 0;
    Surface = SurfaceParameters{};
    InstallExchangeHooks();
  }
  void TearDown() override {
    SurfaceSet = 0;
    SurfaceDiagramHook = nullptr;
    PyramidDialogHook = nullptr;
    MetafileClipboardHook = nullptr;
    MapPictureReadyHook = nullptr;
    EditorTest::TearDown();
  }
  // White pixels of the bitmap's row through a projected point.
  static int White(const SurfaceDiagram& d, double x, double y, double z) {
    int32_t px, py;
    ProjectDiagramPoint(d, x, y, z, px, py);
    return (GetBMFastPixel(d.bitmap, px, py) & 0xFFFFFF) == 0xFFFFFF;
  }
};

TEST_F(Diagram, AnEmptySurfaceDrawsItsRowsAtTheBase) {
  auto form = BuildDiagramForm();
  EXPECT_EQ(form->windowTitle(), "Diagram");
  EXPECT_EQ(form->ExitBtn->text(), "Exit");
  EXPECT_FALSE(form->drawn);
  form->show();
  ASSERT_TRUE(testsupport::WaitFor([&] { return form->drawn; }));
  const SurfaceDiagram& d = form->diagram;
  EXPECT_EQ(d.bitmap.width, 4 * form->PaintBox1->width());
  EXPECT_EQ(GetBMFastPixel(d.bitmap, 2, 2) & 0xFFFFFF, kDiagramBackground);
  for (double y = -500; y <= 1500; y += 320) EXPECT_TRUE(White(d, 100, y, 0)) << y;
  EXPECT_FALSE(White(d, 100, 20, 300));
  ASSERT_EQ(d.labels.size(), 3u);
  EXPECT_EQ(d.labels[2].text, "z=z(X,Y)");
  form->grab().save(QString::fromStdString(dir_.file("diagram-flat.png")));
  QTest::mouseClick(form->ExitBtn, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
}

TEST_F(Diagram, ViewSurfaceOpensTheWindowOverTheSurface) {
  // Diagram units become chart units in proportion to the visible chart's width.
  ViewZoom = 0.001;
  SetEditorViewRect();
  SurfaceSet = kSurfaceSlant;
  Surface.slantX = 100000;
  Surface.slantZ = 10000;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* form = qobject_cast<TDiagramForm*>(w);
      if (!form || !form->isVisible()) continue;
      EXPECT_TRUE(testsupport::WaitFor([&] { return form->drawn; }));
      seen = true;
      // The slant rises along x: a row's far grid point lies above the base, at the
      // slant's height there (277,600 chart units out: 27,760, in diagram units 138.8).
      EXPECT_FALSE(White(form->diagram, 1388, 76, 0));
      EXPECT_TRUE(White(form->diagram, 1388, 76, 138.8));
      form->grab().save(QString::fromStdString(dir_.file("diagram-slant.png")));
      form->ExitBtn->click();
    }
  });
  ExecChartEditorCommand("VIEWSURFACE");
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kvtest
