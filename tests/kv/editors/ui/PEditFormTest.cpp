// The pixel editor window offscreen, from a started run-time in a copy of the shipped
// folder: the tools draw through mouse drags on the picture, frames are stored and
// chosen in the strip, the menu saves and loads collections and exports blocks that
// ImageMagick reads back, block operations run through their chooser, and closing
// with changes asks first.
#include "kv/editors/ui/PEditForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QSlider>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "kv/editors/pixeledit/PixelEditor.h"
#include "kv/editors/ui/PixelEditorDialogs.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ui/MovieForm.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "tests/kv/editors/ui/EditorWindowSupport.h"
#include "tests/kv/graphics/GIFFixture.h"
#include "tests/support/MappingFlags.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/ResidentPeak.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;
using testsupport::WhenModal;

constexpr int32_t kRed = 0x0000FF;
constexpr int32_t kBlue = 0xFF0000;

class PixelEditorForm : public EditorWindowTest {
 protected:
  void SetUp() override {
    EditorWindowTest::SetUp();
    PixelTool = kPixelPen;
    PixelDotMode = 0;
    PixelLeftColor = kRed;
    PixelRightColor = kBlue;
  }

  // Runs `step` on the open editor, once its frames are there, from its event loop, then
  // closes it (changes are dropped) unless the step closed it.
  bool Edit(const std::string& file, std::function<void(TPEditForm&)> step, bool modal = false) {
    StepWhenOpen<TPEditForm>(
        +[]() -> TPEditForm* { return PixEd.coll ? OpenPixelEditorForm() : nullptr; },
        [step](TPEditForm& f) {
          QApplication::processEvents();
          step(f);
        },
        [](TPEditForm& f) {
          ShowCurrentFrame();
          PixEd.coll->modified = 0;
          f.close();
        });
    return RunPixelEditor(file, modal);
  }

  // The screen point at the middle of picture pixel (x, y).
  static QPoint At(int32_t x, int32_t y) {
    const int32_t z = PixEd.pic.zoom;
    return {(x - PixEd.pic.firstColumn) * z + z / 2, (y - PixEd.pic.firstRow) * z + z / 2};
  }
  static int32_t Pixel(int32_t x, int32_t y) { return GetBMFastPixel(*PixEd.pic.picture, x, y) & 0xFFFFFF; }
  // A drag through the given picture points, as a hand makes it.
  static void Drag(TPEditForm& f, std::vector<IPoint> path, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(f.pbox, button, {}, At(path.front().x, path.front().y));
    for (size_t i = 1; i < path.size(); ++i) QTest::mouseMove(f.pbox, At(path[i].x, path[i].y));
    QTest::mouseRelease(f.pbox, button, {}, At(path.back().x, path.back().y));
  }
  // The next file dialog takes `name`.
  static void AnswerFileDialog(const std::string& name) {
    WhenModal<QFileDialog>([name](QFileDialog* d) {
      d->selectFile(QString::fromStdString(name));
      QMetaObject::invokeMethod(d, "accept");
    });
  }
  static int Count(int32_t color) {
    const BMFast& b = *PixEd.pic.picture;
    int n = 0;
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x) n += (PeekBMFastPixel(b, x, y) & 0xFFFFFF) == color;
    return n;
  }
};

TEST_F(PixelEditorForm, OpensOnANewPictureWithItsDefaults) {
  Edit("", [](TPEditForm& f) {
    ASSERT_TRUE(PixEd.pic.picture);
    EXPECT_EQ(PixEd.pic.picture->width, 64);
    EXPECT_EQ(PixEd.pic.picture->height, 48);
    EXPECT_EQ(PixEd.pic.picture->bytesPerPixel, 4);
    EXPECT_EQ(PixEd.pic.zoom, 8);
    EXPECT_EQ(PixEd.coll->frameCount, 1);
    EXPECT_EQ(f.panels[1]->text(), "64 x 48 d4");
    EXPECT_EQ(f.ScaleLabel->text(), "8:1");
    EXPECT_EQ(f.LCLabel->text(), "0000FF");
    EXPECT_FALSE(f.ModalPanel->isVisible());
    EXPECT_FALSE(f.SBUndo->isEnabled());
    EXPECT_EQ(f.MainMenu1->actions().front()->text(), "&File");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PixelEditorForm, EachToolShowsItsOwnShippedCursorAndTheStripOneWhileAFrameWaits) {
  Edit("", [](TPEditForm& f) {
    const auto shown = [](QWidget* w) {
      EXPECT_EQ(w->cursor().shape(), Qt::BitmapCursor) << w->objectName().toStdString();
      EXPECT_EQ(w->cursor().hotSpot(), QPoint(7, 7));
      return w->cursor().pixmap().toImage();
    };
    std::vector<QImage> seen;
    for (int n = 1; n <= 13; ++n) {
      f.SB[size_t(n)]->click();
      const QImage c = shown(f.pbox);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), c), 0) << "SB" << n << " has a cursor of its own";
      seen.push_back(c);
    }
    f.SB[7]->click();
    const QImage pipette = shown(f.pbox);
    f.SBTrace->click();
    EXPECT_EQ(shown(f.pbox), pipette) << "the trace points as the pipette does";
    // Copying needs a second frame.
    f.SBAdd->click();
    ASSERT_TRUE(f.SBCopy->isEnabled());
    f.SBCopy->click();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), shown(f.vbox)), 0);
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// Each shape tool dragged through a detour keeps only the final shape.
TEST_F(PixelEditorForm, ADragLeavesOnlyTheFinalShape) {
  struct Case {
    int32_t tool;
    std::vector<std::pair<IPoint, int32_t>> expect;  // pixel and its colour after the drag
  };
  const std::vector<Case> cases = {
      {kPixelLine, {{{2, 2}, kRed}, {{9, 2}, kRed}, {{5, 2}, kRed}, {{6, 8}, 0}}},
      {kPixelRect, {{{2, 2}, kRed}, {{10, 2}, kRed}, {{2, 6}, kRed}, {{5, 4}, 0}, {{14, 10}, 0}}},
      {kPixelFilledRect, {{{2, 2}, kRed}, {{5, 4}, kBlue}, {{10, 6}, kRed}, {{14, 10}, 0}}},
      {kPixelFilledEllipse, {{{6, 4}, kBlue}, {{2, 4}, kRed}, {{14, 10}, 0}}},
  };
  for (const Case& c : cases) {
    PixelTool = c.tool;
    Edit("", [&c](TPEditForm& f) {
      const std::vector<IPoint> path = c.tool == kPixelLine ? std::vector<IPoint>{{2, 2}, {6, 8}, {14, 10}, {9, 2}}
                                                             : std::vector<IPoint>{{2, 2}, {14, 10}, {10, 6}};
      Drag(f, path);
      for (const auto& [p, color] : c.expect)
        EXPECT_EQ(Pixel(p.x, p.y), color) << "tool " << c.tool << " at " << p.x << "," << p.y;
      EXPECT_TRUE(f.SBUndo->isEnabled());
    });
  }
}

TEST_F(PixelEditorForm, ThePenJoinsItsStepsButDotsOnlyMarkThem) {
  Edit("", [](TPEditForm& f) {
    Drag(f, {{1, 1}, {9, 1}});
    EXPECT_EQ(Pixel(5, 1), kRed) << "the pen connects the steps";
    f.SBDot->click();
    EXPECT_EQ(f.GroupBox1->title(), QString::fromStdString(GetSystemMessage(172)));
    Drag(f, {{1, 5}, {9, 5}});
    EXPECT_EQ(Pixel(1, 5), kRed);
    EXPECT_EQ(Pixel(9, 5), kRed);
    EXPECT_EQ(Pixel(5, 5), 0) << "dots leave the gap";
    // The right button draws in the right colour.
    f.SB[1]->click();
    Drag(f, {{3, 8}, {4, 8}}, Qt::RightButton);
    EXPECT_EQ(Pixel(3, 8), kBlue);
  });
}

TEST_F(PixelEditorForm, FloodFillPipetteAndOneLevelOfUndo) {
  Edit("", [](TPEditForm& f) {
    PixelTool = kPixelRect;
    Drag(f, {{2, 2}, {12, 12}});
    f.SB[8]->click();
    QTest::mouseClick(f.pbox, Qt::RightButton, {}, At(5, 5));
    EXPECT_EQ(Pixel(5, 5), kBlue) << "inside the frame";
    EXPECT_EQ(Pixel(20, 20), 0) << "outside stays";
    f.SBUndo->click();
    EXPECT_EQ(Pixel(5, 5), 0);
    EXPECT_EQ(Pixel(2, 2), kRed) << "undo takes back the fill only";
    EXPECT_FALSE(f.SBUndo->isEnabled());
    ExecPixelEditorWord("undo");
    EXPECT_EQ(Pixel(2, 2), kRed) << "a second undo does nothing";
    f.SB[7]->click();
    QTest::mouseClick(f.pbox, Qt::RightButton, {}, At(2, 2));
    EXPECT_EQ(PixelRightColor, kRed);
    EXPECT_EQ(f.RCLabel->text(), "0000FF");
  });
}

// A fill is shown as it is made: the release paints nothing again (at a zoom of 8 that
// second painting was a quarter of a big picture's fill).
TEST_F(PixelEditorForm, AFloodFillClickPaintsTheViewOnce) {
  Edit("", [](TPEditForm& f) {
    int paints = 0;
    const auto paint = PixelEditorWindow.repaint;
    PixelEditorWindow.repaint = [&paints, paint] {
      ++paints;
      paint();
    };
    f.SB[8]->click();
    QTest::mouseClick(f.pbox, Qt::LeftButton, {}, At(5, 5));
    EXPECT_EQ(Pixel(5, 5), kRed);
    EXPECT_EQ(paints, 1);
    PixelEditorWindow.repaint = paint;
  });
}

// Flood fills on a big picture shown at 1:1, each undone: after the first the editor
// takes no more memory, as it copies into the block of the copy it dropped and a repaint
// copies what the view shows, never the whole picture (each click once took a new copy
// and two copies of the whole picture for the screen, and every repaint read the whole
// frame for its strip cell).
TEST_F(PixelEditorForm, FloodFillsOnABigPictureTakeNoMoreMemoryAfterTheFirst) {
  Edit("", [](TPEditForm& f) {
    constexpr int32_t kSide = 2048;
    WhenModal<TNewPicColDialog>([](TNewPicColDialog* d) {
      testsupport::Retype(d->Edit2, "2048");
      testsupport::Retype(d->Edit3, "2048");
      d->OKBtn->click();
    });
    f.SBNew->click();
    ASSERT_EQ(PixEd.pic.picture->width, kSide);
    f.S1Btn->click();
    f.SB[8]->click();
    const auto fillAndUndo = [&f](int32_t color) {
      PixelLeftColor = color;
      QTest::mouseClick(f.pbox, Qt::LeftButton, {}, At(100, 100));
      QApplication::processEvents();
      EXPECT_EQ(Pixel(kSide - 1, kSide - 1), color);
      f.SBUndo->click();
      QApplication::processEvents();
      EXPECT_EQ(Pixel(kSide - 1, kSide - 1), 0);
    };
    fillAndUndo(kBlue);
    testsupport::ResidentPeak memory;
    ASSERT_TRUE(memory.Available());
    for (int32_t color : {kRed, kBlue, kRed}) fillAndUndo(color);
    // What the sanitizer keeps of the freed repaints stays below one picture.
    EXPECT_LT(memory.Growth(), int64_t{kSide} * kSide * 4) << "bytes resident at the most";
  });
}

// A new big picture and the undo copy its first fill takes ask the system for large
// pages: in 4 KB pages the first copy into a new 4096 x 4096 block spent a third of a
// second in page faults, longer than the fill and the copy together.
TEST_F(PixelEditorForm, ABigPictureAndItsUndoCopyAskForLargePages) {
  if (!testsupport::LargePagesOffered()) GTEST_SKIP() << "the system has no large pages";
  Edit("", [](TPEditForm& f) {
    WhenModal<TNewPicColDialog>([](TNewPicColDialog* d) {
      testsupport::Retype(d->Edit2, "2048");
      testsupport::Retype(d->Edit3, "2048");
      d->OKBtn->click();
    });
    f.SBNew->click();
    ASSERT_EQ(PixEd.pic.picture->width, 2048);
    f.S1Btn->click();
    f.SB[8]->click();
    QTest::mouseClick(f.pbox, Qt::LeftButton, {}, At(100, 100));
    QApplication::processEvents();
    ASSERT_EQ(Pixel(2047, 2047), kRed);
    ASSERT_TRUE(PixEd.undo);
    EXPECT_NE(testsupport::MappingFlagsOf(PixEd.undo.get()).find(" hg "), std::string::npos)
        << "undo copy: " << testsupport::MappingFlagsOf(PixEd.undo.get());
    EXPECT_NE(testsupport::MappingFlagsOf(PixEd.pic.picture->pixels).find(" hg "), std::string::npos)
        << "picture: " << testsupport::MappingFlagsOf(PixEd.pic.picture->pixels);
  });
}

TEST_F(PixelEditorForm, ZoomStaysWithinItsLimits) {
  Edit("", [](TPEditForm& f) {
    f.S1Btn->click();
    EXPECT_EQ(PixEd.pic.zoom, 1);
    f.MinusBtn->click();
    EXPECT_EQ(PixEd.pic.zoom, 1);
    f.TrackBar1->setValue(40);
    EXPECT_EQ(PixEd.pic.zoom, 40);
    f.PlusBtn->click();
    EXPECT_EQ(PixEd.pic.zoom, 40);
    EXPECT_EQ(f.ScaleLabel->text(), "40:1");
    f.ZeroBtn->click();
    EXPECT_EQ(PixEd.pic.zoom, 1);
    EXPECT_EQ(PixEd.pic.firstColumn, 0);
  });
}

TEST_F(PixelEditorForm, FramesAreStoredAddedChosenAndDeleted) {
  Edit("", [](TPEditForm& f) {
    Drag(f, {{1, 1}, {1, 1}});
    f.SBDown->click();
    f.SBAdd->click();
    EXPECT_EQ(PixEd.coll->frameCount, 2);
    EXPECT_EQ(PixEd.coll->currentFrame, 2);
    EXPECT_EQ(Pixel(1, 1), kRed) << "the picture still shows the drawing";
    EXPECT_TRUE(f.SBMovie->isEnabled());
    f.SBClear->click();
    f.SBDown->click();
    // The first cell of the strip shows frame 1 again.
    QTest::mouseClick(f.vbox, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(PixEd.coll->currentFrame, 1);
    EXPECT_EQ(Pixel(1, 1), kRed);
    Drag(f, {{3, 3}, {3, 3}});
    QTest::mouseClick(f.vbox, Qt::LeftButton, {}, QPoint(45, 5));
    EXPECT_EQ(Pixel(3, 3), 0) << "choosing a frame drops what was not stored";
    f.SBDel->click();
    EXPECT_EQ(PixEd.coll->frameCount, 1);
    f.SBDel->click();
    EXPECT_EQ(PixEd.coll->frameCount, 1) << "the only frame stays";
    EXPECT_FALSE(f.SBDel->isEnabled());
  });
}

// Undo and redo act on the picture shown: after another frame is chosen there is nothing
// of the one before to put back over it.
TEST_F(PixelEditorForm, ChoosingAFrameLeavesNothingOfTheOtherToUndo) {
  Edit("", [](TPEditForm& f) {
    f.SBAdd->click();
    Drag(f, {{2, 2}, {2, 2}});
    f.SBDown->click();
    QTest::mouseClick(f.vbox, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(PixEd.coll->currentFrame, 1);
    Drag(f, {{4, 4}, {4, 4}}, Qt::RightButton);
    ExecPixelEditorWord("undo");
    EXPECT_EQ(Pixel(4, 4), 0) << "an undo on the frame drawn on works";
    QTest::mouseClick(f.vbox, Qt::LeftButton, {}, QPoint(45, 5));
    ASSERT_EQ(PixEd.coll->currentFrame, 2);
    EXPECT_FALSE(f.SBUndo->isEnabled());
    for (const char* word : {"undo", "redo"}) {
      ExecPixelEditorWord(word);
      EXPECT_EQ(Pixel(2, 2), kRed) << word << " keeps frame 2 as it is";
      EXPECT_EQ(Pixel(4, 4), 0) << word << " brings nothing of frame 1";
    }
  });
}

// Each command of the menu that changes the collection is one step: after a stroke and
// the command, one undo takes back the command alone and redo brings it again.
TEST_F(PixelEditorForm, OneUndoTakesBackEachCommandAloneAndRedoBringsItAgain) {
  BMFast blue;
  InitBMFast(blue, 8, 8, 3);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) SetBMFastPixel(blue, x, y, kBlue);
  dir_.write("BLUE.BMP", EncodeBMFastBmp(blue));
  // The frames as stored and the picture shown.
  const auto state = [] {
    std::string s = std::to_string(PixEd.coll->frameCount) + "/" + std::to_string(PixEd.coll->currentFrame) + ":";
    for (int32_t i = 0; i < PixEd.coll->frames->count; ++i)
      s.append(reinterpret_cast<const char*>(GetHardStackItemPtr(*PixEd.coll->frames, i)),
               size_t(PixEd.coll->frameSize));
    s.append(reinterpret_cast<const char*>(PixEd.pic.picture->pixels), size_t(PixEd.pic.picture->dataSize));
    return s;
  };
  const struct {
    const char* item;
    bool twoFrames;  // the command works on a collection of two
  } commands[] = {{"&Import BMP...", false}, {"&Add frame", false}, {"&Insert frame", false},
                  {"&Delete frame", true}};
  for (const auto& c : commands) {
    SCOPED_TRACE(c.item);
    Edit("", [&](TPEditForm& f) {
      if (c.twoFrames) {
        f.SBAdd->click();
        Drag(f, {{6, 6}, {6, 6}});
        f.SBDown->click();
      }
      Drag(f, {{1, 1}, {1, 1}});
      const std::string stroke = state();
      if (std::string(c.item) == "&Import BMP...") AnswerFileDialog(dir_.file("BLUE.BMP"));
      Item(f, c.item)->trigger();
      const std::string command = state();
      ASSERT_NE(command, stroke) << "the command changed something";
      EXPECT_TRUE(Item(f, "&Undo")->isEnabled());
      Item(f, "&Undo")->trigger();
      EXPECT_TRUE(state() == stroke) << "one undo takes back the command, and the stroke stays";
      EXPECT_TRUE(Item(f, "&Redo")->isEnabled());
      Item(f, "&Redo")->trigger();
      EXPECT_TRUE(state() == command) << "redo brings the command again";
    });
    EXPECT_TRUE(errors_.empty()) << errors_.front();
    errors_.clear();
  }
}

// A Save as that could not write leaves the window on the file that is there: its caption,
// and the name the next save and the closing question use.
TEST_F(PixelEditorForm, ASaveAsThatFailsLeavesTheNameOfTheFileThatIsThere) {
  platform::FailWritesPastFileSizeLimit();
  Edit("", [this](TPEditForm& f) {
    Drag(f, {{4, 4}, {4, 4}});
    AnswerFileDialog(dir_.file("FIRST.VPE"));
    Item(f, "Save &as...")->trigger();
    ASSERT_EQ(f.windowTitle(), "FIRST.VPE");
    Drag(f, {{5, 5}, {5, 5}});
    rlimit was{};
    ::getrlimit(RLIMIT_FSIZE, &was);
    const rlimit full{0, was.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &full);
    AnswerFileDialog(dir_.file("SECOND.VPE"));
    Item(f, "Save &as...")->trigger();
    ::setrlimit(RLIMIT_FSIZE, &was);
    EXPECT_FALSE(platform::FileExists(dir_.file("SECOND.VPE")));
    EXPECT_EQ(f.windowTitle(), "FIRST.VPE");
    EXPECT_TRUE(PicCollectionFileName(*PixEd.coll).ends_with("FIRST.VPE")) << PicCollectionFileName(*PixEd.coll);
    EXPECT_TRUE(PixEd.coll->modified) << "the changes are still to save";
  });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("SECOND.VPE"), std::string::npos) << errors_[0];
}

TEST_F(PixelEditorForm, TheMenuSavesAndTheEditorOpensTheFileAgain) {
  const std::string file = dir_.file("ART.VPE");
  Edit("", [&file](TPEditForm& f) {
    Drag(f, {{4, 4}, {4, 4}});
    f.SBDown->click();
    f.SBAdd->click();
    Drag(f, {{6, 6}, {6, 6}}, Qt::RightButton);
    AnswerFileDialog(file);
    Item(f, "Save &as...")->trigger();
    EXPECT_EQ(PixEd.coll->modified, 0);
    EXPECT_EQ(f.windowTitle(), "ART.VPE");
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  Edit(file, [](TPEditForm& f) {
    EXPECT_EQ(PixEd.coll->frameCount, 2);
    EXPECT_EQ(Pixel(4, 4), kRed);
    QTest::mouseClick(f.vbox, Qt::LeftButton, {}, QPoint(45, 5));
    EXPECT_EQ(Pixel(6, 6), kBlue);
    EXPECT_EQ(Pixel(4, 4), kRed) << "stored over the copy of frame 1";
  });
}

TEST_F(PixelEditorForm, AnExportedBlockOpensInImageMagickWithItsPixels) {
  const std::string bmp = dir_.file("BLOCK.BMP");
  Edit("", [&bmp](TPEditForm& f) {
    Drag(f, {{0, 0}, {0, 0}});
    Drag(f, {{63, 47}, {63, 47}}, Qt::RightButton);
    AnswerFileDialog(bmp);
    Item(f, "&Export BMP...")->trigger();
  });
  const std::string info = testsupport::ToolOutput("identify -format '%w %h' " + bmp + " 2>&1");
  EXPECT_EQ(info, "64 48");
  const std::string px = testsupport::ToolOutput("convert " + bmp + " -format '%[pixel:p{0,0}] %[pixel:p{63,47}]' info: 2>&1");
  EXPECT_EQ(px, "srgb(255,0,0) srgb(0,0,255)") << px;
}

TEST_F(PixelEditorForm, TheBlockToolRunsTheChosenOperationOnTheBand) {
  Edit("", [](TPEditForm& f) {
    Drag(f, {{2, 2}, {2, 2}});
    f.SB[10]->click();
    WhenModal<TPEditBForm>([](TPEditBForm* d) {
      EXPECT_FALSE(d->P1Btn->isEnabled()) << "nothing to put yet";
      d->HMirrorBtn->click();
    });
    Drag(f, {{0, 0}, {7, 3}});
    EXPECT_EQ(Pixel(2, 2), 0);
    EXPECT_EQ(Pixel(5, 2), kRed) << "mirrored within columns 0..7";
    EXPECT_EQ(Pixel(0, 0), 0) << "the band outline is gone";
    // A single pixel runs nothing, although the chooser is shown.
    WhenModal<TPEditBForm>([](TPEditBForm* d) { d->FillBtn->click(); });
    Drag(f, {{20, 20}, {20, 20}});
    EXPECT_EQ(Pixel(20, 20), 0);
    WhenModal<TPEditBForm>([](TPEditBForm* d) { d->close(); });
    Drag(f, {{5, 2}, {6, 3}});
    EXPECT_EQ(Pixel(5, 2), kRed) << "closing the chooser changes nothing";
  });
}

// Each block tool changes the block it was given and nothing else: Put lays the block
// as it was got at the corner it is put to, a turn keeps a square block on itself, and a
// drag that runs off the picture works on what of it lies on the picture. Each row
// starts from a picture of distinct colours, opened from a BMP.
TEST_F(PixelEditorForm, EachBlockToolChangesItsBlockAndNothingElse) {
  constexpr int32_t kW = 320, kH = 200;
  const auto colour = [](int32_t x, int32_t y) { return int32_t((x * 7 + 1) & 0xFF) | (y & 0xFF) << 8 | 0x400000; };
  BMFast source;
  InitBMFast(source, kW, kH, 4);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) PokeBMFastPixel(source, x, y, colour(x, y));
  const std::string bmp = dir_.file("PATTERN.BMP");
  SaveBMFastBmp(source, bmp);
  using Picture = std::vector<int32_t>;  // row by row
  const auto at = [](const Picture& p, int32_t x, int32_t y) { return p[size_t(y) * kW + size_t(x)]; };
  struct Step {
    QPushButton* TPEditBForm::*button;  // null: the Get or Put bitmap button
    bool get;
    IPoint from, to;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The colour of (x, y) afterwards, from the picture before.
    std::function<int32_t(const Picture&, int32_t, int32_t)> expect;
  };
  const auto inside = [](int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return x >= x1 && x <= x2 && y >= y1 && y <= y2;
  };
  const std::vector<Case> cases = {
      {"fill",
       {{&TPEditBForm::FillBtn, false, {10, 20}, {59, 69}}},
       [&](const Picture& p, int32_t x, int32_t y) { return inside(x, y, 10, 20, 59, 69) ? kRed : at(p, x, y); }},
      {"mirror left-right",
       {{&TPEditBForm::HMirrorBtn, false, {10, 20}, {59, 69}}},
       [&](const Picture& p, int32_t x, int32_t y) { return at(p, inside(x, y, 10, 20, 59, 69) ? 69 - x : x, y); }},
      {"mirror top-bottom",
       {{&TPEditBForm::VMirrorBtn, false, {10, 20}, {59, 69}}},
       [&](const Picture& p, int32_t x, int32_t y) { return at(p, x, inside(x, y, 10, 20, 59, 69) ? 89 - y : y); }},
      {"fill right colour",
       {{&TPEditBForm::FillRBtn, false, {10, 20}, {59, 69}}},
       [&](const Picture& p, int32_t x, int32_t y) { return inside(x, y, 10, 20, 59, 69) ? kBlue : at(p, x, y); }},
      {"turn a square block of even side",
       {{&TPEditBForm::RotateBtn, false, {10, 20}, {49, 59}}},
       // A quarter turn about the block's middle (29.5, 39.5): (x, y) shows what was at
       // (y - 10, 69 - x).
       [&](const Picture& p, int32_t x, int32_t y) { return inside(x, y, 10, 20, 49, 59) ? at(p, y - 10, 69 - x) : at(p, x, y); }},
      {"put into a larger block",
       {{nullptr, true, {10, 10}, {109, 59}}, {nullptr, false, {100, 80}, {299, 179}}},
       [&](const Picture& p, int32_t x, int32_t y) {
         return inside(x, y, 100, 80, 199, 129) ? at(p, x - 90, y - 70) : at(p, x, y);
       }},
      {"put into a smaller block",
       {{nullptr, true, {10, 10}, {109, 59}}, {nullptr, false, {150, 100}, {160, 105}}},
       [&](const Picture& p, int32_t x, int32_t y) {
         return inside(x, y, 150, 100, 249, 149) ? at(p, x - 140, y - 90) : at(p, x, y);
       }},
      {"put at the picture's edge",
       {{nullptr, true, {10, 10}, {109, 59}}, {nullptr, false, {260, 170}, {kW + 30, kH + 20}}},
       [&](const Picture& p, int32_t x, int32_t y) {
         return inside(x, y, 260, 170, kW - 1, kH - 1) ? at(p, x - 250, y - 160) : at(p, x, y);
       }},
      {"mirror a block that runs off the picture",
       {{&TPEditBForm::HMirrorBtn, false, {kW - 40, 0}, {kW + 20, 9}}},
       [&](const Picture& p, int32_t x, int32_t y) {
         return inside(x, y, kW - 40, 0, kW - 1, 9) ? at(p, 2 * kW - 41 - x, y) : at(p, x, y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit("", [&](TPEditForm& f) {
      AnswerFileDialog(bmp);
      Item(f, "New from &BMP...")->trigger();
      ASSERT_EQ(PixEd.pic.picture->width, kW);
      f.S1Btn->click();
      f.SB[10]->click();
      Picture before;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) before.push_back(Pixel(x, y));
      for (const Step& s : c.steps) {
        WhenModal<TPEditBForm>([&s](TPEditBForm* d) {
          if (s.button) return (d->*s.button)->click();
          QToolButton* b = s.get ? d->C1Btn : d->P1Btn;
          EXPECT_TRUE(b->isEnabled());
          b->click();
        });
        Drag(f, {s.from, s.to});
      }
      int wrong = 0;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
          if (Pixel(x, y) != c.expect(before, x, y) && ++wrong <= 3)
            ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << Pixel(x, y) << " not "
                          << c.expect(before, x, y);
      EXPECT_EQ(wrong, 0) << "pixels not as the block tool should leave them";
    });
  }
}

TEST_F(PixelEditorForm, ReplacingAColourWaitsForThePickOnThePicture) {
  Edit("", [](TPEditForm& f) {
    Drag(f, {{2, 2}, {2, 2}});
    Drag(f, {{5, 2}, {5, 2}});
    Drag(f, {{10, 2}, {10, 2}});
    f.SB[10]->click();
    // The pick is a press on the picture once the editor waits for it.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &f] {
      if (!PixEd.colorPickAwaited) return;
      poll->stop();
      poll->deleteLater();
      QTest::mousePress(f.pbox, Qt::LeftButton, {}, At(2, 2));
    });
    poll->start(5);
    WhenModal<TPEditBForm>([](TPEditBForm* d) { d->ColorBtn->click(); });
    Drag(f, {{0, 0}, {7, 3}}, Qt::RightButton);
    EXPECT_FALSE(PixEd.colorPickAwaited);
    EXPECT_EQ(Pixel(2, 2), kBlue) << "the picked colour takes the right button's colour";
    EXPECT_EQ(Pixel(5, 2), kBlue);
    EXPECT_EQ(Pixel(10, 2), kRed) << "outside the block";
    EXPECT_EQ(Pixel(1, 1), 0);
  });
}

TEST_F(PixelEditorForm, TheTextToolWritesAtTheReleaseAndApplyKeepsItAfterCancel) {
  Edit("", [](TPEditForm& f) {
    f.SB[9]->click();
    WhenModal<TKvPEditText>([](TKvPEditText* d) {
      EXPECT_EQ(d->Edit1->text(), "") << "the entry starts empty";
      QTest::keyClicks(d->Edit1, "HH");
      d->Button1->click();
      d->CancelBtn->click();
    });
    Drag(f, {{4, 6}, {4, 6}});
    EXPECT_GT(Count(kRed), 0) << "Apply drew the text; Cancel kept it";
    EXPECT_EQ(Pixel(2, 2), 0) << "nothing above and left of the release point";
    f.SBUndo->click();
    EXPECT_EQ(Count(kRed), 0);
    // The clipboard's picture becomes a new collection of its own size.
    QImage clip(12, 8, QImage::Format_RGB32);
    clip.fill(QColor(0, 0, 255));
    QGuiApplication::clipboard()->setImage(clip);
    Item(f, "New from &clipboard")->trigger();
    EXPECT_EQ(PixEd.pic.picture->width, 12);
    EXPECT_EQ(PixEd.pic.picture->height, 8);
    EXPECT_EQ(Pixel(11, 7), kBlue);
    EXPECT_EQ(f.FileLabel->text(), "noname");
  });
}

TEST_F(PixelEditorForm, ANewCollectionRefusesSizesBelowOne) {
  Edit("", [](TPEditForm& f) {
    WhenModal<TNewPicColDialog>([](TNewPicColDialog* d) {
      EXPECT_EQ(d->Edit2->text(), "64");
      EXPECT_TRUE(d->Depth32->isChecked());
      testsupport::Retype(d->Edit2, "0");
      d->OKBtn->click();
      EXPECT_TRUE(d->isVisible()) << "a width of 0 keeps the dialog open";
      testsupport::Retype(d->Edit2, "20");
      testsupport::Retype(d->Edit3, "10");
      testsupport::Retype(d->Edit1, "SHIP");
      d->Depth24->setChecked(true);
      d->OKBtn->click();
    });
    f.SBNew->click();
    EXPECT_EQ(PixEd.pic.picture->width, 20);
    EXPECT_EQ(PixEd.pic.picture->height, 10);
    EXPECT_EQ(PixEd.pic.picture->bytesPerPixel, 3);
    EXPECT_EQ(f.FileLabel->text(), "SHIP");
    EXPECT_EQ(PixEd.coll->frameCount, 1);
  });
  EXPECT_FALSE(PixelSizeAccepted(0, 5, 3));
  EXPECT_FALSE(PixelSizeAccepted(5, -1, 4));
  EXPECT_TRUE(PixelSizeAccepted(1, 1, 3));
}

TEST_F(PixelEditorForm, ANewCollectionLeftWithoutANameIsCalledNew) {
  Edit("", [](TPEditForm& f) {
    WhenModal<TNewPicColDialog>([](TNewPicColDialog* d) {
      EXPECT_EQ(d->Edit1->text(), "");
      d->OKBtn->click();
    });
    f.SBNew->click();
    EXPECT_EQ(PixEd.coll->name, "New");
    EXPECT_EQ(f.FileLabel->text(), "New");
  });
}

// Saving over a file asks the editor's question once, with Yes; a file that is no
// collection is refused as such.
TEST_F(PixelEditorForm, SavingOverAFileAsksOnceAndAFileThatIsNoCollectionIsSaidToBeOne) {
  const std::string file = dir_.file("ART.VPE");
  dir_.write("ART.VPE", "an older file");
  int qtQuestions = 0, ownQuestions = 0;
  QString yes;
  QTimer answers;
  answers.setInterval(5);
  QObject::connect(&answers, &QTimer::timeout, [&] {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* m = qobject_cast<QMessageBox*>(w); m && m->isVisible()) {
      ++qtQuestions;
      if (QAbstractButton* b = m->button(QMessageBox::Yes)) b->click();
      else m->accept();
    } else if (auto* d = qobject_cast<TOkDialog*>(w); d && d->isVisible()) {
      ++ownQuestions;
      yes = d->OKBtn->text();
      d->OKBtn->click();
    }
  });
  answers.start();
  Edit("", [&file](TPEditForm& f) {
    Drag(f, {{4, 4}, {4, 4}});
    f.SBDown->click();
    AnswerFileDialog(file);
    Item(f, "Save &as...")->trigger();
  });
  answers.stop();
  EXPECT_EQ(qtQuestions, 0) << "the file dialog leaves the question to the editor";
  EXPECT_EQ(ownQuestions, 1);
  EXPECT_EQ(yes, "Yes");
  EXPECT_TRUE(errors_.empty()) << errors_.front();

  dir_.write("NOTE.VPE", "a text, not pictures\r\n");
  Edit("", [this](TPEditForm& f) {
    AnswerFileDialog(dir_.file("NOTE.VPE"));
    Item(f, "&Open...")->trigger();
    EXPECT_EQ(PixEd.pic.picture->width, 64) << "the picture stays as it was";
  });
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].rfind("Wrong file format ", 0), 0u) << errors_[0];
  EXPECT_NE(errors_[0].find("NOTE.VPE"), std::string::npos) << errors_[0];
}

// The caption names the collection's file inside the working folder by its relative
// name, as it was typed and written; a collection without a file leaves it empty.
TEST_F(PixelEditorForm, TheCaptionNamesTheFileRelativeAndNothingWithoutOne) {
  std::filesystem::create_directories(dir_.file("in"));
  Edit("", [this](TPEditForm& f) {
    EXPECT_EQ(f.windowTitle(), "") << "no file yet";
    Drag(f, {{4, 4}, {4, 4}});
    f.SBDown->click();
    AnswerFileDialog(dir_.file("in/Art.vpe"));
    Item(f, "Save &as...")->trigger();
    EXPECT_EQ(f.windowTitle(), "in/Art.vpe") << "relative to the working folder";
  });
  std::vector<std::string> written;
  for (const auto& e : std::filesystem::directory_iterator(dir_.file("in"))) written.push_back(e.path().filename().string());
  EXPECT_EQ(written, std::vector<std::string>{"Art.vpe"});
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

TEST_F(PixelEditorForm, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
  Edit("", [](TPEditForm& f) {
    Drag(f, {{1, 1}, {1, 1}});
    f.SBDown->click();
    WhenModal<TOkDialog>([](TOkDialog* d) { d->CancelBtn->click(); });
    f.close();
    EXPECT_TRUE(f.isVisible()) << "Cancel keeps the editor open";
    WhenModal<TOkDialog>([](TOkDialog* d) { d->NoBtn->click(); });
    f.close();
    EXPECT_FALSE(f.isVisible());
  });
}

// Drawing that was never stored is a change: File > Exit and the window's close both ask.
TEST_F(PixelEditorForm, ClosingAfterDrawingWithoutStoreAsksFirst) {
  const std::function<void(TPEditForm&)> closes[] = {
      [](TPEditForm& f) { f.close(); },
      [](TPEditForm& f) { Item(f, "E&xit")->trigger(); },
  };
  for (const auto& close : closes) {
    Edit("", [&close](TPEditForm& f) {
      f.SB[6]->click();  // the filled rectangle
      Drag(f, {{2, 2}, {5, 4}});
      EXPECT_EQ(PixEd.coll->modified, 0) << "nothing was stored";
      bool asked = false;
      WhenModal<TOkDialog>([&asked](TOkDialog* d) {
        asked = true;
        d->CancelBtn->click();
      });
      close(f);
      EXPECT_TRUE(asked);
      EXPECT_TRUE(f.isVisible()) << "Cancel keeps the drawing";
      EXPECT_EQ(Pixel(2, 2), kRed);
      WhenModal<TOkDialog>([](TOkDialog* d) { d->NoBtn->click(); });
      close(f);
      EXPECT_FALSE(f.isVisible());
    });
  }
}

// A collection that cannot be read whole is refused before anything of the open one goes.
TEST_F(PixelEditorForm, ADamagedCollectionLeavesTheOpenOneInPlace) {
  const std::string good = dir_.file("ART.VPE");
  PixCollObj coll;
  InitPicCollection(coll, 8, 6, 4);
  coll.name = "art";
  InsertPicCollectionFrame(coll, 0);
  InsertPicCollectionFrame(coll, 1);
  SavePicCollection(coll, good);
  const std::string whole = dir_.read("ART.VPE");
  // After the magic, the name and the sizes: the two mark sets, the capacity, the count.
  size_t countAt = 81 * 2 + 12;
  for (int i = 0; i < 2; ++i) {
    int32_t marks = 0;
    std::memcpy(&marks, whole.data() + countAt, 4);
    countAt += 4 + static_cast<size_t>(marks);
  }
  countAt += 4;
  auto withCount = [&](int32_t count) {
    std::string b = whole;
    std::memcpy(b.data() + countAt, &count, 4);
    return b;
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"CUT.VPE", whole.substr(0, whole.size() - 10)},
      {"MINUS.VPE", withCount(-1)},
      {"MILLION.VPE", withCount(1000000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bad = dir_.write(c.name, c.bytes);
    errors_.clear();
    Edit(good, [&bad](TPEditForm& f) {
      ASSERT_EQ(PixEd.coll->frameCount, 2);
      AnswerFileDialog(bad);
      Item(f, "&Open...")->trigger();
      EXPECT_EQ(PixEd.coll->frameCount, 2) << "the open collection stays";
      EXPECT_EQ(PixEd.coll->name, "art");
      EXPECT_EQ(PixEd.pic.picture->width, 8);
      EXPECT_EQ(f.windowTitle(), "ART.VPE");
    });
    EXPECT_FALSE(errors_.empty()) << "the damage is reported";
  }
}

TEST_F(PixelEditorForm, ModalOkSavesUnderTheCallersFile) {
  const std::string file = dir_.file("OBJ.VPE");
  const bool ok = Edit(
      file,
      [](TPEditForm& f) {
        EXPECT_TRUE(f.ModalPanel->isVisible());
        Drag(f, {{2, 3}, {2, 3}});
        f.OkSBtn->click();
      },
      true);
  EXPECT_TRUE(ok);
  PixCollObj coll;
  LoadPicCollection(coll, file);
  ASSERT_EQ(coll.frameCount, 1);
  AttachPicCollectionView(coll);
  SelectPicCollectionFrame(coll, 1);
  EXPECT_EQ(GetBMFastPixel(*coll.frameView, 2, 3) & 0xFFFFFF, kRed);
}

// A 100 x 80 animation of four frames at their own places, each with its own disposal and
// transparent parts, written by ImageMagick. The first frame has a transparent pixel too:
// ImageMagick then keeps its blank screen transparent, as viewers show it.
std::string OffsetAnimation(testsupport::TempDir& dir) {
  const std::string a = dir.file("a.png"), b = dir.file("b.png"), c = dir.file("c.png"), d = dir.file("d.png");
  const std::string gif = dir.file("ANIM.GIF");
  const std::string hole = "-alpha off -compose CopyOpacity -composite ";
  const std::string made = testsupport::ToolOutput(
      "convert -size 20x20 xc:red \\( -size 20x20 xc:white -fill black -draw 'point 19,19' \\) " + hole + a +
      " && convert -size 30x20 xc:blue \\( -size 30x20 xc:white -fill black -draw 'circle 15,10 15,5' \\) " + hole + b +
      " && convert -size 20x20 xc:lime \\( -size 20x20 xc:white -fill black -draw 'rectangle 0,0 7,7' \\) " + hole + c +
      " && convert -size 10x10 xc:yellow " + d + " && convert -dispose None -page 100x80+0+0 " + a +
      " -dispose Previous -page 100x80+40+30 " + b + " -dispose Background -page 100x80+10+10 " + c +
      " -dispose None -page 100x80+60+50 " + d + " -loop 0 " + gif + " 2>&1");
  EXPECT_EQ(made, "");
  return gif;
}

// The menu item that runs `command`, whatever its caption says.
QAction* CommandItem(TPEditForm& f, const QString& command) {
  for (QAction* a : f.MainMenu1->findChildren<QAction*>())
    if (a->statusTip() == command) return a;
  ADD_FAILURE() << "no menu item runs " << command.toStdString();
  return nullptr;
}

// A picture file New refuses (a damaged GIF, a file that is no BMP) is said, and the open
// collection stays as it was: unchanged, so closing asks nothing, at its own zoom.
TEST_F(PixelEditorForm, ANewFromAFileRefusedLeavesTheCollectionAsItWas) {
  const std::string good = dir_.file("ART.VPE");
  PixCollObj coll;
  InitPicCollection(coll, 8, 6, 4);
  coll.name = "art";
  InsertPicCollectionFrame(coll, 0);
  SavePicCollection(coll, good);
  DonePicCollection(coll);
  const struct {
    const char* command;
    const char* file;
    std::string bytes;
  } roads[] = {
      {"NEWBYGIF", "BAD.GIF", "GIF89a\x10\x00\x10\x00\xf7\x00\x00" + std::string(40, '\xee')},
      {"NEWBYGIF", "NOTGIF.GIF", "this is no picture at all"},
      {"NEWBYBMP", "BAD.BMP", std::string("BM\x10\x00\x00\x00", 6)},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.file);
    const std::string bad = dir_.write(road.file, road.bytes);
    errors_.clear();
    Edit(good, [&](TPEditForm& f) {
      SetPixelZoom(4);
      ASSERT_EQ(PixEd.coll->modified, 0);
      AnswerFileDialog(bad);
      CommandItem(f, road.command)->trigger();
      EXPECT_EQ(PixEd.coll->modified, 0) << "nothing to save";
      EXPECT_EQ(PixEd.pic.zoom, 4);
      EXPECT_EQ(PixEd.coll->name, "art");
      EXPECT_EQ(PixEd.pic.picture->width, 8);
      EXPECT_EQ(f.windowTitle(), "ART.VPE");
    });
    ASSERT_FALSE(errors_.empty()) << "the refusal is said";
    EXPECT_NE(errors_[0].find(road.file), std::string::npos) << errors_[0];
  }
}

// A GIF cut inside its image data (gifsicle: pixels of its image data missing) is refused
// whole, the collection as it was, and the editor says the picture is damaged and how many
// pixels it lacks, in the configuration's language.
TEST_F(PixelEditorForm, NewFromAGifCutInItsImageDataSaysItIsDamaged) {
  BMFast picture;
  InitBMFast(picture, 48, 40, 3);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 48; ++x) SetBMFastPixel(picture, x, y, (x * 37 + y * 11) % 216 * 0x010203);
  const std::string whole = EncodeBMFastGif(picture);
  const std::string cut = dir_.write("CUT.GIF", whole.substr(0, whole.size() * 2 / 3));
  EXPECT_NE(testsupport::ToolOutput("gifsicle '" + cut + "' -o /dev/null 2>&1").find("missing"), std::string::npos);
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    errors_.clear();
    Edit("", [&](TPEditForm& f) {
      AnswerFileDialog(cut);
      CommandItem(f, "NEWBYGIF")->trigger();
      EXPECT_EQ(PixEd.coll->width, 64) << "nothing of it comes in";
    });
    ASSERT_EQ(errors_.size(), 1u);
    const std::string said = platform::Cp1251ToUtf8(errors_[0]);
    EXPECT_EQ(said.rfind(bulgarian ? "Картината е повредена: Липсват данни на изображението ("
                                   : "The picture is damaged: Image data missing (",
                         0),
              0u)
        << said;
    EXPECT_NE(said.find(bulgarian ? " точки): " : " pixels): "), std::string::npos) << said;
    EXPECT_NE(said.find("CUT.GIF"), std::string::npos) << said;
  }
}

// Each frame is the GIF's whole screen as ImageMagick's -coalesce shows it: later frames
// keep their places, transparent parts show what lies under them, and each disposal
// (leave, give back what was under, clear) acts before the next frame.
TEST_F(PixelEditorForm, NewFromGifGivesEachFrameAsTheAnimationShowsIt) {
  const std::string gif = OffsetAnimation(dir_);
  const std::string coalesced = testsupport::ToolOutput("convert " + gif + " -coalesce rgba:-");
  ASSERT_EQ(coalesced.size(), size_t{4} * 100 * 80 * 4);
  Edit("", [&](TPEditForm& f) {
    AnswerFileDialog(gif);
    CommandItem(f, "NEWBYGIF")->trigger();
    ASSERT_EQ(PixEd.coll->frameCount, 4);
    EXPECT_EQ(PixEd.coll->width, 100);
    EXPECT_EQ(PixEd.coll->height, 80);
    EXPECT_EQ(f.panels[1]->text(), "100 x 80 d4");
    for (int32_t n = 1; n <= 4; ++n) {
      SCOPED_TRACE(n);
      SelectPicCollectionFrame(*PixEd.coll, n);
      const BMFast& frame = *PixEd.coll->frameView;
      int differing = 0;
      for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 100; ++x) {
          const auto* m = reinterpret_cast<const uint8_t*>(coalesced.data()) + ((size_t(n - 1) * 80 + y) * 100 + x) * 4;
          // Where the animation shows nothing the frame is blank.
          const int32_t want = m[3] == 0 ? 0 : m[0] | m[1] << 8 | m[2] << 16;
          if (GetBMFastPixel(frame, x, y) != want && differing++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << GetBMFastPixel(frame, x, y) << " not "
                          << want;
        }
      EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(Pixel(65, 55), 0x00FFFF) << "the picture shows the last frame";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The windows guide's collection: a rectangle stored in frame 1, a second frame added and
// marked, an ellipse beside it stored there. Frames › Movie opens on the first frame,
// stopped, and its gif and avi buttons write a name typed without an extension with the
// extension of their kind, the one the open dialogs list.
TEST_F(PixelEditorForm, TheMovieOpensOnTheFirstFrameAndItsExportsAddTheirExtension) {
  Edit("", [&](TPEditForm& f) {
    PixelTool = kPixelFilledRect;
    Drag(f, {{5, 5}, {20, 20}});
    f.SBDown->click();
    f.SBAdd->click();
    PixelTool = kPixelFilledEllipse;
    Drag(f, {{30, 10}, {50, 30}});
    f.SBDown->click();
    ASSERT_EQ(PixEd.coll->frameCount, 2);
    ASSERT_EQ(PixEd.coll->currentFrame, 2) << "the second frame is the marked one";
    QString counter;
    int32_t shown = -1;
    bool stopped = false;
    std::vector<std::string> written;
    WhenModal<TMovieForm>([&](TMovieForm* m) {
      counter = m->Label3->text();
      shown = MovieFrame;
      stopped = m->SBStop->isChecked() && !m->Timer1->isActive();
      for (QPushButton* button : {m->Button2, m->Button1}) {
        const std::string typed = button == m->Button2 ? "MOVX" : "MOVY";
        WhenModal<QFileDialog>([typed](QFileDialog* d) {
          auto* name = d->findChild<QLineEdit*>("fileNameEdit");
          QTest::keyClicks(name, QString::fromStdString(typed));
          QTest::keyClick(name, Qt::Key_Return);
        });
        button->click();
      }
      m->reject();
    });
    CommandItem(f, "MOVIE")->trigger();
    EXPECT_EQ(counter, "1");
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(stopped);
  });
  EXPECT_TRUE(std::filesystem::exists(dir_.file("MOVX.GIF")));
  EXPECT_TRUE(std::filesystem::exists(dir_.file("MOVY.AVI")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("MOVX")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("MOVY")));
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A GIF of one big frame, 4000 x 4000 from 11 KB, is read into the frame's own colour
// indices and turned into the collection once: the whole New from GIF, repaints and all,
// keeps the indices (one byte a pixel), the picture and its stored frame (four each),
// and little else; it once took three times that.
TEST_F(PixelEditorForm, NewFromGifOfABigFrameKeepsAFewBytesAPixel) {
  constexpr int32_t kSide = 4000;
  const std::string gif = dir_.file("BIG.GIF");
  gifsupport::SaveBigOneColourGif(gif, kSide);
  Edit("", [&](TPEditForm& f) {
    AnswerFileDialog(gif);
    QApplication::processEvents();
    int64_t growth = 0;
    {
      testsupport::ResidentPeak memory;
      ASSERT_TRUE(memory.Available());
      CommandItem(f, "NEWBYGIF")->trigger();
      QApplication::processEvents();
      growth = memory.Growth();
    }
    ASSERT_EQ(PixEd.coll->frameCount, 1);
    EXPECT_EQ(PixEd.coll->width, kSide);
    EXPECT_EQ(Pixel(0, 0), gifsupport::BigGifColor());
    EXPECT_EQ(Pixel(kSide - 1, kSide - 1), 0xFFFFFF);
    // Nine bytes a pixel, and the sanitizer's shadow of them in the test build.
    EXPECT_LT(growth, int64_t{12} * kSide * kSide) << "bytes resident at the most";
  });
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// The window as a user sees it, in both languages; with KVSUITE_SHOTS set the pictures
// are saved to be looked at.
TEST_F(PixelEditorForm, TheWindowShowsItsMenuAndTextsInBothLanguages) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    Edit("", [&](TPEditForm& f) {
      f.SB[4]->click();
      Drag(f, {{4, 4}, {30, 20}});
      f.SB[5]->click();
      Drag(f, {{20, 10}, {50, 40}}, Qt::RightButton);
      f.SBAdd->click();
      EXPECT_EQ(f.MainMenu1->actions().front()->text(), bulgarian ? QString::fromUtf8("&Файл") : "&File");
      EXPECT_EQ(f.GroupBox1->title().toStdString(), platform::Cp1251ToUtf8(GetSystemMessage(40)));
      EXPECT_EQ(f.panels[0]->text(), "50:40");
      const QImage shot = f.grab().toImage();
      EXPECT_GT(shot.width(), 600);
      const QByteArray folder = qgetenv("KVSUITE_SHOTS");
      if (!folder.isEmpty())
        shot.save(QString::fromUtf8(folder) + (bulgarian ? "/pixel-editor-bg.png" : "/pixel-editor-en.png"));
      // The block chooser says what it is, not what its first button does.
      f.SB[10]->click();
      WhenModal<TPEditBForm>([bulgarian](TPEditBForm* d) {
        EXPECT_EQ(d->windowTitle(), bulgarian ? QString::fromUtf8("Действие с блока") : QString("Block operation"));
        EXPECT_NE(d->windowTitle(), d->FillBtn->text());
        d->close();
      });
      Drag(f, {{2, 2}, {8, 8}});
      // The question on closing with changes says Yes in the same language.
      f.SBDown->click();
      WhenModal<TOkDialog>([bulgarian, folder](TOkDialog* d) {
        EXPECT_EQ(d->OKBtn->text(), bulgarian ? QString::fromUtf8("Да") : QString("Yes"));
        EXPECT_EQ(d->Memo1->verticalScrollBar()->maximum(), 0) << "the whole question is in sight";
        EXPECT_TRUE(
            d->Memo1->toPlainText().startsWith(bulgarian ? QString::fromUtf8("\"Нов.VPE\" ") : QString("\"New.VPE\" ")))
            << "a collection never saved goes by the file it is saved to: " << d->Memo1->toPlainText().toStdString();
        if (!folder.isEmpty())
          d->grab().save(QString::fromUtf8(folder) + (bulgarian ? "/pixel-question-bg.png" : "/pixel-question-en.png"));
        d->NoBtn->click();
      });
      f.close();
    });
  }
}

// The file dialogs list their types in both cases of the extension, in the configuration's
// language.
TEST_F(PixelEditorForm, TheFileDialogsListTheirTypesInBothLanguages) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    const bool bulgarian = std::string(configuration).find("BG") != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(RestartIn(configuration));
    std::vector<std::string> shown;
    Edit("", [&](TPEditForm& f) {
      for (const char* command : {"LOAD", "NEWBYBMP", "NEWBYGIF"}) {
        WhenModal<QFileDialog>([&](QFileDialog* d) {
          shown.push_back(d->nameFilters().join(";;").toStdString());
          d->reject();
        });
        CommandItem(f, command)->trigger();
      }
    });
    const std::vector<std::string> expected = {
        bulgarian ? "Колекции от картинки Kv (*.VPE *.vpe)" : "Kv Picture collections (*.VPE *.vpe)",
        bulgarian ? "Растерни изображения (*.BMP *.bmp)" : "Bitmaps (*.BMP *.bmp)",
        bulgarian ? "Изображения GIF (*.GIF *.gif)" : "GIF File (*.GIF *.gif)"};
    EXPECT_EQ(shown, expected);
  }
}

}  // namespace
}  // namespace kvtest
