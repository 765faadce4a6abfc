#include "kv/mainwindow/ui/EditOForm.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KeptChanges.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/ChartBox.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

constexpr int32_t kTrackMin = 1, kTrackMax = 1000;
constexpr int32_t kBoxSide = 200;
constexpr int32_t kFileTypeChartCollection = 17;
// The kinds in the order of the kind list, with their texts.
constexpr int32_t kKinds[] = {kPictureStill, kPictureChart, kPictureMovie, kPictureMovieFrame, kPictureMovieRef,
                              kPictureMovieText};
constexpr int kKindTexts[] = {281, 282, 283, 291, 292, 293};
constexpr const char* kKindWording[] = {"Picture", "Chart drawing", "Movie", "Movie frame", "Loaded movie", "Movie text"};
constexpr const char* kPositionWording[] = {"Title below", "Title left", "Title right", "Title above", "Title centred"};

QString Ui(int n, const char* wording) {
  const std::string t = TrimText(InterfaceText(n));
  return t.empty() ? QString::fromUtf8(wording) : platform::ToQString(t);
}

int KindEntry(int32_t kind) {
  for (int i = 0; i < 6; ++i)
    if (kKinds[i] == kind) return i;
  return 0;
}

QString Number(double x) { return platform::ToQString(RealToText(x)); }

double ReadReal(const QLineEdit* e) {
  double x = 0;
  return TryTextToReal(TrimText(platform::FromQString(e->text())), x) && std::isfinite(x) ? x : 0;
}

int32_t ReadWhole(const QLineEdit* e) {
  const double x = ReadReal(e);
  return std::fabs(x) < 2e9 ? RoundToInt32(x) : 0;
}

// The rate a picture of the kind plays at, when it has one.
double* KindRate(TObjectPicture& p) {
  if (p.Kind == kPictureMovie && p.Movie) return &p.Movie->Rate;
  if (p.Kind == kPictureMovieRef && p.MovieRef) return &p.MovieRef->Rate;
  if (p.Kind == kPictureMovieText && p.Text) return &p.Text->Speed;
  return nullptr;
}

// The box's clicks and paint go to the form.
class PicBox : public QWidget {
 public:
  PicBox(TEditOForm* form, QWidget* parent) : QWidget(parent), form_(form) {}

 protected:
  void mousePressEvent(QMouseEvent* e) override { form_->ObjPicBoxMouseDown(e->button() == Qt::LeftButton); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, form_->PreviewImage());
  }

 private:
  TEditOForm* form_;
};

// For the time it draws, the box is the chart view, centred on the anchor at the zoom.
void DrawChartPreview(const TKvObject& o, BMFast& box) {
  if (!o.Picture || !o.Picture->Chart) return;
  auto target = std::make_unique<BMFast>();
  CloneBMFast(*target, box);
  // The main chart's plot bitmap waits aside, so that saving the view copies only the box.
  std::swap(PlotContext.bitmap, target);
  {
    ChartViewState saved;
    SaveChartView(saved);
    ViewOrigin = {o.X, o.Y};
    SetChartViewRect(TRect{0, 0, box.width - 1, box.height - 1});
    PushPlotState();
    SetPlotTargetMode(1);
    RenderChartObject(*o.Picture->Chart);
    PopPlotState();
    if (PlotContext.bitmap) CloneBMFast(box, *PlotContext.bitmap);
    RestoreChartView(saved);
  }
  std::swap(PlotContext.bitmap, target);
}

}  // namespace

int32_t ScaleToTrackPosition(double scale) {
  const double zmax = MaxZoom, zmin = MinZoom;
  const double r = zmax / zmin;
  const int32_t n = kTrackMax - kTrackMin + 1;
  const double d = (zmax - scale) / (zmax - zmin);
  const double v = std::max(1 - d, zmin);
  const double position = std::fabs(std::log(v) / std::log(r)) * n;
  if (!std::isfinite(position)) return kTrackMax;
  return std::clamp(RoundToInt32(std::min(position, 1e9)), kTrackMin, kTrackMax);
}

double TrackPositionToScale(int32_t position) {
  const double zmax = MaxZoom, zmin = MinZoom;
  const double r = zmax / zmin;
  const double t = double(position) / (kTrackMax - kTrackMin + 1);
  double s = zmax + (zmin - zmax) * (1 - std::pow(r, 1 - t) / r);
  s = std::round(s * 1e9) / 1e9;
  ClampViewScale(s);
  return s;
}

double ClampFrameRate(double rate) { return std::isfinite(rate) ? std::clamp(rate, 0.0, 50.0) : 0; }

TEditOForm::TEditOForm(TKvObject& working, QWidget* parent) : QDialog(parent), w_(working) {
  setObjectName("EditOForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(500, 356);
  ObjNameLEdit_ = Edit("ObjNameLEdit", 128, 8, 361, 21);
  Label("ObjNameLabel", Ui(267, "Name"), 16, 11);
  XCoordLEdit_ = Edit("XCoordLEdit", 128, 40, 65, 22);
  Label("XCoordLabel", Ui(270, "X"), 16, 43);
  YCoordLEdit_ = Edit("YCoordLEdit", 128, 64, 65, 22);
  Label("YCoordLabel", Ui(271, "Y"), 16, 67);
  for (QLineEdit* e : {XCoordLEdit_, YCoordLEdit_}) e->setMaxLength(8);
  ObjCommLEdit_ = Edit("ObjCommLEdit", 128, 96, 337, 21);
  Label("ObjCommLabel", Ui(268, "Command"), 16, 99);
  auto* dir = new QPushButton("...", this);
  dir->setObjectName("DirBtn");
  dir->setGeometry(472, 96, 17, 25);
  connect(dir, &QPushButton::clicked, this, [this] { DirBtnClick(); });

  QLabel* positionLabel = Label("TitlePosLabel", Ui(273, "Title position"), 200, 43);
  TitlePosComboBox_ = new QComboBox(this);
  TitlePosComboBox_->setObjectName("TitlePosComboBox");
  TitlePosComboBox_->setGeometry(288, 40, 201, 22);
  for (int i = 0; i < 5; ++i) TitlePosComboBox_->addItem(Ui(284 + i, kPositionWording[i]));
  connect(TitlePosComboBox_, &QComboBox::activated, this, [this](int i) { TitlePosComboBoxChange(i); });
  QLabel* sizeLabel = Label("TitleSizeLabel", Ui(269, "Title size"), 200, 67);
  TitleSizeUpDown_ = new QSpinBox(this);
  TitleSizeUpDown_->setObjectName("TitleSizeUpDown");
  TitleSizeUpDown_->setRange(1, 32000);
  TitleSizeUpDown_->setGeometry(288, 64, 57, 22);
  Label("TitleColorLabel", Ui(274, "Color"), 360, 68);
  TitleColorShape_ = new QPushButton(this);
  TitleColorShape_->setObjectName("TitleColorShape");
  TitleColorShape_->setGeometry(432, 64, 17, 25);
  TitleBackCShape_ = new QPushButton(this);
  TitleBackCShape_->setObjectName("TitleBackCShape");
  TitleBackCShape_->setGeometry(448, 64, 17, 25);
  TranspButton_ = new QPushButton("x", this);
  TranspButton_->setObjectName("TranspButton");
  TranspButton_->setGeometry(472, 64, 19, 25);
  connect(TranspButton_, &QPushButton::clicked, this, [this] { TranspButtonClick(); });

  Label("PicTypeLabel", Ui(272, "Kind"), 16, 147);
  PicTypeComboBox_ = new QComboBox(this);
  PicTypeComboBox_->setObjectName("PicTypeComboBox");
  PicTypeComboBox_->setGeometry(128, 144, 145, 22);
  for (int i = 0; i < 6; ++i) PicTypeComboBox_->addItem(Ui(kKindTexts[i], kKindWording[i]));
  connect(PicTypeComboBox_, &QComboBox::activated, this, [this](int i) { PicTypeComboBoxChange(i); });
  ObjPicLabel_ = Label("ObjPicLabel", "", 280, 126);
  ObjPicLabel_->setFixedWidth(210);
  ObjPicBox_ = new PicBox(this, this);
  ObjPicBox_->setObjectName("ObjPicBox");
  ObjPicBox_->setGeometry(288, 144, kBoxSide, kBoxSide);
  ScaleLabel_ = Label("ScaleLabel", "", 16, 170);
  ScaleLabel_->setFixedWidth(236);
  Label("RealWidthLabel", Ui(276, "Width"), 16, 195);
  RealWidthEdit_ = Edit("RealWidthEdit", 128, 192, 73, 22);
  Label("RealHeightLabel", Ui(277, "Height"), 16, 219);
  RealHeightEdit_ = Edit("RealHeightEdit", 128, 216, 73, 22);
  auto* size = new QPushButton(Said("Size", "Размер"), this);
  size->setObjectName("SizeBtn");
  size->setGeometry(208, 192, 41, 25);
  connect(size, &QPushButton::clicked, this, [this] { SizeBtnClick(); });
  Label("FramesPerSecLabel", Ui(279, "Rate"), 16, 243);
  FramesPerSecEdit_ = Edit("FramesPerSecEdit", 128, 240, 57, 22);
  auto* apply = new QPushButton(Ui(1, "ok"), this);
  apply->setObjectName("ApplyBtn");
  apply->setGeometry(192, 240, 25, 25);
  apply->setAutoDefault(false);
  for (QLineEdit* e : {FramesPerSecEdit_, RealWidthEdit_, RealHeightEdit_})
    connect(e, &QLineEdit::editingFinished, this, [this] { FramesPerSecEditExit(); });
  connect(apply, &QPushButton::clicked, this, [this] { FramesPerSecEditExit(); });
  LockedCheckBox_ = new QCheckBox(Ui(280, "Locked"), this);
  LockedCheckBox_->setObjectName("LockedCheckBox");
  LockedCheckBox_->setGeometry(16, 264, 129, 20);
  Label("OIdentLabel", Ui(168, "Object Ident:"), 16, 291);
  OIdentEdit_ = Edit("OIdentEdit", 128, 288, 121, 22);
  OIdentEdit_->setMaxLength(8);
  TrackBar1_ = new QSlider(Qt::Vertical, this);
  TrackBar1_->setObjectName("TrackBar1");
  TrackBar1_->setRange(kTrackMin, kTrackMax);
  TrackBar1_->setInvertedAppearance(true);
  TrackBar1_->setGeometry(256, 176, 25, 142);
  connect(TrackBar1_, &QSlider::valueChanged, this, [this](int p) { TrackBar1Change(p); });
  DrawBoxColorShape_ = new QPushButton(this);
  DrawBoxColorShape_->setObjectName("DrawBoxColorShape");
  DrawBoxColorShape_->setGeometry(256, 328, 23, 17);
  for (QPushButton* shape : {TitleColorShape_, TitleBackCShape_, DrawBoxColorShape_}) {
    shape->setAutoDefault(false);
    connect(shape, &QPushButton::clicked, this, [this, shape] { TitleColorShapeMouseDown(shape); });
  }
  OkBtn_ = new QPushButton(Ui(1, "OK"), this);
  OkBtn_->setObjectName("OkBtn");
  OkBtn_->setGeometry(8, 320, 75, 25);
  OkBtn_->setDefault(true);
  connect(OkBtn_, &QPushButton::clicked, this, &QDialog::accept);
  auto* cancel = new QPushButton(Ui(13, "Cancel"), this);
  cancel->setObjectName("CancelBtn");
  cancel->setGeometry(88, 320, 75, 25);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* help = new QPushButton(Ui(26, "Help"), this);
  help->setObjectName("HelpBtn");
  help->setGeometry(176, 320, 75, 25);
  connect(help, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  connect(ObjNameLEdit_, &QLineEdit::textEdited, this, [this] { ObjNameLEditChange(); });
  // Longer captions (other languages) widen the form rather than being cut.
  const int extra = std::max(0, std::max(positionLabel->width(), sizeLabel->width()) - 84);
  if (extra > 0) {
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->x() >= 280 && w != positionLabel && w != sizeLabel) w->move(w->x() + extra, w->y());
    ObjNameLEdit_->resize(ObjNameLEdit_->width() + extra, ObjNameLEdit_->height());
    ObjCommLEdit_->resize(ObjCommLEdit_->width() + extra, ObjCommLEdit_->height());
    setFixedSize(500 + extra, 356);
  }
  Timer1_ = new QTimer(this);
  Timer1_->setObjectName("Timer1");
  connect(Timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1_->start(20);
}

TEditOForm::~TEditOForm() = default;

QLineEdit* TEditOForm::Edit(const char* name, int x, int y, int w, int h) {
  auto* e = new QLineEdit(this);
  e->setObjectName(name);
  e->setGeometry(x, y, w, h);
  return e;
}

QLabel* TEditOForm::Label(const char* name, const QString& text, int x, int y) {
  auto* l = new QLabel(text, this);
  l->setObjectName(name);
  l->move(x, y);
  l->setFixedWidth(std::max(l->sizeHint().width(), 60));
  return l;
}

// A shape keeps its colour (low 24 bits, 0x00BBGGRR) and whether it is clear.
void TEditOForm::SetShapeColour(QPushButton* shape, int32_t colour, bool clear) {
  shape->setProperty("colour", colour & 0xFFFFFF);
  shape->setProperty("clear", clear);
  const int r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  shape->setStyleSheet(clear ? QString("border: 1px dashed gray; background: transparent;")
                             : QString("border: 1px solid black; background: rgb(%1,%2,%3);").arg(r).arg(g).arg(b));
}

int32_t TEditOForm::ShapeColour(QPushButton* shape) const { return shape->property("colour").toInt(); }

void TEditOForm::LayoutAtBoxCentre() {
  if (w_.Picture) LayoutPicture(*w_.Picture, kBoxSide / 2, kBoxSide / 2);
}

void TEditOForm::FillObjectDialog(const TKvObject& o) {
  filling_ = true;
  const TObjectPicture& p = *o.Picture;
  setWindowTitle(Ui(266, "Object") + " \"" + platform::ToQString(o.Ident) + "\"");
  ObjNameLEdit_->setText(platform::ToQString(p.Title.Text));
  ObjCommLEdit_->setText(platform::ToQString(o.CommandLine));
  TitleSizeUpDown_->setValue(p.Title.Size);
  XCoordLEdit_->setText(QString::number(o.X));
  YCoordLEdit_->setText(QString::number(o.Y));
  OIdentEdit_->setText(platform::ToQString(o.Ident));
  TitlePosComboBox_->setCurrentIndex(std::clamp(p.Title.Position, 0, 4));
  SetShapeColour(TitleColorShape_, p.Title.Colour, false);
  SetShapeColour(TitleBackCShape_, p.Title.BackColour, (uint32_t(p.Title.BackColour) >> 24) != 0);
  if (p.Kind == kPictureMovieText && p.Text) previewColour_ = ContrastTextColor(p.Text->FontColour);
  SetShapeColour(DrawBoxColorShape_, previewColour_, false);
  filling_ = false;
  RefreshKindControls();
}

void TEditOForm::RefreshKindControls() {
  filling_ = true;
  TObjectPicture& p = *w_.Picture;
  PicTypeComboBox_->setCurrentIndex(KindEntry(p.Kind));
  RealWidthEdit_->setText(QString::number(p.Bounds.width));
  RealHeightEdit_->setText(QString::number(p.Bounds.height));
  const bool sized = p.Kind == kPictureChart || p.Kind == kPictureMovieText;
  RealWidthEdit_->setEnabled(sized);
  RealHeightEdit_->setEnabled(sized);
  ScaleLabel_->setText(Ui(278, "Scale") + " " + Number(p.Scale));
  ObjPicLabel_->setText("\"" + platform::ToQString(p.FileName) + "\" /" + QString::number(p.Frame));
  const double* rate = KindRate(p);
  FramesPerSecEdit_->setText(rate ? Number(*rate) : QString("*"));
  LockedCheckBox_->setChecked(w_.Locked);
  OkBtn_->setEnabled(!p.Title.Text.empty() || p.HasBody());
  TrackBar1_->blockSignals(true);
  TrackBar1_->setValue(ScaleToTrackPosition(p.Scale));
  TrackBar1_->blockSignals(false);
  filling_ = false;
}

void TEditOForm::ReadObjectDialog() {
  TObjectPicture& p = *w_.Picture;
  p.Title.Text = CutText(platform::FromQString(ObjNameLEdit_->text()));
  w_.CommandLine = CutText(platform::FromQString(ObjCommLEdit_->text()));
  // The picture goes with the anchor.
  MoveKvObject(w_, CheckedSub(ReadWhole(XCoordLEdit_), w_.X), CheckedSub(ReadWhole(YCoordLEdit_), w_.Y));
  w_.Locked = LockedCheckBox_->isChecked();
  if (double* rate = KindRate(p)) *rate = ClampFrameRate(ReadReal(FramesPerSecEdit_));
  p.Title.Size = TitleSizeUpDown_->value();
  p.Title.Colour = ShapeColour(TitleColorShape_);
  p.Title.BackColour = ShapeColour(TitleBackCShape_);
  if (TitleBackCShape_->property("clear").toBool()) p.Title.BackColour |= 0x7F000000;
  w_.Ident = CutText(TrimText(platform::FromQString(OIdentEdit_->text())), 8);
  LayoutObjectAtScreenPoint(w_);
}

void TEditOForm::ObjNameLEditChange() {
  w_.Picture->Title.Text = CutText(platform::FromQString(ObjNameLEdit_->text()));
  RefreshKindControls();
}

void TEditOForm::PicTypeComboBoxChange(int index) {
  if (index < 0 || index >= 6) return;
  TObjectPicture& p = *w_.Picture;
  const int32_t kind = kKinds[index];
  if (kind == p.Kind) return;
  p.FileName.clear();
  p.Frame = -1;
  FreePictureBody(p);
  p.Kind = kind;
  LayoutAtBoxCentre();
  ObjPicBox_->update();
  p.Title.Text = CutText(platform::FromQString(ObjNameLEdit_->text()));
  RefreshKindControls();
}

void TEditOForm::TitlePosComboBoxChange(int index) {
  w_.Picture->Title.Position = std::clamp(index, 0, 4);
  LayoutAtBoxCentre();
  ObjPicBox_->update();
}

void TEditOForm::TitleColorShapeMouseDown(QPushButton* shape) {
  TObjectPicture& p = *w_.Picture;
  const bool textColour = shape == DrawBoxColorShape_ && p.Kind == kPictureMovieText && p.Text;
  const int32_t now = textColour ? p.Text->FontColour : ShapeColour(shape);
  const QString caption = shape == TitleColorShape_   ? QString("FACE")
                          : shape == TitleBackCShape_ ? QString("BACK")
                          : textColour                ? QString("Text Color")
                                                      : Ui(275, "Preview background");
  const QColor chosen =
      QColorDialog::getColor(QColor(now & 0xFF, (now >> 8) & 0xFF, (now >> 16) & 0xFF), this, caption);
  if (!chosen.isValid()) return;
  const int32_t c = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
  if (textColour) {
    p.Text->FontColour = c;
    previewColour_ = ContrastTextColor(c);
    SetShapeColour(shape, previewColour_, false);
  } else {
    SetShapeColour(shape, c, false);
    if (shape == DrawBoxColorShape_) previewColour_ = c;
  }
  if (shape == DrawBoxColorShape_) ObjPicBox_->update();
}

void TEditOForm::TranspButtonClick() {
  SetShapeColour(TitleBackCShape_, ShapeColour(TitleBackCShape_), !TitleBackCShape_->property("clear").toBool());
}

void TEditOForm::ObjPicBoxMouseDown(bool left) {
  TObjectPicture& p = *w_.Picture;
  const int32_t kind = p.Kind;
  if (kind == kPictureChart) {
    std::string file = TrimText(p.FileName).empty() ? DefaultFiles.chartCollection : p.FileName;
    FindFileOnSearchPath(file, kFileTypeChartCollection);
    bool chosen = false;
    int32_t item = 3;  // a choice: the browser's read-only menu
    BrowseChartCollection(chosen, file, item);
    if (chosen && item > 0) SetObjectPicture(w_, kPictureChart, file, 0, item);
  } else if (kind == kPictureMovieText) {
    if (left) {
      if (!p.Text) MakeMovieTextPicture(p, "", w_.X, w_.Y, SceneNowMs());
      if (EditMovieTextInEditor(p, w_.X, w_.Y)) p.Text->Speed = 0;
    } else if (p.Text) {
      bool chosen = false;
      QFont f(platform::ToQString(p.Text->FontName), std::max(1, std::abs(p.Text->FontHeight)));
      f.setBold(p.Text->Bold);
      f.setItalic(p.Text->Italic);
      f = QFontDialog::getFont(&chosen, f, this);
      if (chosen) {
        p.Text->FontName = CutText(platform::FromQString(f.family()), 31);
        p.Text->FontHeight = std::max(1, f.pointSize());
        p.Text->Bold = f.bold();
        p.Text->Italic = f.italic();
        SizeMovieTextToContent(p, w_.X, w_.Y);
      }
    }
  } else {
    // Loaded movies are offered by the selector for the kinds that show one.
    const bool loaded = kind == kPictureMovieFrame || kind == kPictureMovieRef;
    PicSelectRec rec;
    rec.name = (loaded ? "<O>" : "") + p.FileName;
    const int32_t mode = kind == kPictureMovie ? std::max(p.Frame, 1) : kind == kPictureMovieRef ? -2 : -1;
    if (SelectPicture(rec, mode) && !TrimText(rec.name).empty()) {
      const int32_t number = kind == kPictureMovie || kind == kPictureMovieRef ? 12 : std::max(rec.frame, 1);
      SetObjectPicture(w_, kind, rec.name, rec.transparentColor, number);
    }
  }
  LayoutAtBoxCentre();
  ObjPicBox_->update();
  RefreshKindControls();
}

QImage TEditOForm::PreviewImage() {
  BMFast box;
  InitBMFast(box, kBoxSide, kBoxSide, 4);
  const int32_t c = previewColour_;
  const int32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  for (int32_t y = 0; y < kBoxSide; ++y)
    for (int32_t x = 0; x < kBoxSide; ++x) SetBMFastPixel(box, x, y, rgb);
  LayoutAtBoxCentre();
  if (w_.Picture->HasBody() || !w_.Picture->Title.Text.empty()) {
    TKvObjSet none;
    DrawObjectPreview(ObjectSet ? *ObjectSet : none, w_, box);
    if (w_.Picture->Kind == kPictureChart) DrawChartPreview(w_, box);
  }
  return FrameImage(box);
}

void TEditOForm::FramesPerSecEditExit() {
  if (filling_) return;
  TObjectPicture& p = *w_.Picture;
  const double r = ClampFrameRate(ReadReal(FramesPerSecEdit_));
  if (double* rate = KindRate(p)) *rate = r;
  if (p.Kind == kPictureMovieText && p.Text)
    SetPictureSize(p, ReadWhole(RealWidthEdit_), ReadWhole(RealHeightEdit_), w_.X, w_.Y);
  ObjPicBox_->update();
  FramesPerSecEdit_->setText(Number(r));
}

void TEditOForm::TrackBar1Change(int position) {
  if (filling_) return;
  TObjectPicture& p = *w_.Picture;
  if (p.HasBody() && p.Kind != kPictureMovieRef) {
    SetPictureScale(p, TrackPositionToScale(position));
    LayoutAtBoxCentre();
    ObjPicBox_->update();
  }
  RefreshKindControls();
}

void TEditOForm::SizeBtnClick() {
  TObjectPicture& p = *w_.Picture;
  if (p.Kind != kPictureMovieText || !p.Text) return;
  SizeMovieTextToContent(p, w_.X, w_.Y);
  RealWidthEdit_->setText(QString::number(p.Text->Width));
  RealHeightEdit_->setText(QString::number(p.Text->Height));
}

void TEditOForm::DirBtnClick() {
  QStringList filters;
  for (int code : {15, 12, 11, 23}) filters << QtFileFilter(MakeFileTypeFilter(code, false));
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filters.join(";;"));
  if (!file.isEmpty()) ObjCommLEdit_->setText(platform::ToQString(MakeFileOpenCommand(platform::FromQString(file))));
}

void TEditOForm::HelpBtnClick() {
  ShowHelpFor("KVSYSTEMDIALOGS.KVH", "Edit Kv Object");
}

void TEditOForm::Timer1Timer() {
  if (w_.Picture && AnimatePicture(*w_.Picture, SceneNowMs(), ObjectSet.get())) ObjPicBox_->update();
}

bool EditMovieTextInEditor(TObjectPicture& p, int32_t anchorX, int32_t anchorY) {
  if (p.Kind != kPictureMovieText || !p.Text) return false;
  const platform::ScratchFolder scratch;
  if (!scratch.Valid()) return false;
  const std::string file = scratch.File("TempTextLine.txt");
  std::string text;
  for (const std::string& line : p.Text->Lines) text += line + "\r\n";
  if (const int io = platform::WriteFileReplacing(file, text); io != 0) {
    ShowMessageWindow("Kv", WriteErrorText(file, io));
    return false;
  }
  bool ok = false;
  {
    const KeptChangesName kept("object text.txt");
    EditTextFileModal(file, FileTypeOfExtension("TXT"), ok);
  }
  std::string edited;
  if (!ok || platform::ReadWholeFile(file, edited, 1 << 20) != 0) return false;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < edited.size()) {
    size_t end = edited.find('\n', start);
    if (end == std::string::npos) end = edited.size();
    std::string line = edited.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(CutText(line));
    start = end + 1;
  }
  p.Text->Lines = std::move(lines);
  SizeMovieTextToContent(p, anchorX, anchorY);
  return true;
}

bool EditKvObject(TKvObject& o, QWidget* parent) {
  TKvObject w;
  CopyKvObject(w, o);
  TEditOForm form(w, parent);
  form.FillObjectDialog(o);
  const bool ok = form.exec() == QDialog::Accepted;
  if (!ok) return false;
  form.ReadObjectDialog();
  if (w.Picture->Title.Text.empty() && !w.Picture->HasBody()) return false;
  CopyKvObject(o, w);
  return true;
}

}  // namespace kv
