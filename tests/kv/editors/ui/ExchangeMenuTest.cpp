// The chart editor's Exchange menu with the shipped program folder: what it brings in is
// seen in the view.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QListView>
#include <QTest>

#include <filesystem>

#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/RunText.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Plotting.h"
#include "tests/kv/editors/ui/EditorWindowFixture.h"
#include "tests/support/ModalWindow.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// A record file names a font the folder does not hold: its texts fall back to the vector
// font that ships, so each has its glyphs, its height and ink in the rendered look, on a
// dark ground and on a white one.
TEST_F(ChartEditorWindow, AVdlDocumentShowsItsTextsInTheShippedVectorFont) {
  dir_.write("DOC.VDL",
             "FONTSIZE\t40\r\n"
             "WRITETEXT\t40\t80\tKv charts\r\n"
             "SETBLOCK\t140\t220\t2\r\n"
             "SETTABS\t40\t200\r\n"
             "WBLOCK\tone\ttwo\r\n");
  const int32_t savedGround = ChartBackColor;
  for (const int32_t ground : {0x000000, 0xFFFFFF}) {
    SCOPED_TRACE(ground);
    ChartBackColor = ground;
    const std::string file = ChartOf("VDL.KVC", {});
    Edit(file, [&](TVEForm& f) {
      // The rendered look fills texts in their own colour.
      f.buttons[SBGlobal]->click();
      f.buttons[SBLook]->click();
      ASSERT_EQ(EditorViewMode, 2);
      const QImage before = f.cbox->image.copy();
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(dir_.file("DOC.VDL")));
        static_cast<QDialog*>(d)->accept();
      });
      Item(f, "Import a &VDL document...")->trigger();
      ASSERT_EQ(ChartEdit.mainSet->count, 3);
      EXPECT_EQ(SelectionText(), "1,2,3");
      const QImage after = f.cbox->image;
      for (int32_t i = 1; i <= ChartEdit.mainSet->count; ++i) {
        SCOPED_TRACE(i);
        const TRunTextObj& t = *ChartEdit.mainSet->at(i).runText;
        EXPECT_NE(FixedText(t.block.fontFile).find(std::string(kDefaultVFontFile)), std::string::npos)
            << FixedText(t.block.fontFile);
        EXPECT_EQ(t.block.options.textHeight, 15) << "40 pixels of a 96-dpi screen at zoom 1";
        const IRectObj& b = t.bounds;
        EXPECT_GE(b.y2 - b.y1, 7) << "small letters stand half the height";
        EXPECT_GE(b.x2 - b.x1, 20);
        // Ink inside the text's own box on the screen.
        const QPoint a = Screen(b.x1, b.y1), c = Screen(b.x2, b.y2);
        int32_t changed = 0;
        for (int y = std::min(a.y(), c.y()); y <= std::max(a.y(), c.y()); ++y)
          for (int x = a.x(); x <= c.x(); ++x)
            if (after.valid(x, y) && after.pixel(x, y) != before.pixel(x, y)) ++changed;
        EXPECT_GE(changed, 20);
      }
    });
  }
  ChartBackColor = savedGround;
  EXPECT_TRUE(errors_.empty()) << errors_.front();
}

// A file its import cannot read as its kind is said to be of the wrong format, under its
// name, on each import road of the menu; the chart, its changed mark and its last undo
// stay as they were.
TEST_F(ChartEditorWindow, AnImportOfAFileOfAnotherKindSaysSoAndLeavesTheChart) {
  const std::string noise = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) + std::string(200, '\x93');
  const struct {
    const char* item;
    const char* file;
  } roads[] = {
      {"Import a &metafile...", "NOISE.EMF"},
      {"Import a &VDL document...", "NOISE.VDL"},
      {"Import &HPGL...", "NOISE.PLT"},
  };
  const std::string chart = ChartOf("KEPT.KVC", {{{0, 0}, {40, 0}, {40, 40}}});
  for (const auto& road : roads) {
    SCOPED_TRACE(road.item);
    const std::string file = dir_.write(road.file, noise);
    errors_.clear();
    Edit(chart, [&](TVEForm& f) {
      ASSERT_EQ(ChartEdit.mainSet->count, 1);
      ChartEdit.mainSet->modified = 0;
      ChartEdit.undoFlag = 0;
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->selectFile(QString::fromStdString(file));
        static_cast<QDialog*>(d)->accept();
      });
      Item(f, road.item)->trigger();
      EXPECT_EQ(ChartEdit.mainSet->count, 1);
      EXPECT_EQ(ChartEdit.mainSet->modified, 0);
      EXPECT_EQ(ChartEdit.undoFlag, 0) << "no undo step of nothing";
    });
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_EQ(errors_[0], "Wrong file format \"" + file + "\"");
  }
}

// The editor's save dialogs add their type's extension to a name typed without one: the
// holes file and the chart took the bare name; the HPGL export took its own after the
// dialog already, and keeps it.
TEST_F(ChartEditorWindow, ANameTypedWithoutAnExtensionIsSavedWithItsTypes) {
  const std::string file = ChartOfShapes("SAVED.KVC", {{{{10, 10}, {60, 10}, {60, 40}, {10, 40}}, "hole1", ""}});
  const struct {
    const char* item;
    const char* typed;
    const char* written;
    bool proposedIsThere;
  } roads[] = {{"&Write the holes file...", "HOLES2", "HOLES2.TAP", false},
               {"Save &as...", "PLAN2", "PLAN2.KVC", true},
               {"Export H&PGL...", "PLOT2", "PLOT2.PLT", false}};
  Edit(file, [&](TVEForm& f) {
    // The holes file holds the selected objects named as holes.
    f.buttons[SBSelectAG]->click();
    testsupport::WhenModal<TKvOKGeneralDlg>([](TKvOKGeneralDlg* d) {
      testsupport::Retype(d->Edit1, "HOLES.TAP/hole/2000");
      d->OKBtn->click();
    });
    Item(f, "&Hole settings...")->trigger();
    for (const auto& road : roads) {
      SCOPED_TRACE(road.item);
      testsupport::WhenModal<QFileDialog>([&](QFileDialog* d) {
        d->setDirectory(QString::fromStdString(dir_.path()));
        // A person types once the folder is listed, the file proposed selected if it is there.
        auto* list = d->findChild<QListView*>("listView");
        if (road.proposedIsThere) {
          EXPECT_TRUE(testsupport::WaitFor([list] { return list->selectionModel()->hasSelection(); }));
        }
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        // Typing into the field unselects the file listed: it has the focus.
        d->activateWindow();
        name->setFocus();
        EXPECT_TRUE(testsupport::WaitFor([name] { return name->hasFocus(); }));
        testsupport::Retype(name, road.typed);
        QTest::keyClick(name, Qt::Key_Return);
      });
      Item(f, road.item)->trigger();
      EXPECT_TRUE(std::filesystem::exists(dir_.file(road.written)));
      EXPECT_FALSE(std::filesystem::exists(dir_.file(road.typed)));
    }
  });
}

}  // namespace
}  // namespace kvtest
