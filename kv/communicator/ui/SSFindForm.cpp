#include "kv/communicator/ui/SSFindForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpSocket>
#include <QVBoxLayout>

#include "kv/communicator/ServerFinder.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/communicator/ui/WindowTexts.h"
#include "platform/qt/QtText.h"

namespace kv::communicator {

TSSForm::TSSForm(const std::string& name, const std::string& signalServer, QWidget* parent)
    : QDialog(parent), name_(name) {
  setObjectName("TSSForm");
  setWindowTitle(U("Намира работещи сървъри"));
  const SignalServerAddress a = ParseSignalServer(signalServer);
  address_ = a.address;
  port_ = a.port;
  label_ = new QLabel("Found Servers: ", this);
  label_->setObjectName("Label1");
  list_ = new QListWidget(this);
  list_->setObjectName("ListBox1");
  ok_ = new QPushButton(U("Използувай избрания сървър"), this);
  ok_->setObjectName("OkBtn");
  ok_->setEnabled(false);
  cancel_ = new QPushButton(U("Отказ"), this);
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
  socket_ = new QTcpSocket(this);
  connect(socket_, &QTcpSocket::connected, this, [this] {
    const std::string q = SignalQuestion(name_);
    socket_->write(q.data(), static_cast<qint64>(q.size()));
  });
  connect(socket_, &QTcpSocket::readyRead, this, &TSSForm::Answer);
  connect(socket_, &QTcpSocket::disconnected, this, &TSSForm::Done);
  // An unreachable or silent directory leaves the list empty; nothing is shown.
  connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
    socket_->abort();
    Done();
  });
}

TSSForm::~TSSForm() { socket_->disconnect(this); }

void TSSForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!asked_) Ask();
}

void TSSForm::Ask() {
  asked_ = true;
  socket_->connectToHost(QString::fromStdString(address_), static_cast<quint16>(port_));
}

void TSSForm::Answer() {
  if (answered_) return;
  answered_ = true;
  const QByteArray got = socket_->read(255);
  const SignalAnswer a = ParseSignalAnswer(std::string(got.constData(), static_cast<size_t>(got.size())), name_);
  for (const std::string& line : a.lines) list_->addItem(platform::ToQString(line));
  if (!a.label.empty()) label_->setText(platform::ToQString(a.label));
  socket_->disconnectFromHost();
  Done();
}

void TSSForm::Done() {
  finished_ = true;
  if (list_->count() == 0) return;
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
  if (!form.Chosen().empty()) chosen = form.Chosen();
  return ok;
}

}  // namespace kv::communicator
