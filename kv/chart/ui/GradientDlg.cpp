/*
 * Runs two modal dialogs that edit a gradient: one for its kind, colours and geometry, the other
 * for its nine-point profile. The linear dialog edits newRec, keeps oldRec for comparison, and
 * passes each change through a handler that updates newRec and then repaints the preview with
 * PaintGradientSample. Its equalizer button opens the second dialog, which previews on a copy of
 * newRec and hands back a profile on OK. In both dialogs suppressed_ marks values set by code, so
 * that they are not taken for user edits. Callers' records are written only after exec returns
 * Accepted.
 */
#include "kv/chart/ui/GradientDlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "kv/chart/ui/FillSamples.h"
#include "kv/chart/ui/GradientDialogs.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlaneGeometry.h"
#include "platform/qt/QtText.h"

namespace kv {

// Follows the kind on display: Refresh sets it while kind 3 is shown, and ExecuteLinearDlg clears
// it whichever way the dialog closes.
bool LinearDlgRelief = false;

namespace {

// Bounds both centre offsets in pixels, from -12000 to 12000, so a centre may lie far outside the
// preview.
constexpr int kOffsetLimit = 12000;
// The gradient the equalizer previews while the linear dialog runs it.
const GradientRec* gEqualizerPreview = nullptr;


// Half of pi gives "90.00g".
QString Degrees(double radians) { return QString::number(radians * 180 / std::numbers::pi, 'f', 2) + "g"; }

// The preset's curve on its button, so the six read without words.
QIcon PresetIcon(int n) {
  std::array<uint8_t, 9> v{};
  // Preset 6 mirrors the values it finds, so a rising ramp is laid down first. On zeros its icon
  // would be a flat line; presets 1 to 5 overwrite the ramp.
  ApplyEqualizerPreset(1, v);
  ApplyEqualizerPreset(n, v);
  QPixmap pm(27, 18);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::darkBlue, 1.5));
  // Nine points make eight segments. Steps of 3.125 spread them from x = 1 to 26 in the 27-pixel
  // icon, and values 0 to 255 map to y = 16 up to 2.
  for (int i = 0; i + 1 < 9; ++i)
    p.drawLine(QPointF(1 + i * 3.125, 16 - v[i] * 14.0 / 255), QPointF(1 + (i + 1) * 3.125, 16 - v[i + 1] * 14.0 / 255));
  return QIcon(pm);
}

}  // namespace

// Presets 1 to 5 replace all nine values, and 6 reverses the present ones, so using it twice
// restores them. An unknown number returns before anything is written.
void ApplyEqualizerPreset(int n, std::array<uint8_t, 9>& values) {
  if (n == 6) {
    // Swaps 0 with 8 through 3 with 5; the middle value at index 4 stays where it is.
    for (int i = 0; i < 4; ++i) std::swap(values[i], values[8 - i]);
    return;
  }
  for (int i = 1; i <= 9; ++i) {
    int v = 0;
    switch (n) {
      // A straight ramp. Multiplying before dividing keeps the integer steps even: i = 2 gives 31,
      // i = 5 gives 127 and i = 9 gives 255.
      case 1: v = 256 * (i - 1) / 8 - 1; break;
      // A slow start and a steep end: i = 5 gives 256 * 16 / 64 - 1 = 63, and i = 9 gives 255.
      case 2: v = 256 * (i - 1) * (i - 1) / 64 - 1; break;
      // The opposite bend, steep at first: i = 5 gives 256 - 65 = 191, and i = 9 gives 255.
      case 3: v = 256 - (256 * (9 - i) * (9 - i) / 64 + 1); break;
      case 4:
        // A peak in the middle. The value climbs from 1 to 255 at i = 5, and what exceeds 255 is
        // folded back: i = 6 gives 319, which becomes 192, and i = 9 gives 511, which becomes 0.
        v = std::abs(64 * (i - 1) - 1);
        if (v > 255) v = 511 - v;
        break;
      case 5:
        // A valley in the middle: 255 at i = 1, 1 at i = 5. After that the difference turns
        // negative and its sign is dropped, so i = 6 gives -63, then 63, and i = 9 returns to 255.
        v = 256 - std::abs(64 * (i - 1) - 1);
        if (v < 0) v = -v;
        break;
      default: return;
    }
    // Presets 1 to 3 give -1 for the first point, which a bare cast would turn into 255 instead of
    // 0.
    values[static_cast<size_t>(i - 1)] = static_cast<uint8_t>(ClampToByte(v));
  }
}

// The preview gradient is copied, so moving sliders changes the picture here but not the linear
// dialog's record.
TEqualCDlg::TEqualCDlg(const GradientRec& preview, QWidget* parent) : QDialog(parent), preview_(preview) {
  setObjectName(QStringLiteral("EqualCDlg"));
  setWindowTitle(QStringLiteral("Color Equalizer"));
  auto* bands = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    auto* s = new QScrollBar(Qt::Vertical, this);
    s->setObjectName(QStringLiteral("ScrollBar%1").arg(i + 1));
    s->setRange(0, 255);
    s->setMinimumHeight(ScaleSize(140));
    ScrollBars[static_cast<size_t>(i)] = s;
    auto* l = new QLabel(this);
    l->setObjectName(QStringLiteral("Label%1").arg(i + 1));
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(ScaleSize(26));
    Labels[static_cast<size_t>(i)] = l;
    bands->addWidget(s, 0, i, Qt::AlignHCenter);
    bands->addWidget(l, 1, i);
    // All nine bars share one slot, which reads every bar and label. No bar may change its value
    // before this loop has filled both arrays.
    connect(s, &QScrollBar::valueChanged, this, &TEqualCDlg::ScrollBar9Change);
  }
  auto* presets = new QHBoxLayout;
  for (int i = 0; i < 6; ++i) {
    auto* b = MakeButton(this, QStringLiteral("BitBtn%1").arg(i + 1), QString());
    b->setIcon(PresetIcon(i + 1));
    b->setIconSize(QSize(27, 18));
    BitBtns[static_cast<size_t>(i)] = b;
    presets->addWidget(b);
    // i is captured by value, so each button keeps its own number; presets count from 1.
    connect(b, &QPushButton::clicked, this, [this, i] { Preset(i + 1); });
  }
  PaintBox1 = MakeBox(this, "PaintBox1", 120, 120);
  OKBtn = MakeButton(this, QStringLiteral("OKBtn"), QStringLiteral("OK"));
  CancelBtn = MakeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* left = new QVBoxLayout;
  left->addLayout(bands);
  left->addLayout(presets);
  auto* right = new QVBoxLayout;
  right->addWidget(PaintBox1);
  right->addStretch();
  right->addWidget(OKBtn);
  right->addWidget(CancelBtn);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(right);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Brings the profile to the screen. The picture is painted from preview_, so a caller that changed
// the profile must copy it there first.
void TEqualCDlg::LoadSliders() {
  suppressed_ = true;
  // A vertical scroll bar has its minimum at the top, so the value is inverted to make higher mean
  // more: 255 sits at 0, 200 at 55. Without suppression the first setValue would make the slot
  // read all nine bars and overwrite entries not loaded yet.
  for (size_t i = 0; i < 9; ++i) ScrollBars[i]->setValue(255 - profile[i + 1]);
  suppressed_ = false;
  // Set here as well, since a bar whose value does not change sends no signal. An entry of 255
  // equals a new bar's 0 and would leave its label empty.
  for (size_t i = 0; i < 9; ++i) Labels[i]->setText(platform::ToQString(RealToText(profile[i + 1])));
  PaintBox1Paint();
}

// Fills entries 1 to 9 only; the flag in entry 0 stays as it is.
void TEqualCDlg::ReadSliders() {
  for (size_t i = 0; i < 9; ++i) profile[i + 1] = static_cast<uint8_t>(255 - ScrollBars[i]->value());
}

void TEqualCDlg::ScrollBar9Change() {
  if (!suppressed_) {
    ReadSliders();
    std::copy(std::begin(profile), std::end(profile), preview_.profile);
    PaintBox1Paint();
  }
  // Runs during suppressed changes too, because it only reads the bars and cannot alter the
  // profile.
  for (size_t i = 0; i < 9; ++i)
    Labels[i]->setText(platform::ToQString(RealToText(255 - ScrollBars[i]->value())));
}

void TEqualCDlg::Preset(int n) {
  // Preset 6 works on the current values, so they are taken from the bars first.
  ReadSliders();
  std::array<uint8_t, 9> v{};
  std::copy(profile + 1, profile + 10, v.begin());
  ApplyEqualizerPreset(n, v);
  std::copy(v.begin(), v.end(), profile + 1);
  // Must precede LoadSliders, which repaints from preview_ while the slot that normally copies the
  // profile is suppressed.
  std::copy(std::begin(profile), std::end(profile), preview_.profile);
  LoadSliders();
}

void TEqualCDlg::PaintBox1Paint() { PaintGradientSample(PaintBox1, preview_); }

void TEqualCDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  PaintBox1Paint();
}

std::unique_ptr<TEqualCDlg> BuildEqualizeDialog(const uint8_t (&profile)[10], const GradientRec& preview) {
  auto d = std::make_unique<TEqualCDlg>(preview, QApplication::activeWindow());
  std::copy(std::begin(profile), std::end(profile), d->profile);
  // Set before the dialog opens, so OK returns the flag as 1 even if no slider was moved.
  d->profile[0] = 1;
  d->setWindowTitle(FormText(109, "Color Equalizer"));
  d->OKBtn->setText(FormText(1, "OK"));
  d->CancelBtn->setText(FormText(13, "Cancel"));
  d->LoadSliders();
  return d;
}

bool ExecuteEqualizeDlg(uint8_t (&profile)[10]) {
  // Used when no linear dialog is running: a linear gradient from black to white carrying the
  // given profile.
  GradientRec fallback;
  fallback.kind = 1;
  fallback.color1 = 0;
  fallback.color2 = 0xFFFFFF;
  fallback.cosine = 1;
  std::copy(std::begin(profile), std::end(profile), fallback.profile);
  auto d = BuildEqualizeDialog(profile, gEqualizerPreview ? *gEqualizerPreview : fallback);
  if (d->exec() != QDialog::Accepted) return false;
  d->ReadSliders();
  std::copy(std::begin(d->profile), std::end(d->profile), profile);
  return true;
}

TKvLinearDlg::TKvLinearDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvLinearDlg"));
  setWindowTitle(QStringLiteral("Linear"));
  NewCBox = MakeBox(this, "NewCBox", 120, 120);
  NewCBox->setCursor(Qt::CrossCursor);
  // Mouse events on the new preview go through eventFilter, which makes the box a control for
  // angle or centre.
  NewCBox->installEventFilter(this);
  OldCBox = MakeBox(this, "OldCBox", 120, 120);
  C1Box = MakeBox(this, "C1Box", 33, 21);
  C2Box = MakeBox(this, "C2Box", 33, 21);
  Label1 = MakeLabel(this, "Label1", "Old");
  Label2 = MakeLabel(this, "Label2", "New");
  Label3 = MakeLabel(this, "Label3", "plateau");
  Label4 = MakeLabel(this, "Label4");
  Label5 = MakeLabel(this, "Label5");
  RadioGroup1 = new QGroupBox(this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  auto* group = new QButtonGroup(this);
  auto* radios = new QVBoxLayout(RadioGroup1);
  const char* kinds[] = {"Linear", "Radial", "Relief"};
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromLatin1(kinds[i]), RadioGroup1);
    RadioItems[static_cast<size_t>(i)] = r;
    // Button ids run from 0 to 2, one below the gradient kind; RadioGroup1Click adds the 1 back.
    group->addButton(r, i);
    radios->addWidget(r);
  }
  connect(group, &QButtonGroup::idClicked, this, &TKvLinearDlg::RadioGroup1Click);
  UpDown1 = new TUpDown(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown2 = new TUpDown(this);
  UpDown2->setObjectName(QStringLiteral("UpDown2"));
  for (TUpDown* u : {UpDown1, UpDown2}) u->setFixedSize(ScaleSize(17), ScaleSize(30));
  connect(UpDown1, &TUpDown::Clicked, this, &TKvLinearDlg::UpDown1Changing);
  connect(UpDown2, &TUpDown::Clicked, this, &TKvLinearDlg::UpDown2Changing);
  ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  // The range is one byte because ScrollBar1Change stores the position in the low byte of centreX.
  ScrollBar1->setRange(0, 255);
  ScrollBar1->setMinimumWidth(ScaleSize(120));
  connect(ScrollBar1, &QScrollBar::valueChanged, this, &TKvLinearDlg::ScrollBar1Change);
  FromBtn = MakeButton(this, QStringLiteral("FromBtn"), QStringLiteral("From"));
  ToBtn = MakeButton(this, QStringLiteral("ToBtn"), QStringLiteral("To"));
  BBSwap = MakeButton(this, QStringLiteral("BBSwap"), QStringLiteral("<->"));
  Button3 = MakeButton(this, QStringLiteral("Button3"), QStringLiteral("Color Equalizer"));
  OKBtn = MakeButton(this, QStringLiteral("OKBtn"), QStringLiteral("OK"));
  CancelBtn = MakeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("Cancel"));
  OKBtn->setDefault(true);
  connect(FromBtn, &QPushButton::clicked, this, &TKvLinearDlg::FromBtnClick);
  connect(ToBtn, &QPushButton::clicked, this, &TKvLinearDlg::ToBtnClick);
  connect(BBSwap, &QPushButton::clicked, this, &TKvLinearDlg::BBSwapClick);
  connect(Button3, &QPushButton::clicked, this, &TKvLinearDlg::Button3Click);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* previews = new QGridLayout;
  previews->addWidget(Label1, 0, 0);
  previews->addWidget(Label2, 0, 1);
  previews->addWidget(OldCBox, 1, 0);
  previews->addWidget(NewCBox, 1, 1);
  previews->addWidget(Label5, 2, 0);
  previews->addWidget(Label4, 2, 1);
  auto* colours = new QHBoxLayout;
  colours->addWidget(FromBtn);
  colours->addWidget(C1Box);
  colours->addWidget(BBSwap);
  colours->addWidget(C2Box);
  colours->addWidget(ToBtn);
  colours->addStretch();
  auto* geometry = new QHBoxLayout;
  geometry->addWidget(UpDown1);
  geometry->addWidget(UpDown2);
  geometry->addSpacing(ScaleSize(8));
  geometry->addWidget(Label3);
  geometry->addWidget(ScrollBar1, 1);
  auto* side = new QVBoxLayout;
  side->addWidget(RadioGroup1);
  side->addWidget(Button3);
  side->addStretch();
  side->addWidget(OKBtn);
  side->addWidget(CancelBtn);
  auto* main = new QVBoxLayout;
  main->addLayout(previews);
  main->addLayout(geometry);
  main->addLayout(colours);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(main);
  layout->addLayout(side);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Gives the shared controls the meaning they have for the current kind: UpDown1 turns through
// degrees for kind 1 and holds the horizontal offset for kind 2. Call it whenever the kind
// changes, after newRec has its new values.
void TKvLinearDlg::SetControlsForKind() {
  suppressed_ = true;
  switch (newRec.kind) {
    case 1:
      UpDown1->wrap = true;
      UpDown1->SetRange(0, 359);
      UpDown1->SetPosition(static_cast<int>(std::nearbyint(newRec.angle * 180 / std::numbers::pi)));
      break;
    case 2:
      for (TUpDown* u : {UpDown1, UpDown2}) {
        u->wrap = false;
        // The range is set before the position, since the 0 to 359 left over from angles does not
        // cover an offset such as -40.
        u->SetRange(-kOffsetLimit, kOffsetLimit);
      }
      UpDown1->SetPosition(newRec.centreX);
      UpDown2->SetPosition(newRec.centreY);
      break;
    case 3:
      ScrollBar1->setValue(GradientEdgeFactor(newRec));
      for (TUpDown* u : {UpDown1, UpDown2}) {
        u->wrap = false;
        u->SetRange(-kOffsetLimit, kOffsetLimit);
      }
      break;
    default: break;
  }
  suppressed_ = false;
}

void TKvLinearDlg::Refresh() {
  // Must come first: kind - 1 indexes the captions and the radio buttons below.
  newRec.kind = ShownGradientKind(newRec.kind);
  const int kind = newRec.kind;
  // Text numbers in the order of the kinds, used for both the window title and the radio buttons.
  const int captions[] = {106, 107, 110};
  setWindowTitle(FormText(captions[kind - 1], kind == 1 ? "Linear" : kind == 2 ? "Radial" : "Relief"));
  Label1->setText(FormText(27, "Old"));
  Label2->setText(FormText(28, "New"));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  FromBtn->setText(FormText(104, "From"));
  ToBtn->setText(FormText(105, "To"));
  const char* kinds[] = {"Linear", "Radial", "Relief"};
  for (int i = 0; i < 3; ++i) RadioItems[static_cast<size_t>(i)]->setText(FormText(captions[i], kinds[i]));
  Button3->setText(FormText(109, "Color Equalizer"));
  Label3->setText(FormText(108, "plateau"));

  LinearDlgRelief = kind == 3;
  Label3->setVisible(kind == 3);
  ScrollBar1->setVisible(kind == 3);
  suppressed_ = true;
  RadioItems[static_cast<size_t>(kind - 1)]->setChecked(true);
  suppressed_ = false;
  UpDown2->setVisible(kind != 1);

  PaintColorBox(newRec.color1, C1Box, 0, 0);
  PaintColorBox(newRec.color2, C2Box, 0, 0);
  Label5->setText(Degrees(oldRec.angle));
  PaintGradientSample(OldCBox, oldRec);
  ShowNewPart();
}

// The part of Refresh that depends on geometry. Handlers called repeatedly during a drag use it
// alone, which spares resetting captions and repainting the old preview.
void TKvLinearDlg::ShowNewPart() {
  switch (newRec.kind) {
    case 1:
      suppressed_ = true;
      // Keeps the control in step when the angle came from the mouse. It holds whole degrees while
      // the label shows the exact angle: 30.4 degrees gives 30 here and "30.40g" below.
      UpDown1->SetPosition(static_cast<int>(std::nearbyint(newRec.angle * 180 / std::numbers::pi)));
      suppressed_ = false;
      Label4->setText(Degrees(newRec.angle));
      break;
    case 2: Label4->setText(QStringLiteral("dx=%1/dy=%2").arg(newRec.centreX).arg(newRec.centreY)); break;
    case 3:
      Label4->setText(QStringLiteral("ox=/oy="));
      Label3->setText(FormText(108, "plateau") + " " + QString::number(GradientEdgeFactor(newRec)));
      break;
    default: break;
  }
  PaintGradientSample(NewCBox, newRec);
}

void TKvLinearDlg::RadioGroup1Click(int index) {
  if (suppressed_) return;
  const uint8_t kind = static_cast<uint8_t>(index + 1);
  // Clicking the kind already shown keeps its angle or centre; only a real change resets them.
  if (kind != newRec.kind) {
    newRec.kind = kind;
    if (kind == 1) {
      newRec.angle = 0;
      newRec.sine = 0;
      newRec.cosine = 1;
    } else if (kind == 2) {
      // Kind 3 keeps its plateau in the low byte of centreX, so a leftover 200 would otherwise
      // become an offset of 200 pixels.
      newRec.centreX = 0;
      newRec.centreY = 0;
    }
    SetControlsForKind();
  }
  Refresh();
}

void TKvLinearDlg::FromBtnClick() {
  // The picker works on a local copy, so a cancelled choice leaves the record and the preview
  // alone.
  int32_t c = newRec.color1;
  if (!PickColorWithAlpha("c1", c)) return;
  newRec.color1 = c;
  Refresh();
}

void TKvLinearDlg::ToBtnClick() {
  int32_t c = newRec.color2;
  if (!PickColorWithAlpha("c2", c)) return;
  newRec.color2 = c;
  Refresh();
}

void TKvLinearDlg::BBSwapClick() {
  // Only the end colours trade places; profile, angle and centre stay.
  std::swap(newRec.color1, newRec.color2);
  Refresh();
}

// Sets angle, sine and cosine together, because OK returns the whole record and the three must
// agree. 90 degrees gives about 1.5708, 1 and 0.
void TKvLinearDlg::SetAngleDegrees(double degrees) {
  newRec.angle = degrees * std::numbers::pi / 180;
  newRec.sine = std::sin(newRec.angle);
  newRec.cosine = std::cos(newRec.angle);
}

// The position means degrees for kind 1 and the horizontal centre for kind 2; for kind 3 it
// changes nothing.
void TKvLinearDlg::UpDown1Changing(int position) {
  if (suppressed_) return;
  if (newRec.kind == 1) {
    SetAngleDegrees(position);
    ShowNewPart();
  } else if (newRec.kind == 2) {
    newRec.centreX = position;
    ShowNewPart();
  }
}

void TKvLinearDlg::UpDown2Changing(int position) {
  if (suppressed_) return;
  if (newRec.kind == 2) {
    newRec.centreY = position;
    ShowNewPart();
  } else if (newRec.kind == 3) {
    ShowNewPart();
  }
}

void TKvLinearDlg::ScrollBar1Change(int position) {
  if (suppressed_) return;
  // Replaces the low byte and keeps the upper 24 bits: 0x1234 with position 0x80 becomes 0x1280.
  // The unsigned casts keep the masking free of sign questions when centreX is negative.
  newRec.centreX = static_cast<int32_t>((static_cast<uint32_t>(newRec.centreX) & ~0xFFu) |
                                        static_cast<uint32_t>(position & 0xFF));
  ShowNewPart();
}

void TKvLinearDlg::Button3Click() {
  uint8_t profile[10];
  std::copy(std::begin(newRec.profile), std::end(newRec.profile), profile);
  // Lets ExecuteEqualizeDlg preview the gradient being edited, though its signature carries only a
  // profile. The pointer is valid just for this modal call and is cleared at once, as newRec dies
  // with the dialog.
  gEqualizerPreview = &newRec;
  const bool ok = ExecuteEqualizeDlg(profile);
  gEqualizerPreview = nullptr;
  // Until OK the equalizer works on the local copy, so Cancel leaves newRec's profile unchanged.
  if (ok) std::copy(std::begin(profile), std::end(profile), newRec.profile);
  PaintGradientSample(NewCBox, newRec);
}

// Turns a point in the preview into an angle seen from the centre, or into a centre offset. Kind 3
// ignores the mouse.
void TKvLinearDlg::ApplyPoint(int x, int y) {
  const int cx = NewCBox->width() / 2, cy = NewCBox->height() / 2;
  if (newRec.kind == 1) {
    double a = 0;
    CalcDirectionAngle(x, y, {cx, cy}, a);
    while (a < 0) a += 2 * std::numbers::pi;
    // The angle is already non-negative here, so -90 degrees arrives as 270. Rounding can still
    // reach 360, as 359.7 does, and that is brought to 0 to fit the control's range of 0 to 359.
    double degrees = std::nearbyint(a * 180 / std::numbers::pi);
    if (degrees >= 360) degrees -= 360;
    SetAngleDegrees(degrees);
    ShowNewPart();
  } else if (newRec.kind == 2) {
    suppressed_ = true;
    // In a box 120 wide, x = 90 gives an offset of 30. Suppression keeps the handlers from acting
    // while only one of the two offsets is set.
    UpDown1->SetPosition(x - cx);
    UpDown2->SetPosition(y - cy);
    suppressed_ = false;
    // Read back from the controls, so the record holds the same numbers as they do.
    newRec.centreX = UpDown1->Position();
    newRec.centreY = UpDown2->Position();
    ShowNewPart();
  }
}

bool TKvLinearDlg::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  if (watched == NewCBox &&
      (t == QEvent::MouseButtonPress || t == QEvent::MouseMove || t == QEvent::MouseButtonRelease)) {
    const auto* m = static_cast<QMouseEvent*>(e);
    switch (t) {
      case QEvent::MouseButtonPress:
        if (m->button() != Qt::LeftButton) break;
        // A drag starts only with a left press inside the box; moves without one fall to the base
        // class.
        dragging_ = true;
        ApplyPoint(m->position().toPoint().x(), m->position().toPoint().y());
        return true;
      case QEvent::MouseMove:
        // Qt keeps sending moves to the pressed widget, so the point may lie outside the box and
        // give offsets larger than half its size.
        if (dragging_) ApplyPoint(m->position().toPoint().x(), m->position().toPoint().y());
        return dragging_;
      case QEvent::MouseButtonRelease:
        if (!dragging_) break;
        // The release point counts too, since it may differ from that of the last move.
        ApplyPoint(m->position().toPoint().x(), m->position().toPoint().y());
        dragging_ = false;
        return true;
      default: break;
    }
  }
  return QDialog::eventFilter(watched, e);
}

void TKvLinearDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Refresh();
}

std::unique_ptr<TKvLinearDlg> BuildLinearDialog(const GradientRec& gradient) {
  auto d = std::make_unique<TKvLinearDlg>(QApplication::activeWindow());
  d->newRec = gradient;
  d->oldRec = gradient;
  // Done before SetControlsForKind, which sets up nothing for a kind outside 1 to 3. oldRec keeps
  // the kind it was given.
  d->newRec.kind = ShownGradientKind(d->newRec.kind);
  d->SetControlsForKind();
  d->Refresh();
  return d;
}

bool ExecuteLinearDlg(GradientRec& gradient) {
  auto d = BuildLinearDialog(gradient);
  const bool ok = d->exec() == QDialog::Accepted;
  LinearDlgRelief = false;
  // The whole record is replaced, including the corrected kind: a record of kind 0 comes back as 1
  // after OK even with no edits.
  if (ok) gradient = d->newRec;
  return ok;
}

}  // namespace kv
