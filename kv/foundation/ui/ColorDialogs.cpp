/*
 * Lets the user mix a colour with scroll bars, keep colours in a named list and pass one through a
 * clipboard colour private to the program. Colours are 32-bit integers with red in the lowest
 * byte, then green, blue and transparency. In the main dialog the bars are the source: a move
 * recomputes newColor, the texts and the swatch, while the brightness bar and the channel bars
 * drive each other under two guard flags. The name list edits the shared GlobalColorSet directly.
 * The Pick functions run the main dialog and hand out a colour only after OK.
 */
#include "kv/foundation/ui/ColorDialogs.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/ColorSetList.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/KvEColorDlg.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/OutsideProcesses.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {
namespace {

// The program's own clipboard colour, not the system clipboard. It starts as black and lasts for
// the run of the program.
int32_t gClipboardColor = 0;

QString Q(std::string_view s) { return platform::ToQString(s); }


QString OneDecimal(double v) { return QString::number(v, 'f', 1); }
// In the default rounding mode halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes
// 14.
double RoundEven(double v) { return std::nearbyint(v); }

QScrollBar* MakeBar(QWidget* parent, const char* name, Qt::Orientation o) {
  auto* s = new QScrollBar(o, parent);
  s->setObjectName(QString::fromLatin1(name));
  // One step of a bar is one step of a channel byte. BrScroll gets a narrower range later, in
  // UpdateBrightnessBar.
  s->setRange(0, 255);
  if (o == Qt::Horizontal) s->setMinimumWidth(ScaleSize(200));
  else s->setMinimumHeight(ScaleSize(120));
  return s;
}

// Shifts of 0, 8, 16 and 24 give red, green, blue and transparency.
uint8_t Channel(int32_t color, int shift) { return static_cast<uint8_t>((static_cast<uint32_t>(color) >> shift) & 0xFF); }

// The channels as "r.g.b", with "/transparency" when it is shown.
QString ChannelText(int32_t color, bool alpha) {
  // 0x40FF8000 gives "0.128.255", and "0.128.255/64" when the transparency is shown.
  QString t = QStringLiteral("%1.%2.%3").arg(Channel(color, 0)).arg(Channel(color, 8)).arg(Channel(color, 16));
  if (alpha) t += QStringLiteral("/%1").arg(Channel(color, 24));
  return t;
}

// Colours with a transparency byte are shown blended over a background of their own.
int32_t ShownColor(int32_t color, int32_t background) {
  // A top byte of zero means an opaque colour, which passes through unchanged. kNoFillColor passes
  // through as well, although it may have a top byte, so that a caller can still recognise it.
  if ((static_cast<uint32_t>(color) >> 24) != 0 && color != kNoFillColor) return ApplyColorAlpha(background, color);
  return color;
}

// Draws the name list's swatches over the list's background, as the clipboard shows them.
class ColorItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The item holds just the name; the colour is looked up in the shared set at each painting. A
  // name without an entry gets a black swatch, which does not show against the black background.
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QColor back = Qt::black;
    p->fillRect(option.rect, back);
    const QString name = index.data().toString();
    int32_t color = 0;
    if (GlobalColorSet) {
      const int32_t n = FindColorSetName(*GlobalColorSet, platform::FromQString(name));
      if (const ColorSetEntry* e = ColorSetEntryAt(*GlobalColorSet, n)) color = e->color;
    }
    // A negative value has its top bit set, that is, a transparency byte of 128 or more; it is
    // blended over black, the colour behind it.
    if (color < 0) color = ApplyColorAlpha(0, color);
    // The swatch is 20 pixels wide and the name starts at 22, which leaves a gap of 2.
    const QRect swatch(option.rect.left(), option.rect.top(), 20, option.rect.height());
    p->fillRect(swatch, platform::ColorRefToQColor(static_cast<uint32_t>(color)));
    p->setPen(option.state & QStyle::State_Selected ? QColor(Qt::yellow) : QColor(Qt::white));
    p->drawText(option.rect.adjusted(22, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    if (option.state & QStyle::State_Selected) p->drawRect(option.rect.adjusted(0, 0, -1, -1));
  }
};

}  // namespace

TKvEColorDlg::TKvEColorDlg(int32_t oldColorIn, bool alpha, QWidget* parent)
    : QDialog(parent), oldColor(oldColorIn), newColor(oldColorIn), alphaMode(alpha) {
  setObjectName(QStringLiteral("KvEColorDlg"));
  setWindowTitle(FormText(9, "Color"));
  OldBox = MakeBox(this, "OldBox", 49, 41);
  NewBox = MakeBox(this, "NewBox", 49, 41);
  HeadLabel = MakeLabel(this, "HeadLabel");
  LabelOld = MakeLabel(this, "LabelOld");
  LabelNew = MakeLabel(this, "LabelNew");
  LabelOld3 = MakeLabel(this, "LabelOld3");
  LabelNew3 = MakeLabel(this, "LabelNew3");
  LabelRed = MakeLabel(this, "LabelRed");
  LabelGreen = MakeLabel(this, "LabelGreen");
  LabelBlue = MakeLabel(this, "LabelBlue");
  const char* channelColors[] = {"#c00000", "#008000", "#0000c0"};
  QLabel* channelLabels[] = {LabelRed, LabelGreen, LabelBlue};
  for (int i = 0; i < 3; ++i) {
    channelLabels[i]->setStyleSheet(QStringLiteral("color: white; background: %1; padding: 1px 4px;")
                                        .arg(QString::fromLatin1(channelColors[i])));
    channelLabels[i]->setMinimumWidth(ScaleSize(130));
  }
  BrightLabel = MakeLabel(this, "BrightLabel");
  Bright2Label = MakeLabel(this, "Bright2Label");
  Trans1Label = MakeLabel(this, "Trans1Label");
  Trans2Label = MakeLabel(this, "Trans2Label");
  ClipColorLabel = MakeLabel(this, "ClipColorLabel");
  Label1 = MakeLabel(this, "Label1", QStringLiteral("<<"));
  Label2 = MakeLabel(this, "Label2", QStringLiteral(">>"));
  ClipShape = MakeBox(this, "ClipShape", 41, 25);
  ClipShape->setCursor(Qt::PointingHandCursor);
  ClipShape->installEventFilter(this);
  rscroll = MakeBar(this, "rscroll", Qt::Horizontal);
  gscroll = MakeBar(this, "gscroll", Qt::Horizontal);
  bscroll = MakeBar(this, "bscroll", Qt::Horizontal);
  BrScroll = MakeBar(this, "BrScroll", Qt::Vertical);
  TrScroll = MakeBar(this, "TrScroll", Qt::Vertical);
  CopyBtn = MakeButton(this, "CopyBtn", FormText(233, "Copy"));
  PasteBtn = MakeButton(this, "PasteBtn", FormText(234, "Paste"));
  OKBtn = MakeButton(this, "OKBtn", FormText(1, "OK"));
  CancelBtn = MakeButton(this, "CancelBtn", FormText(13, "Cancel"));
  HelpBtn = MakeButton(this, "HelpBtn", FormText(26, "Help"));
  OKBtn->setDefault(true);

  auto* grid = new QGridLayout;
  grid->addWidget(HeadLabel, 0, 0, 1, 4);
  grid->addWidget(LabelOld, 1, 0, 1, 2);
  grid->addWidget(LabelNew, 1, 2, 1, 2);
  grid->addWidget(OldBox, 2, 0, 1, 2, Qt::AlignLeft);
  grid->addWidget(NewBox, 2, 2, 1, 2, Qt::AlignLeft);
  grid->addWidget(LabelOld3, 3, 0, 1, 2);
  grid->addWidget(LabelNew3, 3, 2, 1, 2);
  grid->addWidget(rscroll, 4, 0, 1, 3);
  grid->addWidget(LabelRed, 4, 3);
  grid->addWidget(gscroll, 5, 0, 1, 3);
  grid->addWidget(LabelGreen, 5, 3);
  grid->addWidget(bscroll, 6, 0, 1, 3);
  grid->addWidget(LabelBlue, 6, 3);
  auto* clip = new QHBoxLayout;
  clip->addWidget(CopyBtn);
  clip->addWidget(Label2);
  clip->addWidget(ClipShape);
  clip->addWidget(Label1);
  clip->addWidget(PasteBtn);
  clip->addStretch();
  grid->addLayout(clip, 7, 0, 1, 4);
  grid->addWidget(ClipColorLabel, 8, 0, 1, 4);

  auto* bright = new QVBoxLayout;
  bright->addWidget(BrightLabel, 0, Qt::AlignHCenter);
  bright->addWidget(BrScroll, 1, Qt::AlignHCenter);
  bright->addWidget(Bright2Label, 0, Qt::AlignHCenter);
  auto* trans = new QVBoxLayout;
  trans->addWidget(Trans1Label, 0, Qt::AlignHCenter);
  trans->addWidget(TrScroll, 1, Qt::AlignHCenter);
  trans->addWidget(Trans2Label, 0, Qt::AlignHCenter);
  auto* top = new QHBoxLayout;
  top->addLayout(grid, 1);
  top->addLayout(bright);
  top->addLayout(trans);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  buttons->addStretch();
  buttons->addWidget(HelpBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The bars take their starting values before the signals are connected, so no half-set colour is
  // computed; the closing rscrollChange call does it once for all of them.
  rscroll->setValue(Channel(oldColor, 0));
  gscroll->setValue(Channel(oldColor, 8));
  bscroll->setValue(Channel(oldColor, 16));
  TrScroll->setValue(Channel(oldColor, 24));
  // A hidden transparency bar still counts: rscrollChange reads it, so the top byte of the
  // starting colour is carried along though the user does not see it.
  for (QWidget* w : {static_cast<QWidget*>(TrScroll), static_cast<QWidget*>(Trans1Label),
                     static_cast<QWidget*>(Trans2Label)})
    w->setVisible(alphaMode);
  for (QScrollBar* s : {rscroll, gscroll, bscroll, TrScroll})
    connect(s, &QScrollBar::valueChanged, this, [this] { rscrollChange(); });
  connect(BrScroll, &QScrollBar::valueChanged, this, [this] { BrScrollChange(); });
  // A Help button that did nothing would look broken: it opens the help at this window.
  connect(HelpBtn, &QPushButton::clicked, this, [this] { ShowHelpFor("", platform::FromQString(windowTitle())); });
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    accepted = true;
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    // Code that reads newColor after Cancel finds the starting colour, not the last mixture.
    newColor = oldColor;
    accepted = false;
    reject();
  });
  connect(CopyBtn, &QPushButton::clicked, this, [this] {
    SetClipboardColor(newColor);
    ShowClipColor();
    // The name belonged to the previous clipboard colour. Left in place, it would be passed to the
    // list dialog together with the new colour.
    ClipColorLabel->clear();
  });
  connect(PasteBtn, &QPushButton::clicked, this, [this] {
    const int32_t c = GetClipboardColor();
    rscroll->setValue(Channel(c, 0));
    gscroll->setValue(Channel(c, 8));
    bscroll->setValue(Channel(c, 16));
    TrScroll->setValue(Channel(c, 24));
    // Bars that already stand at the pasted value emit nothing, so the refresh is asked for
    // explicitly.
    rscrollChange();
  });
  ShowClipColor();
  OldBoxPaint();
  rscrollChange();
}

// newColor is computed from the bars again when the window appears. A caller that wants another
// colour between building and showing has to move the bars; a value written into newColor would be
// lost.
void TKvEColorDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  OldBoxPaint();
  rscrollChange();
}

bool TKvEColorDlg::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ClipShape && e->type() == QEvent::MouseButtonPress) {
    ColorSetEntry entry{platform::FromQString(ClipColorLabel->text()), GetClipboardColor()};
    // On Cancel the same entry comes back, and the lines below then change nothing.
    entry = ShowColorClipDialog(entry);
    // Set directly, because SetClipboardColor would also hand the colour to AddNamedColor, and
    // this one has just been chosen in the list.
    gClipboardColor = entry.color;
    ShowClipColor();
    ClipColorLabel->setText(Q(entry.name));
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

// The top byte is masked off, so the clipboard swatch shows the plain colour without blending.
void TKvEColorDlg::ShowClipColor() { PaintColorBox(GetClipboardColor() & 0xFFFFFF, ClipShape, 0, 0); }

void TKvEColorDlg::OldBoxPaint() {
  PaintColorBox(oldColor, OldBox, 0, 0);
  LabelOld->setText(Q(InterfaceText(27)) + ":" + Q(FormatHex6(static_cast<uint32_t>(oldColor))));
  LabelOld3->setText(ChannelText(oldColor, alphaMode));
}

void TKvEColorDlg::rscrollChange() {
  const uint32_t r = static_cast<uint32_t>(rscroll->value()), g = static_cast<uint32_t>(gscroll->value()),
                 b = static_cast<uint32_t>(bscroll->value()), t = static_cast<uint32_t>(TrScroll->value());
  // Red 255, green 128, blue 0 and transparency 0 give 0x000080FF.
  newColor = static_cast<int32_t>(t << 24 | b << 16 | g << 8 | r);
  LabelNew->setText(Q(InterfaceText(28)) + ":" + Q(FormatHex6(static_cast<uint32_t>(newColor))));
  const uint32_t channels[] = {r, g, b};
  QLabel* labels[] = {LabelRed, LabelGreen, LabelBlue};
  for (int i = 0; i < 3; ++i)
    labels[i]->setText(OneDecimal(RoundEven(channels[i] * 100.0 / 255)) + "% " + Q(InterfaceText(29 + i)));
  LabelNew3->setText(ChannelText(newColor, alphaMode));
  PaintColorBox(newColor, NewBox, 0, 0);
  BrightLabel->setText(Q(InterfaceText(32)));
  // While the brightness bar is moving the channels, its range and the offsets must stay as they
  // are; recomputing them from bars moved halfway would shift the hue.
  if (!brightMoving_) UpdateBrightnessBar();
  Trans1Label->setText(Q(InterfaceText(103)));
  // Not rounded to a whole number first, unlike the channels: 64 reads "25.1%".
  Trans2Label->setText(OneDecimal(t * 100.0 / 255) + "% ");
}

// Brightness moves the three channels together and keeps their distances. For 200, 100, 50 the
// offsets above the lowest are 150, 50, 0, and 255 - 150 leaves a range of 105. The bar stands at
// 255 - 200 = 55, so its top end, value 0, is the brightest position.
void TKvEColorDlg::UpdateBrightnessBar() {
  const int r = rscroll->value(), g = gscroll->value(), b = bscroll->value();
  const int lo = std::min({r, g, b}), hi = std::max({r, g, b});
  offsets_[0] = r - lo;
  offsets_[1] = g - lo;
  offsets_[2] = b - lo;
  const int range = 255 - (hi - lo);
  // setRange and setValue can emit valueChanged; without the flag BrScrollChange would write the
  // channels back while they are being read.
  channelsMoving_ = true;
  BrScroll->setRange(0, range);
  BrScroll->setValue(255 - hi);
  channelsMoving_ = false;
  // The range is 0 when one channel is 0 and another 255, as in pure red. There is then no room to
  // move, and the division has to be avoided.
  Bright2Label->setText(range == 0 ? QStringLiteral("0 %") : OneDecimal(RoundEven(lo * 100.0 / range)) + " %");
}

void TKvEColorDlg::BrScrollChange() {
  if (channelsMoving_) return;
  // Turns the bar's position back into the lowest channel: with the maximum 105 and the value 55,
  // d is 50. Pulled up to 0, the bar gives d = 105 and the channels 255, 155, 105, so none passes
  // 255.
  const int d = BrScroll->maximum() - BrScroll->value();
  // Each setValue below runs rscrollChange, which refreshes colour and texts but leaves the
  // offsets alone while this is set.
  brightMoving_ = true;
  rscroll->setValue(d + offsets_[0]);
  gscroll->setValue(d + offsets_[1]);
  bscroll->setValue(d + offsets_[2]);
  brightMoving_ = false;
  Bright2Label->setText(bscroll->maximum() == 0 ? QStringLiteral("0 %") : OneDecimal(RoundEven(d * 100.0 / 255)) + " %");
}

TColorClipDlg::TColorClipDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ColorClipDlg"));
  setWindowTitle(FormText(9, "Color"));
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setItemDelegate(new ColorItemDelegate(ListBox1));
  ListBox1->setStyleSheet(QStringLiteral("QListWidget { background: black; }"));
  ListBox1->setMinimumSize(ScaleSize(220), ScaleSize(200));
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setMaxLength(static_cast<int>(kColorNameMax));
  Edit1->setEnabled(false);
  OkBtn = MakeButton(this, "OkBtn", FormText(1, "OK"));
  CancelBtn = MakeButton(this, "CancelBtn", FormText(13, "Cancel"));
  DelBtn = MakeButton(this, "DelBtn", FormText(173, "Delete"));
  ClearBtn = MakeButton(this, "ClearBtn", FormText(174, "Clear all"));
  OkBtn->setDefault(true);
  auto* side = new QVBoxLayout;
  for (QPushButton* b : {OkBtn, CancelBtn, DelBtn, ClearBtn}) side->addWidget(b);
  side->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(ListBox1, 1);
  left->addWidget(Edit1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(side);

  // Deleting, clearing and renaming act on the shared set at once. OK and Cancel decide which
  // entry ShowColorClipDialog returns; Cancel does not bring entries back.
  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
    // Showing a name in the field is not an edit; the flag keeps Edit1Change from treating it as a
    // renaming.
    filling_ = true;
    if (QListWidgetItem* item = ListBox1->item(row)) {
      Edit1->setText(item->text());
      Edit1->setEnabled(true);
    } else {
      Edit1->clear();
      Edit1->setEnabled(false);
    }
    filling_ = false;
  });
  connect(Edit1, &QLineEdit::textChanged, this, &TColorClipDlg::Edit1Change);
  connect(DelBtn, &QPushButton::clicked, this, [this] {
    QListWidgetItem* item = ListBox1->currentItem();
    if (!item || !GlobalColorSet) return;
    RemoveColorSetEntry(*GlobalColorSet, FindColorSetName(*GlobalColorSet, platform::FromQString(item->text())));
    Refill();
  });
  connect(ClearBtn, &QPushButton::clicked, this, [this] {
    // Emptying means setting the count; the stored entries are not touched here.
    if (GlobalColorSet) GlobalColorSet->count = 0;
    Refill();
  });
  Refill();
}

void TColorClipDlg::Refill() {
  filling_ = true;
  if (GlobalColorSet) FillListFromColorSet(*GlobalColorSet, ListBox1);
  else ListBox1->clear();
  // The new list starts without a chosen entry to edit, so the field is emptied and locked until a
  // row becomes current.
  Edit1->clear();
  Edit1->setEnabled(false);
  filling_ = false;
}

// Renames the current entry with each keystroke. An emptied field is ignored, so the entry keeps
// its last non-empty name until something is typed again.
void TColorClipDlg::Edit1Change(const QString& text) {
  QListWidgetItem* item = ListBox1->currentItem();
  if (filling_ || text.isEmpty() || !item || !GlobalColorSet) return;
  // The item still carries the old name here, and the entry is found by it. Item and entry must
  // therefore be changed together, or the next keystroke would not find the entry.
  const int32_t n = FindColorSetName(*GlobalColorSet, platform::FromQString(item->text()));
  if (n < 1) return;
  const std::string name = CutText(platform::FromQString(text), kColorNameMax);
  // Positions in the set count from 1, the vector or array from 0; a result below 1 was turned
  // away above.
  GlobalColorSet->entries[static_cast<size_t>(n - 1)].name = name;
  // Shows the name as it was stored, after cutting, so that later look-ups by the item's text
  // match.
  item->setText(Q(name));
}

std::unique_ptr<TKvEColorDlg> BuildColorDialog(std::string_view caption, int32_t start, bool alphaMode) {
  auto d = std::make_unique<TKvEColorDlg>(start, alphaMode, QApplication::activeWindow());
  d->HeadLabel->setText(Q(caption));
  return d;
}

std::unique_ptr<TColorClipDlg> BuildColorClipDialog() {
  return std::make_unique<TColorClipDlg>(QApplication::activeWindow());
}

bool PickColor(std::string_view caption, int32_t start, int32_t& color) {
  // A negative start, one with a transparency byte of 128 or more, is refused by an exception
  // before a window is built. PickColorWithAlpha has no such limit.
  if (start < 0) throw RangeError(kRangeErrorText);
  auto d = BuildColorDialog(caption, start, false);
  d->exec();
  // color is written after OK alone, so the caller's value survives a cancelled dialog.
  if (!d->accepted) return false;
  color = d->newColor;
  return true;
}

bool PickColorWithAlpha(std::string_view caption, int32_t& color) {
  auto d = BuildColorDialog(caption, color, true);
  d->exec();
  if (!d->accepted) return false;
  color = d->newColor;
  return true;
}

// Text and colour are changed together after OK; otherwise the caller keeps both and accepted
// stays false, also when PickColor throws.
void PickColorForText(bool& accepted, std::string& text, int32_t& color) {
  accepted = false;
  const TextSplit s = SplitTextAtChar(text, '&');
  double v = 0;
  int32_t start = 0;
  // The head has to be a whole number within the int32_t range; "1.5" or a word starts the dialog
  // at 0, black. The bounds are tested before the cast, which would be undefined for larger
  // values. A negative whole number passes here and makes PickColor throw.
  if (TryTextToReal(s.head, v) && v == std::trunc(v) && v >= -2147483648.0 && v <= 2147483647.0)
    start = static_cast<int32_t>(v);
  int32_t chosen = start;
  if (!PickColor(s.tail, start, chosen)) return;
  accepted = true;
  color = chosen;
  text.assign(1, 'c');
}

void ChooseColorForPrograms(bool& accepted, std::string& text, int32_t& color, int32_t&) {
  PickColorForText(accepted, text, color);
}

ColorSetEntry ShowColorClipDialog(const ColorSetEntry& entry) {
  auto d = BuildColorClipDialog();
  // The given entry comes back on Cancel, without a colour set, without a current row, or when the
  // name is not found, so the caller can use the result without a check.
  if (d->exec() != QDialog::Accepted || !GlobalColorSet) return entry;
  QListWidgetItem* item = d->ListBox1->currentItem();
  if (!item) return entry;
  const int32_t n = FindColorSetName(*GlobalColorSet, platform::FromQString(item->text()));
  const ColorSetEntry* e = ColorSetEntryAt(*GlobalColorSet, n);
  // Returned as a copy, so later changes to the set do not reach the caller's entry.
  return e ? *e : entry;
}

void SetClipboardColor(int32_t color) {
  gClipboardColor = color;
  // A copied colour is also offered to the named list, which the click on ClipShape opens.
  AddNamedColor(color, "");
}

int32_t GetClipboardColor() { return gClipboardColor; }

void PaintColorBox(int32_t color, TPaintBox* box, int32_t dx, int32_t dy) {
  if (!box) return;
  QImage& canvas = box->Canvas();
  QPainter p(&canvas);
  // The offset moves the filled area; canvas parts it no longer covers keep what was painted
  // before.
  const QRect r = canvas.rect().translated(dx, dy);
  const int32_t shown = ShownColor(color, 0xC0C0C0);
  p.fillRect(r, platform::ColorRefToQColor(static_cast<uint32_t>(shown)));
  p.setPen(Qt::black);
  // A one-pixel pen draws its right and bottom edges one pixel beyond the rectangle, so it is made
  // smaller by one to keep the frame on the canvas.
  p.drawRect(r.adjusted(0, 0, -1, -1));
  box->update();
}

void PaintColorRect(int32_t color, int32_t penColor, int32_t penWidth, TPaintBox* box, int32_t left, int32_t top,
                    int32_t width, int32_t height) {
  if (!box) return;
  // Packs the box's brush colour into the integer layout used here, so that a transparent colour
  // can be blended over it.
  const int32_t own = static_cast<int32_t>(box->brushColor.red() | box->brushColor.green() << 8 |
                                           box->brushColor.blue() << 16);
  QImage& canvas = box->Canvas();
  QPainter p(&canvas);
  const int32_t shown = ShownColor(color, own);
  // A value still negative after blending is not a colour to fill with: the inside stays as it is,
  // and so does the box's brush.
  if (shown < 0) {
    p.setBrush(Qt::NoBrush);
  } else {
    // The brush colour is remembered in the box, so the next transparent colour is blended over
    // the last fill, not over the original background.
    box->brushColor = platform::ColorRefToQColor(static_cast<uint32_t>(shown));
    p.setBrush(box->brushColor);
  }
  // Just a width of exactly 1 draws an outline; 0 or 2 gives none.
  if (penWidth == 1) p.setPen(QPen(platform::ColorRefToQColor(static_cast<uint32_t>(penColor)), 1));
  else p.setPen(Qt::NoPen);
  // With the outline a width of 10 covers 10 pixels, since the pen adds one to the 9 passed;
  // without it the fill covers 9.
  p.drawRect(QRect(left, top, width - 1, height - 1));
  box->update();
}

}  // namespace kv
