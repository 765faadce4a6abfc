/*
 * Builds and runs the small question and entry dialogs. Each Ask function has a Build function
 * make a filled form, runs it modally and reads the answer from its public members, writing to the
 * caller's variable only after OK. The entry dialog is placed by hand: whoever changes its prompt,
 * answer or up-down visibility must call FitToTexts afterwards, which also moves the buttons and
 * fixes the window size. The font window is the exception: it is not modal and frees itself.
 */
#include "kv/foundation/ui/SmallDialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SmallDialogs.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/FormControls.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "platform/qt/QtText.h"

namespace kv {
namespace {

// Results of exec(). Closing the window or pressing Esc in the entry dialog gives QDialog's own 0,
// so callers test for kModalOk and not for kModalCancel.
constexpr int kModalOk = 1;
constexpr int kModalCancel = 2;
constexpr int kModalNo = 3;
// The Yes button's caption among the interface texts.
constexpr int kYesText = 15;

// A button caption from the interface texts; before they are loaded the form's own.
void SetCaption(QPushButton* b, int text) {
  const std::string t = InterfaceText(text);
  if (!t.empty()) b->setText(platform::ToQString(t));
}

}  // namespace

TOkDialog::TOkDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OkDialog"));
  setWindowTitle(QStringLiteral("Dialog"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  // A question is read whole: its lines wrap, and only a long one scrolls.
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  OKBtn = MakeButton(this, "OKBtn", "Yes");
  NoBtn = MakeButton(this, "NoBtn", "No");
  CancelBtn = MakeButton(this, "CancelBtn", "Cancel");
  OKBtn->setDefault(true);
  // The answer is kept in the two flags and not in the exec() result. Closing the window sets
  // neither, so it reads the same as No.
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    yes = true;
    accept();
  });
  connect(NoBtn, &QPushButton::clicked, this, [this] { done(kModalNo); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    cancelled = true;
    done(kModalCancel);
  });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(NoBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1);
  layout->addLayout(buttons);
  resize(ScaleSize(360), ScaleSize(200));
}

void TOkDialog::keyPressEvent(QKeyEvent* e) {
  // Esc is the Cancel button's key; closing the window otherwise answers nothing.
  if (e->key() == Qt::Key_Escape) {
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("UpDown1"));
  upButton = new QToolButton(this);
  upButton->setArrowType(Qt::UpArrow);
  downButton = new QToolButton(this);
  downButton->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {upButton, downButton}) {
    // Without focus of their own, the arrows leave the keyboard in the entry field while they are
    // clicked.
    b->setFocusPolicy(Qt::NoFocus);
    // Holding an arrow down repeats clicked, and so Step.
    b->setAutoRepeat(true);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(upButton);
  layout->addWidget(downButton);
  connect(upButton, &QToolButton::clicked, this, [this] { Step(1); });
  connect(downButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

// A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: SetRange(5,
// 3) leaves only 5. The position is pulled into the new range without a signal.
void TUpDown::SetRange(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = std::max(minimum, maximum);
  position_ = std::clamp(position_, minimum_, maximum_);
}

void TUpDown::SetPosition(int position) { position_ = std::clamp(position, minimum_, maximum_); }

// In the range 0 to 100, a step up from 100 stays at 100, or goes to 0 when wrap is set. Clicked
// is emitted even if the position did not move. SetPosition emits nothing, which lets a listener
// set the position without starting a loop.
void TUpDown::Step(int by) {
  if (wrap && position_ + by > maximum_) SetPosition(minimum_);
  else if (wrap && position_ + by < minimum_) SetPosition(maximum_);
  else SetPosition(position_ + by);
  Q_EMIT Clicked(position_);
}

TKvOKGeneralDlg::TKvOKGeneralDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("KvOKGeneralDlg"));
  setWindowTitle(QStringLiteral("Dialog"));
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Label1 = new QLabel(Bevel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Edit1 = new QLineEdit(Bevel1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  UpDown1 = new TUpDown(Bevel1);
  UpDown1->SetRange(0, 100);
  UpDown1->SetPosition(0);
  OKBtn = MakeButton(this, "OKBtn", "OK");
  CancelBtn = MakeButton(this, "CancelBtn", "Cancel");
  Button1 = MakeButton(this, "Button1", "No");
  HelpBtn = MakeButton(this, "HelpBtn", "Help");
  OKBtn->setDefault(true);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    const std::string why = refusal ? refusal() : std::string();
    if (why.empty()) return done(kModalOk);
    // The bare prompt is saved at the first refusal, so that a later reason replaces the earlier
    // one instead of being added below it.
    if (prompt_.isNull()) prompt_ = Label1->text();
    Label1->setText(prompt_ + QLatin1Char('\n') + platform::ToQString(why));
    FitToTexts();
    Edit1->setFocus();
    Edit1->selectAll();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kModalCancel); });
  connect(Button1, &QPushButton::clicked, this, [this] { done(kModalNo); });
  connect(HelpBtn, &QPushButton::clicked, this, [] {
    // The reference is split at the click, so it is the one in force at that moment. An installed
    // viewer hook takes precedence over ShowHelpFor.
    const HelpTarget t = SplitDialogHelpRef(DialogHelpRef);
    if (HelpViewerHook) HelpViewerHook(t.file, t.topic);
    else ShowHelpFor(t.file, t.topic);
  });
  // Fixed places, as the up-down stands at a fixed offset from the entry.
  const int m = ScaleSize(8);
  Label1->setGeometry(m, m, ScaleSize(300), ScaleSize(20));
  Edit1->setGeometry(m, m + ScaleSize(26), 100, ScaleSize(22));
  // QRect::right() is the last pixel inside the field, so + 1 reaches its edge and + 2 leaves the
  // gap.
  UpDown1->setGeometry(Edit1->geometry().right() + 1 + 2, Edit1->y() - 1, ScaleSize(16), Edit1->height() + 2);
  Bevel1->setGeometry(m, m, ScaleSize(320), ScaleSize(70));
  PlaceButtons();
}

void TKvOKGeneralDlg::FitToTexts() {
  const int m = ScaleSize(8);
  // isHidden() tells whether the control itself was hidden. isVisible() would be false here for
  // every control while the dialog is not yet on screen.
  const bool upDown = !UpDown1->isHidden();
  const QFontMetrics labelMetrics(Label1->font()), editMetrics(Edit1->font());
  // As wide as the longest prompt line and, without the up-down, the whole answer, up to
  // a limit past which the prompt wraps.
  int inner = ScaleSize(304);
  for (const QString& line : Label1->text().split(QLatin1Char('\n')))
    inner = std::max(inner, labelMetrics.horizontalAdvance(line) + 2);
  if (!upDown) inner = std::max(inner, editMetrics.horizontalAdvance(Edit1->text()) + ScaleSize(16));
  inner = std::min(inner, ScaleSize(600));
  // Measures the prompt wrapped at the chosen width; the height of 100000 is only ample room. A
  // short prompt still gets the height of one standard row.
  const int labelHeight =
      std::max(labelMetrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, Label1->text()).height(),
               ScaleSize(20));
  Label1->setGeometry(m, m, inner, labelHeight);
  // Beside an up-down the field keeps the width it already has; otherwise it spans the whole inner
  // width.
  Edit1->setGeometry(m, Label1->geometry().bottom() + 1 + ScaleSize(6), upDown ? Edit1->width() : inner,
                     ScaleSize(22));
  UpDown1->setGeometry(Edit1->geometry().right() + 1 + 2, Edit1->y() - 1, ScaleSize(16), Edit1->height() + 2);
  Bevel1->setGeometry(m, m, inner + 2 * m, Edit1->geometry().bottom() + 1 + ScaleSize(14));
  PlaceButtons();
}

// Before scaling, the left three buttons start at 8, 91 and 174, and the third ends at 249. With
// the narrowest bevel that FitToTexts gives, 304 + 2 * 8 = 320 wide, Help starts at 253, so they
// do not overlap.
void TKvOKGeneralDlg::PlaceButtons() {
  const int m = ScaleSize(8);
  const int by = Bevel1->geometry().bottom() + m;
  const int bw = ScaleSize(75), bh = ScaleSize(25);
  OKBtn->setGeometry(m, by, bw, bh);
  CancelBtn->setGeometry(m + (bw + m), by, bw, bh);
  Button1->setGeometry(m + 2 * (bw + m), by, bw, bh);
  HelpBtn->setGeometry(Bevel1->geometry().right() - bw + 1, by, bw, bh);
  setFixedSize(Bevel1->geometry().right() + 1 + m, by + bh + m);
}

void TKvOKGeneralDlg::paintEvent(QPaintEvent* e) {
  // Checked again at each paint, because DialogHelpRef can change while the dialog is open.
  // Setting the state the button already has does nothing, so this does not cause endless
  // repainting.
  HelpBtn->setEnabled(!DialogHelpRef.empty());
  QDialog::paintEvent(e);
}

void TKvOKGeneralDlg::showEvent(QShowEvent* e) {
  HelpBtn->setEnabled(!DialogHelpRef.empty());
  QDialog::showEvent(e);
}

// Qt::Window makes this a window of its own even with a parent, which then only owns it.
TBFontForm::TBFontForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("BFontForm"));
  setWindowTitle(FormText(10, "Font"));
  PaintBox1 = new TPaintBox(this);
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
  PaintBox2 = new TPaintBox(this);
  PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
  PaintBox1->setMinimumSize(ScaleSize(200), ScaleSize(200));
  PaintBox2->setMinimumSize(ScaleSize(200), ScaleSize(60));
  Button1 = MakeButton(this, "Button1", "<");
  Button2 = MakeButton(this, "Button2", ">");
  Button3 = MakeButton(this, "Button3", "<<");
  Button4 = MakeButton(this, "Button4", ">>");
  auto* buttons = new QHBoxLayout;
  // The order on screen is <<, <, >, >>, which is not the order of the button numbers.
  for (QPushButton* b : {Button3, Button1, Button2, Button4}) buttons->addWidget(b);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PaintBox1, 1);
  layout->addWidget(PaintBox2);
  layout->addLayout(buttons);
}

std::unique_ptr<TOkDialog> BuildYesNoDialog(std::string_view caption, std::string_view text) {
  auto d = std::make_unique<TOkDialog>(QApplication::activeWindow());
  SetCaption(d->OKBtn, kYesText);
  SetCaption(d->NoBtn, 2);
  SetCaption(d->CancelBtn, 13);
  d->setWindowTitle(platform::ToQString(caption));
  QFont f = d->Memo1->font();
  f.setPointSize(10);
  d->Memo1->setFont(f);
  const QString shown = platform::ToQString(text);
  d->Memo1->setPlainText(shown);
  // The box takes the size its text needs, within a readable width and the screen.
  const QFontMetrics m(f);
  const QRect screen = d->screen() ? d->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
  // Room for borders, document margins and a vertical scroll bar. The bar's width is reserved even
  // when none shows, so its appearance does not narrow the text.
  const int frame = 2 * d->Memo1->frameWidth() + 2 * static_cast<int>(d->Memo1->document()->documentMargin()) +
                    d->Memo1->verticalScrollBar()->sizeHint().width();
  int widest = 0;
  for (const QString& line : shown.split(QLatin1Char('\n'))) widest = std::max(widest, m.horizontalAdvance(line));
  // The longest line plus one average character, held between 240 and the smaller of 520 (both
  // scaled) and half the screen. Longer lines wrap.
  const int textWidth = std::clamp(widest + m.averageCharWidth(), ScaleSize(240), std::min(ScaleSize(520), screen.width() / 2));
  // The flags match the memo's own wrap mode, so the measured height agrees with what it shows.
  const int textHeight = m.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap | Qt::TextWrapAnywhere, shown).height();
  d->Memo1->setFixedSize(textWidth + frame, std::clamp(textHeight + frame, m.height() * 2 + frame, screen.height() / 2));
  // The window now follows its layout's size, which replaces the size set in the constructor.
  d->layout()->setSizeConstraint(QLayout::SetFixedSize);
  return d;
}

namespace {

// The common part of both entry forms. The up-down starts hidden, and a builder that wants it must
// show it before calling FitToTexts.
std::unique_ptr<TKvOKGeneralDlg> BuildGeneralDialog(std::string_view caption, std::string_view prompt) {
  auto d = std::make_unique<TKvOKGeneralDlg>(QApplication::activeWindow());
  SetCaption(d->OKBtn, 1);
  SetCaption(d->CancelBtn, 13);
  SetCaption(d->HelpBtn, 26);
  d->Button1->hide();
  d->setWindowTitle(platform::ToQString(caption));
  // Plain text keeps a prompt containing "<" from being read as markup.
  d->Label1->setTextFormat(Qt::PlainText);
  d->Label1->setWordWrap(true);
  // A prompt of two lines is written with the system's CR LF.
  d->Label1->setText(platform::ToQString(prompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  d->UpDown1->hide();
  return d;
}

}  // namespace

std::unique_ptr<TKvOKGeneralDlg> BuildTextDialog(std::string_view caption, std::string_view prompt,
                                                 std::string_view text) {
  // A prompt that starts with "p#" asks for hidden typing: "p#Code" shows the prompt "Code" and
  // masks the entry.
  const bool hidden = prompt.size() >= 2 && prompt.substr(0, 2) == "p#";
  auto d = BuildGeneralDialog(caption, hidden ? prompt.substr(2) : prompt);
  d->Edit1->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  d->Edit1->setText(platform::ToQString(text));
  d->FitToTexts();
  return d;
}

std::unique_ptr<TKvOKGeneralDlg> BuildIntegerDialog(std::string_view caption, std::string_view prompt, int32_t value,
                                                    int32_t maximum, int32_t minimum) {
  auto d = BuildGeneralDialog(caption, prompt);
  SetCaption(d->Button1, 13);
  d->Edit1->setText(platform::ToQString(RealToText(value)));
  if (UpDownFits(value, maximum, minimum)) {
    // The range goes first: with the initial 0 to 100 still in force, a value of 500 would be cut
    // to 100.
    d->UpDown1->SetRange(minimum, maximum);
    d->UpDown1->SetPosition(value);
    d->UpDown1->show();
  }
  TKvOKGeneralDlg* dialog = d.get();
  QObject::connect(d->UpDown1, &TUpDown::Clicked, dialog,
                   [dialog](int position) { dialog->Edit1->setText(QString::number(position)); });
  d->FitToTexts();
  // Typing moves the up-down, so the next arrow click continues from the typed number. Text that
  // is not a number leaves the position alone. With a maximum of 100, typing 150 puts the position
  // at 100 while the field keeps 150; the range of the answer is a matter for the check at OK.
  QObject::connect(d->Edit1, &QLineEdit::textChanged, dialog, [dialog](const QString& t) {
    if (dialog->UpDown1->isHidden()) return;
    bool ok = false;
    const int v = t.trimmed().toInt(&ok);
    if (ok && v >= -32768 && v <= 32767) dialog->UpDown1->SetPosition(v);
  });
  return d;
}

// False means No, Cancel or a closed window; only `cancelled` tells Cancel, or Esc, from the other
// two.
bool AskYesNo(std::string_view caption, std::string_view text, bool& cancelled) {
  auto d = BuildYesNoDialog(caption, text);
  d->exec();
  cancelled = d->cancelled;
  return d->yes;
}

bool AskText(std::string_view caption, std::string_view prompt, std::string& text) {
  auto d = BuildTextDialog(caption, prompt, text);
  if (d->exec() != kModalOk) return false;
  // The answer is cut to 255 by CutText after conversion from the field's text.
  text = CutText(platform::FromQString(d->Edit1->text()), 255);
  return true;
}

bool AskInteger(std::string_view caption, std::string_view prompt, int32_t& value, int32_t maximum, int32_t minimum) {
  auto d = BuildIntegerDialog(caption, prompt, value, maximum, minimum);
  TKvOKGeneralDlg* dialog = d.get();
  // The check writes here and not into `value`, so a refused or cancelled entry leaves the
  // caller's number as it was. The handler holds a reference to this local, which is valid because
  // exec() returns before the function does.
  int32_t typed = value;
  d->refusal = [dialog, &typed, maximum, minimum] {
    std::string why;
    CheckAskedInteger(platform::FromQString(dialog->Edit1->text()), maximum, minimum, typed, why);
    return why;
  };
  if (d->exec() != kModalOk) return false;
  value = typed;
  return true;
}

TBFontForm* ShowFontForm(QWidget* owner) {
  auto* f = new TBFontForm(owner);
  // The returned pointer is valid only until the user closes the window or the owner is destroyed.
  f->setAttribute(Qt::WA_DeleteOnClose);
  f->show();
  // Filled after show(), when the layout has given the boxes their sizes.
  FillPaintBox(f->PaintBox1, 0);
  FillPaintBox(f->PaintBox2, 0);
  return f;
}

}  // namespace kv
