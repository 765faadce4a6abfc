#include "kv/communicator/ui/UDPForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/QtText.h"

namespace kv::communicator {
namespace {

QPointer<TUDPForm> theWindow;

}  // namespace

TUDPForm::TUDPForm(UdpMessaging& udp, QWidget* parent) : QWidget(parent), udp_(udp) {
  setObjectName("TUDPForm");
  setWindowTitle("NET");
  box_ = new QPlainTextEdit(this);
  box_->setReadOnly(true);
  box_->setObjectName("Memo1");
  address_ = new QLineEdit("*", this);
  address_->setObjectName("AddressEdit");
  port_ = new QLineEdit(this);
  port_->setObjectName("PortEdit");
  input_ = new QLineEdit(this);
  input_->setObjectName("InputEdit");
  send_ = new QPushButton("Send", this);
  send_->setObjectName("SendBtn");
  send_->setDefault(true);
  exit_ = new QPushButton("Exit", this);
  exit_->setObjectName("ExitBtn");
  state_ = new QLabel(this);
  state_->setObjectName("StateLabel");

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel("SendTo IP Address:", this), 0, 0);
  fields->addWidget(address_, 0, 1);
  fields->addWidget(new QLabel("Use Port:", this), 0, 2);
  fields->addWidget(port_, 0, 3);
  auto* line = new QHBoxLayout;
  line->addWidget(input_, 1);
  line->addWidget(send_);
  line->addWidget(exit_);
  // The box keeps 10 from the right edge and 10 above the input line as the window resizes.
  auto* all = new QVBoxLayout(this);
  all->setContentsMargins(10, 10, 10, 10);
  all->setSpacing(10);
  all->addWidget(state_);
  all->addLayout(fields);
  all->addWidget(box_, 1);
  all->addLayout(line);
  resize(420, 320);

  connect(send_, &QPushButton::clicked, this, &TUDPForm::SendClicked);
  connect(input_, &QLineEdit::returnPressed, this, &TUDPForm::SendClicked);
  connect(exit_, &QPushButton::clicked, this, [this] { udp_.HideUdpWindow(); });
  Refresh();
}

void TUDPForm::Refresh() {
  const auto& model = udp_.Window();
  if (model.rewrites != shownRewrites_ || model.lines.size() < shownLines_) {
    box_->clear();
    shownLines_ = 0;
    shownRewrites_ = model.rewrites;
  }
  for (size_t i = shownLines_; i < model.lines.size(); ++i) box_->appendPlainText(platform::ToQString(model.lines[i]));
  shownLines_ = model.lines.size();
  state_->setText(platform::ToQString(model.stateText));
  if (!port_->hasFocus()) port_->setText(QString::number(model.portField));
  if (model.visible && !isVisible()) show();
  if (!model.visible && isVisible()) hide();
}

void TUDPForm::closeEvent(QCloseEvent* e) {
  e->ignore();
  udp_.HideUdpWindow();
}

void TUDPForm::SendClicked() {
  if (udp_.SendByHand(platform::FromQString(address_->text()), platform::FromQString(port_->text()),
                      platform::FromQString(input_->text())))
    input_->clear();
}

void InstallUdpWindow(UdpMessaging& udp) {
  auto& model = udp.Window();
  model.create = [&udp] {
    if (!theWindow) theWindow = new TUDPForm(udp);
  };
  model.destroy = [] {
    if (theWindow) theWindow->deleteLater();
    theWindow = nullptr;
  };
  model.changed = [] {
    if (theWindow) theWindow->Refresh();
  };
}

TUDPForm* UdpWindow() { return theWindow; }

}  // namespace kv::communicator
