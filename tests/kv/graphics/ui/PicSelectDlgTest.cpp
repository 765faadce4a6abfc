// The picture selector as a user meets it: a file opened from its name, the strip
// clicked and scrolled, the movie played from it, other files opened, and what it
// answers on Ok and Cancel.
#include "kv/graphics/ui/PicSelectDlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/ui/MovieForm.h"
#include "tests/kv/graphics/ui/MovieFixture.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// Tests that need the answer go through Choose or SelectPicture, where the dialog is modal and a
// handler works it. The others build the dialog themselves and show it without blocking, so they
// can check its state between clicks.
class PicSelectTest : public PictureWindowTest {
 protected:
  // Runs the selector on `name` through the picture slot's road; `act` works the
  // dialog and closes it.
  void Choose(std::string& name, int32_t& frame, int32_t& color, bool& ok,
              const std::function<void(TPicSelectDlg*)>& act) {
    // Set before the call, because SelectPictureFile returns only once the dialog has been closed
    // by `act`.
    OnNextModal<TPicSelectDlg>([act](TPicSelectDlg* d) { act(d); });
    SelectPictureFile(ok, name, frame, color);
  }
  static void ClickStrip(TPicSelectDlg* d, int32_t cell) {
    // Cells are 40 pixels wide and the click lands in the middle: cell 2 is clicked at x = 100.
    // Cells count from 0 at the first one shown, not at the collection's first frame.
    QTest::mouseClick(d->vbox, Qt::LeftButton, {}, QPoint(cell * 40 + 20, 20));
  }
};

TEST_F(PicSelectTest, AClickedFrameAndItsBottomLeftColourAreTheAnswer) {
  const std::string file = dir_.file("WALK.VPE");
  WriteCollection(file, 12, 10, 3, 5);
  for (const bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    std::string name = file;
    // The 2 passed in does not preselect a frame: the label checked below says Frame:1 on opening.
    // The answer 3 therefore comes from the click.
    int32_t frame = 2, color = 0;
    bool ok = false;
    Choose(name, frame, color, ok, [&](TPicSelectDlg* d) {
      EXPECT_EQ(d->windowTitle().toStdString(), file);
      EXPECT_EQ(d->Label1->text().toStdString(), "walk: 12 x 10 d3 Frame:1 (Shown:1/ Frames:5)");
      EXPECT_TRUE(d->Button1->isEnabled());
      EXPECT_TRUE(d->CheckBox1->isEnabled()) << "a frame mode";
      // Cell 2 is the third frame. currentFrame and the answer count from 1, while FrameColor
      // counts from 0, so the same frame is 3 in one place and 2 in the other.
      ClickStrip(d, 2);
      EXPECT_EQ(d->collection.currentFrame, 3);
      EXPECT_EQ(d->Label1->text().toStdString(), "walk: 12 x 10 d3 Frame:3 (Shown:1/ Frames:5)");
      d->CheckBox2->setChecked(transparent);
      // The colour dialog starts from the taken colour; cancelled, it keeps it.
      bool asked = false;
      // The checks inside the handler run only if the colour dialog appears; `asked` makes the
      // test fail when it does not.
      OnNextModal<TKvEColorDlg>([&](TKvEColorDlg* c) {
        asked = true;
        // In a frame 10 pixels high the bottom left pixel is (0, 9).
        EXPECT_EQ(c->oldColor, FrameColor(0, 9, 2));
        QTest::mouseClick(c->CancelBtn, Qt::LeftButton);
      });
      QTest::mouseClick(d->Shape1, Qt::LeftButton);
      EXPECT_TRUE(asked);
      QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    ASSERT_TRUE(ok);
    EXPECT_EQ(name, file);
    EXPECT_EQ(frame, 3);
    // With CheckBox2 off no colour is left out, and the answer is -1 instead of the taken colour.
    EXPECT_EQ(color, transparent ? FrameColor(0, 9, 2) : -1);
  }
}

TEST_F(PicSelectTest, AMissingFileOpensEmptyAndCancelAnswersNothing) {
  std::string name = dir_.file("NONE.VPE");
  int32_t frame = 4, color = 0;
  // Starts as true, so the false checked at the end must have been written by the selector.
  bool ok = true;
  Choose(name, frame, color, ok, [](TPicSelectDlg* d) {
    EXPECT_EQ(d->windowTitle(), "Import");
    for (QWidget* w : std::initializer_list<QWidget*>{d->Button1, d->SBMovie, d->BtnVL1, d->BtnVR1, d->BtnVR2,
                                                      d->CheckBox2, d->BtnVL2, d->CheckBox1})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(d->Button3->isEnabled());
    ClickStrip(d, 0);  // nothing to pick
    QTest::mouseClick(d->Button2, Qt::LeftButton);
  });
  EXPECT_FALSE(ok);
  // Cancel clears the caller's name and frame; it does not leave the values passed in.
  EXPECT_EQ(name, "");
  EXPECT_EQ(frame, 0);
  // A file missing at opening passes without a message, unlike a missing one chosen later through
  // the open dialog.
  EXPECT_TRUE(shown.empty());
}

TEST_F(PicSelectTest, ScrollButtonsMoveTheStripByACellOrAPage) {
  const std::string file = dir_.file("LONG.VPE");
  WriteCollection(file, 8, 8, 4, 30);
  auto d = BuildPicSelectDlg(file, -1);
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get(), testsupport::kWaitMs));
  // The page length is taken from the dialog, so the expectations below hold for whatever number
  // of cells its strip has room for.
  const int32_t page = d->collection.visibleCells;
  ASSERT_GT(page, 1);
  // The strip starts at frame 1. With a page of 10 the steps lead to 2, 12, 11, 1 and again 1: the
  // last press, already at the start, must not go below the first frame.
  struct Step {
    QPushButton* button;
    int32_t firstShown;
  } steps[] = {{d->BtnVR1, 2}, {d->BtnVR2, 2 + page}, {d->BtnVL1, 1 + page}, {d->BtnVL2, 1}, {d->BtnVL1, 1}};
  for (const Step& s : steps) {
    QTest::mouseClick(s.button, Qt::LeftButton);
    EXPECT_EQ(d->collection.firstShown, s.firstShown) << s.button->objectName().toStdString();
  }
  QTest::mouseClick(d->BtnVR2, Qt::LeftButton);
  ClickStrip(d.get(), 1);
  // After the page step the first cell shows frame 1 + page, so the second one is 2 + page.
  EXPECT_EQ(d->collection.currentFrame, 2 + page) << "the cell under the mouse, counted from the first shown";
  // The strip shows the frames' thumbnails: a cell holds its frame's colours.
  const QImage& strip = d->vbox->Canvas();
  for (int32_t cell = 0; cell < 2; ++cell) {
    const QRgb c = strip.pixel(cell * 40 + 3, 3);
    // Cell 0 now shows frame 1 + page counted from 1, which is `page` for FrameColor. The 8 x 8
    // frame is drawn unscaled from the cell's corner, so its pixel (3, 3) lies 3 pixels into the
    // cell.
    EXPECT_EQ(qRed(c) | qGreen(c) << 8 | qBlue(c) << 16, FrameColor(3, 3, page + cell)) << cell;
  }
  EXPECT_FALSE(d->CheckBox1->isEnabled()) << "mode -1 sets first frame only and leaves it";
  EXPECT_TRUE(d->CheckBox1->isChecked());
}

TEST_F(PicSelectTest, AListNameOffersTheScenesPicturesAndNoFileChoice) {
  const std::string file = dir_.file("SHIP.VPE");
  WriteCollection(file, 8, 8, 3, 2, "ship");
  PushHardStackText(*PictureNameStack, file);
  // This file is never written, yet it is counted below: the list offers names without checking
  // that they exist.
  PushHardStackText(*PictureNameStack, dir_.file("OTHER.VPE"));
  PicSelectRec rec;
  // The "<O>" prefix asks for the list of PictureNameStack instead of a free choice of file. The
  // answer comes back without it.
  rec.name = "<O>" + file;
  OnNextModal<TPicSelectDlg>([&](TPicSelectDlg* d) {
    EXPECT_FALSE(d->Button3->isEnabled());
    EXPECT_EQ(d->ComboBox1->count(), 2);
    EXPECT_EQ(d->ComboBox1->currentText().toStdString(), file);
    EXPECT_FALSE(d->CheckBox1->isChecked()) << "mode -2";
    EXPECT_TRUE(d->Button1->isEnabled());
    QTest::mouseClick(d->Button1, Qt::LeftButton);
  });
  ASSERT_TRUE(SelectPicture(rec, -2));
  EXPECT_EQ(rec.name, file);
  // Nothing was clicked, so Ok answers with the first frame.
  EXPECT_EQ(rec.frame, 1);
  EXPECT_EQ(rec.firstFrameOnly, 0);
}

TEST_F(PicSelectTest, OpenFileAndTypedNamesLoadAnotherCollectionAndMissingOrDamagedOnesAreReported) {
  WriteCollection(dir_.file("FIRST.VPE"), 8, 8, 3, 2, "first");
  WriteCollection(dir_.file("SECOND.VPE"), 16, 6, 4, 3, "second");
  auto d = BuildPicSelectDlg(dir_.file("FIRST.VPE"), 0);
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get(), testsupport::kWaitMs));
  // A name typed without extension gets VPE.
  const auto open = [&](const std::string& typed) {
    OnNextModal<QFileDialog>([typed](QFileDialog* f) {
      EXPECT_EQ(f->objectName(), "OpenDialog1");
      f->selectFile(QString::fromStdString(typed));
      QMetaObject::invokeMethod(f, "accept");
    });
    QTest::mouseClick(d->Button3, Qt::LeftButton);
  };
  open(dir_.file("MISSING"));
  // The message names the file with the extension already added, and the collection shown before
  // stays.
  EXPECT_EQ(shown, std::vector<std::string>{"File not found " + dir_.file("MISSING.VPE")});
  EXPECT_EQ(d->collection.name, "first");
  // Emptied here so that the count at the end covers only the damaged file's report.
  shown.clear();
  open(dir_.file("SECOND"));
  EXPECT_EQ(d->collection.name, "second");
  EXPECT_EQ(d->fileName, dir_.file("SECOND.VPE"));
  EXPECT_EQ(d->ComboBox1->currentText().toStdString(), dir_.file("SECOND.VPE"));
  // Loading another collection takes the transparent colour anew, from the bottom left pixel of
  // its first frame: (0, 5) at a height of 6.
  EXPECT_EQ(d->transparentColor, FrameColor(0, 5, 0));
  // A typed name opens once it names a file; without an extension it gets VPE.
  d->ComboBox1->setEditText(QString::fromStdString(dir_.file("FIRST")));
  EXPECT_EQ(d->collection.name, "first");
  // A damaged file is reported and the dialog keeps what it showed.
  dir_.write("BROKEN.VPE", "not a collection at all");
  d->ComboBox1->setEditText(QString::fromStdString(dir_.file("BROKEN.VPE")));
  EXPECT_EQ(d->collection.name, "first");
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(PicSelectTest, OnlyACollectionThatFitsPlaysAsAMovie) {
  // The first case fits in both directions, and each of the others breaks one limit alone: 600 is
  // too wide, and 452 is too high where 450 still fits.
  struct Case {
    int32_t w, h;
    bool plays;
  } cases[] = {{500, 450, true}, {600, 100, false}, {100, 452, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w * 1000 + c.h);
    shown.clear();
    WriteCollection(dir_.file("BIG.VPE"), c.w, c.h, 3, 2);
    auto d = BuildPicSelectDlg(dir_.file("BIG.VPE"), 0);
    d->show();
    // The second cell gives currentFrame 2, which the movie window receives as MovieFrame 1,
    // counted from 0.
    ClickStrip(d.get(), 1);
    bool played = false;
    // The handler is set only when a movie is expected; for a refused collection it would stay
    // armed after the test case.
    if (c.plays) {
      OnNextModal<TMovieForm>([&](TMovieForm* m) {
        played = true;
        EXPECT_EQ(MovieZoom, 1);
        EXPECT_EQ(MovieFrame, 1) << "the chosen frame";
        EXPECT_EQ(m->pos(), QPoint(10, 10));
        m->close();
      });
    }
    QTest::mouseClick(d->SBMovie, Qt::LeftButton);
    EXPECT_EQ(played, c.plays);
    EXPECT_EQ(shown, c.plays ? std::vector<std::string>{}
                             : std::vector<std::string>{"cannot show as movie, it is too big"});
    // Neither the movie, played or refused, nor its own frame counter moves the selector's choice.
    EXPECT_EQ(d->collection.currentFrame, 2) << "the selector keeps its frame";
  }
}

TEST_F(PicSelectTest, TheCaptionsComeFromTheConfiguredLanguage) {
  for (const bool bulgarian : {false, true}) {
    // The language is set before the dialog is built, and each pass builds a new one, so the
    // captions can follow the setting.
    UseMessages(bulgarian);
    auto d = BuildPicSelectDlg("", 0);
    EXPECT_EQ(d->CheckBox1->text(), bulgarian ? QString::fromUtf8("Само първия кадър") : "First frame only");
    EXPECT_EQ(d->CheckBox2->text(),
              bulgarian ? QString::fromUtf8("всеки цвят освен този :") : "every color except this one :");
    EXPECT_EQ(d->Button2->text(), bulgarian ? QString::fromUtf8("Отказ") : "Cancel");
    EXPECT_EQ(d->Button3->text(), bulgarian ? QString::fromUtf8("Преглед") : "Browse");
  }
}

TEST_F(PicSelectTest, OpenFileProposesTheShownCollectionByItsOwnName) {
  WriteCollection(dir_.file("M3.VPE"), 8, 8, 3, 2, "m3");
  auto d = BuildPicSelectDlg(dir_.file("M3.VPE"), 0);
  d->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get(), testsupport::kWaitMs));
  // A collection in the working folder carries its name without a folder.
  d->collection.fileName = "M3.VPE";
  std::string proposed;
  OnNextModal<QFileDialog>([&proposed](QFileDialog* f) {
    // The name is read before the dialog is dismissed. Rejecting it leaves the shown collection
    // alone, since only the proposal matters here.
    if (auto* edit = f->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = edit->text().toStdString();
    QMetaObject::invokeMethod(f, "reject");
  });
  QTest::mouseClick(d->Button3, Qt::LeftButton);
  EXPECT_EQ(proposed, "M3.VPE");
}

}  // namespace
}  // namespace kvtest
