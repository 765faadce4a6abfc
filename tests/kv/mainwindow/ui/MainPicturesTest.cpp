// The main window's pictures and pages, offscreen in the shipped folder: global command 7
// opens the pixel editor on a collection, EDITVVEIMAGE takes a scene object's picture
// through the pixel editor and back, and global command 23 prints the chart with the
// scene objects into a PDF that poppler reads back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/ChartPrintDialogs.h"
#include "kv/editors/ui/PEditForm.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PixColl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Paths.h"
#include "platform/TerminationEnd.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

constexpr int32_t kBlue = 0xFF0000;

class MainPictures : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    WriteScene();
  }
  // The shipped scene: one 64 x 64 blue square anchored at (0, 0).
  void WriteScene() { WriteStillSquareScene(dir_.file("KvScene.kvo"), 64, kBlue); }
  static void Global(int32_t number, std::string_view text) {
    GlobalCommand c;
    c.number = number;
    c.text = std::string(text);
    ExecGlobalCommand(c);
  }
  // Runs `step` in the open pixel editor from its own loop.
  static void InPixelEditor(std::function<void(TPEditForm&)> step) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
      TPEditForm* f = OpenPixelEditorForm();
      if (!f || !f->isVisible() || QApplication::activeModalWidget() != f || !PixEd.coll) return;
      timer->stop();
      timer->deleteLater();
      step(*f);
    });
    timer->start(5);
  }

};

TEST_F(MainPictures, CommandSevenOpensThePixelEditorOnACollection) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  {
    PixCollObj c;
    InitPicCollection(c, 10, 6, 3);
    AttachPicCollectionView(c);
    InsertPicCollectionFrame(c, 0);
    InsertPicCollectionFrame(c, 1);
    SavePicCollection(c, dir_.file("TWO.VPE"));
    DonePicCollection(c);
  }
  int32_t frames = 0, width = 0;
  InPixelEditor([&](TPEditForm& f) {
    frames = PixEd.coll->frameCount;
    width = PixEd.pic.picture->width;
    f.close();
  });
  Global(7, "'TWO.VPE'");
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(width, 10);
  EXPECT_FALSE(HasPendingError());
  form.close();
}

TEST_F(MainPictures, APicturesPixelsGoThroughThePixelEditorAndComeBackOnOk) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  ASSERT_EQ(ObjectSet->Count, 1);
  dir_.write("TEMPOBJECTPIC___.VPE", "the user's own");
  Global(6, "'SELECTONE','1'");
  // Cancel leaves the picture as it was.
  QString caption;
  InPixelEditor([&caption](TPEditForm& f) {
    caption = f.windowTitle();
    EXPECT_TRUE(f.ModalPanel->isVisible());
    EXPECT_EQ(PixEd.pic.picture->width, 64);
    SetBMFastPixel(*PixEd.pic.picture, 3, 3, 0x0000FF);
    // The drawing was never stored: closing asks, and No drops it.
    testsupport::WhenModal<TOkDialog>([](TOkDialog* d) { d->NoBtn->click(); });
    f.CancelSBtn->click();
  });
  Global(6, "'EDITVVEIMAGE',0,0,0");
  EXPECT_EQ(GetBMFastPixel(ObjectSet->At(1)->Picture->Still->Image, 3, 3) & 0xFFFFFF, kBlue);
  EXPECT_EQ(caption, "TEMPOBJECTPIC___.VPE") << "the private folder means nothing to the user";
  // Ok brings the edit back.
  InPixelEditor([](TPEditForm& f) {
    SetBMFastPixel(*PixEd.pic.picture, 3, 3, 0x0000FF);
    f.OkSBtn->click();
  });
  Global(6, "'EDITVVEIMAGE',0,0,0");
  const TObjectPicture& p = *ObjectSet->At(1)->Picture;
  ASSERT_TRUE(p.Still);
  EXPECT_EQ(GetBMFastPixel(p.Still->Image, 3, 3) & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(GetBMFastPixel(p.Still->Image, 4, 4) & 0xFFFFFF, kBlue);
  EXPECT_EQ(dir_.read("TEMPOBJECTPIC___.VPE"), "the user's own");
  EXPECT_FALSE(HasPendingError());
  form.close();
}

// Ended from outside while an object's picture is edited, the drawing is kept where the
// person finds it, under a name that says what it is: the editor's own file lies in a
// scratch folder that goes with the program.
TEST_F(MainPictures, ATerminationKeepsAnObjectsPictureInTheWorkingFolder) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  Global(6, "'SELECTONE','1'");
  bool edited = false;
  InPixelEditor([&](TPEditForm&) {
    SetBMFastPixel(*PixEd.pic.picture, 3, 3, 0x0000FF);
    edited = true;
    platform::EndAsTerminated([&form] { form.close(); });
  });
  QTimer::singleShot(0, &form, [] { Global(6, "'EDITVVEIMAGE',0,0,0"); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
  ASSERT_TRUE(edited);
  ASSERT_TRUE(platform::FileExists(dir_.file("object picture.VPE.save")));
  PixCollObj kept;
  LoadPicCollection(kept, dir_.file("object picture.VPE.save"));
  ASSERT_EQ(kept.frameCount, 1);
  AttachPicCollectionView(kept);
  SelectPicCollectionFrame(kept, 1);
  EXPECT_EQ(GetBMFastPixel(*kept.frameView, 3, 3) & 0xFFFFFF, 0x0000FF);
  EXPECT_EQ(GetBMFastPixel(*kept.frameView, 4, 4) & 0xFFFFFF, kBlue);
  DonePicCollection(kept);
  ClearAllErrors();
}

TEST_F(MainPictures, CommandTwentyThreePrintsTheChartWithItsSceneObjects) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  const std::string pdf = dir_.file("SCENE.PDF");
  QPrinter& printer = PreviewPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  testsupport::WhenModal<TKvPreviewDlg>([](TKvPreviewDlg* d) { d->OKBtn->click(); });
  Global(23, "");
  printer.setOutputFileName(QString());
  printer.setOutputFormat(QPrinter::NativeFormat);
  ASSERT_TRUE(platform::FileExists(pdf));
  ASSERT_EQ(testsupport::RunTool("pdftoppm -r 50 -png -singlefile " + pdf + " " + dir_.file("page")).status, 0);
  // Blue only comes from the scene object (near blue: the PDF compresses the page).
  const std::string blue = testsupport::ToolOutput(
      "convert " + dir_.file("page.png") + " -fuzz 10% -fill black +opaque 'rgb(0,0,255)' -fill white -opaque "
      "'rgb(0,0,255)' -format '%[fx:mean]' info:");
  EXPECT_GT(std::stod(blue.empty() ? "0" : blue), 0.0) << "the scene object is on the page";
  EXPECT_FALSE(HasPendingError());
  form.close();
}

}  // namespace
}  // namespace kvtest
