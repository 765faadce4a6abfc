/*
 * Asks a directory of chat servers over TCP, with a question built from a name, and lets the user
 * pick one line of the reply. Showing the dialog starts the question, and the socket's callbacks
 * drive the rest: connecting sends it and the first data fills the list. Answer, close and error
 * all end in Done, which may therefore run more than once. OK stays disabled until Done finds a
 * line in the list.
 */
#include "kv/communicator/ui/SSFindForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "kv/communicator/ServerFinder.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/communicator/ui/WindowTexts.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {

TSSForm::TSSForm(const std::string& name, const std::string& signalServer, QWidget* parent)
    : QDialog(parent), name_(name) {
  setObjectName("TSSForm");
  setWindowTitle(OwnShown("Намира работещи сървъри"));
  const SignalServerAddress a = ParseSignalServer(signalServer);
  address_ = a.address;
  port_ = a.port;
  label_ = new QLabel(OwnShown("Намерени сървъри: "), this);
  label_->setObjectName("Label1");
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  ok_ = new QPushButton(OwnShown("Използувай избрания сървър"), this);
  ok_->setObjectName("OkBtn");
  ok_->setEnabled(false);
  cancel_ = new QPushButton(OwnShown("Отказ"), this);
  cancel_->setObjectName("CancelBtn");
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(ok_);
  row->addWidget(cancel_);
  auto* all = new QVBoxLayout(this);
  all->addWidget(label_);
  all->addWidget(list_, 1);
  all->addLayout(row);
  resize(380, 260);
}

TSSForm::~TSSForm() = default;

// A dialog can be hidden and shown again; asked_ keeps the question to one per form.
void TSSForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!asked_) Ask();
}

void TSSForm::Ask() {
  asked_ = true;
  std::string noNetwork;
  platform::net::Network* network = platform::net::OpenNetwork(&noNetwork);
  if (!network) {
    label_->setText(platform::ToQString(noNetwork));
    return Done();
  }
  // The callbacks are set before ConnectToHost, so that no outcome of the connection can come
  // while nobody listens.
  socket_ = network->NewTcpSocket();
  socket_->onConnected = [this] { socket_->Write(SignalQuestion(name_)); };
  socket_->onReadyRead = [this] { Answer(); };
  socket_->onDisconnected = [this] { Done(); };
  // An unreachable or silent directory leaves the list empty; nothing is shown.
  socket_->onError = [this](int) {
    socket_->Abort();
    Done();
  };
  socket_->ConnectToHost(address_, static_cast<uint16_t>(port_));
}

void TSSForm::Answer() {
  if (answered_) return;
  answered_ = true;
  // One read of at most 255 bytes is taken as the whole answer, and answered_ makes later data
  // ignored. A negative count from Read becomes 0, so an empty string is parsed instead of the
  // size wrapping to a huge size_t.
  std::string got(255, '\0');
  got.resize(size_t(std::max<int64_t>(socket_->Read(got.data(), int64_t(got.size())), 0)));
  const SignalAnswer a = ParseSignalAnswer(got, name_);
  for (const std::string& line : a.lines) list_->addItem(platform::ToQString(line));
  if (!a.label.empty()) label_->setText(platform::ToQString(a.label));
  socket_->Disconnect();
  Done();
}

void TSSForm::Done() {
  finished_ = true;
  if (list_->count() == 0) return;
  // A row the user has already chosen survives a second Done, for instance the one the disconnect
  // brings.
  if (list_->currentRow() < 0) list_->setCurrentRow(0);
  // The address of a connected client cannot change.
  ok_->setEnabled(!(ClientWindow() && ClientWindow()->Client().Active()));
}

std::string TSSForm::Chosen() const {
  const QListWidgetItem* i = list_->currentItem();
  return i ? platform::FromQString(i->text()) : std::string();
}

bool AskSignalServer(const std::string& name, const std::string& signalServer, std::string& chosen) {
  TSSForm form(name, signalServer);
  const bool ok = form.exec() == QDialog::Accepted;
  // The selected line is copied whichever button closed the form, so the return value alone tells
  // whether the user took it.
  if (!form.Chosen().empty()) chosen = form.Chosen();
  return ok;
}

}  // namespace kv::communicator
