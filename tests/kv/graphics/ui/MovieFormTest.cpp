// The movie window as a user meets it: opened on a collection, stepped, played once or
// in a loop, and exported through its buttons and the save dialog; the files are read
// back by ffprobe/ffmpeg and giflib.
#include "kv/graphics/ui/MovieForm.h"

#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/GIFColors.h"
#include "tests/kv/graphics/GiflibFile.h"
#include "tests/kv/graphics/ui/MovieFixture.h"
#include "tests/support/QtWait.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

std::string Shell(const std::string& command) { return testsupport::ToolOutput(command); }

// The redirects hide the two paths, so "yes" is the only output, and it appears only when both
// lookups succeed; one missing tool breaks the chain and gives an empty string.
bool HaveFfmpeg() { return Shell("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null && echo yes") == "yes\n"; }

// The zoom, frame, loop switch and rate are globals that outlive a window, so SetUp gives each
// test the same start. A test that opens a second window must first release the form and then the
// collection, as TearDown does; TearDown may then meet a collection that is already released.
class MovieFormTest : public PictureWindowTest {
 protected:
  void SetUp() override {
    PictureWindowTest::SetUp();
    MovieZoom = 8;
    MovieFrame = 0;
    MovieWrap = 1;
    MovieRate = 16;
  }
  void TearDown() override {
    // The form goes first because it was built on coll_ and may still use its frames. Clearing the
    // global MovieCollection keeps the released collection from reaching the next test.
    form_.reset();
    DonePicCollection(coll_);
    MovieCollection = nullptr;
    PictureWindowTest::TearDown();
  }
  // The collection saved as MOVIE.VPE, loaded back, and the window open on it.
  TMovieForm& Open(int32_t w, int32_t h, int32_t depth, int32_t frames, int32_t zoom, int32_t first = 0) {
    WriteCollection(dir_.file("MOVIE.VPE"), w, h, depth, frames);
    LoadPicCollection(coll_, dir_.file("MOVIE.VPE"));
    // `first` counts frames from 0, while the window's label counts from 1: passing 1 shows "2".
    form_ = BuildMovieForm(10, 10, zoom, coll_, first);
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get(), testsupport::kWaitMs));
    return *form_;
  }
  // The colour painted for picture pixel (x, y), as a colour value.
  int32_t Painted(int32_t x, int32_t y) {
    // Samples the middle of the enlarged block, away from its edges: at zoom 8, picture pixel (3,
    // 2) is read at canvas (28, 20). At zoom 1 the half is 0 and the pixel itself is read.
    // MovieZoom is the limited zoom, not the one given to Open.
    const QRgb c = form_->movbox->Canvas().pixel(x * MovieZoom + MovieZoom / 2, y * MovieZoom + MovieZoom / 2);
    // Red goes in the low byte and blue in the third, the order FrameColor is compared in: pure
    // blue is 255 << 16 = 16711680.
    return qRed(c) | qGreen(c) << 8 | qBlue(c) << 16;
  }
  // Presses a button, answers the save dialog with `file` and, when it asks, the
  // overwrite question with `overwrite`.
  void Export(QPushButton* button, const std::string& file, bool overwrite = true) {
    // The handler must be in place before the click, since the modal dialog runs inside the click
    // and Export returns only after it has closed.
    OnNextModal<QFileDialog>([this, file, overwrite](QFileDialog* d) {
      EXPECT_EQ(d->objectName(), "SaveDialog1");
      // The second handler is set only when a question will come; otherwise it would stay armed
      // and wait for some later dialog. Without a question, question_ keeps its previous text.
      if (std::filesystem::exists(file)) {
        OnNextModal<TOkDialog>([this, overwrite](TOkDialog* ask) {
          question_ = ask->Memo1->toPlainText().toStdString();
          QTest::mouseClick(overwrite ? ask->OKBtn : ask->NoBtn, Qt::LeftButton);
        });
      }
      d->selectFile(QString::fromStdString(file));
      // QFileDialog::accept is protected, so it is called by name through the meta-object.
      QMetaObject::invokeMethod(d, "accept");
    });
    QTest::mouseClick(button, Qt::LeftButton);
  }
  PixCollObj coll_;
  // Declared after coll_, so plain destruction also takes the window down before its collection.
  std::unique_ptr<TMovieForm> form_;
  std::string question_;
};

TEST_F(MovieFormTest, TheZoomIsLimitedAndTheWindowFitsTheEnlargedFrames) {
  // Zoom is held to 1..8, so 0 becomes 1 and 12 becomes 8. Small pictures are centred in a 350 x
  // 350 area: 40 x 30 at zoom 8 is 320 x 240, placed at (350 - 320) / 2 = 15 and (350 - 240) / 2 =
  // 55. A larger one starts at 0, 0 and stretches the window: 100 x 120 at zoom 4 gives 400 + 30
  // by 480.
  struct Case {
    int32_t zoom, w, h, shownZoom;
    QRect box;
    QSize client;
  } cases[] = {
      {0, 40, 30, 1, {155, 160, 40, 30}, {380, 350}},
      {8, 40, 30, 8, {15, 55, 320, 240}, {380, 350}},
      {12, 40, 30, 8, {15, 55, 320, 240}, {380, 350}},
      {4, 100, 120, 4, {0, 0, 400, 480}, {430, 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom * 1000 + c.w);
    TMovieForm& f = Open(c.w, c.h, 3, 2, c.zoom, 1);
    EXPECT_EQ(MovieZoom, c.shownZoom);
    EXPECT_EQ(f.movbox->geometry(), c.box);
    EXPECT_EQ(f.size(), c.client);
    EXPECT_EQ(f.windowTitle().toStdString(), coll_.fileName);
    EXPECT_EQ(f.Label3->text(), "2");
    EXPECT_EQ(Painted(3, 2), FrameColor(3, 2, 1));
    // The last pixel of the last row catches a scaling or row-order mistake that an inner pixel
    // could miss.
    EXPECT_EQ(Painted(c.w - 1, c.h - 1), FrameColor(c.w - 1, c.h - 1, 1));
    EXPECT_TRUE(f.SBStop->isChecked());
    EXPECT_FALSE(f.Timer1->isActive());
    // The next pass loads into the same coll_, so this pass's window and frames have to go first,
    // in this order.
    form_.reset();
    DonePicCollection(coll_);
  }
}

TEST_F(MovieFormTest, FrameButtonsAndTheTrackBarStepAroundTheEnds) {
  TMovieForm& f = Open(8, 6, 3, 3, 2);
  QTest::mouseClick(f.SBFrameDn, Qt::LeftButton);
  EXPECT_EQ(MovieFrame, 2) << "before the first comes the last";
  EXPECT_EQ(f.Label3->text(), "3");
  EXPECT_EQ(f.TrackBar1->value(), 2);
  EXPECT_EQ(Painted(1, 1), FrameColor(1, 1, 2));
  QTest::mouseClick(f.SBFrameUp, Qt::LeftButton);
  EXPECT_EQ(MovieFrame, 0) << "after the last comes the first";
  // A slider signals only when its value changes; here it goes from 0 to 1, which takes the same
  // path as a user's drag.
  f.TrackBar1->setValue(1);
  EXPECT_EQ(MovieFrame, 1);
  EXPECT_EQ(f.Label3->text(), "2");
  EXPECT_EQ(Painted(5, 4), FrameColor(5, 4, 1));
}

TEST_F(MovieFormTest, PlayingOnceStopsOnTheLastFrameAndALoopStartsOver) {
  TMovieForm& f = Open(8, 6, 4, 3, 2);
  // SetUp left the loop on, so this click turns it off.
  QTest::mouseClick(f.SBWrap, Qt::LeftButton);
  ASSERT_EQ(MovieWrap, 0);
  QTest::mouseClick(f.SBStart, Qt::LeftButton);
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_FALSE(f.SBFrameUp->isEnabled());
  EXPECT_FALSE(f.SBFrameDn->isEnabled());
  EXPECT_FALSE(f.Button1->isEnabled());
  // At 16 frames a second a tick comes about every 62 ms, so the pass ends by itself well within a
  // short wait.
  ASSERT_TRUE(testsupport::WaitFor([&] { return !f.Timer1->isActive(); }));
  EXPECT_EQ(MovieFrame, 2);
  EXPECT_EQ(f.Label3->text(), "3");
  EXPECT_TRUE(f.SBStop->isChecked());
  EXPECT_TRUE(f.SBFrameUp->isEnabled() && f.SBFrameDn->isEnabled() && f.Button1->isEnabled());
  // From the last frame a new pass begins at the first; with the loop on it goes round.
  QTest::mouseClick(f.SBWrap, Qt::LeftButton);
  QTest::mouseClick(f.SBStart, Qt::LeftButton);
  EXPECT_EQ(MovieFrame, 0);
  // The frame is already 0 after the start, so waiting for 0 alone would succeed at once. Seeing 2
  // first and then 0 proves that the movie went round.
  ASSERT_TRUE(testsupport::WaitFor([&] { return MovieFrame == 2; }));
  ASSERT_TRUE(testsupport::WaitFor([&] { return MovieFrame == 0; }));
  EXPECT_TRUE(f.Timer1->isActive());
  QTest::mouseClick(f.SBStop, Qt::LeftButton);
  EXPECT_FALSE(f.Timer1->isActive());
  // Closing the window stops its timer too.
  QTest::mouseClick(f.SBStart, Qt::LeftButton);
  f.close();
  EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(MovieFormTest, TheRateDrivesTheTimerAndTheAviExportPlaysAtIt) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffprobe/ffmpeg not installed";
  for (int32_t depth : {3, 4}) {
    SCOPED_TRACE(depth);
    TMovieForm& f = Open(10, 6, depth, 3, 2);
    // Integer division: 1000 / 16 is 62 ms.
    EXPECT_EQ(f.Timer1->interval(), 1000 / 16) << "the shown rate from the start";
    EXPECT_EQ(f.Label1->text(), "16/s");
    // Each click adds one frame a second, so four take the rate from 16 to 20 and the interval to
    // 1000 / 20 = 50 ms.
    for (int i = 0; i < 4; ++i) QTest::mouseClick(f.UpDown1->upButton, Qt::LeftButton);
    EXPECT_EQ(MovieRate, 20);
    EXPECT_EQ(f.Label1->text(), "20/s");
    EXPECT_EQ(f.Timer1->interval(), 50);
    const std::string file = dir_.file("MOVIE.AVI");
    // The second pass finds the first one's AVI here; removing it makes both passes export to a
    // new file, with no overwrite question.
    std::filesystem::remove(file);
    Export(f.Button1, file);
    // The streamed part is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(shown.empty()) << shown.front();
    // -count_frames makes ffprobe decode the stream, so nb_read_frames counts frames really read
    // and not a number from the header. Error output is joined in, so a failure shows up in the
    // comparison.
    EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                    "stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + file + "' 2>&1"),
              "width=10\nheight=6\nr_frame_rate=20/1\nnb_read_frames=3\n");
    // Raw rgb24 comes top row first without row padding: 3 frames of 10 x 6 pixels at 3 bytes make
    // 540 bytes. Error text is dropped so that it cannot mix with them.
    const std::string rgb = Shell("ffmpeg -v error -i '" + file + "' -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    ASSERT_EQ(rgb.size(), 3u * 10 * 6 * 3);
    for (int32_t k = 0; k < 3; ++k)
      for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 10; ++x) {
          // Frame 1, pixel (2, 3) starts at ((1 * 6 + 3) * 10 + 2) * 3 = 276.
          const size_t at = ((static_cast<size_t>(k) * 6 + y) * 10 + x) * 3;
          // char may be signed; without the casts a byte such as 200 would turn negative and spoil
          // the higher bytes of the colour.
          const int32_t c = static_cast<uint8_t>(rgb[at]) | static_cast<uint8_t>(rgb[at + 1]) << 8 |
                            static_cast<uint8_t>(rgb[at + 2]) << 16;
          // Every pixel must match exactly, so a lossy coding of the frames would fail here.
          ASSERT_EQ(c, FrameColor(x, y, k)) << x << "," << y << " frame " << k;
        }
    // Straight from memory: nothing else is left in the working folder.
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"MOVIE.VPE", "MOVIE.AVI"}));
    form_.reset();
    DonePicCollection(coll_);
    // The rate is global and would stay at 20, while the next pass expects its window to open at
    // 16.
    MovieRate = 16;
  }
}

TEST_F(MovieFormTest, TheGifExportHoldsEveryFrameAtTheMoviesRate) {
  TMovieForm& f = Open(10, 6, 3, 4, 2);
  // Six steps down take the rate from 16 to 10, a frame every 100 ms. GIF delays are counted in
  // hundredths of a second, hence the 10 expected in each frame's control block.
  for (int i = 0; i < 6; ++i) QTest::mouseClick(f.UpDown1->downButton, Qt::LeftButton);
  ASSERT_EQ(f.Timer1->interval(), 100);
  const std::string file = dir_.file("MOVIE.GIF");
  Export(f.Button2, file);
  EXPECT_TRUE(shown.empty()) << shown.front();
  GiflibFile gif(dir_.read("MOVIE.GIF"));
  ASSERT_NE(gif.gif, nullptr);
  EXPECT_EQ(gif.gif->SWidth, 10);
  EXPECT_EQ(gif.gif->SHeight, 6);
  ASSERT_EQ(gif.gif->ImageCount, 4);
  for (int k = 0; k < 4; ++k) {
    const SavedImage& img = gif.gif->SavedImages[k];
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif.gif, k, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, 10);
    // A frame's own colour table takes precedence over the file's shared one, which is used only
    // when the frame has none.
    const ColorMapObject* map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif.gif->SColorMap;
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(img.ImageDesc.Width, 10);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 10; ++x) {
        const GifColorType& c = map->Colors[img.RasterBits[y * 10 + x]];
        // The exact match relies on FrameColor giving colours that the export palette holds; other
        // colours are covered by the next test.
        ASSERT_EQ(c.Red | c.Green << 8 | c.Blue << 16, FrameColor(x, y, k)) << x << "," << y << " frame " << k;
      }
  }
}

// Colours between the web-safe levels are reduced by the palette's own lookup, whatever
// the frames' layout: 3 or 4 bytes a pixel, an even width, and an odd one (whose bitmap
// drops the last column).
TEST_F(MovieFormTest, TheGifExportReducesEveryColourByThePalettesLookup) {
  const struct {
    int32_t w, depth;
  } cases[] = {{64, 3}, {64, 4}, {63, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w * 10 + c.depth);
    constexpr int32_t kH = 9, kFrames = 3;
    TMovieForm& f = Open(c.w, kH, c.depth, kFrames, 2);
    for (int32_t k = 0; k < kFrames; ++k) {
      uint8_t* item = GetHardStackItemPtr(*coll_.frames, k);
      // Overwrites the loaded frames in memory, which is what the export reads. Values wrap at
      // 256: byte 40 of frame 0 is 280 + 8 = 288, stored as 32. The i / 5 term keeps the pattern
      // from repeating every 256 bytes, and k * 13 makes the frames differ.
      for (int32_t i = 0; i < coll_.frameSize; ++i) item[i] = static_cast<uint8_t>(i * 7 + k * 13 + i / 5);
    }
    const std::string file = dir_.file("SWEEP.GIF");
    // From the second pass on SWEEP.GIF already exists, and Export's default answer replaces it.
    Export(f.Button2, file);
    GiflibFile gif(dir_.read("SWEEP.GIF"));
    ASSERT_NE(gif.gif, nullptr);
    ASSERT_EQ(gif.gif->ImageCount, kFrames);
    for (int32_t k = 0; k < kFrames; ++k) {
      BMFast b;
      // The expected colours come from the source frame through a bitmap of the same layout. Its
      // width can be less than c.w, so the loops and the raster offset below use b.width.
      InitBMFast(b, c.w, kH, c.depth);
      std::memcpy(b.pixels, GetHardStackItemPtr(*coll_.frames, k), static_cast<size_t>(b.dataSize));
      const SavedImage& img = gif.gif->SavedImages[k];
      ASSERT_EQ(img.ImageDesc.Width, b.width);
      ASSERT_EQ(img.ImageDesc.Height, kH);
      ASSERT_NE(img.ImageDesc.ColorMap, nullptr);
      TNetscapeColorLookup lookup;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
          const int32_t v = GetBMFastPixel(b, x, y);
          int r = v & 0xFF, g = v >> 8 & 0xFF, bl = v >> 16 & 0xFF;
          // Nearest replaces the three components in place with the palette colour it picks.
          lookup.Nearest(r, g, bl);
          const GifColorType& got = img.ImageDesc.ColorMap->Colors[img.RasterBits[y * b.width + x]];
          ASSERT_EQ((std::array<int, 3>{got.Red, got.Green, got.Blue}), (std::array<int, 3>{r, g, bl}))
              << x << "," << y << " frame " << k;
        }
    }
    form_.reset();
    DonePicCollection(coll_);
  }
}

TEST_F(MovieFormTest, AnExistingFileIsReplacedOnlyAfterYesAndAFailedExportIsReported) {
  TMovieForm& f = Open(10, 6, 3, 2, 2);
  const std::string file = dir_.write("MOVIE.GIF", "old");
  Export(f.Button2, file, false);
  EXPECT_EQ(dir_.read("MOVIE.GIF"), "old");
  EXPECT_EQ(question_, "The file \"" + file + "\" already exists. Overwrite it?");
  Export(f.Button2, file, true);
  EXPECT_EQ(dir_.read("MOVIE.GIF").substr(0, 6), "GIF89a");
  // A collection without frames cannot be a movie: the writer's words are shown in the
  // error list, under its caption in the configured language, and the old file stays.
  form_.reset();
  DonePicCollection(coll_);
  UseMessages(true);
  LoadSystemMessages();
  std::vector<std::string> captions;
  // Replaces the hook for this test to catch the caption as well, and still fills `shown`. It
  // refers to the local captions, so it must not be called after the test body ends.
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    captions.push_back(c.formCaption);
    for (const auto& l : c.memoLines) shown.push_back(l);
  };
  TMovieForm& empty = Open(10, 6, 3, 0, 2);
  const std::string avi = dir_.write("MOVIE.AVI", "old");
  // The overwrite question is answered with yes, so the old file survives because the export fails
  // and not because the user refused.
  Export(empty.Button1, avi);
  EXPECT_EQ(shown, (std::vector<std::string>{"No bitmaps on the Bitmaps list"}));
  EXPECT_EQ(captions, (std::vector<std::string>{GetSystemMessage(161)}));
  // Shows that the caption check above means something: the configured text differs from the
  // English word.
  EXPECT_NE(GetSystemMessage(161), "Errors");
  EXPECT_EQ(dir_.read("MOVIE.AVI"), "old");
  ClearInterfaceTexts();
}

// The dialog proposes the collection's file, or for one never saved (the windows guide
// exports before it saves) its name, never the hidden, nameless ".GIF".
TEST_F(MovieFormTest, TheSaveDialogProposesTheCollectionsNameWithItsExtensionReplaced) {
  TMovieForm& f = Open(10, 6, 3, 2, 2);
  // The collection's file name comes first, then its name, then "Movie". Folder and extension are
  // dropped before the new extension is added, so "pics/SIGN.BMP" gives "SIGN.GIF", and ".VPE"
  // leaves nothing and falls back to "Movie".
  struct Case {
    const char* fileName;
    const char* name;
    const char* gif;
    const char* avi;
  };
  const Case cases[] = {
      // A collection in the working folder carries its name without a folder.
      {"M3.VPE", "m3", "M3.GIF", "M3.AVI"},
      {"", "New", "New.GIF", "New.AVI"},
      {"", "pics/SIGN.BMP", "SIGN.GIF", "SIGN.AVI"},
      {"", "", "Movie.GIF", "Movie.AVI"},
      {"", ".VPE", "Movie.GIF", "Movie.AVI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The open window sees these changes because it works on coll_ itself and builds the proposal
    // at the click.
    coll_.fileName = c.fileName;
    coll_.name = c.name;
    for (QPushButton* button : {f.Button2, f.Button1}) {
      std::string proposed;
      OnNextModal<QFileDialog>([&proposed](QFileDialog* d) {
        // "fileNameEdit" is the name field inside Qt's own file dialog. If it is not found,
        // `proposed` stays empty and the comparison fails.
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) proposed = edit->text().toStdString();
        QMetaObject::invokeMethod(d, "reject");
      });
      QTest::mouseClick(button, Qt::LeftButton);
      EXPECT_EQ(proposed, button == f.Button2 ? c.gif : c.avi);
    }
  }
}

}  // namespace
}  // namespace kvtest
