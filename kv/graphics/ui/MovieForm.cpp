/*
 * Plays, steps and exports the frames of one picture collection. The state lives in the globals
 * below and not in the form: the controls and the timer change MovieFrame and then call
 * PaintMovieFrame, which draws that frame and brings the label and the track bar into line.
 * ShowMovieWindow fills the globals through BuildMovieForm, which also lays out the form, then
 * runs it modally and lets go of the collection at the end. The handlers therefore count on the
 * globals being set before the form is used.
 */
#include "kv/graphics/ui/MovieForm.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <exception>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/GIFBase.h"
#include "kv/graphics/MovieExport.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/PictureFileDialog.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"

namespace kv {

int32_t MovieZoom = 8;
int32_t MovieFrame = 0;
uint8_t MovieWrap = 1;
int32_t MovieRate = 16;
PixCollObj* MovieCollection = nullptr;
// Looked at by movboxPaint and by the rate handler; PaintMovieFrame itself does not check it.
uint8_t MovieBusy = 0;

namespace {

constexpr int kColumnWidth = 28;
constexpr int kMinClient = 350;

// Gives 0 without a collection, so the callers can do their range arithmetic without a null check.
int32_t FrameCount() { return MovieCollection ? MovieCollection->frameCount : 0; }

QToolButton* SpeedButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setFocusPolicy(Qt::NoFocus);
  b->setAutoRaise(true);
  return b;
}

// An exception of the writers ends the export in the error list, where the writers' own
// failures go too, under the caption of the user's language.
template <typename F>
void Reported(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    PushErrorText(GIFReasonText(e.what()));
    ShowCollectedErrors();
  }
}

}  // namespace

TMovieForm::TMovieForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("MovieForm"));
  setWindowTitle(QStringLiteral("MovieForm"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  movbox = new TPaintBox(this);
  movbox->setObjectName(QStringLiteral("movbox"));
  SBStart = SpeedButton(this, "SBStart");
  SBStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  SBStop = SpeedButton(this, "SBStop");
  SBStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  for (QToolButton* b : {SBStart, SBStop}) b->setCheckable(true);
  auto* group = new QButtonGroup(this);
  group->addButton(SBStart);
  group->addButton(SBStop);
  group->setExclusive(true);
  SBStop->setChecked(true);
  // Left out of the exclusive group, so looping can be switched while the movie plays or stands.
  SBWrap = SpeedButton(this, "SBWrap");
  SBWrap->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  SBWrap->setCheckable(true);
  SBFrameUp = SpeedButton(this, "SBFrameUp");
  SBFrameUp->setText(QStringLiteral(">"));
  SBFrameDn = SpeedButton(this, "SBFrameDn");
  SBFrameDn->setText(QStringLiteral("<"));
  Label1 = new QLabel(QStringLiteral("16"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label3 = new QLabel(QStringLiteral("1"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  for (QLabel* l : {Label1, Label3}) l->setAlignment(Qt::AlignCenter);
  UpDown1 = new TUpDown(this);
  UpDown1->SetRange(1, 30);
  UpDown1->SetPosition(16);
  TrackBar1 = new QSlider(Qt::Vertical, this);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  TrackBar1->setFocusPolicy(Qt::NoFocus);
  TrackBar1->setInvertedAppearance(true);  // the first frame at the top
  Button1 = new QPushButton(Said("avi", "AVI"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button2 = new QPushButton(Said("gif", "GIF"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  for (QPushButton* b : {Button1, Button2}) {
    // A push button in a dialog would otherwise be a candidate for the Enter key, and Enter would
    // start an export.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  // Only a starting value: SetupMovieForm sets the interval from MovieRate.
  Timer1->setInterval(100);

  connect(SBStart, &QToolButton::clicked, this, &TMovieForm::SBStartClick);
  connect(SBStop, &QToolButton::clicked, this, &TMovieForm::SBStopClick);
  connect(SBWrap, &QToolButton::clicked, this, &TMovieForm::SBWrapClick);
  connect(SBFrameUp, &QToolButton::clicked, this, &TMovieForm::SBFrameUpClick);
  connect(SBFrameDn, &QToolButton::clicked, this, &TMovieForm::SBFrameDnClick);
  connect(TrackBar1, &QSlider::valueChanged, this, &TMovieForm::TrackBar1Change);
  connect(UpDown1, &TUpDown::Clicked, this, &TMovieForm::UpDown1ChangingEx);
  connect(Timer1, &QTimer::timeout, this, &TMovieForm::Timer1Timer);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(false); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button1Click(true); });
}

void TMovieForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  movboxPaint();
}

void TMovieForm::closeEvent(QCloseEvent* e) {
  Timer1->stop();
  QDialog::closeEvent(e);
}

void TMovieForm::movboxPaint() {
  if (MovieBusy) return;
  QPainter p(&movbox->Canvas());
  p.fillRect(movbox->Canvas().rect(), movbox->palette().window());
  // A paint device takes one active painter at a time, and PaintMovieFrame opens its own on this
  // canvas.
  p.end();
  PaintMovieFrame(*this);
}

// Stepping by hand and the AVI export are held back while the timer advances the frames.
void TMovieForm::SetPlaying(bool playing) {
  for (QWidget* w : {static_cast<QWidget*>(SBFrameUp), static_cast<QWidget*>(SBFrameDn),
                     static_cast<QWidget*>(Button1)})
    w->setEnabled(!playing);
  if (playing) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void TMovieForm::SBStartClick() {
  // Starting from the last frame rewinds first; without looping the first tick would otherwise
  // stop the movie at once.
  if (MovieFrame >= FrameCount() - 1) MovieFrame = 0;
  SBStart->setChecked(true);
  SetPlaying(true);
}

void TMovieForm::SBStopClick() {
  SBStop->setChecked(true);
  SetPlaying(false);
}

void TMovieForm::SBWrapClick() { MovieWrap = SBWrap->isChecked() ? 1 : 0; }

void TMovieForm::SBFrameUpClick() {
  // Stepping by hand goes round whatever MovieWrap says: of 10 frames, 9 is followed by 0, and
  // stepping back from 0 gives 9.
  MovieFrame = MovieFrame + 1 >= FrameCount() ? 0 : MovieFrame + 1;
  PaintMovieFrame(*this);
}

void TMovieForm::SBFrameDnClick() {
  MovieFrame = MovieFrame <= 0 ? std::max(FrameCount() - 1, 0) : MovieFrame - 1;
  PaintMovieFrame(*this);
}

void TMovieForm::TrackBar1Change() {
  MovieFrame = TrackBar1->value();
  PaintMovieFrame(*this);
}

// Ignores values outside 1..30, which also keeps the division below from meeting a zero. The
// interval is cut to whole milliseconds: 16 frames a second give 62 ms, 30 give 33 ms.
void TMovieForm::UpDown1ChangingEx(int value) {
  if (MovieBusy || value < 1 || value > 30) return;
  MovieRate = value;
  Label1->setText(QString::number(MovieRate) + "/s");
  Timer1->setInterval(1000 / MovieRate);
}

// One tick: moves to the next frame, back to the first when looping, or presses Stop and stays on
// the last frame. The repaint comes after all three, so the label and track bar agree with
// MovieFrame.
void TMovieForm::Timer1Timer() {
  const int32_t count = FrameCount();
  // The sound starts on the tick that finds the second frame showing, so a looping movie plays it
  // once in each round. The first two characters of the collection's name are not part of the
  // sound's file name, and a name of two characters or fewer plays nothing.
  if (MovieFrame == 1 && count > 1 && MovieCollection->name.size() > 2)
    PlaySoundFile(std::string_view(MovieCollection->name).substr(2));
  if (MovieFrame < count - 1) {
    ++MovieFrame;
  } else if (MovieWrap) {
    MovieFrame = 0;
  } else {
    SBStopClick();
  }
  PaintMovieFrame(*this);
}

// Serves both export buttons. The name is settled first, by the file dialog and, for an existing
// file, by a question; either can end the export before anything is written. The timer's current
// interval goes along as the frame time, so the file follows the rate shown in the window.
void TMovieForm::Button1Click(bool gif) {
  if (!MovieCollection) return;
  PixCollObj& coll = *MovieCollection;
  std::string name = ApplyFileExtension(PicCollectionFileName(coll), gif ? "GIF" : "AVI", true);
  if (!RunPictureFileDialog(this, name, gif ? 27 : 13, true)) return;
  if (platform::FileExists(name)) {
    bool cancelled = false;
    const bool yes = AskYesNo(GetSystemMessage(12), ReplaceFileQuestion(name), cancelled);
    if (!yes || cancelled) return;
  }
  // The old file stays until the new one is whole.
  Reported([&] {
    if (gif) {
      ExportMovieGif(coll, name, Timer1->interval());
    } else {
      ExportMovieAvi(coll, name, Timer1->interval());
    }
  });
}

// Moves the rectangle to the middle of the bounds and keeps its size. A width of 128 in bounds
// 0..350 gets Left 111 and Right 239; a rectangle larger than the bounds sticks out on both sides.
void CentreRectIn(TRect& r, const TRect& bounds) {
  const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
  r.Left = bounds.Left + ((bounds.Right - bounds.Left) - w) / 2;
  r.Top = bounds.Top + ((bounds.Bottom - bounds.Top) - h) / 2;
  r.Right = r.Left + w;
  r.Bottom = r.Top + h;
}

// Sizes the window and places the controls from the globals, so MovieCollection, MovieZoom and
// MovieRate must be set before the call. MovieBusy is set meanwhile, so that giving UpDown1 its
// position cannot come back as a rate change.
void SetupMovieForm(TMovieForm& form) {
  MovieBusy = 1;
  const int32_t boxW = MovieCollection ? MovieCollection->width * MovieZoom : 0;
  const int32_t boxH = MovieCollection ? MovieCollection->height * MovieZoom : 0;
  const int clientH = std::max(boxH, kMinClient);
  // The 30 is the control column and its margin, the same kColumnWidth + 2 that is taken off again
  // when the box is centred.
  const int clientW = std::max(boxW, kMinClient) + 30;
  form.setFixedSize(clientW, clientH);
  TRect box{0, 0, boxW, boxH};
  CentreRectIn(box, TRect{0, 0, clientW - (kColumnWidth + 2), clientH});
  form.movbox->setGeometry(box.Left, box.Top, boxW, boxH);
  // The controls stand in a column at the right edge; the track bar takes what is left.
  const int x = clientW - kColumnWidth - 1;
  int y = 2;
  const auto place = [&](QWidget* w, int h) {
    w->setGeometry(x, y, kColumnWidth, h);
    y += h + 2;
  };
  for (QToolButton* b : {form.SBStart, form.SBStop, form.SBWrap, form.SBFrameDn, form.SBFrameUp}) place(b, 24);
  place(form.Label1, 16);
  place(form.UpDown1, 32);
  place(form.Label3, 16);
  const int buttonsTop = clientH - 2 * 24 - 2;
  // In the smallest window, 350 high, the controls above end at y 202 and the export buttons begin
  // at 300, which leaves 94 for the track bar. It never gets less than 20.
  form.TrackBar1->setGeometry(x, y, kColumnWidth, std::max(buttonsTop - y - 4, 20));
  form.Button1->setGeometry(x - 2, buttonsTop, kColumnWidth + 2, 22);
  form.Button2->setGeometry(x - 2, buttonsTop + 24, kColumnWidth + 2, 22);
  form.SBWrap->setChecked(MovieWrap != 0);
  form.Label1->setText(QString::number(MovieRate) + "/s");
  form.UpDown1->SetPosition(MovieRate);
  // The timer follows the shown rate from the start.
  form.Timer1->setInterval(1000 / std::clamp(MovieRate, 1, 30));
  {
    // Setting the range can move the slider's value, and the signal would let TrackBar1Change
    // overwrite MovieFrame.
    const QSignalBlocker quiet(form.TrackBar1);
    form.TrackBar1->setRange(0, std::max(FrameCount() - 1, 0));
  }
  MovieBusy = 0;
}

// Draws the current frame through a temporary picture of the collection's size and depth. The
// picture-view settings are shared, so they are saved before the picture is made and put back
// after it is released. A frame number outside the collection copies nothing, but the label and
// the track bar are still set.
void PaintMovieFrame(TMovieForm& form) {
  if (!MovieCollection) return;
  PixCollObj& coll = *MovieCollection;
  PicViewSettings saved;
  GetPicViewSettings(saved);
  KvPicType pic;
  InitPicType(pic, coll.width, coll.height, form.movbox->width(), form.movbox->height(), coll.depth);
  // No grid lines in movies.
  FreePicGridMarks();
  if (coll.frames && MovieFrame >= 0 && MovieFrame < coll.frameCount) {
    const uint8_t* item = GetHardStackItemPtr(*coll.frames, MovieFrame);
    // The smaller of the two sizes bounds the copy, so a frame and a picture of different sizes do
    // not overrun each other.
    if (item)
      std::memcpy(pic.picture->pixels, item, static_cast<size_t>(std::min(pic.picture->dataSize, coll.frameSize)));
  }
  pic.zoom = MovieZoom;
  {
    QPainter p(&form.movbox->Canvas());
    PaintPicType(pic, p, true);
  }
  form.movbox->update();
  DonePicType(pic);
  SetPicViewSettings(saved);
  form.Label3->setText(QString::number(MovieFrame + 1));
  // Without the blocker, moving the slider would call TrackBar1Change, which paints again from
  // within this call.
  const QSignalBlocker quiet(form.TrackBar1);
  form.TrackBar1->setValue(MovieFrame);
}

// The globals are set before the form is made, because SetupMovieForm reads them. The zoom is
// brought into 1..8, so 0 becomes 1; firstFrame is taken as given, counted from 0.
std::unique_ptr<TMovieForm> BuildMovieForm(int32_t x, int32_t y, int32_t zoom, PixCollObj& coll, int32_t firstFrame) {
  MovieBusy = 1;
  MovieZoom = std::clamp(zoom, 1, 8);
  MovieFrame = firstFrame;
  MovieCollection = &coll;
  auto form = std::make_unique<TMovieForm>();
  form->setWindowTitle(platform::ToQString(platform::OnDiskName(coll.fileName)));
  form->move(x, y);
  SetupMovieForm(*form);
  return form;
}

void ShowMovieWindow(int32_t x, int32_t y, int32_t zoom, PixCollObj& coll, int32_t firstFrame) {
  auto form = BuildMovieForm(x, y, zoom, coll, firstFrame);
  form->exec();
  // Set before the form is destroyed and left set afterwards; SetupMovieForm clears it at the next
  // opening. The collection pointer is dropped only once the form is gone.
  MovieBusy = 1;
  form.reset();
  MovieCollection = nullptr;
}

}  // namespace kv
