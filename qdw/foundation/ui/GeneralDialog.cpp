/*
 * Asks short modal questions and hands back the answer. A question function creates a dialog, sets
 * its texts and visible controls through SetupQuestion, runs it and releases it, so typed text
 * must be read between running and releasing. The button slots end the modal loop with 1, 2 or 3
 * and record the choice while a macro is being recorded. During a replay the first paint starts
 * the recorded events, which close the dialog in the user's place. CreateGeneralDialog resets the
 * globals that this relies on.
 */
#include "qdw/foundation/ui/GeneralDialog.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "platform/qt/QtText.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/dialogs/NumberEntry.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/ProcessRoutines.h"

namespace qdw {

TOKGeneralDlg* CurrentGeneralDialog = nullptr;

namespace {

// The top of Edit1 before any question has pushed it down. SetQuestion also compares against it to
// learn whether room was already made.
constexpr int kEditTop = 48;

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, QRect bounds) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(bounds);
  // Qt would otherwise make a focused button the default one; this way Enter keeps meaning OKBtn,
  // the only button set as default.
  b->setAutoDefault(false);
  return b;
}

// A caption slot, or the button's own text before the captions are loaded.
void SetCaption(QPushButton* b, int slot) {
  const std::string& text = CaptionText(slot);
  if (!text.empty()) b->setText(platform::ToQString(text));
}

void Record(int32_t code) {
  if (MacroRecording) RecordUserEvent(kEventGeneralDialog, kDialogEventMode, code);
}

// The visible controls of a question besides the label, OK and Help.
void SetupQuestion(TOKGeneralDlg& d, const std::string& title, const std::string& question, bool cancel, bool no,
                   bool edit) {
  d.setWindowTitle(platform::ToQString(title));
  SetCaption(d.OKBtn, 197);
  SetCaption(d.Button1, 198);
  SetCaption(d.CancelBtn, 199);
  SetCaption(d.HelpBtn, 108);
  d.CancelBtn->setVisible(cancel);
  d.Button1->setVisible(no);
  d.Edit1->setVisible(edit);
  d.SetQuestion(question);
}

// The question's result; the dialog is freed afterwards.
int Ask(std::unique_ptr<TOKGeneralDlg>& d) {
  const int result = RunGeneralDialog(*d);
  ReleaseGeneralDialog(d);
  return result;
}

}  // namespace

TUpDown::TUpDown(QWidget* parent) : QWidget(parent) {
  UpButton = new QToolButton(this);
  UpButton->setObjectName(QStringLiteral("UpButton"));
  UpButton->setArrowType(Qt::UpArrow);
  DownButton = new QToolButton(this);
  DownButton->setObjectName(QStringLiteral("DownButton"));
  DownButton->setArrowType(Qt::DownArrow);
  for (QToolButton* b : {UpButton, DownButton}) {
    b->setAutoRepeat(true);
    // Clicking an arrow leaves the focus, and so the typing, in the edit field beside it.
    b->setFocusPolicy(Qt::NoFocus);
  }
  connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
  connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetLimits(int32_t minimum, int32_t maximum) {
  // A limit outside 16 bits changes value here: -40000 is kept as 25536. AskNumberValue reads the
  // limits back to notice this.
  minimum_ = static_cast<int16_t>(minimum);
  maximum_ = static_cast<int16_t>(maximum);
  // The inner max keeps the bounds in order for std::clamp when the maximum is below the minimum.
  position_ = std::clamp(position_, minimum_, std::max(minimum_, maximum_));
}

void TUpDown::SetPosition(int32_t position) {
  // Emits nothing, unlike Step, so Edit1Change can call it without setting off UpDown1Click again.
  position_ = std::clamp<int32_t>(static_cast<int16_t>(position), minimum_, std::max(minimum_, maximum_));
}

void TUpDown::Step(int delta) {
  const int32_t next = position_ + delta;
  if (next < minimum_ || next > maximum_) return;  // no wrap
  position_ = next;
  Q_EMIT clicked();
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (onPaint) onPaint(p);
}
void TPaintBox::mousePressEvent(QMouseEvent* e) {
  // The base handler is not called, so Qt counts the event as taken and does not pass it on to the
  // parent, even when no callback is set.
  if (onMouseDown) onMouseDown(e);
}
void TPaintBox::mouseMoveEvent(QMouseEvent* e) {
  if (onMouseMove) onMouseMove(e);
}
void TPaintBox::mouseReleaseEvent(QMouseEvent* e) {
  if (onMouseUp) onMouseUp(e);
}

TOKGeneralDlg::TOKGeneralDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("OKGeneralDlg"));
  setWindowTitle(QStringLiteral("Dialog"));
  setFixedSize(572, 118);
  OKBtn = MakeButton(this, "OKBtn", "OK", {63, 88, 75, 25});
  OKBtn->setDefault(true);
  CancelBtn = MakeButton(this, "CancelBtn", "Cancel", {143, 88, 75, 25});
  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::StyledPanel);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setGeometry(8, 8, 561, 73);
  Bevel1->lower();
  Label1 = new QLabel(QStringLiteral("?"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(16, 16);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setGeometry(16, kEditTop, 545, 21);
  Button1 = MakeButton(this, "Button1", "No", {224, 88, 73, 25});
  Button1->hide();
  UpDown1 = new TUpDown(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setGeometry(336, 88, 16, 24);
  UpDown1->UpButton->setGeometry(0, 0, 16, 12);
  UpDown1->DownButton->setGeometry(0, 12, 16, 12);
  UpDown1->SetLimits(0, 100);
  UpDown1->hide();
  HelpBtn = MakeButton(this, "HelpBtn", "Help", {496, 88, 57, 25});
  LBox = new TPaintBox(this);
  LBox->setObjectName(QStringLiteral("LBox"));
  LBox->setGeometry(8, 88, 33, 25);
  LBox->hide();
  setTabOrder(Edit1, OKBtn);
  Edit1->setFocus();

  connect(OKBtn, &QPushButton::clicked, this, &TOKGeneralDlg::OKBtnClick);
  connect(CancelBtn, &QPushButton::clicked, this, &TOKGeneralDlg::CancelBtnClick);
  connect(Button1, &QPushButton::clicked, this, &TOKGeneralDlg::Button1Click);
  connect(HelpBtn, &QPushButton::clicked, this, &TOKGeneralDlg::HelpBtnClick);
  connect(Edit1, &QLineEdit::textChanged, this, &TOKGeneralDlg::Edit1Change);
  connect(UpDown1, &TUpDown::clicked, this, &TOKGeneralDlg::UpDown1Click);
}

void TOKGeneralDlg::SetQuestion(const std::string& text) {
  // Wrapping is off while measuring, so adjustSize gives the width of the unwrapped text; a second
  // call would otherwise measure a wrapped label.
  Label1->setWordWrap(false);
  Label1->setText(platform::ToQString(text));
  Label1->adjustSize();
  // The same margin on both sides of the frame: 561 - 2 * (16 - 8) leaves 545.
  const int room = Bevel1->width() - 2 * (Label1->x() - Bevel1->x());
  if (Label1->width() > room) {
    Label1->setWordWrap(true);
    Label1->resize(room, Label1->heightForWidth(room));
  }
  // Long questions push the controls below them down rather than run under them.
  const int extra = Label1->y() + Label1->height() + 4 - kEditTop;
  // With the label at 16, a height of 28 just fits, and 39 pushes everything down by 11. Once
  // Edit1 has left kEditTop the room was made, so repeated refusals do not make the dialog grow
  // each time.
  if (extra <= 0 || Edit1->y() != kEditTop) return;
  QWidget* const below[] = {Edit1, OKBtn, CancelBtn, Button1, UpDown1, HelpBtn, LBox};
  for (QWidget* w : below) w->move(w->x(), w->y() + extra);
  Bevel1->resize(Bevel1->width(), Bevel1->height() + extra);
  setFixedSize(width(), height() + extra);
}

void TOKGeneralDlg::paintEvent(QPaintEvent* e) {
  HelpBtn->setEnabled(!CurrentHelpTopic.empty());
  if (MacroReplaying && GeneralDialogFirstPaint == 1) {
    // Cleared before the timer is set, so later paints cannot start a second replay.
    GeneralDialogFirstPaint = 0;
    // After the paint: the replay may close the dialog and waits between events.
    QTimer::singleShot(0, this, &TOKGeneralDlg::StartReplay);
  }
  QDialog::paintEvent(e);
}

void TOKGeneralDlg::StartReplay() {
  EventSources sources;
  sources.set(kEventGeneralDialog);
  ReplayUserEvents(sources, [this](const UserEvent& e) {
    // Goes on with the events until one settles the dialog, then ends the modal loop with the
    // answer that event left.
    if (!ApplyGeneralDialogEvent(e)) return true;
    done(GeneralDialogAnswer);
    return false;
  });
}

void TOKGeneralDlg::keyPressEvent(QKeyEvent* e) {
  // Goes through the button so that Esc is recorded as Cancel. Without a visible Cancel button the
  // base class handles Esc and calls reject, which records nothing.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && CancelBtn->isVisibleTo(this)) {
    CancelBtn->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

// QDialog would end with 0 here; callers expect 2, the same result as Cancel.
void TOKGeneralDlg::reject() { done(2); }

void TOKGeneralDlg::OKBtnClick() {
  if (refusal) {
    const std::string why = refusal();
    if (!why.empty()) {
      // The question is saved at the first refusal only. Each later reason is put under that saved
      // text, so it replaces the previous reason instead of piling up below it.
      if (question_.empty()) question_ = platform::FromQString(Label1->text());
      SetQuestion(question_ + "\n" + why);
      Edit1->setFocus();
      Edit1->selectAll();
      return;
    }
  }
  GeneralDialogAnswer = 1;
  Record(kDialogEventOk);
  done(1);
}

void TOKGeneralDlg::CancelBtnClick() {
  Record(kDialogEventCancel);
  done(2);
}

void TOKGeneralDlg::Button1Click() {
  Record(kDialogEventNo);
  done(3);
}

void TOKGeneralDlg::HelpBtnClick() {
  if (ProgramRunning)
    ShowHelpFileTopic("UserHelp.txt", ShortText(platform::FromQString(Label1->text())), "");
  else
    ShowHelpTopic(LanguageFiles.dialogsHelp, CurrentHelpTopic);
}

void TOKGeneralDlg::Edit1Change(const QString& text) {
  // Tests isHidden rather than isVisible, as a control that was not hidden still counts as
  // invisible until the dialog itself is shown.
  if (!UpDown1->isHidden()) UpDown1->SetPosition(ReadNumberEntry(platform::FromQString(text)));
}

// Setting the text calls Edit1Change, which sets the position the control already has, and there
// the round ends.
void TOKGeneralDlg::UpDown1Click() { Edit1->setText(QString::number(UpDown1->Position())); }

std::unique_ptr<TOKGeneralDlg> CreateGeneralDialog() {
  auto d = std::make_unique<TOKGeneralDlg>(QApplication::activeWindow());
  CurrentGeneralDialog = d.get();
  GeneralDialogFirstPaint = 1;
  GeneralDialogAnswer = 0;
  return d;
}

int RunGeneralDialog(TOKGeneralDlg& d) {
  const int modal = d.exec();
  return MacroReplaying ? GeneralDialogAnswer : modal;
}

void ReleaseGeneralDialog(std::unique_ptr<TOKGeneralDlg>& d) {
  // Compared before the reset frees the dialog. If a newer dialog has become current, the pointer
  // is left to it.
  if (CurrentGeneralDialog == d.get()) CurrentGeneralDialog = nullptr;
  d.reset();
}

void ShowInfoDialog(const std::string& title, const std::string& text) {
  auto d = CreateGeneralDialog();
  SetupQuestion(*d, title, text, false, false, false);
  d->HelpBtn->hide();
  Ask(d);
}

void CloseGeneralDialog() {
  // Only ends the modal loop, with result 2; the function that opened the dialog still releases
  // it.
  if (CurrentGeneralDialog) CurrentGeneralDialog->reject();
}

bool AskOkCancel(const std::string& title, const std::string& question, const std::string& accept) {
  auto d = CreateGeneralDialog();
  SetupQuestion(*d, title, question, true, false, false);
  // Must follow SetupQuestion, which puts the standard caption on the button.
  if (!accept.empty()) d->OKBtn->setText(platform::ToQString(accept));
  return Ask(d) == 1;
}

bool AskTextValue(const std::string& title, const std::string& prompt, std::string& text) {
  auto d = CreateGeneralDialog();
  std::string shown = prompt;
  const bool hidden = TakePasswordMark(shown);
  SetupQuestion(*d, title, shown, true, false, true);
  d->Edit1->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
  d->Edit1->setText(platform::ToQString(text));
  // Ask would free the dialog before Edit1 could be read, so running and releasing are separate
  // steps here. The caller's text changes only on OK.
  const int result = RunGeneralDialog(*d);
  if (result == 1) text = ShortText(platform::FromQString(d->Edit1->text()));
  ReleaseGeneralDialog(d);
  return result == 1;
}

int AskYesNoCancel(const std::string& title, const std::string& question) {
  auto d = CreateGeneralDialog();
  SetupQuestion(*d, title, question, true, true, false);
  if (PreferredDialogTop > 0) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int x = screen ? screen->availableGeometry().center().x() - d->width() / 2 : 0;
    d->move(x, PreferredDialogTop);
  }
  const int gap = ScaleByScreen(2);
  QPushButton* const row[] = {d->OKBtn, d->Button1, d->CancelBtn};
  // Centres the three buttons in the order OK, No, Cancel. With a gap of 2 they take 75 + 73 + 75
  // + 4 = 227 of 572, so the row starts at 172 and No follows at 249.
  int left = (d->width() - (2 * gap + row[0]->width() + row[1]->width() + row[2]->width())) / 2;
  for (QPushButton* b : row) {
    // The height on the dialog comes from OKBtn, as a long question may have pushed the buttons
    // down.
    b->setGeometry(left, d->OKBtn->y(), b->width(), d->OKBtn->height());
    left += b->width() + gap;
  }
  return Ask(d);
}

bool AskNumberValue(const std::string& title, const std::string& prompt, int32_t& value, int32_t minimum,
                    int32_t maximum) {
  auto d = CreateGeneralDialog();
  SetupQuestion(*d, title, prompt, true, false, true);
  d->Edit1->setText(platform::ToQString(NumberToText(value)));
  d->Edit1->resize(100, d->Edit1->height());
  if (maximum <= 32000) {
    d->UpDown1->SetLimits(minimum, maximum);
    d->UpDown1->SetPosition(value);
  }
  d->UpDown1->move(d->Edit1->x() + d->Edit1->width() + 2, d->Edit1->y() - 1);
  // The arrows appear only when they can cover the whole range. For a maximum of 100000 the limits
  // stay at 0 to 100 and do not match; a minimum of -40000 does not survive the 16 bits. Typing
  // works either way.
  d->UpDown1->setVisible(d->UpDown1->Maximum() == maximum && d->UpDown1->Minimum() == minimum);
  int32_t typed = value;
  TOKGeneralDlg* dialog = d.get();
  // Runs at each OK and fills typed through a reference to this function's local, which outlives
  // the dialog released below. The caller's value is written only after an OK.
  d->refusal = [dialog, &typed, minimum, maximum] {
    std::string why;
    CheckNumberEntry(platform::FromQString(dialog->Edit1->text()), minimum, maximum, typed, why);
    return why;
  };
  const int result = RunGeneralDialog(*d);
  if (result == 1) value = typed;
  ReleaseGeneralDialog(d);
  return result == 1;
}

}  // namespace qdw
