/*
 * Runs two modal dialogs that edit styled line records, and draws the sample strip both of them
 * show. A Run function builds a dialog around a working copy of the caller's record, Fill loads
 * the widgets from that copy, and the copy goes back only when exec returns Accepted. Typed text
 * is parsed on each edit; a value that parses goes into the working copy and the sample is
 * redrawn. The channel dialog holds two lines and opens the line dialog for the one whose box is
 * pressed. Both dialogs paint over the shared LineSampleBackground.
 */
#include "kv/chart/ui/LineAttrDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "kv/chart/ui/LineAttrDialogs.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {

// Outlives the dialogs: BuildLineAttrDialog sets it to black, a press on a swatch changes it, and
// the channel dialog paints with whatever value it finds here.
int32_t LineSampleBackground = 0;

namespace {

constexpr int kLineColorText = 229;


// The field's text trimmed, "0" when empty.
std::string FieldText(const QLineEdit* e) {
  // An empty field reads as "0", so ReadWhole may look at t[0], and clearing a field means zero
  // rather than an error.
  std::string t = TrimText(platform::FromQString(e->text()));
  return t.empty() ? "0" : t;
}

bool ReadWhole(const std::string& t, int32_t& v) {
  const char* end = t.data() + t.size();
  // from_chars takes a leading minus but no plus, so the plus is stepped over by hand. The whole
  // text must be used up: "+12" gives 12, "12a" fails on p == end, and a number beyond 32 bits
  // fails through ec.
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  auto [p, ec] = std::from_chars(first, end, v);
  return ec == std::errc() && p == end && first != end;
}

bool ReadHexPattern(const std::string& t, int32_t& v) {
  // Only the first eight characters count, so "FFFFFFFF00" reads as FFFFFFFF. Eight hex digits fit
  // a uint32_t exactly; the cast below keeps the bits, which makes FFFFFFFF the signed value -1.
  const std::string head = t.substr(0, 8);
  uint32_t u = 0;
  auto [p, ec] = std::from_chars(head.data(), head.data() + head.size(), u, 16);
  if (ec != std::errc() || p != head.data() + head.size()) return false;
  v = static_cast<int32_t>(u);
  return true;
}

// The white and black background swatches.
void PaintSwatch(TPaintBox* box, QColor c) {
  QPainter p(&box->Canvas());
  p.fillRect(box->Canvas().rect(), c);
  p.setPen(Qt::gray);
  // The outline of a QRect reaches one pixel past its width and height, so the rectangle is shrunk
  // by one to keep the right and bottom edges on the canvas.
  p.drawRect(box->Canvas().rect().adjusted(0, 0, -1, -1));
  box->update();
}

}  // namespace

// Tests both fields because either one alone can hide the line: a pattern of 0 has no lit column,
// and a width of 0 or less has no rows.
bool LineIsShown(const StyledLineRec& line) { return line.dash != 0 && line.width > 0; }

void PaintLineSample(TPaintBox* box, const StyledLineRec& line, int32_t background) {
  if (!box) return;
  QImage& canvas = box->Canvas();
  QPainter p(&canvas);
  p.fillRect(canvas.rect(), platform::ColorRefToQColor(static_cast<uint32_t>(background)));
  // The top byte of the colour is masked off, so the sample is painted from the low 24 bits alone.
  const QColor pen = platform::ColorRefToQColor(static_cast<uint32_t>(line.color) & 0xFFFFFF);
  // Splits the width around the middle row. On a canvas 89 high, width 3 gives m 44, h 1 and r 2,
  // so rows 43 to 45 are filled. A zero or negative width leaves bottom no greater than top and
  // draws nothing; 64-bit sums keep very large widths from overflowing before they are cut to the
  // canvas.
  const int64_t m = canvas.height() / 2, h = line.width / 2, r = int64_t{line.width} - h;
  const int64_t top = std::max<int64_t>(m - h, 0), bottom = std::min<int64_t>(m + r, canvas.height());
  if (bottom > top) {
    // Made unsigned so that the right shift brings in zeros. The pattern repeats every 32 columns:
    // 0000000F lights columns 0 to 3, then 32 to 35.
    const uint32_t dash = static_cast<uint32_t>(line.dash);
    for (int x = 0; x < canvas.width(); ++x)
      if (dash == 0xFFFFFFFFu || (dash >> (x % 32) & 1u))
        p.fillRect(QRect(x, static_cast<int>(top), 1, static_cast<int>(bottom - top)), pen);
  }
  box->update();
}

TLineAttrDlg::TLineAttrDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("LineAttrDlg"));
  setWindowTitle(QStringLiteral("Line Attributes"));
  Button1 = MakeButton(this, "Button1", QStringLiteral("Color"));
  Label2 = new QLabel(QStringLiteral("Pixel Width"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Edit2 = new QLineEdit(QStringLiteral("1"), this);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Label3 = new QLabel(QStringLiteral("Hex Style"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  Edit1 = new QLineEdit(QStringLiteral("FFFFFFFF"), this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  for (QLineEdit* e : {Edit1, Edit2}) e->setMinimumWidth(ScaleSize(90));
  linebox = MakeBox(this, "linebox", 105, 89);
  Shape1 = MakeBox(this, "Shape1", 20, 20);
  Shape2 = MakeBox(this, "Shape2", 20, 20);
  for (TPaintBox* b : {Shape1, Shape2}) {
    // Presses on the two swatches arrive through eventFilter, so the boxes need no mouse handling
    // of their own.
    b->installEventFilter(this);
    b->setCursor(Qt::PointingHandCursor);
  }
  HintLabel = MakeHintLabel(this);
  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"));
  Button2 = MakeButton(this, "Button2", QStringLiteral("Help"));
  OKBtn->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(Button1, 0, 0, 1, 2, Qt::AlignLeft);
  fields->addWidget(Label2, 1, 0);
  fields->addWidget(Edit2, 1, 1);
  fields->addWidget(Label3, 2, 0);
  fields->addWidget(Edit1, 2, 1);
  fields->setRowStretch(3, 1);
  auto* swatches = new QHBoxLayout;
  swatches->addWidget(Shape1);
  swatches->addWidget(Shape2);
  swatches->addStretch();
  auto* sample = new QVBoxLayout;
  sample->addWidget(linebox);
  sample->addLayout(swatches);
  auto* top = new QHBoxLayout;
  top->addLayout(fields, 1);
  top->addLayout(sample);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addWidget(Button2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(HintLabel);
  layout->addLayout(buttons);
  // The window keeps to the size its layout asks for, so it follows changes in the captions and
  // the hint and can't be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(Button1, &QPushButton::clicked, this, &TLineAttrDlg::Button1Click);
  // textEdited is emitted for typing but not for setText, so Fill can load the fields without
  // running the change handlers.
  connect(Edit2, &QLineEdit::textEdited, this, &TLineAttrDlg::Edit2Change);
  connect(Edit1, &QLineEdit::textEdited, this, &TLineAttrDlg::Edit1Change);
  PaintSwatch(Shape1, Qt::white);
  PaintSwatch(Shape2, Qt::black);
}

void TLineAttrDlg::Fill() {
  setWindowTitle(FormText(210, "Line Attributes"));
  // The button opens the colour picker; text 112 names the solid fill style, not this.
  Button1->setText(FormText(9, "Color"));
  Label2->setText(FormText(211, "Pixel Width"));
  Label3->setText(FormText(212, "Hex Style"));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  Button2->setText(FormText(26, "Help"));
  // Reads the working copy, so `line` has to be assigned before Fill is called.
  Edit2->setText(QString::number(line.width));
  Edit1->setText(platform::ToQString(FormatHex8(static_cast<uint32_t>(line.dash))));
  HintLabel->clear();
  Repaint();
}

void TLineAttrDlg::ShowHint(bool bad, QLineEdit* edit) {
  MarkNumberField(edit, bad);
  // The mark belongs to the edited field alone, but the hint depends on both flags: correcting the
  // width leaves the hint up while the pattern is still bad. The caller must update its flag
  // first.
  HintLabel->setText(widthBad_ || dashBad_ ? NotANumberText() : QString());
}

void TLineAttrDlg::Edit2Change() {
  int32_t v = 0;
  widthBad_ = !ReadWhole(FieldText(Edit2), v);
  // Text that doesn't parse leaves the last good width in the record, and that is the width OK
  // returns. Typing 5 and then "5x" keeps 5.
  if (!widthBad_) line.width = v;
  ShowHint(widthBad_, Edit2);
  Repaint();
}

void TLineAttrDlg::Edit1Change() {
  int32_t v = 0;
  dashBad_ = !ReadHexPattern(FieldText(Edit1), v);
  // As with the width, a bad pattern leaves the previous one in force for both the sample and the
  // result.
  if (!dashBad_) line.dash = v;
  ShowHint(dashBad_, Edit1);
  Repaint();
}

void TLineAttrDlg::Button1Click() {
  // The picker works on a copy, so cancelling leaves the record's colour alone.
  int32_t c = line.color;
  const std::string caption = InterfaceText(kLineColorText);
  if (!PickColorWithAlpha(caption.empty() ? "Line Color" : caption, c)) return;
  line.color = c;
  Repaint();
}

void TLineAttrDlg::Repaint() { PaintLineSample(linebox, line, LineSampleBackground); }

bool TLineAttrDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && (watched == Shape1 || watched == Shape2)) {
    // Any mouse button counts. The background is only for viewing and is not part of the record.
    LineSampleBackground = watched == Shape1 ? 0xFFFFFF : 0;
    Repaint();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TLineAttrDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Draws the sample from the record and background as they stand when the window appears.
  Repaint();
}

TChanelAttrDlg::TChanelAttrDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ChanelAttrDlg"));
  setWindowTitle(QStringLiteral("Chanel Attributes"));
  CheckBox1 = new QCheckBox(QStringLiteral("Axe Line"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2 = new QCheckBox(QStringLiteral("Periferial Line"), this);
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  AxeBox = MakeBox(this, "AxeBox", 41, 25);
  PerBox = MakeBox(this, "PerBox", 41, 25);
  for (TPaintBox* b : {AxeBox, PerBox}) {
    b->installEventFilter(this);
    b->setCursor(Qt::PointingHandCursor);
  }
  OKBtn = MakeButton(this, "OKBtn", QStringLiteral("OK"));
  CancelBtn = MakeButton(this, "CancelBtn", QStringLiteral("Cancel"));
  OKBtn->setDefault(true);
  auto* grid = new QGridLayout;
  grid->addWidget(CheckBox1, 0, 0);
  grid->addWidget(AxeBox, 0, 1);
  grid->addWidget(CheckBox2, 1, 0);
  grid->addWidget(PerBox, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TChanelAttrDlg::Fill() {
  setWindowTitle(FormText(207, "Chanel Attributes"));
  CheckBox1->setText(FormText(208, "Axe Line"));
  CheckBox2->setText(FormText(209, "Periferial Line"));
  OKBtn->setText(FormText(1, "OK"));
  CancelBtn->setText(FormText(13, "Cancel"));
  // The ticks are worked out from the records, so Fill needs `lines` assigned first.
  CheckBox1->setChecked(LineIsShown(lines.first));
  CheckBox2->setChecked(LineIsShown(lines.second));
  RepaintBoxes();
}

void TChanelAttrDlg::RepaintBoxes() {
  PaintLineSample(AxeBox, lines.first, LineSampleBackground);
  PaintLineSample(PerBox, lines.second, LineSampleBackground);
}

void TChanelAttrDlg::AxeBoxClick() {
  // A line whose pattern is 0 opens no dialog, while one with width 0 still does. The result can
  // be ignored because a cancelled dialog leaves the record untouched.
  if (lines.first.dash != 0) RunLineAttrDialog(lines.first);
  RepaintBoxes();
  // The edit may have set the pattern or width to zero, or the width back above it, so the tick is
  // worked out again.
  CheckBox1->setChecked(LineIsShown(lines.first));
}

void TChanelAttrDlg::PerBoxClick() {
  // Same steps as AxeBoxClick, for the second line of the pair.
  if (lines.second.dash != 0) RunLineAttrDialog(lines.second);
  RepaintBoxes();
  CheckBox2->setChecked(LineIsShown(lines.second));
}

bool TChanelAttrDlg::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && (watched == AxeBox || watched == PerBox)) {
    if (watched == AxeBox) AxeBoxClick();
    else PerBoxClick();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TChanelAttrDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  RepaintBoxes();
}

std::unique_ptr<TLineAttrDlg> BuildLineAttrDialog(const StyledLineRec& line) {
  // The active window becomes the parent, so a line dialog opened from the channel dialog sits
  // above it. With no active window the parent is null and the dialog stands alone.
  auto d = std::make_unique<TLineAttrDlg>(QApplication::activeWindow());
  LineSampleBackground = 0;
  d->line = line;
  d->Fill();
  return d;
}

std::unique_ptr<TChanelAttrDlg> BuildChanelAttrDialog(const ChanelLineRec& lines) {
  auto d = std::make_unique<TChanelAttrDlg>(QApplication::activeWindow());
  // The background is not reset here, unlike in BuildLineAttrDialog.
  d->lines = lines;
  d->Fill();
  return d;
}

bool RunLineAttrDialog(StyledLineRec& line) {
  auto d = BuildLineAttrDialog(line);
  // exec blocks until the dialog closes. Every way out other than OK returns before the caller's
  // record is written.
  if (d->exec() != QDialog::Accepted) return false;
  line = d->line;
  return true;
}

bool RunChanelAttrDialog(ChanelLineRec& lines) {
  auto d = BuildChanelAttrDialog(lines);
  // Changes accepted in a nested line dialog sit only in d->lines until this dialog is accepted
  // too; Cancel here drops them.
  if (d->exec() != QDialog::Accepted) return false;
  lines = d->lines;
  return true;
}

}  // namespace kv
