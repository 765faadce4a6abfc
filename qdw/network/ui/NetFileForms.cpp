/*
 * Draws the two windows of a file transfer and turns their buttons into actions on the one
 * TransferControl held by the client. Neither window keeps a copy of the transfer: Update()
 * rebuilds texts, buttons and bar from TransferState, or from the End fields once that state is 0,
 * and Progress() refreshes the byte counts while data flows. The Cancel button, Escape and the
 * window's own close button all meet in closeEvent, which gives up a transfer still under way.
 * Since one state field serves sends and receives, ReceiveRunsOrRan decides which window a
 * transfer belongs to.
 */
#include "qdw/network/ui/NetFileForms.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <climits>

#include "platform/Paths.h"
#include "platform/qt/Desktop.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/ui/DialogTexts.h"

namespace qdw {

// A state that has no code for a send gives an empty string, and a number outside 0 to 11 is shown
// as its digits, so 12 reads "12". The same state can have another code in ReceiveStateCode: 9 is
// "c" here and "x" there.
QString SendStateCode(int32_t state) {
  switch (state) {
    case 0:
    case 4:
    case 7:
    case 8:
    case 10: return QString();
    case 1:
    case 3: return QStringLiteral("req");
    case 2: return QStringLiteral("acc");
    case 5: return QStringLiteral("sn");
    case 6: return QStringLiteral("st");
    case 9: return QStringLiteral("c");
    case 11: return QStringLiteral("snd");
    default: return QString::number(state);
  }
}

QString ReceiveStateCode(int32_t state) {
  switch (state) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 11: return QString();
    case 4: return QStringLiteral("rtr");
    case 7: return QStringLiteral("rcv");
    case 8: return QStringLiteral("rcd");
    case 9: return QStringLiteral("x");
    case 10: return QStringLiteral("c");
    default: return QString::number(state);
  }
}

namespace {

QString FileFormText(const std::string& s) { return platform::ToQString(s); }
// Where a file goes, as the file system names it: the receive folder may be given in
// another case or Windows-style.
QString FilePathText(const std::string& path) { return platform::ToQString(platform::OnDiskName(path)); }
std::string M(int n) { return ReadMessageText(n); }

bool IsReceiveMode(int32_t mode) { return mode == kNormalReceive || mode == kAutoReceive || mode == kFastReceive; }

// The transfer this window is about is the running one, or the last one when none runs.
bool ReceiveRunsOrRan(const TransferControl& t) {
  return IsReceiveMode(t.TransferState != 0 ? t.TransferMode : t.EndMode);
}

QColor BarColour(bool receiving) { return receiving ? QColor(208, 192, 192) : QColor(192, 192, 208); }

}  // namespace

void SetBarBytes(QProgressBar* bar, int64_t done, int64_t total, bool receiving) {
  int max = static_cast<int>(total), value = static_cast<int>(done);
  if (total > INT_MAX) {
    max = 1000;
    // QProgressBar counts in int, so a total above INT_MAX is scaled to a range of 1000. With
    // 3,000,000,000 bytes the divisor is 3,000,001, and 1,500,000,000 bytes done give 499. The + 1
    // in the divisor keeps the result below 1000 however total / 1000 rounds.
    value = static_cast<int>(done / (total / 1000 + 1));
  }
  QPalette p = bar->palette();
  p.setColor(QPalette::Highlight, BarColour(receiving));
  bar->setPalette(p);
  // An empty file is all there at once.
  bar->setRange(0, std::max(max, 1));
  // The range goes in first because QProgressBar ignores a value outside its current range. The
  // clamp holds a count beyond the total at the full mark, and a total of 0 gives 1 of 1, a full
  // bar.
  bar->setValue(total == 0 ? 1 : std::clamp(value, 0, std::max(max, 1)));
}

// The default palette drops the highlight that SetBarBytes may have left. A capacity of 0 would
// make the range 0 to 0, which Qt draws as a busy bar, so the capacity should be at least 1.
void SetBarIdle(QProgressBar* bar, int count, int capacity) {
  bar->setPalette(QPalette());
  bar->setRange(0, capacity);
  bar->setValue(std::clamp(count, 0, capacity));
}

std::string TransferProgressText(const TransferControl& t, bool receiving) {
  // While a transfer runs the time is measured up to now; once the state is 0 it stops at EndTime,
  // so the rate of a finished transfer no longer changes.
  const double days = (t.TransferState != 0 ? t.Now() : t.EndTime) - t.StartTime;
  std::string rate = TransferRateText(static_cast<double>(t.DoneBytes), days);
  if (!rate.empty()) rate = " " + rate;
  const std::string of = LanguageSays(" of ", " от ");
  if (receiving)
    return M(124) + ": " + std::to_string(t.DoneBytes) + of + std::to_string(t.ReceiveTotal) + " " + M(125) + rate;
  return M(152) + " " + std::to_string(t.DoneBytes) + of + std::to_string(t.SendSize) + " " + M(125) + rate;
}

std::function<bool(const std::string&, std::string&)> TNetFileForm::openFile = &platform::OpenWithDesktop;

TNetFileForm::TNetFileForm(NetClient& client, QWidget* parent) : QDialog(parent), client_(client) {
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label4 = new QLabel(this);
  Label3 = new QLabel(this);
  Label3->setTextInteractionFlags(Qt::TextSelectableByMouse);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  Button1 = new QPushButton(CaptionQ(30, "Save &as"), this);
  OKBtn = new QPushButton(CaptionQ(197, "OK"), this);
  CancelBtn = new QPushButton(CaptionQ(199, "Cancel"), this);
  OpenBtn = new QPushButton(MessageQ(153), this);
  auto* path = new QHBoxLayout;
  path->addWidget(Label4);
  path->addWidget(Label3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addStretch();
  buttons->addWidget(OpenBtn);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(Label2);
  all->addLayout(path);
  all->addWidget(ProgressBar1);
  all->addLayout(buttons);
  setMinimumWidth(420);
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  QObject::connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  Update();
}

void TNetFileForm::Update() {
  const TransferControl& t = client_.transfer;
  const std::string size = std::to_string(t.ReceiveTotal);
  // Captions are set again on each call, which also undoes what an earlier state left: the
  // finished branch below puts the OK caption on CancelBtn, and the ended one hides it and empties
  // Label4.
  Button1->setText(CaptionQ(30, "Save &as"));
  OpenBtn->setText(MessageQ(153));
  OKBtn->setText(CaptionQ(197, "OK"));
  CancelBtn->setText(CaptionQ(199, "Cancel"));
  Label4->setText(MessageQ(146));
  Label3->setText(FilePathText(t.ReceivePath));
  CancelBtn->setVisible(true);
  OpenBtn->setVisible(false);
  if (t.TransferState == 3) {  // the offer, waiting for the user
    // Saving elsewhere and accepting are offered for a normal receive only; in the other modes the
    // window shows the offer with just Cancel.
    const bool normal = t.TransferMode == kNormalReceive;
    setWindowTitle(FileFormText(M(140) + " " + t.ReceiveSender));
    Label1->setText(FileFormText(t.ReceiveSender + " (" + t.ReceivePeerAddress + ") " + M(141) + ":"));
    Label2->setText(FileFormText(t.ReceiveName + " (" + size + " " + M(125) + ")"));
    Button1->setVisible(normal);
    OKBtn->setVisible(normal);
    ProgressBar1->setVisible(false);
    return;
  }
  Button1->setVisible(false);
  if (t.TransferState == 4 || t.TransferState == 7) {
    setWindowTitle(FileFormText(M(143) + " " + t.ReceiveSender + ":" + t.ReceiveName));
    Label2->setText(FileFormText(M(144) + " " + size));
    Label1->setText(FileFormText(M(145)));
    OKBtn->setVisible(false);
    ProgressBar1->setVisible(true);
    // The size is raised to at least 1 because SetBarBytes draws a total of 0 as full, and nothing
    // has arrived yet. In state 7 Progress() then replaces the texts and the bar with the real
    // count.
    SetBarBytes(ProgressBar1, 0, std::max<int64_t>(t.ReceiveTotal, 1), true);
    if (t.TransferState == 7) Progress();
    return;
  }
  // Past this point only a receive that has ended is shown. A running send, or a last transfer
  // that was a send, leaves the title, Label1, Label2 and the bar as they were.
  if (t.TransferState != 0 || !ReceiveRunsOrRan(t)) return;
  if (t.EndState == 8) {
    SetBarBytes(ProgressBar1, t.ReceiveTotal, t.ReceiveTotal, true);
    Label2->setText(FileFormText(TransferProgressText(t, true)));
    Label1->setText(FileFormText(M(126) + " " + TransferSummaryText(double(t.ReceiveTotal), t.EndTime - t.StartTime, M(125))));
    CancelBtn->setText(CaptionQ(197, "OK"));
    OKBtn->setVisible(false);
    OpenBtn->setVisible(true);
  } else if (t.EndState == 9 || t.EndState == 10) {  // the refusal, or why it ended
    std::string said = M(142) + " / " + t.ReceiveSender;
    if (t.EndCause == TransferControl::kEndedPeerLeft) said = M(151) + " / " + t.ReceiveSender + " " + M(251);
    if (t.EndCause == TransferControl::kEndedPortTaken)
      said = M(252) + " " + std::to_string(t.ListenPort) + " (" + t.EndReason + ")";
    if (t.EndCause == TransferControl::kEndedNoConnection || t.EndCause == TransferControl::kEndedServerGone ||
        t.EndCause == TransferControl::kEndedSenderGaveUp)
      said = M(151) + " / " + t.ReceiveSender;
    Label1->setText(FileFormText(said));
    Label4->clear();
    Label3->clear();
    ProgressBar1->setVisible(false);
    Button1->setVisible(false);
    CancelBtn->setVisible(false);
    OKBtn->setVisible(true);
  }
}

void TNetFileForm::Progress() {
  const TransferControl& t = client_.transfer;
  if (t.TransferState != 7) return;
  Label1->setText(FileFormText(M(123) + " " + t.ReceiveSender + " (" + t.ReceivePeerAddress + ")"));
  Label2->setText(FileFormText(TransferProgressText(t, true)));
  SetBarBytes(ProgressBar1, t.DoneBytes, t.ReceiveTotal, true);
}

// Splits the choice into folder and name, so "/home/u/a.txt" gives "/home/u" and "a.txt". If
// SafeReceivedName leaves nothing of the name, the earlier ReceivePath stays. Label3 is set from
// the stored path because UniqueReceivePath may have changed the name.
void TNetFileForm::ChooseReceivePath(const std::string& path) {
  const QFileInfo info(FileFormText(path));
  const std::string name = SafeReceivedName(platform::FromQString(info.fileName()));
  if (name.empty()) return;
  client_.transfer.ReceivePath = UniqueReceivePath(platform::FromQString(info.absolutePath()), name);
  Label3->setText(FilePathText(client_.transfer.ReceivePath));
}

// The dialog title is the button's caption without the & that marks its shortcut. An empty result,
// as after Cancel, keeps the path.
void TNetFileForm::Button1Click() {
  if (client_.transfer.TransferState != 3) return;
  // Nothing is ever replaced, so there is no question to ask about an existing file.
  const QString path = platform::GetSaveFileName(this, Button1->text().remove(QLatin1Char('&')),
                                                 FilePathText(client_.transfer.ReceivePath), QString(),
                                                 QFileDialog::DontConfirmOverwrite);
  if (!path.isEmpty()) ChooseReceivePath(platform::FromQString(path));
}

void TNetFileForm::OKBtnClick() {
  if (client_.transfer.TransferState == 3) {
    client_.AcceptOffer();
    Update();
    return;
  }
  close();
}

void TNetFileForm::CancelBtnClick() { close(); }

void TNetFileForm::OpenBtnClick() {
  // The desktop opens the file with its own program: no command line is built from it.
  std::string error;
  // A failure is reported as a chat line in the client, not in this window, which closes either
  // way.
  if (openFile && !openFile(platform::ResolvePath(client_.transfer.ReceivePath), error)) client_.ShowChatLine(LanguageSays("error", "грешка"), error, client_.Colour(kColourPrivate));
  close();
}

void TNetFileForm::closeEvent(QCloseEvent* e) {
  // Closing the window gives up the offer or the receive it shows.
  const int32_t s = client_.transfer.TransferState;
  // States 3 to 7 also span 5, which a send uses, so the mode check is what keeps this window from
  // ending a send. A receive that is over has state 0 and is left alone.
  if (ReceiveRunsOrRan(client_.transfer) && s >= 3 && s <= 7) client_.transfer.Refuse();
  e->accept();
}

// QDialog turns Escape into reject(); going through close() makes closeEvent run, where the
// transfer is given up.
void TNetFileForm::reject() { close(); }

TFileSenderForm::TFileSenderForm(NetClient& client, QWidget* parent) : QDialog(parent), client_(client) {
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  Label3 = new QLabel(this);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setTextVisible(false);
  Button1 = new QPushButton(CaptionQ(199, "Cancel"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  auto* all = new QVBoxLayout(this);
  all->addWidget(Label1);
  all->addWidget(Label2);
  all->addWidget(Label3);
  all->addWidget(ProgressBar1);
  all->addLayout(buttons);
  setMinimumWidth(420);
  QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  Update();
}

void TFileSenderForm::Update() {
  const TransferControl& t = client_.transfer;
  Button1->setText(CaptionQ(199, "Cancel"));
  setWindowTitle(FileFormText(M(147) + " " + t.SendTarget));
  Label1->setText(FileFormText(M(148) + ": " + t.SendPath + " (" + std::to_string(t.SendSize) + ")"));
  std::string port = t.SendPeerPort != 0 ? std::to_string(t.SendPeerPort) : std::string();
  Label2->setText(FileFormText(M(149) + ": " + t.SendTarget + " (" + t.SendPeerAddress + ")/" + port));
  switch (t.TransferState) {
    case 1:
      Label3->setText(MessageQ(150));
      SetBarIdle(ProgressBar1, 0, 1);
      return;
    case 5:
    case 11:
      if (t.DoneBytes == 0) {
        Label3->setText(MessageQ(122));
        SetBarBytes(ProgressBar1, 0, std::max<int64_t>(t.SendSize, 1), false);
      } else {
        Progress();
      }
      return;
    default: break;
  }
  // The receive test alone does not rule out kTransferNone, so it is checked by itself: without it
  // a client with no finished transfer would show the ending text below.
  if (t.TransferState != 0 || ReceiveRunsOrRan(t) || t.EndMode == kTransferNone) return;
  if (t.EndState == 6) {
    SetBarBytes(ProgressBar1, t.SendSize, t.SendSize, false);
    Label3->setText(FileFormText(M(127) + " " + TransferSummaryText(double(t.SendSize), t.EndTime - t.StartTime, M(125))));
  } else {
    Label3->setText(FileFormText(M(151) + " / " + t.SendTarget));
  }
}

void TFileSenderForm::Progress() {
  const TransferControl& t = client_.transfer;
  if (t.TransferState != 5 && t.TransferState != 11) return;
  Label3->setText(FileFormText(TransferProgressText(t, false)));
  SetBarBytes(ProgressBar1, t.DoneBytes, t.SendSize, false);
}

void TFileSenderForm::Button1Click() { close(); }

void TFileSenderForm::reject() { close(); }

void TFileSenderForm::closeEvent(QCloseEvent* e) {
  const int32_t s = client_.transfer.TransferState;
  // The states are listed one by one because those of a receive lie between them.
  if (!ReceiveRunsOrRan(client_.transfer) && (s == 1 || s == 5 || s == 11)) client_.transfer.EndFileSend();
  e->accept();
}

}  // namespace qdw
