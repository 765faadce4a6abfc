/*
 * Asks the user about file transfers and shows how they go. Two modal dialogs take a path and a
 * file server choice, and the Execute functions hand these back after OK with a non-empty path.
 * TKvFileForm follows a running transfer: Prepare sets its role and clears the clock, then
 * Progress updates the bar and text from the transfer object. One shared TSMessageForm announces
 * results, either for a few seconds or until closed. Captions are set through SayOwnTexts in the
 * two lasting windows, so a change of language can repeat them.
 */
#include "kv/communicator/ui/FileDialogs.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "kv/communicator/AccessList.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/ui/WindowTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"

namespace kv::communicator {
namespace {


// Becomes null if the window is ever deleted, so MessageForm can then create another.
QPointer<TSMessageForm> messageForm;

// The buttons belong to the dialog, but the row has no owner until the caller adds it to a layout.
// Accept and reject supply the result that exec() returns.
QHBoxLayout* Buttons(QDialog* d) {
  auto* yes = new QPushButton(OwnShown("Да"), d);
  yes->setObjectName("OkBtn");
  yes->setDefault(true);
  auto* no = new QPushButton(OwnShown("Отказ"), d);
  no->setObjectName("CancelBtn");
  QObject::connect(yes, &QPushButton::clicked, d, &QDialog::accept);
  QObject::connect(no, &QPushButton::clicked, d, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(yes);
  row->addWidget(no);
  return row;
}

}  // namespace

TKvSendFileForm::TKvSendFileForm(const std::string& nick, const std::string& address, const std::string& path,
                                 bool side, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TKvSendFileForm");
  setWindowTitle(OwnShown("Изпрати файл на ") + Q(nick) + " (" + Q(address) + ")");
  path_ = new QLineEdit(Q(path), this);
  path_->setObjectName("PathEdit");
  auto* browse = new QPushButton(OwnShown("Директория"), this);
  side_ = new QCheckBox(OwnShown("Запази файловия сървър тук"), this);
  side_->setObjectName("SideBox");
  side_->setChecked(side);
  connect(browse, &QPushButton::clicked, this, [this] {
    // An empty name means the file dialog was cancelled, and the path typed so far is kept.
    const QString f = QFileDialog::getOpenFileName(this, windowTitle(), path_->text());
    if (!f.isEmpty()) path_->setText(f);
  });
  auto* line = new QHBoxLayout;
  line->addWidget(path_, 1);
  line->addWidget(browse);
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(OwnShown("Име на файла:"), this));
  all->addLayout(line);
  all->addWidget(side_);
  all->addLayout(Buttons(this));
  resize(460, 150);
}

// Trimming makes a path of spaces count as empty, which ExecuteSendFileDialog refuses; spaces
// inside the name stay.
std::string TKvSendFileForm::Path() const { return platform::FromQString(path_->text().trimmed()); }
bool TKvSendFileForm::Side() const { return side_->isChecked(); }

TKvOkToGetFileForm::TKvOkToGetFileForm(const std::string& sender, const std::string& address,
                                       const std::string& savePath, bool side, int64_t size, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TKvOkToGetFileForm");
  setWindowTitle(OwnShown("Предложение за файл от ") + Q(sender) + " (" + Q(address) + ")");
  path_ = new QLineEdit(Q(savePath), this);
  path_->setObjectName("PathEdit");
  auto* browse = new QPushButton(OwnShown("Директория"), this);
  // Ticked, this leaves the file server with the sender, the same arrangement that the send dialog
  // words as keeping it here.
  side_ = new QCheckBox(OwnShown("Остави файловия сървър отсреща"), this);
  side_->setObjectName("SideBox");
  side_->setChecked(side);
  connect(browse, &QPushButton::clicked, this, [this] {
    // A save dialog is used here, as the target need not exist yet.
    const QString f = platform::GetSaveFileName(this, windowTitle(), path_->text(), QString());
    if (!f.isEmpty()) path_->setText(f);
  });
  auto* line = new QHBoxLayout;
  line->addWidget(path_, 1);
  line->addWidget(browse);
  auto* all = new QVBoxLayout(this);
  all->addWidget(new QLabel(Q(sender) + OwnShown(" иска да Ви изпрати файл"), this));
  // This label keeps the proposed name in view even after the user edits the path below.
  all->addWidget(new QLabel(OwnShown("Име на файла: \"") + Q(savePath) + "\"", this));
  all->addWidget(new QLabel(OwnShown("Размер на файла: ") + QString::number(size), this));
  all->addWidget(new QLabel(OwnShown("Този файл ще бъде записан като:"), this));
  all->addLayout(line);
  all->addWidget(side_);
  all->addLayout(Buttons(this));
  resize(460, 220);
}

std::string TKvOkToGetFileForm::SavePath() const { return platform::FromQString(path_->text().trimmed()); }
bool TKvOkToGetFileForm::Side() const { return side_->isChecked(); }

// Path and side are both input and output: they supply the starting values and change only on
// success. OK with an empty path counts as a refusal, so the caller's values survive it.
bool ExecuteSendFileDialog(const std::string& nick, const std::string& address, std::string& path, bool& side) {
  TKvSendFileForm d(nick, address, path, side);
  if (d.exec() != QDialog::Accepted || d.Path().empty()) return false;
  path = d.Path();
  side = d.Side();
  return true;
}

bool ExecuteGetFileDialog(const std::string& sender, std::string& savePath, const std::string& address, bool& side,
                          int64_t size) {
  // The form takes the address before the path, the reverse of this function's parameters. Both
  // are strings, so the compiler would accept them swapped.
  TKvOkToGetFileForm d(sender, address, savePath, side, size);
  if (d.exec() != QDialog::Accepted || d.SavePath().empty()) return false;
  savePath = d.SavePath();
  side = d.Side();
  return true;
}

// The Qt::Window flag gives the form a window of its own although it has a parent, which still
// deletes it.
TKvFileForm::TKvFileForm(FileTransfer& transfer, QWidget* parent) : QWidget(parent, Qt::Window), transfer_(transfer) {
  setObjectName("TKvFileForm");
  what_ = new QLabel(this);
  peer_ = new QLabel(this);
  size_ = new QLabel(this);
  state_ = new QLabel(this);
  state_->setObjectName("StateLabel");
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 100);
  cancel_ = new QPushButton(OwnShown("Отказ"), this);
  cancel_->setObjectName("CancelBtn");
  // Cancel ends the transfer in any state and tells the peer.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    transfer_.Cancel();
    hide();
  });
  auto* all = new QVBoxLayout(this);
  // The casts give the braced list a single element type, without which the loop could not deduce
  // one.
  for (QWidget* w : {static_cast<QWidget*>(what_), static_cast<QWidget*>(peer_), static_cast<QWidget*>(size_),
                     static_cast<QWidget*>(state_), static_cast<QWidget*>(bar_)})
    all->addWidget(w);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel_);
  all->addLayout(row);
  resize(420, 180);
}

// Role 1 describes a send, another non-zero role a receipt, and with 0 just the button is
// captioned. The heading label copies the window title, so it is set after the title.
void TKvFileForm::SayOwnTexts() {
  cancel_->setText(OwnShown("Отказ"));
  if (role_ == 1) {
    setWindowTitle(OwnShown("Изпраща файл \"") + Q(transfer_.SendPath()) + "\"");
    peer_->setText(OwnShown("към ") + Q(transfer_.SendPeer()) + " (" + Q(transfer_.SendPeerAddress()) + ")");
    size_->setText(OwnShown("Размер :") + QString::number(transfer_.SendSize()));
  } else if (role_ != 0) {
    setWindowTitle(OwnShown("Приема файл \"") + Q(transfer_.SavePath()) + "\"");
    peer_->setText(OwnShown("от ") + Q(transfer_.SenderNick()) + " (" + Q(transfer_.SenderAddress()) + ")");
    size_->setText(OwnShown("Размер :") + QString::number(transfer_.ReceiveSize()));
  }
  if (role_ != 0) what_->setText(windowTitle());
}

// Another configuration's language is spoken at once; the state line follows at the next
// step of the transfer.
void TKvFileForm::changeEvent(QEvent* e) {
  QWidget::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SayOwnTexts();
}

// The role is stored first because SayOwnTexts reads it. A hidden form opens only if popup is set
// and either the kind is 1 or showAuto is set: kind 2 without showAuto stays hidden, and its
// progress is still counted.
void TKvFileForm::Prepare(int role, bool popup, bool showAuto) {
  role_ = role;
  startMs_ = 0;
  SayOwnTexts();
  state_->setText(role == 1 ? OwnShown("Чака разрешение от другата страна")
                            : OwnShown("Чака сигнал за връзка"));
  bar_->setValue(0);
  const int kind = role == 1 ? transfer_.SendKind() : transfer_.ReceiveKind();
  if (!isVisible() && popup && (kind == 1 || showAuto)) show();
}

void TKvFileForm::Progress(int percent) {
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // The clock starts at the first progress report, so the wait for the other side's permission
  // does not count. It is set before the visibility test, so a hidden form times the transfer as
  // well.
  if (startMs_ == 0) startMs_ = now;
  bar_->setValue(percent);
  if (!isVisible()) return;
  const int64_t total = role_ == 1 ? transfer_.SendSize() : transfer_.ReceiveSize();
  state_->setText((role_ == 1 ? OwnShown("Изпратен ") : OwnShown("Получен ")) +
                  Q(TransferProgressText(startMs_, now, transfer_.Done(), total)));
}

TSMessageForm::TSMessageForm(QWidget* parent) : QDialog(parent) {
  setObjectName("TSMessageForm");
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setModal(false);
  text_ = new QLabel(this);
  text_->setObjectName("TextLabel");
  ok_ = new QPushButton(this);
  ok_->setObjectName("OkBtn");
  open_ = new QPushButton(this);
  open_->setObjectName("OpenBtn");
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  // The age is checked once a second and must exceed the limit, so a three-second message closes
  // somewhere between three and about four seconds after it appears.
  connect(timer_, &QTimer::timeout, this, [this] {
    if (QDateTime::currentMSecsSinceEpoch() - shownAt_ > seconds_ * 1000LL) close();
  });
  connect(ok_, &QPushButton::clicked, this, &QWidget::close);
  connect(open_, &QPushButton::clicked, this, [this] {
    OpenWithShell("open", path_);
    close();
  });
  // Stops the countdown however the dialog is closed: by a button, by the timer or from the title
  // bar.
  connect(this, &QDialog::finished, timer_, &QTimer::stop);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(open_);
  row->addWidget(ok_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(text_);
  all->addLayout(row);
  SayOwnTexts();
}

// The text for a received file can be rebuilt from path_. A temporary message arrives as a
// finished string, so it keeps its wording when the language changes.
void TSMessageForm::SayOwnTexts() {
  ok_->setText(OwnShown("ОК"));
  open_->setText(OwnShown("Отвори"));
  setWindowTitle(received_ ? OwnShown("Получен") : OwnShown("Изпратен"));
  if (received_) text_->setText(OwnShown("Приет файл \"") + Q(path_) + "\"");
}

// Another configuration's language (its Qt texts are installed anew) is spoken at once.
void TSMessageForm::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::LanguageChange) SayOwnTexts();
}

// The flag is cleared before SayOwnTexts so that the title fits. Open is hidden because path_ may
// still name an earlier received file. Starting a running timer restarts it, and shownAt_ is
// renewed, so a second message gets its full time.
void TSMessageForm::ShowTemp(const std::string& text, int seconds) {
  received_ = false;
  SayOwnTexts();
  text_->setText(Q(text));
  open_->hide();
  seconds_ = seconds;
  shownAt_ = QDateTime::currentMSecsSinceEpoch();
  timer_->start();
  show();
}

// Flag and path must be set before SayOwnTexts, which builds the title and text from them.
void TSMessageForm::ShowReceived(const std::string& path) {
  received_ = true;
  path_ = path;
  SayOwnTexts();
  // A peer's file is shown, never run.
  open_->setVisible(!LooksLikeProgram(platform::ResolvePath(path)));
  // A countdown left from a temporary message would otherwise close this one too early.
  timer_->stop();
  show();
}

// There is one window for both kinds of message, so a new message replaces whatever is being
// shown.
TSMessageForm* MessageForm() {
  if (!messageForm) messageForm = new TSMessageForm;
  return messageForm;
}

void ShowTempMessage(const std::string& text, int seconds) { MessageForm()->ShowTemp(text, seconds); }
void ShowFileReceivedMessage(const std::string& path) { MessageForm()->ShowReceived(path); }

}  // namespace kv::communicator
