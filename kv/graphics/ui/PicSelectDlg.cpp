/*
 * Lets the user choose a picture collection file, one of its frames and a transparent colour.
 * SelectPicture builds the dialog, runs it and copies the choice out only when it is accepted.
 * Whether a file comes from the caller, the combo box or the file dialog, OpenPicSelectFile loads
 * it into the one collection that the strip, the captions and the movie share. The picture-view
 * settings are global, so the dialog keeps its own copy for the strip and swaps it in around
 * painting and scrolling.
 */
#include "kv/graphics/ui/PicSelectDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/MovieForm.h"
#include "kv/graphics/ui/PictureFileDialog.h"
#include "platform/Paths.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// Compared with the unenlarged frame size, since the movie is opened from here at zoom 1.
constexpr int32_t kMovieMaxWidth = 500;
constexpr int32_t kMovieMaxHeight = 450;

QString Message(int32_t n) { return platform::ToQString(TrimText(GetSystemMessage(n))); }

// The colour swatch: a filled square the user clicks to pick another colour.
class ColorShape : public QWidget {
 public:
  explicit ColorShape(QWidget* parent, std::function<void()> onPress) : QWidget(parent), onPress_(std::move(onPress)) {
    setObjectName(QStringLiteral("Shape1"));
    setCursor(Qt::PointingHandCursor);
  }
  QColor color = Qt::black;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color);
    p.setPen(palette().windowText().color());
    // drawRect puts its right and bottom lines one pixel beyond the given size. For a 26 pixel
    // square the rectangle is made 25 wide, so the last line falls on column 25, still inside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onPress_) onPress_();
  }

 private:
  std::function<void()> onPress_;
};

std::string WithVpeExtension(std::string_view name) { return ApplyFileExtension(TrimText(name), "VPE", false); }

}  // namespace

TPicSelectDlg::TPicSelectDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PicSelectDlg"));
  setWindowTitle(QStringLiteral("Select picture"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(470, 250);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox1->setEditable(true);
  // Typed text does not enter the list by itself; Button3Click adds the files it opens.
  ComboBox1->setInsertPolicy(QComboBox::NoInsert);
  ComboBox1->setGeometry(8, 8, 340, 26);
  Button3 = new QPushButton(QStringLiteral("Open file"), this);
  Button3->setObjectName(QStringLiteral("Button3"));
  Button3->setGeometry(356, 8, 106, 26);
  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(8, 40, 454, 18);
  BtnVL2 = new QPushButton(QStringLiteral("<<"), this);
  BtnVL2->setObjectName(QStringLiteral("BtnVL2"));
  BtnVL2->setGeometry(8, 64, 28, 44);
  BtnVL1 = new QPushButton(QStringLiteral("<"), this);
  BtnVL1->setObjectName(QStringLiteral("BtnVL1"));
  BtnVL1->setGeometry(38, 64, 22, 44);
  vbox = new TPaintBox(this);
  vbox->setObjectName(QStringLiteral("vbox"));
  vbox->setGeometry(64, 66, 342, 40);
  // Presses on the strip reach the dialog through eventFilter, which hands them to vboxMouseDown.
  vbox->installEventFilter(this);
  BtnVR1 = new QPushButton(QStringLiteral(">"), this);
  BtnVR1->setObjectName(QStringLiteral("BtnVR1"));
  BtnVR1->setGeometry(410, 64, 22, 44);
  BtnVR2 = new QPushButton(QStringLiteral(">>"), this);
  BtnVR2->setObjectName(QStringLiteral("BtnVR2"));
  BtnVR2->setGeometry(434, 64, 28, 44);
  SBMovie = new QToolButton(this);
  SBMovie->setObjectName(QStringLiteral("SBMovie"));
  SBMovie->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  SBMovie->setGeometry(8, 120, 44, 44);
  CheckBox1 = new QCheckBox(QStringLiteral("First frame only"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox1->setGeometry(64, 120, 300, 22);
  CheckBox1->setChecked(true);
  CheckBox2 = new QCheckBox(QStringLiteral("every color except this one :"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  CheckBox2->setGeometry(64, 146, 300, 22);
  CheckBox2->setChecked(true);
  auto* shape = new ColorShape(this, [this] { Shape1MouseDown(); });
  shape->setGeometry(370, 144, 26, 26);
  Shape1 = shape;
  Button1 = new QPushButton(QStringLiteral("Ok"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(262, 212, 96, 28);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setObjectName(QStringLiteral("Button2"));
  Button2->setGeometry(366, 212, 96, 28);
  // Enter stays with the Ok button, even when one of these has the focus.
  for (QPushButton* b : {Button3, BtnVL1, BtnVL2, BtnVR1, BtnVR2, Button2}) b->setAutoDefault(false);

  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button3, &QPushButton::clicked, this, &TPicSelectDlg::Button3Click);
  connect(BtnVL1, &QPushButton::clicked, this, [this] { ScrollStrip(-1); });
  connect(BtnVR1, &QPushButton::clicked, this, [this] { ScrollStrip(1); });
  // A page is as many cells as the strip shows, and at least 1, so the button still moves when no
  // cell count is known yet.
  connect(BtnVL2, &QPushButton::clicked, this, [this] { ScrollStrip(-std::max(collection.visibleCells, 1)); });
  connect(BtnVR2, &QPushButton::clicked, this, [this] { ScrollStrip(std::max(collection.visibleCells, 1)); });
  connect(ComboBox1, &QComboBox::currentTextChanged, this, &TPicSelectDlg::ComboBox1Change);
  connect(SBMovie, &QToolButton::clicked, this, &TPicSelectDlg::SBMovieClick);
}

TPicSelectDlg::~TPicSelectDlg() {
  // The strip must not be painted once its box is gone.
  collection.paintBox = nullptr;
  for (auto& b : collection.stripButtons) b = nullptr;
  DonePicCollection(collection);
}

// The order is by step and not as on the screen: one left, one right, page left, page right. The
// strip code receives the buttons by position, so it must not change.
void TPicSelectDlg::StripButtons(QAbstractButton* out[4]) {
  out[0] = BtnVL1;
  out[1] = BtnVR1;
  out[2] = BtnVL2;
  out[3] = BtnVR2;
}

// Loads the file and selects its first frame. The strip is attached even when the name is empty or
// the file does not exist, and the call then ends there. Only a load without errors reaches the
// end, where noPicture is cleared and the controls come alive.
void TPicSelectDlg::OpenPicSelectFile(const std::string& name) {
  QAbstractButton* buttons[4];
  StripButtons(buttons);
  AttachPicCollectionStrip(collection, buttons, vbox);
  if (name.empty() || !platform::FileExists(name)) return;
  LoadPicCollection(collection, name);
  // The outcome of the load is read from the shared error state, not from a return value.
  if (HasPendingError() || CurrentError.flag) {
    // A damaged file is reported and leaves the dialog as it was.
    ShowCollectedErrors();
    return;
  }
  AttachPicCollectionStrip(collection, buttons, vbox);
  // Frames count from 1 here, and 0 stands for no frame.
  SelectPicCollectionFrame(collection, collection.frameCount > 0 ? 1 : 0);
  TakePicSelectColor();
  fileName = name;
  noPicture = 0;
  ShowPicSelectInfo();
}

void TPicSelectDlg::OpenPicSelectPicture(const std::string& name) {
  fileName = name;
  OpenPicSelectFile(name);
  vboxPaint();
  ShowPicSelectInfo();
}

// Takes the pixel in column 0 of the frame's last row as the transparent colour. The frame is
// selected again first, so that frameView shows the current one when it is read. Without a valid
// frame the old colour stays, and the swatch is refreshed in either case.
void TPicSelectDlg::TakePicSelectColor() {
  if (collection.frameView && collection.currentFrame >= 1 && collection.currentFrame <= collection.frameCount) {
    SelectPicCollectionFrame(collection, collection.currentFrame);
    // Only the colour: a high byte would read as transparency, and all of it as "none".
    transparentColor = GetBMFastPixel(*collection.frameView, 0, collection.height - 1) & 0xFFFFFF;
  }
  ShowShapeColor();
}

void TPicSelectDlg::ShowShapeColor() {
  // The cast relies on Shape1 being the ColorShape made in the constructor.
  static_cast<ColorShape*>(Shape1)->color = platform::ColorRefToQColor(static_cast<uint32_t>(transparentColor));
  Shape1->update();
}

void TPicSelectDlg::ShowPicSelectInfo() {
  setWindowTitle(platform::ToQString(platform::OnDiskName(fileName)));
  UpdatePicCollectionStatus(collection);
  Label1->setText(platform::ToQString(collection.name + ": " + collection.description + " " + collection.statusText));
  ShowShapeColor();
  UpdatePicSelectButtons();
}

void TPicSelectDlg::UpdatePicSelectButtons() {
  const bool picture = noPicture == 0;
  for (QWidget* w : std::initializer_list<QWidget*>{Button1, SBMovie, BtnVL1, BtnVR1, BtnVR2, CheckBox2})
    w->setEnabled(picture);
  BtnVL2->setEnabled(collection.frameCount > 0);
  // A negative mode settles this box in advance, as BuildPicSelectDlg does for -1 and -2, so the
  // user may change it only from mode 0 up.
  CheckBox1->setEnabled(picture && mode >= 0);
}

void TPicSelectDlg::FormShow() {
  QAbstractButton* buttons[4];
  StripButtons(buttons);
  AttachPicCollectionStrip(collection, buttons, vbox);
  if (collection.currentFrame >= 1) SelectPicCollectionFrame(collection, collection.currentFrame);
  vboxPaint();
}

void TPicSelectDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Paints the strip under its own view settings and then puts back those found on entry, so other
// users of the shared settings notice nothing. Without a picture the box is just cleared to the
// window colour.
void TPicSelectDlg::vboxPaint() {
  PicViewSettings current;
  GetPicViewSettings(current);
  SetPicViewSettings(stripSettings);
  if (noPicture) {
    QPainter p(&vbox->Canvas());
    p.fillRect(vbox->Canvas().rect(), vbox->palette().window());
    p.end();
    vbox->update();
  } else {
    PaintPicCollectionStrip(collection);
  }
  SetPicViewSettings(current);
}

bool TPicSelectDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == vbox && e->type() == QEvent::MouseButtonPress) {
    const auto* m = static_cast<QMouseEvent*>(e);
    vboxMouseDown(m->button(), static_cast<int>(m->position().x()));
    // The press is used up here and does not go on to the paint box.
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// Chooses the frame under the mouse. The number starts at 0, so a click that meets no frame keeps
// the current one. The colour is sampled anew after each such click, so one picked by hand before
// it is replaced.
void TPicSelectDlg::vboxMouseDown(Qt::MouseButton button, int x) {
  if (noPicture || button != Qt::LeftButton) return;
  int32_t n = 0;
  GetPicCollectionFrameAt(collection, x, n);
  if (n >= 1 && n <= collection.frameCount) SelectPicCollectionFrame(collection, n);
  vboxPaint();
  TakePicSelectColor();
  ShowPicSelectInfo();
}

// The step is signed and counts from the first cell shown: with cell 10 first and 5 visible, the
// page buttons ask for 5 or 15. The settings are restored before vboxPaint, which does its own
// swap.
void TPicSelectDlg::ScrollStrip(int32_t by) {
  PicViewSettings current;
  GetPicViewSettings(current);
  SetPicViewSettings(stripSettings);
  ScrollPicCollectionStrip(collection, collection.firstShown + by);
  SetPicViewSettings(current);
  vboxPaint();
  ShowPicSelectInfo();
}

void TPicSelectDlg::Button3Click() {
  // The file dialog starts from the collection that is loaded, or from the last name given when
  // none is.
  std::string name = collection.fileName.empty() ? fileName : collection.fileName;
  if (!RunPictureFileDialog(this, name, 8, false)) return;
  name = WithVpeExtension(name);
  if (platform::FileExists(name)) {
    OpenPicSelectPicture(name);
    const QString shown = platform::ToQString(name);
    // Adding an item or setting the text would fire ComboBox1Change and load the same file a
    // second time.
    const QSignalBlocker quiet(ComboBox1);
    if (ComboBox1->findText(shown) < 0) ComboBox1->addItem(shown);
    ComboBox1->setEditText(shown);
  } else {
    PushErrorNumberText(40, platform::OnDiskName(name));
    ShowCollectedErrors();
  }
}

// Runs at each change of the text, so a name still being typed is met here again and again. One
// that matches no file is passed over without a message, and the picture opens as soon as the name
// is complete.
void TPicSelectDlg::ComboBox1Change() {
  const std::string typed = TrimText(platform::FromQString(ComboBox1->currentText()));
  if (typed.empty()) return;
  const std::string name = WithVpeExtension(typed);
  if (platform::FileExists(name)) OpenPicSelectPicture(name);
}

void TPicSelectDlg::Shape1MouseDown() {
  if (noPicture) return;
  // The picker writes to a copy, so cancelling leaves the present colour alone.
  int32_t chosen = transparentColor;
  if (!PickColor(GetSystemMessage(9), transparentColor, chosen)) return;
  transparentColor = chosen;
  ShowShapeColor();
}

void TPicSelectDlg::SBMovieClick() {
  if (collection.width <= kMovieMaxWidth && collection.height <= kMovieMaxHeight) {
    // The movie counts frames from 0 and the strip from 1: frame 3 starts the movie at 2, and no
    // frame, 0, is raised from -1 to 0.
    ShowMovieWindow(10, 10, 1, collection, std::max(collection.currentFrame - 1, 0));
    // The movie pointed the frame view elsewhere; the strip shows the chosen frame again.
    if (collection.currentFrame >= 1) SelectPicCollectionFrame(collection, collection.currentFrame);
  } else {
    PushErrorText(ConfigurationSays("cannot show as movie, it is too big", "не може да се покаже като филм, твърде голяма е"));
    ShowCollectedErrors();
  }
}

// Makes the dialog ready to run but does not show it. The name may begin with "<O>", which is cut
// off and switches to list mode: "<O>a.vpe" opens a.vpe, fills the combo box from PictureNameStack
// and disables the file button. The collection is set up before the file is opened into it, and
// the button states are worked out last, when frames and mode are known.
std::unique_ptr<TPicSelectDlg> BuildPicSelectDlg(const std::string& given, int32_t mode) {
  auto d = std::make_unique<TPicSelectDlg>();
  d->mode = mode;
  std::string name = given;
  if (name.size() > 2 && name.compare(0, 3, "<O>") == 0) {
    name.erase(0, 3);
    d->listMode = 1;
  }
  d->fileName = name;
  d->Label1->clear();
  d->setWindowTitle(Message(16));
  // Holds until OpenPicSelectFile has loaded a file, so a missing or damaged one leaves Ok
  // disabled.
  d->noPicture = 1;
  {
    KvPicType sizing;
    InitPicType(sizing, 10, 10, 10, 10, 3);
    DonePicType(sizing);
  }
  FreePicGridMarks();
  InitPicCollection(d->collection, 16, 16, 3);
  d->OpenPicSelectFile(name);
  // Taken after the file was opened; this is the copy that vboxPaint and ScrollStrip swap in.
  GetPicViewSettings(d->stripSettings);
  {
    const QSignalBlocker quiet(d->ComboBox1);
    d->ComboBox1->setEditText(platform::ToQString(name));
  }
  d->Button1->setText(Message(1));
  d->Button2->setText(Message(13));
  d->CheckBox1->setText(Message(169));
  d->CheckBox2->setText(Message(170));
  d->Button3->setText(Message(74));
  d->SBMovie->setToolTip(Message(167));
  d->Button3->setEnabled(d->listMode == 0);
  if (d->listMode && PictureNameStack) {
    const QSignalBlocker quiet(d->ComboBox1);
    for (int32_t i = 0; i < PictureNameStack->count; ++i)
      d->ComboBox1->addItem(platform::ToQString(HardStackText(*PictureNameStack, i)));
    // The first item added to an empty combo box becomes current and replaces the text, so the
    // name is put back.
    d->ComboBox1->setEditText(platform::ToQString(name));
  }
  // These two modes fix the answer to "first frame only": -2 means no and -1 means yes.
  if (mode == -2) d->CheckBox1->setChecked(false);
  if (mode == -1) d->CheckBox1->setChecked(true);
  if (d->collection.frameCount > 0) SelectPicCollectionFrame(d->collection, 1);
  d->UpdatePicSelectButtons();
  return d;
}

// Runs the dialog and fills the record only on Ok; after Cancel it is as the caller left it.
bool SelectPicture(PicSelectRec& rec, int32_t mode) {
  // The shared picture-view settings belong to whoever called.
  PicViewSettings saved;
  GetPicViewSettings(saved);
  auto d = BuildPicSelectDlg(rec.name, mode);
  const bool ok = d->exec() == QDialog::Accepted;
  if (ok) {
    rec.name = CutText(d->fileName, 255);
    rec.firstFrameOnly = d->CheckBox1->isChecked() ? 1 : 0;
    rec.frame = d->collection.currentFrame;
    rec.transparent = d->CheckBox2->isChecked() ? 1 : 0;
    // -1 stands for no transparent colour. A sampled colour is masked to 24 bits, so it cannot be
    // mistaken for it.
    rec.transparentColor = rec.transparent ? d->transparentColor : -1;
  }
  // The dialog goes first, because its destructor still releases the collection; the caller's
  // settings are restored after that and have the last word.
  d.reset();
  SetPicViewSettings(saved);
  return ok;
}

// The frame parameter works both ways: on entry it is the mode for SelectPicture, on return the
// chosen frame, counted from 1. Cancelling does not keep the old values: the name comes back
// empty, the frame 0 and the colour -1, so a caller who needs them must save them first.
void SelectPictureFile(bool& ok, std::string& fileName, int32_t& frame, int32_t& color) {
  PicSelectRec rec;
  rec.name = MakeWorkDirRelative(fileName);
  ok = SelectPicture(rec, frame);
  if (ok) {
    fileName = MakeWorkDirRelative(rec.name);
    frame = rec.frame;
    color = rec.transparentColor;
  } else {
    fileName.clear();
    frame = 0;
    color = -1;
  }
}

}  // namespace kv
